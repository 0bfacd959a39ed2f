#pragma once
// Where a received file lands and what the transfer windows print. The name comes from the
// sender's wire, so everything here keeps it inside the receiving folder.
#include <QString>
#include <QtGlobal>

namespace hubdesk {

// The folder under the desktop that holds one folder per sender.
inline constexpr const char* ReceivedFilesFolder = "Orvik\u00AE Files";

// The longest file name the disk takes, in bytes of its encoding.
inline constexpr qsizetype MaxFileNameBytes = 255;

// The last part of a path of either platform: what follows the last "\" or "/".
QString LastPathPart(const QString& path);

// The name a received file gets before any number: the last part of the offered path (cut at
// "\" and "/"), up to its first "." and at most four characters from there on. A result that
// is no safe file name becomes "file". A name too long to take a number and ".part" within
// MaxFileNameBytes is cut before its extension.
QString ReceivedFileName(const QString& offeredPath);

// The sender's folder: desktop/"Orvik® Files"/sender, every missing level made (the desktop
// itself may not exist yet on a fresh account). Empty when the sender is no valid user name,
// or when the folder cannot be made (or no desktop is set): then *failure says which folder
// and why.
QString ReceiveFolder(const QString& desktop, const QString& sender, QString* failure = nullptr);

// Claims the first free target in folder for fileName (name or name(n) with the extension
// after the name): neither it nor its ".part" may exist, and its ".part" is created here so
// that two transfers never share one. Empty when none can be claimed.
QString ClaimTarget(const QString& folder, const QString& fileName);

// Moves target + ".part" to target without overwriting: when target was taken meanwhile, the
// next free numbered name. The final path, or empty when the move failed (the ".part" stays).
QString FinishTarget(const QString& target);

// Progress in percent, truncated; 0 for a size of 0.
int ProgressPercent(qint64 bytes, qint64 size);
// "Sending 5 of 10 bytes" and the like.
QString BytesLabel(const QString& verb, qint64 bytes, qint64 size);

} // namespace hubdesk

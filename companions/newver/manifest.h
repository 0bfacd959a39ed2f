#pragma once
// The update manifest (update.xml): read line by line, without an XML parser. The win32 block
// begins at a line holding "win32" in double quotes and ends at the next line holding
// "</platform>"; inside it the url, size and version lines count, the last of each kind.
#include <QString>
#include <QStringList>

namespace newver {

// A manifest larger than this is not read.
inline constexpr qint64 MaxManifestBytes = 64 * 1024;

struct UpdateManifest {
    bool InBlock = false;   // some line lay inside a win32 block
    QString Url;
    QString SizeText;
    qint64 Size = 0;        // SizeText as a decimal number, 0 when it is none
    QString Version;        // read and not used
};

// The line trimmed, everything up to and including its first ">" removed, then everything from
// its first "<" on, then trimmed again.
QString XmlElementText(const QString& line);

// Blanks and control characters off both ends.
QString TrimLine(const QString& line);

UpdateManifest ReadManifest(const QStringList& lines);

// The manifest file's lines (code page 1252); empty for a missing or oversized file.
QStringList ManifestLines(const QByteArray& bytes);

} // namespace newver

#pragma once
// File transfer between buddies: offering a file, the open offers, and the two entry points
// that start a transfer window. Each part of the client calls only these.
#include "tform4.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace hubdesk {

class PeerLink;

// Where the transfer reaches the rest of the client; tests replace them.
struct TransferHooks {
    // The main window's channel label (ChnName).
    std::function<void(const QString& text)> setChannelLabel;
    // Every registered plug-in gets the line (NotifyLocalListeners by default).
    std::function<void(const QString& line)> notifyLocalListeners;
    // The open-file dialog of "Send File": the chosen path, empty on Cancel. By default a
    // dialog owned by owner with the title, the initial folder, "*.*" and "All Files (*.*)".
    std::function<QString(QWidget* owner, const QString& title, const QString& folder)> openFile;
    // The user's desktop (Shell Folders "Desktop" by default).
    std::function<QString()> desktopFolder;
};
TransferHooks& Transfer();

// The paths offered to each buddy and not yet answered, oldest first. An answer names a path
// in its wire form (code page 1252, "?" for what it cannot hold), so offers are matched on
// that form and the path on disk is kept beside it.
class FileOffers {
public:
    struct Offer {
        QString path;     // on disk
        qint64 size = -1; // as announced
    };
    // False when another path with the same wire form is open to that buddy: an answer could
    // not tell the two apart. The same path again is a second offer of it.
    bool add(const QString& buddy, const QString& path, qint64 size = -1);
    bool clashes(const QString& buddy, const QString& path) const;
    bool isOpen(const QString& buddy, const QString& wirePath) const;
    // "startsendfile" for wirePath: ends that offer and gives it (an empty path when there was
    // none).
    Offer take(const QString& buddy, const QString& wirePath);
    // "rejected": ends that buddy's oldest offer.
    void rejectOldest(const QString& buddy);
    QStringList offers(const QString& buddy) const;
    void clear() { m_offers.clear(); }

    // The form a path has after a trip over the wire.
    static QString WireForm(const QString& path);

private:
    QHash<QString, QList<Offer>> m_offers; // by case-folded buddy name
};
FileOffers& OpenOffers();

// Offers path to buddy: the refusal boxes (sound 6), else sound 12, the "requesttosendfile"
// line on his send connection and the open offer. True when the line went out.
bool SendFileRequest(const QString& buddy, const QString& path);
// The buddy menu's "&Send File": the open-file dialog, then SendFileRequest.
void SendFile1Click(QWidget* owner, const QString& buddy);

// --- entry points of the incoming request dialog (mode 1, a file offer) ---

// Receiving windows open at once, from one buddy and in all; an offer past either is answered
// "rejected" (each window holds a port, a file and a connection).
inline constexpr int MaxReceivingWindowsPerBuddy = 4;
inline constexpr int MaxReceivingWindows = 16;

// Accept: opens the receiving window for the offer `offeredPath` of `size` bytes from
// `buddy`, which answers "startsendfile" with its port on `connection` (the
// PeerRequest.connection the offer came on) and takes the bytes only from that connection's
// address. The window, or null when it could not be set up (too many windows, sender's name
// no valid folder name, no desktop, no file, no free port); the offer is then answered
// "rejected".
TForm4* StartFileReceive(const QString& buddy, const QString& offeredPath, quint64 size,
                         platform::LineSocket* connection);

// The first port a receiving window tries (0: any free one); a seam for tests.
extern quint16 TransferListenPort;

// --- sending side ---

// "startsendfile" for an open offer: opens the sending window, which connects to address at
// port and streams path. Null when the port is no number from 1 to 65535, the file is gone or
// there is no address.
TForm4* StartFileSend(const QString& buddy, const QString& path, const QString& port,
                      const QString& address, qint64 offeredSize = -1);

// The user accepted buddy's offer: the receiving window on the connection the offer came on,
// or "rejected" on it when the offered size (negative) is no number.
void ReceiveAcceptedOffer(const QString& buddy, const QString& path, qint64 size,
                          QPointer<platform::LineSocket> connection);

// The peer link's open offers, "startsendfile" (the sending window, to the address of the
// buddy's send connection) and "rejected".
void ConnectFileOffers(PeerLink& link);
// Wires the transfer into the session: the peer link's open offers, "startsendfile" and
// "rejected", and what the transfer shows in the main window's channel label.
void ConnectFileTransfer(PeerLink& link, std::function<void(const QString& text)> setChannelLabel);

} // namespace hubdesk

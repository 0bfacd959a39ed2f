/*
 * Offers files to buddies over their peer connections and opens the windows that send or receive
 * them. SendFileRequest checks file and buddy, writes the offer line and records it in OpenOffers;
 * the handlers set by ConnectFileOffers match the buddy's answer to that record and start a
 * sending window or drop the offer. In the other direction ReceiveAcceptedOffer leads to
 * StartFileReceive, which opens a receiving window or answers with a rejection. The hooks, the
 * open offers and the list of receiving windows are shared by the whole process without a lock, so
 * calls must stay on one thread.
 */
#include "filetransfer.h"

#include "filenames.h"

#include "buddies/buddyview.h"
#include "buddies/peerline.h"
#include "buddies/peerlink.h"
#include "session/sessionstate.h"

#include "ansi.h"
#include "folders.h"
#include "messagebox.h"
#include "registry.h"
#include "titles.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>

namespace hubdesk {

namespace {

// A peer line longer than this (CR LF included) would close the receiver's connection.
constexpr qsizetype MaxPeerLine = 4096;

QString DefaultDesktop()
{
    return orvik::FromWindowsPath(platform::ReadRegistryString(
        platform::RegistryRoot::CurrentUser,
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
        QStringLiteral("Desktop")));
}

QString DefaultOpenFile(QWidget* owner, const QString& title, const QString& folder)
{
    return QFileDialog::getOpenFileName(owner, title, QDir(folder).filePath(QStringLiteral("*.*")),
                                        QStringLiteral("All Files (*.*)"));
}

TransferHooks MakeDefaultHooks()
{
    // The setChannelLabel hook is not set here; ConnectFileTransfer supplies it.
    TransferHooks hooks;
    hooks.notifyLocalListeners = [](const QString& line) { NotifyLocalListeners(line); };
    hooks.openFile = DefaultOpenFile;
    hooks.desktopFolder = DefaultDesktop;
    return hooks;
}

void Refuse(const QString& text, platform::BoxKind kind)
{
    PlaySoundNo(6);
    platform::MessageBox(QStringLiteral("\r") + text, orvik::ClientTitle, kind);
}

// The receiving windows not yet ended.
QList<QPointer<TForm4>>& ReceivingWindows()
{
    // Guarded pointers turn null when a window is deleted, so an entry left behind never dangles.
    static QList<QPointer<TForm4>> windows;
    return windows;
}

bool RoomForReceiving(const QString& buddy)
{
    QList<QPointer<TForm4>>& windows = ReceivingWindows();
    // Deleted windows must go first: they would take up room in the total, and the loop below
    // dereferences each entry unchecked.
    windows.removeAll(nullptr);
    int fromBuddy = 0;
    for (const QPointer<TForm4>& window : std::as_const(windows)) {
        if (window->BuddyName.compare(buddy, Qt::CaseInsensitive) == 0)
            ++fromBuddy;
    }
    // Both comparisons are strict because the new window is not in the list yet: with one place
    // left it passes and fills that place.
    return windows.size() < MaxReceivingWindows && fromBuddy < MaxReceivingWindowsPerBuddy;
}

void AnswerRejected(platform::LineSocket* connection)
{
    if (connection)
        connection->writeLine(BuildPeerLine(QStringLiteral("rejected"), LoginName, QStringLiteral("file"), QString()));
}

// A path travels intact only without quotes and line breaks, in a line the receiver takes.
bool Travels(const QByteArray& line, const QString& path)
{
    // The 2 stands for CR LF, so a line of 4094 bytes still passes and one of 4095 does not.
    return !path.contains('"') && !path.contains('\r') && !path.contains('\n') &&
           line.size() + 2 <= MaxPeerLine;
}

} // namespace

// Returned by reference, so a caller can replace single hooks; the defaults are made at the first
// call.
TransferHooks& Transfer()
{
    static TransferHooks hooks = MakeDefaultHooks();
    return hooks;
}

// --- open offers ---

QString FileOffers::WireForm(const QString& path)
{
    // Encoding and decoding again gives the path as the buddy's answer will spell it. Characters
    // the code page lacks are lost on the way, so two different paths can end up with one wire
    // form.
    return orvik::Ansi::decode(orvik::Ansi::encode(path));
}

bool FileOffers::clashes(const QString& buddy, const QString& path) const
{
    // Two paths with one wire form would make an answer ambiguous. The same path offered twice is
    // no clash, since either record leads to the same file.
    const QString wire = WireForm(path);
    for (const Offer& open : m_offers.value(buddy.toLower())) {
        if (open.path != path && WireForm(open.path) == wire)
            return true;
    }
    return false;
}

bool FileOffers::add(const QString& buddy, const QString& path, qint64 size)
{
    if (clashes(buddy, path))
        return false;
    // The key is lower case, so the spelling of a buddy's name does not matter. Appending keeps
    // the offers in order of age, which rejectOldest relies on; a path offered twice gets two
    // records and takes two answers to clear.
    m_offers[buddy.toLower()].append(Offer{path, size});
    return true;
}

bool FileOffers::isOpen(const QString& buddy, const QString& wirePath) const
{
    for (const Offer& open : m_offers.value(buddy.toLower())) {
        if (WireForm(open.path) == wirePath)
            return true;
    }
    return false;
}

// Ends the offer and returns it with our own path, not the wire form. When nothing matches, the
// result has an empty path, which callers test for.
FileOffers::Offer FileOffers::take(const QString& buddy, const QString& wirePath)
{
    const auto it = m_offers.find(buddy.toLower());
    if (it == m_offers.end())
        return {};
    for (qsizetype i = 0; i < it->size(); ++i) {
        if (WireForm(it->at(i).path) != wirePath)
            continue;
        const Offer offer = it->takeAt(i);
        // An emptied list is removed at once, so a key that is present has at least one offer. The
        // offer was moved out beforehand because erasing ends the life of the list.
        if (it->isEmpty())
            m_offers.erase(it);
        return offer;
    }
    return {};
}

void FileOffers::rejectOldest(const QString& buddy)
{
    const auto it = m_offers.find(buddy.toLower());
    if (it == m_offers.end())
        return;
    // Needs a list that is not empty, which holds because take and this method erase a list with
    // its last offer. A rejection reaches us with the sender's name only, so it is counted against
    // the offer made first.
    it->removeFirst();
    if (it->isEmpty())
        m_offers.erase(it);
}

QStringList FileOffers::offers(const QString& buddy) const
{
    QStringList paths;
    for (const Offer& open : m_offers.value(buddy.toLower()))
        paths << open.path;
    return paths;
}

FileOffers& OpenOffers()
{
    static FileOffers offers;
    return offers;
}

// --- offering ---

bool SendFileRequest(const QString& buddy, const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        Refuse(QStringLiteral("Folder transfers not permitted. Please select file(s) individually."),
               platform::BoxKind::Warning);
        return false;
    }
    const QString name = LastPathPart(path).toUpper();
    // Opening a named pipe or a device would wait for a writer on the UI thread.
    if (info.exists() && !info.isFile()) {
        Refuse(QStringLiteral("The file ") + name + QStringLiteral(" cannot be sent: it is not an ordinary file."),
               platform::BoxKind::Warning);
        return false;
    }
    {
        // Opened only to learn whether it can be read; the block closes it again before the offer
        // goes out. A path that does not exist passes the check above and stops here.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            Refuse(QStringLiteral("The file ") + name +
                       QStringLiteral(" is in use by another application, close file then retry."),
                   platform::BoxKind::Warning);
            return false;
        }
    }
    // Built before the buddy is looked at, because the length test in Travels needs the finished
    // line.
    const QByteArray line = BuildPeerLine(QStringLiteral("requesttosendfile"), LoginName, path,
                                          QString::number(info.size()));
    if (!Travels(line, path)) {
        Refuse(QStringLiteral("The file ") + name +
                   QStringLiteral(" cannot be sent: its name holds characters that cannot be "
                                  "transferred."),
               platform::BoxKind::Warning);
        return false;
    }
    PeerLink* link = Peers();
    if (!link)
        return false;
    if (!link->Model().IsBuddyOnline(buddy)) {
        Refuse(QStringLiteral("Sorry, '") + buddy +
                   QStringLiteral("' is not online. You may want to try again later."),
               platform::BoxKind::Information);
        return false;
    }
    if (link->Model().IsBuddyAway(buddy)) {
        Refuse(QStringLiteral("This buddy is away from their computer. Please try again later."),
               platform::BoxKind::Information);
        return false;
    }
    if (!link->IsPeerConnected(buddy))
        return false;
    if (!info.isFile())
        return false;
    // Must come before the line is written: add refuses a clashing path, and the buddy would then
    // hold an offer that we have no record of.
    if (OpenOffers().clashes(buddy, path)) {
        Refuse(QStringLiteral("The file ") + name + QStringLiteral(" cannot be sent while another file of the same "
                                                                   "name awaits an answer from ") + buddy + '.',
               platform::BoxKind::Warning);
        return false;
    }
    PlaySoundNo(12);
    platform::LineSocket* socket = link->GetBuddySocket(buddy);
    if (!socket || !socket->writeLine(line))
        return false;
    // Recorded only after the line was written. An offer the buddy never got would stay open and
    // could be the one a later rejection removes.
    OpenOffers().add(buddy, path, info.size());
    return true;
}

void SendFile1Click(QWidget* owner, const QString& buddy)
{
    if (!Transfer().openFile)
        return;
    const QString desktop = Transfer().desktopFolder ? Transfer().desktopFolder() : QString();
    const QString path = Transfer().openFile(owner, QStringLiteral("Send to ") + buddy.toUpper(), desktop);
    if (!path.isEmpty())
        SendFileRequest(buddy, path);
}

// --- the two windows ---

TForm4* StartFileReceive(const QString& buddy, const QString& offeredPath, quint64 size,
                         platform::LineSocket* connection)
{
    // Sizes past what a file offset holds cannot be written anyway.
    if (size > quint64(std::numeric_limits<qint64>::max()) || !RoomForReceiving(buddy)) {
        AnswerRejected(connection);
        return nullptr;
    }
    // The fields have to be filled before FormShow runs, since that call starts the work of the
    // window.
    auto* form = new TForm4(TForm4::ReceiveMode);
    form->BuddyName = buddy;
    form->FileName = offeredPath;
    form->FileSize = qint64(size);
    form->PeerSocket = connection;
    form->AllowedAddress = connection ? connection->peerAddress() : QString();
    form->Desktop = Transfer().desktopFolder ? Transfer().desktopFolder() : QString();
    form->ListenPort = TransferListenPort;
    QPointer<TForm4> alive(form);
    // Without a known peer address there is nobody to restrict the transfer to. The window is
    // closed before it enters the list, so it takes up no room.
    if (form->AllowedAddress.isEmpty() || form->AllowedAddress == QLatin1String("?")) {
        form->close();
        AnswerRejected(connection);
        return nullptr;
    }
    // Listed before FormShow, so a window that finishes during that call is taken out again by the
    // handler below.
    ReceivingWindows().append(form);
    QObject::connect(form, &TForm4::finished, [alive] { ReceivingWindows().removeAll(alive); });
    form->show();
    // FormShow may end and delete its own window, so the guard is read after the call and the form
    // is not touched unless it is still there.
    if (!form->FormShow() || !alive) {
        const QString failure = alive ? alive->FolderFailure : QString();
        AnswerRejected(connection);
        // The sender hears no at once; the user learns why nothing arrives.
        if (!failure.isEmpty())
            platform::MessageBox(QStringLiteral("\rThe file from ") + buddy +
                                     QStringLiteral(" cannot be received: ") + failure + '.',
                                 orvik::ClientTitle, platform::BoxKind::Error);
        return nullptr;
    }
    return form;
}

TForm4* StartFileSend(const QString& buddy, const QString& path, const QString& port,
                      const QString& address, qint64 offeredSize)
{
    bool ok = false;
    const uint number = port.toUInt(&ok);
    // Text that is no number, such as "abc" or "-1", clears ok; 0 and 65536 parse but fall outside
    // the range.
    if (!ok || number < 1 || number > 65535 || address.isEmpty() || address == QLatin1String("?"))
        return nullptr;
    // Checked again because the answer can come long after the offer, when the file may be gone.
    const QFileInfo info(path);
    if (!info.isFile())
        return nullptr;
    auto* form = new TForm4(TForm4::SendMode);
    // The size now, while OfferedSize keeps the one the buddy was told; the two differ if the file
    // changed in between.
    form->FileSize = info.size();
    form->BuddyName = buddy;
    form->FileName = path;
    form->Port = port;
    form->ReceiverAddress = address;
    form->OfferedSize = offeredSize;
    QPointer<TForm4> alive(form);
    form->show();
    if (!form->FormShow() || !alive)
        return nullptr;
    return form;
}

// Copied into each receiving window as it opens, so a change affects later windows only.
quint16 TransferListenPort = 0;

// --- wiring ---

void ConnectFileOffers(PeerLink& link)
{
    PeerExtensions& x = link.Extensions();
    // The path of an answer is the wire form of ours.
    x.isOpenOffer = [](const QString& sender, const QString& path) {
        return OpenOffers().isOpen(sender, path);
    };
    // The guarded pointer lets the handler find out that the link is gone instead of using a dead
    // one.
    x.startSendFile = [link = QPointer<PeerLink>(&link)](const QString& sender, const QString& path,
                                                         const QString& port) {
        // A port no listener can have makes the line void; the first valid one ends the offer.
        bool ok = false;
        const uint number = port.toUInt(&ok);
        if (!ok || number < 1 || number > 65535)
            return;
        // Taking the offer makes a repeated answer harmless: it finds no record and starts no
        // second window. The offer is spent even when the socket below turns out to be missing.
        // The file opened is the path we stored, not the one in the answer.
        const FileOffers::Offer offer = OpenOffers().take(sender, path);
        if (offer.path.isEmpty())
            return;
        platform::LineSocket* socket = link ? link->GetBuddySocket(sender) : nullptr;
        if (socket)
            StartFileSend(sender, offer.path, port, socket->peerAddress(), offer.size);
    };
    x.fileOfferRejected = [](const QString& sender) { OpenOffers().rejectOldest(sender); };
}

void ReceiveAcceptedOffer(const QString& buddy, const QString& path, qint64 size,
                          QPointer<platform::LineSocket> connection)
{
    // A negative size must be caught before the cast, where -1 would become the largest unsigned
    // value. If the connection has died meanwhile the guard is null, and StartFileReceive then
    // gives up for want of an address.
    if (size >= 0)
        StartFileReceive(buddy, path, quint64(size), connection);
    else
        AnswerRejected(connection);
}

void ConnectFileTransfer(PeerLink& link, std::function<void(const QString& text)> setChannelLabel)
{
    Transfer().setChannelLabel = std::move(setChannelLabel);
    ConnectFileOffers(link);
}

} // namespace hubdesk

#include "buddymodel.h"

#include "buddyname.h"
#include "contactfile.h"
#include "peerline.h"

#include "folders.h"
#include "inifile.h"
#include "messagebox.h"
#include "shellopen.h"
#include "titles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hubdesk {
namespace {

QString shortText(const QString& text)
{
    return text.left(BuddyShortText);
}

bool isContactFileName(const QString& fileName)
{
    return fileName.size() > 4 && fileName.endsWith(QLatin1String(ContactFileExtension), Qt::CaseInsensitive);
}

// A contact file as the load sees it: its name and its bytes (empty when it cannot be read).
struct FolderFile {
    QString fileName;
    QByteArray bytes;
};

// Reads all of a file open at fd into buffer (resized to what was read).
void readOpenFile(int fd, QByteArray& buffer)
{
    qsizetype filled = 0;
    buffer.resize(4096);
    for (;;) {
        if (filled == buffer.size())
            buffer.resize(buffer.size() * 2);
        const ssize_t n = ::read(fd, buffer.data() + filled, size_t(buffer.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += n;
    }
    buffer.resize(filled);
}

// Every contact file of a folder in the folder's own order, each read whole: one listing with
// no look-up per entry and one open per file relative to the folder, since a folder may hold
// many thousand. What the listing keeps is what QDir::Files | Hidden | System keeps: every
// entry but directories (a link counts as what it points to).
std::vector<FolderFile> readContactFiles(const QString& folderPath)
{
    std::vector<FolderFile> files;
    DIR* folder = ::opendir(QFile::encodeName(folderPath).constData());
    if (!folder)
        return files;
    const int folderFd = ::dirfd(folder);
    QByteArray buffer;
    while (const dirent* entry = ::readdir(folder)) {
        const QString fileName = QFile::decodeName(entry->d_name);
        if (entry->d_type == DT_DIR || !isContactFileName(fileName))
            continue;
        if (entry->d_type != DT_REG) {
            struct stat target;
            if (::fstatat(folderFd, entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode))
                continue;
        }
        // Not blocking on a pipe that bears a contact file's name.
        const int fd = ::openat(folderFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd >= 0) {
            readOpenFile(fd, buffer);
            ::close(fd);
        } else {
            buffer.clear();
        }
        files.push_back({fileName, QByteArray(buffer.constData(), buffer.size())});
    }
    ::closedir(folder);
    return files;
}

} // namespace

QString DeleteBuddyQuestion(const QString& name)
{
    return QStringLiteral("\rAre you sure you want to delete '") + name.toUpper()
        + QStringLiteral("' from your buddy list?");
}

BuddyModel::BuddyModel(const BuddySession& session, PeerSockets* sockets)
    : m_session(session)
    , m_sockets(sockets)
{
}

void BuddyModel::notify(const QString& line) const
{
    if (m_callbacks.notifyLocalListeners)
        m_callbacks.notifyLocalListeners(line);
}

void BuddyModel::repaint() const
{
    if (m_callbacks.repaint)
        m_callbacks.repaint();
}

void BuddyModel::closeConnection(QObject* connection) const
{
    if (connection && m_sockets)
        m_sockets->close(connection);
}

QString BuddyModel::ContactPath(const QString& name) const
{
    return ContactFilePath(m_session.userFolder, name);
}

void BuddyModel::LoadBuddies(bool fresh)
{
    if (fresh)
        m_list.clear();
    if (m_session.userFolder.isEmpty())
        return;
    const QDir folder(m_session.userFolder);
    const std::vector<FolderFile> files = readContactFiles(folder.path());

    // New entries are gathered and added in one sorted merge: a folder of many thousand
    // contact files loads in n log n, not n squared.
    std::vector<std::unique_ptr<Tbuddy>> fresher;
    QHash<QString, Tbuddy*> pending; // case-folded name -> record gathered in this pass
    QStringList leftOnline;
    for (const FolderFile& file : files) {
        const QString name = file.fileName.chopped(4);
        if (!IsSafeFileName(name))
            continue;
        const ContactFile::Summary keys = ContactFile::summaryOf(file.bytes);
        if (fresh && !keys.markedOffline)
            leftOnline << folder.filePath(file.fileName);
        Tbuddy* listed = m_list.find(name);
        if (!listed)
            listed = pending.value(name.toCaseFolded());
        if (listed) {
            listed->Blocked = keys.blocked;
            continue;
        }
        auto buddy = std::make_unique<Tbuddy>();
        buddy->Name = name;
        buddy->Connecting = false;
        buddy->KeepAlive = 30;
        buddy->Online = false;
        buddy->IsGroup = keys.isGroup;
        buddy->Blocked = keys.blocked;
        buddy->DirectConnect = shortText(keys.directConnect);
        buddy->IgnoreMessages = keys.ignoreMessages;
        pending.insert(name.toCaseFolded(), buddy.get());
        fresher.push_back(std::move(buddy));
    }
    m_list.addMany(std::move(fresher));
    m_offlineFiles.rewrite(leftOnline);
}

bool BuddyModel::ReadIsGroup(const QString& name) const
{
    return ContactFile(ContactPath(name)).isGroup();
}

bool BuddyModel::ReadBlocked(const QString& name) const
{
    return ContactFile(ContactPath(name)).blocked();
}

bool BuddyModel::ReadIgnoreMessages(const QString& name) const
{
    return ContactFile(ContactPath(name)).ignoreMessages();
}

QString BuddyModel::ReadDirectConnect(const QString& name) const
{
    return shortText(ContactFile(ContactPath(name)).directConnect());
}

QString BuddyModel::ReadGroupMembers(const QString& name) const
{
    return ContactFile(ContactPath(name)).members();
}

bool BuddyModel::IsBuddyOnline(const QString& name) const
{
    const Tbuddy* entry = m_list.find(name);
    return entry && entry->Online;
}

bool BuddyModel::IsBuddyAway(const QString& name) const
{
    const Tbuddy* entry = m_list.find(name);
    return entry && entry->Away;
}

void BuddyModel::SetBuddyPresence(const QString& nameArg, const QString& email, QObject* connection,
                                  bool online)
{
    // Callers pass names held by the list and the connections, which this changes: a copy.
    const QString name = nameArg;
    Tbuddy* entry = m_list.find(name);
    if (!entry) {
        if (!online)
            return;
        // The name came from another machine: it becomes a file name only when it is one
        // the sign-on window would accept.
        if (!IsValidUserName(name))
            return;
        ContactFile file(ContactPath(name));
        file.setUserId(name);
        file.setUserRef(name);
        file.setEmail(email);
        file.setOnline(true);
        auto buddy = std::make_unique<Tbuddy>();
        buddy->Name = name;
        entry = buddy.get();
        m_list.add(std::move(buddy));
    }
    // Files are named by the entry, which is how the folder spells the name.
    ContactFile file(ContactPath(entry->Name));
    // Its online key is this session's now, whatever a left-online pass still has to do.
    m_offlineFiles.claim(file.path());

    if (online) {
        if (!entry->Online) {
            if (m_callbacks.playSound)
                m_callbacks.playSound(3);
            if (m_callbacks.showPresenceStrip)
                m_callbacks.showPresenceStrip(name, true);
            notify(QStringLiteral("<online>") + name);
        }
        entry->Online = true;
        entry->KeepAlive = 300;
        entry->Connecting = false;
        entry->Address = shortText(m_sockets && connection ? m_sockets->peerAddress(connection)
                                                           : QStringLiteral("?"));
        entry->Socket = connection;
        if (!email.trimmed().isEmpty())
            file.setEmail(email);
        file.setOnline(true);
        m_connections.remove(name);
        repaint();
        m_connections.add(name, connection);
        return;
    }

    m_connections.remove(name);
    if (entry->Online) {
        if (m_callbacks.showPresenceStrip)
            m_callbacks.showPresenceStrip(name, false);
        if (m_callbacks.playSound)
            m_callbacks.playSound(4);
        notify(QStringLiteral("<offline>") + name);
        closeConnection(entry->Socket);
        entry->Away = false;
        entry->Online = false;
        repaint();
    }
    entry->KeepAlive = 0;
    entry->Online = false;
    entry->Away = false;
    entry->Connecting = false;
    entry->Address.clear();
    file.setOnline(false);
}

void BuddyModel::SetBuddyAway(const QString& name, bool away, const QString& text)
{
    Tbuddy* entry = m_list.find(name);
    if (!entry)
        return;
    entry->Away = away;
    entry->AwayText = shortText(text);
    repaint();
}

bool BuddyModel::AddBuddy(const Tbuddy& templ)
{
    const QString name = templ.Name;
    if (!IsValidUserName(name))
        return false;
    ContactFile file(ContactPath(name));
    file.setUserId(name);
    file.setEmail(templ.Email);
    file.setUserRef(name);
    file.setIsGroup(templ.IsGroup);
    LoadBuddies(false);
    repaint();
    notify(QStringLiteral("<created>") + name);
    if (m_callbacks.isConnected && m_callbacks.isConnected() && m_callbacks.startLogin)
        m_callbacks.startLogin(name);
    return true;
}

bool BuddyModel::DeleteBuddy(const QString& nameArg, bool ask)
{
    // The name may be the record's own, which this frees.
    const QString name = nameArg;
    if (ask) {
        platform::MessageBeep();
        if (platform::MessageBox(DeleteBuddyQuestion(name), orvik::ClientTitle,
                                 platform::BoxKind::Confirmation, platform::BoxButtons::YesNo)
            != platform::BoxResult::Yes)
            return false;
    }
    const int index = m_list.indexOf(name);
    // A listed name deletes its own file; any other name only when it could be a user's.
    QString path;
    if (index >= 0)
        path = ContactPath(m_list.at(index)->Name);
    else if (IsValidUserName(name))
        path = ContactPath(name);
    if (!path.isEmpty()) {
        m_offlineFiles.claim(path);
        QFile::remove(orvik::FindIgnoringCase(path));
    }
    m_connections.remove(name);
    if (index < 0)
        return true;
    Tbuddy* entry = m_list.at(index);
    if (entry->Online)
        closeConnection(entry->Socket);
    // The record stays alive until the view has let go of it.
    std::unique_ptr<Tbuddy> gone = m_list.take(index);
    repaint();
    if (m_callbacks.clearSelection)
        m_callbacks.clearSelection();
    repaint();
    notify(QStringLiteral("<deleted>") + name);
    return true;
}

void BuddyModel::setBlockedOne(Tbuddy* entry, bool blocked)
{
    entry->Blocked = blocked;
    if (blocked) {
        notify(QStringLiteral("<blocked>") + entry->Name);
        SendPeerLine(entry->Name, QLatin1String(PeerWord::BlockMe), QString());
    } else {
        notify(QStringLiteral("<unblocked>") + entry->Name);
    }
    ContactFile(ContactPath(entry->Name)).setBlocked(blocked);
}

void BuddyModel::BlockBuddy(Tbuddy* entry)
{
    if (!entry)
        return;
    setBlockedOne(entry, true);
    if (!entry->IsGroup)
        return;
    // A member that is itself a group is blocked, but not its own members.
    for (const QString& member : SplitMembers(ReadGroupMembers(entry->Name)))
        if (Tbuddy* listed = m_list.find(member))
            setBlockedOne(listed, true);
}

void BuddyModel::UnblockBuddy(Tbuddy* entry)
{
    if (!entry)
        return;
    setBlockedOne(entry, false);
    const bool group = entry->IsGroup;
    const QString name = entry->Name;
    if (group) {
        for (const QString& member : SplitMembers(ReadGroupMembers(name)))
            if (Tbuddy* listed = m_list.find(member))
                setBlockedOne(listed, false);
    }
    if (m_callbacks.startLogin)
        m_callbacks.startLogin(group ? QString() : name);
}

void BuddyModel::EmailBuddy(const QString& name)
{
    if (name.isEmpty())
        return;
    const QString email = ContactFile(ContactPath(name)).readString(QStringLiteral("Email"));
    platform::OpenUrl(QStringLiteral("mailto:") + email, platform::UrlUse::Mail);
}

void BuddyModel::RememberSelectedBuddy(const QString& name)
{
    const QString folder =
        m_session.programFolder.isEmpty() ? orvik::GetExeDir() : m_session.programFolder;
    orvik::IniFile(orvik::JoinPath(folder, QStringLiteral("Channels.ini")))
        .writeString(QStringLiteral("settings"), QStringLiteral("Iselected"), name.trimmed());
}

QObject* BuddyModel::GetBuddySocket(const QString& name) const
{
    const Tbuddy* entry = m_list.find(name);
    return entry && entry->Online ? entry->Socket.data() : nullptr;
}

bool BuddyModel::SendPeerLine(const QString& buddy, const QString& command, const QString& b)
{
    QObject* socket = GetBuddySocket(buddy);
    if (!socket || !m_sockets)
        return false;
    return m_sockets->writeLine(socket,
                                BuildPeerLine(command, m_session.loginName, m_session.userEmail, b));
}

void BuddyModel::SendPeerCommand(const QString& buddy, const QString& command, const QString& a,
                                 bool toAll, const QString& b)
{
    if (!m_sockets)
        return;
    const QByteArray line = BuildPeerLine(command, m_session.loginName, a, b);
    if (!toAll) {
        if (QObject* socket = GetBuddySocket(buddy))
            m_sockets->writeLine(socket, line);
        return;
    }
    for (int i = 0; i <= m_list.lastBuddyIndex(); ++i) {
        const Tbuddy* entry = m_list.at(i);
        if (entry->Online && entry->Socket)
            m_sockets->writeLine(entry->Socket, line);
    }
}

} // namespace hubdesk

/*
 * Serves the text commands plug-ins send over line sockets and carries lines between them and the
 * buddies' peer link. A received line goes through PluginServerLineReceived, the gate in
 * handleLine and the parser, and run then picks the action. Registering ties a PIDKey to its
 * connection in m_plugins, and commands acting under a key find it through ownEntry. A geturl puts
 * its connection into m_holds, where later lines wait until downloadEnded and releaseHeld let them
 * go. Several actions run the event loop, so connections, lists and the host itself are checked
 * again afterwards.
 */
#include "pluginhost.h"

#include "buddies/peerlink.h"
#include "session/mainwindowview.h"
#include "session/servicerequests.h"
#include "session/sessionstate.h"

#include "ansi.h"
#include "folders.h"
#include "linesocket.h"
#include "scramble.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>

namespace hubdesk {

namespace {

// The QPointer turns null by itself when the host is destroyed, so CurrentPluginHost gives null
// then and not a dangling pointer.
QPointer<PluginHost>& current()
{
    static QPointer<PluginHost> host;
    return host;
}

QString fromWire(const QByteArray& bytes)
{
    return orvik::Ansi::decode(bytes);
}
QByteArray toWire(const QString& text)
{
    return orvik::Ansi::encode(text);
}

// A path from a plug-in arrives lower-cased: the file it means is found ignoring case, and a
// file still to be written goes into its folder found ignoring case.
QString FindPathIgnoringCase(const QString& path)
{
    const QString found = orvik::FindIgnoringCase(path);
    if (QFileInfo::exists(found))
        return found;
    const QFileInfo info(path);
    // A path ending in a separator has no file name to put into a folder, so the lookup result is
    // returned as it is.
    if (info.fileName().isEmpty())
        return found;
    return orvik::JoinPath(orvik::FindIgnoringCase(info.path()), info.fileName());
}

// The sender a peer-link notification names: the text after the tag up to the first blank.
QString NotificationSender(const QByteArray& line)
{
    const qsizetype tagEnd = line.indexOf('>');
    if (!line.startsWith('<') || tagEnd < 0)
        return {};
    const qsizetype blank = line.indexOf(' ', tagEnd + 1);
    // For "<a>bob x" the tag ends at 2 and the blank is at 6, so 3 bytes from 3 give "bob".
    // Without a blank, the length -1 takes the rest of the line.
    return fromWire(line.mid(tagEnd + 1, blank < 0 ? -1 : blank - tagEnd - 1));
}

// How much of the window's width stays on the screen when docked: a screen 1920 wide puts the left
// edge at 1916.
constexpr int DockedVisible = 4;

} // namespace

bool IsOwnAddress(const QString& address)
{
    const QString plain = platform::AddressText(address);
    if (platform::IsLoopbackAddress(plain))
        return true;
    // The empty test keeps an empty address from matching while LocalAddress is itself unset.
    if (!LocalAddress.isEmpty() && plain == LocalAddress)
        return true;
    return platform::LocalAddresses().contains(plain);
}

PluginHost::PluginHost(QObject* owner) : QObject(owner)
{
    // The host constructed last becomes the current one.
    current() = this;
}

PluginHost::~PluginHost()
{
    dropDownloads();
}

void TGetUrl::Execute()
{
    // Runs on the worker's thread. The file name is resolved here, when the download starts, and
    // the stop flag is what lets requestStop end the transfer early.
    DownloadToFileEncoded(Url, FindPathIgnoringCase(File), &stopFlag());
}

PluginHost* CurrentPluginHost()
{
    return current().data();
}

void PluginHost::AttachPluginServer(platform::LineServer* server)
{
    m_server = server;
    // Other machines are turned away before they hold one of the places, unless remote
    // plug-ins are allowed.
    server->setAcceptFilter([](const QString& peer) { return AllowRemotePlugins || IsOwnAddress(peer); });
    // At the limit a newcomer takes the place of the oldest connection that has not registered,
    // so connections that never say a word cannot shut the plug-ins out.
    server->setMakeRoom([this](const QString&) { return oldestUnregistered(); });
    connect(server, &platform::LineServer::lineReceived, this, &PluginHost::PluginServerLineReceived);
    connect(server, &platform::LineServer::disconnected, this, &PluginHost::PluginServerDisconnect);
}

void PluginHost::AttachPeerLink(PeerExtensions& extensions)
{
    // The callbacks can outlive the host, so they hold a QPointer and not a bare this; once the
    // host is gone they do nothing, and writeToPlugin reports false.
    QPointer<PluginHost> self(this);
    extensions.writeToPlugins = [self](const QByteArray& line) {
        if (self)
            self->WriteToPlugins(line);
    };
    extensions.writeToPlugin = [self](const QString& pidKey, const QByteArray& line) {
        return self && self->WriteToPlugin(pidKey, line);
    };
    extensions.copyToEventPlugins = [self](const QByteArray& line) {
        if (self)
            self->CopyToEventPlugins(line);
    };
}

void PluginHost::dropDownloads()
{
    // Downloads under way end early, and none of them calls back into a host that is gone.
    for (const Hold& hold : std::as_const(m_holds)) {
        if (hold.job)
            hold.job->abandon();
    }
    m_holds.clear();
    m_urlQueue.clear();
    // The count starts again from zero because abandoned jobs do not come back through
    // downloadEnded to lower it.
    m_downloadsRunning = 0;
}

void PluginHost::Close()
{
    // Set first, since releaseHeld and listReply may be in the middle of a loop further up the
    // stack and stop when they see it.
    m_closed = true;
    dropDownloads();
    m_plugins.clear();
    m_eventPlugins.clear();
    if (m_server)
        m_server->disconnect(this);
}

QStringList PluginHost::Plugins() const
{
    QStringList keys;
    for (const Entry& e : m_plugins)
        keys << e.pidKey;
    return keys;
}

// Keys match ignoring case, so "Chess" finds "chess". The index holds only until m_plugins next
// changes.
int PluginHost::indexOf(const QString& pidKey) const
{
    for (int i = 0; i < m_plugins.size(); ++i) {
        if (m_plugins[i].pidKey.compare(pidKey, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool PluginHost::IsRegistered(const QString& pidKey) const
{
    return indexOf(pidKey) >= 0;
}

// Null both for an unknown key and for one registered by another connection, so a plug-in cannot
// act under a key it does not hold. The pointer goes into m_plugins and must not be used after an
// entry is added or removed.
PluginHost::Entry* PluginHost::ownEntry(platform::LineSocket* connection, const QString& pidKey)
{
    const int i = indexOf(pidKey);
    if (i < 0 || m_plugins[i].connection != connection)
        return nullptr;
    return &m_plugins[i];
}

platform::LineSocket* PluginHost::oldestUnregistered() const
{
    // Null means that nobody gives way; after Close this is the answer whatever connections are
    // left.
    if (m_closed || !m_server)
        return nullptr;
    for (platform::LineSocket* connection : m_server->connections()) {
        if (connection->isOpen() && !holdsEntries(connection))
            return connection;
    }
    return nullptr;
}

// One connection may register several keys, so this asks for at least one entry, not for a
// particular one.
bool PluginHost::holdsEntries(platform::LineSocket* connection) const
{
    return std::any_of(m_plugins.begin(), m_plugins.end(),
                       [&](const Entry& e) { return e.connection == connection; });
}

void PluginHost::reply(const QPointer<platform::LineSocket>& connection, const QByteArray& line)
{
    // A line that would not fit the receiver's buffer would only close its connection.
    if (connection && PluginLineFits(line))
        connection->writeLine(line);
}

void PluginHost::commandError(const QPointer<platform::LineSocket>& connection, const QByteArray& line)
{
    // The refused line is sent back behind the tag. If the tag makes it too long, reply drops it
    // and the plug-in hears nothing.
    reply(connection, "<command.error>" + line);
}

// --- receiving ---

void PluginHost::PluginServerLineReceived(platform::LineSocket* connection, const QByteArray& line)
{
    if (m_closed || !connection)
        return;
    // A connection has a hold from its geturl until releaseHeld has emptied it, and that includes
    // the time its held lines are being run.
    const auto held = m_holds.find(connection);
    if (held == m_holds.end()) {
        handleLine(connection, line);
        return;
    }
    // Its geturl is under way: this line comes after the "<urldone>", as it would have when
    // the download held everything.
    if (held->lines.size() >= PluginHeldLines) {
        commandError(connection, line);
        return;
    }
    held->lines.append(line);
}

void PluginHost::handleLine(platform::LineSocket* connection, const QByteArray& line)
{
    const QByteArray working = PluginWorkingCopy(line);
    // The gate applies until the connection has registered a key; before that, a line that fails
    // it costs the connection.
    if (!holdsEntries(connection) && !PassesPluginGate(working)) {
        connection->close();
        return;
    }
    run(connection, line, ParsePluginLine(line));
}

void PluginHost::run(platform::LineSocket* connection, const QByteArray& line, const PluginRequest& r)
{
    // Replies go through this QPointer because a command below may run the event loop and lose the
    // connection before it answers.
    const QPointer<platform::LineSocket> from(connection);
    const QString first = fromWire(r.first);
    const QString second = fromWire(r.second);
    switch (r.command) {
    case PluginCommand::None:
        break;
    case PluginCommand::GetAddress:
        getAddress(from, first);
        break;
    case PluginCommand::GetId:
        reply(from, "<login>" + toWire(LoginName));
        break;
    case PluginCommand::GetLocalAddress:
        reply(from, "<localaddress>" + toWire(LocalAddress));
        break;
    case PluginCommand::OpenNote:
        if (m_hooks.composeENote)
            m_hooks.composeENote(first, QCursor::pos(), second, QString());
        break;
    case PluginCommand::GetUrl:
        getUrl(from, r);
        break;
    case PluginCommand::SendPluginMsg:
        sendPluginMsg(connection, line, r);
        break;
    case PluginCommand::PluginStart:
        pluginStart(connection, line, r);
        break;
    case PluginCommand::SendFile: {
        const QString path = FindPathIgnoringCase(second);
        // An empty name is tested on its own, and a folder is refused as well: isFile holds for
        // existing files only.
        if (r.second.isEmpty() || !QFileInfo(path).isFile()) {
            commandError(from, line);
            break;
        }
        // Its boxes run the event loop: this connection may be gone when it returns.
        if (m_hooks.sendFileRequest)
            m_hooks.sendFileRequest(first, path);
        break;
    }
    case PluginCommand::SendNote:
        // A text of nothing but blanks is refused, but an accepted one is sent untrimmed.
        if (r.first.isEmpty() || TrimPluginText(r.second).isEmpty()) {
            commandError(from, line);
            break;
        }
        if (m_hooks.sendENote)
            m_hooks.sendENote(LoginName, first, second, true, QString());
        break;
    case PluginCommand::CreateBuddy:
        // Modal: further lines may be handled, and this connection may go, meanwhile.
        if (m_hooks.openCreateWizard)
            m_hooks.openCreateWizard(first.left(ShortTextLength), QString());
        break;
    case PluginCommand::OpenChat:
        openChat(from, first);
        break;
    case PluginCommand::GetPluginTable:
        getPluginTable(connection, r);
        break;
    case PluginCommand::SetAwayOn:
        setAway(true);
        break;
    case PluginCommand::SetNotAway:
        setAway(false);
        break;
    case PluginCommand::GetDockState: {
        const MainWindowView* view = Form1View();
        // Docked means exactly the position the dock command moves to; one step to either side, or
        // no window at all, reports undocked.
        const bool docked = view && view->WindowLeft() == view->ScreenWidth() - DockedVisible;
        reply(from, docked ? "<dockstate>docked" : "<dockstate>undocked");
        break;
    }
    case PluginCommand::GetOnlineList:
    case PluginCommand::GetAwayList:
    case PluginCommand::GetOfflineList:
    case PluginCommand::GetBlockedList:
        listReply(from, r.command);
        break;
    case PluginCommand::GetVersion:
        // The limit covers the tag too, so "<version>" uses up 9 of the characters.
        reply(from, ("<version>" + toWire(ClientVersion)).left(ShortTextLength));
        break;
    case PluginCommand::Dock:
        if (MainWindowView* view = Form1View())
            view->MoveWindowLeft(view->ScreenWidth() - DockedVisible);
        break;
    case PluginCommand::Undock:
        if (MainWindowView* view = Form1View())
            view->MoveWindowLeft(HomeLeft);
        break;
    case PluginCommand::SetSoundOn:
        SoundOn = true;
        reply(from, "<message.sound>on");
        break;
    case PluginCommand::SetSoundOff:
        SoundOn = false;
        reply(from, "<message.sound>off");
        break;
    case PluginCommand::GetFolder:
        reply(from, "<appinstall>" + toWire(orvik::GetExeDir().toLower()));
        break;
    case PluginCommand::SetEventsOn:
        // Another plug-in's subscription is not this one's to change: as far as this
        // connection is concerned, that PIDKey is not here.
        if (!ownEntry(connection, first)) {
            reply(from, "<message.error>no PIDkey found");
            break;
        }
        // A repeated request changes nothing and gets no second "on".
        if (!m_eventPlugins.contains(first, Qt::CaseInsensitive)) {
            m_eventPlugins << first;
            reply(from, "<message.events>on");
        }
        break;
    case PluginCommand::SetEventsOff:
        // Ownership is tested first, so another plug-in's subscription is left alone. A key that
        // is the asker's own but not subscribed gets the same error as an unknown one.
        if (ownEntry(connection, first)
            && m_eventPlugins.removeIf([&](const QString& k) { return k.compare(first, Qt::CaseInsensitive) == 0; }) > 0)
            reply(from, "<message.events>off");
        else
            reply(from, "<message.error>no PIDkey found");
        break;
    case PluginCommand::Unregister:
        if (Entry* entry = ownEntry(connection, first)) {
            // Copied because entry points into m_plugins and is invalid after removeAt, while the
            // reply still needs the key. The connection is closed even when it holds further keys.
            const QString key = entry->pidKey;
            m_plugins.removeAt(indexOf(key));
            reply(from, "<unregistered>" + toWire(key));
            connection->close();
        }
        break;
    case PluginCommand::RegisterSsl:
        registerRemote(connection, r);
        break;
    case PluginCommand::Register:
        registerLocal(connection, first);
        break;
    }
}

void PluginHost::getAddress(const QPointer<platform::LineSocket>& connection, const QString& name)
{
    const PeerLink* link = Peers();
    const Tbuddy* entry = link ? link->Model().FindBuddy(name) : nullptr;
    // An unknown name comes back as it was asked; a known one comes back in the list's own
    // spelling.
    if (!entry)
        reply(connection, "<invalid>" + toWire(name));
    else if (entry->Online)
        reply(connection, "<address>" + toWire(entry->Name) + ' ' + toWire(entry->Address));
    else
        reply(connection, "<offline>" + toWire(entry->Name));
}

void PluginHost::getUrl(const QPointer<platform::LineSocket>& connection, const PluginRequest& r)
{
    if (r.first.isEmpty() || TrimPluginText(r.second).isEmpty() || !connection)
        return;
    const QString url = fromWire(r.first);
    // The same line is sent for a refused address, so a plug-in waiting for "<urldone>" is not
    // left hanging; it does not tell whether a file was written.
    const QByteArray done = "<urldone>" + r.second;
    // Only web addresses are fetched, and never with anybody's name or password in them.
    if (!IsPlainWebUrl(url)) {
        reply(connection, done);
        return;
    }
    // The download runs on its own thread, its bounds end it whatever the server does, and
    // the window goes on meanwhile; only this plug-in waits, as its later lines are held.
    Hold& hold = m_holds[connection.data()];
    hold.waiting = true;
    hold.url = url;
    hold.file = fromWire(r.second);
    hold.done = done;
    m_urlQueue.append(connection.data());
    startDownloads();
}

void PluginHost::startDownloads()
{
    // Called when a download is added and when one ends, so the queue moves on until
    // PluginDownloadsAtOnce are running.
    while (!m_closed && m_downloadsRunning < PluginDownloadsAtOnce && !m_urlQueue.isEmpty()) {
        const auto held = m_holds.find(m_urlQueue.takeFirst());
        // No hold means the plug-in left while it was queued; its turn is skipped without using up
        // a place.
        if (held == m_holds.end())
            continue;
        auto* job = new TGetUrl;
        job->Url = held->url;
        job->File = held->file;
        job->bindTo(this);
        job->setFreeOnTerminate(true);
        // Connected, and noted in the hold, before start, so that even a download that ends at
        // once is matched to its plug-in. The captured job serves as a mark to compare with and is
        // not dereferenced in downloadEnded.
        connect(job, &platform::WorkerJob::finished, this, [this, job] { downloadEnded(job); });
        held->job = job;
        ++m_downloadsRunning;
        job->start();
    }
}

void PluginHost::downloadEnded(TGetUrl* job)
{
    if (m_closed)
        return;
    // Lowered before the hold is looked for: a job whose plug-in has disconnected matches no hold
    // but must still free its place.
    --m_downloadsRunning;
    platform::LineSocket* connection = nullptr;
    for (auto it = m_holds.begin(); it != m_holds.end(); ++it) {
        if (it->job == job) {
            connection = it.key();
            it->waiting = false;
            // The job deletes itself after finishing, so the hold must not keep its address for a
            // later abandon or requestStop.
            it->job = nullptr;
            reply(connection, it->done);
            break;
        }
    }
    // Comes before releaseHeld, which may sit in a modal wizard for a long time and would keep
    // other plug-ins' downloads waiting.
    startDownloads();
    // Nobody waits when the plug-in has gone meanwhile.
    if (connection)
        releaseHeld(connection);
}

void PluginHost::releaseHeld(platform::LineSocket* connection)
{
    // A held line may run the event loop (a wizard, a list reply) or close the connection
    // ("unregister"); lines that come meanwhile join the held ones behind it.
    const QPointer<platform::LineSocket> alive(connection);
    while (!m_closed && alive && alive->isOpen()) {
        // Looked up again on each turn, since the line just handled may have changed m_holds. If
        // that line was another geturl, waiting is set again and the rest stays held.
        const auto held = m_holds.find(connection);
        if (held == m_holds.end() || held->waiting)
            return;
        if (held->lines.isEmpty()) {
            // With the hold gone, the next line is handled directly again.
            m_holds.erase(held);
            return;
        }
        handleLine(connection, held->lines.takeFirst());
    }
}

void PluginHost::sendPluginMsg(platform::LineSocket* connection, const QByteArray& line, const PluginRequest& r)
{
    Entry* entry = ownEntry(connection, fromWire(r.second));
    // Built to be measured; SendPeerCommand below does the sending. A message too long for a
    // plug-in's buffer is refused here, where the sender can still be told.
    const QByteArray peerLine = BuildPeerLine(QByteArray(PeerWord::PluginMsg), toWire(LoginName), r.second, r.third);
    if (r.first.isEmpty() || r.second.isEmpty() || r.third.isEmpty() || !entry || !PluginLineFits(peerLine)) {
        commandError(connection, line);
        return;
    }
    const Tbuddy* buddy = Peers() ? Peers()->Model().FindBuddy(fromWire(r.first)) : nullptr;
    // Unlike a malformed request, an unknown or offline buddy gets no error line; the message is
    // just dropped.
    if (!buddy || !buddy->Online)
        return;
    // Noted so that this buddy's "plugin.close" is accepted by WriteToPlugin and he is told when
    // the plug-in goes. The name is case-folded because WriteToPlugin folds the sender the same
    // way.
    entry->exchanged.insert(buddy->Name.toCaseFolded());
    SendPeerCommand(buddy->Name, QString::fromLatin1(PeerWord::PluginMsg), fromWire(r.second), false,
                    fromWire(r.third));
}

void PluginHost::pluginStart(platform::LineSocket* connection, const QByteArray& line, const PluginRequest& r)
{
    Entry* entry = ownEntry(connection, fromWire(r.second));
    const QByteArray peerLine =
        BuildPeerLine(QByteArray(PeerWord::PluginStart), toWire(LoginName), toWire(UserEmail), r.second);
    // The measured line includes this user's name and e-mail, so whether a start fits depends on
    // them and not just on the request.
    if (r.first.isEmpty() || r.second.isEmpty() || !entry || !PluginLineFits(peerLine)) {
        commandError(connection, line);
        return;
    }
    const Tbuddy* buddy = Peers() ? Peers()->Model().FindBuddy(fromWire(r.first)) : nullptr;
    if (!buddy || !buddy->Online)
        return;
    entry->exchanged.insert(buddy->Name.toCaseFolded());
    SendPeerLine(buddy->Name, QString::fromLatin1(PeerWord::PluginStart), fromWire(r.second));
}

void PluginHost::getPluginTable(platform::LineSocket* connection, const PluginRequest& r)
{
    Entry* entry = ownEntry(connection, fromWire(r.first));
    // A key that is not the asker's own is ignored without a reply; an unknown buddy, tested next,
    // is answered.
    if (!entry)
        return;
    const QString name = fromWire(r.second);
    const Tbuddy* buddy = Peers() ? Peers()->Model().FindBuddy(name) : nullptr;
    if (!buddy) {
        reply(connection, "<invalid>" + r.second);
        return;
    }
    if (!buddy->Online)
        return;
    entry->exchanged.insert(buddy->Name.toCaseFolded());
    // The key goes out as it was registered, whatever case this request used.
    SendPeerCommand(buddy->Name, QString::fromLatin1(PeerWord::GetPluginTable), entry->pidKey, false, QString());
}

void PluginHost::openChat(const QPointer<platform::LineSocket>& connection, const QString& name)
{
    const Tbuddy* entry = Peers() ? Peers()->Model().FindBuddy(name) : nullptr;
    if (!entry) {
        reply(connection, "<invalid>" + toWire(name));
    } else if (!entry->Online) {
        reply(connection, "<offline>" + toWire(entry->Name));
    } else if (!entry->Away && m_hooks.openChatWindow) {
        // An online buddy who is away gets here neither a window nor a reply.
        m_hooks.openChatWindow(entry->Name);
    }
}

void PluginHost::listReply(const QPointer<platform::LineSocket>& connection, PluginCommand command)
{
    // processEvents below may delete this host, so the loop asks self before it touches a member.
    const QPointer<PluginHost> self(this);
    for (int i = 0;; ++i) {
        // The queue runs between entries: the list, the window and the asker may change or go.
        PeerLink* link = Peers();
        if (!self || m_closed || !link)
            return;
        const FriendsListBox& list = link->Model().FriendsList();
        // The last index is read anew on each turn, so a list that shrinks meanwhile ends the loop
        // early and still gets its "<listdone>".
        if (i > list.lastBuddyIndex())
            break;
        const Tbuddy* entry = list.at(i);
        QByteArray tag;
        switch (command) {
        case PluginCommand::GetOnlineList:
            if (entry->Online && !entry->Away)
                tag = "<online>";
            break;
        case PluginCommand::GetAwayList:
            if (entry->Online && entry->Away)
                tag = "<away>";
            break;
        case PluginCommand::GetOfflineList:
            if (!entry->Online)
                tag = "<offline>";
            break;
        // The blocked list; it ignores the online state, so a blocked buddy can turn up in one of
        // the other lists as well.
        default:
            if (entry->Blocked)
                tag = "<blocked>";
            break;
        }
        if (!tag.isEmpty())
            reply(connection, tag + toWire(entry->Name));
        QCoreApplication::processEvents();
    }
    reply(connection, "<listdone>");
}

void PluginHost::setAway(bool on)
{
    AwayMode = on;
    if (m_hooks.drawAwayButton)
        m_hooks.drawAwayButton(on);
    if (on) {
        if (m_hooks.showAwayDialog)
            m_hooks.showAwayDialog();
        // No broadcast on this branch: showing the dialog sends the away message. Coming back has
        // no such dialog, so "notaway" is sent below.
        return;
    }
    if (m_hooks.closeAwayDialog)
        m_hooks.closeAwayDialog();
    BroadcastStatus(QStringLiteral("notaway"), QString());
}

bool PluginHost::addEntry(platform::LineSocket* connection, const QString& pidKey, const QByteArray& tag)
{
    // One PIDKey is held once: the asker is told and stays as it was.
    if (IsRegistered(pidKey)) {
        reply(connection, "<plugin.instance.exists>" + toWire(pidKey));
        return false;
    }
    // Starts with no exchanged buddies: a key registered again does not inherit those of its
    // earlier run.
    m_plugins.append(Entry{pidKey, connection, {}});
    reply(connection, tag + toWire(pidKey));
    return true;
}

void PluginHost::registerLocal(platform::LineSocket* connection, const QString& pidKey)
{
    // Only the local address registers this way: a plug-in on this machine connects to it,
    // and nothing registers while the connection is down.
    const QString peer = connection->peerAddress();
    // Both tests must hold. A loopback peer counts as an own address and passes the accept filter,
    // yet it is closed here unless LocalAddress is that same address.
    if (!IsOwnAddress(peer) || peer != LocalAddress) {
        connection->close();
        return;
    }
    addEntry(connection, pidKey, "<registered>");
}

void PluginHost::registerRemote(platform::LineSocket* connection, const PluginRequest& r)
{
    const QPointer<platform::LineSocket> from(connection);
    if (!AllowRemotePlugins) {
        reply(from, "<error.login>remote plugins disabled.");
        connection->close();
        return;
    }
    const QString user = fromWire(r.first);
    const QString password = fromWire(r.second);
    const QString pidKey = fromWire(r.third);
    // The typed password is encoded and shortened so that it can be compared with the form
    // LoginPassword is kept in. The answer is the same whichever part failed.
    if (user.isEmpty() || password.isEmpty() || pidKey.isEmpty() || user != LoginName.toLower()
        || ShortText(orvik::EncodePassword(password)) != LoginPassword) {
        reply(from, "<error.login>failed");
        connection->close();
        return;
    }
    // When the key is already taken the connection stays open, and no note is written.
    if (!addEntry(connection, pidKey, "<registeredSSL>"))
        return;
    // The length limit applies to the part up to "ID: "; the key and the closing words follow
    // uncut.
    const QString text = (QStringLiteral("SSL connection from ") + connection->peerAddress()
                          + QStringLiteral(". ID: ")).left(ShortTextLength)
                         + pidKey + QStringLiteral(". Login was successful");
    if (m_hooks.sendENote)
        m_hooks.sendENote(LoginName, LoginName, text, true, QString());
}

void PluginHost::PluginServerDisconnect(platform::LineSocket* connection)
{
    if (m_closed)
        return;
    // Its download is of no use any more: it ends early and makes room for another.
    if (const auto held = m_holds.find(connection); held != m_holds.end()) {
        if (held->job)
            held->job->requestStop();
        // The hold goes at once, but the running count does not change here: the stopped job still
        // reports to downloadEnded, which lowers it and starts the next download.
        m_holds.erase(held);
        m_urlQueue.removeAll(connection);
    }
    // The index moves on only past entries that stay, because takeAt slides the next one into
    // place i. Entries whose connection is already null are cleared out as well.
    for (int i = 0; i < m_plugins.size();) {
        if (m_plugins[i].connection != connection && !m_plugins[i].connection.isNull()) {
            ++i;
            continue;
        }
        const Entry entry = m_plugins.takeAt(i);
        // Only the buddies this plug-in played with hear that it closed.
        if (PeerLink* link = Peers()) {
            for (const QString& name : entry.exchanged) {
                // Looked up by name at this point, so buddies who have since left the list or gone
                // offline are passed over.
                const Tbuddy* buddy = link->Model().FindBuddy(name);
                if (buddy && buddy->Online)
                    SendPeerCommand(buddy->Name, QString::fromLatin1(PeerWord::PluginClose), entry.pidKey, false,
                                    entry.pidKey);
            }
        }
        // Otherwise the next plug-in to register this key would receive events it had not asked
        // for.
        m_eventPlugins.removeIf([&](const QString& k) { return k.compare(entry.pidKey, Qt::CaseInsensitive) == 0; });
    }
}

// --- notifications ---

void PluginHost::WriteToPlugins(const QByteArray& line)
{
    if (m_closed || !PluginLineFits(line))
        return;
    // The loop runs over a copy, so it stays valid even if a write leads to an entry being
    // removed; the QPointer in each copy shows whether its connection still exists.
    const QList<Entry> entries = m_plugins;
    for (const Entry& e : entries) {
        if (e.connection)
            e.connection->writeLine(line);
    }
}

bool PluginHost::WriteToPlugin(const QString& pidKey, const QByteArray& line)
{
    const int i = m_closed ? -1 : indexOf(pidKey);
    // False tells the caller that the line reached no plug-in; this holds for an unregistered key,
    // a refused close and a failed write alike.
    if (i < 0)
        return false;
    Entry& entry = m_plugins[i];
    const QString sender = NotificationSender(line).toCaseFolded();
    if (line.startsWith("<plugin.close>")) {
        // A buddy closes only a game he took part in.
        if (!entry.exchanged.contains(sender))
            return false;
    } else if (!sender.isEmpty()) {
        // A buddy who writes first counts as taking part too, so his later "plugin.close" is let
        // through and he hears when this plug-in disconnects.
        entry.exchanged.insert(sender);
    }
    if (!entry.connection || !PluginLineFits(line))
        return false;
    return entry.connection->writeLine(line);
}

void PluginHost::CopyToEventPlugins(const QByteArray& peerLine)
{
    // The tag is added before measuring, since the plug-in's buffer has to take the whole line.
    const QByteArray line = "<message.event.data>" + peerLine;
    if (m_closed || !PluginLineFits(line))
        return;
    const QStringList keys = m_eventPlugins;
    for (const QString& key : keys) {
        // Subscriptions are kept as keys, so each is matched to the present entry; one without a
        // registered plug-in is passed over.
        const int i = indexOf(key);
        if (i >= 0 && m_plugins[i].connection)
            m_plugins[i].connection->writeLine(line);
    }
}

} // namespace hubdesk

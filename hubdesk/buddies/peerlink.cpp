#include "peerlink.h"

#include "buddyname.h"

#include "session/login.h"
#include "session/mainwindowview.h"
#include "session/sessionstate.h"

#include "ansi.h"
#include "clock.h"
#include "folders.h"
#include "inifile.h"
#include "linesocket.h"
#include "messagebox.h"
#include "titles.h"

#include <QFileInfo>
#include <QTimer>

#include <limits>

namespace hubdesk {
namespace {

QPointer<PeerLink> g_peers;

const QString ConferenceKey = QStringLiteral("Conference*");

platform::LineSocket* lineSocket(QObject* connection)
{
    return qobject_cast<platform::LineSocket*>(connection);
}

QString fromWire(const QByteArray& bytes)
{
    return orvik::Ansi::decode(bytes);
}

QByteArray toWire(const QString& text)
{
    return orvik::Ansi::encode(text);
}

} // namespace

BuddySession CurrentBuddySession()
{
    BuddySession session;
    session.loginName = LoginName;
    session.userEmail = UserEmail;
    session.userFolder = orvik::UserFolder(LoginName);
    session.programFolder = orvik::GetExeDir();
    return session;
}

PeerLink* Peers()
{
    return g_peers.data();
}

PeerLink::PeerLink(QObject* owner)
    : QObject(owner)
    , m_model(CurrentBuddySession())
{
    m_model.setSockets(this);
    BuddyCallbacks& c = m_model.callbacks();
    c.notifyLocalListeners = [this](const QString& line) { NotifyLocalListeners(line); };
    c.repaint = [this] {
        LastBuddyIndex = qint16(qMin(m_model.LastBuddyIndex(), int(std::numeric_limits<qint16>::max())));
        if (m_extensions.repaintBuddyView)
            m_extensions.repaintBuddyView();
    };
    c.playSound = [](int number) { PlaySoundNo(number); };
    c.showPresenceStrip = [this](const QString& name, bool online) {
        if (m_extensions.showPresenceStrip)
            m_extensions.showPresenceStrip(name, online);
    };
    c.startLogin = [](const QString& name) { StartLogin(name); };
    c.isConnected = [] { return Connected; };
    c.clearSelection = [] { SelectedBuddy = nullptr; };
    // Started at 0, it fires after the sockets' events of the next turn of the event loop: by
    // then the line layer has read what the callers had sent with their connects.
    m_placesTimer = new QTimer(this);
    m_placesTimer->setSingleShot(true);
    m_placesTimer->setInterval(0);
    connect(m_placesTimer, &QTimer::timeout, this, &PeerLink::keepPlaces);
    g_peers = this;
}

PeerLink::~PeerLink()
{
    CloseConnections();
    if (g_peers == this)
        g_peers = nullptr;
}

void PeerLink::syncSession()
{
    m_model.setSession(CurrentBuddySession());
}

void PeerLink::AttachPipeServer(platform::LineServer* server)
{
    if (m_server)
        m_server->disconnect(this);
    m_server = server;
    if (!server)
        return;
    server->setMaxConnections(PeerLinkMaxConnections);
    server->setBufferSize(PeerLinkBufferSize);
    server->setMakeRoom([this](const QString& address) { return makeRoom(address); });
    connect(server, &platform::LineServer::newConnection, this, &PeerLink::PipeServerConnect);
    connect(server, &platform::LineServer::lineReceived, this, &PeerLink::PipeServerLineReceived);
    connect(server, &platform::LineServer::disconnected, this, &PeerLink::PipeServerDisconnect);
}

void PeerLink::LoadBuddies(bool fresh)
{
    syncSession();
    m_model.LoadBuddies(fresh);
    if (m_model.callbacks().repaint)
        m_model.callbacks().repaint();
}

// --- PeerSockets ---

void PeerLink::close(QObject* connection)
{
    if (platform::LineSocket* socket = lineSocket(connection))
        socket->close();
}

QString PeerLink::peerAddress(QObject* connection) const
{
    platform::LineSocket* socket = lineSocket(connection);
    return socket ? socket->peerAddress() : QStringLiteral("?");
}

bool PeerLink::writeLine(QObject* connection, const QByteArray& line)
{
    platform::LineSocket* socket = lineSocket(connection);
    return socket && socket->writeLine(line);
}

// --- who a connection belongs to ---

void PeerLink::bind(platform::LineSocket* connection, const QString& sender)
{
    if (!connection)
        return;
    if (!m_bindings.contains(connection)) {
        // The pointer may be reused by a later connection: forget it with this one.
        connect(connection, &QObject::destroyed, this, [this, connection] {
            m_bindings.remove(connection);
            m_carriers.remove(connection);
        });
    }
    m_bindings.insert(connection, sender);
}

void PeerLink::setOnlineOn(platform::LineSocket* connection, const QString& name, const QString& email)
{
    bind(connection, name);
    m_carriers.insert(connection);
    m_model.SetBuddyPresence(name, email, connection, true);
}

platform::LineSocket* PeerLink::standingConnection(const QString& name, const QObject* except) const
{
    const auto carries = [&](platform::LineSocket* connection) {
        return connection && connection != except && connection->isOpen()
               && m_carriers.contains(connection)
               && ConnectionSender(connection).compare(name, Qt::CaseInsensitive) == 0;
    };
    // Ours to her first: it goes to the address we looked up. Then the newest of hers.
    if (const Tbuddy* entry = m_model.FindBuddy(name)) {
        auto* client = qobject_cast<platform::LineClient*>(entry->Client.data());
        if (client && carries(client->socket()))
            return client->socket();
    }
    for (auto it = m_incoming.crbegin(); it != m_incoming.crend(); ++it) {
        if (carries(it->connection.data()))
            return it->connection.data();
    }
    return nullptr;
}

void PeerLink::connectionEnded(const QString& nameArg, QObject* gone)
{
    // The name may be the register's entry, which going offline removes.
    const QString name = nameArg;
    Tbuddy* entry = m_model.FindBuddy(name);
    if (entry && entry->Online) {
        // Anyone can say her hello and hang up: while a connection she has been online on
        // stands, she is online on it.
        platform::LineSocket* carrier = lineSocket(entry->Socket);
        if (carrier && carrier != gone && carrier->isOpen() && m_carriers.contains(carrier))
            return;
        if (platform::LineSocket* other = standingConnection(name, gone)) {
            const quint16 keepAlive = entry->KeepAlive;
            setOnlineOn(other, name, QString());
            if (Tbuddy* still = m_model.FindBuddy(name))
                still->KeepAlive = keepAlive;
            return;
        }
    }
    m_model.SetBuddyPresence(name, QString(), gone, false);
}

QString PeerLink::ConnectionSender(const QObject* connection) const
{
    return m_bindings.value(connection);
}

bool PeerLink::lineAllowed(platform::LineSocket* connection, PeerCommand command,
                           const QString& sender) const
{
    const QString bound = ConnectionSender(connection);
    if (bound.isEmpty())
        return command == PeerCommand::Inf; // the hello handling decides who this is
    return sender.compare(bound, Qt::CaseInsensitive) == 0;
}

// --- receiving ---

void PeerLink::PipeServerLineReceived(platform::LineSocket* connection, const QByteArray& line)
{
    // One-byte answers and anything else belong to the calling side; here they are ignored.
    if (ClassifyPeerLine(line) == PeerLineKind::Command)
        ProcessPeerLine(connection, line);
}

void PeerLink::PipeServerConnect(platform::LineSocket* connection)
{
    if (m_closed || !connection)
        return;
    m_incoming.removeIf([](const Incoming& incoming) { return incoming.connection.isNull(); });
    m_incoming.append(Incoming{connection, platform::TickCount()});
    armHelloTimeout(connection);
    // The server asked makeRoom at its limit; below it, the address limit is kept here. A full
    // address makes room by closing its own oldest callers: whoever holds its places gives
    // them up to newcomers, so a buddy whose hello follows his connect is answered. That is
    // done once what the newcomers had sent has been read, and only to callers who have had
    // their moment to say hello: callers coming at once close nobody unheard.
    if (waitingFrom(connection->peerAddress()).size() > PeerWaitingPerAddress)
        m_placesTimer->start(0);
}

void PeerLink::keepPlaces()
{
    if (m_closed)
        return;
    const qint64 now = platform::TickCount();
    qint64 nextDue = -1;
    QHash<QString, int> kept;
    // Newest first: the oldest beyond an address's places go, each once its moment is over.
    for (auto it = m_incoming.crbegin(); it != m_incoming.crend(); ++it) {
        platform::LineSocket* connection = it->connection.data();
        if (!isWaiting(connection) || ++kept[connection->peerAddress()] <= PeerWaitingPerAddress)
            continue;
        const qint64 due = it->since + m_helloGraceMs;
        if (due <= now)
            connection->close();
        else if (nextDue < 0 || due < nextDue)
            nextDue = due;
    }
    if (nextDue >= 0)
        m_placesTimer->start(int(qMin<qint64>(nextDue - now, m_helloGraceMs)));
}

bool PeerLink::isWaiting(const platform::LineSocket* connection) const
{
    // A stranger whose hello waits for the user's decision has said it: the request dialogs'
    // own bound holds those, and they must not shut his address out.
    return connection && connection->isOpen() && !m_bindings.contains(connection)
           && !m_deciding.contains(connection);
}

QList<platform::LineSocket*> PeerLink::waitingConnections() const
{
    QList<platform::LineSocket*> waiting;
    for (const Incoming& incoming : m_incoming) {
        if (isWaiting(incoming.connection.data()))
            waiting.append(incoming.connection.data());
    }
    return waiting;
}

QList<platform::LineSocket*> PeerLink::waitingFrom(const QString& address) const
{
    QList<platform::LineSocket*> from;
    for (platform::LineSocket* connection : waitingConnections()) {
        if (connection->peerAddress() == address)
            from.append(connection);
    }
    return from;
}

platform::LineSocket* PeerLink::makeRoom(const QString& address) const
{
    if (m_closed)
        return nullptr;
    // A full address gives up its own oldest; otherwise the oldest still waiting for its
    // hello goes. One that waits for the user's decision stays.
    const QList<platform::LineSocket*> own = waitingFrom(address);
    if (own.size() >= PeerWaitingPerAddress)
        return own.first();
    const QList<platform::LineSocket*> waiting = waitingConnections();
    return waiting.isEmpty() ? nullptr : waiting.first();
}

void PeerLink::armHelloTimeout(platform::LineSocket* connection)
{
    // Either side may go first: the timer belongs to the link, the connection is watched.
    QTimer::singleShot(m_helloTimeoutMs, this, [this, watched = QPointer<platform::LineSocket>(connection)] {
        if (watched)
            helloTimedOut(watched);
    });
}

void PeerLink::helloTimedOut(platform::LineSocket* connection)
{
    if (m_closed || m_bindings.contains(connection) || !connection->isOpen())
        return;
    if (m_deciding.contains(connection)) {
        // The user has not decided yet: the time runs again once he has.
        armHelloTimeout(connection);
        return;
    }
    connection->close();
}

void PeerLink::PipeServerDisconnect(platform::LineSocket* connection)
{
    m_bindings.remove(connection);
    m_carriers.remove(connection);
    m_deciding.remove(connection);
    if (m_closed)
        return;
    const int index = m_model.Connections().indexOfConnection(connection);
    if (index >= 0)
        connectionEnded(m_model.Connections().name(index), connection);
}

void PeerLink::ProcessPeerLine(platform::LineSocket* connection, const QByteArray& line)
{
    if (m_closed || !connection)
        return;
    syncSession();
    const PeerDecision decision = DecidePeerLine(line);
    if (decision.action == PeerAction::Ignore)
        return;
    const QString sender = PeerSenderName(decision.fields);
    // A line that speaks for someone else than the connection's owner is dropped unseen, also
    // by the plug-ins.
    const bool allowed = lineAllowed(connection, decision.command, sender);

    // Extension point (plug-in host): the copy of every peer line for the event-subscribed
    // plug-ins, also before the log-in and of a line without a sender.
    if (allowed && m_extensions.copyToEventPlugins)
        m_extensions.copyToEventPlugins(line);
    if (decision.action == PeerAction::CloseConnection) {
        connection->close();
        return;
    }
    if (!allowed)
        return;

    if (!LoggedIn)
        return;
    if (Tbuddy* entry = m_model.FindBuddy(sender)) {
        entry->KeepAlive = OnlineKeepAlive;
        // Her ping on a connection she has been online on shows her there again, whatever
        // took her offline meanwhile.
        if (decision.command == PeerCommand::Ping && !entry->Online && !entry->Blocked
            && m_carriers.contains(connection) && connection->isOpen())
            answeredOnline(entry->Name, connection);
    }
    dispatch(connection, decision, sender);
}

void PeerLink::dispatch(platform::LineSocket* connection, const PeerDecision& decision,
                        const QString& sender)
{
    const PeerFields& f = decision.fields;
    switch (decision.command) {
    case PeerCommand::Inf:
        hello(connection, f, sender);
        break;
    case PeerCommand::Ping:
    case PeerCommand::Unknown:
        // Nothing beyond the keepalive.
        break;
    case PeerCommand::Away:
        m_model.SetBuddyAway(sender, true, fromWire(f.b).left(BuddyShortText));
        NotifyLocalListeners(QStringLiteral("<away>") + sender);
        break;
    case PeerCommand::NotAway:
        m_model.SetBuddyAway(sender, false, QString());
        NotifyLocalListeners(QStringLiteral("<notaway>") + sender);
        break;
    case PeerCommand::BlockMe:
        m_model.SetBuddyPresence(sender, QString(), connection, false);
        break;
    case PeerCommand::Decline:
        m_model.DeleteBuddy(sender, false);
        break;
    case PeerCommand::Note:
        // Extension point (eNotes): StoreENote.
        if (m_extensions.storeENote)
            m_extensions.storeENote(sender, f.a, f.b);
        break;
    case PeerCommand::Chat:
    case PeerCommand::ConferenceOpen:
        chatRequest(connection, decision.command, f, sender);
        break;
    case PeerCommand::Conference:
        if (chatWindowExists(ConferenceKey))
            dispatchChatLine(ConferenceKey, f.b, sender);
        break;
    case PeerCommand::ConferenceHost:
        if (chatWindowExists(sender + '*'))
            dispatchChatLine(sender + '*', f.b, sender);
        break;
    case PeerCommand::ChatClose:
        if (chatWindowExists(sender))
            dispatchChatLine(sender, char(0xFD) + f.sender, sender);
        break;
    case PeerCommand::ConferenceLeave:
        if (chatWindowExists(ConferenceKey))
            dispatchChatLine(ConferenceKey, char(0xFD) + f.sender, sender);
        break;
    case PeerCommand::ConferenceClose:
        if (chatWindowExists(sender + '*'))
            dispatchChatLine(sender + '*', char(0xFD) + f.sender + " (Host)", sender);
        break;
    case PeerCommand::PluginMsg:
        writeToPlugin(f.a, "<plugin.msg>" + f.sender + ' ' + f.a + ' ' + f.b);
        break;
    case PeerCommand::PluginClose:
        writeToPlugin(f.a, "<plugin.close>" + f.sender + ' ' + f.b);
        break;
    case PeerCommand::PluginAccept:
        writeToPlugin(f.b, "<plugin.accept>" + f.sender + ' ' + f.b);
        break;
    case PeerCommand::PluginReject:
        writeToPlugin(f.b, "<plugin.reject>" + f.sender + ' ' + f.b);
        break;
    case PeerCommand::PluginRunning:
        writeToPlugin(f.b, "<plugin.running>" + f.sender + ' ' + f.b);
        break;
    case PeerCommand::PluginInvalid:
        writeToPlugin(f.b, "<plugin.invalid>" + f.sender + ' ' + f.b);
        break;
    case PeerCommand::PluginStart: {
        // Extension point (request dialog): mode 2, passed to its plug-in check.
        PeerRequest request;
        request.mode = RequestMode::PluginStart;
        request.buddy = sender;
        request.param1 = fromWire(f.b);
        request.connection = connection;
        showRequest(request);
        break;
    }
    case PeerCommand::GetPluginTable:
        pluginTable(sender, fromWire(f.a));
        break;
    case PeerCommand::RequestToSendFile: {
        // Extension point (request dialog): mode 1, a file offer.
        PeerRequest request;
        request.mode = RequestMode::FileOffer;
        request.buddy = sender;
        request.param1 = fromWire(f.a);
        request.param2 = f.b;
        request.connection = connection;
        showRequest(request);
        break;
    }
    case PeerCommand::StartSendFile:
        startSendFile(f, sender);
        break;
    case PeerCommand::Rejected:
        if (f.a == "file" && m_extensions.fileOfferRejected)
            m_extensions.fileOfferRejected(sender);
        if (f.a == "file")
            ShowPeerBox(sender, QString::fromLatin1(FileRejectedText), orvik::ClientTitle,
                        platform::BoxKind::Information);
        break;
    }
}

void PeerLink::hello(platform::LineSocket* connection, const PeerFields& fields, const QString& sender)
{
    const QString calledName = fromWire(fields.b);
    const QString email = fromWire(fields.a);
    // A listed sender's file is named the way the folder spells him.
    const Tbuddy* listed = m_model.FindBuddy(sender);
    const bool blocked = m_model.ReadBlocked(listed ? listed->Name : sender);
    const char answer = HelloAnswer(sender, calledName, LoginName, blocked);
    if (answer != HelloAccepted) {
        // The caller takes the answer as offline. A connection that was only waiting for its
        // hello has had its answer and goes with it (once the byte is sent), so refused
        // callers cannot hold their address's places.
        connection->writeLine(OneByteAnswer(answer));
        dropAnswered(connection);
        return;
    }
    if (listed) {
        connection->writeLine(OneByteAnswer(HelloAccepted));
        setOnlineOn(connection, sender, email);
        if (AwayMode)
            BroadcastStatus(QStringLiteral("away"), AwayMessage);
        return;
    }

    // A stranger who lists the user: answered only once the user has decided. His name would
    // become a contact file's name, so a name that is no user name is dropped here. A hello
    // that leaves nothing waiting for the user has had its answer (none): its connection goes,
    // so it does not hold one of its address's places for waiting callers.
    if (!IsValidUserName(sender) || IsRequestPending(sender)) {
        dropAnswered(connection);
        return;
    }
    PeerRequest request;
    request.mode = RequestMode::AddBuddy;
    request.buddy = sender;
    request.param1 = email;
    request.text = sender.toUpper() + QStringLiteral(" is requesting to be added to your buddy list.")
                   + '\r' + QStringLiteral("Email: ") + email + '\r'
                   + QStringLiteral("Do you want to accept?");
    request.connection = connection;
    m_pendingRequests.append(sender);
    m_deciding.insert(connection, sender);
    const QPointer<platform::LineSocket> watched(connection);
    if (!showRequest(request)) {
        // Nobody asks the user (the request dialogs are full): nothing waits.
        m_pendingRequests.removeAll(sender);
        m_deciding.remove(connection);
        dropAnswered(watched);
    }
}

void PeerLink::dropAnswered(platform::LineSocket* connection)
{
    // The connection of a request still before the user stays, his answer goes there; so does
    // one that has become a buddy's (or is ours to him).
    if (connection && !m_deciding.contains(connection) && !m_bindings.contains(connection))
        connection->close();
}

void PeerLink::chatRequest(platform::LineSocket* connection, PeerCommand command,
                           const PeerFields& fields, const QString& sender)
{
    Tbuddy* entry = m_model.FindBuddy(sender);
    if (!entry)
        return;
    PeerRequest request;
    request.buddy = sender;
    request.param2 = fields.b;
    request.connection = connection;
    if (command == PeerCommand::Chat) {
        if (entry->ChatPending)
            return;
        if (chatWindowExists(sender)) {
            dispatchChatLine(sender, fields.b, sender);
            return;
        }
        request.mode = RequestMode::Chat;
        request.text = sender.toUpper() + QStringLiteral(" is requesting to chat with you.") + '\r'
                       + QStringLiteral("Do you want to accept? (y/n)");
        if (showRequest(request))
            entry->ChatPending = true;
        return;
    }
    if (chatWindowExists(sender + '*')) {
        // Still a guest of that host: tell him so instead of asking again.
        SendBuddyMessage(QStringLiteral("conference"), sender, QString(QChar(0xFA)) + LoginName);
        return;
    }
    if (entry->ConferencePending)
        return;
    request.mode = RequestMode::ConferenceInvitation;
    request.text = sender.toUpper() + QStringLiteral(" is requesting you join a chat conference.") + '\r'
                   + QStringLiteral("Do you want to accept? (y/n)");
    if (showRequest(request))
        entry->ConferencePending = true;
}

void PeerLink::pluginTable(const QString& sender, const QString& pidKey)
{
    const QString catalogue =
        orvik::FindIgnoringCase(orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("plugins.inf")));
    const orvik::IniFile plugins(catalogue);
    const auto table = plugins.readSectionPairs(QStringLiteral("Table"));
    for (const auto& [key, folder] : table) {
        const QString info = orvik::FindIgnoringCase(
            orvik::JoinPath(orvik::FromWindowsPath(folder.trimmed()), QStringLiteral("plugin.inf")));
        const orvik::IniFile plugin(info);
        const QString version =
            plugin.readString(QStringLiteral("Orvik.Plugin"), QStringLiteral("version"), QStringLiteral("1.0"));
        const QString key2 =
            plugin.readString(QStringLiteral("Orvik.Plugin"), QStringLiteral("pidkey"), QStringLiteral("nil"));
        SendPeerCommand(sender, QStringLiteral("plugin.msg"), pidKey, false,
                        QStringLiteral("<plugintable>") + key2 + ' ' + version);
    }
    SendPeerCommand(sender, QStringLiteral("plugin.msg"), pidKey, false,
                    QStringLiteral("<plugintable><done>"));
}

void PeerLink::startSendFile(const PeerFields& fields, const QString& sender)
{
    // Only a path this user offered to that sender, still unanswered. The line carries the
    // path's wire form; the transfer finds the file on disk behind it and checks it is there.
    const QString path = fromWire(fields.a);
    if (!m_extensions.isOpenOffer || !m_extensions.isOpenOffer(sender, path))
        return;
    // Extension point (file transfer): the sending window connects to him at that port.
    if (m_extensions.startSendFile)
        m_extensions.startSendFile(sender, path, fromWire(fields.b));
}

bool PeerLink::writeToPlugin(const QByteArray& pidKey, const QByteArray& line)
{
    // Extension point (plug-in host): the plug-in registered under pidKey, if any.
    return m_extensions.writeToPlugin && m_extensions.writeToPlugin(fromWire(pidKey), line);
}

bool PeerLink::chatWindowExists(const QString& key) const
{
    // Extension point (chat window): ChatWindows, looked up ignoring case.
    return m_extensions.chatWindowExists && m_extensions.chatWindowExists(key);
}

void PeerLink::dispatchChatLine(const QString& key, const QByteArray& text, const QString& sender)
{
    if (!sender.isEmpty() && m_extensions.dispatchPeerChatLine) {
        m_extensions.dispatchPeerChatLine(key, text, sender);
        return;
    }
    if (m_extensions.dispatchChatLine)
        m_extensions.dispatchChatLine(key, text);
}

bool PeerLink::showRequest(const PeerRequest& request)
{
    // Extension point (incoming request dialog).
    return m_extensions.showRequest && m_extensions.showRequest(request);
}

bool PeerLink::ShowPeerBox(const QString& buddy, const QString& text, const QString& caption,
                           platform::BoxKind kind)
{
    // The box is modal: lines keep arriving while it is shown, and a peer must not stack them.
    const QString key = buddy.toCaseFolded();
    if (m_peerBoxes.contains(key))
        return false;
    m_peerBoxes.insert(key);
    QPointer<PeerLink> self(this);
    platform::MessageBox(text, caption, kind, platform::BoxButtons::Ok);
    if (self)
        m_peerBoxes.remove(key);
    return true;
}

// --- add-buddy requests ---

bool PeerLink::IsRequestPending(const QString& name) const
{
    return m_pendingRequests.contains(name, Qt::CaseInsensitive);
}

void PeerLink::AcceptAddBuddyRequest(const PeerRequest& request)
{
    if (m_closed || !IsValidUserName(request.buddy))
        return;
    syncSession();
    platform::LineSocket* connection = request.connection.data();
    if (connection && connection->isOpen()) {
        connection->writeLine(OneByteAnswer(HelloAccepted));
        setOnlineOn(connection, request.buddy, request.param1);
        if (AwayMode)
            BroadcastStatus(QStringLiteral("away"), AwayMessage);
        return;
    }
    // He hung up while the user decided: he is still added, and looked up like a new buddy.
    if (!m_model.FindBuddy(request.buddy)) {
        Tbuddy templ;
        templ.Name = request.buddy;
        templ.Email = request.param1;
        m_model.AddBuddy(templ);
    }
}

void PeerLink::RejectAddBuddyRequest(const PeerRequest& request)
{
    if (m_closed)
        return;
    syncSession();
    if (platform::LineSocket* connection = request.connection.data()) {
        connection->writeLine(BuildPeerLine(QStringLiteral("decline"), LoginName, QString(), QString()));
    }
}

void PeerLink::EndAddBuddyRequest(const QString& nameArg)
{
    // The name may be one of the entries removed here.
    const QString name = nameArg;
    // Names differing only in case are one name.
    for (qsizetype i = m_pendingRequests.size() - 1; i >= 0; --i) {
        if (m_pendingRequests.at(i).compare(name, Qt::CaseInsensitive) == 0)
            m_pendingRequests.removeAt(i);
    }
    for (auto it = m_deciding.begin(); it != m_deciding.end();) {
        if (it.value().compare(name, Qt::CaseInsensitive) == 0)
            it = m_deciding.erase(it);
        else
            ++it;
    }
}

// --- sending ---

platform::LineSocket* PeerLink::GetBuddySocket(const QString& name) const
{
    return lineSocket(m_model.GetBuddySocket(name));
}

bool PeerLink::SendPeerLine(const QString& buddy, const QString& command, const QString& b)
{
    syncSession();
    return m_model.SendPeerLine(buddy, command, b);
}

void PeerLink::SendPeerCommand(const QString& buddy, const QString& command, const QString& a,
                               bool toAll, const QString& b)
{
    syncSession();
    m_model.SendPeerCommand(buddy, command, a, toAll, b);
}

bool PeerLink::SendBuddyMessage(const QString& kind, const QString& target, const QString& text)
{
    syncSession();
    platform::LineSocket* socket = GetBuddySocket(target.contains('*') ? target.chopped(1) : target);
    if (!socket) {
        platform::MessageBeep();
        return false;
    }
    return socket->writeLine(BuildPeerLine(kind, LoginName, target, text));
}

void PeerLink::BroadcastStatus(const QString& kind, const QString& target)
{
    syncSession();
    if (Connected && !m_model.FriendsList().isEmpty()) {
        const bool status = kind == QLatin1String("away") || kind == QLatin1String("notaway");
        // A double quote in an away message would end field b early at every buddy.
        const QByteArray line =
            BuildPeerLine(kind, LoginName, UserEmail, status ? QString(target).replace(u'"', u'\'') : target);
        // A key holding "{927971f5-" (a chat room's) has no "*" and so goes only to the buddy it
        // names, which is nobody: a key taken from outside never reaches every buddy.
        if (!status && !target.isEmpty() && !target.contains('*')) {
            if (platform::LineSocket* socket = GetBuddySocket(target))
                socket->writeLine(line);
            return;
        }
        const FriendsListBox& list = m_model.FriendsList();
        for (int i = 0; i <= list.lastBuddyIndex(); ++i) {
            const Tbuddy* entry = list.at(i);
            if (entry->Online && entry->Socket)
                writeLine(entry->Socket, line);
        }
    }
    if (MainWindowView* view = Form1View())
        view->UpdateStatusLine();
}

void PeerLink::NotifyLocalListeners(const QString& line)
{
    const QByteArray bytes = toWire(line);
    // Extension point (chat window): every open chat window, while the connection is up.
    if (Connected && m_extensions.chatWindowKeys) {
        for (const QString& key : m_extensions.chatWindowKeys())
            dispatchChatLine(key, bytes);
    }
    // Extension point (plug-in host): every registered plug-in, connected or not.
    if (m_extensions.writeToPlugins)
        m_extensions.writeToPlugins(bytes);
}

// --- the forms other parts call ---

void BroadcastStatus(const QString& kind, const QString& target)
{
    if (PeerLink* link = Peers())
        link->BroadcastStatus(kind, target);
}

void NotifyLocalListeners(const QString& line)
{
    if (PeerLink* link = Peers())
        link->NotifyLocalListeners(line);
}

bool SendPeerLine(const QString& buddy, const QString& command, const QString& b)
{
    PeerLink* link = Peers();
    return link && link->SendPeerLine(buddy, command, b);
}

void SendPeerCommand(const QString& buddy, const QString& command, const QString& a, bool toAll,
                     const QString& b)
{
    if (PeerLink* link = Peers())
        link->SendPeerCommand(buddy, command, a, toAll, b);
}

} // namespace hubdesk

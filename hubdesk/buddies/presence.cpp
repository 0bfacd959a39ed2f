/*
 * Finds buddies' addresses through the look-up server, calls them, and keeps their online state by
 * a countdown. LookupBuddies leaves the server's reply in a file, which ConnectLookedUpBuddies
 * later reads, copying each address into the buddy's record for Connect to dial. Once connected,
 * PeerConnected binds the socket to the buddy and sends the hello, and his answer comes back
 * through PeerLine. The client's events carry the buddy's name and are checked against his record,
 * since the record or its client may have been replaced meanwhile. At the session's end
 * CloseConnections must run before FreeBuddies, because it reaches the sockets through the buddy
 * records.
 */
#include "presence.h"

#include "buddymodel.h"
#include "peerlink.h"

#include "session/mainwindowview.h"
#include "session/servicerequests.h"
#include "session/sessionstate.h"

#include "ansi.h"
#include "folders.h"
#include "linesocket.h"

#include <QFile>

namespace hubdesk {

// --- the look-up ---

QString LookupQuery(const BuddyModel& model, const QString& buddyName)
{
    // A named buddy is asked for whatever his state; the conditions below apply just to the query
    // for the whole list.
    if (!buddyName.isEmpty())
        return QStringLiteral("buddy=") + buddyName.left(ShortTextLength);
    QString query;
    const FriendsListBox& list = model.FriendsList();
    for (int i = 0; i <= list.lastBuddyIndex(); ++i) {
        const Tbuddy* entry = list.at(i);
        // Left out are groups, buddies already online or being called, blocked ones, and those
        // with a fixed address of their own, who need no look-up.
        if (entry->IsGroup || entry->Connecting || entry->Online || entry->Blocked
            || !entry->DirectConnect.trimmed().isEmpty())
            continue;
        // The separator goes before each name but the first: ann and bob give
        // "buddy=ann&buddy=bob". When nobody qualifies the query stays empty, and LookupBuddies
        // then sends no request.
        if (!query.isEmpty())
            query += '&';
        query += QStringLiteral("buddy=") + entry->Name;
    }
    return query;
}

QString LookupAddress(const QString& ilsServer, const QString& query)
{
    if (query.isEmpty())
        return {};
    return (QStringLiteral("http://") + ilsServer + QStringLiteral("/lookup.asp?") + query).trimmed();
}

// Splits the reply into lines of name, separator and address, kept in the order they came,
// duplicates included. The first separator counts, so a further one stays in the address.
QList<LookedUpBuddy> ParseLookupReply(const QByteArray& reply)
{
    QList<LookedUpBuddy> buddies;
    for (QByteArray line : reply.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype separator = line.indexOf(LookupSeparator);
        // This also skips the empty piece that split gives after a final line break.
        if (separator < 0)
            continue;
        LookedUpBuddy buddy;
        buddy.name = orvik::Ansi::decode(line.left(separator));
        // Trimmed before it is cut, so leading blanks do not use up the permitted length.
        buddy.address = orvik::Ansi::decode(line.mid(separator + 1)).trimmed().left(ShortTextLength);
        buddies.append(buddy);
    }
    return buddies;
}

// Builds the address through synchronize, then downloads on the calling thread, so the interface
// does not wait for the server. False means that nothing was asked or that the download failed.
bool LookupBuddies(const QString& buddyName, const Synchronizer& synchronize,
                   const std::atomic<bool>* stop)
{
    QString address;
    QString replyFile;
    // The buddy list is read only on the user-interface thread.
    const bool ran = synchronize([&] {
        PeerLink* link = Peers();
        if (!link || link->Model().FriendsList().isEmpty())
            return;
        address = LookupAddress(IlsServer, LookupQuery(link->Model(), buddyName));
        replyFile = orvik::JoinPath(orvik::GetExeDir(), QLatin1String(LookupReplyFile));
    });
    if (!ran || address.isEmpty())
        return false;
    return DownloadToFileEncoded(address, replyFile, stop);
}

// --- the presence refresh ---

QString RefreshAddress(const QString& ilsServer, const QString& loginName, const QString& localAddress,
                       const QString& publicKey)
{
    return QStringLiteral("http://") + ilsServer + QStringLiteral("/refresh.asp?Login=") + loginName.trimmed()
           + QStringLiteral("&IPAddress=") + localAddress.trimmed() + QStringLiteral("&publickey=")
           + publicKey.trimmed();
}

void TRefreshILS::Execute()
{
    Answered = DownloadToFileEncoded(Url, ReplyFile, &stopFlag());
}

TRefreshILS* StartPresenceRefresh()
{
    auto* job = new TRefreshILS;
    // The session's values are copied into the job before it starts, so its thread works on its
    // own copies and does not read globals the interface may change.
    job->Url = RefreshAddress(IlsServer, LoginName, LocalAddress, UserPublicKey);
    job->ReplyFile = orvik::JoinPath(orvik::GetExeDir(), QLatin1String(RefreshReplyFile));
    job->bindTo(CurrentSession());
    // The job frees itself when it ends, so this must be set before start, and the caller may not
    // rely on the returned pointer after that.
    job->setFreeOnTerminate(true);
    job->start();
    return job;
}

// --- the outgoing connection of each buddy ---

platform::LineClient* PeerLink::clientOf(Tbuddy* entry, const QString& name)
{
    // A buddy keeps one client, reused for later calls; its signals are already connected, and
    // connecting them again would deliver each event twice.
    if (auto* client = qobject_cast<platform::LineClient*>(entry->Client.data()))
        return client;
    auto* client = new platform::LineClient(this);
    // Events name the buddy; a client whose entry is gone or has another client is dropped.
    connect(client, &platform::LineClient::connected, this, [this, name, client] { PeerConnected(name, client); });
    connect(client, &platform::LineClient::timedOut, this, [this, name, client] { PeerFailed(name, client); });
    // A refused connect ends as an unanswered one does, at the time-out or when the countdown
    // runs out: until then he is still being called, so nothing dials him again at once.
    client->setFailureWaitsForTimeout(true);
    connect(client, &platform::LineClient::lineReceived, this,
            [this, name, client](platform::LineSocket* socket, const QByteArray& line) {
                if (entryOfClient(name, client))
                    PeerLine(name, socket, line);
                else
                    dropClient(client);
            });
    connect(client, &platform::LineClient::disconnected, this, [this, name, client] {
        // The null connection stands for our own outgoing one.
        if (entryOfClient(name, client))
            PeerDisconnected(name, nullptr);
        else
            dropClient(client);
    });
    entry->Client = client;
    return client;
}

// Finding the name is not enough: a buddy deleted and added again, or given a new client, has the
// same name, and a late event of the old client must not touch his new state.
Tbuddy* PeerLink::entryOfClient(const QString& name, platform::LineClient* client) const
{
    Tbuddy* entry = m_model.FindBuddy(name);
    return entry && entry->Client == client ? entry : nullptr;
}

void PeerLink::dropClient(platform::LineClient* client)
{
    // Signals are cut first, so closing cannot call back into this object. Deletion is deferred
    // because this may run inside one of the client's own signals.
    client->disconnect(this);
    client->close();
    client->deleteLater();
}

void PeerLink::freeClient(Tbuddy* entry)
{
    auto* client = qobject_cast<platform::LineClient*>(entry->Client.data());
    // Detached before it is dropped, so the entry no longer counts as this client's.
    entry->Client = nullptr;
    if (client)
        dropClient(client);
}

void PeerLink::Connect(Tbuddy* entry)
{
    if (m_closed || !entry)
        return;
    const QString address = entry->Address.trimmed();
    // A group is never online and has no address.
    if (entry->IsGroup || entry->Blocked || entry->Online || entry->Connecting || address.isEmpty())
        return;
    // The user may list himself and call his own address; nobody else is called there.
    if (address == LocalAddress.trimmed() && entry->Name.toLower() != LoginName.toLower())
        return;
    platform::LineClient* client = clientOf(entry, entry->Name);
    // A reused client may still hold an earlier connection; it is closed before the state of the
    // new call is set.
    client->close();
    // The countdown covers both the connect and the answer to the hello: if the connection stands
    // after 10 ticks, 20 remain for the answer before KeepAliveTick gives up.
    entry->KeepAlive = ConnectKeepAlive;
    entry->Connecting = true;
    client->setPort(m_peerPort);
    client->setBufferSize(PeerLinkBufferSize);
    client->setConnectTimeoutMs(m_connectTimeoutMs);
    client->connectToHost(address, m_peerPort);
}

void PeerLink::PeerConnected(const QString& name, platform::LineClient* client)
{
    Tbuddy* entry = entryOfClient(name, client);
    if (!entry) {
        dropClient(client);
        return;
    }
    // The connection may have closed again before this event was handled.
    if (!client->isConnected())
        return;
    platform::LineSocket* socket = client->socket();
    // Without a known peer address the call counts as failed: the flags are reset and no hello is
    // sent.
    if (socket->peerAddress() == QLatin1String("?")) {
        entry->Connecting = false;
        entry->KeepAlive = 0;
        freeClient(entry);
        return;
    }
    // Connecting stays set here, since a connected buddy is not online until he accepts the hello;
    // until then the countdown can still end the call.
    entry->Socket = socket;
    // What arrives on this connection speaks for the buddy we called, or is dropped.
    bind(socket, entry->Name);
    syncSession();
    // Tbuddy.SendHello
    socket->writeLine(BuildPeerLine(QString::fromLatin1(PeerWord::Inf), LoginName, UserEmail, entry->Name));
}

void PeerLink::PeerFailed(const QString& name, platform::LineClient* client)
{
    Tbuddy* entry = entryOfClient(name, client);
    if (!entry) {
        dropClient(client);
        return;
    }
    // When the call was already settled, a late time-out must not free the client.
    if (!entry->Connecting)
        return;
    entry->Connecting = false;
    entry->KeepAlive = 0;
    freeClient(entry);
}

void PeerLink::PeerLine(const QString& name, platform::LineSocket* connection, const QByteArray& line)
{
    if (m_closed)
        return;
    Tbuddy* entry = m_model.FindBuddy(name);
    if (!entry)
        return;
    // A copy, because handling the line may change the buddy list and free the entry.
    const QString buddy = entry->Name;
    switch (ClassifyPeerLine(line)) {
    case PeerLineKind::Command:
        ProcessPeerLine(connection, line);
        break;
    case PeerLineKind::Accepted:
        answeredOnline(buddy, connection);
        break;
    case PeerLineKind::RefusedUnknown:
    case PeerLineKind::Refused:
        // Refused here, she is not on this connection, whatever it said before.
        m_carriers.remove(connection);
        m_model.SetBuddyPresence(buddy, QString(), connection, false);
        break;
    case PeerLineKind::Empty:
    case PeerLineKind::Other:
        break;
    }
}

void PeerLink::answeredOnline(const QString& buddy, platform::LineSocket* connection)
{
    // This answer brings no e-mail, hence the empty one.
    setOnlineOn(connection, buddy, QString());
    // So that he sees the user away from the start.
    if (AwayMode)
        SendPeerLine(buddy, QStringLiteral("away"), AwayMessage);
}

void PeerLink::PeerDisconnected(const QString& name, platform::LineSocket* connection)
{
    if (m_closed)
        return;
    if (Tbuddy* entry = m_model.FindBuddy(name))
        connectionEnded(entry->Name, connection);
}

void PeerLink::ConnectDirectBuddies()
{
    const FriendsListBox& list = m_model.FriendsList();
    for (int i = 0; i <= list.lastBuddyIndex(); ++i) {
        Tbuddy* entry = list.at(i);
        if (entry->DirectConnect.trimmed().isEmpty() || entry->Online)
            continue;
        // Connect dials Address, so the fixed address replaces whatever a look-up left there.
        entry->Address = entry->DirectConnect;
        Connect(entry);
    }
}

void PeerLink::ConnectLookedUpBuddies()
{
    const QString path =
        orvik::FindIgnoringCase(orvik::JoinPath(orvik::GetExeDir(), QLatin1String(LookupReplyFile)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray reply = file.readAll();
    file.close();
    // Every line counts, also the only line of a reply that names one buddy and nothing else.
    for (const LookedUpBuddy& found : ParseLookupReply(reply)) {
        Tbuddy* entry = m_model.FindBuddy(found.name);
        if (!entry)
            continue;
        // If a buddy is listed twice, the later address is stored but not dialled, because the
        // first call has already set Connecting. An empty address is stored too, and Connect then
        // does nothing.
        entry->Address = found.address;
        Connect(entry);
    }
    // Removed even when no line matched, so a reply is used once and old addresses are not dialled
    // on the next call.
    QFile::remove(path);
}

bool PeerLink::IsPeerConnected(const QString& name) const
{
    // Asks the register, not the buddy's Online flag: after ClearPeerConnections this is false
    // although connections may still be open.
    return m_model.Connections().contains(name);
}

void PeerLink::KeepAliveTick()
{
    if (m_closed)
        return;
    const FriendsListBox& list = m_model.FriendsList();
    // Both limits are read anew on each pass, because going offline can shorten the list during
    // the loop.
    for (int i = 0; i <= list.lastBuddyIndex() && i < list.count(); ++i) {
        Tbuddy* entry = list.at(i);
        if (!entry->Online && !entry->Connecting)
            continue;
        // A countdown of 2 becomes 1 and the buddy stays; 1 becomes 0 and he goes offline in this
        // same tick. The check keeps the unsigned value from wrapping below zero.
        if (entry->KeepAlive > 0)
            --entry->KeepAlive;
        if (entry->KeepAlive > 0)
            continue;
        // Taken before SetBuddyPresence, which changes these flags and may lead to the entry being
        // freed.
        const bool unanswered = entry->Connecting && !entry->Online;
        const QString name = entry->Name;
        m_model.SetBuddyPresence(name, QString(), entry->Socket, false);
        // A connect nobody answered in time ends as if it had timed out. (The record is looked
        // up again: what going offline announced may have changed the list.)
        if (unanswered)
            if (Tbuddy* still = m_model.FindBuddy(name))
                freeClient(still);
    }
}

void PeerLink::SetBuddiesOffline()
{
    if (m_closed)
        return;
    const FriendsListBox& list = m_model.FriendsList();
    for (int i = 0; i <= list.lastBuddyIndex() && i < list.count(); ++i) {
        Tbuddy* entry = list.at(i);
        if (!entry->Online && !entry->Connecting)
            continue;
        // State and name are saved first for the same reason as in KeepAliveTick.
        const bool unanswered = entry->Connecting && !entry->Online;
        const QString name = entry->Name;
        m_model.SetBuddyPresence(name, QString(), entry->Socket, false);
        // A connect under way would bring him back online on a connection that is gone.
        if (unanswered)
            if (Tbuddy* still = m_model.FindBuddy(name))
                freeClient(still);
    }
}

void PeerLink::ClearPeerConnections()
{
    m_model.Connections().clear();
}

void PeerLink::CloseConnections()
{
    // Set first, so that handlers reached while the connections close return at once.
    m_closed = true;
    if (m_server) {
        m_server->disconnect(this);
        for (platform::LineSocket* socket : m_server->connections()) {
            // Disconnected before closing, so that the close is not reported here as a buddy going
            // offline.
            socket->disconnect(this);
            socket->close();
        }
    }
    const FriendsListBox& list = m_model.FriendsList();
    // Runs over the whole list, not just up to lastBuddyIndex, so entries beyond it lose their
    // connections too.
    for (int i = 0; i < list.count(); ++i) {
        Tbuddy* entry = list.at(i);
        freeClient(entry);
        if (platform::LineSocket* socket = qobject_cast<platform::LineSocket*>(entry->Socket.data())) {
            socket->disconnect(this);
            socket->close();
        }
    }
    // Clients of buddies deleted meanwhile still belong to this object.
    for (platform::LineClient* client : findChildren<platform::LineClient*>(Qt::FindDirectChildrenOnly))
        dropClient(client);
    // These tables are keyed by socket addresses, which mean nothing once the sockets are deleted.
    m_bindings.clear();
    m_carriers.clear();
    m_deciding.clear();
    m_incoming.clear();
    m_model.Connections().clear();
}

void PeerLink::FreeBuddies()
{
    m_model.FriendsList().clear();
    m_pendingRequests.clear();
    // The selection points into the list just emptied and would otherwise be left dangling.
    SelectedBuddy = nullptr;
    LastBuddyIndex = -1;
}

// --- the forms other parts call ---

void ConnectDirectBuddies()
{
    if (PeerLink* link = Peers())
        link->ConnectDirectBuddies();
}

void ConnectLookedUpBuddies()
{
    if (PeerLink* link = Peers())
        link->ConnectLookedUpBuddies();
}

void KeepAliveTick()
{
    if (PeerLink* link = Peers())
        link->KeepAliveTick();
}

void SetBuddiesOffline()
{
    if (PeerLink* link = Peers())
        link->SetBuddiesOffline();
}

// Without a PeerLink nobody counts as connected.
bool IsPeerConnected(const QString& name)
{
    PeerLink* link = Peers();
    return link && link->IsPeerConnected(name);
}

} // namespace hubdesk

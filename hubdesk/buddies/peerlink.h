#pragma once
// The peer link: the listening server PipeServer, the processor of arriving peer lines, the
// status sender, the notifications for chat windows and plug-ins, and the outgoing connection
// of every buddy with its hello, answers and presence countdown. One PeerLink lives with the
// main window and owns the buddy model; the rest of the client reaches it through Peers().
//
// Every connection belongs to one sender: an outgoing one to the buddy it called, an incoming
// one to the sender whose hello was accepted on it. A line on a connection is processed only
// when its sender is that one; before a hello is accepted, only hellos are. So nobody who merely
// reaches the port can speak for a buddy. The wire format is the same either way.
#include "buddymodel.h"
#include "peerline.h"

#include "linesocket.h"
#include "messagebox.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;

namespace hubdesk {

// Transport settings of both directions.
inline constexpr quint16 PeerLinkPort = 8096;
inline constexpr int PeerLinkMaxConnections = 100;
inline constexpr qsizetype PeerLinkBufferSize = 4096;
inline constexpr int PeerConnectTimeoutMs = 30000;
// An incoming connection without an accepted hello is closed after this long, and at most
// this many from one address wait for theirs at a time, newcomers closing the oldest once
// what they sent has been read; so silent callers cannot hold the port. A refused hello, and
// a stranger's that leaves no request for the user, are closed once answered, and a stranger
// whose request waits for the user does not count: none of them shuts a buddy at his address
// out.
inline constexpr int PeerHelloTimeoutMs = 10000;
inline constexpr int PeerWaitingPerAddress = 8;
// A caller's moment to say his hello: until it is over, newcomers from his address do not close
// him to make room (a buddy's client may be slow to write its hello, a stranger re-opening his
// connections fast).
inline constexpr int PeerHelloGraceMs = 1000;

// The presence countdown, in heartbeat seconds.
inline constexpr quint16 ConnectKeepAlive = 30;
inline constexpr quint16 OnlineKeepAlive = 300;

// The text shown when a buddy turned down a file offer.
inline constexpr const char* FileRejectedText =
    "\rYour request to transfer a file was rejected by the recepient.";

// The modes of the incoming request dialog.
enum class RequestMode {
    FileOffer = 1,
    PluginStart = 2,
    Chat = 3,
    ConferenceInvitation = 4,
    AddBuddy = 5,
};

// One request a buddy (or a stranger) made, for the incoming request dialog.
struct PeerRequest {
    RequestMode mode = RequestMode::AddBuddy;
    QString buddy;
    // File offer: the path; plug-in start: the PIDKey; add-buddy: the e-mail.
    QString param1;
    // File offer: the size; chat and conference: the RTF text as it came (escaped).
    QByteArray param2;
    // The dialog's text for the modes whose text the peer link gives (3, 4, 5).
    QString text;
    // The connection the request came on; answers go there.
    QPointer<platform::LineSocket> connection;
};

// Where the later parts of the client plug in. Each one may be left empty: the line then has
// no effect beyond what the peer link itself does.
struct PeerExtensions {
    // Chat windows (ChatWindows): the keys in list order, whether one exists, and
    // DispatchChatLine.
    std::function<QStringList()> chatWindowKeys;
    std::function<bool(const QString& key)> chatWindowExists;
    std::function<void(const QString& key, const QByteArray& text)> dispatchChatLine;
    // The chat words' lines with the buddy who sent them, so a window can hold him to what he
    // may say; when set, used for them instead of dispatchChatLine.
    std::function<void(const QString& key, const QByteArray& text, const QString& sender)>
        dispatchPeerChatLine;

    // Plug-ins: writes one line to every registered plug-in; to the one registered under a
    // PIDKey (false when none is); the copies of peer lines for the event-subscribed plug-ins.
    std::function<void(const QByteArray& line)> writeToPlugins;
    std::function<bool(const QString& pidKey, const QByteArray& line)> writeToPlugin;
    std::function<void(const QByteArray& line)> copyToEventPlugins;

    // eNotes: StoreENote(sender, a, b) for a "note" from an online buddy.
    std::function<void(const QString& sender, const QByteArray& a, const QByteArray& b)> storeENote;

    // The incoming request dialog. True when a dialog now shows the request (the pending
    // flags are set only then). An add-buddy request is answered through
    // PeerLink::AcceptAddBuddyRequest or RejectAddBuddyRequest, and its dialog's close ends
    // it with EndAddBuddyRequest.
    std::function<bool(const PeerRequest& request)> showRequest;

    // File transfer: whether path is an open offer of ours to sender, and starting the
    // sending window once he listens on port.
    std::function<bool(const QString& sender, const QString& path)> isOpenOffer;
    std::function<void(const QString& sender, const QString& path, const QString& port)> startSendFile;
    // A "rejected" file offer from sender (it names no path).
    std::function<void(const QString& sender)> fileOfferRejected;

    // The buddy view's repaint and the presence strip.
    std::function<void()> repaintBuddyView;
    std::function<void(const QString& name, bool online)> showPresenceStrip;
};

// The values of the user's session the buddy model reads, from the session globals.
BuddySession CurrentBuddySession();

class PeerLink : public QObject, private PeerSockets {
    Q_OBJECT
public:
    // The owner is the main window. The newest PeerLink is the one Peers() gives.
    explicit PeerLink(QObject* owner = nullptr);
    ~PeerLink() override;

    BuddyModel& Model() { return m_model; }
    const BuddyModel& Model() const { return m_model; }
    PeerExtensions& Extensions() { return m_extensions; }

    // Takes over the main window's PipeServer: 100 connections, 4096-byte lines, its lines
    // and disconnections handled here. Listening is the owner's (it picks address and port).
    void AttachPipeServer(platform::LineServer* server);
    platform::LineServer* PipeServer() const { return m_server; }

    // The port and connect time-out of the outgoing connections (8096 and 30 s).
    void setPeerPort(quint16 port) { m_peerPort = port; }
    quint16 peerPort() const { return m_peerPort; }
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    // How long an incoming connection may wait for an accepted hello (10 s).
    void setHelloTimeoutMs(int ms) { m_helloTimeoutMs = ms; }
    // A caller's moment to say his hello before newcomers from his address may close him (1 s).
    void setHelloGraceMs(int ms) { m_helloGraceMs = ms; }

    // LoadBuddies with the session's current user; fresh at sign-on.
    void LoadBuddies(bool fresh);

    // --- receiving ---
    void PipeServerLineReceived(platform::LineSocket* connection, const QByteArray& line);
    void PipeServerDisconnect(platform::LineSocket* connection);
    // A new incoming connection: it waits for its hello, within the limits above.
    void PipeServerConnect(platform::LineSocket* connection);
    void ProcessPeerLine(platform::LineSocket* connection, const QByteArray& line);

    // --- sending ---
    platform::LineSocket* GetBuddySocket(const QString& name) const;
    bool SendPeerLine(const QString& buddy, const QString& command, const QString& b);
    void SendPeerCommand(const QString& buddy, const QString& command, const QString& a, bool toAll,
                         const QString& b);
    // One line [kind, LoginName, target, text] to the buddy the target names (a conference key
    // "ann*" names ann) while he is online; the system beep and nothing sent otherwise.
    bool SendBuddyMessage(const QString& kind, const QString& target, const QString& text);
    void BroadcastStatus(const QString& kind, const QString& target);
    void NotifyLocalListeners(const QString& line);

    // A box raised by a line from buddy. At most one per buddy is on screen at a time: while
    // his is shown, further ones are dropped (false).
    bool ShowPeerBox(const QString& buddy, const QString& text, const QString& caption,
                     platform::BoxKind kind);

    // --- add-buddy requests of strangers ---
    // The names whose request dialog is open.
    const QStringList& PendingRequests() const { return m_pendingRequests; }
    bool IsRequestPending(const QString& name) const;
    // Accept: 0xFC on the hello's connection and the requester becomes an online buddy. When
    // that connection is gone he is still added, offline, and looked up.
    void AcceptAddBuddyRequest(const PeerRequest& request);
    // Reject: the line "decline" on the hello's connection.
    void RejectAddBuddyRequest(const PeerRequest& request);
    // The dialog closed.
    void EndAddBuddyRequest(const QString& name);

    // --- buddy connections and presence ---
    // Tbuddy.Connect: opens the outgoing connection when allowed.
    void Connect(Tbuddy* entry);
    void ConnectDirectBuddies();
    // Reads buddies.txt of the program folder, connects every listed buddy it names, deletes it.
    void ConnectLookedUpBuddies();
    bool IsPeerConnected(const QString& name) const;
    // The heartbeat's keepalive step, once a second.
    void KeepAliveTick();
    // Connection-down: every buddy online or connecting goes offline with his send
    // connection; connects under way are dropped.
    void SetBuddiesOffline();
    // Empties the register PeerConnections; the connections stay open.
    void ClearPeerConnections();
    // The session ends: nothing is delivered here any more and every connection of both
    // directions closes. Call before the buddy records are freed.
    void CloseConnections();
    // Frees every buddy record (after CloseConnections).
    void FreeBuddies();

    // The outgoing client's events (Tbuddy.PeerConnected and the like).
    void PeerConnected(const QString& name, platform::LineClient* client);
    void PeerFailed(const QString& name, platform::LineClient* client);
    void PeerLine(const QString& name, platform::LineSocket* connection, const QByteArray& line);
    void PeerDisconnected(const QString& name, platform::LineSocket* connection);

    // Who a connection belongs to: the buddy it called, or the sender whose hello was
    // accepted on it; empty when nobody yet.
    QString ConnectionSender(const QObject* connection) const;

private:
    // PeerSockets
    void close(QObject* connection) override;
    QString peerAddress(QObject* connection) const override;
    bool writeLine(QObject* connection, const QByteArray& line) override;

    void syncSession();
    // Incoming connections still waiting for an accepted hello, oldest first.
    QList<platform::LineSocket*> waitingConnections() const;
    QList<platform::LineSocket*> waitingFrom(const QString& address) const;
    platform::LineSocket* makeRoom(const QString& address) const;
    // Closes the oldest callers of every address still waiting for their hello beyond its
    // places, each once his moment to say it is over.
    void keepPlaces();
    // Open, and neither bound to a sender nor holding a request before the user.
    bool isWaiting(const platform::LineSocket* connection) const;
    void armHelloTimeout(platform::LineSocket* connection);
    void helloTimedOut(platform::LineSocket* connection);
    void bind(platform::LineSocket* connection, const QString& sender);
    // name is online on connection, which is hers from now on.
    void setOnlineOn(platform::LineSocket* connection, const QString& name, const QString& email);
    // Her client answered, or pinged on a connection of hers: online there, and told at once
    // when the user is away.
    void answeredOnline(const QString& buddy, platform::LineSocket* connection);
    // An open connection, other than except, that name has been online on; ours to her first.
    platform::LineSocket* standingConnection(const QString& name, const QObject* except) const;
    // A connection of name's ended (gone; null for ours to her): while another she has been
    // online on stands, she stays online on that one; otherwise she goes offline.
    void connectionEnded(const QString& name, QObject* gone);
    bool lineAllowed(platform::LineSocket* connection, PeerCommand command, const QString& sender) const;
    void dispatch(platform::LineSocket* connection, const PeerDecision& decision, const QString& sender);
    void hello(platform::LineSocket* connection, const PeerFields& fields, const QString& sender);
    // Closes a connection whose hello has had its answer and leaves nothing waiting here:
    // one neither a buddy's nor holding a request before the user.
    void dropAnswered(platform::LineSocket* connection);
    void chatRequest(platform::LineSocket* connection, PeerCommand command, const PeerFields& fields,
                     const QString& sender);
    void pluginTable(const QString& sender, const QString& pidKey);
    void startSendFile(const PeerFields& fields, const QString& sender);
    bool writeToPlugin(const QByteArray& pidKey, const QByteArray& line);
    bool chatWindowExists(const QString& key) const;
    void dispatchChatLine(const QString& key, const QByteArray& text, const QString& sender = {});
    bool showRequest(const PeerRequest& request);

    platform::LineClient* clientOf(Tbuddy* entry, const QString& name);
    Tbuddy* entryOfClient(const QString& name, platform::LineClient* client) const;
    void freeClient(Tbuddy* entry);
    void dropClient(platform::LineClient* client);

    BuddyModel m_model;
    PeerExtensions m_extensions;
    QPointer<platform::LineServer> m_server;
    quint16 m_peerPort = PeerLinkPort;
    int m_connectTimeoutMs = PeerConnectTimeoutMs;
    // The sender each connection belongs to.
    QHash<const QObject*, QString> m_bindings;
    // The connections whose sender has been set online on them (a subset of m_bindings).
    QSet<const QObject*> m_carriers;
    int m_helloTimeoutMs = PeerHelloTimeoutMs;
    // Incoming connections in the order they came, with the tick each came at.
    struct Incoming {
        QPointer<platform::LineSocket> connection;
        qint64 since = 0;
    };
    QList<Incoming> m_incoming;
    int m_helloGraceMs = PeerHelloGraceMs;
    // Strangers' connections whose hello waits for the user's decision, with their names.
    QHash<const QObject*, QString> m_deciding;
    QStringList m_pendingRequests;
    // The buddies (case-folded) whose peer-raised box is on screen.
    QSet<QString> m_peerBoxes;
    // Runs keepPlaces once the newcomers' first bytes have been read.
    QTimer* m_placesTimer = nullptr;
    bool m_closed = false;
};

// The PeerLink of the main window, or null when there is none.
PeerLink* Peers();

// The forms other parts call; each does nothing without a PeerLink.
void BroadcastStatus(const QString& kind, const QString& target);
void NotifyLocalListeners(const QString& line);
bool SendPeerLine(const QString& buddy, const QString& command, const QString& b);
void SendPeerCommand(const QString& buddy, const QString& command, const QString& a, bool toAll,
                     const QString& b);

} // namespace hubdesk

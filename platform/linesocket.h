#pragma once
// Line connections over TCP: a server with a port, a connection limit and a buffer size, a
// client with a connect time-out, and the line socket that both hand out for one connection.
//
// - One lineReceived per received line, without its terminator. Framing (LineSplitter): a line
//   ends at LF, one CR right before it is dropped, a lone CR is kept as data; every other byte
//   value passes unchanged. A burst of lines is delivered in slices (WorkSlices), out of one
//   budget per turn of the event loop shared with every other connection and room, so the
//   event loop gets its turns however many peers flood at once.
// - writeLine appends CR LF and sends at once.
// - A received line that does not fit the buffer size (terminator included) closes the
//   connection; lines completed before it are still delivered.
// - A peer that does not read what it is sent is held back: once a connection's unsent bytes
//   pass LineReadPauseBytes, no further line of it is delivered (and TCP holds its sender back)
//   until they have drained to LineReadResumeBytes. A write that would take them past
//   LineMaxUnsentBytes ends the connection at once and fails.
// - Every event comes on the thread the objects live on (the UI thread). disconnected comes
//   exactly once per connection, queued, after the connection has really ended (a close, the
//   peer going away, an over-long line); the connection object is deleted (deleteLater) right
//   after its owner's disconnected handlers return, so keep QPointers, not raw pointers, across
//   event-loop turns. Handlers may close() the connection or deleteLater anything; never delete
//   a connection directly from inside its own signal.
#include "linesplitter.h"
#include "tcp.h"
#include "workslices.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class QTimer;

namespace platform {

// What one connection may have queued for a peer that does not read (see above).
inline constexpr qint64 LineReadPauseBytes = 256 * 1024;
inline constexpr qint64 LineReadResumeBytes = 64 * 1024;
inline constexpr qint64 LineMaxUnsentBytes = 1024 * 1024;

class LineSocket : public QObject {
    Q_OBJECT
public:
    // Takes over socket (connected, or connecting: reading starts with the connection).
    explicit LineSocket(TcpSocket* socket, qsizetype bufferSize = 4096, QObject* parent = nullptr);
    ~LineSocket() override;

    // Sends line + CR LF at once. False when the connection is not open, or when the peer has
    // left so much unread that this line would pass LineMaxUnsentBytes: then the connection
    // ends (disconnected follows).
    bool writeLine(const QByteArray& line);
    // Bytes written but not yet taken by the network.
    qint64 unsentBytes() const;
    // Lines are held back until the peer has read what it was sent.
    bool readingPaused() const { return m_paused && !m_goneQueued; }
    // Stops delivering lines, sends what was written, then ends the connection.
    void close();
    // Connected and not closed.
    bool isOpen() const;

    // The peer's address as dotted text, "?" when unknown; kept after the connection ends.
    QString peerAddress() const;
    quint16 peerPort() const { return m_peerPort; }
    qsizetype bufferSize() const { return m_splitter.bufferSize(); }

    // Free for the owner to tag the connection (a buddy name, a plug-in key).
    QVariant userData() const { return m_userData; }
    void setUserData(const QVariant& value) { m_userData = value; }

signals:
    void lineReceived(platform::LineSocket* socket, const QByteArray& line);
    void disconnected(platform::LineSocket* socket);

private:
    void onConnected();
    void onReadyRead();
    // One line delivered, or more read when none is held; false when nothing is left for now.
    bool readStep();
    void onBytesWritten();
    void onSocketGone();
    void announceGone();
    void rememberPeer();

    TcpSocket* m_socket;
    LineSplitter m_splitter;
    QList<QByteArray> m_held;    // received lines not yet delivered (reading is paused)
    QVariant m_userData;
    QString m_peer;
    quint16 m_peerPort = 0;
    QTimer* m_closeBound = nullptr;
    WorkSlices* m_reading;
    bool m_closed = false;       // no more lines are delivered or written
    bool m_goneQueued = false;   // disconnected is on its way
    bool m_goneAfterRead = false;
    bool m_goneAnnounced = false;
    bool m_paused = false;
    bool m_overflowed = false;   // a line ran past the buffer: close once the held lines are out
};

class LineServer : public QObject {
    Q_OBJECT
public:
    explicit LineServer(QObject* parent = nullptr);
    ~LineServer() override;

    void setPort(quint16 port) { m_port = port; }
    // The port set, or after listen the port bound (0 asks for any free port).
    quint16 port() const;
    // Connections past this many open ones are accepted and closed at once, unseen by the
    // owner, unless the owner's make-room handler names an open connection to close instead.
    void setMaxConnections(int count) { m_maxConnections = count; }
    // The handler gets the newcomer's address (as AddressText gives it).
    void setMakeRoom(std::function<LineSocket*(const QString& address)> makeRoom)
    {
        m_makeRoom = std::move(makeRoom);
    }
    int maxConnections() const { return m_maxConnections; }
    void setBufferSize(qsizetype size) { m_bufferSize = size; }
    qsizetype bufferSize() const { return m_bufferSize; }
    // Asked at accept with the peer's address, before a connection counts against the limit: a
    // peer it refuses is closed at once, unseen by the owner, and never holds one of the places.
    using AcceptFilter = std::function<bool(const QString& peer)>;
    void setAcceptFilter(AcceptFilter filter) { m_acceptFilter = std::move(filter); }

    // address empty: every interface.
    bool listen(const QString& address = {});
    bool isListening() const;
    QString errorString() const;
    // Stops listening and closes every connection (each still reports disconnected).
    void close();

    // The connections not yet ended, in the order they were accepted (a closed one stays
    // until its disconnected, but no longer counts towards the limit).
    QList<LineSocket*> connections() const;
    int openConnections() const;

signals:
    void newConnection(platform::LineSocket* socket);
    void lineReceived(platform::LineSocket* socket, const QByteArray& line);
    void disconnected(platform::LineSocket* socket);

private:
    void onNewConnection();
    void onDisconnected(LineSocket* socket);

    TcpServer* m_server = nullptr; // made at the first listen
    QList<QPointer<LineSocket>> m_connections;
    quint16 m_port = 0;
    int m_maxConnections = 100;
    qsizetype m_bufferSize = 4096;
    AcceptFilter m_acceptFilter;
    std::function<LineSocket*(const QString& address)> m_makeRoom;
};

class LineClient : public QObject {
    Q_OBJECT
public:
    explicit LineClient(QObject* parent = nullptr);
    ~LineClient() override;

    void setAddress(const QString& address) { m_address = address; }
    QString address() const { return m_address; }
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    void setConnectTimeoutMs(int ms) { m_timeoutMs = ms; }
    void setBufferSize(qsizetype size) { m_bufferSize = size; }
    // When set, a connect that fails (refused, unknown host, ...) is not reported at once: it
    // ends with timedOut when the time-out runs out, as one nobody answers does.
    void setFailureWaitsForTimeout(bool wait) { m_failureWaits = wait; }

    // Starts connecting to address:port. Ends with connected, timedOut (no connection within
    // the time-out; the attempt is dropped) or connectFailed (refused, unknown host, ...).
    // A connection still open is closed first, without events.
    void connectToHost();
    void connectToHost(const QString& address, quint16 port);
    bool isConnected() const;
    // The connection while it is open, else null.
    LineSocket* socket() const;
    bool writeLine(const QByteArray& line);
    // Drops an attempt silently; an open connection ends with disconnected.
    void close();

signals:
    void connected();
    void timedOut();
    void connectFailed(const QString& error);
    void lineReceived(platform::LineSocket* socket, const QByteArray& line);
    void disconnected();

private:
    void dropAttempt();

    QString m_address;
    quint16 m_port = 0;
    int m_timeoutMs = 30000;
    qsizetype m_bufferSize = 4096;
    bool m_failureWaits = false;
    TcpSocket* m_attempt = nullptr;
    QTimer* m_timer;
    QPointer<LineSocket> m_socket;
};

} // namespace platform

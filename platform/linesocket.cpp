/*
 * Turns TCP byte streams into lines and back for one connection, and builds a listening side and a
 * connecting side on top. Bytes wait in the socket until readStep moves a block through the
 * splitter into m_held, from where lines leave one at a time. Writing feeds back into reading:
 * writeLine sets the pause when output piles up and onBytesWritten lifts it. Each way a connection
 * can end meets in onSocketGone, which queues the one announcement. LineServer and LineClient wrap
 * raw sockets in LineSocket, pass its signals on and delete it after disconnected.
 */
#include "linesocket.h"

#include <QTimer>

namespace platform {

namespace {
// A peer that never reads must not keep a closed connection half alive for ever.
constexpr int kCloseBoundMs = 5000;
// What is read ahead of the lines delivered: while reading is paused the rest stays with the
// peer, held back by TCP.
constexpr qint64 kReadAhead = 64 * 1024;
} // namespace

// ---------------------------------------------------------------------------------------------
// LineSocket

LineSocket::LineSocket(TcpSocket* socket, qsizetype bufferSize, QObject* parent)
    : QObject(parent), m_socket(socket), m_splitter(bufferSize),
      m_reading(new WorkSlices([this] { return readStep(); }, this))
{
    m_socket->setParent(this);
    // Lines are small and interactive: every one goes out at once.
    m_socket->setLowDelay();
    // The bound equals the block size readStep asks for, so one read can empty the socket's
    // buffer.
    m_socket->setReadBufferSize(kReadAhead);
    TcpSocket::Handlers handlers;
    handlers.connected = [this] { onConnected(); };
    handlers.readyRead = [this] { onReadyRead(); };
    handlers.bytesWritten = [this](qint64) { onBytesWritten(); };
    handlers.disconnected = [this] { onSocketGone(); };
    // An error counts as the end only if it left the socket unconnected. If disconnected arrives
    // as well, m_goneQueued makes the second call do nothing.
    handlers.errorOccurred = [this] {
        if (m_socket->state() == TcpSocket::State::Unconnected)
            onSocketGone();
    };
    m_socket->setHandlers(std::move(handlers));
    rememberPeer();
    // A socket that is already dead may send no further event, so its end is raised here. The
    // announcement is queued, which gives the creator time to connect to the signals first.
    if (m_socket->state() == TcpSocket::State::Unconnected) {
        onSocketGone();
    } else if (m_socket->bytesAvailable() > 0) {
        // Bytes that came before we took the socket over.
        QMetaObject::invokeMethod(this, &LineSocket::onReadyRead, Qt::QueuedConnection);
    }
}

LineSocket::~LineSocket()
{
    // The socket goes down with us; its last events must not reach a half-destroyed object.
    m_socket->setHandlers({});
}

// Runs at construction and again on connecting, since a socket still connecting may have no peer
// yet. An empty answer never overwrites a known address.
void LineSocket::rememberPeer()
{
    const QString peer = m_socket->peerAddress();
    if (!peer.isEmpty()) {
        m_peer = peer;
        m_peerPort = m_socket->peerPort();
    }
}

void LineSocket::onConnected()
{
    rememberPeer();
}

QString LineSocket::peerAddress() const
{
    return AddressText(m_peer);
}

bool LineSocket::isOpen() const
{
    return !m_closed && !m_goneQueued && m_socket->state() == TcpSocket::State::Connected;
}

bool LineSocket::writeLine(const QByteArray& line)
{
    if (!isOpen())
        return false;
    QByteArray out;
    out.reserve(line.size() + 2);
    out.append(line);
    out.append("\r\n", 2);
    // The CR LF counts too: with 1,048,000 bytes unsent, a 574-byte line makes exactly 1,048,576
    // and still goes out, while 575 bytes ends the connection.
    if (m_socket->bytesToWrite() + out.size() > LineMaxUnsentBytes) {
        // The peer has stopped reading: what it was sent would only pile up here.
        m_closed = true;
        m_held.clear();
        m_socket->abort();
        onSocketGone();
        return false;
    }
    if (m_socket->write(out) != out.size())
        return false;
    m_socket->flush();
    // Measured after the flush, so only what the network did not take counts. Reading pauses above
    // 262,144 bytes and resumes at 65,536 or less; the gap keeps it from flipping on and off
    // around one value.
    if (m_socket->bytesToWrite() > LineReadPauseBytes)
        m_paused = true;
    return true;
}

qint64 LineSocket::unsentBytes() const
{
    return m_socket->bytesToWrite();
}

void LineSocket::onBytesWritten()
{
    if (!m_paused || m_socket->bytesToWrite() > LineReadResumeBytes)
        return;
    m_paused = false;
    // From the event loop: this may come in the middle of a write.
    QMetaObject::invokeMethod(this, &LineSocket::onReadyRead, Qt::QueuedConnection);
}

// m_closed is set before the socket is touched, so an event raised during the shutdown already
// finds the connection closed and delivers no line. Calling it again does nothing.
void LineSocket::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_socket->state() == TcpSocket::State::Unconnected) {
        onSocketGone();
        return;
    }
    // Sends what is still buffered, then FIN; disconnected follows from the socket.
    m_socket->disconnectFromHost();
    // The timer is needed only while the shutdown is still pending. onSocketGone stops it once the
    // connection has ended.
    if (m_socket->state() != TcpSocket::State::Unconnected && !m_closeBound) {
        m_closeBound = new QTimer(this);
        m_closeBound->setSingleShot(true);
        connect(m_closeBound, &QTimer::timeout, this, [this] { m_socket->abort(); });
        m_closeBound->start(kCloseBoundMs);
    }
}

void LineSocket::onReadyRead()
{
    // Input that arrives after closing is drained and dropped, so it cannot sit in the bounded
    // read buffer.
    if (m_closed) {
        m_held.clear();
        m_socket->readAll();
        return;
    }
    m_reading->run();
}

// One step for WorkSlices. Held lines go before any new read, which keeps their order and limits
// m_held to the lines one block completed. The code below the first block runs only when nothing
// can be delivered or read now.
bool LineSocket::readStep()
{
    if (!m_closed && !readingPaused()) {
        if (!m_held.isEmpty()) {
            // Taken off the list before the signal, so a handler that runs a nested event loop
            // cannot get the same line twice.
            const QByteArray line = m_held.takeFirst();
            emit lineReceived(this, line); // may deleteLater us, never more
            return true;
        }
        if (!m_overflowed && m_socket->bytesAvailable() > 0) {
            if (!m_splitter.feed(m_socket->read(kReadAhead), m_held))
                m_overflowed = true;
            return true;
        }
    }
    // With reading paused, held lines remain and the close waits for them. After an overflow no
    // more input is read, so this point is reached once they are out.
    if (m_overflowed && m_held.isEmpty())
        close();
    if (m_goneAfterRead)
        announceGone();
    return false;
}

// Setting m_goneQueued makes isOpen false at once and also lifts the pause in readingPaused, so
// lines still held can be delivered before the announcement.
void LineSocket::onSocketGone()
{
    if (m_goneQueued)
        return;
    m_goneQueued = true;
    if (m_closeBound)
        m_closeBound->stop();
    // Queued, so that a handler that closed the connection is not re-entered, and so that the
    // lines that came with the peer's FIN are delivered first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Held lines too: nothing can go back to a peer that has gone, so nothing waits.
            const bool linesLeft = !m_closed && (m_socket->bytesAvailable() > 0 || !m_held.isEmpty());
            if (m_reading->running() || m_reading->queued() || linesLeft) {
                // Lines are still being delivered (a line handler runs a nested event loop,
                // or a burst goes on in slices): they come first, then disconnected.
                m_goneAfterRead = true;
                m_reading->run();
                return;
            }
            announceGone();
        },
        Qt::QueuedConnection);
}

void LineSocket::announceGone()
{
    if (m_goneAnnounced)
        return;
    m_goneAnnounced = true;
    m_closed = true;
    emit disconnected(this);
}

// ---------------------------------------------------------------------------------------------
// LineServer

LineServer::LineServer(QObject* parent) : QObject(parent) {}

// The connections are children and are destroyed after this body, when the server's own members
// are already gone, so their signals are cut here.
LineServer::~LineServer()
{
    for (const QPointer<LineSocket>& socket : m_connections) {
        if (socket)
            socket->disconnect(this);
    }
}

// With port 0 set and 50000 bound, this gives 50000 while listening and 0 again after closing,
// because m_port is never overwritten.
quint16 LineServer::port() const
{
    return isListening() ? m_server->serverPort() : m_port;
}

bool LineServer::listen(const QString& address)
{
    if (!m_server) {
        m_server = NewTcpServer(this);
        m_server->setNewConnectionHandler([this] { onNewConnection(); });
    }
    // Only the listener is closed for a new listen; connections already accepted carry on.
    if (m_server->isListening())
        m_server->close();
    return m_server->listen(address, m_port);
}

bool LineServer::isListening() const
{
    return m_server && m_server->isListening();
}

QString LineServer::errorString() const
{
    return m_server ? m_server->errorString() : QString();
}

void LineServer::close()
{
    if (m_server)
        m_server->close();
    // Walks a copy, so changes to m_connections during the loop do no harm.
    const QList<QPointer<LineSocket>> open = m_connections;
    for (const QPointer<LineSocket>& socket : open) {
        if (socket)
            socket->close();
    }
}

QList<LineSocket*> LineServer::connections() const
{
    QList<LineSocket*> result;
    for (const QPointer<LineSocket>& socket : m_connections) {
        if (socket)
            result.append(socket);
    }
    return result;
}

int LineServer::openConnections() const
{
    int open = 0;
    for (const QPointer<LineSocket>& socket : m_connections) {
        if (socket && socket->isOpen())
            ++open;
    }
    return open;
}

void LineServer::onNewConnection()
{
    while (TcpSocket* tcp = m_server->nextPendingConnection()) {
        m_connections.removeAll(QPointer<LineSocket>());
        const QString peer = AddressText(tcp->peerAddress());
        if (m_acceptFilter && !m_acceptFilter(peer)) {
            tcp->disconnectFromHost();
            tcp->deleteLater();
            continue;
        }
        if (openConnections() >= m_maxConnections) {
            LineSocket* room = m_makeRoom ? m_makeRoom(peer) : nullptr;
            // The handler's choice counts only if it is open and belongs to this server. Closing
            // it frees the place at once, since openConnections skips closed sockets: 100 open
            // becomes 99, and the newcomer makes 100 again.
            if (room && room->isOpen() && m_connections.contains(room)) {
                room->close();
            } else {
                tcp->disconnectFromHost();
                tcp->deleteLater();
                continue;
            }
        }
        auto* socket = new LineSocket(tcp, m_bufferSize, this);
        m_connections.append(socket);
        connect(socket, &LineSocket::lineReceived, this, &LineServer::lineReceived);
        connect(socket, &LineSocket::disconnected, this, &LineServer::onDisconnected);
        // A handler may delete the server, and the loop would then go on with a dead m_server.
        QPointer<LineServer> self(this);
        emit newConnection(socket);
        if (!self)
            return;
    }
}

// The socket leaves the list before the signal, so handlers asking for connections() no longer see
// it. The guard covers a handler that deletes it.
void LineServer::onDisconnected(LineSocket* socket)
{
    m_connections.removeAll(QPointer<LineSocket>(socket));
    m_connections.removeAll(QPointer<LineSocket>());
    QPointer<LineSocket> guard(socket);
    emit disconnected(socket);
    if (guard)
        guard->deleteLater();
}

// ---------------------------------------------------------------------------------------------
// LineClient

LineClient::LineClient(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Dropped before the signal, so a handler can start the next attempt straight away.
        dropAttempt();
        emit timedOut();
    });
}

LineClient::~LineClient()
{
    dropAttempt();
    if (m_socket)
        m_socket->disconnect(this);
}

// Handlers are cleared before the abort, so its events do not come back as a failure. Deletion is
// deferred because this can run inside the socket's own error handler.
void LineClient::dropAttempt()
{
    m_timer->stop();
    if (m_attempt) {
        m_attempt->setHandlers({});
        m_attempt->abort();
        m_attempt->deleteLater();
        m_attempt = nullptr;
    }
}

void LineClient::connectToHost(const QString& address, quint16 port)
{
    m_address = address;
    m_port = port;
    connectToHost();
}

void LineClient::connectToHost()
{
    dropAttempt();
    if (m_socket) {
        LineSocket* old = m_socket;
        // The old connection is detached from the client and left to delete itself, so it can
        // still send its remaining output while the new attempt runs.
        m_socket = nullptr;
        old->disconnect(this);
        connect(old, &LineSocket::disconnected, old, &QObject::deleteLater);
        old->close();
    }
    TcpSocket* tcp = NewTcpSocket(this);
    m_attempt = tcp;
    TcpSocket::Handlers handlers;
    handlers.connected = [this, tcp] {
        if (tcp != m_attempt)
            return;
        m_timer->stop();
        // Cleared before the wrap, so a later dropAttempt cannot abort the socket that is now
        // live.
        m_attempt = nullptr;
        auto* socket = new LineSocket(tcp, m_bufferSize, this); // takes the socket's events over
        m_socket = socket;
        connect(socket, &LineSocket::lineReceived, this, &LineClient::lineReceived);
        connect(socket, &LineSocket::disconnected, this, [this](LineSocket* gone) {
            // By now m_socket may already hold a newer connection, which must stay.
            if (m_socket == gone)
                m_socket = nullptr;
            QPointer<LineSocket> guard(gone);
            emit disconnected();
            if (guard)
                guard->deleteLater();
        });
        emit connected();
    };
    handlers.errorOccurred = [this, tcp] {
        if (tcp != m_attempt)
            return;
        const QString error = tcp->errorString();
        // With a 30,000 ms time-out and a refusal after 200 ms, timedOut comes at 30,000 ms,
        // because the timer is left running here.
        if (m_failureWaits) {
            // The socket goes; the running time-out ends the attempt.
            m_attempt = nullptr;
            tcp->setHandlers({});
            tcp->abort();
            tcp->deleteLater();
            return;
        }
        dropAttempt();
        emit connectFailed(error);
    };
    tcp->setHandlers(std::move(handlers));
    // Started before the connect, so a failure reported at once finds the timer running and can
    // stop it.
    m_timer->start(m_timeoutMs);
    tcp->connectToHost(m_address, m_port);
}

bool LineClient::isConnected() const
{
    return m_socket && m_socket->isOpen();
}

LineSocket* LineClient::socket() const
{
    return m_socket;
}

bool LineClient::writeLine(const QByteArray& line)
{
    return m_socket && m_socket->writeLine(line);
}

void LineClient::close()
{
    dropAttempt();
    if (m_socket)
        m_socket->close();
}

} // namespace platform

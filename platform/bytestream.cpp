/*
 * Carries byte streams over TCP: a server hands out connections that receive into memory or a
 * file, and a client sends a file or device. On the receiving side onReadyRead() does the reading,
 * and receiveToFile() only sets the target and queues a call to it. On the sending side fill()
 * tops up the socket's queue and runs again as bytesWritten reports arrive. Both sides end in an
 * onGone() that queues a single disconnected signal. Signal handlers may delete the emitting
 * object, so code that goes on after such a signal checks a QPointer first.
 */
#include "bytestream.h"

#include <QFile>
#include <QTimer>

#include <algorithm>

namespace platform {

namespace {
constexpr qint64 kChunk = 256 * 1024;
// The sender keeps at most this much queued in the socket, so a large file is read from disk
// as the network takes it, never all at once.
constexpr qint64 kHighWater = 1024 * 1024;
// The receiver's socket buffer bound: TCP flow control holds the sender back beyond it.
constexpr qint64 kReadBuffer = 1024 * 1024;
} // namespace

// ---------------------------------------------------------------------------------------------
// ByteStreamConnection

ByteStreamConnection::ByteStreamConnection(TcpSocket* socket, QObject* parent)
    : QObject(parent), m_socket(socket)
{
    // The connection owns the socket from here on and deletes it as its child.
    m_socket->setParent(this);
    m_socket->setReadBufferSize(kReadBuffer);
    // Kept as a copy, so the address can still be told after the socket has closed.
    m_peer = m_socket->peerAddress();
    TcpSocket::Handlers handlers;
    handlers.readyRead = [this] { onReadyRead(); };
    handlers.disconnected = [this] { onGone(); };
    handlers.errorOccurred = [this] {
        if (m_socket->state() == TcpSocket::State::Unconnected)
            onGone();
    };
    m_socket->setHandlers(std::move(handlers));
    // The socket may have closed before the handlers were set, and then no handler would report
    // it. onGone() only queues its signal, so the owner still has time to connect to it.
    if (m_socket->state() == TcpSocket::State::Unconnected)
        onGone();
}

ByteStreamConnection::~ByteStreamConnection()
{
    // The socket is a child and is deleted only after this object's members are gone; a late
    // callback must not reach them.
    m_socket->setHandlers({});
}

QString ByteStreamConnection::peerAddress() const
{
    return AddressText(m_peer);
}

// Replaces any existing file at the path and expects count bytes; a negative count is taken as 0,
// which gives an empty file that is reported as received. If the file cannot be opened, the error
// signal is queued, so it comes after the caller has seen false, and the connection is closed.
bool ByteStreamConnection::receiveToFile(const QString& path, qint64 count)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString message = file->errorString();
        QMetaObject::invokeMethod(
            this, [this, message] { emit error(message); }, Qt::QueuedConnection);
        close();
        return false;
    }
    m_file = std::move(file);
    m_toFile = true;
    m_fileDone = false;
    m_expected = std::max<qint64>(count, 0);
    m_received = 0;
    // Bytes already waiting (and a zero count) are handled from the event loop, not inside
    // the caller's handler.
    QMetaObject::invokeMethod(this, &ByteStreamConnection::onReadyRead, Qt::QueuedConnection);
    return true;
}

void ByteStreamConnection::finishFile()
{
    // The state is settled and the file released before the signal, so a fileReceived handler can
    // call receiveToFile() for the next file without this method undoing it.
    m_fileDone = true;
    const bool flushed = m_file->flush();
    const QString message = m_file->errorString();
    m_file->close();
    m_file.reset();
    if (flushed)
        emit fileReceived();
    else
        emit error(message);
}

void ByteStreamConnection::onReadyRead()
{
    if (m_inRead)
        return; // the loop further up the stack reads on
    m_inRead = true;
    QPointer<ByteStreamConnection> self(this);
    for (;;) {
        // Tested before looking for waiting bytes, since an expected count of 0 must finish
        // without any arriving. The loop then starts over, because the handler may have chosen a
        // new target for the bytes that follow.
        if (m_toFile && !m_fileDone && m_received >= m_expected) {
            finishFile();
            if (!self)
                return;
            continue;
        }
        if (m_socket->bytesAvailable() <= 0)
            break;
        if (!m_toFile) {
            const QByteArray data = m_socket->readAll();
            m_received += data.size();
            emit dataReceived(data);
        } else if (m_fileDone || !m_file) {
            m_socket->readAll(); // past the expected size, or after an error: dropped
            continue;
        } else {
            // Never reads past the expected end. With 300000 expected, 262144 received and 50000
            // waiting, it takes 37856; the other 12144 go to the next target if the fileReceived
            // handler set one, and are dropped if not.
            const qint64 want = std::min({m_expected - m_received, m_socket->bytesAvailable(), kChunk});
            const QByteArray data = m_socket->read(want);
            if (m_file->write(data) != data.size()) {
                const QString message = m_file->errorString();
                m_file->close();
                m_file.reset();
                // Cleared before the signal, because a handler may delete this object and nothing
                // may be written to it afterwards.
                m_inRead = false;
                emit error(message);
                if (self)
                    close();
                return;
            }
            m_received += data.size();
            emit progress(m_received, m_expected);
        }
        if (!self)
            return;
    }
    m_inRead = false;
}

void ByteStreamConnection::close()
{
    if (m_file) {
        m_file->close(); // a partial file stays as far as it got
        m_file.reset();
    }
    // A socket that is already unconnected will not report a disconnect again, so onGone() is
    // called directly; otherwise abort() leads there through the handlers.
    if (m_socket->state() == TcpSocket::State::Unconnected)
        onGone();
    else
        m_socket->abort(); // nothing of ours is pending: the receiver only reads
}

void ByteStreamConnection::onGone()
{
    if (m_goneQueued)
        return;
    // An error and a disconnect can both report the same end; the flag lets only the first
    // through.
    m_goneQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            QPointer<ByteStreamConnection> self(this);
            // The last bytes can arrive together with the close. They are read before the file is
            // dropped, so a complete file still gets its fileReceived ahead of disconnected. A
            // file that is short stays partial, without fileReceived.
            if (m_socket->bytesAvailable() > 0)
                onReadyRead();
            if (!self)
                return;
            if (m_file) {
                m_file->close();
                m_file.reset();
            }
            emit disconnected();
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// ByteStreamServer

ByteStreamServer::ByteStreamServer(QObject* parent) : QObject(parent) {}

ByteStreamServer::~ByteStreamServer()
{
    // The connections are children and live on until QObject's destructor, when m_connections is
    // already gone. Cutting their signals keeps the lambda from onNewConnection() away from it.
    for (const QPointer<ByteStreamConnection>& connection : m_connections) {
        if (connection)
            connection->disconnect(this);
    }
}

// Can be called again to change port or address: the server object is reused and only its
// listening is restarted, while accepted connections go on.
bool ByteStreamServer::listen(quint16 port, const QString& address)
{
    m_requestedPort = port;
    if (!m_server) {
        m_server = NewTcpServer(this);
        m_server->setNewConnectionHandler([this] { onNewConnection(); });
    }
    if (m_server->isListening())
        m_server->close();
    return m_server->listen(address, port);
}

quint16 ByteStreamServer::port() const
{
    // Asking for port 0 lets the system choose, so while listening the server's real port is the
    // one to give.
    return isListening() ? m_server->serverPort() : m_requestedPort;
}

bool ByteStreamServer::isListening() const
{
    return m_server && m_server->isListening();
}

QString ByteStreamServer::errorString() const
{
    return m_server ? m_server->errorString() : QString();
}

void ByteStreamServer::stopListening()
{
    if (m_server)
        m_server->close();
}

void ByteStreamServer::close()
{
    stopListening();
    // A copy is walked, so changes to m_connections while the connections close cannot disturb the
    // loop.
    const auto open = m_connections;
    for (const QPointer<ByteStreamConnection>& connection : open) {
        if (connection)
            connection->close();
    }
}

void ByteStreamServer::onNewConnection()
{
    while (TcpSocket* tcp = m_server->nextPendingConnection()) {
        // Entries whose connection was deleted elsewhere have turned null; they go first so that
        // they do not count towards the limit.
        m_connections.removeAll(QPointer<ByteStreamConnection>());
        if (m_connections.size() >= m_maxConnections) {
            tcp->abort();
            tcp->deleteLater();
            continue;
        }
        auto* connection = new ByteStreamConnection(tcp, this);
        m_connections.append(connection);
        connect(connection, &ByteStreamConnection::disconnected, this, [this, connection] {
            m_connections.removeAll(QPointer<ByteStreamConnection>(connection));
            connection->deleteLater(); // after the owner's handlers of this signal
        });
        // The accepted handler may delete the server or just the connection, so each has its own
        // guard.
        QPointer<ByteStreamServer> self(this);
        QPointer<ByteStreamConnection> guard(connection);
        emit accepted(connection);
        if (!self)
            return;
        // Whatever arrived with the connection is read once the owner has chosen a target.
        if (guard)
            QMetaObject::invokeMethod(guard, &ByteStreamConnection::onReadyRead, Qt::QueuedConnection);
    }
}

// ---------------------------------------------------------------------------------------------
// ByteStreamClient

ByteStreamClient::ByteStreamClient(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (!m_socket || m_connected)
            return;
        // Handlers are cleared before abort(), so a timeout is reported as timedOut alone and not
        // as connectFailed or disconnected too.
        m_socket->setHandlers({});
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
        emit timedOut();
    });
}

ByteStreamClient::~ByteStreamClient()
{
    if (m_socket)
        m_socket->setHandlers({});
    // A device passed to sendDevice() belongs to the caller and may outlive the client.
    if (m_device)
        m_device->disconnect(this);
}

void ByteStreamClient::connectToHost(const QString& address, quint16 port)
{
    // An earlier connection is dropped without any signal, and its transfer ends with it. The
    // flags below are reset so the new connection can report its own end.
    if (m_socket) {
        m_socket->setHandlers({});
        m_socket->abort();
        m_socket->deleteLater();
    }
    stopSending();
    m_connected = false;
    m_goneQueued = false;
    m_sent = m_queued = 0;
    m_sentAnnounced = false;

    TcpSocket* socket = NewTcpSocket(this);
    m_socket = socket;
    TcpSocket::Handlers handlers;
    handlers.connected = [this] {
        m_timer->stop();
        m_connected = true;
        emit connected();
    };
    handlers.errorOccurred = [this, socket] {
        // Ignores a report from a socket that has since been replaced or given up.
        if (socket != m_socket)
            return;
        // Before the connection stands, an error means the attempt failed. Afterwards it counts
        // only if it left the socket unconnected, and then it is a normal end through onGone().
        if (!m_connected) {
            m_timer->stop();
            const QString message = socket->errorString();
            socket->setHandlers({});
            socket->abort();
            socket->deleteLater();
            m_socket = nullptr;
            emit connectFailed(message);
        } else if (socket->state() == TcpSocket::State::Unconnected) {
            onGone();
        }
    };
    handlers.disconnected = [this] {
        if (m_connected)
            onGone();
    };
    handlers.bytesWritten = [this](qint64 count) { onBytesWritten(count); };
    socket->setHandlers(std::move(handlers));
    // Started before connecting, so an answer that comes from within connectToHost() finds a
    // running timer to stop.
    m_timer->start(m_timeoutMs);
    socket->connectToHost(address, port);
}

bool ByteStreamClient::isConnected() const
{
    return m_socket && m_connected && m_socket->state() == TcpSocket::State::Connected;
}

QString ByteStreamClient::peerAddress() const
{
    return AddressText(m_socket ? m_socket->peerAddress() : QString());
}

bool ByteStreamClient::sendFile(const QString& path)
{
    if (!isConnected() || m_device)
        return false;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return false;
    QIODevice* device = file.get();
    const qint64 size = file->size();
    // sendDevice() keeps only a plain pointer, so the file is stored here first to stay alive
    // during the transfer; stopSending() releases it.
    m_ownFile = std::move(file);
    if (!sendDevice(device, size)) {
        m_ownFile.reset();
        return false;
    }
    return true;
}

bool ByteStreamClient::sendDevice(QIODevice* device, qint64 size)
{
    if (!isConnected() || m_device || !device || !device->isReadable())
        return false;
    m_device = device;
    // A negative size means up to the end: a 1000-byte file standing at 200 sends 800. A
    // sequential device has no known length, so the total stays negative and fill() goes on until
    // the device ends.
    if (size < 0 && !device->isSequential())
        size = device->size() - device->pos();
    m_total = size;
    m_queued = m_sent = 0;
    m_sourceDone = false;
    m_sentAnnounced = false;
    // Such a device may have nothing to give yet; readyRead then starts fill() again.
    if (device->isSequential())
        connect(device, &QIODevice::readyRead, this, &ByteStreamClient::fill);
    // Started from the event loop, so a zero-byte file reports fileSent after this returns.
    QMetaObject::invokeMethod(this, &ByteStreamClient::fill, Qt::QueuedConnection);
    return true;
}

void ByteStreamClient::fill()
{
    if (!m_socket || !m_device)
        return;
    QByteArray buffer;
    // The mark is tested before each chunk, so the queue can pass it by less than one chunk: with
    // 1000000 bytes queued, another 262144 are still added.
    while (!m_sourceDone && m_socket->bytesToWrite() < kHighWater) {
        qint64 want = kChunk;
        if (m_total >= 0)
            want = std::min(want, m_total - m_queued);
        // The announced size has been queued, or was 0 from the start, so an empty file finishes
        // without a read.
        if (want <= 0) {
            m_sourceDone = true;
            break;
        }
        buffer.resize(want);
        const qint64 got = m_device->read(buffer.data(), want);
        if (got < 0) {
            const QString message = m_device->errorString();
            stopSending();
            emit error(message);
            return;
        }
        if (got == 0) {
            // A sequential device that is merely idle is not at its end: the loop stops here and
            // readyRead resumes it.
            if (!m_device->isSequential() || m_device->atEnd())
                m_sourceDone = true; // a file that shrank ends early; the receiver notices
            break;
        }
        buffer.resize(got);
        if (m_socket->write(buffer) != got) {
            const QString message = m_socket->errorString();
            stopSending();
            emit error(message);
            return;
        }
        m_queued += got;
    }
    // Reading to the end is not enough: fileSent waits until the socket's queue is empty, which a
    // later call from onBytesWritten() finds. The device is released before the signal, so its
    // handler can start the next file at once.
    if (m_sourceDone && m_socket->bytesToWrite() == 0 && !m_sentAnnounced) {
        m_sentAnnounced = true;
        stopSending();
        emit fileSent();
    }
}

void ByteStreamClient::onBytesWritten(qint64 count)
{
    if (!m_device)
        return;
    m_sent += count;
    QPointer<ByteStreamClient> self(this);
    // The total is negative for a sequential device of unknown length, so a receiver of this
    // signal must not divide by it unchecked.
    emit progress(m_sent, m_total);
    if (self)
        fill();
}

void ByteStreamClient::stopSending()
{
    if (m_device)
        m_device->disconnect(this);
    // Cleared before the own file is deleted, since it may point to that file. Bytes already
    // queued in the socket are not touched here.
    m_device = nullptr;
    m_ownFile.reset();
}

void ByteStreamClient::abort()
{
    stopSending();
    if (m_socket)
        m_socket->abort();
}

void ByteStreamClient::close()
{
    stopSending();
    if (m_socket)
        m_socket->disconnectFromHost();
}

void ByteStreamClient::onGone()
{
    if (m_goneQueued)
        return;
    m_goneQueued = true;
    // The transfer is dropped before the signal, so an unfinished file ends in disconnected
    // without fileSent. The flag stays set until connectToHost() clears it.
    stopSending();
    QMetaObject::invokeMethod(this, [this] { emit disconnected(); }, Qt::QueuedConnection);
}

} // namespace platform

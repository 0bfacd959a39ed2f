// The TCP sockets and servers of the platform layer on Qt Network, kept out of the programs:
// Qt Network and the libraries under it load with this module at the first connection or
// server, not at start-up (tcp.cpp loads it).
#include "tcp.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace {

using platform::TcpSocket;

// An IPv4 peer of a server that listens on both protocols appears as an IPv4-mapped IPv6 address.
// This turns it back into plain dotted form, so one host has one spelling. A null address gives
// empty text.
QString textOf(const QHostAddress& address)
{
    if (address.isNull())
        return {};
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

// Adapts a QTcpSocket to the TcpSocket interface. The handlers sit in a shared, constant set that
// is replaced as a whole and never edited, so an event in progress can hold on to the set it began
// with.
class Socket final : public TcpSocket {
public:
    // The handlers start as an empty set, not a null pointer, because call and the bytesWritten
    // lambda dereference it unchecked.
    Socket(QTcpSocket* socket, QObject* parent)
        : TcpSocket(parent), m_socket(socket), m_handlers(std::make_shared<const Handlers>())
    {
        // A socket accepted by QTcpServer arrives as that server's child. Taking it over ties its
        // life to this wrapper instead.
        m_socket->setParent(this);
        // Each event runs on the handlers of its time: a handler that replaces them does not
        // pull its own code from under itself.
        connect(m_socket, &QTcpSocket::connected, this, [this] { call(&Handlers::connected); });
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { call(&Handlers::readyRead); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { call(&Handlers::disconnected); });
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { call(&Handlers::errorOccurred); });
        // This signal carries a count, which call cannot pass on, so the lambda takes its own hold
        // of the handler set.
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this](qint64 count) {
            const std::shared_ptr<const Handlers> now = m_handlers;
            if (now->bytesWritten)
                now->bytesWritten(count);
        });
    }

    ~Socket() override
    {
        // The socket goes down with us; its last signals must not reach a half-destroyed owner.
        m_socket->disconnect(this);
    }

    // Replaces the whole set: a handler left out of the new one is no longer called.
    void setHandlers(Handlers handlers) override { m_handlers = std::make_shared<const Handlers>(std::move(handlers)); }
    void connectToHost(const QString& host, quint16 port) override { m_socket->connectToHost(host, port); }

    State state() const override
    {
        switch (m_socket->state()) {
        case QAbstractSocket::UnconnectedState:
            return State::Unconnected;
        case QAbstractSocket::ConnectedState:
            return State::Connected;
        case QAbstractSocket::ClosingState:
            return State::Closing;
        // Host look-up and the connection attempt both land here, so callers see a single
        // Connecting phase.
        default:
            return State::Connecting;
        }
    }

    qint64 bytesAvailable() const override { return m_socket->bytesAvailable(); }
    QByteArray read(qint64 maxSize) override { return m_socket->read(maxSize); }
    QByteArray readAll() override { return m_socket->readAll(); }
    qint64 write(const QByteArray& data) override { return m_socket->write(data); }
    qint64 bytesToWrite() const override { return m_socket->bytesToWrite(); }
    bool flush() override { return m_socket->flush(); }
    void disconnectFromHost() override { m_socket->disconnectFromHost(); }
    void abort() override { m_socket->abort(); }
    // Turns off Nagle's algorithm, so small writes go out without waiting to be gathered into
    // larger packets.
    void setLowDelay() override { m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); }
    void setReadBufferSize(qint64 size) override { m_socket->setReadBufferSize(size); }
    QString peerAddress() const override { return textOf(m_socket->peerAddress()); }
    quint16 peerPort() const override { return m_socket->peerPort(); }
    QString errorString() const override { return m_socket->errorString(); }

private:
    // The member pointer picks the handler, and an empty one is skipped. The local shared pointer
    // keeps the running function alive if it calls setHandlers, and no member is read after it
    // returns.
    void call(std::function<void()> Handlers::*event)
    {
        const std::shared_ptr<const Handlers> now = m_handlers;
        if ((*now).*event)
            ((*now).*event)();
    }

    QTcpSocket* m_socket;
    std::shared_ptr<const Handlers> m_handlers;
};

class Server final : public platform::TcpServer {
public:
    explicit Server(QObject* parent) : TcpServer(parent), m_server(new QTcpServer(this))
    {
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            // Copied for the same reason as in Socket: the handler may install another while it
            // runs.
            const std::function<void()> handler = m_handler;
            if (handler)
                handler();
        });
    }

    ~Server() override { m_server->disconnect(this); }

    void setNewConnectionHandler(std::function<void()> handler) override { m_handler = std::move(handler); }

    bool listen(const QString& address, quint16 port) override
    {
        // Empty text listens on all interfaces, IPv4 and IPv6. Other text must be a numeric
        // address, since QHostAddress does not look up names.
        const QHostAddress where = address.isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(address);
        return m_server->listen(where, port);
    }

    bool isListening() const override { return m_server->isListening(); }
    quint16 serverPort() const override { return m_server->serverPort(); }
    QString errorString() const override { return m_server->errorString(); }
    void close() override { m_server->close(); }

    TcpSocket* nextPendingConnection() override
    {
        // Null once no connection is waiting. The wrapper becomes a child of this Server and dies
        // with it unless it is deleted or given another parent first.
        QTcpSocket* socket = m_server->nextPendingConnection();
        return socket ? new Socket(socket, this) : nullptr;
    }

private:
    QTcpServer* m_server;
    std::function<void()> m_handler;
};

// The QTcpSocket is made without a parent because the Socket constructor adopts it.
TcpSocket* newSocket(QObject* parent)
{
    return new Socket(new QTcpSocket, parent);
}

platform::TcpServer* newServer(QObject* parent)
{
    return new Server(parent);
}

// Text that does not parse becomes a null address, hence empty text, and is shown as a question
// mark.
QString addressText(const QString& address)
{
    const QString text = textOf(QHostAddress(address));
    return text.isEmpty() ? QStringLiteral("?") : text;
}

// Going through addressText reduces a mapped loopback address to its IPv4 form before the test.
// Unparsable text arrives as a question mark, which is no address either, and gives false.
bool isLoopback(const QString& address)
{
    return QHostAddress(addressText(address)).isLoopback();
}

// Loopback addresses are in the list too; a caller that wants just the outside ones must filter.
QStringList localAddresses()
{
    QStringList out;
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        out << textOf(address);
    return out;
}

// Filled by position, so the order must follow the fields of NetworkModule. Static storage keeps
// the returned pointer valid as long as the module is loaded.
constexpr platform::NetworkModule Module{platform::NetworkModuleVersion, newSocket, newServer,
                                         addressText, isLoopback, localAddresses};

} // namespace

// C linkage keeps the exported name unmangled, so the loader can find it by this exact text.
extern "C" Q_DECL_EXPORT const platform::NetworkModule* orvik_network()
{
    return &Module;
}

#pragma once
// TCP connections and servers through the network module (liborvik_net.so), loaded at the
// first one made, not at start-up: a program starts without Qt Network and the libraries under
// it. Addresses are text: dotted IPv4 (an IPv4-mapped IPv6 address is given as IPv4) or IPv6.
//
// The events of a socket or server are calls of the handlers its owner set, on the thread the
// object lives on. A handler may replace the handlers or deleteLater the object; it must not
// delete the object directly.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

class TcpSocket : public QObject {
public:
    enum class State { Unconnected, Connecting, Connected, Closing };
    struct Handlers {
        std::function<void()> connected;
        std::function<void()> readyRead;
        std::function<void(qint64 count)> bytesWritten;
        std::function<void()> disconnected;
        std::function<void()> errorOccurred;
    };

    using QObject::QObject;

    // Replaces every handler; an empty set leaves the socket's events unheard.
    virtual void setHandlers(Handlers handlers) = 0;

    virtual void connectToHost(const QString& host, quint16 port) = 0;
    virtual State state() const = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray read(qint64 maxSize) = 0;
    virtual QByteArray readAll() = 0;
    virtual qint64 write(const QByteArray& data) = 0;
    virtual qint64 bytesToWrite() const = 0;
    virtual bool flush() = 0;
    // Sends what is buffered, then ends the connection.
    virtual void disconnectFromHost() = 0;
    // Ends the connection at once; what is buffered is dropped.
    virtual void abort() = 0;
    // Small writes go out at once (no Nagle delay).
    virtual void setLowDelay() = 0;
    // Bounds what is read ahead; TCP flow control holds the peer back beyond it.
    virtual void setReadBufferSize(qint64 size) = 0;
    // Empty while there is no peer.
    virtual QString peerAddress() const = 0;
    virtual quint16 peerPort() const = 0;
    virtual QString errorString() const = 0;
};

class TcpServer : public QObject {
public:
    using QObject::QObject;

    // Called when connections wait to be taken with nextPendingConnection.
    virtual void setNewConnectionHandler(std::function<void()> handler) = 0;
    // address empty: every interface, IPv4 and IPv6. port 0: any free port.
    virtual bool listen(const QString& address, quint16 port) = 0;
    virtual bool isListening() const = 0;
    // The port bound while listening.
    virtual quint16 serverPort() const = 0;
    virtual QString errorString() const = 0;
    virtual void close() = 0;
    // The next waiting connection, a child of the server until re-parented; null when none.
    virtual TcpSocket* nextPendingConnection() = 0;
};

TcpSocket* NewTcpSocket(QObject* parent = nullptr);
TcpServer* NewTcpServer(QObject* parent = nullptr);

// The address as this layer gives addresses (IPv4-mapped shown as IPv4); "?" for text that is
// no address.
QString AddressText(const QString& address);
bool IsLoopbackAddress(const QString& address);
// The addresses of this machine's interfaces.
QStringList LocalAddresses();

// What the network module hands out: one table, so that a module of another build is refused.
struct NetworkModule {
    int version;
    TcpSocket* (*newSocket)(QObject* parent);
    TcpServer* (*newServer)(QObject* parent);
    QString (*addressText)(const QString& address);
    bool (*isLoopback)(const QString& address);
    QStringList (*localAddresses)();
};
constexpr int NetworkModuleVersion = 1;

} // namespace platform

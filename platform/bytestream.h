#pragma once
// The byte-stream connection of a file transfer: raw bytes, no header, no length, no reply.
// The receiver listens (any free port by default) and reports the port it got; the sender
// connects within a time-out and streams a file without loading it whole.
//
// Events come on the objects' thread (the UI thread). A connection's disconnected is queued and
// comes once; the server deletes the connection (deleteLater) right after its handlers return.
#include "tcp.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QFile;
class QIODevice;
class QTimer;

namespace platform {

// One accepted connection of a ByteStreamServer.
class ByteStreamConnection : public QObject {
    Q_OBJECT
public:
    ~ByteStreamConnection() override;

    // Creates (or truncates) path and writes the next count bytes into it; bytes past count are
    // dropped. Call it from the accepted handler; without it the bytes come as dataReceived.
    // False (and error) when the file cannot be created.
    bool receiveToFile(const QString& path, qint64 count);
    qint64 bytesReceived() const { return m_received; }
    QString peerAddress() const;
    // Ends the connection; a file being received is closed as far as it got.
    void close();

signals:
    void dataReceived(const QByteArray& data);
    void progress(qint64 received, qint64 total);
    void fileReceived();
    void error(const QString& message);
    void disconnected();

private:
    friend class ByteStreamServer;
    explicit ByteStreamConnection(TcpSocket* socket, QObject* parent);
    void onReadyRead();
    void onGone();
    void finishFile();

    TcpSocket* m_socket;
    std::unique_ptr<QFile> m_file;
    QString m_peer;
    qint64 m_received = 0;
    qint64 m_expected = -1;
    bool m_toFile = false;
    bool m_fileDone = false;
    bool m_goneQueued = false;
    bool m_inRead = false;
};

class ByteStreamServer : public QObject {
    Q_OBJECT
public:
    explicit ByteStreamServer(QObject* parent = nullptr);
    ~ByteStreamServer() override;

    // Connections past this many are closed at once.
    void setMaxConnections(int count) { m_maxConnections = count; }
    // port 0: any free port, address empty: every interface. Afterwards port() is the port bound.
    bool listen(quint16 port = 0, const QString& address = {});
    quint16 port() const;
    bool isListening() const;
    QString errorString() const;
    // Stops listening and closes every connection.
    void close();
    // Stops listening; the connections accepted so far go on.
    void stopListening();

signals:
    void accepted(platform::ByteStreamConnection* connection);

private:
    void onNewConnection();

    TcpServer* m_server = nullptr; // made at the first listen
    QList<QPointer<ByteStreamConnection>> m_connections;
    int m_maxConnections = 2;
    quint16 m_requestedPort = 0;
};

class ByteStreamClient : public QObject {
    Q_OBJECT
public:
    explicit ByteStreamClient(QObject* parent = nullptr);
    ~ByteStreamClient() override;

    void setConnectTimeoutMs(int ms) { m_timeoutMs = ms; }
    // Ends with connected, timedOut (no connection within the time-out; the attempt is
    // dropped) or connectFailed.
    void connectToHost(const QString& address, quint16 port);
    bool isConnected() const;
    QString peerAddress() const;

    // Streams the file's bytes once connected; false (and nothing sent) when it cannot be read.
    bool sendFile(const QString& path);
    // The same from an open device, which must outlive the transfer. size -1: until its end.
    bool sendDevice(QIODevice* device, qint64 size = -1);
    qint64 bytesSent() const { return m_sent; }

    // Ends the connection at once; what is not yet sent is dropped.
    void abort();
    // Ends the connection after what was handed over has gone out.
    void close();

signals:
    void connected();
    void timedOut();
    void connectFailed(const QString& error);
    // Bytes handed to the network so far and the size to send (-1 when unknown).
    void progress(qint64 sent, qint64 total);
    // Every byte has been handed to the network.
    void fileSent();
    void error(const QString& message);
    void disconnected();

private:
    void fill();
    void onBytesWritten(qint64 count);
    void onGone();
    void stopSending();

    TcpSocket* m_socket = nullptr;
    QTimer* m_timer;
    int m_timeoutMs = 10000;
    bool m_connected = false;
    bool m_goneQueued = false;

    std::unique_ptr<QFile> m_ownFile;
    QIODevice* m_device = nullptr;
    qint64 m_total = -1;
    qint64 m_queued = 0; // bytes handed to the socket
    qint64 m_sent = 0;   // bytes the socket has written out
    bool m_sourceDone = false;
    bool m_sentAnnounced = false;
};

} // namespace platform

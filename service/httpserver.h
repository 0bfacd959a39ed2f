#pragma once
// A small HTTP/1.x server for the service: GET and HEAD, one request per connection. Qt's own
// HTTP server reads the request target as UTF-8, which loses the single bytes above 0x7F that
// the clients put raw into their queries, so the head is read here as bytes.
#include "content.h"
#include "request.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <functional>

namespace service {

class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<Reply(const RequestHead& request, const QHostAddress& peer,
                                        const QByteArray& linkHost)>;

    explicit HttpServer(Handler handler, QObject* parent = nullptr);

    bool listen(const QHostAddress& address, quint16 port);
    QString errorString() const { return m_server.errorString(); }
    QHostAddress address() const { return m_server.serverAddress(); }
    quint16 port() const { return m_server.serverPort(); }

    // A connection that has not sent its whole head within this time is closed.
    void setHeadTimeout(int milliseconds) { m_headTimeoutMs = milliseconds; }
    void setLogging(bool on) { m_logging = on; }

    static constexpr int kMaxConnections = 256;

private:
    void acceptConnections();
    void serve(class QTcpSocket* socket);

    QTcpServer m_server;
    Handler m_handler;
    int m_connections = 0;
    int m_headTimeoutMs = 15000;
    bool m_logging = false;
};

// The "host:port" that links in served pages should name: the request's Host header when it is
// a plain host name or address with an optional port, else the address the caller reached.
QByteArray LinkHost(const QByteArray& hostHeader, const QHostAddress& local, quint16 localPort);

} // namespace service

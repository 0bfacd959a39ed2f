/*
 * Answers one HTTP request per connection. acceptConnections() admits sockets up to a limit, and
 * serve() ties each to a buffer, a timer and an "answered" flag. Incoming bytes gather until the
 * request head is complete; the parsed head goes to the handler, and the rendered reply is written
 * before our sending side is shut. Everything runs from socket and timer signals, and the
 * connection count falls again only when a socket is destroyed.
 */
#include "httpserver.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>
#include <sys/socket.h>

namespace service {
namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    // Clients act on the number, so a status without a phrase of its own still makes a valid line.
    default: return "Status";
    }
}

QByteArray render(const Reply& reply, bool withBody)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                     reasonPhrase(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    // Counted from the body even when it is left out, so HEAD reports the length GET would send:
    // 11 for "not found" and its line end.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (!reply.location.isEmpty())
        out += "Location: " + reply.location + "\r\n";
    // Every answer is fresh: the clients rely on reaching the server each time.
    out += "Cache-Control: no-cache, no-store\r\nConnection: close\r\n\r\n";
    if (withBody)
        out += reply.body;
    return out;
}

Reply plain(int status, const char* text)
{
    Reply r;
    r.status = status;
    r.body = QByteArray(text) + "\r\n";
    return r;
}

} // namespace

QByteArray LinkHost(const QByteArray& hostHeader, const QHostAddress& local, quint16 localPort)
{
    static const QRegularExpression kName(QStringLiteral("^[A-Za-z0-9.-]{1,253}(:[0-9]{1,5})?$"));
    static const QRegularExpression kV6(QStringLiteral("^\\[[0-9A-Fa-f:.]{2,45}\\](:[0-9]{1,5})?$"));
    const QString host = QString::fromLatin1(hostHeader);
    // The client's own Host is kept only when it has the form of a name or a bracketed IPv6
    // address, with an optional port. An empty one matches neither and falls to the address the
    // connection came in on.
    if (kName.match(host).hasMatch() || kV6.match(host).hasMatch())
        return hostHeader;
    bool isV4 = false;
    const quint32 v4 = local.toIPv4Address(&isV4);
    const QByteArray address = isV4 ? QHostAddress(v4).toString().toLatin1()
                                    : "[" + local.toString().toLatin1() + "]";
    return address + ':' + QByteArray::number(localPort);
}

HttpServer::HttpServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::acceptConnections);
}

bool HttpServer::listen(const QHostAddress& address, quint16 port)
{
    return m_server.listen(address, port);
}

void HttpServer::acceptConnections()
{
    // One signal may stand for several waiting connections. Those over the limit are still taken
    // out and dropped without an answer, so they do not pile up in the queue.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (m_connections >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void HttpServer::serve(QTcpSocket* socket)
{
    // Paired with the decrement on destroyed, so each path that ends a connection must lead to the
    // socket's deletion.
    ++m_connections;
    auto* buffer = new QByteArray;
    auto* timer = new QTimer(socket);
    auto answered = std::make_shared<bool>(false);
    timer->setSingleShot(true);
    // Runs from the start of the connection and is not renewed by arriving bytes, so a peer that
    // trickles its request is cut off too.
    timer->start(m_headTimeoutMs);

    connect(socket, &QObject::destroyed, this, [this, buffer] {
        delete buffer;
        --m_connections;
    });
    // Deleted later, not at once, because the signal is emitted from inside the socket's own code.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); socket->deleteLater(); });

    auto respond = [this, socket, timer, answered](const Reply& reply, bool withBody,
                                                   const QByteArray& what) {
        *answered = true;
        // Stopped here and started afresh below, which gives sending the answer and waiting for
        // the peer's close a full interval of their own.
        timer->stop();
        if (m_logging)
            std::fprintf(stderr, "orvik-service: %d %s\n", reply.status, what.constData());
        // Close only our side once the answer is out, and read on until the peer closes: a
        // full close with unread input would reset the connection and could take the answer
        // with it. The timer bounds how long a peer may keep us.
        const auto shutWhenWritten = [socket] {
            if (socket->bytesToWrite() == 0 && socket->socketDescriptor() >= 0)
                ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, shutWhenWritten);
        socket->write(render(reply, withBody));
        socket->flush();
        // flush() may already have sent everything, and then this call shuts our side; otherwise
        // bytesWritten does it when the rest is out.
        shutWhenWritten();
        timer->start(m_headTimeoutMs);
    };

    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, answered, respond] {
        // Read even after the answer, and then thrown away, so that no unread input is left when
        // the socket closes.
        const QByteArray incoming = socket->readAll();
        if (*answered)
            return;
        *buffer += incoming;
        const qsizetype end = FindHeadEnd(*buffer);
        if (end < 0) {
            // An unfinished head may grow up to the limit. The test further down catches a
            // complete head that went past it in a single read.
            if (buffer->size() > kMaxHeadSize)
                respond(plain(431, "request too large"), true, "(too large)");
            return;
        }
        if (end > kMaxHeadSize) {
            respond(plain(431, "request too large"), true, "(too large)");
            return;
        }
        // Only the head is parsed. Bytes after it, such as a body or a second request, are
        // ignored.
        const std::optional<RequestHead> head = ParseRequestHead(buffer->left(end));
        if (!head) {
            respond(plain(400, "bad request"), true, "(malformed)");
            return;
        }
        const QByteArray linkHost =
            LinkHost(head->header("Host"), socket->localAddress(), socket->localPort());
        // Called directly on this thread, so other connections wait until the handler returns.
        const Reply reply = m_handler(*head, socket->peerAddress(), linkHost);
        // The query is left out of the log: it carries passwords.
        respond(reply, head->method != "HEAD", head->method + ' ' + head->path.toPercentEncoding("/"));
    });
}

} // namespace service

/*
 * A small HTTP server for tests that answers on its own thread with a body that does not end
 * properly: a flood of large blocks or a slow trickle of single bytes. The thread takes one client
 * at a time, reads up to the end of the request headers and sends until a size or time cap, a
 * hang-up or the stop flag.
 */
#include "httppeers.h"

#include "loopbacklistener.h"

#include <QByteArray>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace platform {

HostileHttpPeer::HostileHttpPeer(Body body) : m_body(body)
{
    // The listener must exist before the thread starts, as serve() waits on it at once.
    m_listener = ListenOnLoopback(8, &m_port);
    m_thread = std::thread([this] { serve(); });
}

HostileHttpPeer::~HostileHttpPeer()
{
    // The flag comes before the join, or the thread would not end; the listener is closed only
    // after the thread has stopped using it.
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

QString HostileHttpPeer::hostPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString HostileHttpPeer::url(const QString& path) const
{
    return QStringLiteral("http://") + hostPort() + path;
}

// Waits for fd to become ready for events; false once the peer is told to stop.
static bool WaitReady(int fd, short events, const std::atomic<bool>& stop)
{
    while (!stop) {
        pollfd p{fd, events, 0};
        // The 50 ms timeout bounds how long a stop goes unnoticed.
        if (::poll(&p, 1, 50) > 0)
            return true;
    }
    return false;
}

void HostileHttpPeer::serve()
{
    // One client at a time is all the tests need.
    while (WaitReady(m_listener, POLLIN, m_stop)) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        answer(fd);
        ::close(fd);
    }
}

void HostileHttpPeer::answer(int fd)
{
    QByteArray request;
    char buffer[4096];
    // The blank line may arrive split over two reads, so the whole request is searched each time.
    while (!request.contains("\r\n\r\n")) {
        if (!WaitReady(fd, POLLIN, m_stop))
            return;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, n);
    }
    ++m_requests;
    // No Content-Length is sent, so the client can tell the body's end only by the connection
    // closing.
    const QByteArray head("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n");
    if (::send(fd, head.constData(), head.size(), MSG_NOSIGNAL) != head.size())
        return;
    const QByteArray block(m_body == Body::Endless ? 65536 : 1, 'x');
    const auto started = std::chrono::steady_clock::now();
    qint64 sent = 0;
    while (sent < MaxBodyBytes && std::chrono::steady_clock::now() - started < MaxBodyTime
           && WaitReady(fd, POLLOUT, m_stop)) {
        // Even a writable socket may lack room for a whole block; MSG_DONTWAIT keeps the thread
        // from blocking there, and MSG_NOSIGNAL turns a hang-up into an error instead of SIGPIPE.
        // A partial send needs no offset, as every byte is the same.
        const ssize_t n = ::send(fd, block.constData(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return; // the client hung up
        if (n > 0) {
            sent += n;
            m_sent += n;
        }
        if (m_body == Body::Trickle)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace platform

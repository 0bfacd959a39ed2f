/*
 * Plays a scripted HTTP service for one connection at a time. The constructor binds and listens
 * before it starts the thread, so a client may connect as soon as the object exists. The thread
 * then reads a request head, records its target and answers with the current reply. The mutex
 * guards the reply and the targets, which the test's thread also uses, while an atomic flag ends
 * the loop.
 */
#include "replyserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

// Port 0 lets the system choose a free port, which getsockname then reports.
int listenOnLoopback(quint16* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

bool waitReadable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

void sendAll(int fd, const QByteArray& data)
{
    // A send may take only part of the data, so the loop continues from the count already sent.
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += n;
    }
}

} // namespace

ReplyServer::ReplyServer(Reply reply) : m_reply(std::move(reply))
{
    m_listener = listenOnLoopback(&m_port);
    ::listen(m_listener, 8);
    m_thread = std::thread([this] { run(); });
}

ReplyServer::~ReplyServer()
{
    // The flag must be set before the join, and the listener closed after it, because the thread
    // still polls that socket.
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

void ReplyServer::setReply(const Reply& reply)
{
    std::lock_guard lock(m_mutex);
    m_reply = reply;
}

QByteArray ReplyServer::hostPort() const
{
    return "127.0.0.1:" + QByteArray::number(m_port);
}

QList<QByteArray> ReplyServer::targets() const
{
    std::lock_guard lock(m_mutex);
    return m_targets;
}

void ReplyServer::run()
{
    std::vector<int> held; // hanging connections stay open until the server ends
    while (!m_stop) {
        // The short wait lets an idle loop notice the stop flag within about 50 ms.
        if (!waitReadable(m_listener, 50))
            continue;
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        QByteArray head;
        while (!m_stop && !head.contains("\r\n\r\n") && waitReadable(fd, 5000)) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            head.append(buffer, n);
        }
        Reply reply;
        {
            std::lock_guard lock(m_mutex);
            const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
            m_targets.append(words.size() >= 2 ? words[1] : QByteArray());
            reply = m_reply;
        }
        if (reply.hang) {
            held.push_back(fd);
            continue;
        }
        // For a cut reply, a 7-byte "success" is announced as 107 bytes, so the client sees the
        // connection close too early.
        const qsizetype announced = reply.body.size() + (reply.cut ? 100 : 0);
        sendAll(fd, "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Length: " +
                        QByteArray::number(announced) + "\r\nConnection: close\r\n\r\n" + reply.body);
        ::close(fd);
    }
    for (int fd : held)
        ::close(fd);
}

quint16 ClosedPort()
{
    quint16 port = 0;
    const int fd = listenOnLoopback(&port);
    ::close(fd);
    return port;
}

#pragma once
// A one-thread HTTP server on an ephemeral loopback port that records every request target and
// answers with a scripted reply. It runs on its own thread, because the wizard's request blocks
// the thread of the form.
#include <QByteArray>
#include <QList>

#include <atomic>
#include <mutex>
#include <thread>

class ReplyServer {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        // Announce more bytes than are sent, then close: a cut answer.
        bool cut = false;
        // Read the request and never answer.
        bool hang = false;
    };

    explicit ReplyServer(Reply reply);
    ~ReplyServer();
    ReplyServer(const ReplyServer&) = delete;
    ReplyServer& operator=(const ReplyServer&) = delete;

    void setReply(const Reply& reply);
    quint16 port() const { return m_port; }
    QByteArray hostPort() const;
    QList<QByteArray> targets() const;

private:
    void run();

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    Reply m_reply;
    QList<QByteArray> m_targets;
    std::thread m_thread;
};

// A loopback port where nothing listens.
quint16 ClosedPort();

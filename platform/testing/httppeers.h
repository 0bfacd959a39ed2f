#pragma once
// Hostile HTTP servers for tests of the download bounds. Each serves on its own thread, so a
// download that blocks the thread calling it still gets its answer.
#include "httpget.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

// On 127.0.0.1: answers every GET with "200 OK" and no length, then sends body bytes until the
// client goes away: without a pause (Endless) or one byte every few milliseconds (Trickle).
// Past MaxBodyBytes or MaxBodyTime it ends the answer by closing, so a client without bounds
// gets a whole answer (and its test a failure) instead of hanging the test.
class HostileHttpPeer {
public:
    enum class Body { Endless, Trickle };
    static constexpr qint64 MaxBodyBytes = 64ll * 1024 * 1024;
    static constexpr std::chrono::seconds MaxBodyTime{20};

    explicit HostileHttpPeer(Body body);
    ~HostileHttpPeer();
    HostileHttpPeer(const HostileHttpPeer&) = delete;
    HostileHttpPeer& operator=(const HostileHttpPeer&) = delete;

    QString url(const QString& path = QStringLiteral("/")) const;
    QString hostPort() const;
    // Requests answered so far, and body bytes handed to the connection.
    int requests() const { return m_requests; }
    qint64 bytesSent() const { return m_sent; }

private:
    void serve();
    void answer(int fd);

    Body m_body;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

// Sets the download defaults for the test's lifetime (small values keep a test short).
class ScopedHttpBounds {
public:
    explicit ScopedHttpBounds(const HttpBounds& bounds) : m_old(SetDefaultHttpBounds(bounds)) {}
    ~ScopedHttpBounds() { SetDefaultHttpBounds(m_old); }
    ScopedHttpBounds(const ScopedHttpBounds&) = delete;
    ScopedHttpBounds& operator=(const ScopedHttpBounds&) = delete;

private:
    HttpBounds m_old;
};

} // namespace platform

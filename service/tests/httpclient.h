#pragma once
// Test helpers: a raw HTTP client (so tests can send bytes no library would) and the service
// running on its own thread, listening on an ephemeral loopback port.
#include "httpserver.h"
#include "service.h"
#include "store.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

struct HttpResult {
    int status = 0; // 0: no answer
    QByteArray head;
    QByteArray body;
    QByteArray header(const QByteArray& name) const;
};

// Sends raw bytes and reads until the server closes. from: the local address to call from
// (any address of 127/8 works on loopback).
HttpResult RawRequest(quint16 port, const QByteArray& request,
                      const QHostAddress& from = QHostAddress());
// A GET of the target, as sent (no encoding added). The Host header names 127.0.0.1 and the
// port unless given.
HttpResult Get(quint16 port, const QByteArray& target, const QHostAddress& from = QHostAddress(),
               const QByteArray& host = QByteArray());

// The scrambled form a client sends for a typed password.
QByteArray Scrambled(const QString& typed);

class TestService {
public:
    explicit TestService(const QString& contentDir = QString(), int headTimeoutMs = 15000);
    ~TestService();

    quint16 port() const { return m_port; }
    QString dataDir() const { return m_data.path(); }
    void setNow(qint64 seconds) { m_now = seconds; }
    qint64 now() const { return m_now; }
    // Runs on the server's thread, where the store lives.
    void withStore(const std::function<void(service::Store&)>& f);

    HttpResult get(const QByteArray& target, const QHostAddress& from = QHostAddress()) const
    {
        return Get(m_port, target, from);
    }
    // Registers through /register.asp and logs in through /login.asp from the given address.
    void registerUser(const QByteArray& name, const QString& password);
    void login(const QByteArray& name, const QString& password,
               const QByteArray& reportedAddress = "10.0.0.1",
               const QHostAddress& from = QHostAddress());

private:
    void inThread(const std::function<void()>& f);

    QTemporaryDir m_data;
    QThread m_thread;
    QObject* m_context = nullptr;
    std::unique_ptr<service::Store> m_store;
    std::unique_ptr<service::Service> m_service;
    std::unique_ptr<service::HttpServer> m_server;
    std::atomic<qint64> m_now{1'700'000'000};
    quint16 m_port = 0;
};

#pragma once
// The stand-in service as a child process on an ephemeral loopback port, with a data folder of
// its own, for tests that talk to it over HTTP.
#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class ServiceProcess {
public:
    ServiceProcess();
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Starts it and waits for the line naming its port; false when it did not come.
    // extraArgs go on its command line (such as "--content", DIR).
    bool start(const QStringList& extraArgs = {});
    // Runs "orvik-service accounts --data DIR ARGS"; true when it succeeded.
    bool accounts(const QStringList& args);
    quint16 port() const { return m_port; }
    QString hostPort() const { return QStringLiteral("127.0.0.1:") + QString::number(m_port); }
    // The paths requested since the start or the last clearRequests, in order
    // ("/login.asp", "/images/orvik/ads.idx", ...).
    QStringList requests();
    void clearRequests();

    static QString program();

private:
    QTemporaryDir m_data;
    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_output;
    qsizetype m_seen = 0;
};

#pragma once
// POP3 servers for tests: a real dovecot-pop3d with a private configuration, and a scripted
// peer on loopback that answers each command as a test table says.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <thread>

class QTcpServer;
class QTcpSocket;

namespace platform {

// Puts the calling process (call it from the main thread, before the threads it needs) into a
// network namespace of its own with loopback up, so a test may use any port. Root only; false
// when it cannot.
bool EnterPrivateNetwork();

// dovecot-pop3d in the foreground on 127.0.0.1:port, with its users, maildirs, state and log in
// a folder of its own. Mail processes run as nobody. After a refused log-in dovecot delays the
// next log-in from the same address by a few seconds.
class DovecotServer {
public:
    DovecotServer();
    ~DovecotServer();
    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    static bool Available();
    bool start(quint16 port);
    quint16 port() const { return m_port; }

    // Users and their mailboxes; a mailbox is made afresh (empty) by setUser.
    void setUser(const QByteArray& name, const QByteArray& password);
    void addMessage(const QByteArray& user, const QByteArray& message);
    // Messages in the mailbox now (new and seen).
    int messageCount(const QByteArray& user) const;
    QByteArray log() const;

    // The one server of a test program, on port in a network namespace the program enters for
    // it; null when that cannot be (not root, no dovecot). Stopped by StopShared.
    static DovecotServer* Shared(quint16 port);
    static void StopShared();

private:
    QString userDir(const QByteArray& user) const;
    void writePasswd();

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QList<QPair<QByteArray, QByteArray>> m_users;
    int m_serial = 0;
};

// A relay on 127.0.0.1 in front of a local port, on a thread of its own (so a blocking client
// on the test's thread may use it), that keeps every byte its clients sent: the wire as the
// server behind it got it.
class RecordingProxy {
public:
    explicit RecordingProxy(quint16 target);
    ~RecordingProxy();
    RecordingProxy(const RecordingProxy&) = delete;
    RecordingProxy& operator=(const RecordingProxy&) = delete;

    quint16 port() const { return m_port; }
    QByteArray clientBytes() const;

private:
    void run();

    int m_listener = -1;
    quint16 m_port = 0;
    quint16 m_target;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QByteArray m_sent;
    std::thread m_thread;
};

// A POP3 server in a test's hands, on 127.0.0.1 and a free port, served by the thread that
// made it (whose event loop must run while a client talks to it). It greets, refuses CAPA (so
// clients log in with USER and PASS), accepts any user and password, answers QUIT, and answers
// other commands from its table by the command's first word.
class ScriptedPop3Peer : public QObject {
public:
    // What a command gets.
    struct Answer {
        QByteArray bytes;     // sent as it stands (line ends included)
        bool silent = false;  // nothing at all
        bool endless = false; // bytes, then header lines without end
    };

    ScriptedPop3Peer();
    ~ScriptedPop3Peer() override;

    quint16 port() const;
    // The answer to a command whose first word (upper case) is word, or to "TOP n" when word
    // is "TOP n".
    void answer(const QByteArray& word, const Answer& answer);
    void refuseLogin(bool refuse) { m_refuseLogin = refuse; }
    // Every command received, in order, across connections.
    QList<QByteArray> commands() const { return m_commands; }

private:
    void onConnection();
    void onLine(QTcpSocket* socket, const QByteArray& line);

    QTcpServer* m_server;
    QHash<QByteArray, Answer> m_answers;
    QList<QByteArray> m_commands;
    bool m_refuseLogin = false;
};

} // namespace platform

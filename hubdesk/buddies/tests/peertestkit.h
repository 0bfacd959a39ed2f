#pragma once
// Test helpers of the peer link: raw TCP peers on loopback that speak the wire by hand, a
// buddy's listening port standing in for his PipeServer, the stand-in service as a child
// process, and a signed-on user "bob" whose PeerLink listens on a free loopback port.
#include "peerlink.h"

#include "linesocket.h"
#include "scriptedboxes.h"
#include "serviceprocess.h"
#include "suitedirs.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace peertest {

// One end of a TCP connection driven by the test: lines go out with CR LF, lines come in
// without it. Every wait serves the event loop, so the client under test runs meanwhile.
class RawPeer {
public:
    // Connects to 127.0.0.1:port (from the address from, when given) and waits (bounded)
    // until connected.
    explicit RawPeer(quint16 port, const QHostAddress& from = QHostAddress());
    // An accepted connection.
    explicit RawPeer(QTcpSocket* accepted);
    // Connects from the address from without turning the event loop, so the client under test
    // takes it only later, together with whatever else came meanwhile.
    static std::unique_ptr<RawPeer> behindTheEventLoop(quint16 port, const QHostAddress& from);
    ~RawPeer();

    bool isConnected() const;
    void send(const QByteArray& line);
    // Bytes as they are, without a line end.
    void sendRaw(const QByteArray& bytes);
    // The next line without its CR LF, or nothing within ms.
    std::optional<QByteArray> readLine(int ms = 5000);
    // True when no line arrives within ms.
    bool silentFor(int ms);
    bool waitForDisconnect(int ms = 5000);
    void close();

private:
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_buffer;
};

// A buddy's listening port: what the client under test calls.
class FakeBuddy {
public:
    FakeBuddy();
    quint16 port() const { return m_server.serverPort(); }
    // The next connection that comes in within ms, or null.
    RawPeer* waitForCaller(int ms = 5000);
    int callers() const { return int(m_callers.size()); }

private:
    QTcpServer m_server;
    std::vector<std::unique_ptr<RawPeer>> m_callers;
    qsizetype m_taken = 0;
};

// The stand-in service with a data folder of its own, on a free loopback port.
// Logs name in on the service over HTTP, reporting address as his; true when the answer is
// "success".
bool LogInOn(const ServiceProcess& service, const QString& name, const QString& password,
             const QString& address);

// What the peer link handed to the later parts of the client, one line each:
// "all <line>" (every plug-in), "plugin <pid> <line>", "copy <line>", "note <sender> <a> <b>",
// "request <mode> <buddy> <param1> <param2>", "chat <key> <text>", "sendfile <sender> <path>
// <port>", "strip <name> on|off". Bytes are shown through the suite's code page.
struct Recorder {
    QStringList events;
    QList<hubdesk::PeerRequest> requests;
    QStringList chatWindows;
    QSet<QString> plugins;
    QStringList offers; // "sender|path"
    bool dialogs = true;

    void attach(hubdesk::PeerLink& link);
    QStringList take();
};

// A byte of the wire as text, the way Recorder shows it.
QString Byte(int value);

// bob, signed on and logged in, with his contact files, and his PeerLink listening on a free
// loopback port. Message boxes are scripted: an unexpected one fails the test.
class PeerFixture : public ::testing::Test {
protected:
    PeerFixture();
    ~PeerFixture() override;

    // A contact file in bob's folder, then a fresh load of the list.
    void addContact(const QString& name, const QByteArray& friendKeys = {});
    QString contactPath(const QString& name) const;
    QString contactValue(const QString& name, const QString& key) const;
    hubdesk::Tbuddy* buddy(const QString& name) { return link->Model().FindBuddy(name); }
    hubdesk::BuddyModel& model() { return link->Model(); }

    quint16 port() const { return server.port(); }
    // A connection that has said hello; the answer is not read.
    std::unique_ptr<RawPeer> hello(const QString& sender, const QString& callee = QStringLiteral("bob"),
                                   const QString& email = {});
    // A listed buddy online on a connection of his own (his hello accepted).
    std::unique_ptr<RawPeer> online(const QString& name);
    // Sends a ping from sender with a marker and waits until its copy for the plug-ins is
    // seen: every line sent before it on that connection has been processed by then. The
    // marker's copy is taken out of the events.
    bool drain(RawPeer& peer, const QString& sender);
    // A line from sender built the way the peer's client builds it.
    static QByteArray line(const QString& command, const QString& sender, const QString& a = {},
                           const QString& b = {});

    SuiteDirs dirs;
    platform::ScriptedBoxes boxes;
    platform::LineServer server;
    std::unique_ptr<hubdesk::PeerLink> link;
    Recorder events;
};

} // namespace peertest

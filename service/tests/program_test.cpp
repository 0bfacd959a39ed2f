// The real program: its command line, the account command, and that a stored eNote survives
// a kill.
#include "httpclient.h"
#include "printers.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// ctest names the program folder; run by hand, the test finds it beside its own folder.
QString program()
{
    QString dir = qEnvironmentVariable("ORVIK_BIN_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    return dir + QStringLiteral("/orvik-service");
}

// A code of -1 means that the program did not start, crashed or ran out of time, so it cannot be
// mistaken for the codes 0, 1 and 2 that the tests expect.
struct RunResult {
    int code = -1;
    QByteArray out, err;
};

RunResult run(const QStringList& args)
{
    QProcess p;
    p.start(program(), args);
    RunResult r;
    // A program that wrongly accepts its command line and starts serving would never end by
    // itself. The limit turns that into a failed check after 15 seconds.
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

RunResult accounts(const QString& data, const QStringList& args)
{
    return run(QStringList{QStringLiteral("accounts"), QStringLiteral("--data"), data} + args);
}

// The service as a child process on an ephemeral loopback port.
class Running {
public:
    explicit Running(const QString& data, const QStringList& extra = {})
    {
        // Port 0 lets the system pick a free one, so tests can run side by side; the number is
        // learned from the program's output.
        m_process.start(program(), QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                               QStringLiteral("--data"), data} + extra);
        QByteArray line;
        // Output may come in pieces, so it is gathered up to the first line end. If the program
        // exits or stays silent for 10 seconds the loop stops and the port remains 0, which the
        // tests check before going on.
        while (!line.contains('\n') && m_process.waitForReadyRead(10000))
            line += m_process.readAllStandardOutput();
        const QByteArray prefix = "orvik-service: listening on 127.0.0.1:";
        if (line.startsWith(prefix))
            m_port = static_cast<quint16>(line.mid(prefix.size()).trimmed().toUInt());
    }
    ~Running()
    {
        // Also covers a test that returned early on a failed ASSERT, so no child is left holding
        // the port and the data folder.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    quint16 port() const { return m_port; }
    HttpResult get(const QByteArray& target) const { return Get(m_port, target); }
    void kill()
    {
        // On Unix this is SIGKILL, which the program cannot catch, so it gets no chance to save
        // anything. Waiting for the end makes sure the old process is gone before another opens
        // the same folder.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace

TEST(Program, AccountCommandAddsDisablesAndLists)
{
    QTemporaryDir data;
    EXPECT_EQ(accounts(data.path(), {"add", "alice", "Secret"}).code, 0);
    EXPECT_EQ(accounts(data.path(), {"add", "bob", "pw"}).code, 0);
    // Differs from "alice" only in letter case, and both have the same name key, so the add must
    // be refused.
    const RunResult taken = accounts(data.path(), {"add", "ALICE", "x"});
    EXPECT_EQ(taken.code, 1);
    EXPECT_TRUE(taken.err.contains("taken")) << taken.err.constData();
    // These three are well formed but refused for their values: a space in the name, a blank
    // password and one of sixteen characters. Such refusals give 1, while a malformed command line
    // gives 2.
    EXPECT_EQ(accounts(data.path(), {"add", "bad name", "x"}).code, 1);
    EXPECT_EQ(accounts(data.path(), {"add", "carol", " "}).code, 1);
    EXPECT_EQ(accounts(data.path(), {"add", "carol", "sixteen-letters!"}).code, 1);
    EXPECT_EQ(accounts(data.path(), {"disable", "bob"}).code, 0);
    EXPECT_EQ(accounts(data.path(), {"disable", "nobody"}).code, 1);
    // Comparing the whole output also shows that the refused adds left no row for carol and that a
    // disabled account is still listed.
    EXPECT_EQ(accounts(data.path(), {"list"}).out,
              "alice\tenabled\t-\t-\t0\nbob\tdisabled\t-\t-\t0\n");
    EXPECT_EQ(accounts(data.path(), {"enable", "bob"}).code, 0);
    EXPECT_TRUE(accounts(data.path(), {"list"}).out.contains("bob\tenabled"));

    EXPECT_EQ(accounts(data.path(), {}).code, 2);
    EXPECT_EQ(accounts(data.path(), {"rename", "a", "b"}).code, 2);
    EXPECT_EQ(accounts(data.path(), {"add", "only-name"}).code, 2);
    // Goes through run() because accounts() adds --data, whose absence is the point here.
    EXPECT_EQ(run({"accounts", "list"}).code, 2);
}

TEST(Program, RefusesABadCommandLine)
{
    QTemporaryDir data;
    // Each entry must be turned down before the service starts listening. 99999 lies above 65535,
    // the highest port number.
    const QStringList bad[] = {
        {},                                                  // no --data
        {"--data", data.path(), "--listen", "nowhere"},
        {"--data", data.path(), "--listen", "127.0.0.1:99999"},
        {"--data", data.path(), "--listen", "::1:80"},       // an IPv6 address needs brackets
        {"--data", data.path(), "--presence-minutes", "0"},
        {"--data", data.path(), "--unknown"},
    };
    for (const QStringList& args : bad)
        EXPECT_EQ(run(args).code, 2) << args.join(' ').toStdString();
    // The command line is well formed here and only the folder is missing, so the code is 1
    // instead of 2.
    EXPECT_EQ(run({"--data", data.path(), "--content", data.filePath("missing")}).code, 1);
}

TEST(Program, TheAccountCommandWorksBesideARunningService)
{
    QTemporaryDir data;
    // Declared after the folder and so destroyed first, which ends the service before its data is
    // removed.
    Running service(data.path());
    ASSERT_NE(service.port(), 0);
    // Added while the service already has the file open, so the log-in below succeeds only if the
    // service sees rows written by another process.
    EXPECT_EQ(accounts(data.path(), {"add", "alice", "Secret"}).code, 0);
    // The account was added with "Secret" and logs in with "secret", so the letter case of a
    // password must not matter.
    const QByteArray login = "/login.asp?Login=alice&Password=" + Scrambled("secret") +
                             "&IPAddress=10.1.1.1&publickey=orvik&RASType=3&version=1.0";
    EXPECT_EQ(service.get(login).body, "success\r\n");
    // Now the other direction: the command reads the presence that the service has just written,
    // with the address sent as IPAddress.
    EXPECT_TRUE(accounts(data.path(), {"list"}).out.startsWith("alice\tenabled\t10.1.1.1\t"));
    EXPECT_EQ(accounts(data.path(), {"disable", "alice"}).code, 0);
    // The same request as before, so only the change made by the other process can alter the
    // answer.
    EXPECT_EQ(service.get(login).body, "disabled\r\n");
    // The default content host is the suite's own.
    EXPECT_EQ(service.get("/images/orvik/engines.inf").status, 200);

    // A second service cannot take the same port.
    QTemporaryDir other;
    // It gets a data folder of its own, so the port is the only thing the two services compete
    // for.
    EXPECT_EQ(run({"--data", other.path(), "--listen",
                   "127.0.0.1:" + QString::number(service.port())}).code, 1);

    // SIGTERM ends it cleanly.
    service.process().terminate();
    ASSERT_TRUE(service.process().waitForFinished(5000));
    // A process ended by the signal itself would report CrashExit, so NormalExit shows that the
    // program handled it and returned.
    EXPECT_EQ(service.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.process().exitCode(), 0);
}

TEST(Program, AStoredENoteSurvivesAKill)
{
    QTemporaryDir data;
    ASSERT_EQ(accounts(data.path(), {"add", "alice", "pw"}).code, 0);
    ASSERT_EQ(accounts(data.path(), {"add", "bob", "pw"}).code, 0);
    {
        Running service(data.path());
        ASSERT_NE(service.port(), 0);
        ASSERT_EQ(service.get("/login.asp?Login=alice&Password=" + Scrambled("pw") +
                              "&IPAddress=10.1.1.1&publickey=&RASType=1&version=1.0")
                      .body,
                  "success\r\n");
        // The literal is split after \xB6 because a hex escape takes in every hex digit that
        // follows, and the 1 of the date would become part of it.
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(service.get("/notein.asp?to=bob&From=alice&message=note%20" +
                                  QByteArray::number(i) + "&Link=x\xB6" "1/1/2025%201:00:00%20AM")
                          .body,
                      "success\r\n");
        // Killed the moment the last answer is in: nothing may be left uncommitted.
        service.kill();
    }
    // Opens the same folder after the kill, so whatever it returns must have come from the file.
    Running again(data.path());
    ASSERT_NE(again.port(), 0);
    QByteArray expected;
    for (int i = 0; i < 5; ++i)
        expected += "alice\xB6note " + QByteArray::number(i) + "\xB6x\xB6" "1/1/2025 1:00:00 AM\r\n";
    // Notes must come back in the order sent, 0 to 4, with the bytes of the link field unchanged
    // and a closing "end" line.
    EXPECT_EQ(again.get("/getnotes.asp?UserID=bob&Password=" + Scrambled("pw")).body,
              expected + "end\r\n");
}

// A suite on one machine reaches the service over loopback but must learn an address others
// can reach it by.
TEST(ServiceProgram, LoopbackCallersCanBeToldAnotherAddress)
{
    QTemporaryDir data;
    {
        // The inner block ends this service before the next run uses the same folder.
        Running told(data.path(), {QStringLiteral("--loopback-caller-address"), QStringLiteral("10.9.8.7")});
        ASSERT_NE(told.port(), 0);
        EXPECT_EQ(told.get("/IPrequest.asp").body, "10.9.8.7\r\n");
    }
    const RunResult bad = run({QStringLiteral("--data"), data.path(),
                               QStringLiteral("--loopback-caller-address"), QStringLiteral("nowhere")});
    EXPECT_EQ(bad.code, 2);
    // The message must name the option, so that the user can tell which argument was refused.
    EXPECT_TRUE(bad.err.contains("--loopback-caller-address")) << bad.err.constData();
}

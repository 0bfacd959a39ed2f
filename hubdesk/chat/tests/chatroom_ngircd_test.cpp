// The room window against a real ngircd on 127.0.0.1:7000, with scripted IRC clients beside
// it. Runs only inside a network namespace of its own (see chatroom.cmake), so the port is
// free whatever else runs; skips elsewhere, or without root or ngircd.
#include "roomfixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

using namespace hubdesk;
using namespace hubdesk::chattest;

namespace {

// A plain IRC client, made an operator without flood control. Answers PINGs.
class IrcClient {
public:
    explicit IrcClient(const QByteArray& nick)
        : m_nick(nick)
    {
        // A PING is answered and not recorded; all other lines are kept for the whole life of the
        // client. mid(5) drops "PING " and leaves the token to send back.
        QObject::connect(&m_client, &platform::LineClient::lineReceived, [this](platform::LineSocket* s, const QByteArray& line) {
            if (line.startsWith("PING "))
                s->writeLine("PONG " + line.mid(5));
            else
                lines.append(line);
        });
    }

    bool logIn()
    {
        m_client.setConnectTimeoutMs(3000);
        m_client.connectToHost(QStringLiteral("127.0.0.1"), 7000);
        if (!QTest::qWaitFor([&] { return m_client.isConnected(); }, 3000))
            return false;
        for (const QByteArray& l : QList<QByteArray>{"PASS ann@example.org", "NICK " + m_nick, "USER " + m_nick + " 0 * :" + m_nick})
            m_client.writeLine(l);
        // 376 ends the message of the day, which the server sends because startServer configures a
        // MotdPhrase. The blanks around the number keep it from matching inside a longer word.
        if (!waitFor(" 376 "))
            return false;
        m_client.writeLine("OPER op oppass");
        // The mode needs operator rights, so it follows OPER. The wait below is for 381, the
        // answer to OPER, not for an answer to this line.
        m_client.writeLine("MODE " + m_nick + " +F");
        return waitFor(" 381 ");
    }

    void send(const QByteArray& line) { m_client.writeLine(line); }

    // Waits for a line holding part; true when one came.
    bool waitFor(const QByteArray& part, int ms = 5000)
    {
        // The search starts at the first line ever received, so a line that came earlier counts as
        // well. Waiting twice for the same part returns at once the second time.
        return QTest::qWaitFor([&] { return find(part) >= 0; }, ms);
    }
    qsizetype find(const QByteArray& part) const
    {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines.at(i).contains(part))
                return i;
        return -1;
    }
    // Every line came in before a PONG to this client's own PING.
    void sync()
    {
        // The counter makes each token new, as an old PONG in lines would otherwise satisfy the
        // wait. The server answers in order on one connection, so what it sent this client before
        // the PONG has been read by then.
        const QByteArray token = "sync" + QByteArray::number(++m_syncs);
        m_client.writeLine("PING :" + token);
        EXPECT_TRUE(waitFor(token));
    }
    bool connected() const { return m_client.isConnected(); }

    QList<QByteArray> lines;

private:
    QByteArray m_nick;
    platform::LineClient m_client;
    int m_syncs = 0;
};

class NgircdRoom : public ChatFixture {
protected:
    QTemporaryDir dir;
    QProcess server;

    void SetUp() override
    {
        // Runs before the skips because TearDown also runs for a skipped test and undoes this
        // set-up.
        ChatFixture::SetUp();
        if (qEnvironmentVariableIsEmpty("ORVIK_OWN_NETNS"))
            GTEST_SKIP() << "runs only in its own network namespace (ctest test room_ngircd)";
        if (geteuid() != 0 || QStandardPaths::findExecutable("ngircd", {"/usr/sbin", "/usr/bin"}).isEmpty())
            GTEST_SKIP() << "needs root and ngircd";
        ChatRoom::InstallHooks();
    }

    void TearDown() override
    {
        ChatFixture::TearDown();
        // A skipped test never started the server. In the others the windows are gone by now, so
        // they do not see the server stop.
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished(3000);
        }
    }

    void startServer()
    {
        const QString conf = dir.filePath("ngircd.conf");
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The password is the one the clients send with PASS. Several clients share one address,
        // hence no limit per address. A nickname length of 24 has room for "orvik_user" and a
        // four-digit number, 14 characters. The short ping times let a test outlast a full ping
        // round.
        f.write("[Global]\nName = irc.test\nInfo = Orvik test\nListen = 127.0.0.1\nPorts = 7000\n"
                "MotdPhrase = Welcome\nPassword = ann@example.org\n"
                "[Limits]\nMaxConnectionsIP = 0\nMaxNickLength = 24\nPingTimeout = 5\nPongTimeout = 5\n"
                "[Options]\nPAM = no\nIdent = no\nDNS = no\n"
                "[Operator]\nName = op\nPassword = oppass\n");
        f.close();
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.setStandardOutputFile(dir.filePath("ngircd.log"));
        // With -n the server stays in the foreground, so this QProcess remains its parent and
        // terminate() reaches it.
        server.start(QStandardPaths::findExecutable("ngircd", {"/usr/sbin", "/usr/bin"}), {"-n", "-f", conf});
        ASSERT_TRUE(server.waitForStarted(3000));
        platform::LineClient probe;
        // A started process need not be listening yet. The probe tries again about every 50 ms
        // until a connection is accepted, then closes so that it does not stay behind as an extra
        // client.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            if (!probe.isConnected())
                probe.connectToHost(QStringLiteral("127.0.0.1"), 7000);
            QTest::qWait(50);
            return probe.isConnected();
        }, 5000));
        probe.close();
    }

    TForm14* openLobby()
    {
        const QString u = QStringLiteral("orvik:chatroom?server=127.0.0.1&port=7000&name=Lobby&defaultRoom=lobby");
        return open(u, RoomStart(u), ChatRole::Room);
    }

    static bool joined(TForm14* w, int persons)
    {
        return QTest::qWaitFor([&] { return w->Panel2->text() == QStringLiteral("Persons (%1)").arg(persons)
                                            && w->windowTitle() == "Orvik Onsite - Lobby"; }, 8000);
    }
};

} // namespace

TEST_F(NgircdRoom, JoinsTalksWhispersAndEndsOnlyOnItsOwnKick)
{
    startServer();
    IrcClient bob("bob");
    ASSERT_TRUE(bob.logIn());
    bob.send("JOIN #lobby");
    // 366 ends the names list, so bob is in the channel before the window opens. As the first to
    // join he becomes its operator, which gives "@bob" and lets him kick later.
    ASSERT_TRUE(bob.waitFor(" 366 "));

    TForm14* w = openLobby();
    ASSERT_TRUE(joined(w, 2)) << w->Panel2->text().toStdString() << " " << w->windowTitle().toStdString();
    EXPECT_EQ(w->StatusText(), "Room \"lobby\"");
    EXPECT_EQ(w->Persons(), (QStringList{"@bob", "orvik_user"}));
    ASSERT_TRUE(bob.waitFor(":orvik_user!"));

    bob.send("PRIVMSG #lobby :hello there, room");
    bob.send("PRIVMSG orvik_user :only for you");
    bob.send("PRIVMSG #lobby :{\\rtf1 \\b x}");
    // Waiting for the last of the three texts is enough: the server passes on one sender's lines
    // in order.
    EXPECT_TRUE(QTest::qWaitFor([&] { return transcript(w).contains("{\\rtf1 \\b x}"); }, 5000));
    EXPECT_TRUE(transcript(w).contains("bob says \"hello there, room\""));
    EXPECT_TRUE(transcript(w).contains("<PRIVATE MESSAGE from bob> says \"only for you\""));
    EXPECT_TRUE(transcript(w).contains("bob says \"{\\rtf1 \\b x}\""));

    // A long text with blanks arrives whole, in pieces that each keep their blanks.
    QString longText;
    while (longText.size() < 500)
        longText += QStringLiteral("piece %1, ").arg(longText.size());
    longText.truncate(500);
    // 500 characters do not fit one IRC line: "PRIVMSG #lobby :" takes 16 and the line end 2,
    // together 518 against a limit of 512.
    ASSERT_TRUE(ChatWindowHooks().SendRoomText(w, longText));
    QByteArray arrived;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Built anew from all of bob's lines on each poll, otherwise pieces already counted would
        // be added again. The 17 skipped characters are " PRIVMSG #lobby :" with its leading
        // blank.
        arrived.clear();
        for (const QByteArray& l : bob.lines)
            if (l.startsWith(":orvik_user!") && l.contains(" PRIVMSG #lobby :"))
                arrived += l.mid(l.indexOf(" PRIVMSG #lobby :") + 17);
        return arrived.size() >= longText.size();
    }, 5000));
    EXPECT_EQ(arrived, longText.toLatin1());

    // A whisper reaches its target only.
    IrcClient carol("carol");
    ASSERT_TRUE(carol.logIn());
    carol.send("JOIN #lobby");
    ASSERT_TRUE(carol.waitFor(" 366 "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->Persons().contains("carol"); }, 5000));
    // The list entry carries the operator's "@", while the whisper below has to go out to plain
    // "bob".
    w->ListBox1->setCurrentRow(int(w->Persons().indexOf("@bob")));
    w->memo3->setPlainText("psst, bob only");
    w->SpeedButton10->click();
    EXPECT_TRUE(bob.waitFor(" PRIVMSG bob :psst, bob only"));
    // Looking for a text that must not come proves nothing until carol has caught up. Bob already
    // has the whisper, so a copy for carol would be in before her PONG.
    carol.sync();
    EXPECT_LT(carol.find("psst"), 0);

    // Another's kick leaves the list; ours ends the room.
    bob.send("KICK #lobby carol :not you");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->Persons().contains("carol"); }, 5000));
    EXPECT_TRUE(w->memo3->isEnabled());
    EXPECT_EQ(w->StatusText(), "Room \"lobby\"");
    bob.send("KICK #lobby orvik_user :behave");
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->StatusText() == "Disconnected"; }, 5000));
    // The exact comparison shows that a kick replaces the transcript, all earlier talk included,
    // with the room's name and the reason.
    EXPECT_EQ(transcript(w), "Lobby : behave");
    EXPECT_FALSE(w->memo3->isEnabled());
}

TEST_F(NgircdRoom, ATakenNicknameGetsANumberAndPingsKeepTheRoom)
{
    startServer();
    IrcClient taken("orvik_user");
    ASSERT_TRUE(taken.logIn());
    taken.send("JOIN #lobby");
    ASSERT_TRUE(taken.waitFor(" 366 "));

    TForm14* w = openLobby();
    ASSERT_TRUE(joined(w, 2));
    // One to four digits without a leading zero, which covers the numbers 1 to 1000 that the
    // window picks from.
    EXPECT_TRUE(QRegularExpression("^orvik_user([1-9][0-9]{0,3})$").match(w->Nick).hasMatch()) << w->Nick.toStdString();
    EXPECT_EQ(w->StatusPanels[2]->text(), w->Nick);

    // With PingTimeout 5 a client that ignored the PINGs would be gone after about 12 s.
    QTest::qWait(14000);
    EXPECT_EQ(w->StatusText(), "Room \"lobby\"");
    // The status text alone could be stale. A line that still arrives proves that both connections
    // outlived the ping rounds.
    taken.send("PRIVMSG #lobby :still there?");
    EXPECT_TRUE(QTest::qWaitFor([&] { return transcript(w).contains("orvik_user says \"still there?\""); }, 5000));
}

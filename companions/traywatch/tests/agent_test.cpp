#include "unit1.h"

#include "fakeaddressservice.h"
#include "inifile.h"
#include "printers.h"
#include "recorders.h"
#include "rendezvous.h"
#include "scriptedclient.h"
#include "suitedirs.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

using namespace traywatch;

namespace {

constexpr int kCheckTimeoutMs = 20000;

class AgentTest : public ::testing::Test {
protected:
    SuiteDirs dirs;
    FakeAddressService service;
    platform::ProgramRecorder programs;

    // hubdesk.ini names the program folder as the install folder, which holds servers.ini
    // naming our service and, when a speed is given, channels.ini.
    void installSuite(std::optional<int> speed = std::nullopt, QString host = {})
    {
        orvik::IniFile("hubdesk.ini").writeString("Main", "install", dirs.programDir());
        dirs.writeProgramFile("servers.ini",
                              "[servers]\r\n0=" + (host.isEmpty() ? service.host() : host).toLatin1() + "\r\n");
        if (speed)
            dirs.writeProgramFile("Channels.ini",
                                  "[Settings]\r\nConnectionSpeed=" + QByteArray::number(*speed) + "\r\n");
        else
            QFile::remove(dirs.programFile("Channels.ini"));
    }
    static QString localAddress()
    {
        return orvik::IniFile("hubdesk.ini").readString("MAIN", "localAddress", "<none>");
    }
    static void setLocalAddress(const QString& a)
    {
        orvik::IniFile("hubdesk.ini").writeString("Main", "localAddress", a);
    }
    static bool waitForCheck(const TForm1& form)
    {
        return QTest::qWaitFor([&] { return !form.CheckRunning; }, kCheckTimeoutMs);
    }
    static bool showsFrame(const TForm1& form, int frame)
    {
        TSystemTrayIcon* icon = form.TrayIcon();
        const QIcon& picture = frame == 0 ? icon->Icon() : icon->IconA();
        return icon->IsShown() && icon->ShownIcon().cacheKey() == picture.cacheKey();
    }
    static void click(TForm1& form, std::initializer_list<quint32> messages)
    {
        for (quint32 m : messages)
            form.TrayIcon()->CallbackHandler(TrayCallbackMessage, form.TrayIcon()->uID(), m);
    }
    static std::optional<qint64> sendCode(qint64 code, quint32 msg = platform::WM_USER_NOTIFY)
    {
        const auto agent = platform::FindWindow(AgentTitle);
        if (!agent)
            return std::nullopt;
        return platform::SendMessage(*agent, msg, 0, code, 5000);
    }
};

TEST_F(AgentTest, StartsOfflineWithItsIconAndTakesItsTitle)
{
    installSuite(3);
    auto previous = SetHostAddressLookup([] { return QString(); });
    setLocalAddress("10.1.1.1");
    TForm1 form;
    SetHostAddressLookup(previous);

    EXPECT_EQ(localAddress(), "0.0.0.0");
    EXPECT_TRUE(showsFrame(form, 0));
    EXPECT_EQ(form.TrayIcon()->Hint(), "Orvik®");
    EXPECT_FALSE(form.isVisible());
    EXPECT_NE(TrayImage(0).pixmap(16, 16).toImage(), TrayImage(1).pixmap(16, 16).toImage());
    const auto agent = platform::FindWindow(AgentTitle);
    ASSERT_TRUE(agent.has_value());
    EXPECT_EQ(agent->rank, platform::RankWindow);
    EXPECT_EQ(form.windowTitle(), AgentTitle);

    QStringList items;
    for (QAction* a : form.PopupMenu1->actions())
        items << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items, QStringList({"&Sign On", "-", "Copy &Address", "-", "E&xit"}));
}

// The address request's answers that are no usable address: nothing is announced and nothing
// started, whether a main client runs or not, and localAddress says "0.0.0.0".
TEST_F(AgentTest, RepliesWithoutAUsableAddressLeaveItOffline)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool refused;
    };
    const Case cases[] = {
        {"loopback", 200, "127.0.0.1\r\n", false},
        {"no address", 200, "0.0.0.0", false},
        {"blank", 200, "", false},
        {"blank first line", 200, "\r\n10.0.0.1\r\n", false},
        {"error page", 200, "<html><body>Server busy, try later</body></html>", false},
        {"HTTP 404", 404, "10.0.0.1\r\n", false},
        {"HTTP 500", 500, "10.0.0.1\r\n", false},
        {"refused", 200, "10.0.0.1\r\n", true},
    };
    for (const Case& c : cases) {
        for (const bool clientRuns : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (clientRuns ? ", client runs" : ", no client"));
            installSuite(1, c.refused ? QString("127.0.0.1:%1").arg(FakeAddressService::refusedPort())
                                      : QString());
            service.setReply(c.status, c.body);
            service.requests.clear();
            programs.clear();
            setLocalAddress("10.1.1.1");
            std::optional<ScriptedClient> client;
            if (clientRuns)
                client.emplace();

            TForm1 form;
            ASSERT_TRUE(waitForCheck(form));
            EXPECT_EQ(service.requests.size(), c.refused ? 0 : 1);
            EXPECT_FALSE(form.AgentOnline);
            EXPECT_EQ(localAddress(), "0.0.0.0");
            EXPECT_TRUE(programs.starts().isEmpty());
            if (client) {
                EXPECT_TRUE(client->received.isEmpty());
            }
            EXPECT_TRUE(showsFrame(form, 0));
            EXPECT_EQ(form.TrayIcon()->Hint(), "Orvik®");
            EXPECT_TRUE(form.SignOn1->isEnabled());
        }
    }
}

TEST_F(AgentTest, AGoodReplyIsRecordedThenSentToTheRunningClient)
{
    installSuite();
    service.setReply(200, "10.77.0.11\r\nanything else\r\n");
    ScriptedClient client;
    TForm1 form;
    ASSERT_TRUE(waitForCheck(form));

    EXPECT_EQ(service.requests, QStringList({"GET /IPrequest.asp HTTP/1.1"}));
    EXPECT_EQ(SuiteDirs::readFile(dirs.programFile("address.inf")), "10.77.0.11\r\nanything else\r\n");
    // Sent, so the code arrived before the check ended, with the address already written.
    EXPECT_EQ(client.received, QList<ReceivedCode>({{1, "10.77.0.11"}}));
    EXPECT_EQ(localAddress(), "10.77.0.11");
    EXPECT_TRUE(form.AgentOnline);
    EXPECT_FALSE(form.SignOn1->isEnabled());
    EXPECT_TRUE(showsFrame(form, 1));
    EXPECT_EQ(form.TrayIcon()->Hint(), "Orvik® - 10.77.0.11");
    EXPECT_TRUE(programs.starts().isEmpty());
}

TEST_F(AgentTest, AGoodReplyWithoutAClientStartsItFromTheInstallFolder)
{
    installSuite();
    service.setReply(200, "10.77.0.11");
    QStringList started;
    QString addressAtStart;
    auto previous = platform::SetProgramStarter([&](const QString& program, const QStringList& args) {
        started << program + "|" + args.join(' ');
        addressAtStart = localAddress();
        return true;
    });
    TForm1 form;
    const bool checked = waitForCheck(form);
    platform::SetProgramStarter(previous);
    ASSERT_TRUE(checked);
    EXPECT_EQ(started, QStringList({dirs.programFile("hubdesk") + "|"}));
    EXPECT_EQ(addressAtStart, "10.77.0.11");
}

TEST_F(AgentTest, WithoutAnInstallFolderItAsksNothingAndStartsNothing)
{
    dirs.writeProgramFile("servers.ini", "[servers]\r\n0=" + service.host().toLatin1() + "\r\n");
    service.setReply(200, "10.77.0.11");
    setLocalAddress("10.1.1.1");
    TForm1 form;
    ASSERT_TRUE(waitForCheck(form));
    EXPECT_TRUE(service.requests.isEmpty());
    EXPECT_EQ(localAddress(), "0.0.0.0");
    EXPECT_FALSE(form.AgentOnline);

    click(form, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
    form.SignOn1->trigger();
    EXPECT_TRUE(programs.starts().isEmpty());
}

TEST_F(AgentTest, ConnectionSpeedDecidesWhetherTheServiceIsAsked)
{
    struct Case {
        std::optional<int> speed;
        bool asksService;
    };
    const Case cases[] = {
        {std::nullopt, true}, {0, true}, {1, true}, {2, true},
        {3, false}, {4, false}, {259, false}, {256, true},
    };
    service.setReply(200, "10.77.0.11");
    auto previous = SetHostAddressLookup([] { return QString("10.1.2.3"); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed ? c.speed.value() : -1);
        installSuite(c.speed);
        service.requests.clear();
        ScriptedClient client;
        TForm1 form;
        ASSERT_TRUE(waitForCheck(form));
        EXPECT_EQ(service.requests.size(), c.asksService ? 1 : 0);
        EXPECT_EQ(client.received,
                  QList<ReceivedCode>({{1, c.asksService ? "10.77.0.11" : "10.1.2.3"}}));
    }
    SetHostAddressLookup(previous);
}

TEST_F(AgentTest, TheOwnHostNameGivesTheAddressFromSpeedThree)
{
    struct Case {
        QString lookedUp;
        bool online;
        QString written;
    };
    const Case cases[] = {
        {"10.1.2.3", true, "10.1.2.3"},
        {"", false, "0.0.0.0"},
        {"127.0.0.1", false, "0.0.0.0"},
    };
    installSuite(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lookedUp.toStdString());
        auto previous = SetHostAddressLookup([&] { return c.lookedUp; });
        ScriptedClient client;
        TForm1 form;
        SetHostAddressLookup(previous);
        EXPECT_FALSE(form.CheckRunning); // the local check runs at once
        EXPECT_EQ(form.AgentOnline, c.online);
        EXPECT_EQ(localAddress(), c.written);
        EXPECT_EQ(client.codes(), c.online ? QList<qint64>({1}) : QList<qint64>());
    }

    // With the machine's real host name, still no request reaches the service.
    service.requests.clear();
    TForm1 form;
    ASSERT_TRUE(waitForCheck(form));
    EXPECT_TRUE(service.requests.isEmpty());
    const QString own = LookUpOwnAddress();
    EXPECT_EQ(localAddress(), IsUsableAddress(own) ? own : QString("0.0.0.0"));
}

TEST_F(AgentTest, Code6GoesOfflineSilentlyAndChecksAgain)
{
    installSuite();
    service.setReply(200, "10.77.0.11");
    ScriptedClient client;
    TForm1 form;
    ASSERT_TRUE(waitForCheck(form));
    ASSERT_EQ(client.codes(), QList<qint64>({1}));

    service.setReply(200, "10.77.0.12");
    service.setHolding(true);
    ASSERT_TRUE(sendCode(6).has_value());
    EXPECT_FALSE(form.AgentOnline);
    EXPECT_TRUE(form.CheckRunning);
    EXPECT_EQ(localAddress(), "0.0.0.0");
    EXPECT_TRUE(showsFrame(form, 0));
    // The hint and the menu keep what they showed.
    EXPECT_EQ(form.TrayIcon()->Hint(), "Orvik® - 10.77.0.11");
    EXPECT_FALSE(form.SignOn1->isEnabled());
    EXPECT_EQ(client.codes(), QList<qint64>({1})); // going offline this way is not announced

    // A code 6 while that check runs reloads the settings but asks no second time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() == 1; }, kCheckTimeoutMs));
    ASSERT_TRUE(sendCode(6).has_value());
    EXPECT_EQ(localAddress(), "0.0.0.0");
    service.release();
    ASSERT_TRUE(waitForCheck(form));
    EXPECT_EQ(service.requests.size(), 2);
    EXPECT_EQ(client.received, QList<ReceivedCode>({{1, "10.77.0.11"}, {1, "10.77.0.12"}}));
    EXPECT_TRUE(form.AgentOnline);
    EXPECT_TRUE(showsFrame(form, 1));
    EXPECT_EQ(form.TrayIcon()->Hint(), "Orvik® - 10.77.0.12");
}

// The main client shows its main window, and sends code 6, just while our code 1 is on its way
// to it: the announced result is spent, so the agent must check once more afterwards.
TEST_F(AgentTest, Code6WhileTheCode1IsBeingHandledChecksAgainAfterwards)
{
    for (const int speed : {1, 3}) {
        SCOPED_TRACE(speed);
        installSuite(speed);
        service.requests.clear();
        service.setReply(200, "10.77.0.11");
        QString lookedUp = "10.1.2.3";
        auto previous = SetHostAddressLookup([&] { return lookedUp; });
        ScriptedClient client;
        TForm1 form;
        ASSERT_TRUE(waitForCheck(form));
        ASSERT_EQ(client.codes(), QList<qint64>({1}));

        bool reacted = false;
        client.reaction = [&](qint64 code) {
            if (code != 1 || reacted)
                return;
            reacted = true;
            service.setReply(200, "10.77.0.12");
            lookedUp = "10.1.2.4";
            EXPECT_TRUE(sendCode(6).has_value());
        };
        ASSERT_TRUE(sendCode(6).has_value());
        const bool checked = QTest::qWaitFor(
            [&] { return client.received.size() >= 3 && !form.CheckRunning; }, kCheckTimeoutMs);
        SetHostAddressLookup(previous);
        ASSERT_TRUE(checked);
        const QString second = speed < 3 ? "10.77.0.12" : "10.1.2.4";
        EXPECT_EQ(client.received.size(), 3);
        EXPECT_EQ(client.received.last(), (ReceivedCode{1, second}));
        EXPECT_EQ(localAddress(), second);
        EXPECT_TRUE(form.AgentOnline);
        EXPECT_EQ(service.requests.size(), speed < 3 ? 3 : 0);
    }
}

TEST_F(AgentTest, OtherCodesAndMessagesAreIgnored)
{
    installSuite();
    service.setReply(200, "10.77.0.11");
    ScriptedClient client;
    TForm1 form;
    ASSERT_TRUE(waitForCheck(form));
    for (qint64 code : {1, -1, 12, 7, 0})
        ASSERT_TRUE(sendCode(code).has_value());
    ASSERT_TRUE(sendCode(6, platform::WM_USER).has_value());
    QTest::qWait(50);
    EXPECT_EQ(service.requests.size(), 1);
    EXPECT_TRUE(form.AgentOnline);
    EXPECT_EQ(localAddress(), "10.77.0.11");
}

TEST_F(AgentTest, LosingTheAddressWhileOnlineGoesOfflineAndTellsTheClient)
{
    installSuite();
    service.setReply(200, "10.77.0.11");
    std::optional<ScriptedClient> client(std::in_place);
    TForm1 form;
    ASSERT_TRUE(waitForCheck(form));

    // Another usable address while online is not announced, and localAddress stays.
    form.AgentAddress = "10.77.0.99";
    form.ApplyAddress();
    EXPECT_EQ(client->codes(), QList<qint64>({1}));
    EXPECT_EQ(localAddress(), "10.77.0.11");

    form.AgentAddress = "0.0.0.0";
    form.ApplyAddress();
    EXPECT_EQ(client->received, QList<ReceivedCode>({{1, "10.77.0.11"}, {-1, "0.0.0.0"}}));
    EXPECT_FALSE(form.AgentOnline);
    EXPECT_TRUE(form.SignOn1->isEnabled());
    EXPECT_TRUE(showsFrame(form, 0));
    EXPECT_EQ(form.TrayIcon()->Hint(), "Orvik® - offline");

    // Going offline with no client running sends nothing and starts nothing.
    client.reset();
    form.AgentOnline = true;
    form.AgentAddress = "";
    form.ApplyAddress();
    EXPECT_EQ(localAddress(), "0.0.0.0");
    EXPECT_TRUE(programs.starts().isEmpty());
}

class AgentTrayTest : public AgentTest {
protected:
    void SetUp() override
    {
        installSuite(3);
        m_previous = SetHostAddressLookup([] { return QString(); });
    }
    void TearDown() override { SetHostAddressLookup(m_previous); }
    HostAddressLookup m_previous;
};

TEST_F(AgentTrayTest, LeftReleaseAsksTheClientToToggleDocking)
{
    TForm1 form;
    click(form, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONUP}); // no client: nothing to tell
    ScriptedClient client;
    click(form, {WM_LBUTTONDOWN});
    EXPECT_TRUE(client.codes().isEmpty());
    click(form, {WM_LBUTTONUP, WM_RBUTTONUP});
    EXPECT_EQ(client.codes(), QList<qint64>({12}));
    EXPECT_TRUE(programs.starts().isEmpty());
}

TEST_F(AgentTrayTest, RightPressPopsTheMenuUp)
{
    TForm1 form;
    click(form, {WM_LBUTTONDOWN});
    EXPECT_FALSE(form.PopupMenu1->isVisible());
    click(form, {WM_RBUTTONDOWN});
    EXPECT_TRUE(form.PopupMenu1->isVisible());
    form.PopupMenu1->hide();
}

TEST_F(AgentTrayTest, DoubleClickSendsTwoTogglesThenBringsTheSignOnWindowForward)
{
    ScriptedClient client;
    ScriptedClient signOn(SignOnTitle);
    QSignalSpy signOnRaised(&signOn.endpoint(), &platform::WindowEndpoint::bringToFrontRequested);
    QSignalSpy clientRaised(&client.endpoint(), &platform::WindowEndpoint::bringToFrontRequested);
    TForm1 form;
    click(form, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
    EXPECT_EQ(client.codes(), QList<qint64>({12, 12}));
    EXPECT_TRUE(signOnRaised.count() == 1 || signOnRaised.wait(5000));
    EXPECT_EQ(clientRaised.count(), 0);
    EXPECT_TRUE(programs.starts().isEmpty());
}

TEST_F(AgentTrayTest, DoubleClickWithoutSignOnWindowBringsTheClientForward)
{
    ScriptedClient client;
    QSignalSpy clientRaised(&client.endpoint(), &platform::WindowEndpoint::bringToFrontRequested);
    TForm1 form;
    click(form, {WM_RBUTTONDBLCLK});
    EXPECT_TRUE(clientRaised.count() == 1 || clientRaised.wait(5000));
    EXPECT_TRUE(programs.starts().isEmpty());
}

TEST_F(AgentTrayTest, DoubleClickOrSignOnWithoutAClientStartsIt)
{
    TForm1 form;
    click(form, {WM_LBUTTONDBLCLK});
    form.SignOn1->trigger();
    EXPECT_EQ(programs.programNames(), QStringList({"hubdesk", "hubdesk"}));
    EXPECT_EQ(programs.starts().front().program, dirs.programFile("hubdesk"));
}

TEST_F(AgentTrayTest, CopyAddressAndExit)
{
    TForm1 form;
    QGuiApplication::clipboard()->setText("something else");
    form.IP->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "0.0.0.0");
    form.AgentAddress = "10.77.0.11";
    form.IP->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "10.77.0.11");

    QSignalSpy closed(&form, &TForm1::closed);
    form.Exit1->trigger();
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(AgentTest, AfterTheSessionEndsTheIconIsLeftAlone)
{
    installSuite();
    service.setReply(200, "10.77.0.11");
    ScriptedClient client;
    TForm1 form;
    ASSERT_TRUE(waitForCheck(form));
    form.QueryEndSession();
    EXPECT_EQ(form.TrayIcon(), nullptr);
    EXPECT_EQ(TSystemTrayIcon::TrayIconCount(), 0);

    // The agent goes on without it.
    ASSERT_TRUE(sendCode(6).has_value());
    ASSERT_TRUE(waitForCheck(form));
    form.AgentAddress = "0.0.0.0";
    form.ApplyAddress();
    EXPECT_EQ(client.codes(), QList<qint64>({1, 1, -1}));
}

} // namespace

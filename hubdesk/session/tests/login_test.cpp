// The log-in over HTTP: against the stand-in service for the service's own answers, and against
// a scripted server for answers the service never gives and for answers that come late.
#include "sessionfakes.h"

#include "session/connection.h"
#include "session/login.h"
#include "session/sessionstate.h"
#include "services/remoteupdate.h"

#include "httppeers.h"
#include "printers.h"
#include "recorders.h"
#include "scriptedboxes.h"

#include <QFile>
#include <QTest>
#include <QThread>

using namespace hubdesk;

namespace {

// One stand-in service for all tests here: alice (password "Secret") and bob, who is disabled.
class LoginWithService : public SessionTest {
protected:
    // Runs once, before the first test of the suite. A failed ASSERT returns from here at once, so
    // the service is not started over a half-made set of accounts.
    static void SetUpTestSuite()
    {
        service = new ServiceProcess;
        ASSERT_TRUE(service->accounts({"add", "alice", "Secret"}));
        ASSERT_TRUE(service->accounts({"add", "bob", "pw"}));
        ASSERT_TRUE(service->accounts({"disable", "bob"}));
        ASSERT_TRUE(service->start()) << "cannot start orvik-service";
    }
    static void TearDownTestSuite()
    {
        delete service;
        service = nullptr;
    }

    // Runs before each test. Clearing the request log lets a test compare the whole list from its
    // first entry. The log-in server and the content host are the same service, so both kinds of
    // request land in that one list, in order.
    LoginWithService()
    {
        service->clearRequests();
        configure(service->hostPort(), "http://" + service->hostPort());
    }

    bool programFileExists(const QString& name) const { return QFile::exists(dirs.programFile(name)); }

    static ServiceProcess* service;
};

ServiceProcess* LoginWithService::service = nullptr;

// A successful log-in starts the remote-update job, which fetches the sponsor list and pictures.
const QStringList RemoteUpdateRequests = {"/sponsers/orvik/ads.inf", "/sponsers/orvik/sponsor1.gif",
                                          "/sponsers/orvik/sponsor2.gif", "/sponsers/orvik/sponsor3.gif"};
// Waits up to 15 seconds for NavrelThread to become null, with events processed meanwhile. The
// job's fetches go to the same service as the log-in, so a test that compares or clears the
// request list must wait for them first.
bool RemoteUpdateEnded()
{
    return QTest::qWaitFor([] { return NavrelThread.isNull(); }, 15000);
}

} // namespace

TEST_F(LoginWithService, SuccessUnlocksTheWindowAndWelcomesTheUser)
{
    // The account was added as "Secret", but signOn lower-cases a password before encoding it, so
    // "secret" gives the same LoginPassword and is accepted.
    signOn("alice", "secret");
    WMUserNotify(NotifyConnectionUp, {});
    ASSERT_TRUE(waitForLoginEnd());
    ASSERT_TRUE(RemoteUpdateEnded());

    EXPECT_TRUE(LoggedIn);
    EXPECT_FALSE(LoggingIn);
    EXPECT_TRUE(Connected);
    EXPECT_FALSE(UpdateCheckPending);
    EXPECT_TRUE(view.heartbeat);
    // The whole list is compared, so an additional redraw or a second unlock fails as well. The
    // welcome must come after "Unlock", and the name in it is in capitals although "alice" was
    // sent.
    EXPECT_EQ(view.calls, QStringList({"Lock", "UpdateStatusLine", "Unlock", "UpdateStatusLine",
                                       "ChnName WELCOME \rALICE!", "UpdateStatusLine"}));
    // The ads index before the request, the two catalogues only after "success".
    EXPECT_EQ(service->requests(), QStringList({"/images/orvik/ads.idx", "/login.asp",
                                                "/images/orvik/engines.inf", "/images/orvik/channels.inf"})
                                       + RemoteUpdateRequests);
    EXPECT_TRUE(programFileExists("ads/ads.idx"));
    EXPECT_TRUE(programFileExists("engines.inf"));
    EXPECT_TRUE(programFileExists("channels.inf"));
    EXPECT_EQ(SuiteDirs::readFile(dirs.programFile("logon.htm")), "success\r\n");
}

TEST_F(LoginWithService, ALogInReachesTheLayersAboveThroughTheHooksInOrder)
{
    // The recorder replaces the hooks that the fixture wired. StartRemoteUpdate is therefore only
    // noted and starts no job, which is why this test has no wait for the remote update.
    HookRecorder hooks;
    signOn("alice", "secret");
    WMUserNotify(NotifyConnectionUp, {});
    ASSERT_TRUE(waitForLoginEnd());
    // The recorder joins a hook's name and its argument with a blank, so "LookupBuddies " with
    // nothing after it means an empty name.
    EXPECT_EQ(hooks.calls(), QStringList({"ShowQuickTip ", "LookupBuddies ", "StartRemoteUpdate",
                                          "ConnectDirectBuddies", "ConnectLookedUpBuddies"}));

    // Logged in, a job only looks up, and the remote update runs once per connection.
    StartLogin(QStringLiteral("carol"));
    ASSERT_TRUE(waitForLoginEnd());
    // The five calls checked above stay in the recorder, and mid(5) leaves just those of the
    // second job.
    EXPECT_EQ(hooks.calls().mid(5), QStringList({"LookupBuddies carol", "ConnectDirectBuddies",
                                                 "ConnectLookedUpBuddies"}));
}

// Goes through four refusals on one fixture, so every pass has to clear what the one before it
// left in the view, the request log and the catalogue files.
TEST_F(LoginWithService, EveryRefusalLeavesTheWindowLockedWithItsText)
{
    struct Case {
        const char* name;
        const char* user;
        const char* password;
        bool reachable;
        QString channel;
        QString status;
        bool grey;
        bool wrongPasswordBox;
    };
    const Case cases[] = {
        {"disabled account", "bob", "pw", true, "YOUR ORVIK HAS BEEN DISABLED.", "Disabled", false, false},
        {"wrong password", "alice", "wrong", true, "NO SERVICE", "NO SERVICE", true, true},
        {"unknown user", "nobody", "pw", true, "NO SERVICE", "NO SERVICE", true, true},
        {"unreachable service", "alice", "secret", false, "NO SERVICE", "NO SERVICE", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quint16 closed = ClosedPort();
        const QString host = c.reachable ? service->hostPort() : "127.0.0.1:" + QString::number(closed);
        configure(host, "http://" + host);
        service->clearRequests();
        // Only the catalogues are removed. logon.htm stays on purpose for the last case, where the
        // failed request itself has to get rid of any file left by the earlier answers.
        QFile::remove(dirs.programFile("engines.inf"));
        QFile::remove(dirs.programFile("channels.inf"));
        view.calls.clear();
        // An invalid colour means that none was set, so isValid() below tells whether this attempt
        // coloured the status line.
        view.statusColor = QColor();

        platform::ScriptedBoxes boxes;
        // -1 means that the box never came, which differs from 0, a box that came before any beep.
        int beepsAtBox = -1;
        if (c.wrongPasswordBox) {
            boxes.expect(WrongPasswordText, platform::BoxKind::Error, platform::BoxButtons::Ok,
                         platform::BoxResult::Ok, "ORVIK\u00AE");
            // The beep comes before the box.
            auto scripted = platform::SetBoxResponder(nullptr);
            // Passing nullptr above handed back the responder that ScriptedBoxes had installed.
            // This wrapper notes the beep count at the moment of the box and then passes the
            // request on, so the expected box is still used up. The old responder is captured by
            // value because its variable ends with this block.
            platform::SetBoxResponder([&, scripted](const platform::BoxRequest& r) {
                beepsAtBox = boxes.beeps();
                return scripted(r);
            });
        }
        signOn(c.user, c.password);
        WMUserNotify(NotifyConnectionUp, {});
        ASSERT_TRUE(waitForLoginEnd());

        EXPECT_FALSE(LoggedIn);
        EXPECT_FALSE(LoggingIn);
        EXPECT_FALSE(view.calls.contains("Unlock"));
        EXPECT_EQ(view.calls.first(), "Lock");
        EXPECT_EQ(view.channelName, c.channel);
        EXPECT_EQ(view.statusText, c.status);
        // The disabled account is the one case that leaves the colour alone; the other three turn
        // the status grey.
        EXPECT_EQ(view.statusColor.isValid(), c.grey);
        if (c.grey) {
            EXPECT_EQ(view.statusColor, ButtonShadowGrey());
        }
        EXPECT_EQ(boxes.beeps(), c.wrongPasswordBox ? 1 : 0);
        if (c.wrongPasswordBox) {
            EXPECT_EQ(beepsAtBox, 1);
        }
        // Nothing may be left over: a wrong password must have brought its box.
        EXPECT_EQ(boxes.pending(), 0);
        EXPECT_TRUE(UpdateCheckPending);
        // No catalogue but the ads index without "success".
        EXPECT_FALSE(QFile::exists(dirs.programFile("engines.inf")));
        EXPECT_FALSE(QFile::exists(dirs.programFile("channels.inf")));
        if (c.reachable) {
            EXPECT_EQ(service->requests(), QStringList({"/images/orvik/ads.idx", "/login.asp"}));
        } else {
            // The service never saw this attempt, so there is no request list to compare. What
            // counts is that no answer of an earlier case can be read as the answer to this one.
            EXPECT_FALSE(QFile::exists(dirs.programFile("logon.htm")));
        }
        // Takes the connection down so that the next case's NotifyConnectionUp starts a log-in of
        // its own.
        NetworkDown();
    }
}

TEST_F(LoginWithService, TheAdsIndexIsFetchedBeforeEveryAttempt)
{
    // Two boxes are queued because both attempts with the wrong password end in one.
    platform::ScriptedBoxes boxes;
    for (int i = 0; i < 2; ++i)
        boxes.expect(WrongPasswordText, platform::BoxKind::Error, platform::BoxButtons::Ok,
                     platform::BoxResult::Ok);
    signOn("alice", "wrong");
    WMUserNotify(NotifyConnectionUp, {});
    ASSERT_TRUE(waitForLoginEnd());
    // A second attempt on the same connection (the status line's right click does this).
    StartLogin(QString());
    ASSERT_TRUE(waitForLoginEnd());
    EXPECT_EQ(service->requests(),
              QStringList({"/images/orvik/ads.idx", "/login.asp", "/images/orvik/ads.idx", "/login.asp"}));

    // The right password on the next attempt brings the catalogues too.
    signOn("alice", "Secret");
    // The connection is still up and signOn only replaced the credentials, so the attempt is
    // started directly and not through another NotifyConnectionUp.
    StartLogin(QString());
    ASSERT_TRUE(waitForLoginEnd());
    ASSERT_TRUE(RemoteUpdateEnded());
    EXPECT_TRUE(LoggedIn);
    // The first four entries belong to the two refused attempts, and mid(4) starts at the third.
    EXPECT_EQ(service->requests().mid(4), QStringList({"/images/orvik/ads.idx", "/login.asp",
                                                      "/images/orvik/engines.inf",
                                                      "/images/orvik/channels.inf"})
                                              + RemoteUpdateRequests);
}

TEST_F(LoginWithService, AJobWhileLoggedInOnlyLooksUp)
{
    signOn("alice", "secret");
    WMUserNotify(NotifyConnectionUp, {});
    ASSERT_TRUE(waitForLoginEnd());
    ASSERT_TRUE(LoggedIn);
    // Without this wait the remote update could still be fetching after clearRequests(), and the
    // list expected to be empty below would hold its requests.
    ASSERT_TRUE(RemoteUpdateEnded());
    service->clearRequests();
    view.calls.clear();

    StartLogin(QStringLiteral("carol"));
    ASSERT_TRUE(waitForLoginEnd());
    EXPECT_TRUE(LoggedIn);
    EXPECT_EQ(service->requests(), QStringList());
    // There is no "Lock" here: a job that finds the user logged in must not lock a window already
    // in use.
    EXPECT_EQ(view.calls, QStringList({"UpdateStatusLine"}));
}

// Covers a name of blanks with a good password, and a good name with a blank password. Either one
// alone must be enough to refuse.
TEST_F(LoginWithService, MissingCredentialsAreRefusedBeforeAnyRequest)
{
    const struct {
        const char* name;
        const char* password;
    } cases[] = {{"  ", "secret"}, {"alice", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoginName = c.name;
        // The fields are set directly because signOn would trim and encode the password, and the
        // blank would not reach the check as it stands. A null password in the table stands for
        // that single blank.
        LoginPassword = c.password ? QString::fromLatin1(c.password) : QStringLiteral(" ");
        platform::ScriptedBoxes boxes;
        boxes.expect(MissingCredentialsText, platform::BoxKind::Error, platform::BoxButtons::Ok,
                     platform::BoxResult::Ok);
        WMUserNotify(NotifyConnectionUp, {});
        // Checked without any wait: the refusal comes within the notification itself, so no job
        // may have been started when it returns.
        EXPECT_FALSE(LoginRunning);
        NetworkDown();
    }
    EXPECT_EQ(service->requests(), QStringList());

    // Without a connection nothing happens, not even the box.
    signOn("alice", "secret");
    // The last NetworkDown left the session unconnected, so here the credentials are complete and
    // the connection is what is missing.
    StartLogin(QString());
    EXPECT_FALSE(LoginRunning);
}

// ---------------------------------------------------------------------------------------------
// Against a scripted server.

namespace {

// The responder reads the fields below at each request, so a test can change the answer or the
// hold flags between two jobs, or while one is running. A change does not touch a request that is
// already held.
class LoginWithScriptedServer : public SessionTest {
protected:
    // Answers the log-in with loginAnswer (held back when holdLogin), the catalogues with a
    // small file.
    ScriptedHttp server{[this](const QByteArray& target) {
        // Matched by its start, because the log-in target carries a query after the path.
        if (target.startsWith("/login.asp"))
            return ScriptedHttp::Answer{200, loginAnswer, holdLogin};
        // Matched by its end, because the directory before it changes with the partner's name.
        if (target.endsWith("/ads.idx"))
            return ScriptedHttp::Answer{200, "[orvik]\r\n", holdAds};
        return ScriptedHttp::Answer{200, "[x]\r\n", false};
    }};
    QByteArray loginAnswer = "success\r\n";
    bool holdLogin = false;
    bool holdAds = false;

    LoginWithScriptedServer() { configure(server.hostPort(), "http://" + server.hostPort()); }

    // Counts by path without the query, so log-ins with different credentials or addresses are
    // counted together.
    int requestsFor(const QByteArray& path) const { return int(server.paths().count(path)); }
};

} // namespace

// The answer is the first line as it stands, in its exact case and with its blanks. "success\rx"
// logs in because a lone carriage return already ends the line, whereas "success \r\n" keeps its
// blank and is refused. An empty first line is not skipped, so a "success" on the second line does
// not count.
TEST_F(LoginWithScriptedServer, OnlyTheExactWordCounts)
{
    const struct {
        QByteArray answer;
        bool loggedIn;
        QString channel;
    } cases[] = {
        {"success", true, "WELCOME \rALICE!"},
        {"success\nmore lines", true, "WELCOME \rALICE!"},
        {"success\rx", true, "WELCOME \rALICE!"},
        {"success \r\n", false, "NO SERVICE"},
        {"Success\r\n", false, "NO SERVICE"},
        {"\r\nsuccess\r\n", false, "NO SERVICE"},
        {"   \r\n", false, "NO SERVICE"},
        {"", false, "NO SERVICE"},
        {"disabled\r\n", false, "YOUR ORVIK HAS BEEN DISABLED."},
    };
    signOn("alice", "secret");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        loginAnswer = c.answer;
        // signOn is called once, before the loop: the credentials outlive NetworkDown, and a new
        // connection is enough to try the next answer.
        WMUserNotify(NotifyConnectionUp, {});
        ASSERT_TRUE(waitForLoginEnd());
        EXPECT_EQ(LoggedIn, c.loggedIn);
        EXPECT_EQ(view.channelName, c.channel);
        NetworkDown();
    }
}

TEST_F(LoginWithScriptedServer, AUrlWithABlankIsSentWithPercentTwenty)
{
    // One blank goes into the path, through the partner, and one into the query, through the
    // user's name, so both parts of the URL are covered.
    configure(server.hostPort(), "http://" + server.hostPort(), "my partner");
    signOn("jo ann", "secret");
    WMUserNotify(NotifyConnectionUp, {});
    ASSERT_TRUE(waitForLoginEnd());
    ASSERT_TRUE(LoggedIn);
    const QList<QByteArray> targets = server.targets();
    ASSERT_EQ(targets.size(), 4);
    EXPECT_EQ(targets.at(0), "/images/my%20partner/ads.idx");
    // IPAddress, publickey and version come from the hubdesk.ini that configure writes. The
    // password appears exactly as LoginPassword holds it, already encoded by signOn.
    EXPECT_EQ(targets.at(1), "/login.asp?Login=jo%20ann&Password=" +
                                 LoginPassword.toLatin1() +
                                 "&IPAddress=10.0.0.5&publickey=orvik&RASType=1&version=1.0");
    EXPECT_EQ(targets.at(2), "/images/my%20partner/engines.inf");
    EXPECT_EQ(targets.at(3), "/images/my%20partner/channels.inf");
    EXPECT_EQ(view.channelName, "WELCOME \rJO ANN!");
}

TEST_F(LoginWithScriptedServer, TheJobSendsTheValuesOfItsStart)
{
    holdAds = true;
    signOn("alice", "secret");
    const QString password = LoginPassword;
    WMUserNotify(NotifyConnectionUp, {});
    // With the ads index held the job has started but has not yet sent its log-in, which is the
    // moment at which values read too late would show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.held() == 1; }, 10000));
    // The session changes while the job waits for the ads index.
    LoginName = "mallory";
    LoginPassword = "1-2-3-";
    LocalAddress = "192.0.2.99";
    UserPublicKey = "other";
    // A job that took the server's address only now would meet a closed port, and "/login.asp"
    // would never reach the scripted server.
    RegsServer = "127.0.0.1:" + QString::number(ClosedPort());
    server.release("[orvik]\r\n");
    ASSERT_TRUE(waitForLoginEnd());
    const QList<QByteArray> paths = server.paths();
    ASSERT_TRUE(paths.contains("/login.asp"));
    // paths() and targets() have the same order and length, so an index found in one picks the
    // full target from the other.
    EXPECT_EQ(server.targets().at(paths.indexOf("/login.asp")),
              "/login.asp?Login=alice&Password=" + password.toLatin1() +
                  "&IPAddress=10.0.0.5&publickey=orvik&RASType=1&version=1.0");
    EXPECT_EQ(view.channelName, "WELCOME \rALICE!");
}

TEST_F(LoginWithScriptedServer, ALateAnswerOfAnEndedSessionChangesNothing)
{
    holdLogin = true;
    signOn("alice", "secret");
    WMUserNotify(NotifyConnectionUp, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.held() == 1; }, 10000));
    // Keeps hold of the old job on its own, since LoginThread need not point to it once the
    // session is reset. The pointer becomes null when the job object is deleted, which is what
    // waitForJobGone looks for.
    const QPointer<QObject> oldJob = LoginThread.data();
    ASSERT_TRUE(oldJob);

    // The answer is on its way; before the user-interface thread hears of it the user signs
    // off and on again.
    server.release("success\r\n");
    // Sleeps without processing events. The job's thread can take in the answer meanwhile, but
    // whatever it queues for this thread stays undelivered until after the reset below.
    QThread::msleep(200);
    // A second window separates the sessions: any call in next.calls would have come from the old
    // job, because the new session has done nothing yet.
    FakeMainWindow next;
    SetForm1View(&next, &next);
    ResetSession(nullptr);
    LoadClientSettings();

    ASSERT_TRUE(waitForJobGone(oldJob));
    // Processes events a little longer after the job has gone, so that a late queued call would
    // still arrive before the checks.
    QTest::qWait(50);
    EXPECT_FALSE(LoggedIn);
    EXPECT_FALSE(LoggingIn);
    EXPECT_FALSE(LoginRunning);
    EXPECT_TRUE(UpdateCheckPending);
    EXPECT_EQ(next.calls, QStringList());
    EXPECT_EQ(requestsFor("/images/orvik/engines.inf"), 0);

    // The new session logs in on its own.
    holdLogin = false;
    // No new signOn is needed, as the name and password from above are still set.
    WMUserNotify(NotifyConnectionUp, {});
    ASSERT_TRUE(waitForLoginEnd());
    EXPECT_TRUE(LoggedIn);
    EXPECT_EQ(next.channelName, "WELCOME \rALICE!");
    // next ends with this function, but the fixture's destructor still processes events
    // afterwards. The view must therefore be back on the fixture's own window first.
    SetForm1View(&view, &view);
}

TEST_F(LoginWithScriptedServer, AConnectionDownMakesALateSuccessCountForNothing)
{
    holdLogin = true;
    signOn("alice", "secret");
    WMUserNotify(NotifyConnectionUp, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.held() == 1; }, 10000));
    // The job is still waiting for its answer here, so the connection ends under it and the
    // "success" comes too late.
    WMUserNotify(NotifyConnectionDown, {});
    server.release("success\r\n");
    ASSERT_TRUE(waitForLoginEnd());

    EXPECT_FALSE(LoggedIn);
    EXPECT_FALSE(Connected);
    EXPECT_FALSE(view.calls.contains("Unlock"));
    EXPECT_EQ(view.channelName, "NO SERVICE");
    EXPECT_TRUE(UpdateCheckPending);
    EXPECT_EQ(requestsFor("/images/orvik/engines.inf"), 0);
    // One log-in in all: the dropped answer must not cause another attempt while there is no
    // connection.
    EXPECT_EQ(requestsFor("/login.asp"), 1);
}

TEST_F(LoginWithScriptedServer, AConnectionUpDuringALateJobLogsInAgain)
{
    holdLogin = true;
    signOn("alice", "secret");
    WMUserNotify(NotifyConnectionUp, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.held() == 1; }, 10000));
    dirs.writeWindowsFile("hubdesk.ini", "[Main]\r\nlocalAddress=10.0.0.77\r\nVersion=1.0\r\n");
    WMUserNotify(NotifyConnectionDown, {});
    WMUserNotify(NotifyConnectionUp, {}); // finds the old job running: starts none
    EXPECT_EQ(requestsFor("/login.asp"), 1);

    // The old job's answer is dropped, and the new connection gets its own log-in.
    holdLogin = false;
    server.release("success\r\n");
    // The second request is awaited first. Otherwise the wait for the end of the log-in could
    // already be met by the end of the old job, before the new one has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsFor("/login.asp") == 2; }, 10000));
    ASSERT_TRUE(waitForLoginEnd());
    EXPECT_TRUE(LoggedIn);
    EXPECT_TRUE(Connected);
    EXPECT_FALSE(UpdateCheckPending);
    const QList<QByteArray> paths = server.paths();
    EXPECT_TRUE(server.targets().at(paths.lastIndexOf("/login.asp")).contains("&IPAddress=10.0.0.77&"));
    // The old job's "success" brought no catalogue, so the single fetch belongs to the second
    // log-in.
    EXPECT_EQ(requestsFor("/images/orvik/engines.inf"), 1);
}

// ---------------------------------------------------------------------------------------------
// Against servers whose answer never ends.

TEST(ReadAnswer, ReadsAWordAndNoFurther)
{
    SuiteDirs dirs;
    // One byte over the limit. A line of exactly MaxAnswerBytes is still returned whole, while
    // this one gives an empty answer, and the "success" on the line after it must not be taken
    // instead.
    const QByteArray longLine(MaxAnswerBytes + 1, 'x');
    const QByteArray rest(1024 * 1024, 'y');
    const struct {
        const char* name;
        QByteArray reply;
        QString answer;
    } cases[] = {
        {"a word before a large rest", "success\r\n" + rest, "success"},
        {"a first line of the largest length", QByteArray(MaxAnswerBytes, 's') + "\n" + rest,
         QString(MaxAnswerBytes, 's')},
        {"a first line longer than any answer", longLine + "\r\nsuccess\r\n", ""},
        {"a large reply of one line", longLine + rest, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dirs.writeProgramFile("logon.htm", c.reply);
        const QString answer = ReadAnswer(dirs.programFile("logon.htm"));
        // Compared with EXPECT_TRUE so that a failure prints the size and the first 20 characters
        // instead of a line that may be very long.
        EXPECT_TRUE(answer == c.answer) << answer.size() << " characters: " << answer.left(20).toStdString();
    }
}

// Every download of the log-in ends at the default bounds (made small here), and an endless or
// trickling answer is no answer.
TEST_F(SessionTest, ALogInAgainstAnEndlessOrTricklingServerEndsWithNoService)
{
    const platform::ScopedHttpBounds small({256 * 1024, 500});
    for (const auto body : {platform::HostileHttpPeer::Body::Endless, platform::HostileHttpPeer::Body::Trickle}) {
        SCOPED_TRACE(static_cast<int>(body));
        // Made anew for each kind of body, so requests() counts this pass alone.
        platform::HostileHttpPeer server(body);
        configure(server.hostPort(), "http://" + server.hostPort());
        // An old "success" lies ready. If a broken-off download left it in place, the job would
        // read it and log the user in.
        dirs.writeProgramFile("logon.htm", "success\r\n");
        signOn("alice", "secret");
        WMUserNotify(NotifyConnectionUp, {});
        const bool ended = waitForLoginEnd(20000);
        if (!ended)
            StopLoginJob(); // so a missing bound fails the test instead of hanging it
        ASSERT_TRUE(ended);
        EXPECT_FALSE(LoggedIn);
        EXPECT_EQ(view.channelName, "NO SERVICE");
        // The ads index and the log-in request were both asked for, and neither left a file.
        EXPECT_EQ(server.requests(), 2);
        EXPECT_FALSE(QFile::exists(dirs.programFile("logon.htm")));
        EXPECT_FALSE(QFile::exists(dirs.programFile("ads/ads.idx")));
        NetworkDown();
    }
}

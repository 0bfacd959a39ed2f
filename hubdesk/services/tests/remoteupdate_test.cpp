// The remote-update job after a log-in against the stand-in service: the sponsor list and its
// pictures, the alert page, and the version check that offers newver.
#include "downloadsfixture.h"
#include "sessionfakes.h"

#include "common/newsparse.h"
#include "services/remoteupdate.h"
#include "session/connection.h"
#include "session/login.h"
#include "session/sessionstate.h"

#include "printers.h"
#include "recorders.h"
#include "scriptedboxes.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTest>

using namespace hubdesk;
using platform::BoxButtons;
using platform::BoxKind;
using platform::BoxResult;

namespace {

QByteArray Picture(int n)
{
    // Picture 0 is 116 bytes long, picture 1 is 216 and picture 2 is 316, with a different filler
    // letter in each, so a swapped or cut download cannot pass the comparison.
    return "GIF89a picture " + QByteArray::number(n) + QByteArray(100 * (n + 1), char('A' + n));
}

// Waits (bounded) until the remote-update job of the last log-in is gone.
bool remoteJobGone()
{
    // The pointer turns null when the job object is deleted; false means that the 15 seconds ran
    // out first.
    return QTest::qWaitFor([] { return NavrelThread.isNull(); }, 15000);
}

// Runs real log-ins against one service process and one content folder shared by the whole suite.
// Since the folder outlives a test, the constructor writes a plain index before each one, and
// tests that change the index put it back after the log-in.
class RemoteUpdate : public SessionTest {
protected:
    static void SetUpTestSuite()
    {
        content = new ContentFolder;
        // The service fills in {{host}} when it delivers the file. The five lines cover a plain
        // entry, blanks around the semicolons, a third good picture, one that is too large and a
        // line without any field separator.
        content->write("sponsers/orvik/ads.inf",
                       "http://{{host}}/pics/p0.gif;http://{{host}}/one.htm;One\r\n"
                       "http://{{host}}/pics/p1.gif ; http://{{host}}/two.htm ; Two\r\n"
                       "http://{{host}}/pics/p2.gif;http://{{host}}/three.htm;Three\r\n"
                       "http://{{host}}/pics/big.gif;http://{{host}}/four.htm;Four\r\n"
                       "no picture here\r\n");
        for (int n = 0; n < 3; ++n)
            content->write(QStringLiteral("pics/p%1.gif").arg(n), Picture(n));
        // One byte over the limit, the smallest size that must be refused.
        content->write("pics/big.gif", QByteArray(MaxSponsorPictureBytes + 1, 'x'));
        service = new ServiceProcess;
        ASSERT_TRUE(service->accounts({"add", "alice", "Secret"}));
        ASSERT_TRUE(service->start({"--content", content->path()})) << "cannot start orvik-service";
    }
    static void TearDownTestSuite()
    {
        // The service goes first because it serves from the content folder.
        delete service;
        delete content;
    }

    RemoteUpdate()
    {
        setIndex("1.0", "1");
        // The address exists only once SetUpTestSuite has started the service.
        configure(service->hostPort(), "http://" + service->hostPort());
        QDir().mkpath(dirs.programFile("ads"));
    }
    // This body runs before the SessionTest destructor, so a job still at work ends while the
    // folders and the view it uses exist.
    ~RemoteUpdate() override { EXPECT_TRUE(remoteJobGone()); }

    // The ads index the log-in fetches: the offered version and the picture set's code.
    static void setIndex(const QByteArray& version, const QByteArray& updateCode, const QByteArray& alert = {})
    {
        // The stray quote inside the URL is deliberate input: the version test expects it to be
        // dropped before newver gets the address.
        content->write("images/orvik/ads.idx", "[LiveUpdate]\r\nVersion=" + version
                                                   + "\r\nURL=http://{{host}}/update/\"update.xml\r\n"
                                                     "[Index]\r\nUpdateCode=" + updateCode
                                                   + "\r\n[Orvik]\r\nadserver=http://{{host}}\r\nUrlAlert="
                                                   + alert + "\r\n");
    }
    void logIn()
    {
        // The account was added as Secret, and signing on with secret still has to succeed.
        signOn("alice", "secret");
        WMUserNotify(NotifyConnectionUp, {});
        ASSERT_TRUE(waitForLoginEnd());
        ASSERT_TRUE(LoggedIn);
        // LoginDone starts the remote-update job after a successful log-in, so the end of the
        // log-in alone does not mean that the files are in place.
        ASSERT_TRUE(remoteJobGone());
    }
    QByteArray programFile(const QString& name) const { return SuiteDirs::readFile(dirs.programFile(name)); }

    static ContentFolder* content;
    static ServiceProcess* service;
};

ContentFolder* RemoteUpdate::content = nullptr;
ServiceProcess* RemoteUpdate::service = nullptr;

TEST_F(RemoteUpdate, TheSponsorListAndItsPicturesAreFetchedAfterLogIn)
{
    dirs.writeProgramFile("ads/7.gif", "a picture of an old set");
    logIn();
    EXPECT_EQ(programFile("ads/ads.inf"), SuiteDirs::readFile(content->file("sponsers/orvik/ads.inf"))
                                              .replace("{{host}}", service->hostPort().toLatin1()));
    // The list keeps all five lines, even the one without a picture, and the entries keep their
    // inner blanks. Positions in the list therefore match the picture numbers: entry 1 is stored
    // as 1.gif.
    ASSERT_EQ(AdsList.size(), 5);
    EXPECT_EQ(AdsList.at(1), "http://" + service->hostPort() + "/pics/p1.gif ; http://" + service->hostPort()
                                 + "/two.htm ; Two");
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(programFile(QStringLiteral("ads/%1.gif").arg(n)), Picture(n)) << n;
    // Over the bound: not kept. No picture URL: nothing. The old set is gone.
    EXPECT_FALSE(QFile::exists(dirs.programFile("ads/3.gif")));
    EXPECT_FALSE(QFile::exists(dirs.programFile("ads/4.gif")));
    EXPECT_FALSE(QFile::exists(dirs.programFile("ads/7.gif")));
}

TEST_F(RemoteUpdate, EqualUpdateCodesKeepTheOldPictures)
{
    // The stored code 5 meets an index that also says 5, so the picture set counts as current.
    dirs.writeWindowsFile("hubdesk.ini", SuiteDirs::readFile(dirs.windowsFile("hubdesk.ini")) + "AdUpdateCode=5\r\n");
    setIndex("1.0", "5");
    dirs.writeProgramFile("ads/0.gif", "kept");
    logIn();
    setIndex("1.0", "1");
    EXPECT_EQ(programFile("ads/0.gif"), "kept");
    // Shows that the pictures were not fetched at all, rather than only 0.gif being spared. The
    // list itself is still downloaded, hence the five entries.
    EXPECT_FALSE(QFile::exists(dirs.programFile("ads/1.gif")));
    EXPECT_EQ(AdsList.size(), 5);
}

TEST_F(RemoteUpdate, AFailedListDownloadKeepsTheSessionList)
{
    // The log-in still works because only the sponsor list comes from this address. Without a
    // LiveUpdate section there is no version to offer either.
    content->write("images/orvik/ads.idx", "[Orvik]\r\nadserver=http://127.0.0.1:1\r\n");
    AdsList = QStringList({"kept;entry;here"});
    dirs.writeProgramFile("ads/ads.inf", "old");
    logIn();
    setIndex("1.0", "1");
    // The failure treats the two copies differently: the list in memory survives, the stale file
    // on disk does not.
    EXPECT_EQ(AdsList, QStringList({"kept;entry;here"}));
    EXPECT_FALSE(QFile::exists(dirs.programFile("ads/ads.inf")));
}

TEST_F(RemoteUpdate, TheAlertPageOpensWithTheUsersCredentials)
{
    platform::ShellRecorder shell;
    // The two markers are written in different case to show that they are replaced regardless of
    // it.
    setIndex("1.0", "1", "http://{{host}}/alert.asp?u=<USER>&p=<pass>");
    logIn();
    setIndex("1.0", "1");
    // The page may be opened after the job object is gone, so the recorder is polled instead of
    // read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.urls().isEmpty(); }, 5000));
    EXPECT_EQ(shell.urls(), QStringList({"http://" + service->hostPort() + "/alert.asp?u=alice&p=" + LoginPassword}));
}

TEST_F(RemoteUpdate, AHigherVersionIsOfferedOncePerConnection)
{
    setIndex("1.1", "1");
    platform::ProgramRecorder programs;
    {
        // The inner scope ends the first script before the next connection sets up its own.
        platform::ScriptedBoxes boxes;
        boxes.expect(UpdateOfferText, BoxKind::Confirmation, BoxButtons::YesNo, BoxResult::No);
        logIn();
        EXPECT_EQ(view.channelName, "ORVIK UPDATE");
        EXPECT_EQ(programs.starts().size(), 0);
        // A look-up later in the same connection offers nothing.
        StartLogin(QString());
        ASSERT_TRUE(waitForLoginEnd());
        EXPECT_TRUE(remoteJobGone());
        EXPECT_EQ(boxes.pending(), 0);
    }
    // The next connection asks again; Yes starts newver with the URL, its quotes dropped.
    WMUserNotify(NotifyConnectionDown, {});
    platform::ScriptedBoxes boxes;
    boxes.expect(UpdateOfferText, BoxKind::Confirmation, BoxButtons::YesNo, BoxResult::Yes);
    // The connection-down cleared LoggedIn and set UpdateCheckPending again, so this runs a full
    // log-in followed by a new version check.
    WMUserNotify(NotifyConnectionUp, {});
    ASSERT_TRUE(waitForLoginEnd());
    ASSERT_TRUE(remoteJobGone());
    setIndex("1.0", "1");
    ASSERT_EQ(programs.starts().size(), 1);
    EXPECT_EQ(programs.starts().at(0),
              (platform::ProgramRecorder::Start{dirs.programDir() + "newver",
                                                {"http://" + service->hostPort() + "/update/update.xml"}}));
}

TEST_F(RemoteUpdate, NoOfferUnlessBothVersionsAreNumbersAndTheOfferIsHigher)
{
    // Versions compare as decimal numbers, not part by part: 1.05 is lower than 1.1, and 1.000
    // equals 1.0. An empty or non-numeric value on either side rules the offer out.
    const struct {
        const char* installed;
        const char* offered;
    } cases[] = {{"1.0", "1.0"}, {"1.1", "1.05"}, {"", "2.0"}, {"1.0", ""}, {"1.0", "two"}, {"1.0", "1.000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " / " + c.offered);
        dirs.writeWindowsFile("hubdesk.ini", QByteArray("[Main]\r\nVersion=") + c.installed + "\r\n");
        // The index goes straight into the program folder, since no log-in runs here to download
        // it.
        dirs.writeProgramFile("ads/ads.idx", QByteArray("[LiveUpdate]\r\nVersion=") + c.offered
                                                 + "\r\nURL=http://x/u.xml\r\n[Orvik]\r\nadserver=http://127.0.0.1:1\r\n");
        platform::ScriptedBoxes boxes; // any box fails the test
        platform::ProgramRecorder programs;
        auto* job = new TNavrelThread1;
        job->ProgramFolder = dirs.programDir();
        job->setFreeOnTerminate(true);
        // Taken before the start, because the job deletes itself when it ends and the plain
        // pointer must not be used afterwards.
        QPointer<QObject> alive = job;
        job->start();
        ASSERT_TRUE(waitForJobGone(alive));
        EXPECT_TRUE(programs.starts().isEmpty());
        EXPECT_TRUE(boxes.shown().isEmpty());
    }
}

TEST(VersionNumber, ReadsAPointInAnyLocaleAndNoGroupSeparator)
{
    const QLocale before;
    // In German the point separates groups and the comma marks decimals, so a reader that followed
    // the locale would turn 1.000 into 1000.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ReadVersionNumber("1.1"), 1.1);
    EXPECT_EQ(ReadVersionNumber(" 2.05 "), 2.05);
    EXPECT_EQ(ReadVersionNumber("1.000"), 1.0);
    EXPECT_EQ(ReadVersionNumber("3"), 3.0);
    EXPECT_FALSE(ReadVersionNumber(""));
    EXPECT_FALSE(ReadVersionNumber("1.1a"));
    // The default locale is global to the process, so later tests would inherit the German one.
    QLocale::setDefault(before);
}

TEST(AdEntry, SplitsThreeTrimmedFields)
{
    // Only the first two semicolons split, so a;b;c;d leaves c;d in the third field. Without a
    // semicolon all three fields stay empty, while an empty picture does not cost the line its
    // link.
    const struct {
        const char* line;
        const char* picture;
        const char* link;
        const char* third;
    } cases[] = {
        {" a.gif ; b.htm ; Name ", "a.gif", "b.htm", "Name"},
        {"a.gif;b.htm", "a.gif", "b.htm", ""},
        {"just text", "", "", ""},
        {";b;c", "", "b", "c"},
        {"a;b;c;d", "a", "b", "c;d"},
    };
    for (const auto& c : cases) {
        const AdEntry e = ParseAdEntry(c.line);
        EXPECT_EQ(e.picture, c.picture) << c.line;
        EXPECT_EQ(e.link, c.link) << c.line;
        EXPECT_EQ(e.third, c.third) << c.line;
    }
}

} // namespace

// The news update against HTTP servers: the stand-in service's news pages, and a scripted
// server for failing, huge and stalled pages.
#include "newsfixture.h"

#include "newskillversions.h"
#include "news/textlines.h"

#include "killedsave.h"
#include "killwriter.h"

#include <QDir>
#include <QFileInfo>

namespace hubdesk::newstest {
namespace {

// Runs news updates against local servers and checks what they leave in the program folder and
// what reaches the fixture's recording hooks. A typical test writes News.inf, and perhaps
// keywords.txt or an older News.ini, calls runUpdate, which turns the event loop until NewsRunning
// falls, and then reads the files and the recorded lists. Those lists are not emptied between two
// updates of one test, so later checks compare the last entry or a running count. The kill test
// instead lets a second process do the saving, and the last test calls the source, due and
// trimming functions directly.
QString Line(const QString& headline, const QString& url)
{
    return headline + Mark + url;
}

class NewsUpdate : public NewsFixture {
protected:
    // The time an update stamps as LastUpdated, and the "now" from which the due test below
    // measures its hours.
    platform::FakeClock clock{QDateTime(QDate(2026, 12, 17), QTime(10, 30, 5))};

    QString channels(const char* key) const
    {
        return orvik::IniFile(dirs.programFile("Channels.ini")).readString("News", key);
    }
    QStringList oldNews() const { return orvik::ReadTextLines(dirs.programFile("OldNews.tmp")); }
    // The job frees itself once its end has been handled.
    // The stand-in's Sports page as the only source, "chess" the keyword.
    QString serveSports(const ServiceProcess& service) const
    {
        // base serves twice: with a page name it is the source's address, and as the prefix it
        // turns the page's "stories/..." links into full addresses. It must therefore end in a
        // slash.
        const QString base = "http://" + service.hostPort() + "/news/";
        writeNewsInf({{"Sports", base + "sports.htm", base}});
        dirs.writeProgramFile("keywords.txt", "chess\r\n");
        return base;
    }
    // Waits for the job object itself, where runUpdate waits for NewsRunning. The wait has to turn
    // the event loop, because the job's end is handled there; a blocking sleep would run into the
    // timeout and return false.
    static bool waitForJobGone(int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (NewsThread && t.elapsed() < ms)
            QTest::qWait(10);
        return !NewsThread;
    }
};

TEST_F(NewsUpdate, FromTheStandInServiceWithKeywordAlertsOnce)
{
    ServiceProcess service;
    ASSERT_TRUE(service.start());
    const QString base = "http://" + service.hostPort() + "/news/";
    writeNewsInf({{"World News", base + "world.htm", base},
                  {"Technology", base + "tech.htm", base},
                  {"Sports", base + "sports.htm", base}});
    // Cut to 25 characters, case ignored: "chess program beats club " matches, the whole text
    // would not.
    dirs.writeProgramFile("keywords.txt", "CHESS PROGRAM BEATS CLUB CHAMPIONSHIP\r\n olympiad ,\r\n");

    ASSERT_TRUE(runUpdate());

    // News.ini is compared byte by byte, with the mark between headline and address as the single
    // byte B6. Each literal ends right after \xb6, so no following letter or digit can be read as
    // part of the hex escape.
    const QByteArray b = base.toLatin1();
    const QByteArray expected =
        "[World News]\r\n"
        "0=Leaders meet for climate talks\xb6" + b + "stories/world1.htm\r\n"
        "1=River levels fall after week of rain\xb6" + b + "stories/world2.htm\r\n"
        "2=New bridge opens to traffic\xb6" + b + "stories/world3.htm\r\n"
        "3=Museum returns ancient coins\xb6" + b + "stories/world4.htm\r\n"
        "[Technology]\r\n"
        "0=Faster modems reach the shops\xb6" + b + "stories/tech1.htm\r\n"
        "1=Chess program beats club champion\xb6" + b + "stories/tech2.htm\r\n"
        "2=Instant messaging passes one million users\xb6" + b + "stories/tech3.htm\r\n"
        "[Sports]\r\n"
        "0=Home team wins the cup final\xb6" + b + "stories/sports1.htm\r\n"
        "1=Marathon record falls in the rain\xb6" + b + "stories/sports2.htm\r\n"
        "2=Chess olympiad starts on Monday\xb6" + b + "stories/sports3.htm\r\n";
    EXPECT_EQ(newsIni(), expected);
    EXPECT_EQ(channels("LastUpdated"), "2026-12-17 10:30:05");
    EXPECT_EQ(channels("NewsUnread"), "1");
    EXPECT_EQ(LastNewsUpdate, "2026-12-17 10:30:05");
    // One caption for each source, its name in capitals after a carriage return, then the closing
    // one.
    EXPECT_EQ(captions, (QStringList{"UPDATING\rWORLD NEWS", "UPDATING\rTECHNOLOGY", "UPDATING\rSPORTS",
                                     "NEWS READY"}));
    EXPECT_EQ(sourceLists, (QList<QStringList>{{"World News", "Technology", "Sports"}}));
    EXPECT_EQ(tickerReloads, 1);
    EXPECT_EQ(notified, (QStringList{"<message>newsupdate.started", "<message>newsupdate.end"}));
    ASSERT_EQ(alertWindows.size(), 1);
    // The first keyword, cut to 25 characters, hits tech2; the second hits sports3 although its
    // line has blanks and a comma around the word. Both headlines arrive in one window, in the
    // order of the sources.
    EXPECT_EQ(alertWindows.first(),
              (QStringList{Line("Chess program beats club champion", base + "stories/tech2.htm"),
                           Line("Chess olympiad starts on Monday", base + "stories/sports3.htm")}));
    // OldNews.tmp keeps the headline alone, without mark and address.
    EXPECT_EQ(oldNews(), (QStringList{"Chess program beats club champion", "Chess olympiad starts on Monday"}));
    // The downloaded pages are gone.
    EXPECT_TRUE(QDir(dirs.programDir()).entryList({"*.htm"}, QDir::Files).isEmpty());

    // Once alerted, a headline stays quiet while OldNews.tmp keeps it. What saves of News.ini
    // and OldNews.tmp killed before their renames left, this update's saves remove.
    const QStringList files = testsupport::FolderEntries(dirs.programDir());
    // LeaveKilledSave gives an empty text when it worked, otherwise the reason. The folder was
    // listed before this, so an equal listing after the next update proves that the leftovers went
    // and nothing new stayed.
    for (const char* file : {"News.ini", "OldNews.tmp"})
        ASSERT_EQ(testsupport::LeaveKilledSave(dirs.programFile(file)).toStdString(), "") << file;
    ASSERT_TRUE(runUpdate());
    EXPECT_EQ(alertWindows.size(), 1);
    EXPECT_EQ(newsIni(), expected);
    EXPECT_EQ(testsupport::FolderEntries(dirs.programDir()), files);

    // A source no longer chosen drops out of News.ini and the Guide.
    writeNewsInf({{"World News", base + "world.htm", base},
                  {"Technology", base + "tech.htm", base},
                  {"Sports", base + "sports.htm", base, "stories/", false}});
    ASSERT_TRUE(runUpdate());
    EXPECT_FALSE(newsIni().contains("[Sports]"));
    // Sports is the last section, so everything before its header is exactly what the two
    // remaining sources must still produce.
    EXPECT_TRUE(newsIni().startsWith(expected.left(expected.indexOf("[Sports]"))));
    EXPECT_EQ(sourceLists.last(), (QStringList{"World News", "Technology"}));
}

// A save of News.ini killed at any moment leaves the old headlines or the new, whole, and the
// next save leaves nothing beside the file.
TEST_F(NewsUpdate, ASaveKilledAtAnyMomentLeavesTheOldHeadlinesOrTheNew)
{
    const QString path = dirs.programFile("News.ini");
    // The writer process builds its two versions with the same NewsKillVersion, so both sides
    // agree on the bytes. Every headline names its version, so a mixture of the two equals
    // neither.
    const QByteArray versions[2] = {BuildNewsIni(NewsKillVersion(0)), BuildNewsIni(NewsKillVersion(1))};
    testsupport::KillWriterTest test;
    test.program = NEWS_KILL_WRITER;
    test.arguments = {path};
    test.file = path;
    // Gives the number of the version found, or -1 with a message. Whole contents are compared, so
    // a file cut short matches no version.
    test.check = [&]() -> testsupport::KillWriterFile {
        const QByteArray found = SuiteDirs::readFile(path);
        for (int version = 0; version < 2; ++version)
            if (found == versions[version])
                return {version, {}};
        return {-1, QStringLiteral("News.ini holds %1 bytes of neither version").arg(found.size())};
    };
    EXPECT_EQ(testsupport::KillWriterRuns(test).toStdString(), "");
}

TEST_F(NewsUpdate, AlertsOffAddNothing)
{
    // Set before the update starts. "chess" does match a Sports headline, so the empty alert list
    // comes from this switch and not from a lack of matches.
    NewsAlertsOn = false;
    ServiceProcess service;
    ASSERT_TRUE(service.start());
    serveSports(service);
    dirs.writeProgramFile("OldNews.tmp", "Something old\r\n");

    ASSERT_TRUE(runUpdate());
    EXPECT_TRUE(newsIni().contains("2=Chess olympiad starts on Monday"));
    EXPECT_TRUE(alertWindows.isEmpty());
    EXPECT_EQ(oldNews(), QStringList{"Something old"});
}

TEST_F(NewsUpdate, WithoutTheMainWindowNoAlertWindowAndNoTicker)
{
    // The MainWindowExists hook reads this member when it is called, so setting it here is enough.
    // The end of the update is still told to the listeners.
    mainWindowExists = false;
    ServiceProcess service;
    ASSERT_TRUE(service.start());
    serveSports(service);

    ASSERT_TRUE(runUpdate());
    EXPECT_TRUE(alertWindows.isEmpty());
    EXPECT_EQ(tickerReloads, 0);
    EXPECT_EQ(notified.last(), "<message>newsupdate.end");
}

TEST_F(NewsUpdate, FailedHugeAndStalledPagesKeepTheirSections)
{
    // Keeps the stalled page from holding up the test for long; SetUp puts the usual bounds back
    // for the next test.
    NewsBounds().timeoutMs = 1500;
    const QByteArray page = "<li><a href=\"stories/n.htm\"><b>Fresh</b></a></li>\r\n";
    ScriptedHttp server([&](const QByteArray& target) {
        if (target == "/missing.htm")
            return ScriptedHttp::Answer{404, "gone", false};
        // The good link stands behind 3 MB of filler. Had the page been taken whole, "Fresh" would
        // replace the old headlines of Huge.
        if (target == "/huge.htm")
            return ScriptedHttp::Answer{200, QByteArray(3 * 1024 * 1024, 'x') + page, false};
        if (target == "/stalled.htm")
            return ScriptedHttp::Answer{200, {}, true};
        // The page for both fresh.htm and the section named "../Outside". Their prefix is empty,
        // so the link is stored as it stands: stories/n.htm.
        return ScriptedHttp::Answer{200, page, false};
    });
    const QString base = "http://" + server.hostPort() + "/";
    writeNewsInf({{"Missing", base + "missing.htm", ""},
                  {"Huge", base + "huge.htm", ""},
                  {"Stalled", base + "stalled.htm", ""},
                  {"Fresh", base + "fresh.htm", ""},
                  {"../Outside", base + "fresh.htm", ""},
                  {"Unchosen", base + "fresh.htm", "", "stories/", false}});
    // The "u" after \xb6 also ends the hex escape; a digit or a letter from a to f in its place
    // would be taken into it.
    dirs.writeProgramFile("News.ini", "[Missing]\r\n0=Old missing\xb6u1\r\n[Huge]\r\n0=Old huge\xb6u2\r\n"
                                      "1=Old huge 2\xb6u3\r\n[Stalled]\r\n0=Old stalled\xb6u4\r\n"
                                      "[Fresh]\r\n0=Old fresh\xb6u5\r\n[Unchosen]\r\n0=Old\xb6u6\r\n");

    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(runUpdate());
    // Well above the 1.5 second page timeout, to allow for a slow machine, but below the 20
    // seconds after which runUpdate gives up.
    EXPECT_LT(took.elapsed(), 15000);
    // Three failed sources keep their old lines, Fresh gets its new one, and Unchosen disappears
    // although it had a headline, since its get is 0.
    EXPECT_EQ(newsIni(), "[Missing]\r\n0=Old missing\xb6u1\r\n"
                         "[Huge]\r\n0=Old huge\xb6u2\r\n1=Old huge 2\xb6u3\r\n"
                         "[Stalled]\r\n0=Old stalled\xb6u4\r\n"
                         "[Fresh]\r\n0=Fresh\xb6stories/n.htm\r\n"
                         "[../Outside]\r\n0=Fresh\xb6stories/n.htm\r\n");
    // The section's name names a file of the program folder only.
    EXPECT_FALSE(QFileInfo::exists(QDir(dirs.programDir()).absoluteFilePath("../Outside.htm")));
    EXPECT_TRUE(QDir(dirs.programDir()).entryList({"*.htm"}, QDir::Files).isEmpty());
    // Lets go of the stalled request before the server is destroyed.
    server.release({}, 200);
}

TEST_F(NewsUpdate, AStoppedServiceLeavesEverythingAsItWas)
{
    QString base;
    QByteArray before;
    {
        // The service lives in this inner block only. Its end stops the server, while base and
        // before stay for the second update, which then finds nobody at the same address.
        ServiceProcess service;
        ASSERT_TRUE(service.start());
        base = "http://" + service.hostPort() + "/news/";
        writeNewsInf({{"World News", base + "world.htm", base}, {"Sports", base + "sports.htm", base}});
        ASSERT_TRUE(runUpdate());
        before = newsIni();
        // Makes sure the first update really stored headlines; otherwise two empty files would
        // compare as equal below.
        ASSERT_TRUE(before.contains("[Sports]"));
    }
    ASSERT_TRUE(runUpdate());
    EXPECT_EQ(newsIni(), before);
    EXPECT_EQ(sourceLists.last(), (QStringList{"World News", "Sports"}));
    // One reload for each update, the second included, though it fetched nothing.
    EXPECT_EQ(tickerReloads, 2);
}

TEST_F(NewsUpdate, AStopRequestKeepsTheHeadlinesAndEndsQuietly)
{
    // Every request is held open, so the job is sure to be in the middle of a page when the stop
    // comes.
    ScriptedHttp server([](const QByteArray&) { return ScriptedHttp::Answer{200, {}, true}; });
    const QString base = "http://" + server.hostPort() + "/";
    writeNewsInf({{"First", base + "a.htm", ""}, {"Second", base + "b.htm", ""}});
    dirs.writeProgramFile("News.ini", "[First]\r\n0=Kept\xb6u1\r\n[Second]\r\n0=Kept too\xb6u2\r\n");
    // This keyword matches both stored headlines, so a missing OldNews.tmp at the end is not due
    // to a lack of matches.
    dirs.writeProgramFile("keywords.txt", "kept\r\n");
    const QByteArray before = newsIni();

    // Started directly, because runUpdate would wait for an end that must not come before the
    // stop.
    StartNewsUpdate();
    // Waits until the first page's request has reached the server. Stopping earlier could catch
    // the job before it had asked for anything.
    QTRY_COMPARE_WITH_TIMEOUT(server.held(), 1, 10000);
    StopNewsUpdate();
    ASSERT_TRUE(waitForJobGone());
    EXPECT_EQ(newsIni(), before);
    // The stopped job's end does nothing: no ticker reload, no end line, no LastUpdated.
    EXPECT_EQ(tickerReloads, 0);
    EXPECT_EQ(notified, QStringList{"<message>newsupdate.started"});
    EXPECT_TRUE(channels("LastUpdated").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dirs.programFile("OldNews.tmp")));
    server.release({}, 200);
}

TEST_F(NewsUpdate, SourcesTheDueTestAndTheOldNewsFile)
{
    writeNewsInf({{"A", "", ""}, {"B", "", "", "", false}, {"C", "", ""}});
    LoadNewsSources();
    ClearNewsSources();
    // Each call hands over a complete list: first the chosen sources, without B, then an empty
    // one.
    EXPECT_EQ(sourceLists, (QList<QStringList>{{"A", "C"}, {}}));

    // Exactly two hours before the clock's 10:30:05 is already due; one hour, in the next case, is
    // not.
    LastNewsUpdate = "2026-12-17 08:30:05";
    EXPECT_TRUE(NewsUpdateDue());
    LastNewsUpdate = "2026-12-17 09:30:05";
    EXPECT_FALSE(NewsUpdateDue());
    LastNewsUpdate = "2026-12-16 09:30:05"; // 25 hours
    EXPECT_FALSE(NewsUpdateDue());
    // A stored time that cannot be read counts as due, so a damaged setting does not hold updates
    // back.
    LastNewsUpdate = "not a date";
    EXPECT_TRUE(NewsUpdateDue());

    // 8000 bytes is the largest size that stays. One byte more and the whole file is deleted, not
    // shortened.
    dirs.writeProgramFile("OldNews.tmp", QByteArray(8000, 'x'));
    TrimOldNewsFile();
    EXPECT_TRUE(QFileInfo::exists(dirs.programFile("OldNews.tmp")));
    dirs.writeProgramFile("OldNews.tmp", QByteArray(8001, 'x'));
    TrimOldNewsFile();
    EXPECT_FALSE(QFileInfo::exists(dirs.programFile("OldNews.tmp")));
}

} // namespace
} // namespace hubdesk::newstest

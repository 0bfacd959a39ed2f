// The search bar: its place, the engines, the history with its engine memory, the delayed
// default, clearing, the clipboard, and the search address end to end.
#include "newsfixture.h"

#include "news/searchbar.h"

#include "news/textlines.h"

#include "scriptedboxes.h"
#include "titles.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

namespace hubdesk::newstest {
namespace {

// Works the search bar through its own widgets and actions, then checks the addresses it opened,
// the history, the engine remembered for each query and the stored default. Addresses are opened
// in the background and counted in NavigateCount, so a test calls waitForOpeners before it reads
// shell.urls(). Closing the bar clears SearchForm at once, but the object is freed later by a
// deferred delete, so a test that closes it must take a new pointer from open().
const QString Netscape = QStringLiteral("Keywords by Netscape\u00AE");

class SearchBar : public NewsFixture {
protected:
    platform::ShellRecorder shell;
    QWidget owner;

    void SetUp() override
    {
        // Comes first: it sets the user name "ann", which ends up in the search addresses, and
        // resets the opener count.
        NewsFixture::SetUp();
        QFile engines(QStringLiteral(ORVIK_TEST_SOURCE_DIR "/assets/content/images/orvik/engines.inf"));
        // A fatal failure here makes googletest skip the test body, so no test runs without its
        // engines.
        ASSERT_TRUE(engines.open(QIODevice::ReadOnly));
        // The project's own engine list is used, so the names, the example and the engine ids
        // expected below depend on that asset.
        dirs.writeProgramFile("engines.inf", engines.readAll());
        // The search address comes from this entry; the expected addresses begin with it.
        dirs.writeProgramFile("ads/ads.idx", "[Orvik]\r\nsearch=http://h:1/search/search.asp\r\n");
        // The history and the engine memory are kept in this folder. When it is missing nothing is
        // stored and no error is shown.
        QDir().mkpath(dirs.programFile("engines"));
        // An empty query box takes the clipboard's text, so leftovers from elsewhere would turn up
        // as a query.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        CloseSearchBar();
        // Deferred deletes wait for an event loop, so they are sent by hand. The bar is then gone
        // before the base class resets the hooks and before owner is destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        NewsFixture::TearDown();
    }

    TSearchform* open(const QString& text = {})
    {
        // This toggles: calling open() while a bar is shown closes it and returns null.
        ToggleSearchBar(&owner, text);
        return SearchForm;
    }
    void waitForOpeners() const
    {
        // On a timeout the macro records a failure and leaves this helper, but the calling test
        // goes on.
        QTRY_COMPARE_WITH_TIMEOUT(int(NavigateCount), 0, 5000);
        QCoreApplication::processEvents();
    }
    static void search(TSearchform* bar, const QString& query)
    {
        // Setting the text already runs the bar's change handling, so a query searched before gets
        // its remembered engine back before Return is sent.
        bar->ComboBox1->setEditText(query);
        QTest::keyClick(bar->ComboBox1->lineEdit(), Qt::Key_Return);
    }
    static void chooseEngine(TSearchform* bar, const QString& engine)
    {
        const int index = bar->ComboBox2->findText(engine);
        ASSERT_GE(index, 0);
        bar->ComboBox2->setCurrentIndex(index);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand.
        emit bar->ComboBox2->activated(index);
    }
    QString hubdeskDefault() const
    {
        return orvik::IniFile(QStringLiteral("hubdesk.ini")).readString("Main", "Default search engine");
    }
};

TEST_F(SearchBar, SitsOnTheWorkAreasBottomAcrossTheScreen)
{
    TSearchform* bar = open();
    ASSERT_NE(bar, nullptr);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect work = screen->availableGeometry();
    // QRect::bottom() is the last row inside the area, hence the + 1. With a work area of rows 0
    // to 1039 the bar starts at 1007 and covers rows 1007 to 1039. The width is the screen's, not
    // the work area's.
    EXPECT_EQ(bar->geometry(), QRect(0, work.bottom() + 1 - 33, screen->geometry().width() + 1, 33));
    EXPECT_TRUE(bar->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(bar->isVisible());
    // A window system may refuse to activate a test window, so focus is required only when the bar
    // is active.
    EXPECT_TRUE(bar->ComboBox1->hasFocus() || bar->ComboBox1->lineEdit()->hasFocus() || !bar->isActiveWindow());
}

TEST_F(SearchBar, WithoutADefaultTheNetscapeKeywordsAreChosen)
{
    TSearchform* bar = open();
    EXPECT_EQ(bar->Sections, (QStringList{"Encyclopedia", "Image Search", Netscape, "News Search", "Web Search"}));
    EXPECT_EQ(bar->ComboBox2->currentText(), Netscape);
    EXPECT_EQ(bar->CurrentEngine, Netscape);
    EXPECT_EQ(bar->ComboBox1->toolTip(), "Example: orvik chess club");
    EXPECT_EQ(bar->SetAsDefault1->text(), "Make " + Netscape + " My &Default");
}

TEST_F(SearchBar, TheQueryIsEncodedAndGoesOutWithTheUsersName)
{
    TSearchform* bar = open();
    search(bar, "  Tom & Jerry ");
    waitForOpeners();
    // The query is trimmed and put in lower case, then encoded. The & must become %26, or it would
    // end the query and begin another parameter.
    EXPECT_EQ(shell.urls(), QStringList{"http://h:1/search/search.asp?query=tom%20%26%20jerry&engine=keywords&user=ann"});
    // An empty box searches nothing.
    shell.clear();
    search(bar, "   ");
    waitForOpeners();
    EXPECT_TRUE(shell.urls().isEmpty());
}

TEST_F(SearchBar, ThirtySearchesLeaveTwentySixHistoryLinesNewestFirst)
{
    TSearchform* bar = open();
    for (int i = 0; i < 30; ++i)
        search(bar, QStringLiteral("query %1").arg(i));
    // A full history drops its oldest entry at every search, before the query is looked for:
    // a past query again, in other case, is not added twice but still costs the oldest entry,
    // and the dropped one searched again comes back at the top.
    search(bar, "QUERY 29");
    // Searches 0 to 25 fill the 26 places and 26 to 29 push out 0 to 3. "QUERY 29" then drops 4
    // but adds nothing, leaving 25 entries, so "query 4" fits on top without costing another.
    search(bar, "query 4");
    QStringList expected{QStringLiteral("query 4")};
    for (int i = 29; i >= 5; --i)
        expected << QStringLiteral("query %1").arg(i);
    EXPECT_EQ(bar->History(), expected);
    bar->close();
    EXPECT_EQ(orvik::ReadTextLines(QueriesPath()), expected);
    EXPECT_EQ(SearchForm, nullptr);

    // Shown again, the bar has its history back.
    TSearchform* again = open();
    EXPECT_EQ(again->History(), expected);
    // A new bar fills its list but not its edit box, as no text was given and the clipboard is
    // empty.
    EXPECT_TRUE(again->ComboBox1->currentText().isEmpty());
}

TEST_F(SearchBar, AnEngineChosenSearchesAtOnceAndAPastQueryBringsItBack)
{
    TSearchform* bar = open();
    bar->ComboBox1->setEditText("weather");
    chooseEngine(bar, "Web Search");
    waitForOpeners();
    EXPECT_EQ(shell.urls(), QStringList{"http://h:1/search/search.asp?query=weather&engine=web&user=ann"});
    EXPECT_EQ(orvik::IniFile(ResearchPath()).readString("Research", "weather"), "Web Search");

    // SelectEngine changes the engine without searching. "weathe" is no past query, so
    // Encyclopedia stays; "weather " is found despite its trailing blank and brings Web Search
    // back.
    bar->SelectEngine("Encyclopedia");
    bar->ComboBox1->setEditText("weathe");
    EXPECT_EQ(bar->CurrentEngine, "Encyclopedia");
    bar->ComboBox1->setEditText("weather ");
    EXPECT_EQ(bar->CurrentEngine, "Web Search");
    EXPECT_EQ(bar->ComboBox2->currentText(), "Web Search");
}

// A query that no settings key can hold cannot bring its engine back: the search goes out, and
// the bar names the file it could not write and stays. Without the engines folder nothing is
// kept, and nothing is said.
TEST_F(SearchBar, AQueryTheEngineMemoryCannotHoldShowsTheWriteError)
{
    struct Case {
        QString query;
        bool refused;
    };
    // In a settings file = ends a key, [ opens a section and ; starts a comment; the snowman lies
    // outside Latin-1. The last case shows that brackets and a semicolon further inside the key do
    // no harm.
    const Case cases[] = {
        {"x=5", true},
        {"[chess", true},
        {";chess", true},
        {QString::fromUtf8("snow \u2603"), true},
        {"chess [club]; rules", false},
    };
    TSearchform* bar = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        shell.clear();
        platform::ScriptedBoxes boxes;
        if (c.refused)
            boxes.expect(orvik::IniWriteErrorText(ResearchPath()), platform::BoxKind::Error,
                         platform::BoxButtons::Ok, platform::BoxResult::Ok, orvik::ClientTitle);
        search(bar, c.query);
        EXPECT_EQ(boxes.pending(), 0);
        waitForOpeners();
        EXPECT_EQ(shell.urls().size(), 1);
        EXPECT_TRUE(bar->isVisible());
        // A refused query reads back as empty, while the accepted one has the engine it was sent
        // to.
        EXPECT_EQ(orvik::IniFile(ResearchPath()).readString("Research", c.query), c.refused ? "" : Netscape);
    }

    ASSERT_TRUE(QDir(dirs.programFile("engines")).removeRecursively());
    platform::ScriptedBoxes none;
    // The same query brought up the error box above; with the folder gone it must pass silently.
    search(bar, "x=5");
    waitForOpeners();
    EXPECT_TRUE(none.shown().isEmpty());
}

TEST_F(SearchBar, TheDefaultIsWrittenAtTheSixthTickOfItsTimer)
{
    TSearchform* bar = open();
    bar->SelectEngine("News Search");
    QElapsedTimer clock;
    clock.start();
    bar->SetAsDefault1->trigger();
    // Not at once: a 100 ms timer runs, and its sixth tick writes it and stops it.
    EXPECT_TRUE(hubdeskDefault().isEmpty());
    EXPECT_TRUE(bar->Timer1->isActive());
    EXPECT_EQ(bar->Timer1->interval(), 100);
    QTRY_COMPARE_WITH_TIMEOUT(hubdeskDefault(), QString("News Search"), 5000);
    // The count stays at 6 after the timer has stopped, which shows that no further tick came.
    EXPECT_EQ(bar->TickCount, 6);
    EXPECT_FALSE(bar->Timer1->isActive());
    // A lower bound only: a busy machine makes it later, never sooner.
    EXPECT_GE(clock.elapsed(), 550);

    // The next showing starts with it.
    bar->close();
    EXPECT_EQ(open()->ComboBox2->currentText(), "News Search");
}

TEST_F(SearchBar, ClearingEmptiesTheHistoryAndDeletesBothFiles)
{
    TSearchform* bar = open();
    search(bar, "chess");
    // Closing writes the history, so both files exist before they are cleared. The next bar is
    // opened with text to show that clearing empties the edit box too.
    bar->close();
    bar = open("typed");
    ASSERT_TRUE(QFile::exists(QueriesPath()));
    ASSERT_TRUE(QFile::exists(ResearchPath()));
    EXPECT_EQ(bar->ComboBox1->currentText(), "typed");
    bar->ClearSearchHistory1->trigger();
    EXPECT_TRUE(bar->History().isEmpty());
    EXPECT_TRUE(bar->ComboBox1->currentText().isEmpty());
    EXPECT_FALSE(QFile::exists(QueriesPath()));
    EXPECT_FALSE(QFile::exists(ResearchPath()));
}

TEST_F(SearchBar, AnEmptyBoxTakesTheClipboardAsOneLine)
{
    QGuiApplication::clipboard()->setText(" first line\r\nsecond\nthird \n");
    TSearchform* bar = open();
    // A \r\n pair becomes one blank, not two, and the blanks and the break at the ends are cut
    // off.
    EXPECT_EQ(bar->ComboBox1->currentText(), "first line second third");
    search(bar, bar->ComboBox1->currentText());
    bar->close();
    EXPECT_EQ(orvik::ReadTextLines(QueriesPath()), QStringList{"first line second third"});

    // A query given by the search box is kept; a pasted line break still becomes a blank.
    bar = open("from the box");
    EXPECT_EQ(bar->ComboBox1->currentText(), "from the box");
    search(bar, "two\r\nlines");
    bar->close();
    EXPECT_EQ(orvik::ReadTextLines(QueriesPath()), (QStringList{"two lines", "first line second third"}));
    EXPECT_EQ(orvik::IniFile(ResearchPath()).readString("Research", "two lines"), Netscape);
}

TEST_F(SearchBar, TheFindButtonTogglesTheBar)
{
    TSearchform* bar = open("chess");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->ComboBox1->currentText(), "chess");
    QPointer<TSearchform> watch(bar);
    // The second toggle finds the bar shown and closes it, so its text goes nowhere. SearchForm is
    // empty at once, while the watch pointer shows when the object is really freed.
    ToggleSearchBar(&owner, "ignored");
    EXPECT_EQ(SearchForm, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    EXPECT_NE(open(), nullptr);
}

TEST_F(SearchBar, ADefaultEngineThatIsNotListedLeavesNoneChosenAndSearchesWithKeyword)
{
    // Must be stored before the bar opens, because the engine is chosen while it is being shown.
    orvik::IniFile(QStringLiteral("hubdesk.ini")).writeString("Main", "Default search engine", "Gone Engine");
    TSearchform* bar = open();
    EXPECT_EQ(bar->ComboBox2->count(), 5);
    // The list shows no choice, yet CurrentEngine keeps the stored name. Having no id for it, the
    // search falls back to "keyword", which is not the "keywords" of the Netscape engine.
    EXPECT_EQ(bar->ComboBox2->currentIndex(), -1);
    EXPECT_EQ(bar->CurrentEngine, "Gone Engine");
    search(bar, "x");
    waitForOpeners();
    EXPECT_EQ(shell.urls(), QStringList{"http://h:1/search/search.asp?query=x&engine=keyword&user=ann"});
}

TEST_F(SearchBar, WithoutEnginesTheIdIsKeyword)
{
    // Removed before the bar is made, so it starts with an empty list and the search still goes
    // out.
    QFile::remove(dirs.programFile("engines.inf"));
    TSearchform* bar = open();
    EXPECT_EQ(bar->ComboBox2->count(), 0);
    search(bar, "x");
    waitForOpeners();
    EXPECT_EQ(shell.urls(), QStringList{"http://h:1/search/search.asp?query=x&engine=keyword&user=ann"});
}

} // namespace
} // namespace hubdesk::newstest

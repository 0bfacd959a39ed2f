// The online/offline strip, the away-message pop-up over the buddy view, and the Away Message
// dialog with its history file and what it announces on the wire.
#include "requestfixture.h"

#include "requests/awayhint.h"
#include "requests/awaymessage.h"
#include "requests/presencestrip.h"

#include "buddies/buddyview.h"
#include "buddies/peerline.h"

#include "folders.h"
#include "inifile.h"
#include "killedsave.h"
#include "suitefont.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

using namespace hubdesk;
using namespace peertest;
using namespace requesttest;

namespace {

// Reads the full width of the primary screen, not the area left free by a task bar, so the places
// worked out from it hold for a strip centred on the whole screen.
int ScreenWidthNow()
{
    return QGuiApplication::primaryScreen()->geometry().width();
}

// The function gets the text now shown and returns the next one, so each row can stand alone. A
// lone name keeps its spelling; once a second one joins, the names are lowered and listed. An
// offline notice throws the collected names away, and the name after it starts a new list.
TEST(PresenceStripText, NamesCollectUntilOneGoesOffline)
{
    struct Case {
        QString shown;
        QString name;
        bool online;
        QString expected;
    };
    const QList<Case> cases = {
        {QString(), QStringLiteral("Ann"), true, QStringLiteral("Ann is online")},
        {QStringLiteral("Ann is online"), QStringLiteral("BOB"), true, QStringLiteral("ann, bob are online")},
        {QStringLiteral("ann, bob are online"), QStringLiteral("Carol"), true, QStringLiteral("ann, bob, carol are online")},
        {QStringLiteral("ann, bob are online"), QStringLiteral("Dave"), false, QStringLiteral("Dave is offline")},
        {QStringLiteral("Dave is offline"), QStringLiteral("Eve"), true, QStringLiteral("Eve is online")},
        // Only the letters A to Z are lowered.
        {QStringLiteral("\u00C9MILE is online"), QStringLiteral("ZO\u00C9"), true, QStringLiteral("\u00C9mile, zo\u00C9 are online")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PresenceStripText(c.shown, c.name, c.online), c.expected) << c.shown.toStdString();
}

// Follows one strip through its whole life: three names collect, an offline notice replaces them,
// the timer hides it, and a new name starts over. The calls build on each other, so their order
// matters.
TEST(PresenceStrip, ThreeNamesThenOfflineWidthPlaceAndTimer)
{
    TForm13 strip;
    strip.ShowPresenceStrip(QStringLiteral("Ann"), true);
    EXPECT_EQ(strip.Text(), QStringLiteral("Ann is online"));
    strip.ShowPresenceStrip(QStringLiteral("BOB"), true);
    strip.ShowPresenceStrip(QStringLiteral("Carol"), true);
    const QString text = QStringLiteral("ann, bob, carol are online");
    EXPECT_EQ(strip.Text(), text);
    EXPECT_EQ(strip.Colour(), QColor(Qt::yellow));
    EXPECT_TRUE(strip.isVisible());
    // Six pixels are given to each character: "ann, bob, carol are online" has 26, which makes 156
    // pixels. On a screen 1920 wide the strip then starts at 960 - 78 = 882.
    EXPECT_EQ(strip.width(), text.size() * 6);
    EXPECT_EQ(strip.x(), ScreenWidthNow() / 2 - text.size() * 6 / 2);
    EXPECT_EQ(strip.y(), 0);
    EXPECT_EQ(strip.Timer1->interval(), 10000);
    EXPECT_TRUE(strip.Timer1->isActive());
    // More than nine of the ten seconds must be left, which shows that the timer was started by
    // the calls just made.
    EXPECT_GT(strip.Timer1->remainingTime(), 9000);

    strip.ShowPresenceStrip(QStringLiteral("Carol"), false);
    EXPECT_EQ(strip.Text(), QStringLiteral("Carol is offline"));
    EXPECT_EQ(strip.Colour(), QColor(Qt::white));
    EXPECT_EQ(strip.width(), 16 * 6);

    // The handler is called by hand in place of waiting ten seconds. Hiding must also empty the
    // text: names left standing in a hidden strip would join the next buddy's notice.
    strip.Timer1Timer();
    EXPECT_FALSE(strip.isVisible());
    EXPECT_TRUE(strip.Text().isEmpty());
    strip.ShowPresenceStrip(QStringLiteral("Dan"), true);
    EXPECT_EQ(strip.Text(), QStringLiteral("Dan is online"));
}

// Checks the fixed six pixels a character against the real width of the letters. "ann is online"
// has 13 characters and gets 78 pixels, so its letters may take at most 70 to leave four free at
// each end.
TEST(PresenceStrip, TheTextFitsWithRoomAtBothEnds)
{
    // Held until the end of the test, so every strip below is made and measured while it is in
    // force.
    const platform::SuiteFontScope font;
    struct Case {
        const char* name;
        bool online;
    };
    const Case cases[] = {{"ann", true}, {"Carol", false}, {"maximilian", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm13 strip;
        strip.ShowPresenceStrip(QString::fromLatin1(c.name), c.online);
        EXPECT_EQ(strip.height(), 18);
        const int inked = strip.Panel1->fontMetrics().horizontalAdvance(strip.Text());
        EXPECT_GE(strip.width() - inked, 2 * 4) << inked << " of " << strip.width();
    }
}

// The 200 names make a text of 1899 characters, which at six pixels each would need 11394 pixels.
// The width stops at the screen's, which puts the left edge at 0, while the text itself is not
// shortened.
TEST(PresenceStrip, NeverWiderThanTheScreenAndTheTextIsKept)
{
    TForm13 strip;
    QStringList names;
    for (int i = 0; i < 200; ++i) {
        names << QStringLiteral("buddy%1").arg(i);
        strip.ShowPresenceStrip(names.last(), true);
    }
    EXPECT_EQ(strip.width(), ScreenWidthNow());
    EXPECT_EQ(strip.x(), 0);
    EXPECT_EQ(strip.Text(), names.join(QStringLiteral(", ")) + QStringLiteral(" are online"));
}

TEST(PresenceStrip, ShowingDoesNotTakeTheFocus)
{
    QWidget work;
    work.resize(200, 100);
    work.show();
    work.activateWindow();
    // The window must really be active first, otherwise the comparison at the end would say
    // nothing about the strip.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&work));
    TForm13 strip;
    strip.ShowPresenceStrip(QStringLiteral("Ann"), true);
    // Lets a change of activation that showing may have caused arrive before the active window is
    // looked at.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &work);
}

// ---- the away-message pop-up over the real buddy view ----

class AwayHintTest : public RequestFixture {};

TEST_F(AwayHintTest, ShowsWithinASecondOverAnAwayBuddyAndHidesAfterLeavingThePanel)
{
    addContact(QStringLiteral("ann"));
    addContact(QStringLiteral("bill"));
    auto ann = online(QStringLiteral("ann"));
    auto bill = online(QStringLiteral("bill"));
    ann->send(line(QStringLiteral("away"), QStringLiteral("ann"), QString(), QStringLiteral("back at <b>3</b>")));
    // The away state has to be in the model before the mouse moves over the row, since a buddy who
    // is not away arms nothing.
    ASSERT_TRUE(drain(*ann, QStringLiteral("ann")));

    QWidget main;
    // Leaves room on the left of the main window, where the pop-up is placed.
    main.move(500, 50);
    BuddyView view(model(), nullptr, &main);
    view.resize(BuddyViewDefaultWidth, BuddyViewDefaultHeight);
    main.show();
    TAwayMessageHint hint(&main);
    QPoint cursor(-1, -1);
    hint.setBuddyPanel(&view);
    // The pop-up asks this function for the mouse position. The variable is captured by reference,
    // so assigning to it later moves the mouse as far as the pop-up can tell.
    hint.setCursorSource([&] { return cursor; });
    view.extensions().AwayHint = &hint;
    view.RefreshBuddyList();

    int annY = -1, billY = -1;
    // Finds the rows by asking for the buddy at each height from the top. The first hit is the
    // row's upper edge, and five pixels more put the point inside the row; -1 means the buddy was
    // not found.
    for (int y = 0; y < view.height(); ++y) {
        const Tbuddy* entry = view.BuddyAt(y);
        if (entry && entry->Name == QStringLiteral("ann") && annY < 0)
            annY = y + 5;
        if (entry && entry->Name == QStringLiteral("bill") && billY < 0)
            billY = y + 5;
    }
    ASSERT_GE(annY, 0);
    ASSERT_GE(billY, 0);

    cursor = view.mapToGlobal(QPoint(30, annY));
    view.frCanvas1MouseMove(QPoint(30, annY), cursor.y());
    // The mouse move just notes the buddy and starts the one-second timer. Showing is left to the
    // timer, and the wait of 1500 ms gives it half a second to spare.
    EXPECT_FALSE(hint.isVisible());
    EXPECT_EQ(hint.BuddyName(), QStringLiteral("ann"));
    EXPECT_EQ(hint.Timer1->interval(), 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hint.isVisible(); }, 1500));
    EXPECT_EQ(hint.buddy->text(), QStringLiteral("ann's message"));
    EXPECT_EQ(hint.awaymessage->text(), QStringLiteral("back at <b>3</b>"));
    // The message comes from a peer, so its "<b>" must appear as typed and not be taken as markup.
    EXPECT_EQ(hint.awaymessage->textFormat(), Qt::PlainText);
    EXPECT_EQ(hint.pos(), QPoint(main.x() - hint.width() - 4, cursor.y() - 15));

    // Out of the panel: gone within a second, and the same buddy arms it again later.
    cursor = view.mapToGlobal(QPoint(view.width() + 40, annY));
    // No mouse move is sent here, as none reaches the view once the mouse has left it. The timer
    // therefore has to keep running while the pop-up shows and ask for the position itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hint.isVisible(); }, 1500));
    EXPECT_TRUE(hint.BuddyName().isEmpty());
    EXPECT_FALSE(hint.Timer1->isActive());

    // Over a buddy who is not away: nothing is armed.
    cursor = view.mapToGlobal(QPoint(30, billY));
    view.frCanvas1MouseMove(QPoint(30, billY), cursor.y());
    EXPECT_FALSE(hint.Timer1->isActive());
    // Longer than the timer's interval, so a pop-up armed by mistake would have appeared by now.
    QTest::qWait(1200);
    EXPECT_FALSE(hint.isVisible());
    // The pop-up is declared after the view and so destroyed before it; the view must not keep a
    // pointer to it.
    view.extensions().AwayHint = nullptr;
}

// ---- the Away Message dialog ----

class AwayDialogTest : public RequestFixture {
protected:
    QString history() const { return dirs.programFile(QStringLiteral("messages.inf")); }
    // Opens the settings file anew at each call, so it sees what the dialog has written. The
    // default "<absent>" tells a missing key from an empty value.
    QString iniAway(const char* key) const
    {
        return orvik::IniFile(QString::fromLatin1(HubdeskIni)).readString(QStringLiteral("Main"), QString::fromLatin1(key), QStringLiteral("<absent>"));
    }
};

// Apply drops the 26th line of the list as loaded. With a new text on top, "line26" would already
// be the 27th entry, so the drop counts without the new text.
TEST_F(AwayDialogTest, ThirtyLineHistoryLosesOnlyItsTwentySixthLineOnApply)
{
    QByteArray lines;
    QStringList expected;
    for (int i = 1; i <= 30; ++i)
        lines += QStringLiteral("line%1\r\n").arg(i, 2, 10, QChar(u'0')).toLatin1();
    SuiteDirs::writeFile(history(), lines);
    struct Case {
        QString typed;
        bool insertedOnTop;
    };
    // The first text is new and goes on top, without its blanks. The second matches "line05" but
    // for its case, so it is neither added nor moved up, though the away message still takes the
    // spelling typed.
    for (const Case& c : {Case{QStringLiteral("  gone fishing "), true}, Case{QStringLiteral("LINE05"), false}}) {
        SCOPED_TRACE(c.typed.toStdString());
        SuiteDirs::writeFile(history(), lines);
        // A save of it killed before its rename left its temporary: this one removes it.
        const QStringList files = testsupport::FolderEntries(QFileInfo(history()).absolutePath());
        // An empty string reports success. The folder was listed just before this, so the same
        // listing after Apply shows that the leftover is gone and that no new one was made.
        ASSERT_EQ(testsupport::LeaveKilledSave(history()).toStdString(), "");
        TAwayMessageFrm dialog;
        ASSERT_EQ(dialog.History().size(), 30);
        dialog.memo1->setEditText(c.typed);
        dialog.Button4Click();
        EXPECT_EQ(testsupport::FolderEntries(QFileInfo(history()).absolutePath()), files);
        QStringList saved = QString::fromLatin1(SuiteDirs::readFile(history())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QStringList want;
        if (c.insertedOnTop)
            want << c.typed.trimmed();
        // The two digits make the sorted order equal to the number order, so the 26th line is
        // "line26". The first case ends with 30 lines, the second with 29.
        for (int i = 1; i <= 30; ++i)
            if (i != 26)
                want << QStringLiteral("line%1").arg(i, 2, 10, QChar(u'0'));
        EXPECT_EQ(saved, want);
        EXPECT_EQ(AwayMessage, c.typed.trimmed());
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST_F(AwayDialogTest, HistoryLoadsSortedWithoutBlanksCutTo60AndATypedTextIsKeptWhole)
{
    const QString longLine(70, u'x');
    SuiteDirs::writeFile(history(), "zebra\r\n\r\n   \r\nApple\r\nbanana\r\n" + longLine.toLatin1() + "\r\n");
    TAwayMessageFrm dialog;
    EXPECT_EQ(dialog.History(), (QStringList{QStringLiteral("Apple"), QStringLiteral("banana"), longLine.left(60),
                                             QStringLiteral("zebra")}));
    // The cut to 60 characters belongs to loading. A text of 80 goes whole into the list and the
    // file, and would come back cut when the next dialog loads it.
    const QString typed(80, u'y');
    dialog.memo1->setEditText(typed);
    dialog.Button4Click();
    EXPECT_EQ(dialog.History().first(), typed);
    EXPECT_TRUE(SuiteDirs::readFile(history()).startsWith(typed.toLatin1() + "\r\n"));
}

TEST_F(AwayDialogTest, MissingHistoryStartsEmptyAndApplyCreatesIt)
{
    TAwayMessageFrm dialog;
    EXPECT_TRUE(dialog.History().isEmpty());
    dialog.memo1->setEditText(QStringLiteral("brb"));
    // The key goes to the edit line inside the combo box, which is where the focus is when a user
    // types.
    QTest::keyClick(dialog.memo1->lineEdit(), Qt::Key_Return); // Enter applies
    EXPECT_EQ(SuiteDirs::readFile(history()), QByteArray("brb\r\n"));
    EXPECT_EQ(dialog.History(), QStringList{QStringLiteral("brb")});
}

TEST_F(AwayDialogTest, EmptyApplyChangesNothing)
{
    SuiteDirs::writeFile(history(), "one\r\n");
    AwayMessage = QStringLiteral("kept");
    TAwayMessageFrm dialog;
    // Shown before ann comes online, so the line that showing sends to online buddies cannot reach
    // her. Her silence at the end then speaks for Apply alone.
    dialog.show();
    addContact(QStringLiteral("ann"));
    auto ann = online(QStringLiteral("ann"));
    dialog.memo1->setEditText(QStringLiteral("   "));
    dialog.Button4Click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(SuiteDirs::readFile(history()), QByteArray("one\r\n"));
    EXPECT_EQ(AwayMessage, QStringLiteral("kept"));
    EXPECT_TRUE(ann->silentFor(100));
}

// An empty stored message and a missing key give different texts, without and with brackets.
// Double quotes become single ones on the wire, while the stored text keeps them.
TEST_F(AwayDialogTest, ShowingAnnouncesTheStoredMessageAndCancelSendsNotaway)
{
    struct Case {
        QByteArray ini;
        QString sent;
    };
    const QList<Case> cases = {
        {"[Main]\r\nAwayMessage=\r\n", QStringLiteral("no message")},
        {"[Main]\r\n", QStringLiteral("(no message)")},
        {"[Main]\r\nAwayMessage=at the \"dentist\"\r\n", QStringLiteral("at the 'dentist'")},
    };
    addContact(QStringLiteral("ann"));
    auto ann = online(QStringLiteral("ann"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini.toStdString());
        dirs.writeWindowsFile(QString::fromLatin1(HubdeskIni), c.ini);
        LoadClientSettings();
        // Set after the settings are loaded, so that whatever the load puts into these two
        // variables does not count.
        UserEmail = QStringLiteral("bob@example.com");
        AwayMode = true;
        TAwayMessageFrm dialog;
        QList<bool> drawn;
        // Connected before the dialog is shown. The list must later hold one single false, so
        // showing draws nothing and cancelling draws the button up once.
        dialog.drawAwayButton = [&](bool down) { drawn << down; };
        dialog.show();
        EXPECT_EQ(ann->readLine(), BuildPeerLine(QStringLiteral("away"), QStringLiteral("bob"), QStringLiteral("bob@example.com"), c.sent));
        EXPECT_EQ(iniAway("Away"), QStringLiteral("1"));
        // The stored message keeps its double quotes.
        EXPECT_EQ(iniAway("AwayMessage"), AwayMessage);
        EXPECT_EQ(QString(AwayMessage).replace(u'"', u'\''), c.sent);

        // Cancel takes back what showing announced: buddies get "notaway" with an empty text. Both
        // lines must be read in each round, because ann's connection serves all three cases.
        dialog.Button1Click();
        EXPECT_EQ(ann->readLine(), BuildPeerLine(QStringLiteral("notaway"), QStringLiteral("bob"), QStringLiteral("bob@example.com"), QString()));
        EXPECT_FALSE(AwayMode);
        EXPECT_EQ(drawn, QList<bool>{false});
        EXPECT_FALSE(dialog.isVisible());
    }
}

} // namespace

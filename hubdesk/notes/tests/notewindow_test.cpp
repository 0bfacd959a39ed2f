// The note window: composing, the four uses' looks, Send with groups and offline buddies,
// Reply, Decrypt, Open Link and the tip's check box.
#include "notesfixture.h"

#include "session/sessionstate.h"

#include "ansi.h"
#include "inifile.h"
#include "mousedrag.h"
#include "recorders.h"
#include "suitefont.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace hubdesk;
using namespace notestest;

namespace {

// Lets expectations write the marker bytes as escapes and compare them with decoded text.
QString Bytes(const QByteArray& bytes)
{
    return orvik::Ansi::decode(bytes);
}

// Reads the colour from the palette, not from painted pixels, so the note need not have been drawn
// yet.
QColor Background(QWidget* w)
{
    return w->palette().color(QPalette::Window);
}

// Answers the next password prompt with text (or cancels it).
void AnswerPasswordPrompt(const QString& text, bool ok)
{
    // Has to be called before the click that opens the prompt: that click does not return while
    // the modal dialog is up, and the timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, [text, ok] {
        auto* prompt = qobject_cast<TPasswordDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->windowTitle(), "Password");
        EXPECT_EQ(prompt->Label1->text(), "Enter Login Password:");
        EXPECT_EQ(prompt->Password->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(prompt->Password->text().isEmpty());
        QTest::keyClicks(prompt->Password, text);
        (ok ? prompt->OKBtn : prompt->CancelBtn)->click();
    });
}

using NoteWindow = NotesFixture;
using NoteWindowSending = NotesWithService;

} // namespace

// Offline, composing ends with the box and a null note, so a caller has to check the result before
// using it.
TEST_F(NoteWindow, ComposingOfflineShowsTheConnectionBoxAndOpensNothing)
{
    Connected = false;
    boxes.expect(ConnectionMissingText, platform::BoxKind::Information, platform::BoxButtons::Ok,
                 platform::BoxResult::Ok);
    EXPECT_EQ(ComposeENote(nullptr, "ann", {}, {}), nullptr);
    EXPECT_EQ(NoteWindows().size(), 0);
}

// Opens the note in each of its uses and compares the whole look with one table row. Colour and
// link button follow the link: a web link gives green, and on a received note also the button,
// while a file link leaves the note yellow and without it. Text that starts with # turns Encrypt
// into Decrypt. The tip's key carries no time, and its date stays hidden.
TEST_F(NoteWindow, EachUseHasItsCaptionsButtonsAndColours)
{
    const platform::SuiteFontScope font;
    struct Case {
        const char* name;
        std::function<TForm8*()> open;
        const char* label1;
        QColor color;
        bool dateShown;
        const char* send;
        const char* cancel;   // "" when hidden
        const char* encrypt;  // "" when hidden
        const char* gotit;    // "" when hidden
        bool linkButton;
        const char* brand;
    };
    // Stands after the link in a received note: the separator byte, then the sending time that the
    // date label shows.
    const QString sent = Bytes("\xB6") + "3/7/2026 3:04:05 PM";
    const Case cases[] = {
        {"compose", [] { return ComposeENote(nullptr, "ann", {}, "hi"); }, "To: ann", NoteYellow(), false, "&Send",
         "&Cancel", "Encrypt", "", false, "Orvik\u00AE "},
        {"compose a link", [] { return ComposeENote(nullptr, "ann", "http://example.org/", "Page"); }, "To: ann",
         NoteGreen(), false, "&Send", "&Cancel", "Encrypt", "", false, "Orvik\u00AE "},
        {"eNote", [&] { return ShowNotePopup("ann", "x" + sent, "hi", NoteModeENote); }, "From: ann", NoteYellow(),
         true, "&Close", "&Reply", "Encrypt", "", false, "Orvik\u00AE "},
        {"eNote with a web link", [&] { return ShowNotePopup("ann", "https://example.org/" + sent, "hi", 0); },
         "From: ann", NoteGreen(), true, "&Close", "&Reply", "Encrypt", "", true, "Orvik\u00AE "},
        {"eNote with a file link", [&] { return ShowNotePopup("ann", "file:///etc/passwd" + sent, "hi", 0); },
         "From: ann", NoteYellow(), true, "&Close", "&Reply", "Encrypt", "", false, "Orvik\u00AE "},
        {"scrambled eNote", [&] { return ShowNotePopup("ann", "x" + sent, "#Gdkkn", 0); }, "From: ann", NoteYellow(),
         true, "&Close", "&Reply", "Decrypt", "", false, "Orvik\u00AE "},
        {"tip", [] { return ShowNotePopup("Tip", "qtip1001", "Click here", NoteModeTip); }, "From: Tip",
         NoteTipColor(), false, "&Close", "", "", "&Don't show again.", false, "Orvik\u00AE "},
        {"reminder", [&] { return ShowNotePopup("Reminder", "r17" + sent, "Call ann", NoteModeReminder); },
         "From: Reminder", NoteAqua(), true, "&Close", "", "", "&Delete Reminder", false, "Tickly\u00AE "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm8* note = c.open();
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->Label1->text(), QString::fromUtf8(c.label1));
        EXPECT_EQ(note->windowTitle(), QString::fromUtf8(c.label1));
        // The colour has to reach the window, the panel and the memo's base alike; one left out
        // would show as a patch of another colour.
        EXPECT_EQ(note->NoteColor, c.color);
        EXPECT_EQ(Background(note), c.color);
        EXPECT_EQ(Background(note->Panel1), c.color);
        EXPECT_EQ(note->Memo1->palette().color(QPalette::Base), c.color);
        EXPECT_EQ(!note->Label2->isHidden(), c.dateShown);
        EXPECT_EQ(note->SpeedButton1->text(), QString::fromUtf8(c.send));
        // A hidden button counts as an empty caption, so one string in the table covers both
        // whether it shows and what it says.
        EXPECT_EQ(note->SpeedButton2->isHidden() ? QString() : note->SpeedButton2->text(), QString::fromUtf8(c.cancel));
        EXPECT_EQ(note->SpeedButton3->isHidden() ? QString() : note->SpeedButton3->text(), QString::fromUtf8(c.encrypt));
        EXPECT_EQ(note->gotit->isHidden() ? QString() : note->gotit->text(), QString::fromUtf8(c.gotit));
        EXPECT_EQ(!note->Button1->isHidden(), c.linkButton);
        EXPECT_EQ(note->title->text(), QString::fromUtf8(c.brand));
        EXPECT_TRUE(note->windowFlags() & Qt::WindowStaysOnTopHint);
        // The type shares its bits with the hint flags, so it is masked out before the comparison.
        // Qt::Tool is made of several bits, and a plain & test would also pass for other window
        // types.
        EXPECT_EQ(note->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        EXPECT_EQ(note->Image1->size(), QSize(NoteWidth, NoteTitleHeight));
        // The note keeps its size with its thin border, and the title picture spans it.
        QCoreApplication::processEvents();
        // The border takes one pixel on each side: the window is 2 larger both ways, and the
        // picture starts at (1, 1).
        EXPECT_EQ(note->size(), QSize(NoteWidth + 2, NoteHeight + 2));
        EXPECT_EQ(note->Image1->geometry(), QRect(1, 1, NoteWidth, NoteTitleHeight));
        if (c.dateShown) {
            EXPECT_EQ(note->Label2->text(), "3/7/2026 3:04:05 PM");
        }
        // Closed before the next case, so that the count after the loop shows whether each use
        // lets its window go.
        note->close();
    }
    EXPECT_EQ(NoteWindows().size(), 0);
}

// The link is put twice into a composed note: in brackets under the text for the reader, and bare
// in LinkData for sending. No time is attached yet.
TEST_F(NoteWindow, ComposedLinkBecomesTheLastLinesAndTheLinkData)
{
    TForm8* note = ComposeENote(nullptr, "ann", "http://example.org/", "Page", 100, 120);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->pos(), QPoint(100, 120));
    EXPECT_EQ(note->Memo1->toPlainText(), "Page\n[http://example.org/]\n\n");
    EXPECT_EQ(note->LinkData, "http://example.org/");
    TForm8* plain = ComposeENote(nullptr, "ann", {}, {}, 10, 10);
    // An x stands for no link, so LinkData is not empty even for a plain note.
    EXPECT_EQ(plain->LinkData, "x");
    EXPECT_EQ(plain->Memo1->toPlainText(), "");
}

// Goes the whole way from typed keys to the peer line, by Enter instead of the Send button. The
// fixture switches SendOnEnter on.
TEST_F(NoteWindow, SendToAnOnlineBuddyWritesTheNoteAndCloses)
{
    addContact("ann");
    auto ann = online("ann");
    TForm8* note = ComposeENote(model().FindBuddy("ann"), "ann", {}, {}, 10, 10);
    ASSERT_NE(note, nullptr);
    QTest::keyClicks(note->Memo1, "it's me");
    // Enter sends while SendOnEnter is set.
    QTest::keyClick(note->Memo1, Qt::Key_Return);
    const std::optional<QByteArray> line = ann->readLine();
    ASSERT_TRUE(line);
    // The comparison stops at the separator, because the time that follows comes from the real
    // clock.
    EXPECT_TRUE(line->startsWith("\xFBnote,bob,\"x\xB6"));
    // The apostrophe travels as \xEE, as quotes and line breaks have bytes of their own.
    EXPECT_TRUE(line->endsWith(",\"it\xEEs me\""));
    EXPECT_TRUE(WaitFor([] { return NoteWindows().isEmpty(); }));
    // Only notes to offline buddies are remembered against repeats; this one went straight to ann.
    EXPECT_TRUE(SentOfflineNotes.isEmpty());
}

// Runs Reply once with the shown note staying open and once with it closing. In both cases the new
// note must be addressed to the sender and start without the old link.
TEST_F(NoteWindow, ReplyOpensANoteToTheSenderBesideIt)
{
    for (bool closeOnReply : {false, true}) {
        SCOPED_TRACE(closeOnReply);
        CloseOnReply = closeOnReply;
        TForm8* shown = ShowNotePopup("ann", "x", "hello", NoteModeENote);
        ASSERT_NE(shown, nullptr);
        shown->move(200, 150);
        QTest::mouseClick(shown->SpeedButton2, Qt::LeftButton);
        const QList<TForm8*> notes = NoteWindows();
        TForm8* reply = nullptr;
        // The reply has no handle of its own here, so it is found as the one window that is not
        // the shown note. With CloseOnReply set the shown note is already missing from the list,
        // and from here its pointer is only compared, not followed.
        for (TForm8* n : notes)
            if (n != shown)
                reply = n;
        ASSERT_NE(reply, nullptr);
        // The reply opens 20 to the right and 20 down: (200, 150) becomes (220, 170).
        EXPECT_EQ(reply->pos(), QPoint(220, 170));
        EXPECT_EQ(reply->Recipient, "ann");
        EXPECT_EQ(reply->Label1->text(), "To: ann");
        EXPECT_EQ(reply->SpeedButton1->text(), "&Send");
        EXPECT_EQ(reply->LinkData, "x");
        EXPECT_EQ(notes.contains(shown), !closeOnReply);
        for (TForm8* n : notes)
            n->close();
    }
}

// The prompt asks for the login password that the fixture sets, secret, and takes it in any mix of
// cases. A wrong password or a cancel leaves both the text and the caption as they were.
TEST_F(NoteWindow, DecryptNeedsTheUsersOwnPassword)
{
    struct Case {
        const char* name;
        const char* typed;
        bool ok;
        const char* text;
        const char* button;
    };
    const Case cases[] = {
        {"right password, any case", "SeCrEt", true, "Hello", "Encrypt"},
        {"wrong password", "guess", true, "#Gdkkn", "Decrypt"},
        {"cancelled", "secret", false, "#Gdkkn", "Decrypt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm8* note = ShowNotePopup("ann", "x", "#Gdkkn", NoteModeENote);
        ASSERT_NE(note, nullptr);
        // Queued first, since the click on the next line waits inside the prompt until it is
        // answered.
        AnswerPasswordPrompt(QString::fromLatin1(c.typed), c.ok);
        note->SpeedButton3->click();
        EXPECT_EQ(note->Memo1->toPlainText(), QString::fromLatin1(c.text));
        EXPECT_EQ(note->SpeedButton3->text(), QString::fromLatin1(c.button));
        note->close();
    }
    // A wrong password is passed over in silence, with no message box.
    EXPECT_EQ(boxes.shown().size(), 0);
}

// On a composed note the button works both ways and must give back exactly the typed text. The
// caption names what the next click will do.
TEST_F(NoteWindow, EncryptTogglesAComposedNote)
{
    TForm8* note = ComposeENote(nullptr, "ann", {}, "Hello", 10, 10);
    note->SpeedButton3->click();
    EXPECT_EQ(note->Memo1->toPlainText(), "#Gdkkn");
    EXPECT_EQ(note->SpeedButton3->text(), "Decrypt");
    // Composing, no password is asked.
    note->SpeedButton3->click();
    EXPECT_EQ(note->Memo1->toPlainText(), "Hello");
    EXPECT_EQ(note->SpeedButton3->text(), "Encrypt");
}

// A link is opened only if it is a web link and the text is readable. What goes to the shell is
// the link without separator and time.
TEST_F(NoteWindow, OpenLinkOpensOnlyWebLinksOfReadableNotes)
{
    platform::ShellRecorder shell;
    const QString sent = Bytes("\xB6") + "3/7/2026 3:04:05 PM";
    struct Case {
        const char* name;
        QString link;
        QString text;
        QStringList opened;
    };
    const Case cases[] = {
        {"web link", "http://example.org/a b?x=1&y=<user>" + sent, "look", {"http://example.org/a%20b?x=1&y=%3Cuser%3E"}},
        {"file link", "file:///etc/passwd" + sent, "look", {}},
        {"scrambled text", "http://example.org/" + sent, "#Gdkkn", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.clear();
        TForm8* note = ShowNotePopup("ann", c.link, c.text, NoteModeENote);
        ASSERT_NE(note, nullptr);
        // Calls the handler itself: the button is hidden for a file link, and the refusal has to
        // hold without relying on that.
        note->Button1Click();
        // An opener is counted when the click starts it and hands its URL over before it ends.
        ASSERT_TRUE(WaitFor([] { return NavigateCount == 0; }));
        EXPECT_EQ(shell.urls(), c.opened);
        note->close();
    }
}

// The tip's key comes in through the link argument. Closing with the box checked writes 1 under
// that key in the repeat section; closing without it writes no entry at all, not a 0.
TEST_F(NoteWindow, TheTipsCheckBoxMarksItsKey)
{
    TForm8* tip = ShowNotePopup("Tip", "qtip1001", "Click here", NoteModeTip);
    ASSERT_NE(tip, nullptr);
    tip->gotit->setChecked(true);
    tip->close();
    EXPECT_EQ(orvik::IniFile(ChannelsIniPath()).readString("repeat", "qtip1001"), "1");
    TForm8* other = ShowNotePopup("Tip", "qtip1004", "News", NoteModeTip);
    other->close();
    EXPECT_FALSE(orvik::IniFile(ChannelsIniPath()).valueExists("repeat", "qtip1004"));
}

// Works on plain rectangles and opens no window, so it needs no fixture.
TEST(TipPlace, ATipGoesBelowTheNotesAlreadyBesideTheMainWindow)
{
    const QRect main(600, 100, 100, 300);
    const QSize note(156, 224);
    // The place of a lone tip: 10 to the left of the main window and level with its top, here
    // (434, 100).
    const QPoint top(600 - 156 - 10, 100);
    struct Case {
        const char* name;
        QList<QRect> shown;
        QPoint expected;
    };
    // Each tip already in the column pushes the next one down by its height and the gap, so two of
    // them give 100 + 2 * (224 + TipGap). That case lists the lower tip first, as the open windows
    // come in no particular order.
    const Case cases[] = {
        {"alone", {}, top},
        {"below the first tip", {QRect(top, note)}, QPoint(top.x(), 100 + 224 + TipGap)},
        {"below two", {QRect(QPoint(top.x(), 100 + 224 + TipGap), note), QRect(top, note)},
         QPoint(top.x(), 100 + 2 * (224 + TipGap))},
        {"a note elsewhere is no matter", {QRect(QPoint(0, 0), note)}, top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TipPosition(main, note, c.shown), c.expected);
    }
}

// Only the part before the separator is the id, so r17 is handed over without the time.
TEST_F(NoteWindow, AReminderClosedWithDeleteHandsItsIdOver)
{
    QStringList deleted;
    const auto previous = SetDeleteReminderHook([&](const QString& id) { deleted << id; });
    TForm8* reminder = ShowNotePopup("Reminder", Bytes("r17\xB6") + "3/7/2026 3:04:05 PM", "Call", NoteModeReminder);
    reminder->gotit->setChecked(true);
    reminder->close();
    // The hook refers to a local list, so it is taken out before the test ends.
    SetDeleteReminderHook(previous);
    EXPECT_EQ(deleted, QStringList({"r17"}));
}

// The text is set from code, not typed, which shows that the limit covers both ways in: of 600
// characters the first NoteTextLength stay.
TEST_F(NoteWindow, TheMemoHoldsAtMost550Characters)
{
    TForm8* note = ComposeENote(nullptr, "ann", {}, {}, 10, 10);
    note->Memo1->setPlainText(QString(600, 'a'));
    EXPECT_EQ(note->Memo1->toPlainText().size(), NoteTextLength);
}

// One Send splits by member: carl is online and gets the peer line, dora and eve are offline and
// get a post each. The user sees one box, with the count of two.
TEST_F(NoteWindowSending, AGroupOfThreeTwoOfflineSendsThreeAndReportsTwo)
{
    addContact("carl");
    addContact("dora");
    addContact("eve");
    // A group is a contact of its own whose settings list its members by name.
    addContact("_team", "isGroup=1\r\nmembers=carl,dora,eve\r\n");
    auto carl = online("carl");
    boxes.expect(OfflineRecipientsText(2), platform::BoxKind::Information, platform::BoxButtons::Ok,
                 platform::BoxResult::Ok);
    TForm8* note = ComposeENote(model().FindBuddy("_team"), "_team", {}, "meeting at 5", 10, 10);
    ASSERT_NE(note, nullptr);
    note->SpeedButton1->click();
    ASSERT_TRUE(waitForBoxes());
    const std::optional<QByteArray> line = carl->readLine();
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->endsWith(",\"meeting at 5\""));
    ASSERT_TRUE(waitForRequests("/notein.asp", 2));
    // No delivery box for a group's members; nothing more arrives once every post has ended.
    ASSERT_TRUE(WaitFor([] { return ENotePostsRunning() == 0; }));
    EXPECT_EQ(requestsFor("/notein.asp"), 2);
    EXPECT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(NoteWindows().isEmpty());
}

// No member is online, so all three notes are posted and all three fail. The failures are gathered
// into one warning that names the members in the group's order, where three boxes in a row could
// have come.
TEST_F(NoteWindowSending, WithTheNotesHostDownAGroupSendShowsOneFailureBox)
{
    addContact("carl");
    addContact("dora");
    addContact("eve");
    addContact("_team", "isGroup=1\r\nmembers=carl,dora,eve\r\n");
    // Overrides the address that signing bob on has set; the service keeps running but is not
    // asked.
    NotesServer = QStringLiteral("127.0.0.1:1");
    boxes.expect(OfflineRecipientsText(3), platform::BoxKind::Information, platform::BoxButtons::Ok,
                 platform::BoxResult::Ok);
    boxes.expect(NotSentBoxText("carl, dora, eve"), platform::BoxKind::Warning, platform::BoxButtons::Ok,
                 platform::BoxResult::Ok);
    TForm8* note = ComposeENote(model().FindBuddy("_team"), "_team", {}, "meeting at 5", 10, 10);
    ASSERT_NE(note, nullptr);
    note->SpeedButton1->click();
    ASSERT_TRUE(waitForBoxes());
    // The one box comes with the last post's end; no other box follows.
    ASSERT_TRUE(WaitFor([] { return ENotePostsRunning() == 0; }));
    EXPECT_EQ(boxes.shown().size(), 2);
}

// The first round posts the note and remembers it; the second finds it remembered and closes the
// window without a post or a box. That is why the delivery box is expected once, outside the loop.
TEST_F(NoteWindowSending, ARepeatedNoteToAnOfflineBuddyOnlyCloses)
{
    addContact("dora");
    boxes.expect(DeliveryBoxText("dora"), platform::BoxKind::Information, platform::BoxButtons::Ok,
                 platform::BoxResult::Ok);
    for (int i = 0; i < 2; ++i) {
        TForm8* note = ComposeENote(model().FindBuddy("dora"), "dora", {}, "Same Text", 10, 10);
        ASSERT_NE(note, nullptr);
        note->SpeedButton1->click();
        EXPECT_TRUE(NoteWindows().isEmpty());
        ASSERT_TRUE(waitForBoxes());
    }
    ASSERT_TRUE(WaitFor([] { return ENotePostsRunning() == 0; }));
    EXPECT_EQ(requestsFor("/notein.asp"), 1);
    // The key is the recipient followed by the text in lower case, so the same words in other
    // capitals also count as a repeat.
    EXPECT_EQ(SentOfflineNotes, QStringList({"dorasame text"}));
}

// Probes the edges of the drag area: at x 80, row 37 is the last that moves the note and row 38
// the first that does not. The point (5, 30) is level with the picture but lies in the minimise
// corner, so it must not drag.
TEST_F(NoteWindow, TheTitlePictureDragsTheNoteButNotTheMinimiseCorner)
{
    const struct {
        QPoint from;
        bool moves;
    } cases[] = {{{80, 5}, true}, {{80, 37}, true}, {{5, 30}, false}, {{80, 38}, false}, {{80, 120}, false}};
    TForm8* note = ShowNotePopup("ann", "x", "Hello", NoteModeENote);
    ASSERT_NE(note, nullptr);
    for (const auto& c : cases) {
        // Packs the point into one number for the trace: (80, 37) reads as 80037.
        SCOPED_TRACE(c.from.x() * 1000 + c.from.y());
        EXPECT_EQ(platform::DragWindowFrom(note, c.from, {25, 15}), c.moves ? QPoint(25, 15) : QPoint(0, 0));
    }
}

namespace {

// The pixels of a label that differ from its background, in its parent's coordinates.
QRegion Ink(QLabel* label)
{
    // Draws the label by itself, so nothing from a neighbour that covers it gets into the picture.
    const QImage image = label->grab().toImage();
    const QRgb background = label->palette().color(QPalette::Window).rgb();
    QRegion ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                ink += QRect(label->x() + x, label->y() + y, 1, 1);
    return ink;
}

} // namespace

// Compares the painted pixels and not the label rectangles, because rectangles may overlap
// harmlessly where no text stands.
TEST_F(NoteWindow, TheDateAndTheSenderDoNotOverlap)
{
    const platform::SuiteFontScope font;
    // Month, day and hour have two digits each, which makes the date wide and leaves the sender
    // little room.
    const QString sent = Bytes("\xB6") + "12/27/2026 11:30 PM";
    struct Case {
        const char* name;
        int mode;
        QString from;
    };
    const Case cases[] = {{"reminder", NoteModeReminder, "Orvik"}, {"eNote", NoteModeENote, "annabelle"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm8* note = ShowNotePopup(c.from, "r1" + sent, "Call ann", c.mode);
        ASSERT_NE(note, nullptr);
        // Lets the layout settle, so that the labels are measured where the user will see them.
        QCoreApplication::processEvents();
        ASSERT_TRUE(note->Label2->isVisible());
        const QRegion from = Ink(note->Label1);
        const QRegion date = Ink(note->Label2);
        // Two empty regions would not overlap either, so both labels must have painted something
        // before the last check means anything.
        EXPECT_FALSE(from.isEmpty());
        EXPECT_FALSE(date.isEmpty());
        EXPECT_TRUE(from.intersected(date).isEmpty());
        note->close();
    }
}

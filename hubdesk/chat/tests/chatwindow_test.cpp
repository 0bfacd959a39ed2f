/*
 * Drives real chat windows: a test opens one for a key, feeds it lines and reads back its
 * transcript, member list, menus and timer. DispatchChatLine delivers a line as it stands, while
 * DispatchPeerChatLine also takes the sender's name, and the line counts only if that sender may
 * say it. The key sets the role: a plain name is a one-to-one chat, a name ending in a star is a
 * guest's view of a conference, and OwnConferenceKey is the host's window. Outgoing messages,
 * sounds and flashes collect in the lists sent, sounds and flashes, which tests clear before the
 * step they measure.
 */
#include "chatfixture.h"

#include "inifile.h"
#include "killedsave.h"

#include <QAction>
#include <QLabel>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QMimeData>
#include <QTextCursor>
#include <QToolButton>

using namespace hubdesk;
using namespace hubdesk::chattest;

namespace {

const QByteArray kJoinedTail = " \\plain\\f2\\fs20\\cf0 has joined this conference\\par }}";

// Builds a complete chat text that the transcript shows as "bob: hi" for bob and hi. The text is
// escaped here, but the name is passed raw because InsertSenderName escapes it; escaping it here
// as well would double the backslashes.
QByteArray rtfFrom(const QString& sender, const QString& text)
{
    return InsertSenderName(platform::ChatRtfHeader() + "\\deflang1033\\pard\\plain\\f2\\fs20\\cf0 "
                                + platform::EscapeRtfText(text) + "\\par }",
                            sender);
}

} // namespace

using ChatWindow = ChatFixture;

TEST_F(ChatWindow, TheTranscriptKeepsTheNewestParagraphsWithinItsBound)
{
    TForm14* w = open("bob");
    // Sending 200 texts more than the bound forces the oldest ones out.
    const int texts = TranscriptMaxBlocks + 200;
    for (int i = 0; i < texts; ++i)
        AppendRtf(w, rtfFrom("bob", "text " + QString::number(i)));
    EXPECT_LE(w->Memo2->document()->blockCount(), TranscriptMaxBlocks);
    EXPECT_FALSE(transcript(w).contains("text 0\n"));
    EXPECT_TRUE(transcript(w).contains("text " + QString::number(texts - 1)));
    // Clearing keeps the bound.
    w->Clear1Click();
    for (int i = 0; i < texts; ++i)
        AppendRtf(w, rtfFrom("bob", "more " + QString::number(i)));
    EXPECT_LE(w->Memo2->document()->blockCount(), TranscriptMaxBlocks);
}

TEST_F(ChatWindow, AFullTranscriptMakesRoomManyParagraphsAtATime)
{
    // Every removal at the top lays the shown transcript out again: one per new text would make
    // a flood crawl.
    TForm14* w = open("bob");
    // Filling up to the bound first means that the texts counted below arrive at a full
    // transcript.
    for (int i = 0; i < TranscriptMaxBlocks; ++i)
        AppendRtf(w, rtfFrom("bob", "text " + QString::number(i)));
    int removals = 0;
    // Appended text changes the document at its end, so a change at position 0 that removes more
    // than it adds is a trim of the oldest paragraphs.
    QObject::connect(w->Memo2->document(), &QTextDocument::contentsChange, [&removals](int at, int removed, int added) {
        removals += at == 0 && removed > added ? 1 : 0;
    });
    const int texts = 3 * TranscriptTrimBlocks;
    for (int i = 0; i < texts; ++i)
        AppendRtf(w, rtfFrom("bob", "late " + QString::number(i)));
    // Three trims' worth of texts may cause at most four removals; the extra one allows for the
    // transcript being full at the start. The lower limit on the next line shows that the counter
    // sees trims at all.
    EXPECT_LE(removals, texts / TranscriptTrimBlocks + 1);
    EXPECT_GE(removals, 1);
    EXPECT_LE(w->Memo2->document()->blockCount(), TranscriptMaxBlocks);
    EXPECT_TRUE(transcript(w).contains("late " + QString::number(texts - 1)));
}

TEST_F(ChatWindow, OpensOncePerKeyAndShowsTheTextOnlyWhenNew)
{
    TForm14* w = open("bob", ComposeChatText(ChatNotice::Refusal, "bob"));
    EXPECT_EQ(w->windowTitle(), "bob - Orvik");
    EXPECT_EQ(w->Key(), "bob");
    EXPECT_EQ(w->toolTip(), QString()) << "the key is no tool-tip";
    EXPECT_EQ(ChatWindows().Keys(), QStringList{"bob"});
    EXPECT_EQ(transcript(w), "***Sorry bob is unavailable to chat at this time.\n");
    EXPECT_FALSE(w->ListPanel->isVisible());
    EXPECT_FALSE(w->InviteMenu->menuAction()->isVisible());

    w->showMinimized();
    // Keys match without regard to case, so BOB finds bob's window. It is restored from its
    // minimised state and returned, and the new text is dropped because the window is not new.
    EXPECT_EQ(open("BOB", rtfFrom("bob", "again")), w);
    EXPECT_FALSE(w->isMinimized());
    EXPECT_EQ(transcript(w), "***Sorry bob is unavailable to chat at this time.\n");
    EXPECT_EQ(ChatWindows().Count(), 1);

    // Not RTF: nothing shown.
    DispatchChatLine("bob", "plain words");
    AppendRtf(w, "also plain");
    EXPECT_EQ(transcript(w), "***Sorry bob is unavailable to chat at this time.\n");
}

TEST_F(ChatWindow, ShowsPartnerTextsWithQuotesRestoredAndSound)
{
    TForm14* w = open("bob");
    sounds.clear();
    // The quotes arrive as the replacement byte and must be turned back before the text is read as
    // RTF.
    DispatchChatLine("bob", EscapeRtfForPeerLine(rtfFrom("bob", "say \"hi\"")));
    EXPECT_EQ(transcript(w), "bob: say \"hi\"\n");
    EXPECT_EQ(soundNames(), QStringList{"textrcv.wav"});

    // With the sound off the text is still shown, but the list of sounds keeps its one earlier
    // entry.
    w->Sound1->setChecked(false);
    DispatchChatLine("bob", rtfFrom("bob", "quiet"));
    EXPECT_EQ(soundNames(), QStringList{"textrcv.wav"});
    EXPECT_EQ(transcript(w), "bob: say \"hi\"\nbob: quiet\n");
    // A line for a key without a window goes nowhere.
    DispatchChatLine("carol", rtfFrom("carol", "lost"));
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(ChatWindow, OneToOneMarkers)
{
    TForm14* w = open("bob");
    DispatchChatLine("bob", Bytes(MarkerLeft, "bob"));
    // Another person's status leaves this window alone. The next line matches in spite of its
    // capital B, so exactly two notices result.
    DispatchChatLine("bob", "<offline>carol");
    DispatchChatLine("bob", "<offline>Bob");
    EXPECT_EQ(transcript(w), "BOB'S chat window is closed.\n   BOB is no longer online.\n");
}

TEST_F(ChatWindow, HostWindowListsHostAndBuildsTheInviteMenu)
{
    TForm14* w = open(OwnConferenceKey);
    EXPECT_TRUE(w->ListPanel->isVisible());
    EXPECT_TRUE(w->InviteMenu->menuAction()->isVisible());
    // The host's window enters the user as its first member on opening, marked "(Host)", and
    // reports the join in its own transcript.
    EXPECT_EQ(w->Persons(), QStringList{"ann (Host)"});
    EXPECT_EQ(w->Panel2->text(), "Persons (1)");
    EXPECT_EQ(transcript(w), "   ann (Host) has joined this conference\n");

    // The steps share one window, so each list is the state after all lines up to that row and
    // their order matters. "<away>Joanne" takes out the entry made three rows earlier, which shows
    // that removal ignores case too, and going away counts like going offline.
    const struct {
        QByteArray line;
        QStringList invite;
    } steps[] = {
        {"<online>bob", {"bob"}},
        {"<online>BOB", {"bob"}},            // no duplicate, compared in lower case
        {"<online>ann", {"bob"}},            // never the user
        {"<online>ANN", {"bob"}},
        {"<online>joanne", {"bob", "joanne"}}, // a name holding the user's name is a buddy
        {"<online>on", {"bob", "joanne", "on"}},
        {"<notaway>carol", {"bob", "joanne", "on", "carol"}},
        {"<away>Joanne", {"bob", "on", "carol"}},
        {"<offline>bob", {"on", "carol"}},
        {"<away>nobody", {"on", "carol"}},
    };
    for (const auto& s : steps) {
        DispatchChatLine(OwnConferenceKey, s.line);
        EXPECT_EQ(w->InviteNames(), s.invite) << s.line.toStdString();
    }
    // The ampersand makes the first letter the menu shortcut. It belongs to the action's text
    // only, and InviteNames returns the name without it.
    EXPECT_EQ(w->InviteMenu->actions().first()->text(), "&on");
    // Other status lines are neither shown nor passed on to the members.
    w->AddPersonEntry("bob");
    sent.clear();
    const QString before = transcript(w);
    DispatchChatLine(OwnConferenceKey, "<blocked>carol");
    DispatchChatLine(OwnConferenceKey, "<deleted>carol");
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(transcript(w), before);
    w->RemovePersonEntry("bob");
    // A guest window has no Invite menu and takes no presence lines for it.
    TForm14* guest = open("bob*");
    DispatchChatLine("bob*", "<online>carol");
    EXPECT_TRUE(guest->InviteNames().isEmpty());
    EXPECT_FALSE(guest->InviteMenu->menuAction()->isVisible());
}

TEST_F(ChatWindow, InvitingThenJoinRelaysAndSendsTheMemberList)
{
    TForm14* w = open(OwnConferenceKey);
    DispatchChatLine(OwnConferenceKey, "<online>bob");
    DispatchChatLine(OwnConferenceKey, "<online>carol");
    // Entries stand in the order in which the buddies came online, so index 0 is bob.
    w->InviteMenuClick(w->InviteMenu->actions().at(0));
    EXPECT_EQ(w->StatusText(), "Inviting bob, Waiting for reply...");
    // Stops the test here on a wrong count, because the next line indexes the list.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0], (Sent{"conferenceopen", "bob", ComposeChatText(ChatNotice::Invitation, "ann")}));
    sent.clear();

    // The join is taken because bob was invited above and names himself. It also ends the wait, so
    // the status text goes blank.
    DispatchPeerChatLine(OwnConferenceKey, Bytes(MarkerJoined, "bob"), "bob");
    EXPECT_EQ(w->StatusText(), "");
    EXPECT_EQ(w->Persons(), (QStringList{"ann (Host)", "bob"}));
    EXPECT_EQ(w->Panel2->text(), "Persons (2)");
    // The join goes to every member but the host's own entry (the newcomer too), then the
    // newcomer gets the whole list.
    const QList<Sent> expected = {
        {"conferencehost", "bob", Bytes(MarkerJoined, "bob")},
        {"conferencehost", "bob", Bytes(MarkerMember, "ann (Host)")},
        {"conferencehost", "bob", Bytes(MarkerMember, "bob")},
    };
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(transcript(w).endsWith("   bob has joined this conference\n"));
}

TEST_F(ChatWindow, PeerLinesAreHeldToTheirSender)
{
    TForm14* host = open(OwnConferenceKey);
    TForm14* chat = open("bob");
    TForm14* guest = open("dave*");
    // Sets up an invited member directly, without the menu and the join message, so that the
    // refusals below cannot be put down to bob being unknown.
    host->Invited.insert("bob");
    host->AddPersonEntry("bob");
    sent.clear();

    // The rows share three windows, so a line that is taken changes what later rows start from.
    // The sender is whoever delivered the line, and the name inside the line must agree with it:
    // bob may close the chat with bob, but not report that carol left.
    const struct {
        const char* what;
        QString key;
        QByteArray line;
        QString sender;
        bool taken;
    } cases[] = {
        {"status marker from a peer", "bob", "<offline>bob", "bob", false},
        {"status marker to a conference", OwnConferenceKey, "<online>mallory", "bob", false},
        {"chat carries RTF", "bob", rtfFrom("bob", "hi"), "bob", true},
        {"chat with a marker", "bob", Bytes(MarkerMember, "x"), "bob", false},
        {"chat closing his own window", "bob", Bytes(MarkerLeft, "bob"), "bob", true},
        {"chat closing another's", "bob", Bytes(MarkerLeft, "carol"), "bob", false},
        {"join of someone else", OwnConferenceKey, Bytes(MarkerJoined, "carol"), "bob", false},
        {"join without invitation", OwnConferenceKey, Bytes(MarkerJoined, "carol"), "carol", false},
        {"leave for someone else", OwnConferenceKey, Bytes(MarkerLeft, "bob"), "carol", false},
        {"member list to a host's window", OwnConferenceKey, Bytes(MarkerMember, "bob"), "bob", false},
        {"a host speaks for his conference", "dave*", Bytes(MarkerMember, "erin"), "dave", true},
    };
    for (const auto& c : cases) {
        TForm14* w = ChatWindows().Find(c.key);
        // A line counts as taken when it changes the transcript or the member list. Both are
        // joined into one string, so a change in either one shows.
        const QString before = transcript(w) + w->Persons().join(',');
        DispatchPeerChatLine(c.key, c.line, c.sender);
        const QString after = transcript(w) + w->Persons().join(',');
        EXPECT_EQ(after != before, c.taken) << c.what;
    }
    // Only the last row reaches the guest's list: for the key "dave*" the host is dave, and his
    // word on members is accepted.
    EXPECT_EQ(guest->Persons(), QStringList{"erin"});
    EXPECT_EQ(host->Persons(), (QStringList{"ann (Host)", "bob"}));
    // Refused lines must not be relayed to the members either.
    EXPECT_TRUE(sent.isEmpty());
    (void)chat;
}

TEST_F(ChatWindow, HostRelaysGuestTextsToTheOthersOnly)
{
    TForm14* w = open(OwnConferenceKey);
    for (const char* name : {"bob", "carol", "dave"})
        w->AddPersonEntry(name);
    sent.clear();
    sounds.clear();
    // The line is kept in its escaped form because the relay must pass on the same bytes, with
    // quotes still replaced, although the host's own transcript shows real quotes. Neither the
    // host's entry nor bob gets a copy, even though the text spells the name Bob.
    const QByteArray line = EscapeRtfForPeerLine(rtfFrom("Bob", "a \"quote\""));
    DispatchPeerChatLine(OwnConferenceKey, line, "bob");
    EXPECT_TRUE(transcript(w).endsWith("Bob: a \"quote\"\n"));
    EXPECT_EQ(soundNames(), QStringList{"textrcv.wav"});
    const QList<Sent> expected = {
        {"conferencehost", "carol", line},
        {"conferencehost", "dave", line},
    };
    EXPECT_EQ(sent, expected);
}

TEST_F(ChatWindow, DeparturesAndTheClosedConference)
{
    TForm14* host = open(OwnConferenceKey);
    host->AddPersonEntry("bob");
    host->AddPersonEntry("carol");
    sent.clear();
    // The member is taken off the list before the relay, so only bob, who is still there, hears of
    // it.
    DispatchPeerChatLine(OwnConferenceKey, Bytes(MarkerLeft, "carol"), "carol");
    EXPECT_EQ(host->Persons(), (QStringList{"ann (Host)", "bob"}));
    EXPECT_TRUE(transcript(host).endsWith("   carol has left this conference\n"));
    EXPECT_EQ(sent, (QList<Sent>{{"conferencehost", "bob", Bytes(MarkerLeft, "carol")}}));
    // Somebody who is no member: his window was closed.
    DispatchChatLine(OwnConferenceKey, Bytes(MarkerLeft, "zed"));
    EXPECT_TRUE(transcript(host).endsWith("ZED'S chat window is closed.\n"));
    // Going offline counts as leaving.
    sent.clear();
    DispatchChatLine(OwnConferenceKey, "<offline>bob");
    EXPECT_EQ(host->Persons(), QStringList{"ann (Host)"});
    EXPECT_TRUE(sent.isEmpty()) << "the only one left is the host";

    // A guest's window: the host leaving closes the conference.
    TForm14* guest = open("dave*");
    // Opening a guest's window announces the user to the conference without any further step.
    EXPECT_EQ(sent.last(), (Sent{"conference", "dave*", Bytes(MarkerJoined, "ann")}));
    // The byte and the name are separate literals on purpose: d, a and e are hex digits, so in one
    // literal they would be read as part of the \x escape.
    for (const char* m : {"\xFC" "dave (Host)", "\xFC" "ann", "\xFC" "erin"})
        DispatchPeerChatLine("dave*", m, "dave");
    EXPECT_EQ(guest->Panel2->text(), "Persons (3)");
    // The leaving name carries the same "(Host)" as in the list. Instead of the usual notice that
    // someone left, the whole list is emptied and the conference is reported closed.
    DispatchPeerChatLine("dave*", Bytes(MarkerLeft, "dave (Host)"), "dave");
    EXPECT_TRUE(guest->Persons().isEmpty());
    EXPECT_EQ(guest->Panel2->text(), "Persons (0)");
    EXPECT_TRUE(transcript(guest).endsWith("   Conference hosted by dave (Host) has been closed.\n"));
}

TEST_F(ChatWindow, ButtonConfWarnsWhileTheConferenceIsOpen)
{
    OpenOwnConference();
    EXPECT_TRUE(ChatWindows().Contains(OwnConferenceKey));
    // The expected box must be registered before the call that raises it. The check for no pending
    // boxes then proves that it really appeared.
    boxes.expect("\rAn existing conference is open. Please close that conference, then retry.",
                 platform::BoxKind::Warning, platform::BoxButtons::Ok, platform::BoxResult::Ok);
    OpenOwnConference();
    EXPECT_EQ(boxes.pending(), 0);
    // Closing the window takes its key off the list, which is what lets the next call open a new
    // conference.
    ChatWindows().Find(OwnConferenceKey)->close();
    EXPECT_FALSE(ChatWindows().Contains(OwnConferenceKey));
    OpenOwnConference();
    EXPECT_TRUE(ChatWindows().Contains(OwnConferenceKey));
}

TEST_F(ChatWindow, ClearedListLeavesWindowsOpenButDeaf)
{
    TForm14* w = open("bob");
    // Clearing forgets the keys but closes nothing, so w stays valid and visible. Lines for bob no
    // longer find a window, and closing this one sends no message.
    ChatWindows().Clear();
    DispatchChatLine("bob", rtfFrom("bob", "late"));
    EXPECT_EQ(transcript(w), "");
    EXPECT_TRUE(w->isVisible());
    w->close();
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(ChatWindow, SaveClearAndTheLogFile)
{
    TForm14* w = open("bob");
    const QString log = dirs.windowsFile("chat.rtf");
    QStringList asked;
    // The callback holds references to asked and log, so it must not be called after this test has
    // ended. The last one installed below captures nothing.
    SetChatSaveDialog([&](QWidget*, const QString& initial) {
        asked << initial;
        return log;
    });
    DispatchChatLine("bob", rtfFrom("bob", "one \"two\""));
    w->Save1->trigger();
    // With no log file yet the dialog is offered the pattern. Once a path is known, Save As offers
    // that path instead.
    EXPECT_EQ(asked, QStringList{"*.rtf"});
    EXPECT_EQ(w->LogFile, log);
    EXPECT_EQ(platform::ReadChatRtf(SuiteDirs::readFile(log)).plainText(), "bob: one \"two\"\n");

    // Every change saves again, and removes what a save killed before its rename left; Save
    // does not ask twice, Save As does.
    const QStringList files = testsupport::FolderEntries(dirs.windowsDir());
    ASSERT_EQ(testsupport::LeaveKilledSave(log).toStdString(), "");
    DispatchChatLine("bob", rtfFrom("bob", "three"));
    EXPECT_EQ(platform::ReadChatRtf(SuiteDirs::readFile(log)).plainText(), "bob: one \"two\"\nbob: three\n");
    EXPECT_EQ(testsupport::FolderEntries(dirs.windowsDir()), files);
    w->Save1->trigger();
    EXPECT_EQ(asked.size(), 1);
    w->SaveAs1->trigger();
    EXPECT_EQ(asked, (QStringList{"*.rtf", log}));

    // Clearing is a change like any other, so it empties the log file as well as the transcript.
    // Anyone who wants to keep the old text has to pick another file first.
    w->Clear1->trigger();
    EXPECT_EQ(transcript(w), "");
    EXPECT_EQ(platform::ReadChatRtf(SuiteDirs::readFile(log)).plainText(), "");

    // A cancelled dialog keeps the path.
    SetChatSaveDialog([](QWidget*, const QString&) { return QString(); });
    w->SaveAs1->trigger();
    EXPECT_EQ(w->LogFile, log);
}

TEST_F(ChatWindow, FlashesUntilTheUserTurnsToIt)
{
    TForm14* w = open("bob");
    // A window flashes only while it is not the active one, so another window has to take the
    // focus. The assertion below stops the test if that did not happen.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    ASSERT_FALSE(w->isActiveWindow());
    flashes.clear();
    DispatchChatLine("bob", rtfFrom("bob", "ping"));
    EXPECT_TRUE(w->Timer1->isActive());
    // The timer's handler is called by hand to avoid waiting for real ticks. Three calls leave the
    // flash switched on, so the key press below has something to reset: it must stop the timer and
    // also request a last flash of false.
    w->Timer1Timer();
    w->Timer1Timer();
    w->Timer1Timer();
    EXPECT_EQ(flashes, (QList<bool>{true, false, true}));
    EXPECT_TRUE(w->FlashState);

    QTest::keyClick(w->memo3, Qt::Key_A);
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_FALSE(w->FlashState);
    EXPECT_EQ(flashes.last(), false);

    DispatchChatLine("bob", rtfFrom("bob", "again"));
    EXPECT_TRUE(w->Timer1->isActive());
    // A scrolling text view receives mouse events through its viewport, so the press is sent there
    // and not to Memo2 itself.
    QTest::mousePress(w->Memo2->viewport(), Qt::LeftButton);
    EXPECT_FALSE(w->Timer1->isActive());
}

TEST_F(ChatWindow, FontSizeAndSoundSettings)
{
    // The settings must be on disk before the window opens, because it takes its font size and
    // sound state from them at that point.
    dirs.writeProgramFile("Channels.ini", "[Settings]\r\nChatFontSize=14\r\nChatSound=0\r\n");
    TForm14* w = open("bob");
    EXPECT_EQ(w->FontSize, 14);
    EXPECT_EQ(w->ComboBox1->currentText(), "14");
    EXPECT_EQ(w->memo3->font().pointSize(), 14);
    EXPECT_EQ(w->Memo2->font().pointSize(), 14);
    EXPECT_FALSE(w->Sound1->isChecked());
    w->Sound1->trigger();
    const orvik::IniFile channels(dirs.programFile("Channels.ini"));
    // The fallback is false, so true can only come from the file.
    EXPECT_TRUE(channels.readBool("Settings", "ChatSound", false));
    w->SetChatFontSize(9);
    // The reader object was made before this size was stored and must still return it, so the
    // check relies on values not being frozen when the object is built.
    EXPECT_EQ(channels.readInteger("Settings", "ChatFontSize", 0), 9);
}

TEST_F(ChatWindow, TheFormattingBarShowsItsPicturesAndTheChosenColour)
{
    // As the installer lays it down.
    QDir().mkpath(dirs.programFile("assets/images"));
    // The picture has to be in place before the window is opened, or the buttons could not load
    // their icons from it.
    ASSERT_TRUE(QFile::copy(ORVIK_TEST_SOURCE_DIR "/assets/images/chatbar.png",
                            dirs.programFile("assets/images/chatbar.png")));
    TForm14* w = open("bob");
    for (QToolButton* b : {w->SpeedButton1, w->SpeedButton3, w->SpeedButton5, w->SpeedButton6, w->SpeedButton7,
                           w->SpeedButton2, w->SpeedButton8}) {
        // Names the button by its tool-tip when a check in this loop fails.
        SCOPED_TRACE(b->toolTip().toStdString());
        EXPECT_FALSE(b->icon().isNull());
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }
    // Reads the colour from the middle of the bar painted into the button's icon, so the test sees
    // what the user sees and not a stored value. The icon is fetched anew on each call because a
    // colour change replaces the picture.
    const auto barColour = [w] {
        const QImage glyph = w->SpeedButton1->icon().pixmap(ChatBarCell, ChatBarCell).toImage();
        return glyph.pixelColor(ChatBarColorBar.center());
    };
    EXPECT_EQ(barColour(), QColor(Qt::black));
    // Answers the colour question with red at once instead of opening a dialog. The callback is
    // emptied right after the click so that it does not serve later ones.
    SetChatColorDialog([](QWidget*, const QColor&) { return QColor(255, 0, 0); });
    w->SpeedButton1->click();
    SetChatColorDialog({});
    EXPECT_EQ(barColour(), QColor(255, 0, 0));
    w->SpeedButton3->click(); // Normal Font: black again
    EXPECT_EQ(barColour(), QColor(Qt::black));
}

TEST_F(ChatWindow, FormattingBarShapesTheTypedText)
{
    TForm14* w = open("bob");
    QTest::keyClicks(w->memo3, "plain bold");
    // Style buttons act only on selected text.
    w->SpeedButton5->click();
    EXPECT_FALSE(w->memo3->Content().paragraphs.first().runs.first().format.bold);
    // The click above left the button pressed although it changed no text. Without this reset the
    // click in the loop below would switch bold off instead of on.
    w->SpeedButton5->setChecked(false);
    QTextCursor cursor = w->memo3->textCursor();
    // In "plain bold" the second word takes positions 6 to 9, and the end of a selection is the
    // position after its last character, hence 10.
    cursor.setPosition(6);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    w->memo3->setTextCursor(cursor);
    for (QToolButton* b : {w->SpeedButton5, w->SpeedButton6, w->SpeedButton7})
        b->click();
    // The colour and the size go to the selection too.
    SetChatColorDialog([](QWidget*, const QColor&) { return QColor(255, 0, 0); });
    w->SpeedButton1->click();
    SetChatColorDialog({});
    w->ComboBox1->setCurrentText("20");
    // A combo box sends activated only for a choice made by the user, so setting the text in code
    // needs the signal sent by hand.
    emit w->ComboBox1->activated(w->ComboBox1->currentIndex());

    const QList<platform::RtfRun> runs = w->memo3->Content().paragraphs.first().runs;
    // Runs split where the format changes: "plain " keeps the defaults and "bold" has the new
    // style. The assertion guards the indexing below.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].text, "plain ");
    EXPECT_FALSE(runs[0].format.bold);
    EXPECT_EQ(runs[0].format.points, 11);
    EXPECT_EQ(runs[1].text, "bold");
    EXPECT_TRUE(runs[1].format.bold && runs[1].format.italic && runs[1].format.underline);
    EXPECT_EQ(runs[1].format.color, (platform::RtfColor{255, 0, 0}));
    EXPECT_EQ(runs[1].format.points, 20);
    // RTF counts font sizes in half points, so 20 points are written as \fs40.
    EXPECT_TRUE(w->memo3->StreamOut().contains("\\plain\\f2\\fs40\\cf1\\b\\i\\ul bold"));

    // Selecting it shows its style on the bar; Normal Font takes every attribute back.
    cursor.setPosition(7);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    w->memo3->setTextCursor(cursor);
    EXPECT_TRUE(w->SpeedButton5->isChecked() && w->SpeedButton6->isChecked() && w->SpeedButton7->isChecked());
    EXPECT_EQ(w->ComboBox1->currentText(), "20");
    EXPECT_TRUE(w->Cut2->isEnabled() && w->Cut1->isEnabled());
    // The whole word must be selected again, because Normal Font acts on the selection. With only
    // "ol" reset, the last run read below would be the "d", still in bold.
    cursor.setPosition(6);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    w->memo3->setTextCursor(cursor);
    w->SpeedButton3->click();
    const platform::RtfFormat normal = w->memo3->Content().paragraphs.first().runs.last().format;
    EXPECT_FALSE(normal.bold || normal.italic || normal.underline);
    EXPECT_EQ(normal.points, 11);
    EXPECT_EQ(normal.color, platform::RtfColor{});
}

TEST_F(ChatWindow, PasteFollowsTheClipboard)
{
    TForm14* w = open("bob");
    QApplication::clipboard()->clear();
    // Lets the event loop run so that the window can hear of the emptied clipboard before its
    // actions are checked.
    QTest::qWait(10);
    EXPECT_FALSE(w->Paste2->isEnabled());
    EXPECT_FALSE(w->Paste1->isEnabled());
    // The clipboard takes ownership of this object in setMimeData, so the test must not delete it.
    auto* data = new QMimeData;
    // The picture group is expected to vanish from the pasted text and \par to become a line
    // break, which gives "ab", a newline and "c".
    data->setData(QLatin1String(platform::RtfMimeType), "{\\rtf1 a{\\pict 00}b\\par c}");
    QApplication::clipboard()->setMimeData(data);
    // The notice of a clipboard change may come late, so this waits up to two seconds for the
    // action to be enabled and goes on as soon as it is.
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->Paste2->isEnabled(); }, 2000));
    EXPECT_TRUE(w->Paste1->isEnabled());
    w->Paste2->trigger();
    EXPECT_EQ(w->memo3->toPlainText(), "ab\nc");
}

// The mail check against scripted POP3 peers on loopback, its logon dialog and its texts.
#include "mailfixture.h"

#include "alerts/alertwindow.h"
#include "services/mailhooks.h"

#include "session/sessionstate.h"

#include "inifile.h"
#include "killedsave.h"
#include "mailinf.h"
#include "scramble.h"
#include "pop3peers.h"
#include "printers.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace hubdesk;
using platform::ScriptedPop3Peer;

// The sender's name is kept without the address after it, and a bare address stays whole. Quotes
// inside a name survive, so "Dee "D" Ek" keeps its inner pair, and a quoted name without an
// address loses only its opening quote. A subject that is empty or all blanks becomes "(no
// subject)".
TEST(MailHeaderLine, SenderWithoutAddressAndASubjectAlways)
{
    const struct {
        QString from, subject, line;
    } cases[] = {
        {"\"Ann Lee\" <ann@example.test>", "Hello 1", "Ann Lee;Hello 1"},
        {"bob@example.test", "", "bob@example.test;(no subject)"},
        {"  Carl Diaz <carl@example.test> ", "  Re: x  ", "Carl Diaz;Re: x"},
        {"\"Dee \"D\" Ek\" <d@example.test>", "s", "Dee \"D\" Ek;s"},
        {"\"No address\"", "s", "No address\";s"},
        {"<only@example.test>", "s", "<only@example.test>;s"},
        {"", "   ", ";(no subject)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailHeaderLine(c.from, c.subject), c.line) << c.from.toStdString();
}

TEST(MailAuthenticateForm, AsksForThePasswordAndAnswersOkOrCancel)
{
    // Clicking either button closes the dialog, so each answer gets a fresh form.
    for (const bool ok : {true, false}) {
        TMailAuthenticateForm form;
        EXPECT_EQ(form.windowTitle(), "Logon");
        EXPECT_EQ(form.size(), QSize(332, 191));
        // Edit1 shows the host, which the user may not change here; Edit2 takes the login and
        // Edit3 the password.
        EXPECT_TRUE(form.Edit1->isReadOnly());
        EXPECT_EQ(form.Edit3->echoMode(), QLineEdit::Password);
        EXPECT_EQ(form.Button2->text(), "&Ok");
        EXPECT_EQ(form.Button1->text(), "&Cancel");
        form.show();
        // focusWidget() gives the child that would get the focus, so this holds even when the
        // test's window is not the active one.
        EXPECT_EQ(form.focusWidget(), form.Edit3);
        (ok ? form.Button2 : form.Button1)->click();
        // These are the same values that the fixture's LoginAnswer.result uses: 1 for "&Ok", 0 for
        // "&Cancel".
        EXPECT_EQ(form.Result, ok ? 1 : 0);
        EXPECT_FALSE(form.isVisible());
    }
}

namespace {

// A peer with a mailbox of n messages whose headers are "From: <sender n>".
void Mailbox(ScriptedPop3Peer& peer, int n)
{
    // STAT answers with the number of messages and their total size; the tests look only at the
    // number, so 100 serves for any n. With n = 0 no TOP answer is scripted.
    peer.answer("STAT", {"+OK " + QByteArray::number(n) + " 100\r\n"});
    for (int i = 1; i <= n; ++i)
        peer.answer("TOP " + QByteArray::number(i),
                    {"+OK\r\nFrom: sender" + QByteArray::number(i) + "@example.test\r\nSubject: s"
                     + QByteArray::number(i) + "\r\n.\r\n"});
}

} // namespace

// Each bad answer to STAT must cost only its own account: the old count stays, no header line is
// added, and the account after it is still checked and reported.
TEST_F(MailCheckTest, ABadReplyLeavesTheCountAndTheNextAccountIsChecked)
{
    // This replaces the fixture's 5000 ms, which would make the silent case slow. The fixture's
    // destructor puts back the value from before the test.
    SetMailStepTimeout(400); // the silent peer's bound
    const struct {
        const char* name;
        ScriptedPop3Peer::Answer stat;
    } cases[] = {
        {"-ERR", {"-ERR 7\r\n"}},
        {"no number", {"+OK x\r\n"}},
        {"past 32 bits", {"+OK 4294967296 1\r\n"}},
        {"silence", {{}, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPop3Peer bad;
        bad.answer("STAT", c.stat);
        ScriptedPop3Peer good;
        Mailbox(good, 1);
        // Without this the accounts of the previous case would still be in the file, pointing at
        // peers that are gone.
        QFile::remove(mailInf());
        addAccount("Bad", "127.0.0.1", bad.port(), "bad", "pw");
        // Another host name for the same loopback address, which shows that the status key uses
        // the host as written in the account.
        addAccount("Good", "localhost", good.port(), "good", "pw");
        // With a count of 2 already there, both a reset to 0 and a deleted key would show. Good
        // has no entry, so its single message is new in each round.
        dirs.writeWindowsFile("my friends/ann/mail/status.inf", "[status]\r\nbad.127.0.0.1=2\r\n");
        alerts = 0;
        ASSERT_TRUE(check(false));
        const orvik::IniFile status(dirs.windowsFile("my friends/ann/mail/status.inf"));
        EXPECT_EQ(status.readString("status", "bad.127.0.0.1"), "2");
        EXPECT_EQ(status.readString("status", "good.localhost"), "1");
        EXPECT_EQ(headersInf(), "sender1@example.test;s1\r\n");
        EXPECT_EQ(alerts, 1);
    }
}

// A header block that never ends is given up without a line. What was read before it stays, the
// count from STAT is still stored, and the next account gets its turn.
TEST_F(MailCheckTest, AnEndlessHeaderBlockAddsNoLine)
{
    ScriptedPop3Peer endless;
    endless.answer("STAT", {"+OK 2 100\r\n"});
    endless.answer("TOP 1", {"+OK\r\nFrom: first@example.test\r\nSubject: one\r\n.\r\n"});
    // The last flag makes the peer go on sending without the closing dot; the one before it, false
    // here, is what makes a peer silent in other tests.
    endless.answer("TOP 2", {"+OK\r\nFrom: x@example.test\r\n", false, true});
    ScriptedPop3Peer good;
    Mailbox(good, 1);
    addAccount("Endless", "127.0.0.1", endless.port(), "e", "pw");
    addAccount("Good", "127.0.0.1", good.port(), "good", "pw");
    ASSERT_TRUE(check(false));
    EXPECT_EQ(headersInf(), "first@example.test;one\r\nsender1@example.test;s1\r\n");
    const orvik::IniFile status(dirs.windowsFile("my friends/ann/mail/status.inf"));
    EXPECT_EQ(status.readString("status", "e.127.0.0.1"), "2");
}

// Switch 3 governs both the collected headers and the alert, switch 4 only the sound. "YOU HAVE
// MAIL!" appears whatever they say.
TEST_F(MailCheckTest, TheSwitchesDecideHeadersAlertAndSoundAndNothingIsTaken)
{
    const struct {
        QByteArray collect, sound;
        bool alert, played;
        QByteArray headers;
    } cases[] = {
        {"0", "0", false, false, ""},
        {"1", "0", true, false, "sender1@example.test;s1\r\nsender2@example.test;s2\r\n"},
        {"0", "1", false, true, ""},
        {"1", "1", true, true, "sender1@example.test;s1\r\nsender2@example.test;s2\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(("3=" + c.collect + " 4=" + c.sound).toStdString());
        dirs.writeWindowsFile("hubdesk.ini", "[Mail]\r\n3=" + c.collect + "\r\n4=" + c.sound + "\r\n");
        // Without a stored count, the two messages are new again in every case.
        QFile::remove(dirs.windowsFile("my friends/ann/mail/status.inf"));
        // The old line must be gone afterwards even when no headers are collected.
        dirs.writeWindowsFile("my friends/ann/mail/headers.inf", "old;line\r\n");
        ScriptedPop3Peer peer;
        Mailbox(peer, 2);
        QFile::remove(mailInf());
        addAccount("Home", "127.0.0.1", peer.port(), "ann", "pw");
        // A save of the headers killed before its rename left its temporary: this one removes it.
        const QString folder = dirs.windowsFile("my friends/ann/mail");
        // The list is taken before the leftover temporary is made, so comparing with it afterwards
        // shows whether that file was removed.
        QStringList files = testsupport::FolderEntries(folder);
        ASSERT_EQ(testsupport::LeaveKilledSave(folder + "/headers.inf").toStdString(), "");
        alerts = 0;
        // The fixture and its recorders live through all four cases, so alerts and sounds must
        // start from zero each time.
        sounds.clear();
        ASSERT_TRUE(check(false));
        EXPECT_EQ(channelTexts(), QStringList({"YOU HAVE MAIL!"}));
        EXPECT_EQ(alerts, c.alert ? 1 : 0);
        EXPECT_EQ(sounds.played().size(), c.played ? 1 : 0);
        EXPECT_EQ(headersInf(), c.headers); // deleted at the start, written at the end
        QStringList left = testsupport::FolderEntries(folder);
        // The check creates status.inf, which was removed above, so it is taken out of both lists
        // before they are compared.
        left.removeAll("status.inf"); // the check's own
        files.removeAll("status.inf");
        EXPECT_EQ(left, files);
        // RETR would fetch a whole message and DELE would mark it for deletion; the check needs
        // neither to count messages and read headers.
        for (const QByteArray& command : peer.commands())
            EXPECT_FALSE(command.startsWith("RETR") || command.startsWith("DELE")) << command.constData();
    }
}

TEST_F(MailCheckTest, AStoredPasswordThatDoesNotUnscrambleIsAskedFor)
{
    ScriptedPop3Peer peer;
    Mailbox(peer, 1);
    // An empty password makes addAccount leave out the Password key, so the next line can put in
    // raw text instead of a properly scrambled value.
    addAccount("Home", "127.0.0.1", peer.port(), "ann", "");
    ASSERT_TRUE(orvik::MailInf(mailInf()).WriteKey("Home", "Password", "12-x-300-"));
    loginAnswers = {{1, "ann", "pw"}};
    ASSERT_TRUE(check(false));
    ASSERT_EQ(loginsShown.size(), 1);
    EXPECT_EQ(loginsShown[0].user, "ann");
    EXPECT_EQ(orvik::MailInf(mailInf()).Read("Home").Password, "pw");
    // The typed password is used for the logon in the same check, without waiting for the next
    // one.
    EXPECT_TRUE(peer.commands().contains("PASS pw"));
}

// The count is stored even when it falls, and that makes the last step news: 5 against nothing is
// new, 5 against 5 is not, 0 against 5 is not but is stored, and then 1 is more than 0.
TEST_F(MailCheckTest, FewerOrAsManyMessagesAsLastTimeIsNoNewMail)
{
    ScriptedPop3Peer peer;
    addAccount("Home", "127.0.0.1", peer.port(), "ann", "pw");
    const struct {
        int count;
        bool news;
    } steps[] = {{5, true}, {5, false}, {0, false}, {1, true}};
    for (const auto& s : steps) {
        // Scripting the same peer again changes its STAT answer while the account stays the same,
        // so status.inf carries over from step to step.
        Mailbox(peer, s.count);
        ASSERT_TRUE(check(true));
        EXPECT_EQ(channelTexts(), QStringList({"CHECKING \rANN", s.news ? "YOU HAVE MAIL!" : "NO MAIL"}))
            << s.count;
        EXPECT_EQ(orvik::IniFile(dirs.windowsFile("my friends/ann/mail/status.inf")).readString("status", "ann.127.0.0.1"),
                  QString::number(s.count));
    }
}

// A host with "/", "@" or ":" and a password with a line break or a null character each rule the
// account out before it is used. POP3 commands end at a line break, so "pw\r\nDELE 1" would
// otherwise arrive as PASS followed by a second command.
TEST_F(MailCheckTest, UnsafeAccountsAreSkippedWithoutSendingAnything)
{
    ScriptedPop3Peer peer;
    Mailbox(peer, 1);
    // mail.inf holds no line break in a value, but a scrambled password may unscramble to one.
    const struct {
        QString host, password;
    } unsafe[] = {
        {"127.0.0.1/x", "pw"},
        {"evil@127.0.0.1", "pw"},
        {"127.0.0.1:1", "pw"},
        {"127.0.0.1", "pw\r\nDELE 1"},
        {"127.0.0.1", QString("p") + QChar(0) + "w"},
    };
    int i = 0;
    // Every account has the port of a peer that would answer, so an empty command list means that
    // nothing was sent, not that nobody was listening.
    for (const auto& u : unsafe)
        addAccount("Unsafe" + QString::number(i++), u.host, peer.port(), "ann", u.password);
    ASSERT_TRUE(check(false));
    // Gives a command still on its way time to reach the peer before the list is looked at.
    QTest::qWait(100);
    EXPECT_EQ(peer.commands(), QList<QByteArray>());
    // No key was written, so none of the five counts as checked.
    EXPECT_FALSE(statusInf().contains("="));
    // These accounts are passed over without a question; asking again is kept for refused or
    // incomplete logons.
    EXPECT_TRUE(loginsShown.isEmpty());
}

TEST_F(MailCheckTest, ARefusedLoginAsksAndCancelSkipsToTheNextAccount)
{
    ScriptedPop3Peer refusing;
    refusing.refuseLogin(true);
    ScriptedPop3Peer good;
    Mailbox(good, 1);
    addAccount("Home", "127.0.0.1", refusing.port(), "ann", "wrong");
    // Blank uses the same peer as Good, so anything sent on its behalf would show up among Good's
    // commands.
    addAccount("Blank", "127.0.0.1", good.port(), "", "");
    addAccount("Good", "127.0.0.1", good.port(), "good", "pw");
    // One "&Cancel" for Home and one for Blank; Good must not ask.
    loginAnswers = {{0}, {0}};
    ASSERT_TRUE(check(false));
    ASSERT_EQ(loginsShown.size(), 2);
    // The caption is "Message " followed by the server's reply line.
    EXPECT_EQ(loginsShown[0].caption, "Message -ERR [AUTH] refused");
    EXPECT_EQ(loginsShown[0].host, "127.0.0.1");
    EXPECT_EQ(loginsShown[0].user, "ann");
    EXPECT_EQ(loginsShown[0].password, "");
    // An account without login or password asks before anything is sent.
    EXPECT_EQ(loginsShown[1].user, "");
    const orvik::IniFile status(dirs.windowsFile("my friends/ann/mail/status.inf"));
    EXPECT_EQ(status.readString("status", "good.127.0.0.1"), "1");
    EXPECT_EQ(good.commands().count("USER good"), 1);
    const QList<QByteArray> commands = good.commands();
    // The line above counts exactly "USER good"; this one counts USER with whatever name, so the
    // two together show that Blank sent none.
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](const QByteArray& c) { return c.startsWith("USER"); }), 1);
    // Cancel wrote nothing.
    EXPECT_EQ(orvik::MailInf(mailInf()).Read("Home").Password, "wrong");
}

TEST_F(MailCheckTest, AManualCheckWithoutAccountsSaysSoAndOfflineNothingStarts)
{
    {
        // The box must match in text, kind and buttons, and is answered with Ok.
        platform::ScriptedBoxes boxes;
        boxes.expect("\rYour mail account is not configured. Click Setup to configure your mail account.",
                     platform::BoxKind::Warning, platform::BoxButtons::Ok, platform::BoxResult::Ok);
        ASSERT_TRUE(check(true));
        EXPECT_EQ(channelTexts(), QStringList({"NO MAIL"}));
    }
    {
        // Unattended: no box.
        platform::ScriptedBoxes boxes;
        ASSERT_TRUE(check(false));
        EXPECT_TRUE(channelTexts().isEmpty());
    }
    Connected = false;
    platform::ScriptedBoxes boxes;
    // A value other than zero shows that an offline start returns before it resets the count; a
    // start that goes ahead sets it to 0, as the next test checks.
    MailCount = 3;
    StartMailCheck(true);
    EXPECT_FALSE(MailCheckRunning);
    EXPECT_EQ(RunningMailCheck(), nullptr);
    EXPECT_EQ(MailCount, 3);
    // Lets the event loop run, so that anything started in spite of this would reach the view.
    QTest::qWait(100);
    EXPECT_TRUE(view.calls.isEmpty());
}

TEST_F(MailCheckTest, OneCheckAtATimeAndTheSessionsEndStopsIt)
{
    // Long enough that the silent peer keeps the check running throughout the test; only
    // StopMailCheck may end it.
    SetMailStepTimeout(20000);
    ScriptedPop3Peer silent;
    silent.answer("STAT", {{}, true});
    addAccount("Home", "127.0.0.1", silent.port(), "ann", "pw");
    MailCount = 7;
    StartMailCheck(true);
    ASSERT_TRUE(MailCheckRunning);
    EXPECT_EQ(MailCount, 0);
    // QPointer turns null when the object is deleted, so it can be asked about the job after the
    // stop without touching freed memory.
    QPointer<TMailCheck> job = RunningMailCheck();
    ASSERT_TRUE(job);
    // A second start while one runs must leave the same job in place, neither replacing it nor
    // starting another beside it.
    StartMailCheck(true);
    EXPECT_EQ(RunningMailCheck(), job.data());
    // Waits until the job hangs on the STAT answer, so that the stop comes in the middle of a
    // conversation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.commands().contains("STAT"); }, 5000));

    StopMailCheck();
    // The flag falls at once, while the job itself may take a few turns of the event loop to go
    // away.
    EXPECT_FALSE(MailCheckRunning);
    EXPECT_TRUE(QTest::qWaitFor([&] { return job.isNull(); }, 5000)) << "the job did not stop";
    EXPECT_FALSE(channelTexts().contains("NO MAIL"));
}

// A server that claims 4,294,967,295 messages: the check takes only the headers the alert can
// show, and stops asking once it has them.
TEST_F(MailCheckTest, HeadersAreCollectedOnlyAsFarAsTheAlertShowsThem)
{
    ScriptedPop3Peer huge;
    // 4294967295 is 2^32 - 1, the largest number an unsigned 32-bit count holds.
    huge.answer("STAT", {"+OK 4294967295 1\r\n"});
    // Scripted as plain "TOP", the answer serves every message number.
    huge.answer("TOP", {"+OK\r\nFrom: many@example.test\r\nSubject: again\r\n.\r\n"});
    ScriptedPop3Peer good;
    Mailbox(good, 1);
    addAccount("Huge", "127.0.0.1", huge.port(), "huge", "pw");
    addAccount("Good", "127.0.0.1", good.port(), "good", "pw");
    ASSERT_TRUE(check(false));
    const QList<QByteArray> commands = huge.commands();
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](const QByteArray& c) { return c.startsWith("TOP"); }),
              MaxMailLines);
    // The 0 asks for the headers without any line of the body.
    EXPECT_TRUE(commands.contains("TOP 255 0"));
    const QByteArray headers = headersInf();
    EXPECT_EQ(headers.count("\r\n"), MaxMailLines);
    // The limit holds for the whole check, not per account: Huge has used up every line, so Good's
    // header finds no room.
    EXPECT_FALSE(headers.contains("sender1"));
    // The later account still counts, and its new mail is reported.
    const orvik::IniFile status(dirs.windowsFile("my friends/ann/mail/status.inf"));
    // The full number is stored although only some of the headers were fetched; otherwise the next
    // check would take the rest for new mail.
    EXPECT_EQ(status.readString("status", "huge.127.0.0.1"), "4294967295");
    EXPECT_EQ(status.readString("status", "good.127.0.0.1"), "1");
    EXPECT_TRUE(good.commands().contains("STAT"));
    EXPECT_EQ(alerts, 1);
}

// The whole check has a deadline, whatever each step may take; the time the user takes over
// the logon dialog does not count.
TEST_F(MailCheckTest, TheWholeCheckEndsAtItsDeadlineButTheUsersTimeIsNotCounted)
{
    SetMailStepTimeout(120000); // each step alone would take longer than the test waits
    // The setter returns the old deadline, which is put back right after the check.
    const int previous = SetMailCheckDeadline(500);
    ScriptedPop3Peer good;
    Mailbox(good, 1);
    ScriptedPop3Peer silent;
    silent.answer("STAT", {{}, true});
    // The user takes longer over the dialog than the whole check may.
    addAccount("Blank", "127.0.0.1", good.port(), "", "");
    addAccount("Silent", "127.0.0.1", silent.port(), "ann", "pw");
    addAccount("Good", "127.0.0.1", good.port(), "good", "pw");
    loginAnswers = {{1, "blank", "pw"}};
    // Takes the place of the fixture's asker, so loginsShown stays empty here. The 800 ms wait is
    // longer than the 500 ms deadline.
    SetMailLoginAsker([this](TMailAuthenticateForm& form) {
        QTest::qWait(800);
        // The answer still has to be taken from the list, because the fixture's destructor fails
        // on any left over.
        const LoginAnswer a = loginAnswers.takeFirst();
        form.Edit2->setText(a.user);
        form.Edit3->setText(a.password);
        return a.result;
    });
    const bool ended = check(false);
    // Restored before the assertion, since ASSERT_TRUE returns on failure and would leave later
    // tests with 500 ms.
    SetMailCheckDeadline(previous);
    ASSERT_TRUE(ended);
    const orvik::IniFile status(dirs.windowsFile("my friends/ann/mail/status.inf"));
    // Blank was finished after the 800 ms dialog, which would be impossible if that time counted.
    // Its key uses the login that was typed.
    EXPECT_EQ(status.readString("status", "blank.127.0.0.1"), "1");
    EXPECT_TRUE(silent.commands().contains("STAT"));
    // Silent used up the time, so Good was not reached and has no count.
    EXPECT_EQ(status.readString("status", "good.127.0.0.1"), "");
    // What was gathered before the deadline is still written and reported.
    EXPECT_EQ(headersInf(), "sender1@example.test;s1\r\n");
    EXPECT_EQ(alerts, 1);
}

// "&Ok" when mail.inf cannot be written: the user is told, and what was typed is tried once,
// since the file still holds the old values.
TEST_F(MailCheckTest, ALogonThatCannotBeSavedSaysSoAndIsTriedOnceAsTyped)
{
    ScriptedPop3Peer refusing;
    refusing.refuseLogin(true);
    addAccount("Home", "127.0.0.1", refusing.port(), "ann", "wrong");
    const QString folder = QFileInfo(mailInf()).path();
    int asked = 0;
    SetMailLoginAsker([&](TMailAuthenticateForm& form) {
        // A second dialog is cancelled, so a check that kept asking would end and fail on the
        // count below instead of going round for ever.
        if (++asked > 1)
            return 0;
        // The mail folder goes away meanwhile, so nothing can be written.
        EXPECT_TRUE(QDir().rename(folder, folder + ".gone"));
        form.Edit2->setText(" typed ");
        form.Edit3->setText(" secret ");
        return 1;
    });
    platform::ScriptedBoxes boxes;
    boxes.expect("Unable to write to " + QDir::toNativeSeparators(mailInf()), platform::BoxKind::Error,
                 platform::BoxButtons::Ok, platform::BoxResult::Ok);
    ASSERT_TRUE(check(false));
    // The typed logon is refused as well, but that must not bring up the dialog again.
    EXPECT_EQ(asked, 1);
    const QList<QByteArray> commands = refusing.commands();
    // The stored login is tried first, then the typed one with its blanks trimmed, each once.
    EXPECT_EQ(commands.count("USER ann"), 1);
    EXPECT_EQ(commands.count("USER typed"), 1);
    EXPECT_EQ(commands.count("PASS secret"), 1);
}

// An account name with "]" written by an older version reads back up to the "]": the logon's
// write goes to that same section and leaves every other line as it was.
TEST_F(MailCheckTest, AnOlderAccountNameWithABracketIsWrittenBackInPlace)
{
    ScriptedPop3Peer refusing;
    refusing.refuseLogin(true);
    ScriptedPop3Peer good;
    Mailbox(good, 2);
    // Kept in a variable of its own so that the end of the file can be compared byte for byte
    // afterwards.
    const QByteArray work = "[Work]\r\nPOP=127.0.0.1\r\nPOPport=" + QByteArray::number(good.port())
                            + "\r\nLogin=w\r\nPassword=" + orvik::EncodePassword("pw").toLatin1() + "\r\n";
    // Written directly, because the section line has to be exactly "[Home [ISP]]". It reads back
    // as "Home [ISP", up to the first "]".
    SuiteDirs::writeFile(mailInf(), "[Home [ISP]]\r\nPOP=127.0.0.1\r\nPOPport=" + QByteArray::number(refusing.port())
                                        + "\r\nLogin=ann\r\nPassword=" + orvik::EncodePassword("old").toLatin1()
                                        + "\r\n" + work);
    // The peer refuses every login, so the first answer is saved, tried and refused, and the
    // second dialog is cancelled.
    loginAnswers = {{1, "ann2", "new"}, {0}};
    ASSERT_TRUE(check(false));
    ASSERT_EQ(loginsShown.size(), 2);
    // The second dialog already shows the login saved from the first.
    EXPECT_EQ(loginsShown[1].user, "ann2");
    const orvik::MailInf inf(mailInf());
    EXPECT_EQ(inf.Accounts(), QStringList({"Home [ISP", "Work"}));
    EXPECT_EQ(inf.Read("Home [ISP").Login, "ann2");
    // Cancelling the second dialog does not undo what the first one saved.
    EXPECT_EQ(inf.Read("Home [ISP").Password, "new");
    const QByteArray after = SuiteDirs::readFile(mailInf());
    // The header line keeps both brackets; a write under the shortened name must not add a second
    // section.
    EXPECT_TRUE(after.startsWith("[Home [ISP]]\r\n")) << after.constData();
    EXPECT_TRUE(after.endsWith(work)) << after.constData();
    EXPECT_EQ(good.commands().count("USER w"), 1);
}

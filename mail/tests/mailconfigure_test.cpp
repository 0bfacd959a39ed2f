// The account wizard: its pages, checks, texts, loading, saving and cancel.
#include "mailaccounts.h"
#include "mailconfigure.h"

#include "killwriter.h"
#include "mailinf.h"
#include "printers.h"
#include "scramble.h"
#include "scriptedboxes.h"
#include "suitedirs.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

using namespace mail;
using platform::BoxButtons;
using platform::BoxKind;
using platform::BoxResult;

namespace {

// Each test gets its own SuiteDirs, with ann's mail folder made and ann as CurrentUser.
// AccountFile() follows CurrentUser, so a test that changes the user must do so before it asks for
// the path. The dirs member is built before the constructor body runs, which is why the body can
// already use it.
class Wizard : public ::testing::Test {
protected:
    Wizard()
    {
        QDir().mkpath(dirs.windowsFile("my friends/ann/mail"));
        CurrentUser = "ann";
    }
    // The raw bytes, for keys and spellings that MailInf does not show. A file that was never
    // written compares equal to an empty string, and the cancel test counts on that.
    QByteArray file() const { return SuiteDirs::readFile(AccountFile()); }

    SuiteDirs dirs;
};

// The fields of a page filled in, then "&Next >>" pressed.
struct Fields {
    // In page order: account on page 0, name on 1, email on 2, the two servers on 3, login and
    // password on 4. A braced list may stop early, and the members left out stay empty.
    QString account = {}, name = {}, email = {}, pop = {}, smtp = {}, login = {}, password = {};
};

// Sets all seven edits, so members left empty also wipe what FormShow() loaded. It presses
// nothing; the tests click for themselves.
void Fill(TMailConfigure& w, const Fields& f)
{
    w.Edit1->setText(f.account);
    w.Edit2->setText(f.name);
    w.Edit3->setText(f.email);
    w.Edit4->setText(f.pop);
    w.Edit5->setText(f.smtp);
    w.Edit6->setText(f.login);
    w.Edit7->setText(f.password);
}

} // namespace

TEST_F(Wizard, EachPageChecksItsFieldsAndTheLastFailureWins)
{
    // The existing account that " HOME " must collide with, which holds only if the check trims
    // blanks and ignores letter case.
    dirs.writeWindowsFile("my friends/ann/mail/mail.inf", "[Home]\r\nPOP=pop.example.test\r\n");
    const Fields good{"Work", "Ann Lee", "ann.lee@example.test", "pop.test", "smtp.test", "ann", "pw"};
    const struct {
        const char* name;
        int page;
        Fields fields;
        // Empty for a new account. Otherwise this one name is exempt from the taken check: "home"
        // passes while editing "Home", but "Home" is refused while editing "Old".
        QString section; // the account being edited
        QString message;  // empty: the page is left forward
        // The object name of the edit that must hold the focus after a refusal; null where the
        // page is left.
        const char* focus;
    } cases[] = {
        {"page 0 empty", 0, {"   "}, "", "Please enter a valid account name, in order to proceed", "Edit1"},
        {"page 0 another account's name", 0, {" HOME "}, "", AccountNameTakenText, "Edit1"},
        {"page 0 the edited account keeps its name", 0, {"home"}, "Home", "", nullptr},
        {"page 0 renamed onto another account", 0, {"Home"}, "Old", AccountNameTakenText, "Edit1"},
        // Such a name would be read back as another section, or as several.
        {"page 0 a closing bracket", 0, {"Home [ISP]"}, "", AccountNameRefusedText, "Edit1"},
        {"page 0 an opening bracket", 0, {"[Work"}, "", AccountNameRefusedText, "Edit1"},
        {"page 0 a line break", 0, {"Wo\nrk"}, "", AccountNameRefusedText, "Edit1"},
        {"page 0 renamed to a bracket", 0, {"Old]"}, "Old", AccountNameRefusedText, "Edit1"},
        {"page 0 outside the code page", 0, {"Wu \u4e00"}, "", AccountNameRefusedText, "Edit1"},
        // A name an older version wrote reads back as it is: it may stay.
        {"page 0 an older account keeps its bracket", 0, {"Home [ISP"}, "Home [ISP", "", nullptr},
        {"page 0 a new name", 0, good, "", "", nullptr},
        {"page 1 empty", 1, {"", " "}, "", "Please enter your name, in order to proceed", "Edit2"},
        {"page 2 empty", 2, {}, "", "Please enter a valid email address, in order to proceed", "Edit3"},
        {"page 2 a blank", 2, {"", "", "ann lee@example.test"}, "", "Please enter a valid email address, in order to proceed", "Edit3"},
        {"page 2 no at", 2, {"", "", "ann.example.test"}, "", "Please enter a valid email address, in order to proceed", "Edit3"},
        {"page 2 no dot", 2, {"", "", "ann@example"}, "", "Please enter a valid email address, in order to proceed", "Edit3"},
        {"page 2 padded address", 2, {"", "", "  ann@example.test "}, "", "", nullptr},
        {"page 3 both servers empty", 3, {}, "", "Please enter a valid POP server, in order to proceed", "Edit4"},
        {"page 3 smtp empty", 3, {"", "", "", "pop.test"}, "", "Please enter a valid SMTP server, in order to proceed", "Edit5"},
        {"page 3 pop empty", 3, {"", "", "", "", "smtp.test"}, "", "Please enter a valid POP server, in order to proceed", "Edit4"},
        {"page 4 both empty", 4, {}, "", "Please enter a valid Login Name, in order to complete this setup", "Edit6"},
        {"page 4 password empty", 4, {"", "", "", "", "", "ann"}, "", "Please enter a valid Password, in order to complete this setup", "Edit7"},
        {"page 4 login empty", 4, {"", "", "", "", "", "", "pw"}, "", "Please enter a valid Login Name, in order to complete this setup", "Edit6"},
        {"page 4 filled", 4, good, "", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMailConfigure w(AccountFile());
        w.AccountSection = c.section;
        // The row starts right on its page, so the checks of earlier pages do not run and their
        // fields may stay empty.
        w.WizardPage = c.page;
        w.ShowWizardPage(c.page);
        Fill(w, c.fields);
        platform::ScriptedBoxes boxes;
        // One box for a page, however many of its fields fail: with both servers empty only the
        // POP text is expected, and the focus goes to Edit4. The expectation has to stand before
        // the click that opens the box.
        if (!c.message.isEmpty())
            boxes.expect("\r" + c.message, BoxKind::Error, BoxButtons::Ok, BoxResult::Ok);
        w.Button3Click();
        // This holds for page 4 too, since the wizard has a closing page 5 after it.
        if (c.message.isEmpty()) {
            EXPECT_EQ(w.WizardPage, c.page + 1);
            EXPECT_EQ(boxes.beeps(), 0);
        } else {
            EXPECT_EQ(w.WizardPage, c.page);
            EXPECT_EQ(boxes.beeps(), 1);
            // An ASSERT, because the next line dereferences the widget; a failure ends the whole
            // test, not just this row.
            ASSERT_NE(w.focusWidget(), nullptr);
            EXPECT_EQ(w.focusWidget()->objectName(), c.focus);
        }
    }
}

TEST_F(Wizard, PageThreeFillsAnEmptyLoginFromTheAddress)
{
    const struct {
        QString email, login, expected;
    } cases[] = {
        {"user@example.test", "", "user"},
        {"user@example.test", "kept", "kept"},
        {"no-at-sign.test", "", ""},
        {"a@b@c.test", "", "a"},
    };
    for (const auto& c : cases) {
        TMailConfigure w(AccountFile());
        // Setting the page directly skips page 2's email check, which would refuse
        // "no-at-sign.test" before page 3 saw it.
        w.WizardPage = 3;
        Fill(w, {"Home", "Ann", c.email, "pop.test", "smtp.test", c.login});
        w.Button3Click();
        EXPECT_EQ(w.Edit6->text(), c.expected) << c.email.toStdString();
        EXPECT_EQ(w.WizardPage, 4);
    }
}

TEST_F(Wizard, PagesButtonsAndFocusAsTheWizardMoves)
{
    TMailConfigure w(AccountFile());
    w.show();
    EXPECT_EQ(w.windowTitle(), "Orvik - Mail Account Wizard");
    EXPECT_EQ(w.Pages->currentIndex(), 0);
    EXPECT_FALSE(w.Button2->isEnabled());
    EXPECT_EQ(w.focusWidget(), w.Edit1);
    // The login is left blank on purpose: leaving page 3 fills in "ann" from the address, and
    // without that page 4 would refuse to go on.
    Fill(w, {"Home", "Ann Lee", "ann@example.test", "pop.test", "smtp.test", "", "Pw"});
    // Indexed by page. Page 3 starts at the POP server (Edit4) and page 4 at the login (Edit6),
    // the first of the two fields on each. Page 5 has no entry, so its focus is not checked.
    QLineEdit* const focus[] = {w.Edit1, w.Edit2, w.Edit3, w.Edit4, w.Edit6};
    for (int page = 1; page <= 5; ++page) {
        w.Button3Click();
        ASSERT_EQ(w.WizardPage, page);
        EXPECT_EQ(w.Pages->currentIndex(), page);
        EXPECT_TRUE(w.Button2->isEnabled());
        EXPECT_EQ(w.Button3->text(), page == 5 ? "&Finish" : "&Next >>");
        if (page < 5) {
            EXPECT_EQ(w.focusWidget(), focus[page]);
        }
    }
    // The last page names the button as it reads, without its mnemonic mark.
    QStringList lastPage;
    for (const QLabel* label : w.Pages->widget(5)->findChildren<QLabel*>())
        lastPage << label->text();
    EXPECT_TRUE(lastPage.join('\n').contains("\n\nTo save these settings click Finish")) << lastPage.join('|').toStdString();
    EXPECT_FALSE(lastPage.join('\n').contains("&")) << lastPage.join('|').toStdString();
    // Going back from the last page must also turn the caption from "&Finish" to "&Next >>" again.
    w.Button2Click();
    EXPECT_EQ(w.WizardPage, 4);
    EXPECT_EQ(w.Button3->text(), "&Next >>");
    EXPECT_EQ(SuiteDirs::readFile(AccountFile()), ""); // nothing saved before "&Finish"
}

TEST_F(Wizard, FinishSavesTheAccountAndKeepsTheSectionsOtherKeys)
{
    // Default and Extra have no field in the wizard, so they survive only if saving changes single
    // keys and does not rewrite the section.
    dirs.writeWindowsFile("my friends/ann/mail/mail.inf",
                          "[Home]\r\nDefault=1\r\nExtra=kept\r\nPOP=old.test\r\n");
    TMailConfigure w(AccountFile());
    w.AccountSection = "Home";
    // Loads the fields from the section named in AccountSection, which therefore has to be set
    // first.
    w.FormShow();
    EXPECT_EQ(w.Edit1->text(), "Home");
    EXPECT_EQ(w.Edit4->text(), "old.test");
    Fill(w, {"Home", "Ann Lee", "ann@example.test", "pop.test", "smtp.test", "ann", "  PassWord "});
    // Five clicks lead from page 0 to page 5; the sixth, below, saves.
    for (int i = 0; i < 5; ++i)
        w.Button3Click();
    ASSERT_EQ(w.Button3->text(), "&Finish");
    w.Button3Click();
    EXPECT_EQ(w.result(), QDialog::Accepted);

    // A new MailInf reads the file from disk, so the checks see what was stored and not the
    // dialog's own state.
    orvik::MailInf inf(AccountFile());
    const orvik::MailAccount a = inf.Read("Home");
    EXPECT_EQ(a.Name, "Ann Lee");
    EXPECT_EQ(a.Email, "ann@example.test");
    EXPECT_EQ(a.Pop, "pop.test");
    // Neither the old file nor the fields name a port: 110 is the standard POP3 port, and 25,
    // checked below, the SMTP one.
    EXPECT_EQ(a.PopPort, 110);
    EXPECT_EQ(a.Smtp, "smtp.test");
    EXPECT_EQ(a.Login, "ann");
    // Trimmed, letter case kept.
    EXPECT_TRUE(file().contains("Password=" + orvik::EncodePassword("PassWord").toLatin1()));
    EXPECT_TRUE(a.Default);
    EXPECT_TRUE(file().contains("Extra=kept"));
    EXPECT_TRUE(file().contains("SMTPport=25"));

    // Loading it again unscrambles the password.
    TMailConfigure again(AccountFile());
    // Lower case on purpose: the section is stored as "Home" and must still be found.
    again.AccountSection = "home";
    again.FormShow();
    EXPECT_EQ(again.Edit7->text(), "PassWord");
    EXPECT_EQ(again.Edit6->text(), "ann");
}

TEST_F(Wizard, ARenamedAccountIsSavedAnewAndTheOldOneStays)
{
    dirs.writeWindowsFile("my friends/ann/mail/mail.inf", "[Home]\r\nPOP=old.test\r\nLogin=ann\r\n");
    TMailConfigure w(AccountFile());
    w.AccountSection = "Home";
    w.FormShow();
    w.Edit1->setText("Holiday");
    w.Edit7->setText("pw");
    Fill(w, {"Holiday", "Ann", "ann@example.test", "pop.new.test", "smtp.test", "ann", "pw"});
    // Five clicks to reach the last page and one to save.
    for (int i = 0; i < 6; ++i)
        w.Button3Click();
    orvik::MailInf inf(AccountFile());
    // The order counts as well: the old section keeps its place and the new one follows it.
    EXPECT_EQ(inf.Accounts(), QStringList({"Home", "Holiday"}));
    EXPECT_EQ(inf.Read("Home").Pop, "old.test");
    EXPECT_EQ(inf.Read("Holiday").Pop, "pop.new.test");
}

TEST_F(Wizard, CancelAsksWhetherToLeaveWithoutSaving)
{
    // Four rounds: a new and an existing account, each answered with No and with Yes.
    for (const bool existing : {false, true}) {
        for (const BoxResult answer : {BoxResult::No, BoxResult::Yes}) {
            TMailConfigure w(AccountFile());
            // This alone decides between "created" and "updated" in the question; no [Home]
            // section exists on disk in either case.
            w.AccountSection = existing ? "Home" : "";
            w.show();
            Fill(w, {"Home", "Ann"});
            platform::ScriptedBoxes boxes;
            boxes.expect(QString("This mail account has not been ") + (existing ? "updated" : "created")
                             + " yet.\rAre you sure you want to exit now?",
                         BoxKind::Confirmation, BoxButtons::YesNo, answer);
            w.Button1Click();
            // No keeps the wizard open and Yes closes it; neither writes the file.
            EXPECT_EQ(w.isVisible(), answer == BoxResult::No);
            EXPECT_EQ(file(), "");
        }
    }
}

TEST_F(Wizard, AFailedWriteIsShownAndTheWizardStays)
{
    // The fixture made a folder for ann only. The user changes before AccountFile() is called, so
    // the dialog and the expected text name the same path.
    CurrentUser = "nobody"; // no mail folder
    TMailConfigure w(AccountFile());
    w.show();
    Fill(w, {"Home", "Ann", "ann@example.test", "pop.test", "smtp.test", "ann", "pw"});
    for (int i = 0; i < 5; ++i)
        w.Button3Click();
    // Set up only for the last click: the five before it touch no file and should open no box.
    platform::ScriptedBoxes boxes;
    boxes.expect("Unable to write to " + QDir::toNativeSeparators(AccountFile()), BoxKind::Error,
                 BoxButtons::Ok, BoxResult::Ok);
    w.Button3Click();
    EXPECT_TRUE(w.isVisible());
}

// A save killed at any moment leaves the old account or the new one, never a mix, and the
// file's other accounts and the section's other keys as they were.
TEST_F(Wizard, ASaveKilledAtAnyMomentLeavesTheOldAccountOrTheNew)
{
    // Work stands before Home, so the check below also notices when a save reorders the accounts.
    dirs.writeWindowsFile("my friends/ann/mail/mail.inf",
                          "[Work]\r\nPOP=pop.work.test\r\nLogin=a.lee\r\n[Home]\r\nDefault=1\r\nExtra=kept\r\n");
    testsupport::KillWriterTest test;
    test.program = MAIL_KILL_WRITER;
    test.arguments = {AccountFile()};
    test.file = AccountFile();
    // Answers 0 or 1 for the account version found in the file, or -1 with a reason when the file
    // is in a state no save may leave.
    test.check = [&]() -> testsupport::KillWriterFile {
        const orvik::MailInf inf(AccountFile());
        if (inf.Accounts() != QStringList({"Work", "Home"}))
            return {-1, "accounts " + inf.Accounts().join(',')};
        const orvik::MailAccount a = inf.Read("Home");
        const QStringList fields = {a.Name, a.Email, a.Pop, a.Smtp, a.Login, a.Password};
        // The last character of the login picks the version, and each of the six fields must then
        // contain that digit and not the other. A login ending in 1 beside a POP server containing
        // 0 is reported as mixed.
        const int version = a.Login.right(1) == "0" ? 0 : 1;
        for (const QString& field : fields)
            if (!field.contains(version == 0 ? "0" : "1") || field.contains(version == 0 ? "1" : "0"))
                return {-1, "a mixed account: " + fields.join(',')};
        // These values belong to neither version of the account, so they must be the same
        // whichever one is found.
        if (!a.Default || !file().contains("Extra=kept") || inf.Read("Work").Login != "a.lee")
            return {-1, "other keys lost: " + QString::fromLatin1(file())};
        return {version, {}};
    };
    // An empty string means success; otherwise the text tells what went wrong, and gtest prints
    // it.
    EXPECT_EQ(testsupport::KillWriterRuns(test).toStdString(), "");
}

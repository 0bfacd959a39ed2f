// The wizard's form: its pages, checks, buttons, the registration against the stand-in service
// and a scripted server, and the files it writes.
#include "wizardkit.h"

#include "registration.h"
#include "replyserver.h"
#include "serviceprocess.h"

#include "httpget.h"
#include "inifile.h"
#include "scramble.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace joinwiz;

namespace {

// The expected box texts start with "\r", as the form's other messages here do, so it belongs to
// the comparison.
const QString ForbiddenText = QStringLiteral(
    "\rSpaces or  #\\/:*?\"'<>|= characters are not permitted in your user name. Please retry.");
const QString IncompleteText =
    QStringLiteral("\rThe Signup process is incomplete. Are you sure you want to exit?");

// Opens the file anew on each call, so a test sees what the wizard has written by then and not an
// earlier state. The section is asked for as "MAIN" while the tests write "[Main]": section names
// compare without case.
QString hubdeskValue(const QString& key)
{
    return orvik::IniFile("hubdesk.ini").readString("MAIN", key, "<none>");
}

// The page panel on view, by its number.
int visiblePage(const TForm1& form)
{
    // 0 means no page is on view, 1 to 6 the single one on view, and -1 more than one. With pages
    // 2 and 4 both visible, shown goes from 0 to 2 and then to -1, and a third page would leave it
    // at -1. A comparison with a page number therefore also proves that the other five are hidden.
    // The form must have been shown, since children of a hidden window do not count as visible.
    int shown = 0;
    for (int page = 1; page <= 6; ++page)
        if (form.Page(page)->isVisible())
            shown = shown ? -1 : page;
    return shown;
}

// The process's umask for as long as it lives: files whose mode the program leaves to the umask
// then show it, whatever the umask of whoever runs the tests.
class ScopedUmask {
public:
    // umask sets the new mask and returns the old one in the same call, so nothing is lost between
    // reading and setting.
    explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_previous); }
    // A copy would put the old mask back a second time, at a moment of its own, so copying is
    // ruled out.
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_previous;
};

} // namespace

using SignupForm = WizardTest;

// No settings, language or channel file is written first, so these are the form's values when it
// has nothing stored to read.
TEST_F(SignupForm, OpensOnTheWelcomePage)
{
    open();
    EXPECT_EQ(form->windowTitle(), "Orvik\u00A9 Signup!");
    EXPECT_EQ(form->size(), QSize(515, 338));
    EXPECT_EQ(visiblePage(*form), 1);
    EXPECT_EQ(form->Page(1)->geometry().topLeft(), QPoint(16, 16));
    EXPECT_TRUE(form->RadioButton1->isChecked());
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_FALSE(form->Button3->isEnabled());
    EXPECT_FALSE(form->Button4->isEnabled());
    EXPECT_TRUE(form->Button2->isEnabled());
    // focusWidget gives the child that holds the focus inside the form, even when the window
    // itself is not the active one, so the check does not depend on the desktop.
    EXPECT_EQ(form->focusWidget(), form->Button1);
    EXPECT_EQ(form->Label15->text(), "Registering...");
    // "Start Orvik!" is usable until a reply changes it.
    EXPECT_FALSE(form->CheckBox3->isChecked());
    EXPECT_TRUE(form->CheckBox3->isEnabled());

    // The connection list and its default.
    EXPECT_EQ(form->ComboBox1->count(), 5);
    EXPECT_EQ(form->ComboBox1->itemText(1), "28.8 kbps or faster modem");
    EXPECT_EQ(form->ComboBox1->currentIndex(), 1);
    EXPECT_EQ(form->ComboBox3->currentIndex(), 0);

    // The State/Country list as stored, odd entries included.
    QComboBox* states = form->ComboBox2;
    // Stops the test if the count is off, because the index checks below rest on it: 290 entries
    // make 289 the last index.
    ASSERT_EQ(states->count(), 290);
    EXPECT_EQ(states->itemText(0), "Alabama");
    EXPECT_EQ(states->itemText(7), "Washington D.C.");
    EXPECT_EQ(states->itemText(51), "Wyoming");
    EXPECT_EQ(states->itemText(52), "Afghanistan");
    EXPECT_EQ(states->itemText(289), "Other");
    // findText matches the whole text with its case by default, so blanks count: "Burundi" is
    // found with its 28 trailing blanks, and "France, Metropolitan" is found with one blank at the
    // end but not without it.
    EXPECT_EQ(states->findText("Burundi" + QString(28, ' ')), 86);
    EXPECT_GE(states->findText("France, Metropolitan "), 0);
    EXPECT_EQ(states->findText("France, Metropolitan"), -1);
    EXPECT_GE(states->findText("Virgin Islands\t(British)"), 0);
    EXPECT_GE(states->findText("Guinea\\Bissau"), 0);
    EXPECT_EQ(states->findText("United States"), -1);
    // Nothing is chosen at first, so the user has to pick a state, unlike the connection list,
    // which starts at index 1.
    EXPECT_EQ(states->currentIndex(), -1);
}

// Back is off on page 1 alone of the three pages visited: it comes on with the first step forward
// and goes off again on the return.
TEST_F(SignupForm, BackAndNextWalkThePages)
{
    open();
    next();
    EXPECT_EQ(visiblePage(*form), 2);
    EXPECT_TRUE(form->Button3->isEnabled());
    next();
    EXPECT_EQ(visiblePage(*form), 3);
    EXPECT_EQ(form->focusWidget(), form->Edit1);
    form->Button3->click();
    EXPECT_EQ(visiblePage(*form), 2);
    EXPECT_TRUE(form->Button3->isEnabled());
    form->Button3->click();
    EXPECT_EQ(visiblePage(*form), 1);
    EXPECT_FALSE(form->Button3->isEnabled());
    EXPECT_TRUE(form->Button1->isEnabled());
}

// Each row fills page 3 and presses Next. The row with all three fields wrong expects the first
// name's message, which shows that this check comes first and that one failure brings one box.
TEST_F(SignupForm, AccountPageChecksItsThreeFields)
{
    const struct {
        QString first, last, email;
        QString error; // empty: the page is left
        int focus;     // 1 first name, 2 e-mail, 3 last name
    } cases[] = {
        {"", "Lee", "ann@example.test", "\rYour entered an invalid First Name. Please retype email.", 1},
        {"   ", "Lee", "ann@example.test", "\rYour entered an invalid First Name. Please retype email.", 1},
        {"Ann", "Lee", "a@b", "\rYour entered an invalid E-mail address. Please retype email.", 2},
        {"Ann", "Lee", "ann.example.test", "\rYour entered an invalid E-mail address. Please retype email.", 2},
        {"Ann", "Lee", "  ", "\rYour entered an invalid E-mail address. Please retype email.", 2},
        {"", "", "a@b", "\rYour entered an invalid First Name. Please retype email.", 1},
        {"Ann", "", "ann@example.test", "\rYour entered an invalid Last Name. Please retype email.", 3},
        {"Ann", " ", "a@b.c", "\rYour entered an invalid Last Name. Please retype email.", 3},
        // The only "." before the "@" and nothing after it passes.
        {"Ann", "Lee", "a.b@", "", 0},
        {"Ann", "Lee", "ann@example.test", "", 0},
    };
    // A new form for each row, so text and focus from the row before cannot carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1|%2|%3").arg(c.first, c.last, c.email).toStdString());
        open();
        next();
        next();
        type(form->Edit1, c.first);
        type(form->edit10, c.last);
        type(form->Edit2, c.email);
        // The box has to be scripted before the click, because the check and its message run
        // inside the click. A row with an empty error scripts none.
        if (!c.error.isEmpty())
            boxes.expect(c.error, Kind::Error, Buttons::Ok, Result::Ok);
        next();
        // The page number alone decides here; the focus array below is for rows that stay on page
        // 3.
        if (c.error.isEmpty()) {
            EXPECT_EQ(form->CurrentPage, 4);
            continue;
        }
        EXPECT_EQ(form->CurrentPage, 3);
        EXPECT_EQ(visiblePage(*form), 3);
        // Indexed by the row's focus number: 2 gives Edit2 and 3 gives edit10. Slot 0 is a null
        // filler that is not reached, as rows with focus 0 have left the loop body by then.
        QWidget* const focus[] = {nullptr, form->Edit1, form->Edit2, form->edit10};
        EXPECT_EQ(form->focusWidget(), focus[c.focus]);
    }
}

// Covers the order of the work on page 5: the name is trimmed and put back in its field, then
// checked, then the passwords are compared as typed. "Secret1" against "secret1" or against
// "Secret1 " therefore counts as different, and that failure alone empties both password fields.
TEST_F(SignupForm, UserNamePageChecksNameAndPasswords)
{
    // Exactly 20 letters, a to t, the longest name the field takes from the keyboard.
    const QString twenty = "abcdefghijklmnopqrst";
    const struct {
        QString name, password, again;
        QString error;   // empty: page 6 is reached
        int focus;       // 6 or 4
        QString nameAfter;
        bool passwordsEmptied;
    } cases[] = {
        {"a b", "pw", "pw", ForbiddenText, 6, "a b", false},
        {"a#b", "pw", "pw", ForbiddenText, 6, "a#b", false},
        {"a=b", "pw", "pw", ForbiddenText, 6, "a=b", false},
        {"a/b", "pw", "pw", ForbiddenText, 6, "a/b", false},
        {"a\"b", "pw", "pw", ForbiddenText, 6, "a\"b", false},
        {"..", "pw", "pw", "\rA user name cannot be made of dots only. Please retry.", 6, "..", false},
        {".", "pw", "pw", "\rA user name cannot be made of dots only. Please retry.", 6, ".", false},
        {"ann,bob", "pw", "pw", "\rCommas are not permitted in your user name. Please retry.", 6, "ann,bob", false},
        {"   ", "pw", "pw", "\rYou must choose a Username before you can proceed.", 6, "", false},
        {"ann", "Secret1", "Secret1 ", "\rThe passwords you typed are not identical. Please retype them.", 4, "ann", true},
        {"ann", "Secret1", "secret1", "\rThe passwords you typed are not identical. Please retype them.", 4, "ann", true},
        {"ann", "  ", "  ", "\rYou must choose a Password before you can proceed.", 4, "ann", false},
        // Blanks around the name are trimmed before the check; 20 characters pass.
        {"  ann  ", "Secret1", "Secret1", "", 0, "ann", false},
        {twenty, "Secret1", "Secret1", "", 0, twenty, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1|%2|%3").arg(c.name, c.password, c.again).toStdString());
        // A row that succeeds writes the settings, and the next form reads them back. That does no
        // harm, since the helpers clear each field they type into.
        open();
        // Registering as an existing user sends nothing, so page 6 needs no server.
        toPageFive("Ann", "Lee", "ann@example.test", false);
        if (!c.error.isEmpty())
            boxes.expect(c.error, Kind::Error, Buttons::Ok, Result::Ok);
        choose(c.name, c.password, c.again);
        // Checked for failing rows too: "   " leaves an empty field, because the trimmed name is
        // written back before the message appears.
        EXPECT_EQ(form->Edit6->text(), c.nameAfter);
        if (c.error.isEmpty()) {
            EXPECT_EQ(form->CurrentPage, 6);
            EXPECT_EQ(form->Label15->text(), "Registration Successful");
            continue;
        }
        EXPECT_EQ(form->CurrentPage, 5);
        EXPECT_EQ(form->focusWidget(), c.focus == 6 ? form->Edit6 : form->Edit4);
        // True needs both fields empty, while false is met as soon as one of them still holds
        // text.
        EXPECT_EQ(form->Edit4->text().isEmpty() && form->Edit5->text().isEmpty(), c.passwordsEmptied);
    }
}

// The limits are 10 characters for the zip, 20 for the user name and 15 for each password. They
// hold for key strokes, while a stored value is taken over whole even when it is longer.
TEST_F(SignupForm, LimitsBindWhatIsTypedNotWhatTheWizardFillsIn)
{
    const QString long25 = "abcdefghijklmnopqrstuvwxy";
    // Written before the form is opened, because the form takes over the stored values when it is
    // built.
    dirs.writeWindowsFile("hubdesk.ini", ("[MAIN]\r\nuserZipCode=123456789012\r\n"));
    open();
    EXPECT_EQ(form->Edit3->text(), "123456789012");
    // Shortening text longer than the limit still works; lengthening it does not.
    form->Edit3->setCursorPosition(12);
    // From 12 characters to 11, still above the limit of 10. The "x" that follows is refused, so
    // the text stays at 11.
    QTest::keyClick(form->Edit3, Qt::Key_Backspace);
    EXPECT_EQ(form->Edit3->text(), "12345678901");
    QTest::keyClicks(form->Edit3, "x");
    EXPECT_EQ(form->Edit3->text(), "12345678901");

    // type clears the field first, so the limit applies from empty: of 25 letters the first 10
    // remain. The form is still on page 1; the keys go straight to the field, whose page need not
    // be on view.
    type(form->Edit3, long25);
    EXPECT_EQ(form->Edit3->text(), long25.left(10));
    type(form->Edit6, long25);
    EXPECT_EQ(form->Edit6->text(), long25.left(20));
    type(form->Edit4, long25);
    EXPECT_EQ(form->Edit4->text(), long25.left(15));
    type(form->Edit5, long25);
    EXPECT_EQ(form->Edit5->text(), long25.left(15));
    EXPECT_EQ(form->Edit4->echoMode(), QLineEdit::Password);
}

// Ok starts disabled and comes on with the first change that counts: first name, e-mail, zip, or a
// choice in the state or connection list. The test goes from changes that do not count to those
// that do, because once the button is on it could not show the difference.
TEST_F(SignupForm, OkFollowsChangesOfTheAccountFields)
{
    open();
    next();
    form->ComboBox4->setCurrentIndex(-1);
    next();
    // Typing in fields other than first name, e-mail and zip does not count.
    QTest::keyClicks(form->edit10, "Lee");
    QTest::keyClicks(form->Edit7, "1 Main St");
    EXPECT_FALSE(form->Button4->isEnabled());
    form->ComboBox2->setCurrentIndex(3); // by program: no change of the user's
    EXPECT_FALSE(form->Button4->isEnabled());
    QTest::keyClicks(form->Edit3, "1");
    EXPECT_TRUE(form->Button4->isEnabled());

    // The user's choice in either list counts.
    for (int which = 0; which < 2; ++which) {
        // A new form brings the button back to disabled, so each list is tried on its own.
        open();
        QComboBox* box = which == 0 ? form->ComboBox2 : form->ComboBox1;
        EXPECT_FALSE(form->Button4->isEnabled());
        // Qt sends activated for a choice made by the user and not for setCurrentIndex. Emitting
        // it directly stands for that choice without opening the list.
        box->activated(2);
        EXPECT_TRUE(form->Button4->isEnabled()) << which;
    }

    // A last user alone (the sign-on records every one) fills no field that counts.
    dirs.writeWindowsFile("hubdesk.ini", "[MAIN]\r\nuserLoginName=demo\r\n");
    open();
    EXPECT_FALSE(form->Button4->isEnabled());

    // Pre-filling counts too.
    dirs.writeWindowsFile("hubdesk.ini", "[MAIN]\r\nuserEmail=ann@example.test\r\n");
    // The form has to be built again, since a file changed under an open form would not reach its
    // fields.
    open();
    EXPECT_TRUE(form->Button4->isEnabled());
}

// Both closing buttons are tried on each of pages 1 to 5, first answered with No, which must leave
// page and window as they are. A single Yes at the end closes the form.
TEST_F(SignupForm, ClosingBeforeTheLastPageAsksFirst)
{
    open();
    // Besides passing page 3's check later, this turns Ok on. Clicking a disabled button does
    // nothing, and its scripted question would then go unasked.
    QTest::keyClicks(form->Edit1, "Ann");
    for (int page = 1; page <= 5; ++page) {
        SCOPED_TRACE(page);
        // Filled while page 2 is still on view, just before the step to page 3. The fields are
        // needed one round later, when the step to page 4 runs page 3's check.
        if (page == 3) {
            type(form->edit10, "Lee");
            type(form->Edit2, "ann@example.test");
        }
        if (page > 1)
            next();
        // The rest of the round, and each round after it, relies on standing on this page, so a
        // wrong one ends the test.
        ASSERT_EQ(form->CurrentPage, page);
        // Counted from here because the count runs on through the loop: two questions a page add
        // two beeps, whatever the pages before have added.
        const int beeps = boxes.beeps();
        // "&Cancel" and "&Ok" both ask; No keeps the wizard where it was.
        boxes.expect(IncompleteText, Kind::Warning, Buttons::YesNo, Result::No);
        form->Button2->click();
        boxes.expect(IncompleteText, Kind::Warning, Buttons::YesNo, Result::No);
        form->Button4->click();
        EXPECT_EQ(boxes.beeps(), beeps + 2);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(visiblePage(*form), page);
    }
    boxes.expect(IncompleteText, Kind::Warning, Buttons::YesNo, Result::Yes);
    form->Button2->click();
    EXPECT_FALSE(form->isVisible());
    // Giving up the sign-up must not start the client.
    EXPECT_TRUE(programs.starts().isEmpty());
}

// Reads a full set of stored values into the form, then goes through as an existing user to see
// what is written back. No service host is set, since that way sends no request.
TEST_F(SignupForm, StoredSettingsFillTheForm)
{
    dirs.writeWindowsFile("hubdesk.ini",
                          "[Main]\r\nuserName=Ann\r\nuserLastname=Lee\r\nuserEmail=ann@example.test\r\n"
                          "userAddress=1 Main St\r\nuserLoginName=ann\r\nuserCity=Springfield\r\n"
                          "userZipCode=12345\r\nuserState=Ohio\r\npartner=  \r\n");
    dirs.writeProgramFile("Channels.ini", "[Settings]\r\nConnectionSpeed=7\r\nAOL=1\r\n");
    // The fixture's owner source returns this variable's value at the moment it is asked, so it
    // has to be set before the form is opened.
    owner = "Somebody Else"; // a first name is known, so the owner is not asked
    open();
    EXPECT_EQ(form->Edit1->text(), "Ann");
    EXPECT_EQ(form->edit10->text(), "Lee");
    EXPECT_EQ(form->Edit2->text(), "ann@example.test");
    EXPECT_EQ(form->Edit7->text(), "1 Main St");
    EXPECT_EQ(form->Edit6->text(), "ann");
    EXPECT_EQ(form->Edit9->text(), "Springfield");
    EXPECT_EQ(form->Edit3->text(), "12345");
    EXPECT_EQ(form->ComboBox2->currentText(), "Ohio");
    // The stored partner is two blanks, which counts as none, so the default "orvik" takes its
    // place.
    EXPECT_EQ(form->PartnerValue, "orvik");
    // An index outside the list selects nothing.
    EXPECT_EQ(form->ComboBox1->currentIndex(), -1);
    // The stored AOL=1 becomes index 1; the same number goes back to the file below.
    EXPECT_EQ(form->ComboBox3->currentIndex(), 1);

    // The user name is known, so page 5 asks nothing; the existing user is written back with
    // the connection left unchosen.
    form->RadioButton2->setChecked(true);
    // Four steps from page 1 to page 5. They pass page 3's check on the stored names and e-mail
    // alone, as nothing is typed there.
    for (int i = 0; i < 4; ++i)
        next();
    ASSERT_EQ(form->CurrentPage, 5);
    type(form->Edit4, "pw");
    type(form->Edit5, "pw");
    next();
    EXPECT_EQ(form->Label15->text(), "Registration Successful");
    const orvik::IniFile channels(dirs.programFile("Channels.ini"));
    // The stored 7 lies outside the five entries, indexes 0 to 4, so nothing was selected and that
    // state is written as -1. The 7 is not kept.
    EXPECT_EQ(channels.readString("Settings", "ConnectionSpeed"), "-1");
    EXPECT_EQ(channels.readString("Settings", "AOL"), "1");
    EXPECT_EQ(hubdeskValue("userPublicKey"), "orvik");
    EXPECT_EQ(hubdeskValue("userState"), "Ohio");
}

TEST_F(SignupForm, ExistingUserIsWrittenWithoutARequest)
{
    // The server would answer with success, so a request sent by mistake would not show in the
    // labels. The empty target list below is what proves that none was made.
    ReplyServer server({200, "success\r\n"});
    setServiceHost(server.hostPort());
    dirs.writeWindowsFile("hubdesk.ini", "[Main]\r\nPartner=acme\r\n");
    open();
    toPageFive("Ann", "Lee", "ann@example.test", false);
    // Matched by its beginning, because the entry ends in 28 blanks and an exact search for
    // "Burundi" finds nothing.
    form->ComboBox2->setCurrentIndex(form->ComboBox2->findText("Burundi", Qt::MatchStartsWith));
    form->ComboBox3->setCurrentIndex(1);
    {
        // Nothing masked: a user.dat left to the umask would be readable and writable by all.
        const ScopedUmask unmasked(0);
        // The blanks and the capital are there for the password check below: the stored form is
        // that of "secret1", so the text is trimmed and put in lower case before it is encoded.
        choose("ann", " Secret1 ", " Secret1 ");
    }

    EXPECT_TRUE(server.targets().isEmpty());
    EXPECT_EQ(form->Label15->text(), "Registration Successful");
    EXPECT_EQ(form->Label22->text(), "Your registration process was completed successfully.");
    EXPECT_TRUE(form->CheckBox3->isChecked());
    EXPECT_TRUE(form->CheckBox3->isEnabled());
    // After a success there is no way back or on; Ok and the closing button remain.
    EXPECT_FALSE(form->Button1->isEnabled());
    EXPECT_FALSE(form->Button3->isEnabled());
    EXPECT_TRUE(form->Button4->isEnabled());

    EXPECT_EQ(hubdeskValue("userName"), "Ann");
    EXPECT_EQ(hubdeskValue("userLastName"), "Lee");
    EXPECT_EQ(hubdeskValue("userLoginName"), "ann");
    // The key takes the partner's name from the settings, here "acme", and not the default.
    EXPECT_EQ(hubdeskValue("userPublicKey"), "acme");
    EXPECT_EQ(hubdeskValue("userRegistered"), "1");
    // The state as it stands, trailing blanks and all (the reader trims them).
    EXPECT_TRUE(SuiteDirs::readFile(dirs.windowsFile("hubdesk.ini"))
                    .contains("userState=Burundi" + QByteArray(28, ' ') + "\r\n"));
    const orvik::IniFile userDat(dirs.windowsFile("my friends/ann/user.dat"));
    EXPECT_EQ(userDat.readString("user", "password"), orvik::EncodePassword("secret1"));
    // The scrambled password is the credential: the owner's only.
    EXPECT_EQ(QFile::permissions(dirs.windowsFile("my friends/ann/user.dat")),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const orvik::IniFile contact(dirs.windowsFile("my friends/ann/ann.cnt"));
    // Both contact fields hold the first name "Ann", while the folder and the file carry the login
    // name "ann".
    EXPECT_EQ(contact.readString("FRIEND", "UserID"), "Ann");
    EXPECT_EQ(contact.readString("FRIEND", "UserRef"), "Ann");
    const orvik::IniFile channels(dirs.programFile("Channels.ini"));
    // The connection list was left alone, so its default index 1 is what gets written.
    EXPECT_EQ(channels.readString("Settings", "ConnectionSpeed"), "1");
    EXPECT_EQ(channels.readString("Settings", "AOL"), "1");

    form->Button4->click(); // no question on the last page
    EXPECT_FALSE(form->isVisible());
    // Because "Start Orvik!" is ticked, closing starts the client once, from the program folder
    // and with no arguments.
    EXPECT_EQ(programs.starts(),
              QList<platform::ProgramRecorder::Start>({{dirs.programDir() + "hubdesk", {}}}));
}

TEST_F(SignupForm, RegistersWithTheServiceAndRefusesATakenName)
{
    ServiceProcess service;
    // Without a running service the steps below would fail for the wrong reason, so the test ends
    // here.
    ASSERT_TRUE(service.start());
    setServiceHost(service.hostPort().toLatin1());
    dirs.writeProgramFile("translation.inf", "[languages]\r\nen=English\r\nde=Deutsch\r\n");
    open();
    toPageFive();
    choose("ann", "Secret1", "Secret1");
    EXPECT_EQ(service.requests(), QStringList{"/register.asp"});
    EXPECT_EQ(form->Label15->text(), "Registration Successful");
    EXPECT_TRUE(QFile::exists(dirs.programFile("response.htm")));
    EXPECT_EQ(hubdeskValue("userLoginName"), "ann");

    // The account logs in with the password as sent.
    QTemporaryDir scratch;
    // Asks the service directly, without the wizard, to prove that the account exists under the
    // encoded, lower-case password.
    const platform::HttpResult login = platform::DownloadToFile(
        "http://" + service.hostPort() + "/login.asp?Login=ann&Password=" +
            orvik::EncodePassword("secret1") + "&IPAddress=10.0.0.1&publickey=orvik&RASType=1&version=1.0",
        scratch.filePath("login.htm"));
    ASSERT_TRUE(login.ok) << login.error.toStdString();
    EXPECT_EQ(SuiteDirs::readFile(scratch.filePath("login.htm")), "success\r\n");

    // On the last page the closing button asks nothing and, after a success, starts the client
    // just as Ok does.
    form->Button2->click();
    EXPECT_EQ(programs.programNames(), QStringList{"hubdesk"});
    // The recorder belongs to the fixture and keeps its list when the form is opened again.
    programs.clear();

    // A second wizard on another machine: the name is taken. Nothing is written; page 5
    // comes back with every field kept.
    SuiteDirs other;
    // From here the wizard works in the new folders. The fixture prepared "my friends" and the
    // service address for its own folders alone, so both are set up again.
    QDir().mkpath(other.windowsFile("my friends"));
    other.writeProgramFile("servers.ini", "[servers]\r\n0=" + service.hostPort().toLatin1() + "\r\n");
    other.writeWindowsFile("hubdesk.ini", "[Main]\r\nPartner=orvik\r\n");
    // Compared byte for byte after the refusal, which also catches a rewrite that leaves the
    // values alike.
    const QByteArray before = SuiteDirs::readFile(other.windowsFile("hubdesk.ini"));
    open();
    toPageFive("Bea", "Ray", "bea@example.test");
    boxes.expect("\rThe user name 'ann' already exists. Please choose another", Kind::Error, Buttons::Ok,
                 Result::Ok);
    choose("ann", "Other1", "Other1");
    // A taken name sends the wizard back to page 5 by itself, unlike other errors, which stay on
    // page 6 and wait for Back.
    EXPECT_EQ(form->CurrentPage, 5);
    EXPECT_EQ(visiblePage(*form), 5);
    EXPECT_EQ(form->Label15->text(), "Name Unavailable. ");
    EXPECT_EQ(form->Label22->text(), "You where not registered. Please choose another name.");
    EXPECT_FALSE(form->CheckBox3->isChecked());
    EXPECT_FALSE(form->CheckBox3->isEnabled());
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_TRUE(form->Button3->isEnabled());
    EXPECT_EQ(form->Edit1->text(), "Bea");
    EXPECT_EQ(form->edit10->text(), "Ray");
    EXPECT_EQ(form->Edit2->text(), "bea@example.test");
    EXPECT_EQ(form->Edit6->text(), "ann");
    EXPECT_EQ(form->Edit4->text(), "Other1");
    EXPECT_EQ(SuiteDirs::readFile(other.windowsFile("hubdesk.ini")), before);
    EXPECT_FALSE(QFileInfo::exists(other.windowsFile("my friends/ann")));
    EXPECT_FALSE(QFileInfo::exists(other.programFile("Channels.ini")));

    // Another name goes through.
    choose("bea", "Other1", "Other1");
    // The same form goes on after the refusal: the new name and the passwords are enough, and the
    // account data of page 3 is sent again as it stands.
    EXPECT_EQ(form->Label15->text(), "Registration Successful");
    // Read by the bare file name, so this is the second machine's file; the first one's still says
    // "ann".
    EXPECT_EQ(orvik::IniFile("hubdesk.ini").readString("MAIN", "userLoginName"), "bea");
}

// Compares the whole request line, which fixes the keys, their order and their encoding together.
// The values are picked so that each sign with a meaning of its own in a URL turns up.
TEST_F(SignupForm, SendsTheNineteenKeysWithEncodedValues)
{
    ReplyServer server({200, "success\r\n"});
    setServiceHost(server.hostPort());
    dirs.writeProgramFile("translation.inf",
                          "[languages]\r\nen=English\r\nde=Deutsch\r\nfr=\r\nkl=  Klingon  \r\n");
    open();
    // Four entries are stored and three shown, since "fr" has no name. They come out in
    // alphabetical order, not in file order, and "Klingon" has lost its blanks.
    EXPECT_EQ(form->ComboBox4->count(), 3);
    EXPECT_EQ(form->ComboBox4->itemText(0), "Deutsch");
    EXPECT_EQ(form->ComboBox4->itemText(2), "Klingon");
    EXPECT_EQ(form->ComboBox4->currentText(), "English");
    next();
    form->ComboBox4->setCurrentIndex(form->ComboBox4->findText("Deutsch"));
    next();
    // Left as they are, the "&" and "=" would end the first name and add a second username to the
    // request. Encoded as %26 and %3D they stay inside the value.
    type(form->Edit1, "x&username=eve");
    // Sent as "Lee": the blanks around it are dropped before encoding.
    type(form->edit10, " Lee ");
    // A bare "+" in a query is commonly read as a blank, so it goes out as %2B, while "@" may stay
    // as it is.
    type(form->Edit2, "a+b@example.test");
    // The "#" would cut the request off at that point as the start of a fragment, hence %23.
    type(form->Edit7, "1 Main St #2");
    type(form->Edit9, "50% City");
    type(form->Edit3, "12345");
    form->ComboBox2->setCurrentIndex(form->ComboBox2->findText("Ohio"));
    next();
    next();
    choose("ann", "Secret1", "Secret1");

    // Exactly one request, and a stop if there is none, because first() below needs an entry.
    ASSERT_EQ(server.targets().size(), 1);
    EXPECT_EQ(server.targets().first(),
              "/register.asp?firstname=x%26username%3Deve&lastname=Lee&address=1%20Main%20St%20%232"
              "&city=50%25%20City&state=Ohio&zip=12345&username=ann&password=" +
                  orvik::EncodePassword("secret1").toLatin1() +
                  "&publickey=orvik&lastipaddress=&partner=orvik&phonenumber=0"
                  "&emailaddress=a%2Bb@example.test&creditcard=0&creditcardname=0"
                  "&creditcardexpiration=0&creditcardnumber=0&lang=de&ocf=0");
    // The files keep the values as typed.
    EXPECT_EQ(hubdeskValue("userName"), "x&username=eve");
    EXPECT_EQ(hubdeskValue("userLoginName"), "ann");
}

TEST_F(SignupForm, WithoutLanguagesEnglishCodeIsSent)
{
    ReplyServer server({200, "success"});
    setServiceHost(server.hostPort());
    open();
    // There is no translation.inf, so the list is empty and no entry can supply a code; "en" is
    // sent in its place.
    EXPECT_EQ(form->ComboBox4->count(), 0);
    toPageFive();
    choose("ann", "pw", "pw");
    ASSERT_EQ(server.targets().size(), 1);
    EXPECT_TRUE(server.targets().first().endsWith("&lang=en&ocf=0"));
}

// The first line, trimmed, must be "success" in lower case, and it must come in a complete,
// non-empty answer with status 200. Other text in such an answer is an error reported by the
// service; a bad status, a cut or an empty body counts as no response.
TEST_F(SignupForm, OnlyAWholeSuccessfulAnswerRegisters)
{
    enum Outcome { Success, Error, NoResponse };
    const struct {
        const char* name;
        ReplyServer::Reply reply;
        Outcome outcome;
    } cases[] = {
        {"success", {200, "success\r\n"}, Success},
        {"blanks around", {200, "  success \r\nmore lines\r\n"}, Success},
        {"no line end", {200, "success"}, Success},
        {"capital", {200, "Success\r\n"}, Error},
        {"failed", {200, "failed\r\n"}, Error},
        {"empty first line", {200, "\r\nsuccess\r\n"}, Error},
        {"error status", {500, "success\r\n"}, NoResponse},
        {"not found", {404, "success\r\n"}, NoResponse},
        {"cut answer", {200, "success\r\n", true}, NoResponse},
        {"empty answer", {200, ""}, NoResponse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New folders for each row, so files written by an earlier success cannot make a later row
        // look successful.
        SuiteDirs local;
        QDir().mkpath(local.windowsFile("my friends"));
        ReplyServer server(c.reply);
        local.writeProgramFile("servers.ini", "[servers]\r\n0=" + server.hostPort() + "\r\n");
        local.writeProgramFile("response.htm", "success\r\n"); // an old answer never counts
        // The recorder is shared by all rows, so the starts of the row before are dropped.
        programs.clear();
        open();
        toPageFive();
        choose("ann", "pw", "pw");
        EXPECT_EQ(server.targets().size(), 1);
        EXPECT_EQ(form->CurrentPage, 6);
        EXPECT_FALSE(form->Button1->isEnabled());
        EXPECT_TRUE(form->Button2->isEnabled());
        // Taken before the form is closed, so it shows what the registration wrote and nothing
        // that closing might add.
        const bool written = QFileInfo::exists(local.windowsFile("hubdesk.ini"));
        switch (c.outcome) {
        case Success:
            EXPECT_EQ(form->Label15->text(), "Registration Successful");
            EXPECT_TRUE(form->CheckBox3->isChecked());
            EXPECT_FALSE(form->Button3->isEnabled());
            EXPECT_TRUE(form->Button4->isEnabled());
            EXPECT_TRUE(written);
            break;
        case Error:
            EXPECT_EQ(form->Label15->text(), "Registration Error");
            EXPECT_EQ(form->Label22->text(),
                      "We had problems registering you at this time. Please try again later.");
            EXPECT_FALSE(form->CheckBox3->isChecked());
            EXPECT_FALSE(form->CheckBox3->isEnabled());
            // An error leaves Back on for another try, whereas no response leaves the closing
            // button as the way out.
            EXPECT_TRUE(form->Button3->isEnabled());
            EXPECT_TRUE(form->Button4->isEnabled());
            EXPECT_FALSE(written);
            break;
        case NoResponse:
            EXPECT_EQ(form->Label15->text(), "Response Error");
            // A refused or cut answer leaves no file; an empty one leaves an empty file.
            EXPECT_EQ(QFileInfo::exists(local.programFile("response.htm")),
                      c.reply.status == 200 && !c.reply.cut);
            // The old "success" written above must be gone in all four of these rows. In the row
            // with the empty answer the file exists and is empty, which this check and the one
            // before it show together.
            EXPECT_EQ(SuiteDirs::readFile(local.programFile("response.htm")), "");
            // No reply: "Start Orvik!" stays as it was.
            EXPECT_FALSE(form->CheckBox3->isChecked());
            EXPECT_TRUE(form->CheckBox3->isEnabled());
            EXPECT_FALSE(form->Button3->isEnabled());
            EXPECT_FALSE(form->Button4->isEnabled());
            EXPECT_FALSE(written);
            break;
        }
        // The user's folder is made after a success and not before, so a refused name leaves no
        // trace.
        EXPECT_EQ(QFileInfo::exists(local.windowsFile("my friends/ann")), c.outcome == Success);
        // Closing from the last page asks nothing and starts the client only after a success.
        form->Button2->click();
        EXPECT_FALSE(form->isVisible());
        // The client's start follows the "Start Orvik!" box, which is ticked in the success rows
        // alone.
        EXPECT_EQ(programs.programNames(), c.outcome == Success ? QStringList{"hubdesk"} : QStringList{});
    }
}

TEST_F(SignupForm, AFailedRegistrationCanBeRetriedFromTheNamePage)
{
    ReplyServer server({200, "failed\r\n"});
    setServiceHost(server.hostPort());
    open();
    toPageFive();
    choose("ann", "pw", "pw");
    EXPECT_EQ(form->Label15->text(), "Registration Error");
    // Back leads from page 6 to page 5 and turns Next on again; without that there would be no
    // second try.
    form->Button3->click();
    EXPECT_EQ(form->CurrentPage, 5);
    EXPECT_TRUE(form->Button1->isEnabled());
    // Changes the answer for later requests while the address stays the same, so the stored
    // service host still holds.
    server.setReply({200, "success\r\n"});
    next();
    // Next alone sends the second request, as page 5 has kept the name and passwords.
    EXPECT_EQ(server.targets().size(), 2);
    EXPECT_EQ(form->Label15->text(), "Registration Successful");
}

TEST_F(SignupForm, AStoppedServiceGivesAResponseErrorAndTheWaitIsBounded)
{
    // Nothing listens.
    setServiceHost("127.0.0.1:" + QByteArray::number(ClosedPort()));
    open();
    toPageFive();
    choose("ann", "pw", "pw");
    EXPECT_EQ(form->Label15->text(), "Response Error");
    // Files alone are listed, so the empty "my friends" folder does not show. What remains is the
    // address file the test wrote: no answer file and no settings.
    EXPECT_TRUE(allFiles() == QStringList({"program/servers.ini"})) << allFiles().join(' ').toStdString();

    // A server that never answers: the request ends at its bound.
    ReplyServer::Reply silent;
    // The connection is accepted and then left without an answer, so the wait itself has to end
    // the request.
    silent.hang = true;
    ReplyServer server(silent);
    setServiceHost(server.hostPort());
    // The bounds are shared by the whole process and changed in place. They are shortened here to
    // keep the test quick.
    RegistrationBounds() = {500, 1000};
    open();
    toPageFive();
    QElapsedTimer timer;
    timer.start();
    choose("ann", "pw", "pw");
    const qint64 took = timer.elapsed();
    // Put back before the checks, so the following tests run with the ordinary bounds whatever the
    // checks find.
    RegistrationBounds() = {};
    // The request did arrive, so the error below comes from the waiting and not from a failed
    // connection.
    EXPECT_EQ(server.targets().size(), 1);
    EXPECT_EQ(form->Label15->text(), "Response Error");
    // 900 lies above the first bound of 500 and a little under the second of 1000, so the wait
    // must run close to the second. The wide upper limit leaves room for a slow machine.
    EXPECT_GE(took, 900);
    EXPECT_LT(took, 5000);
}

TEST_F(SignupForm, AFailedWriteNamesTheFileAndLeavesTheSharedSettings)
{
    ReplyServer server({200, "success\r\n"});
    setServiceHost(server.hostPort());
    dirs.writeWindowsFile("hubdesk.ini", "[Main]\r\nPartner=orvik\r\n");
    const QByteArray before = SuiteDirs::readFile(dirs.windowsFile("hubdesk.ini"));
    // "my friends" cannot hold a folder: it is a file.
    QDir(dirs.windowsFile("my friends")).removeRecursively();
    // The fixture has already made a folder of this name, so it has to be removed before a file
    // can take its place.
    dirs.writeWindowsFile("my friends", "not a folder");
    open();
    toPageFive();
    // The box names the first file that fails, with the separators of the platform. user.dat comes
    // before the shared settings, so its failure stops the rest.
    boxes.expect("\rUnable to write to " + QDir::toNativeSeparators(dirs.windowsFile("my friends/ann/user.dat")),
                 Kind::Error, Buttons::Ok, Result::Ok);
    choose("ann", "pw", "pw");
    // The service has accepted the name by then, so the label speaks of success although the local
    // files could not be written. Ok stays off.
    EXPECT_EQ(form->Label15->text(), "Registration Successful");
    EXPECT_FALSE(form->Button4->isEnabled());
    // The shared settings keep their old bytes, so they do not name a user whose own files are
    // missing.
    EXPECT_EQ(SuiteDirs::readFile(dirs.windowsFile("hubdesk.ini")), before);
    EXPECT_FALSE(QFileInfo::exists(dirs.programFile("Channels.ini")));
}

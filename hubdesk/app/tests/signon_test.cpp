/*
 * Operates the real sign-on window through Qt key and mouse events, then checks what reached the
 * ini files, the hubdesk globals, the message boxes and the recorders. The SignOn fixture holds
 * the shared state: the folders, the scripted boxes, the recorders for started programs and opened
 * links, and the window. A test writes hubdesk.ini and the profiles first, calls open(), acts and
 * compares. A box has to be announced with expect() before the step that raises it. A test that
 * signs on reaches the session through the global Form1, whose window is a child of the sign-on
 * window.
 */
#include "app/signon.h"
#include "dialogs/setup.h"
#include "mainwindow/mainwindow.h"

#include "session/sessionstate.h"

#include "folders.h"
#include "inifile.h"
#include "printers.h"
#include "recorders.h"
#include "rendezvous.h"
#include "scramble.h"
#include "scriptedboxes.h"
#include "suitedirs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QAbstractItemView>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace hubdesk;
using platform::BoxButtons;
using platform::BoxKind;
using platform::BoxResult;

namespace {

// The box title that the port warning and the undecodable password are expected to carry.
const QString Title = QString::fromUtf8("ORVIK\u00AE");
// Asked for a name without a profile. Yes goes on with the sign-on; No falls back to "<New User>"
// and starts joinwiz. The question comes before the name is checked, so tests of refused names
// expect it as well.
const QString NotRegistered = "\rIf this account name is already registered click YES to signon, or "
                              "click NO to create a new account name.";
// Commas and names made of dots have messages of their own; this one covers blanks and the
// characters it lists.
const QString ForbiddenChars =
    "\rSpaces or  \\/:*?\"'<>|= characters are not permitted in your user name. Please retry.";

class SignOn : public ::testing::Test {
protected:
    // Declared before the window, as are the boxes and recorders, so they outlive it even if it is
    // still open when the fixture is destroyed.
    SuiteDirs dirs;
    platform::ScriptedBoxes boxes;
    platform::ProgramRecorder programs;
    platform::ShellRecorder shell;
    // Null until open(). Tests that loop over cases reset it at the end of a round, so that the
    // next round's files are written while no window is using them.
    std::unique_ptr<TSignon> window;
    // What SetServerPlace returned in SetUp, handed back in TearDown so that ports chosen by one
    // test do not reach the next.
    ServerPlace servers;

    void SetUp() override
    {
        // The main window's servers listen on loopback and free ports here.
        servers = SetServerPlace({"127.0.0.1", 0, 0});
        // The base ini names no last user, so a test that does not call lastUser() opens on "<New
        // User>".
        writeHubdeskIni("[Main]\r\ninstall=" + dirs.programDir().toUtf8() + "\r\nVersion=3.1\r\n");
    }
    void TearDown() override
    {
        // A main window left by the test is a child of this window and goes with it. That has to
        // happen before the server place is put back and while the folders and recorders still
        // exist.
        window.reset();
        SetServerPlace(servers);
    }

    // Replaces the whole file. Table tests rely on that to drop the userLoginName of the previous
    // case.
    void writeHubdeskIni(const QByteArray& text) { dirs.writeWindowsFile("hubdesk.ini", text); }
    // Made anew for each call, so no test holds on to an ini object across the window's own
    // writes.
    orvik::IniFile ini() const { return orvik::IniFile(dirs.windowsFile("hubdesk.ini")); }
    void lastUser(const QString& name) { ini().writeString("Main", "userLoginName", name); }

    // An empty argument gives the profiles folder itself, which some tests use to check that no
    // profile folder was made at all.
    QString friends(const QString& relative) const { return dirs.windowsFile("my friends/" + relative); }
    // Writes user.dat in the form a sign-on leaves it: the password encoded, Save as 0 or 1. The
    // defaults give a profile with an empty password that is not saved.
    void profile(const QString& name, const QString& password = {}, bool save = false)
    {
        // Also makes the "my friends" folder on the first call. A test without profiles can
        // therefore take that folder's absence as proof that nothing was stored.
        QDir().mkpath(friends(name));
        SuiteDirs::writeFile(friends(name + "/user.dat"),
                             "[user]\r\npassword=" + orvik::EncodePassword(password).toUtf8() +
                                 "\r\nSave=" + (save ? "1" : "0") + "\r\n");
    }
    orvik::IniFile userDat(const QString& name) const { return orvik::IniFile(friends(name + "/user.dat")); }

    // Returns nothing because ASSERT_TRUE needs a void function; a failure here leaves open() but
    // not the calling test. The wait looks for any recorded start, so a start left from an earlier
    // round satisfies it at once. Loops that depend on the wait clear the recorder first.
    void open()
    {
        window = std::make_unique<TSignon>();
        window->show();
        // The window is up once the event loop has run: the agent has been started then.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !programs.starts().isEmpty(); }));
    }
    // Includes the "<New User>" entry, so the size is one more than the number of profiles listed.
    QStringList items() const
    {
        QStringList list;
        for (int i = 0; i < window->ComboBox1->count(); ++i)
            list << window->ComboBox1->itemText(i);
        return list;
    }
    void choose(const QString& name)
    {
        window->ComboBox1->setCurrentIndex(window->ComboBox1->findText(name));
        ASSERT_EQ(window->ComboBox1->currentText(), name);
    }
    // Selecting first makes the first key replace the old text. The keys arrive one by one, so the
    // window reacts to each partial name on the way: "a", "an", then "ann".
    void typeName(const QString& name)
    {
        window->ComboBox1->lineEdit()->selectAll();
        QTest::keyClicks(window->ComboBox1->lineEdit(), name);
    }
    void signOn() { window->SpeedButton1->click(); }
    // The session runs in the main window, which the sign-on window made and gave way to.
    void expectSessionRunning()
    {
        // Stops here when no main window was made, since the next lines dereference Form1.
        ASSERT_NE(Form1, nullptr);
        EXPECT_EQ(Form1->parentWidget(), window.get());
        EXPECT_TRUE(Form1->isVisible());
        EXPECT_FALSE(window->isVisible());
        // Hiding alone is not enough: other programs look the window up by its title, so the title
        // is emptied for as long as the session runs.
        EXPECT_TRUE(window->windowTitle().isEmpty());
        EXPECT_FALSE(platform::FindWindow("Sign On").has_value());
    }
    void endSession()
    {
        ASSERT_NE(Form1, nullptr);
        // Form1 has to be null as soon as the call returns, with no event loop run in between.
        // After this the sign-on window is usable again.
        Form1->CloseSession();
        EXPECT_EQ(Form1, nullptr);
    }
};

} // namespace

TEST_F(SignOn, ShowsItsControlsAndHoldsItsTitle)
{
    open();
    EXPECT_EQ(window->windowTitle(), "Sign On");
    EXPECT_EQ(window->size(), QSize(200, 344));
    EXPECT_EQ(window->Label1->text(), "User Name");
    EXPECT_EQ(window->Label2->text(), "Password");
    EXPECT_EQ(window->Label3->text(), "Version 3.1");
    EXPECT_EQ(window->CheckBox1->text(), "Save Password");
    EXPECT_EQ(window->SpeedButton1->text(), "&Sign on");
    EXPECT_EQ(window->SpeedButton2->text(), "&Exit");
    EXPECT_EQ(window->SpeedButton3->text(), "&Setup");
    EXPECT_EQ(window->Edit1->maxLength(), 15);
    EXPECT_EQ(window->Edit1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(window->ComboBox1->maxVisibleItems(), 10);
    // No profile was written, so the fixed entry stands alone.
    EXPECT_EQ(items(), QStringList{"<New User>"});
    EXPECT_EQ(hubdesk::ClientVersion, "3.1");

    // Another program finds the running client by this title and learns its process id from the
    // result.
    const auto found = platform::FindWindow("Sign On");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, QCoreApplication::applicationPid());
    EXPECT_TRUE(QFileInfo(dirs.windowsFile("temp")).isDir());
}

TEST_F(SignOn, CreationStartsTraywatchFromTheInstallFolder)
{
    // How the path is joined: "/opt/orvik suite" has no closing slash and gets one, while
    // programDir() already ends in a slash and must not get a second. Without an install key the
    // folder is c:/orvik/.
    const struct {
        QByteArray ini;
        QString program;
    } cases[] = {
        {"[Main]\r\ninstall=/opt/orvik suite\r\n", "/opt/orvik suite/traywatch"},
        {"[Main]\r\ninstall=" + dirs.programDir().toUtf8() + "\r\n", dirs.programDir() + "traywatch"},
        {"[Main]\r\nVersion=1\r\n", "c:/orvik/traywatch"},
    };
    for (const auto& c : cases) {
        writeHubdeskIni(c.ini);
        // Without this the wait below would end on the start recorded in the previous round.
        programs.clear();
        TSignon signon;
        signon.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !programs.starts().isEmpty(); }));
        // One start per window. The check is an ASSERT because at(0) follows.
        ASSERT_EQ(programs.starts().size(), 1);
        EXPECT_EQ(programs.starts().at(0), (platform::ProgramRecorder::Start{c.program, {}}));
    }
}

// The window is shown first: the agent's start and the splash counter's write wait until it
// is drawn, so neither holds it back.
TEST_F(SignOn, TheAgentStartsAndTheSplashCounterIsWrittenOnceTheWindowIsUp)
{
    // Counts the window's drawings up to the agent's start.
    struct PaintCounter : QObject {
        // Has to be set before the filter is installed, as eventFilter() dereferences it at the
        // first paint.
        const platform::ProgramRecorder* programs = nullptr;
        int paintsBeforeStart = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Paints are counted only while no start is recorded, so a count above zero proves
            // that the window was drawn before the agent was started.
            if (event->type() == QEvent::Paint && programs->starts().isEmpty())
                ++paintsBeforeStart;
            // False lets the event go on to the window, which would otherwise not be painted.
            return false;
        }
    } paints;
    paints.programs = &programs;
    ini().writeString("Main", "lastSplash", "4");
    TSignon signon;
    signon.installEventFilter(&paints);
    signon.show();
    EXPECT_EQ(signon.windowTitle(), "Sign On");
    // show() has returned but no event loop has run yet, so the start and the counter's write must
    // both still be waiting.
    EXPECT_TRUE(programs.starts().isEmpty());
    EXPECT_EQ(ini().readString("Main", "lastSplash"), "4");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !programs.starts().isEmpty(); }));
    EXPECT_GT(paints.paintsBeforeStart, 0);
    EXPECT_EQ(programs.programNames(), QStringList{"traywatch"});
    // No splash entries: the rotation starts again at 0, and 1 is next.
    EXPECT_EQ(ini().readString("Main", "lastSplash"), "1");
}

TEST_F(SignOn, ListShowsTenProfilesButNeverMessagesOrDottedNames)
{
    // Pads the number to two digits, giving user00 to user10: eleven profiles, one more than the
    // list takes.
    for (int i = 0; i < 11; ++i)
        profile(QString("user%1").arg(i, 2, 10, QChar('0')));
    QDir().mkpath(friends("Messages"));
    QDir().mkpath(friends("ann.smith"));
    open();
    const QStringList list = items();
    // "<New User>" plus ten profiles; the eleventh is left out.
    EXPECT_EQ(list.size(), 11);
    EXPECT_EQ(list.first(), "<New User>");
    EXPECT_FALSE(list.contains("Messages"));
    EXPECT_FALSE(list.contains("ann.smith"));
}

TEST_F(SignOn, LastUserIsChosenWithTheSavedPassword)
{
    profile("ann", "secret1", true);
    profile("bob");
    lastUser("ann");
    open();
    EXPECT_EQ(window->ComboBox1->currentText(), "ann");
    EXPECT_EQ(window->Edit1->text(), "secret1");
    EXPECT_TRUE(window->Edit1->isEnabled());
    EXPECT_TRUE(window->CheckBox1->isChecked());
    EXPECT_TRUE(window->CheckBox1->isEnabled());
    EXPECT_TRUE(window->SpeedButton3->isEnabled());
    // The global holds the encoded form rather than the text in the box, and it is filled on
    // opening, before any sign-on.
    EXPECT_EQ(hubdesk::LoginPassword, orvik::EncodePassword("secret1"));
}

TEST_F(SignOn, LastUserPrefersTheProfileSpeltExactly)
{
    // Two profiles that differ only in case: whichever the file system lists first, the one
    // spelt as the last user is chosen. Another spelling is taken only when none is exact.
    profile("ann", "lower1", true);
    // This needs a file system that tells case apart. On one that does not, both names would share
    // a folder and this write would replace the first password.
    profile("Ann", "upper1", true);
    profile("bob", "bob1", true);
    const struct {
        QString last;
        QString chosen;
        QString password;
    } cases[] = {
        {"ann", "ann", "lower1"},
        {"Ann", "Ann", "upper1"},
        {"BOB", "bob", "bob1"},
    };
    for (const auto& c : cases) {
        lastUser(c.last);
        open();
        EXPECT_EQ(window->ComboBox1->currentText(), c.chosen) << c.last.toStdString();
        EXPECT_EQ(window->Edit1->text(), c.password) << c.last.toStdString();
        window.reset();
    }
}

TEST_F(SignOn, MissingLastUserSelectsNewUserAndDisablesThePassword)
{
    profile("ann", "pw", true);
    lastUser("zed");
    open();
    EXPECT_EQ(window->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(window->ComboBox1->currentText(), "<New User>");
    // A last user without a folder counts as none: the window falls back to the first entry, for
    // which password, Setup and Save are all disabled.
    EXPECT_FALSE(window->Edit1->isEnabled());
    EXPECT_TRUE(window->Edit1->text().isEmpty());
    EXPECT_FALSE(window->SpeedButton3->isEnabled());
    EXPECT_FALSE(window->CheckBox1->isEnabled());
}

// What the password box and Setup look like after showing the window, opening the list or
// turning a new name down, from each start state.
TEST_F(SignOn, PasswordBoxAndSetupFromEachStartState)
{
    // One row of the table. The fields from chosen onwards are the state expected after act has
    // run.
    struct Case {
        const char* why;
        std::optional<QString> lastUser;  // hubdesk.ini's last user; none: the key is missing
        std::function<void()> act;  // after the window is shown
        QString chosen;
        QString password;
        bool passwordEnabled;
        bool setupEnabled;
        std::optional<bool> passwordFocused;  // checked after showing only
        bool joinwiz;
    };
    const auto nothing = [] {};
    // Opening the list makes the window read the profiles and the last user again; hiding it makes
    // no choice, so what changes comes from that reading alone.
    const auto openList = [this] {
        window->ComboBox1->showPopup();
        window->ComboBox1->hidePopup();
    };
    // Answers No to the question. The list then shows "<New User>", yet the password box keeps
    // "pw" and stays enabled, unlike when "<New User>" is typed or chosen at the start.
    const auto refuseNewName = [this] {
        typeName("dora");
        window->Edit1->setText("pw");
        boxes.expect(NotRegistered, BoxKind::Confirmation, BoxButtons::YesNo, BoxResult::No);
        signOn();
    };
    const Case cases[] = {
        {"first start", std::nullopt, nothing, "<New User>", "", false, false, false, false},
        {"last user is <New User>", QString("<New User>"), nothing, "<New User>", "", false, false, false, false},
        {"last user with a profile", QString("ann"), nothing, "ann", "secret1", true, true, true, false},
        {"last user without a profile", QString("zed"), nothing, "<New User>", "", false, false, false, false},
        {"list opened on a first start", std::nullopt, openList, "<New User>", "", false, false, std::nullopt, false},
        {"a profile chosen from the list on a first start", std::nullopt,
         [this] {
             // As a user does: Alt+Down opens the list, Down and Return choose the profile.
             window->ComboBox1->setFocus();
             // The keys that follow go to the list's view, since the open list takes the keyboard
             // from the box.
             QTest::keyClick(window->ComboBox1, Qt::Key_Down, Qt::AltModifier);
             QAbstractItemView* list = window->ComboBox1->view();
             // The current row is "<New User>" at 0, so one step down lands on ann at 1.
             QTest::keyClick(list, Qt::Key_Down);
             QTest::keyClick(list, Qt::Key_Return);
         },
         "ann", "secret1", true, true, std::nullopt, false},
        {"list opened after the last user's profile appeared", QString("zed"),
         [this, openList] {
             // The window opened with zed and so chose "<New User>". With the ini changed behind
             // it, opening the list picks ann and loads the password, but Setup stays disabled on
             // this path.
             lastUser("ann");
             openList();
         },
         "ann", "secret1", true, false, std::nullopt, false},
        {"new name turned down on a first start", std::nullopt, refuseNewName, "<New User>", "pw", true, true, std::nullopt,
         true},
        {"new name turned down after the last user", QString("ann"), refuseNewName, "<New User>", "pw", true, true,
         std::nullopt, true},
    };
    // Written once for the whole table: none of the actions completes a sign-on, so the profile
    // stays as it is.
    profile("ann", "secret1", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Removes the last user of the previous row, so that a row with nullopt really has no key.
        writeHubdeskIni("[Main]\r\ninstall=" + dirs.programDir().toUtf8() + "\r\n");
        if (c.lastUser)
            lastUser(*c.lastUser);
        // Drops a joinwiz recorded by an earlier row and makes open() wait for this window's own
        // start.
        programs.clear();
        open();
        c.act();
        EXPECT_EQ(window->ComboBox1->currentText(), c.chosen);
        EXPECT_EQ(window->Edit1->text(), c.password);
        EXPECT_EQ(window->Edit1->isEnabled(), c.passwordEnabled);
        EXPECT_EQ(window->SpeedButton3->isEnabled(), c.setupEnabled);
        if (c.passwordFocused) {
            // focusWidget() gives the window's own focus child, so the check does not depend on
            // the window being the active one on the desktop.
            EXPECT_EQ(window->focusWidget() == window->Edit1, *c.passwordFocused);
        }
        EXPECT_EQ(programs.programNames().contains("joinwiz"), c.joinwiz);
        window.reset();
    }
}

namespace {

// Pixels of the image in exactly that colour, and pixels other than the background (the
// colour of the top left corner).
int PixelsIn(const QImage& image, QRgb colour)
{
    int n = 0;
    // The mask drops the alpha byte, so 0xFF0000FF and 0x000000FF count as the same blue. Each
    // comparison adds 1 or 0 to the count.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}
int Ink(const QImage& image)
{
    // For a 10 by 10 image with 90 pixels like its corner this gives 10. It relies on the text not
    // reaching the top left corner.
    return image.width() * image.height() - PixelsIn(image, image.pixel(0, 0));
}

} // namespace

// What is drawn: an enabled button's text in its own colour, a disabled one's text in none of
// it (the style's grey), yet still there.
TEST_F(SignOn, ADisabledButtonLooksDisabled)
{
    open();
    const struct {
        QToolButton* button;
        QRgb colour;
    } cases[] = {{window->SpeedButton1, qRgb(0, 0, 255)},
                 {window->SpeedButton2, qRgb(255, 0, 0)},
                 {window->SpeedButton3, qRgb(0, 0, 0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->text().toStdString());
        // Set by hand because Setup is disabled while "<New User>" is chosen.
        c.button->setEnabled(true);
        const QImage enabled = c.button->grab().toImage();
        c.button->setEnabled(false);
        const QImage disabled = c.button->grab().toImage();
        // The match is exact, so it takes at least one pixel that the text covers fully; edge
        // pixels blended with the background do not count.
        EXPECT_GT(PixelsIn(enabled, c.colour), 0);
        EXPECT_EQ(PixelsIn(disabled, c.colour), 0);
        EXPECT_GT(Ink(disabled), 0);
    }
}

TEST_F(SignOn, TypingANameLoadsThatProfile)
{
    profile("ann", "secret1", true);
    lastUser("zed");
    open();
    ASSERT_FALSE(window->Edit1->isEnabled());
    typeName("an");
    // A name without a profile, here "an", is enough to enable the password box and Setup; the
    // password stays empty until the name matches.
    EXPECT_TRUE(window->Edit1->isEnabled());
    EXPECT_TRUE(window->SpeedButton3->isEnabled());
    EXPECT_TRUE(window->Edit1->text().isEmpty());
    EXPECT_FALSE(window->CheckBox1->isChecked());
    // Typed without selecting first, so the text grows from "an" to "ann" and the profile is
    // loaded on that last key.
    QTest::keyClicks(window->ComboBox1->lineEdit(), "n");
    EXPECT_EQ(window->Edit1->text(), "secret1");
    EXPECT_TRUE(window->CheckBox1->isChecked());

    // Spelling out the entry has the same effect as choosing it: everything the profile brought is
    // cleared and disabled again.
    typeName("<New User>");
    EXPECT_FALSE(window->Edit1->isEnabled());
    EXPECT_TRUE(window->Edit1->text().isEmpty());
    EXPECT_FALSE(window->CheckBox1->isChecked());
    EXPECT_FALSE(window->CheckBox1->isEnabled());
    EXPECT_FALSE(window->SpeedButton3->isEnabled());
}

TEST_F(SignOn, SavePasswordFollowsThePasswordBox)
{
    profile("ann");
    lastUser("ann");
    open();
    // The profile's password is empty, and there is nothing to save while the box is.
    EXPECT_FALSE(window->CheckBox1->isEnabled());
    QTest::keyClicks(window->Edit1, "x");
    EXPECT_TRUE(window->CheckBox1->isEnabled());
    window->Edit1->clear();
    EXPECT_FALSE(window->CheckBox1->isEnabled());
}

TEST_F(SignOn, OpeningTheListReadsTheProfilesAgain)
{
    profile("ann");
    lastUser("ann");
    open();
    // Created after the window has listed the profiles, so bob can appear only if opening the list
    // reads the folder again.
    profile("bob");
    window->ComboBox1->showPopup();
    window->ComboBox1->hidePopup();
    EXPECT_TRUE(items().contains("bob"));
    EXPECT_EQ(window->ComboBox1->currentText(), "ann");
}

TEST_F(SignOn, SignOnStoresTheScrambleOfTheLowerCasePassword)
{
    profile("ann");
    lastUser("ann");
    open();
    QTest::keyClicks(window->Edit1, "SeCrEt");
    ASSERT_FALSE(window->CheckBox1->isChecked());
    signOn();
    expectSessionRunning();

    // The text is lowered before it is encoded, so "SeCrEt" is stored as the encoding of "secret".
    // It is stored with Save off too; Save decides whether the box is filled again.
    EXPECT_EQ(userDat("ann").readString("user", "password"), orvik::EncodePassword("secret"));
    EXPECT_EQ(userDat("ann").readString("user", "Save"), "0");
    // Section names match in any case: lastUser() writes to [Main], and this reads [MAIN].
    EXPECT_EQ(ini().readString("MAIN", "userLoginName"), "ann");
    // profile() made just the user's folder, so these three come from the sign-on.
    for (const char* sub : {"messages", "tasks", "mail"})
        EXPECT_TRUE(QFileInfo(friends(QString("ann/") + sub)).isDir()) << sub;
    EXPECT_EQ(hubdesk::LoginName, "ann");
    EXPECT_EQ(hubdesk::LoginPassword, orvik::EncodePassword("secret"));

    // After the session the sign-on window is back, the user still listed, the password not
    // kept since Save was off.
    endSession();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Sign On");
    EXPECT_TRUE(platform::FindWindow("Sign On").has_value());
    EXPECT_EQ(window->ComboBox1->currentText(), "ann");
    EXPECT_TRUE(window->Edit1->text().isEmpty());
}

TEST_F(SignOn, SaveCheckedKeepsThePasswordForTheNextShowing)
{
    profile("ann");
    lastUser("ann");
    open();
    QTest::keyClicks(window->Edit1, "Pass");
    window->CheckBox1->setChecked(true);
    signOn();
    expectSessionRunning();
    endSession();
    EXPECT_EQ(userDat("ann").readString("user", "Save"), "1");
    // The box is filled from the stored password, which is why "Pass" comes back in lower case.
    EXPECT_EQ(window->Edit1->text(), "pass");
    EXPECT_TRUE(window->CheckBox1->isChecked());
}

TEST_F(SignOn, TheStoredPasswordIsReadableByTheUserOnly)
{
    // A profile written by an older version, readable by everyone, with Save on and off.
    for (const bool save : {false, true}) {
        profile("ann", "old", save);
        const QString path = friends("ann/user.dat");
        // Widens the existing rights. If this failed, the check after the sign-on would prove
        // nothing, hence the ASSERT.
        ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadGroup
                                                    | QFileDevice::ReadOther | QFileDevice::WriteOther));
        lastUser("ann");
        open();
        window->Edit1->setText("secret");
        window->CheckBox1->setChecked(save);
        signOn();
        expectSessionRunning();
        const QFileDevice::Permissions wide = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther;
        // The result is zero only when none of the four bits is left, that is, neither the group
        // nor others can read or write the file.
        EXPECT_FALSE(QFile::permissions(path) & wide) << "save " << save;
        EXPECT_TRUE(QFile::permissions(path) & QFileDevice::ReadOwner) << "save " << save;
        EXPECT_EQ(userDat("ann").readString("user", "password"), orvik::EncodePassword("secret"));
        endSession();
        // Closes the window before the next round writes the same user.dat again.
        window.reset();
    }
}

TEST_F(SignOn, SignOnStartsTheSessionAfresh)
{
    profile("ann");
    lastUser("ann");
    // Entry 0 supplies both the service host and the notes server checked at the end.
    dirs.writeProgramFile("servers.ini", "[servers]\r\n0=svc:1\r\n");
    // Stands for what an earlier session left in the process-wide globals. The sign-on has to
    // reset both flags and set the tip key to the text "nil".
    hubdesk::LocalAddress = "9.9.9.9";
    hubdesk::LoginRunning = hubdesk::AwayMode = true;
    hubdesk::LastTipKey = "old";
    open();
    QTest::keyClicks(window->Edit1, "pw");
    signOn();
    // While the session runs the window is hidden and its title given up.
    expectSessionRunning();
    EXPECT_FALSE(hubdesk::LoginRunning);
    EXPECT_FALSE(hubdesk::AwayMode);
    EXPECT_EQ(hubdesk::LastTipKey, "nil");
    EXPECT_EQ(hubdesk::ServiceHost, "svc:1");
    EXPECT_EQ(hubdesk::NotesServer, "svc:1");
}

TEST_F(SignOn, PortsAnotherProgramHoldsAreNamedOnceAtSignOn)
{
    // Another program holds two loopback ports, where the servers are then told to listen.
    QTcpServer pluginHolder;
    QTcpServer peerHolder;
    // Port 0 lets the system pick a free port. The holder keeps it for the whole test, so the
    // client's attempt to listen there fails in each round that uses it.
    ASSERT_TRUE(pluginHolder.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(peerHolder.listen(QHostAddress::LocalHost, 0));
    const quint16 plugin = pluginHolder.serverPort();
    const quint16 peer = peerHolder.serverPort();
    const QString close = " Close that program, then sign on again.";
    const QString buddies = " Your buddies cannot reach you.";
    const QString plugins = " Plug-ins such as chess cannot connect.";
    // A port of 0 in a row lets that server take any free port, so only the port named in the text
    // fails. With both taken, the plug-in port is named first, while the sentence about buddies
    // precedes the one about plug-ins.
    const struct {
        const char* taken;
        quint16 pluginPort;
        quint16 peerPort;
        QString text;
    } cases[] = {
        {"the peer port", 0, peer,
         QString("\rPort %1 could not be opened; another program may be using it.").arg(peer) + buddies + close},
        {"the plug-in port", plugin, 0,
         QString("\rPort %1 could not be opened; another program may be using it.").arg(plugin) + plugins + close},
        {"both", plugin, peer,
         QString("\rPorts %1 and %2 could not be opened; another program may be using them.").arg(plugin).arg(peer)
             + buddies + plugins + close},
    };
    profile("ann");
    lastUser("ann");
    int signOns = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taken);
        // The returned place is dropped on purpose here: TearDown restores the one saved in SetUp.
        SetServerPlace({"127.0.0.1", c.pluginPort, c.peerPort});
        boxes.expect(c.text, BoxKind::Warning, BoxButtons::Ok, BoxResult::Ok, Title);
        open();
        QTest::keyClicks(window->Edit1, "pw");
        signOn();
        ++signOns;
        // The session goes on, and the user has been told once.
        expectSessionRunning();
        EXPECT_EQ(boxes.pending(), 0);
        // shown() adds up over the rounds, so after the second sign-on it must be 2. A second
        // warning in one round would make it larger.
        EXPECT_EQ(boxes.shown().size(), signOns);
        endSession();
        window.reset();
    }
}

TEST_F(SignOn, ANameIsTrimmedAndANewOneAsksFirst)
{
    open();
    typeName("  carl ");
    // Typed after the name, because the password box is disabled while "<New User>" stands in the
    // list.
    QTest::keyClicks(window->Edit1, "pw");
    boxes.expect(NotRegistered, BoxKind::Confirmation, BoxButtons::YesNo, BoxResult::Yes);
    signOn();
    expectSessionRunning();
    // "  carl " became the folder "carl": the blanks at both ends are cut before anything is
    // stored.
    EXPECT_EQ(userDat("carl").readString("user", "password"), orvik::EncodePassword("pw"));
    EXPECT_EQ(ini().readString("Main", "userLoginName"), "carl");
    // Yes signs on directly; joinwiz belongs to the answer No.
    EXPECT_EQ(programs.programNames(), QStringList{"traywatch"});
}

TEST_F(SignOn, RefusedNamesShowTheErrorAndSaveNothing)
{
    // Blanks at the ends are trimmed, but one inside, as in "an n", is refused. "..\x" gets the
    // message about characters, as the one about dots is for names with nothing else.
    const struct {
        QString name;
        QString error;
    } cases[] = {
        {"an n", ForbiddenChars},
        {"a\"b", ForbiddenChars},
        {"a=b", ForbiddenChars},
        {"..\\x", ForbiddenChars},
        {"a|b", ForbiddenChars},
        {"ann,bob", "\rCommas are not permitted in your user name. Please retry."},
        {"..", "\rA user name cannot be made of dots only. Please retry."},
    };
    open();
    for (const auto& c : cases) {
        typeName(c.name);
        window->Edit1->setText("pw");
        // The order matters: the question comes first, and the name is checked only after the
        // answer Yes.
        boxes.expect(NotRegistered, BoxKind::Confirmation, BoxButtons::YesNo, BoxResult::Yes);
        boxes.expect(c.error, BoxKind::Error, BoxButtons::Ok, BoxResult::Ok);
        signOn();
        EXPECT_EQ(boxes.pending(), 0) << c.name.toStdString();
        EXPECT_TRUE(window->isVisible());
    }
    // A refused name must leave no trace: neither a profile folder nor a last user in the ini.
    EXPECT_FALSE(QFileInfo::exists(friends("")));
    EXPECT_TRUE(ini().readString("Main", "userLoginName").isEmpty());
}

TEST_F(SignOn, EmptyNameOrPasswordOnlyBeeps)
{
    profile("ann");
    lastUser("ann");
    open();
    // Puts the focus elsewhere first, so that finding it in the password box afterwards shows that
    // the sign-on moved it.
    window->ComboBox1->setFocus();
    signOn(); // no password
    EXPECT_EQ(boxes.beeps(), 1);
    EXPECT_EQ(window->focusWidget(), window->Edit1);

    typeName("   ");
    window->Edit1->setText("pw");
    // Three blanks match no profile, so the question is asked first. After Yes the name is trimmed
    // to nothing, and the sign-on ends with a beep.
    boxes.expect(NotRegistered, BoxKind::Confirmation, BoxButtons::YesNo, BoxResult::Yes);
    signOn();
    EXPECT_EQ(boxes.beeps(), 2);
    EXPECT_EQ(ini().readString("Main", "userLoginName"), "ann");
    EXPECT_EQ(userDat("ann").readString("user", "password"), "");
}

TEST_F(SignOn, NewUserStartsJoinwiz)
{
    open();
    signOn();
    // The names are in starting order: the agent when the window opened, then joinwiz at the
    // click, with no question asked.
    EXPECT_EQ(programs.programNames(), QStringList({"traywatch", "joinwiz"}));
    EXPECT_FALSE(QFileInfo::exists(friends("")));
}

TEST_F(SignOn, AnUnknownNameAnsweredNoGoesToNewUser)
{
    open();
    typeName("dora");
    window->Edit1->setText("pw");
    boxes.expect(NotRegistered, BoxKind::Confirmation, BoxButtons::YesNo, BoxResult::No);
    signOn();
    EXPECT_EQ(window->ComboBox1->currentText(), "<New User>");
    EXPECT_EQ(programs.programNames(), QStringList({"traywatch", "joinwiz"}));
    // The question was answered No, so the typed name must not leave a folder behind.
    EXPECT_FALSE(QFileInfo::exists(friends("dora")));
}

TEST_F(SignOn, DeleteRemovesTheProfileAfterAWarning)
{
    profile("ann", "pw", true);
    SuiteDirs::writeFile(friends("ann/messages/1.txt"), "note");
    // A folder the client does not make itself, to show the difference from messages: its files
    // are deleted but the folder stays.
    SuiteDirs::writeFile(friends("ann/photos/me.jpg"), "jpg");
    profile("bob");
    lastUser("ann");
    open();

    // Only with the whole name selected.
    window->ComboBox1->lineEdit()->setSelection(0, 2);
    // With two of the three letters selected the key is ordinary editing: no beep, no question,
    // and the profile stays.
    QTest::keyClick(window->ComboBox1->lineEdit(), Qt::Key_Delete);
    EXPECT_EQ(boxes.beeps(), 0);
    EXPECT_TRUE(QFileInfo::exists(friends("ann/user.dat")));

    // Puts the full name back after the partial delete.
    typeName("ann");
    window->ComboBox1->lineEdit()->selectAll();
    // The question shows the name in upper case, whatever its spelling in the list.
    boxes.expect("\rDelete the user ANN from your system. Are you sure (y/n)?", BoxKind::Warning,
                 BoxButtons::YesNo, BoxResult::No);
    QTest::keyClick(window->ComboBox1->lineEdit(), Qt::Key_Delete);
    EXPECT_EQ(boxes.beeps(), 1);
    EXPECT_TRUE(items().contains("ann"));
    EXPECT_EQ(window->ComboBox1->currentText(), "ann");
    EXPECT_TRUE(QFileInfo::exists(friends("ann/user.dat")));

    // The whole name has to be selected again for the key to mean deleting the user.
    window->ComboBox1->lineEdit()->selectAll();
    boxes.expect("\rDelete the user ANN from your system. Are you sure (y/n)?", BoxKind::Warning,
                 BoxButtons::YesNo, BoxResult::Yes);
    QTest::keyClick(window->ComboBox1->lineEdit(), Qt::Key_Delete);
    EXPECT_EQ(boxes.beeps(), 2);
    EXPECT_EQ(items(), QStringList({"<New User>", "bob"}));
    EXPECT_TRUE(window->Edit1->text().isEmpty());
    EXPECT_FALSE(window->CheckBox1->isChecked());
    EXPECT_FALSE(QFileInfo::exists(friends("ann/user.dat")));
    EXPECT_FALSE(QFileInfo::exists(friends("ann/messages")));
    // A folder of another name keeps the user's folder, emptied of files.
    EXPECT_TRUE(QFileInfo(friends("ann/photos")).isDir());
    EXPECT_FALSE(QFileInfo::exists(friends("ann/photos/me.jpg")));
    EXPECT_TRUE(QFileInfo::exists(friends("bob/user.dat")));
}

TEST_F(SignOn, AnUndecodablePasswordIsReportedAndTheWindowStillSignsOn)
{
    QDir().mkpath(friends("ann"));
    // The stored form is read as integers separated by dashes: 12 is accepted, then "ab" is not a
    // number and is named in the error.
    SuiteDirs::writeFile(friends("ann/user.dat"), "[user]\r\npassword=12-ab-7-\r\nSave=1\r\n");
    lastUser("ann");
    // Announced before open(), because the password is decoded while the window is being shown.
    boxes.expect("'ab' is not a valid integer value", BoxKind::Error, BoxButtons::Ok, BoxResult::Ok,
                 Title);
    open();
    EXPECT_EQ(boxes.pending(), 0);
    // The error must not stop the window from coming up: it keeps its title and the chosen user,
    // with an empty password.
    EXPECT_EQ(window->windowTitle(), "Sign On");
    EXPECT_TRUE(platform::FindWindow("Sign On").has_value());
    EXPECT_TRUE(window->Edit1->text().isEmpty());
    EXPECT_EQ(window->ComboBox1->currentText(), "ann");
}

TEST_F(SignOn, SplashEntriesRotateAndGiveTheLink)
{
    QImage picture(200, 175, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    QDir().mkpath(dirs.programFile("assets/images"));
    ASSERT_TRUE(picture.save(dirs.programFile("assets/images/sigonlogo.bmp")));
    // An entry is a picture and a link joined by "^", or a link alone as in entry 1. Keys 2 to 254
    // are missing, which the steps below use.
    dirs.writeProgramFile("ads/ads.idx", "[splash]\r\n0=pics/a.gif^http://one.example/\r\n"
                                         "1=http://two.example/\r\n255=x^javascript:alert(1)\r\n");
    ini().writeString("Main", "lastSplash", "1");
    open();
    EXPECT_EQ(window->splashLink(), "http://two.example/");
    EXPECT_EQ(window->AdSplash->toolTip(), "http://two.example/");
    EXPECT_FALSE(window->AdSplash->pixmap().isNull());
    // The counter holds the next entry to show: 1 was read and shown, so 2 is stored.
    EXPECT_EQ(ini().readString("Main", "lastSplash"), "2");

    // Key 2 is empty: the rotation starts again at 0.
    QTest::mousePress(window->AdSplash, Qt::RightButton);
    EXPECT_EQ(window->splashLink(), "http://one.example/");
    EXPECT_EQ(ini().readString("Main", "lastSplash"), "1");

    QTest::mouseClick(window->AdSplash, Qt::LeftButton);
    EXPECT_EQ(shell.urls(), QStringList{"http://one.example/"});

    // The last counter value wraps to 0; a link that is no web page is not opened.
    ini().writeString("Main", "lastSplash", "255");
    // Entry 255 is shown and the number after it wraps to 0, so the counter stays between 0 and
    // 255.
    window->ShowNextSplash();
    EXPECT_EQ(ini().readString("Main", "lastSplash"), "0");
    EXPECT_EQ(window->splashLink(), "javascript:alert(1)");
    QTest::mouseClick(window->AdSplash, Qt::LeftButton);
    // Still the one link from the earlier click: the javascript link was not handed to the shell.
    EXPECT_EQ(shell.urls(), QStringList{"http://one.example/"});
}

TEST_F(SignOn, AnEmptySplashSectionOnlyMovesTheCounter)
{
    ini().writeString("Main", "lastSplash", "7");
    open();
    EXPECT_TRUE(window->splashLink().isEmpty());
    // Entry 7 is missing, so the rotation falls back to 0; that is empty too, but the counter
    // still moves on to 1.
    EXPECT_EQ(ini().readString("Main", "lastSplash"), "1");
}

TEST_F(SignOn, SetupOpensThePropertiesDialogForAName)
{
    profile("ann");
    userDat("ann").writeString("user", "alias", "Annie");
    open();
    QStringList opened;
    // Closes the dialog once it shows; a guard ends a dialog that was not expected.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The list of top-level widgets holds hidden ones as well, hence the test for a visible
        // dialog.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* setup = qobject_cast<hubdesk::TSetup*>(w); setup && setup->isVisible()) {
                // Noted before the click closes the dialog: its title and the alias it loaded from
                // user.dat.
                opened << setup->windowTitle() + "|" + setup->Edit1->text();
                setup->Button3->click();
            }
    });
    watch.start();
    // The button is disabled for "<New User>"; without this the click would do nothing and the
    // check would not reach the handler.
    window->SpeedButton3->setEnabled(true);
    window->SpeedButton3->click(); // "<New User>": nothing
    EXPECT_TRUE(opened.isEmpty());

    // Written after the window opened, so the host checked below shows that the click on Setup
    // reads servers.ini itself.
    dirs.writeProgramFile("servers.ini", "[servers]\r\n0=svc:2\r\n");
    // The list's text goes as it stands; trailing blanks name the same folder.
    typeName("ann ");
    window->SpeedButton3->click();
    EXPECT_EQ(opened, QStringList{"Orvik Properties|Annie"});
    // Unlike the sign-on, Setup does not trim the name: the blank stays in the global.
    EXPECT_EQ(hubdesk::LoginName, "ann ");
    EXPECT_EQ(hubdesk::ServiceHost, "svc:2");
    EXPECT_FALSE(QFileInfo::exists(friends("ann ")));
}

TEST_F(SignOn, ExitEndsTheProgram)
{
    open();
    // Runs once exec() has started its loop. A quit asked for before that would have no effect.
    QTimer::singleShot(0, window.get(), [this] { window->SpeedButton2->click(); });
    QTimer guard;
    guard.setSingleShot(true);
    // Ends a loop that the button failed to end, after five seconds and with code 7, so the test
    // fails instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(SignOn, ACloseMessageFromAnotherProgramEndsTheProgram)
{
    open();
    const auto found = platform::FindWindow("Sign On");
    ASSERT_TRUE(found.has_value());
    // Goes through the same lookup by title that another program uses, and has to end the loop
    // started below with code 0.
    ASSERT_TRUE(platform::CloseWindow(*found));
    QTimer guard;
    guard.setSingleShot(true);
    // Code 7 tells a timeout from the normal end, as in the test of the Exit button.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
}

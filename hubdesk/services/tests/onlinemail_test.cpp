// Web mail: filling the log-in URL, the log-in dialog, and the registered mail program.
#include "services/onlinemail.h"

#include "mainwindow/clientcommand.h"
#include "session/sessionstate.h"

#include "inifile.h"
#include "printers.h"
#include "recorders.h"
#include "registry.h"
#include "scramble.h"
#include "suitedirs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace hubdesk;

// The first %U% and the first %P% are replaced, in either order, and a template lacking one of
// them gives no URL. Encoding keeps a value from being read as a token: "a%P%b" becomes
// "a%25P%25b", so the password still lands in the template's own %P%. Letters, digits and "-._~"
// stay as they are, and "é" becomes the single Latin-1 byte %E9.
TEST(OnlineMailUrl, FillsLoginAndPasswordEncodedOrNothing)
{
    const struct {
        const char* name;
        QString urlTemplate, login, password;
        std::optional<QString> url;
    } cases[] = {
        {"both", "https://mail.test/login?u=%U%&p=%P%", "ann", "pa&ss", "https://mail.test/login?u=ann&p=pa%26ss"},
        {"a login with percent signs", "http://m.test/?u=%U%&p=%P%", "a%P%b", "pw", "http://m.test/?u=a%25P%25b&p=pw"},
        {"only the first of each", "http://m.test/%U%/%U%/%P%/%P%", "a", "b", "http://m.test/a/%U%/b/%P%"},
        {"password before login", "http://m.test/?p=%P%&u=%U%", "ann", "pw", "http://m.test/?p=pw&u=ann"},
        {"unreserved bytes stay", "http://m.test/%U%/%P%", "A-z.0_9~", "x y/+é", "http://m.test/A-z.0_9~/x%20y%2F%2B%E9"},
        {"no login token", "http://m.test/?p=%P%", "ann", "pw", std::nullopt},
        {"no password token", "http://m.test/?u=%U%", "ann", "pw", std::nullopt},
        {"tokens in small letters", "http://m.test/?u=%u%&p=%p%", "ann", "pw", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FillOnlineMailUrl(c.urlTemplate, c.login, c.password), c.url) << c.name;
}

namespace {

class OnlineMail : public ::testing::Test {
protected:
    // UserName is part of the section name "Online Mail.Ann Lee", where the web-mail log-in is
    // kept. NavigateCount is global and has to start at zero, because open() and the destructor
    // wait for it to return there.
    OnlineMail()
    {
        UserName = "Ann Lee";
        LoginName = "ann";
        LoginPassword = "1-2-3-";
        NavigateCount = 0;
    }
    // Runs before dirs is destroyed, so that no navigation outlives the test's folders.
    ~OnlineMail() override { EXPECT_TRUE(QTest::qWaitFor([] { return NavigateCount == 0; }, 10000)); }

    // The password is written exactly as given, which lets a test store an empty one or one that
    // does not unscramble.
    void setLogin(const QByteArray& name, const QByteArray& scrambled)
    {
        dirs.writeWindowsFile("hubdesk.ini", "[Online Mail.Ann Lee]\r\nuserName=" + name + "\r\nuserPassword="
                                                 + scrambled + "\r\n");
    }
    QStringList open(const QString& service)
    {
        // A recorder per call, so the list returned holds only what this one service opened.
        platform::ShellRecorder shell;
        OpenOnlineMail(service);
        // The wait comes before the list is read, because opening may end after OpenOnlineMail has
        // returned.
        EXPECT_TRUE(QTest::qWaitFor([] { return NavigateCount == 0; }, 10000));
        return shell.urls();
    }

    SuiteDirs dirs;
};

} // namespace

// An address is opened only when the service has a template with both tokens and an http or https
// address, and the stored log-in has a name and a readable password. In every other case nothing
// is opened at all.
TEST_F(OnlineMail, OpensTheServiceOnlyWithACompleteLogInAndAWebAddress)
{
    dirs.writeProgramFile("netmail.inf",
                          "[WebMail]\r\nURL=https://mail.test/in?u=%U%&p=%P%&s=<user>-<pass>\r\n"
                          "[Plain]\r\nURL=http://mail.test/%U%/%P%\r\n"
                          "[Script]\r\nURL=javascript:go('%U%','%P%')\r\n"
                          "[File]\r\nURL=file:///tmp/%U%/%P%\r\n"
                          "[NoUser]\r\nURL=http://mail.test/?p=%P%\r\n"
                          "[Blank]\r\nURL=  \r\n");
    // The name looks like a password token and the password holds an "&", so both must be encoded
    // to come through as single values.
    setLogin("a%P%b", orvik::EncodePassword("pa&ss").toLatin1());
    // The service's own tokens stay as they are: the web-mail host is another party.
    EXPECT_EQ(open("webmail"), QStringList({"https://mail.test/in?u=a%25P%25b&p=pa%26ss&s=%3Cuser%3E-%3Cpass%3E"}));
    EXPECT_EQ(open("Plain"), QStringList({"http://mail.test/a%25P%25b/pa%26ss"}));
    // Script and File contain both tokens and could be filled in; it is their scheme that keeps
    // them from being opened.
    EXPECT_EQ(open("Script"), QStringList());
    EXPECT_EQ(open("File"), QStringList());
    EXPECT_EQ(open("NoUser"), QStringList());
    EXPECT_EQ(open("Blank"), QStringList());
    EXPECT_EQ(open("Missing"), QStringList());

    // Plain opened above with a complete log-in, so from here on only the stored name or password
    // can be what stops it.
    setLogin("  ", orvik::EncodePassword("pw").toLatin1());
    EXPECT_EQ(open("Plain"), QStringList());
    setLogin("ann", "");
    EXPECT_EQ(open("Plain"), QStringList());
    setLogin("ann", "12-x-"); // does not unscramble
    EXPECT_EQ(open("Plain"), QStringList());
}

TEST_F(OnlineMail, TheLogInDialogStoresThePasswordInSmallLetters)
{
    TForm16 form("WebMail");
    EXPECT_EQ(form.windowTitle(), "Enter Login information");
    // 0x2122 is the trade mark sign, added after the service's name.
    EXPECT_EQ(form.Label4->text(), QString("WebMail") + QChar(0x2122));
    EXPECT_EQ(form.Edit1->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(form.Button2->isEnabled());
    form.show();

    // Each box enables "&Apply" by its own text as it is typed.
    QTest::keyClicks(form.Edit2, " ");
    EXPECT_FALSE(form.Button2->isEnabled());
    QTest::keyClicks(form.Edit2, "Ann");
    // The password box is still empty, but the box typed in last decides, and it now holds more
    // than blanks.
    EXPECT_TRUE(form.Button2->isEnabled());
    QTest::keyClicks(form.Edit1, " ");
    // The blank in the password box turns the button off again although the name is filled in.
    EXPECT_FALSE(form.Button2->isEnabled());
    // The box now holds " PaSS ", which is stored trimmed and in small letters as "pass".
    QTest::keyClicks(form.Edit1, "PaSS ");
    EXPECT_TRUE(form.Button2->isEnabled());
    form.Button2->click();
    EXPECT_FALSE(form.isVisible());

    const orvik::IniFile ini("hubdesk.ini");
    // Written as typed; the ini layer trims what it reads.
    EXPECT_TRUE(SuiteDirs::readFile(dirs.windowsFile("hubdesk.ini")).contains("userName= Ann"));
    EXPECT_EQ(orvik::DecodePassword(ini.readString("Online Mail.Ann Lee", "userPassword")), "pass");

    // And so it reaches the service.
    dirs.writeProgramFile("netmail.inf", "[WebMail]\r\nURL=http://mail.test/?u=%U%&p=%P%\r\n");
    EXPECT_EQ(open("WebMail"), QStringList({"http://mail.test/?u=Ann&p=pass"}));

    // "&Cancel" writes nothing.
    TForm16 other("WebMail");
    other.show();
    QTest::keyClicks(other.Edit2, "Bob");
    QTest::keyClicks(other.Edit1, "x");
    other.Button1->click();
    EXPECT_EQ(ini.readString("Online Mail.Ann Lee", "userName"), "Ann");
}

// The registered text is split into a program and its arguments, and the parameter takes the place
// of "%1". An empty parameter adds no argument, as the second and third cases show.
TEST(RegisteredClients, TheCommandsTheButtonsRun)
{
    SuiteDirs dirs;
    platform::ProgramRecorder programs;
    const struct {
        QString registered;
        QString parameter;
        QString program;
        QStringList arguments;
    } cases[] = {
        // A program path, a switch and "%1" with "/default".
        {"/opt/book/cardbox /s %1", "/default", "/opt/book/cardbox", {"/s", "/default"}},
        // No blank and no quote: the whole text is the program, without arguments.
        {"/opt/orvik/mail", "", "/opt/orvik/mail", {}},
        // A quoted program path with blanks is taken up to its closing quote.
        {"\"/opt/my mail/mail\" /config", "", "/opt/my mail/mail", {"/config"}},
    };
    // The command is the key's default value, which is why the value name is empty both when it is
    // written and when it is run.
    const QString key = "\\SOFTWARE\\Clients\\Mail\\Orvik Mail\\shell\\open\\command";
    for (const auto& c : cases) {
        programs.clear();
        ASSERT_TRUE(platform::WriteRegistryString(platform::RegistryRoot::LocalMachine, key, "", c.registered));
        RunClientCommand(key, "", c.parameter);
        // Checked with ASSERT because the lines below read the first entry, which does not exist
        // when nothing was started.
        ASSERT_EQ(programs.starts().size(), 1) << c.registered.toStdString();
        EXPECT_EQ(programs.starts().at(0).program, c.program);
        EXPECT_EQ(programs.starts().at(0).arguments, c.arguments);
    }
}

// The "Mail Accounts" dialog and the program's start.
#include "mailaccounts.h"
#include "mailconfigure.h"

#include "inifile.h"
#include "mailinf.h"
#include "printers.h"
#include "registry.h"
#include "scramble.h"
#include "scriptedboxes.h"
#include "suitedirs.h"
#include "suitefont.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace mail;
using platform::BoxButtons;
using platform::BoxKind;
using platform::BoxResult;

namespace {

// Gives each test its own directories with the user "ann" and an empty mail folder; a test that
// wants accounts writes mail.inf itself.
class Accounts : public ::testing::Test {
protected:
    // The ini file has to exist before LoadUserIdentity reads it. Since CurrentUser is a global,
    // this also undoes what an earlier test left there.
    Accounts()
    {
        dirs.writeWindowsFile("hubdesk.ini", "[Main]\r\nUserLoginName=ann\r\n");
        QDir().mkpath(dirs.windowsFile("my friends/ann/mail"));
        LoadUserIdentity();
    }
    // The runner is shared by the whole process, and a test's runner may refer to that test's
    // local variables, so it must not outlive the test.
    ~Accounts() override { SetWizardRunner(previous); }

    void writeAccounts(const QByteArray& content) { dirs.writeWindowsFile("my friends/ann/mail/mail.inf", content); }
    QByteArray file() const { return SuiteDirs::readFile(AccountFile()); }

    // Returns one column's texts from top to bottom, so a single comparison checks the values,
    // their order and the number of rows.
    static QStringList Column(const TMailAccounts& d, int column)
    {
        QStringList texts;
        for (int i = 0; i < d.ListView1->topLevelItemCount(); ++i)
            texts << d.ListView1->topLevelItem(i)->text(column);
        return texts;
    }

    SuiteDirs dirs;
    // Starts the test with the default runner and keeps the one it replaced for the destructor.
    WizardRunner previous = SetWizardRunner({});
};

// "Work" spells its key "login" in lower case, yet the tests expect "a.lee" in the list, so key
// names must be matched without regard to case.
const QByteArray kTwoAccounts = "[Home]\r\nLogin=ann\r\nPOP=pop.home.test\r\nDefault=1\r\n"
                                "[Work]\r\nlogin=a.lee\r\nPOP=pop.work.test\r\nDefault=0\r\n";

} // namespace

// Only the first argument counts: "extra" after it does no harm, and "/config" behind an empty
// argument is not found. The match is on the whole word, so "/configx" fails.
TEST(MailProgram, OnlyConfigInAnyCaseShowsTheDialog)
{
    const struct {
        QStringList arguments;
        bool shows;
    } cases[] = {
        {{}, false},
        {{"/config"}, true},
        {{"/CONFIG"}, true},
        {{"/Config", "extra"}, true},
        {{"/configx"}, false},
        {{"config"}, false},
        {{"", "/config"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WantsDialog(c.arguments), c.shows) << c.arguments.join(' ').toStdString();
}

// Runs the built program as a separate process, which covers main() as well as WantsDialog.
TEST(MailProgram, TheProgramEndsAtOnceUnlessAskedForTheDialog)
{
    SuiteDirs dirs;
    for (const QStringList& arguments : {QStringList{}, QStringList{"/configx"}}) {
        QProcess p;
        p.start(MAIL_PROGRAM, arguments);
        // waitForFinished returns false on a timeout, so a program that wrongly opened the dialog
        // fails here after ten seconds instead of hanging the test.
        ASSERT_TRUE(p.waitForFinished(10000)) << arguments.join(' ').toStdString();
        EXPECT_EQ(p.exitCode(), 0);
    }
    // With "/CONFIG" the dialog is up and waits for the user.
    QProcess p;
    p.start(MAIL_PROGRAM, {"/CONFIG"});
    ASSERT_TRUE(p.waitForStarted());
    // Here the timeout is the expected result: still running after 1.5 seconds means the dialog is
    // waiting.
    EXPECT_FALSE(p.waitForFinished(1500));
    // Nobody will close that dialog, so the process is killed and waited for before its QProcess
    // goes away.
    p.kill();
    p.waitForFinished();
}

TEST_F(Accounts, TheUserIsReadOnceAndWithoutOneTheFileLiesInMyFriends)
{
    EXPECT_EQ(CurrentUser, "ann");
    EXPECT_EQ(AccountFile(), dirs.windowsDir() + "/my friends/ann/mail/mail.inf");
    // Without UserLoginName the user's folder drops out of the path: "my friends/ann/mail" becomes
    // "my friends/mail". The new content counts only after LoadUserIdentity runs again.
    dirs.writeWindowsFile("hubdesk.ini", "[Main]\r\nInstall=/opt\r\n");
    LoadUserIdentity();
    EXPECT_EQ(CurrentUser, "");
    EXPECT_EQ(AccountFile(), dirs.windowsDir() + "/my friends/mail/mail.inf");
}

TEST_F(Accounts, ListsEveryAccountWithItsLoginAndServer)
{
    // The dialog is built before mail.inf exists, so the rows checked later can only have come
    // from show(). Until then the three buttons that act on a selected account are off.
    TMailAccounts d;
    EXPECT_EQ(d.windowTitle(), "Mail Accounts");
    EXPECT_FALSE(d.Button5->isEnabled());
    EXPECT_FALSE(d.Button3->isEnabled());
    EXPECT_FALSE(d.Button2->isEnabled());
    const QStringList captions = {d.Button1->text(), d.Button5->text(), d.Button3->text(),
                                  d.Button6->text(), d.Button2->text(), d.Button4->text()};
    EXPECT_EQ(captions, QStringList({"&Add", "&Edit", "&Set as Default", "I&mport", "&Delete", "&Close"}));

    writeAccounts(kTwoAccounts);
    d.show();
    EXPECT_EQ(Column(d, 0), QStringList({"Home", "Work"}));
    EXPECT_EQ(Column(d, 1), QStringList({"ann (Default)", "a.lee"}));
    EXPECT_EQ(Column(d, 2), QStringList({"pop.home.test", "pop.work.test"}));
    // Filling the list makes the first row current, and that is what turns on Edit, Set as Default
    // and Delete.
    EXPECT_EQ(d.ListView1->currentItem(), d.ListView1->topLevelItem(0));
    EXPECT_TRUE(d.Button5->isEnabled());
    EXPECT_TRUE(d.Button3->isEnabled());
    EXPECT_TRUE(d.Button2->isEnabled());

    // No file: an empty list, and only "&Add" and "I&mport" work.
    QFile::remove(AccountFile());
    d.RefreshAccountList();
    EXPECT_EQ(d.ListView1->topLevelItemCount(), 0);
    EXPECT_FALSE(d.Button2->isEnabled());
    EXPECT_TRUE(d.Button1->isEnabled());
    EXPECT_TRUE(d.Button6->isEnabled());
}

TEST_F(Accounts, TheColumnsAndTheButtonsShowWhole)
{
    // Stays in scope for the whole test because the widths below depend on the font.
    const platform::SuiteFontScope font;
    writeAccounts(kTwoAccounts);
    TMailAccounts d;
    d.show();
    // Lets pending layout work finish, so the sizes read next are the final ones.
    QCoreApplication::processEvents();
    EXPECT_EQ(d.width(), 454);
    // The three columns at their widths, side by side in the list without scrolling.
    EXPECT_EQ(d.ListView1->header()->sectionSize(0), 110);
    // The first two widths are exact, while the last column has only a lower bound and may take up
    // room left in the list.
    EXPECT_EQ(d.ListView1->header()->sectionSize(1), 131);
    EXPECT_GE(d.ListView1->header()->sectionSize(2), 105);
    EXPECT_FALSE(d.ListView1->horizontalScrollBar()->isVisible());
    // A button narrower than its size hint would cut off its caption.
    for (QPushButton* b : {d.Button1, d.Button5, d.Button3, d.Button6, d.Button2, d.Button4})
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
}

TEST_F(Accounts, SetAsDefaultLeavesExactlyOneDefault)
{
    // Starts with two defaults, Home and Spare, so choosing Work must clear both and not just the
    // first one found.
    writeAccounts(kTwoAccounts + "[Spare]\r\nLogin=s\r\nDefault=1\r\n");
    TMailAccounts d;
    d.show();
    d.ListView1->setCurrentItem(d.ListView1->topLevelItem(1));
    d.Button3Click();
    EXPECT_EQ(Column(d, 1), QStringList({"ann", "a.lee (Default)", "s"}));
    // Reads the raw values from the file: the accounts that lost the mark hold "0", and only Work
    // holds "1".
    orvik::MailInf inf(AccountFile());
    QStringList defaults;
    for (const QString& s : inf.Accounts())
        defaults << orvik::IniFile(AccountFile()).readString(s, "Default");
    EXPECT_EQ(defaults, QStringList({"0", "1", "0"}));
    // The list was already right after the click; filling it again from the file must give the
    // same rows.
    d.RefreshAccountList();
    EXPECT_EQ(Column(d, 1), QStringList({"ann", "a.lee (Default)", "s"}));
}

TEST_F(Accounts, DeleteAsksFirstAndDeletingTheDefaultLeavesNone)
{
    writeAccounts(kTwoAccounts);
    TMailAccounts d;
    d.show();
    {
        // Each answer is scripted in its own block, so the No is over before the Yes is set up.
        // Home is the account asked about because show() made the first row current.
        platform::ScriptedBoxes boxes;
        boxes.expect("\rAre you sure you want to delete the 'Home' account?", BoxKind::Confirmation,
                     BoxButtons::YesNo, BoxResult::No);
        d.Button2Click();
    }
    EXPECT_EQ(Column(d, 0), QStringList({"Home", "Work"}));
    {
        platform::ScriptedBoxes boxes;
        boxes.expect("\rAre you sure you want to delete the 'Home' account?", BoxKind::Confirmation,
                     BoxButtons::YesNo, BoxResult::Yes);
        d.Button2Click();
    }
    EXPECT_EQ(Column(d, 0), QStringList({"Work"}));
    EXPECT_EQ(orvik::MailInf(AccountFile()).Accounts(), QStringList({"Work"}));
    // Work keeps its Default=0; deleting the default account does not promote another.
    EXPECT_FALSE(file().contains("Default=1"));
}

TEST_F(Accounts, ImportTakesThePop3AccountsAndKeepsPasswordAndDefault)
{
    using platform::RegistryRoot;
    const QString base = ImportAccountsKey;
    // An ASSERT inside this lambda leaves only the lambda: a failed registry write is recorded,
    // but the test itself goes on.
    const auto put = [&](const QString& sub, const QString& name, const QString& value) {
        ASSERT_TRUE(platform::WriteRegistryString(RegistryRoot::CurrentUser, base + "\\" + sub, name, value));
    };
    put("00000001", "Account Name", "Home");
    put("00000001", "POP3 Server", "pop.home.test");
    put("00000001", "POP3 User Name", "ann");
    put("00000001", "SMTP Display Name", "Ann Lee");
    put("00000001", "SMTP Server", "smtp.home.test");
    put("00000001", "SMTP Email Address", "ann@home.test");
    put("00000002", "Account Name", "News");
    put("00000002", "NNTP Server", "news.test"); // not a POP3 account
    // Has just a name and a server, which is enough to be imported; its login comes in empty.
    put("00000003", "Account Name", "Sparse");
    put("00000003", "POP3 Server", "pop.sparse.test");

    TMailAccounts d;
    d.show();
    d.Button6Click();
    // Import works once per dialog, which is why the second import below needs a new one.
    EXPECT_FALSE(d.Button6->isEnabled());
    EXPECT_EQ(Column(d, 0), QStringList({"Home", "Sparse"}));
    orvik::MailInf inf(AccountFile());
    const orvik::MailAccount home = inf.Read("Home");
    EXPECT_EQ(home.Pop, "pop.home.test");
    EXPECT_EQ(home.Login, "ann");
    EXPECT_EQ(home.Name, "Ann Lee");
    EXPECT_EQ(home.Smtp, "smtp.home.test");
    EXPECT_EQ(home.Email, "ann@home.test");
    EXPECT_TRUE(file().contains("POPport=110"));
    EXPECT_TRUE(file().contains("SMTPport=25"));
    // The import writes no Password key at all, so the user has to supply the password.
    EXPECT_FALSE(file().contains("Password"));
    EXPECT_EQ(inf.Read("Sparse").Login, "");

    // The user sets a password and a default; a later import leaves both accounts as they
    // are and names them.
    ASSERT_TRUE(inf.WritePassword("Home", "Secret"));
    d.ListView1->setCurrentItem(d.ListView1->topLevelItem(0));
    d.Button3Click();
    // Changes the server in the registry, so that an import which overwrote Home would show up in
    // its POP value.
    put("00000001", "POP3 Server", "pop2.home.test");
    TMailAccounts later;
    later.show();
    platform::ScriptedBoxes boxes;
    // Both names are reported, while "News" is passed over silently since it has no POP3 server.
    boxes.expect("\rThese accounts were not imported, because an account of the same name is already in the list: "
                 "'Home', 'Sparse'",
                 BoxKind::Warning, BoxButtons::Ok, BoxResult::Ok);
    later.Button6Click();
    EXPECT_EQ(inf.Accounts(), QStringList({"Home", "Sparse"}));
    EXPECT_EQ(inf.Read("Home").Pop, "pop.home.test");
    EXPECT_EQ(inf.Read("Home").Password, "Secret");
    EXPECT_TRUE(inf.Read("Home").Default);
    EXPECT_EQ(Column(later, 1), QStringList({"ann (Default)", ""}));
}

// An import over an account of the same name kept its password and Default, so the next mail
// check sent that password to the imported server.
TEST_F(Accounts, ImportNeverTakesOverAnAccountOfTheSameName)
{
    using platform::RegistryRoot;
    const QString base = ImportAccountsKey;
    const auto put = [&](const QString& sub, const QString& name, const QString& value) {
        ASSERT_TRUE(platform::WriteRegistryString(RegistryRoot::CurrentUser, base + "\\" + sub, name, value));
    };
    // Holds every key the wizard writes plus Default, with the password encoded as in a real file,
    // so the byte comparison below would notice a change to any of them.
    const QByteArray work = "[Work]\r\nname=Ann Lee\r\nemail=ann@work.test\r\nPOP=pop.work.test\r\nPOPport=110\r\n"
                            "SMTP=smtp.work.test\r\nSMTPport=25\r\nLogin=a.lee\r\nPassword="
                            + orvik::EncodePassword("Secret").toLatin1() + "\r\nDefault=1\r\n";
    writeAccounts(work);
    const struct {
        const char* sub;
        const char* name;
        const char* pop;
    } accounts[] = {
        {"1", "work", "pop.elsewhere.test"}, // the same section, written in another case
        {"2", "Travel", "pop.travel.test"},
        {"3", "[Bad", "pop.bad.test"},
        {"4", "TRAVEL", "pop.other.test"}, // taken by the import itself
    };
    for (const auto& a : accounts) {
        put(a.sub, "Account Name", a.name);
        put(a.sub, "POP3 Server", a.pop);
        put(a.sub, "POP3 User Name", "someone");
    }
    TMailAccounts d;
    d.show();
    platform::ScriptedBoxes boxes;
    // One box carries both reasons, refused names first and taken names after. Within a reason the
    // names keep the order of the registry keys and their own spelling: 'work', not 'Work'.
    boxes.expect("\rThese accounts were not imported, because an account name cannot contain \"[\", \"]\", a line "
                 "break or a character that mail.inf cannot store: '[Bad'"
                 "\rThese accounts were not imported, because an account of the same name is already in the list: "
                 "'work', 'TRAVEL'",
                 BoxKind::Warning, BoxButtons::Ok, BoxResult::Ok);
    d.Button6Click();
    // Nothing left pending means the expected box really appeared; without this, an import that
    // said nothing could pass.
    EXPECT_EQ(boxes.pending(), 0);
    // Work is byte for byte as it was; only Travel came in, once.
    EXPECT_EQ(file(), work + "[Travel]\r\nPOP=pop.travel.test\r\nLogin=someone\r\nname=\r\nSMTP=\r\nemail=\r\n"
                             "POPport=110\r\nSMTPport=25\r\n");
    // The list agrees with the file: the second "TRAVEL" neither added a row nor changed the first
    // one's server.
    EXPECT_EQ(Column(d, 0), QStringList({"Work", "Travel"}));
    EXPECT_EQ(Column(d, 1), QStringList({"a.lee (Default)", "someone"}));
    EXPECT_EQ(Column(d, 2), QStringList({"pop.work.test", "pop.travel.test"}));
}

TEST_F(Accounts, AddAndEditOpenTheWizardAndTheListFollows)
{
    writeAccounts(kTwoAccounts);
    // Collects the section each wizard was opened with: empty for Add, "Work" for Edit.
    QStringList opened;
    SetWizardRunner([&](TMailConfigure& w) {
        opened << w.AccountSection;
        w.show(); // FormShow: loads an edited account
        // Only a new account needs a name here; an edited one already got its section name from
        // the load.
        if (w.AccountSection.isEmpty())
            w.Edit1->setText("New");
        w.Edit2->setText("Ann");
        w.Edit3->setText("ann@example.test");
        w.Edit4->setText("pop.new.test");
        w.Edit5->setText("smtp.test");
        w.Edit7->setText("pw");
        for (int i = 0; i < 6; ++i)
            w.Button3Click();
        // The wizard accepts only after a successful save, so this also shows that no page's check
        // stopped the clicks.
        EXPECT_EQ(w.result(), QDialog::Accepted);
    });
    TMailAccounts d;
    d.show();
    d.Button1Click();
    d.ListView1->setCurrentItem(d.ListView1->topLevelItem(1));
    d.Button5Click();
    EXPECT_EQ(opened, QStringList({"", "Work"}));
    // The new account is appended and the edited one keeps its place. Home stays the default, as
    // the wizard does not touch that key.
    EXPECT_EQ(Column(d, 0), QStringList({"Home", "Work", "New"}));
    EXPECT_EQ(Column(d, 1), QStringList({"ann (Default)", "a.lee", "ann"}));
    EXPECT_EQ(Column(d, 2), QStringList({"pop.home.test", "pop.new.test", "pop.new.test"}));
}

TEST_F(Accounts, ImportSkipsNamesThatWouldNotReadBackAndSaysWhy)
{
    using platform::RegistryRoot;
    const QString base = ImportAccountsKey;
    const auto put = [&](const QString& sub, const QString& name, const QString& value) {
        ASSERT_TRUE(platform::WriteRegistryString(RegistryRoot::CurrentUser, base + "\\" + sub, name, value));
    };
    const struct {
        const char* sub;
        const char* name;
    } accounts[] = {{"1", "Home [ISP]"}, {"2", "Plain"}, {"3", "[Work"}, {"4", "Wo]rk"}, {"5", " Plain "}};
    // Each server name carries its key's number, so the file shows which entry was imported:
    // "pop.2.test" belongs to "Plain".
    for (const auto& a : accounts) {
        put(a.sub, "Account Name", a.name);
        put(a.sub, "POP3 Server", QString("pop.%1.test").arg(a.sub));
    }
    writeAccounts("[Home]\r\nLogin=ann\r\n");
    TMailAccounts d;
    d.show();
    platform::ScriptedBoxes boxes;
    // "Home [ISP]" is refused for its brackets although a plain "Home" exists, and " Plain " is
    // reported in its trimmed form.
    boxes.expect("\rThese accounts were not imported, because an account name cannot contain \"[\", \"]\", a line "
                 "break or a character that mail.inf cannot store: 'Home [ISP]', '[Work', 'Wo]rk'"
                 "\rThese accounts were not imported, because an account of the same name is already in the list: "
                 "'Plain'",
                 BoxKind::Warning, BoxButtons::Ok, BoxResult::Ok);
    d.Button6Click();
    // " Plain " is the same account as "Plain", trimmed as the file would read it, so it is the
    // first one's.
    EXPECT_EQ(Column(d, 0), QStringList({"Home", "Plain"}));
    // Home's bytes come first and unchanged, so the import only added a section after them.
    EXPECT_EQ(file(), "[Home]\r\nLogin=ann\r\n[Plain]\r\nPOP=pop.2.test\r\nLogin=\r\nname=\r\nSMTP=\r\nemail=\r\n"
                      "POPport=110\r\nSMTPport=25\r\n");
}

// 1,000 accounts took ten seconds when every key of every row read the file again.
TEST_F(Accounts, AThousandAccountsAreListedFromOneRead)
{
    // Only the last account is the default, so the check of row 999 also proves that the file was
    // read to its end.
    QByteArray content;
    for (int i = 0; i < 1000; ++i)
        content += QByteArray("[Account ") + QByteArray::number(i) + "]\r\nname=Ann\r\nemail=ann@example.test\r\n"
                   "POP=pop" + QByteArray::number(i) + ".test\r\nPOPport=110\r\nSMTP=smtp.test\r\nSMTPport=25\r\n"
                   "Login=ann" + QByteArray::number(i) + "\r\nPassword=" + orvik::EncodePassword("pw").toLatin1()
                   + "\r\nDefault=" + (i == 999 ? "1" : "0") + "\r\n";
    writeAccounts(content);
    TMailAccounts d;
    QElapsedTimer timer;
    timer.start();
    // The list is filled while the dialog is being shown, so this call is what the timer measures.
    d.show();
    // Bound far above the one read (milliseconds) and far below a read per key (seconds).
    EXPECT_LT(timer.elapsed(), 2000);
    // An ASSERT, because the lines below use rows up to 999 and a missing row would be a null
    // pointer.
    ASSERT_EQ(d.ListView1->topLevelItemCount(), 1000);
    EXPECT_EQ(d.ListView1->topLevelItem(0)->text(0), "Account 0");
    EXPECT_EQ(d.ListView1->topLevelItem(998)->text(1), "ann998");
    EXPECT_EQ(d.ListView1->topLevelItem(999)->text(1), "ann999 (Default)");
    EXPECT_EQ(d.ListView1->topLevelItem(999)->text(2), "pop999.test");
}

TEST_F(Accounts, TheListsColumnsAndTheButtonsFitTheDialog)
{
    writeAccounts(kTwoAccounts);
    TMailAccounts d;
    d.show();
    // Widths are read only once the window is on screen, when its layout has settled.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_EQ(d.width(), 454);
    QHeaderView* header = d.ListView1->header();
    // Compared with the viewport and not the list's full width, since the frame and a vertical
    // scroll bar take room from the columns.
    const int columns = header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2);
    EXPECT_LE(columns, d.ListView1->viewport()->width());
    EXPECT_FALSE(d.ListView1->horizontalScrollBar()->isVisible());
    // The list's proportions, Name : Login : Server = 110 : 131 : 105, within a few pixels.
    EXPECT_NEAR(header->sectionSize(0) * 131.0 / 110, header->sectionSize(1), 3);
    // With a first column of 110 this expects 105; the tolerance of 3 absorbs rounding when the
    // widths are scaled.
    EXPECT_NEAR(header->sectionSize(0) * 105.0 / 110, header->sectionSize(2), 3);
    for (QPushButton* b : {d.Button1, d.Button5, d.Button3, d.Button6, d.Button2, d.Button4}) {
        // The "&" marks the shortcut and is not drawn as a character, so it is removed before
        // measuring.
        const int text = b->fontMetrics().horizontalAdvance(QString(b->text()).remove('&'));
        // Asks for at least 12 pixels beyond the text, 6 for each side, so the caption does not
        // touch the button's edges.
        EXPECT_GE(b->width() - text, 2 * 6) << b->text().toStdString() << " " << b->width() << " " << text;
        EXPECT_LE(b->geometry().right(), d.width()) << b->text().toStdString();
    }
}

/*
 * Drives the account page of the Properties dialog, from unlocking it to what is stored once the
 * service has answered. A test prepares files and session before open(), which reads them; then
 * fill() unlocks the page, a click on Button4 starts the request and waitForAnswer() runs the
 * event loop until it ends. Expected boxes are queued before the step that shows them. Answers
 * come from a scripted HTTP server or from a separate service process that keeps accounts.
 */
#include "dialogsfixture.h"

#include "session/servicerequests.h"

#include "ansi.h"

#include <QLineEdit>
#include <QPushButton>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::BoxButtons;
using platform::BoxKind;
using platform::BoxResult;

namespace {

const QString kUnable = "\rUnable to access your account information. Please try again later.";
const QString kUpdated = "\rYour account information was successfully updated.";

// The base fixture has already signed ann on and written her user.dat; the e-mail and phone added
// here must be in hubdesk.ini before open() loads the settings.
class MyInformationTest : public DialogTest {
protected:
    MyInformationTest()
    {
        orvik::IniFile(hubdeskIni()).writeEntries({{"Main", "userEmail", "ann@old.example"},
                                                   {"Main", "UserPhoneNumber", "(555) 123-4567"}});
    }
    // Unlocks the page and fills in what the change sends.
    void fill(const QString& email, const QString& phone, const QString& password, const QString& confirm)
    {
        // Typed in capitals although user.dat holds secret1: unlocking ignores case. The keys are
        // added to what the field holds, so fill() needs an empty Edit8, and a failed ASSERT
        // leaves this helper but not the calling test.
        QTest::keyClicks(dialog->Edit8, "SECRET1");
        ASSERT_TRUE(dialog->Button4->isEnabled());
        dialog->Edit7->setText(email);
        dialog->Edit14->setText(phone);
        dialog->Edit12->setText(password);
        dialog->Edit13->setText(confirm);
    }
    // False on a timeout. Without a running request it returns true at once, so it means something
    // only after the click.
    bool waitForAnswer() { return QTest::qWaitFor([this] { return !dialog->requestRunning(); }, 15000); }
    QStringList settingsFiles() const { return {hubdeskIni(), userDat(), channelsIni()}; }
    // Bytes rather than parsed values: a file rewritten with the same values in another layout
    // counts as a change too.
    QList<QByteArray> snapshot() const
    {
        QList<QByteArray> bytes;
        for (const QString& f : settingsFiles())
            bytes << file(f);
        return bytes;
    }
};

} // namespace

TEST_F(MyInformationTest, ThePageFillsAndUnlocksWithTheStoredPassword)
{
    open();
    EXPECT_EQ(dialog->Edit6->text(), "ann");
    EXPECT_FALSE(dialog->Edit6->isEnabled());
    EXPECT_EQ(dialog->Edit7->text(), "ann@old.example");
    EXPECT_EQ(dialog->Edit14->displayText(), "(555) 123-4567");
    EXPECT_EQ(dialog->Edit12->text(), "secret1");
    EXPECT_EQ(dialog->Edit13->text(), "secret1");
    EXPECT_EQ(dialog->Edit8->maxLength(), 15);
    EXPECT_EQ(dialog->Button4->text(), "&Update Now");

    // The rows share one dialog, so secret2 after SeCrEt1 also proves that a wrong password locks
    // the page again. The whole password must match apart from case: the prefix secret is not
    // enough.
    const struct {
        const char* typed;
        bool unlocked;
    } cases[] = {{"secret1", true}, {"SeCrEt1", true}, {"secret2", false}, {"secret", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialog->Edit8->setText(c.typed);
        for (QWidget* w : {static_cast<QWidget*>(dialog->Edit7), static_cast<QWidget*>(dialog->Edit14),
                           static_cast<QWidget*>(dialog->Edit12), static_cast<QWidget*>(dialog->Edit13),
                           static_cast<QWidget*>(dialog->Button4)})
            EXPECT_EQ(w->isEnabled(), c.unlocked);
    }
    dialog->Edit14->clear();
    EXPECT_EQ(dialog->Edit14->displayText(), "(   )    -    ");
}

TEST_F(MyInformationTest, RefusedFieldsAreReportedAndNothingIsSent)
{
    // The server would accept a change, so an empty list of targets shows that the dialog itself
    // stopped the request.
    ScriptedHttp http([](const QByteArray&) { return ScriptedHttp::Answer{200, "success\r\n"}; });
    configure(http.hostPort(), "http://content.example");
    signOn("ann", "secret1");
    struct Case {
        const char* email;
        const char* password;
        const char* confirm;
        QStringList texts;
        bool passwordsEmptied;
    };
    const QString badEmail = "\rYour have entered an invalid E-mail address. Please retype email.";
    const QString mismatch = "\rNew password type mismatch. Please retype your password.";
    // The first three addresses lack a dot after the @, the @ itself, or any text. New passwords
    // are compared with case, so newpass and newpasS differ, and two empty ones are refused as
    // well. In the last row both boxes come, the e-mail's first: a bad address does not end the
    // checks.
    const Case cases[] = {
        {"ann@example", "new1", "new1", {badEmail}, false},
        {"ann.example.com", "new1", "new1", {badEmail}, false},
        {"   ", "new1", "new1", {badEmail}, false},
        {"ann@example.com", "newpass", "newpasS", {mismatch}, true},
        {"ann@example.com", "", "", {mismatch}, true},
        {"ann@example", "a", "b", {badEmail, mismatch}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        open();
        fill(c.email, "(555) 123-4567", c.password, c.confirm);
        for (const QString& text : c.texts)
            boxes.expect(text, BoxKind::Error, BoxButtons::Ok, BoxResult::Ok);
        const int beeps = boxes.beeps();
        dialog->Button4->click();
        EXPECT_EQ(boxes.beeps() - beeps, c.texts.size());
        EXPECT_EQ(boxes.pending(), 0);
        EXPECT_FALSE(dialog->requestRunning());
        EXPECT_EQ(dialog->Edit12->text().isEmpty(), c.passwordsEmptied);
        EXPECT_EQ(dialog->Edit13->text().isEmpty(), c.passwordsEmptied);
        dialog.reset();
    }
    // Gives a request started by mistake time to reach the server before the targets are checked.
    QTest::qWait(50);
    EXPECT_TRUE(http.targets().isEmpty());

    // A user ID with a blank (the field cannot be edited; a name from elsewhere may hold one).
    open();
    fill("ann@example.com", "", "new1", "new1");
    // setText works on the disabled field too. The other values are valid and an empty phone is
    // accepted, so the user ID alone causes the box.
    dialog->Edit6->setText("an n");
    boxes.expect("\rUser ID cannot contain spaces or \\/:*?\"'<>| characters. Please retype ID.",
                 BoxKind::Error, BoxButtons::Ok, BoxResult::Ok);
    dialog->Button4->click();
    EXPECT_FALSE(dialog->requestRunning());
}

TEST_F(MyInformationTest, TheRequestLineEncodesWhatCouldChangeAKey)
{
    // A refusal stores nothing, so the second row still sends the scrambled secret1 that the
    // expected line begins with.
    ScriptedHttp http([](const QByteArray&) { return ScriptedHttp::Answer{200, "failed\r\n"}; });
    configure(http.hostPort(), "http://content.example", "partner&x=1");
    signOn("ann", "secret1");
    struct Case {
        QString email;
        QString phone;
        QString password;
        QByteArray expected;
    };
    const QByteArray user = "/modify.asp?userid=ann&password=" + orvik::EncodePassword("secret1").toLatin1();
    // Both rows expect this one scramble: New Pass, and NEW PASS with a blank at its end, are
    // lower-cased and trimmed before scrambling.
    const QByteArray scrambled = orvik::EncodePassword("new pass").toLatin1();
    // In the first address + becomes %2B and % becomes %25, while @ stays. The second address
    // holds a password key of its own, but its & and = arrive as %26 and %3D and remain part of
    // the value. The empty phone is sent as the mask's literals and inner blanks, without the
    // blanks after the dash.
    const Case cases[] = {
        {"a+b%c@x.org", "(555) 123-4567", "New Pass",
         user + "&mod_userid=ann&mod_useremail=a%2Bb%25c@x.org&mod_userphone=(555)%20123-4567"
                "&mod_userpassword=" + scrambled + "&mod_publickey=partner%26x%3D1"},
        {"x@y.z&password=1", "", "NEW PASS ",
         user + "&mod_userid=ann&mod_useremail=x@y.z%26password%3D1&mod_userphone=(%20%20%20)%20%20%20%20-"
                "&mod_userpassword=" + scrambled + "&mod_publickey=partner%26x%3D1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email.toStdString());
        open();
        fill(c.email, c.phone, c.password, c.password);
        boxes.expect(kUnable, BoxKind::Information, BoxButtons::Ok, BoxResult::Ok);
        dialog->Button4->click();
        ASSERT_TRUE(waitForAnswer());
        ASSERT_FALSE(http.targets().isEmpty());
        EXPECT_EQ(http.targets().last(), c.expected);
        EXPECT_TRUE(dialog->Button4->isEnabled());
        EXPECT_EQ(dialog->Button4->text(), "&Modify Account");
        dialog.reset();
    }
}

// Against the stand-in service: the change is stored only after its "success".
class MyInformationServiceTest : public MyInformationTest {
protected:
    // SetUp and not a constructor, because ASSERT macros return from the function. The service's
    // account gets the password that user.dat holds, and the settings are loaded last so that they
    // include the entries just written.
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        ASSERT_TRUE(service.accounts({"add", "ann", "secret1"}));
        configure(service.hostPort(), "http://content.example", "acme");
        signOn("ann", "secret1");
        orvik::IniFile(hubdeskIni()).writeEntries({{"Main", "userEmail", "ann@old.example"},
                                                   {"Main", "UserPhoneNumber", "(555) 123-4567"}});
        hubdesk::LoadClientSettings();
    }
    QString login(const QString& password)
    {
        const QString reply = dirs.programFile("login-check.txt");
        platform::DownloadToFileEncoded("http://" + service.hostPort() + "/login.asp?Login=ann&Password=" +
                                            orvik::EncodePassword(password) + "&IPAddress=10.0.0.5",
                                        reply);
        return QString::fromLatin1(file(reply)).section('\n', 0, 0).trimmed();
    }
    ServiceProcess service;
};

TEST_F(MyInformationServiceTest, SuccessStoresTheNewValues)
{
    open();
    fill("ann+new@example.com", "(030) 555-0199", "NewPass2", "NewPass2");
    boxes.expect(kUpdated, BoxKind::Information, BoxButtons::Ok, BoxResult::Ok);
    dialog->Button4->click();
    // Looked at before the event loop runs again, while the request is still under way; the
    // buttons that save or close the dialog are off together with Button4.
    EXPECT_EQ(dialog->Button4->text(), "&One moment...");
    for (QPushButton* b : {dialog->Button1, dialog->Button2, dialog->Button3, dialog->Button4})
        EXPECT_FALSE(b->isEnabled());
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(boxes.pending(), 0);

    const orvik::IniFile hubdesk(hubdeskIni());
    EXPECT_EQ(hubdesk.readString("MAIN", "userEmail"), "ann+new@example.com");
    EXPECT_EQ(hubdesk.readString("MAIN", "userPublicKey"), "acme");
    EXPECT_EQ(hubdesk.readString("MAIN", "userPhoneNumber"), "(030) 555-0199");
    const QString scrambled = orvik::EncodePassword("newpass2");
    EXPECT_EQ(orvik::IniFile(userDat()).readString("user", "password"), scrambled);
    EXPECT_EQ(hubdesk::LoginPassword, scrambled);
    // The page locks itself again after a success: the emptied Edit8 no longer matches the stored
    // password.
    EXPECT_TRUE(dialog->Edit8->text().isEmpty());
    EXPECT_FALSE(dialog->Edit7->isEnabled());
    EXPECT_TRUE(dialog->Button2->isEnabled());
    EXPECT_EQ(dialog->Button4->text(), "&Modify Account");
    EXPECT_EQ(login("newpass2"), "success");
    EXPECT_NE(login("secret1"), "success");
}

TEST_F(MyInformationServiceTest, EveryFailureLeavesTheSettingsAlone)
{
    struct Case {
        const char* why;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"disabled account", [this] { ASSERT_TRUE(service.accounts({"disable", "ann"})); }},
        {"unreachable host",
         [this] { configure("127.0.0.1:" + QString::number(ClosedPort()), "http://content.example", "acme"); }},
        {"stale reply file in another case",
         [this] {
             // Nothing answers, so only an old file could say "success".
             configure("127.0.0.1:" + QString::number(ClosedPort()), "http://content.example", "acme");
             dirs.writeProgramFile("response.TXT", "success\r\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        c.prepare();
        open();
        // Taken after prepare() and open(), so what those write does not count as a change.
        const QList<QByteArray> before = snapshot();
        const QString password = hubdesk::LoginPassword;
        fill("ann@new.example", "(030) 555-0199", "other1", "other1");
        boxes.expect(kUnable, BoxKind::Information, BoxButtons::Ok, BoxResult::Ok);
        dialog->Button4->click();
        ASSERT_TRUE(waitForAnswer());
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(hubdesk::LoginPassword, password);
        // The old reply has to be gone although its name is spelled in another case; left in place
        // it could be read as this request's success.
        EXPECT_FALSE(QFileInfo::exists(dirs.programFile("response.TXT")));
        dialog.reset();
    }
}

TEST_F(MyInformationTest, TheDialogStaysWhileTheRequestRunsAndItsAnswerIsKeptAfterIt)
{
    // The third member holds the answer back until release(), which keeps the request running for
    // as long as the test needs.
    ScriptedHttp http([](const QByteArray&) { return ScriptedHttp::Answer{200, {}, true}; });
    configure(http.hostPort(), "http://content.example", "acme");
    signOn("ann", "secret1");
    open();
    fill("ann@new.example", "(030) 555-0199", "Fresh1", "Fresh1");
    dialog->Button4->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return http.held() == 1; }, 10000));
    dialog->close();
    // TSetup makes reject() protected; through QDialog it is public, and the virtual call still
    // reaches TSetup's.
    static_cast<QDialog*>(dialog.get())->reject();
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());

    // The dialog goes anyway (the program ends it): the accepted change is still stored.
    QPointer<hubdesk::TSetup> gone = dialog.get();
    // From here the job has its own copy of the values and a null pointer to the dialog.
    // waitForAnswer() needs a dialog, so the test waits for LoginPassword instead.
    dialog.reset();
    http.release("success\r\n");
    ASSERT_TRUE(QTest::qWaitFor([] { return hubdesk::LoginPassword == orvik::EncodePassword("fresh1"); }, 10000));
    EXPECT_EQ(orvik::IniFile(userDat()).readString("user", "password"), orvik::EncodePassword("fresh1"));
    EXPECT_EQ(orvik::IniFile(hubdeskIni()).readString("MAIN", "userEmail"), "ann@new.example");
}

TEST_F(MyInformationTest, AFailedLocalWriteIsReportedInsteadOfSuccess)
{
    ScriptedHttp http([](const QByteArray&) { return ScriptedHttp::Answer{200, {}, true}; });
    configure(http.hostPort(), "http://content.example", "acme");
    signOn("ann", "secret1");
    open();
    fill("ann@new.example", "(030) 555-0199", "Fresh1", "Fresh1");
    dialog->Button4->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return http.held() == 1; }, 10000));
    // Removed only now: open() needed user.dat to unlock the page, and the answer that leads to
    // writing it is still held.
    QDir(friends("ann")).removeRecursively();
    boxes.expect("\rYour account information was changed, but it could not be saved to " +
                     QDir::toNativeSeparators(friends("ann/user.dat")) + ".",
                 BoxKind::Error, BoxButtons::Ok, BoxResult::Ok);
    http.release("success\r\n");
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(boxes.pending(), 0);
    EXPECT_EQ(hubdesk::LoginPassword, orvik::EncodePassword("fresh1"));
    EXPECT_FALSE(QFileInfo::exists(friends("ann")));
}

TEST_F(MyInformationTest, ADamagedStoredPasswordLeavesThePageEmptyAndLocked)
{
    profile("ann", "secret1");
    orvik::IniFile(userDat()).writeString("user", "password", "12-ab-");
    open();
    for (QLineEdit* e : {dialog->Edit6, dialog->Edit7, dialog->Edit12, dialog->Edit13})
        EXPECT_TRUE(e->text().isEmpty());
    // Typing and clearing raises a change with empty text. No stored password could be read, and
    // that state must not count as a match for an empty field.
    QTest::keyClicks(dialog->Edit8, "x");
    dialog->Edit8->setText("");
    EXPECT_FALSE(dialog->Edit7->isEnabled());
    EXPECT_FALSE(dialog->Button4->isEnabled());
}

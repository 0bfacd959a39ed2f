// What the wizard takes from the machine: the owner's name, another messenger's screen names,
// profile and buddy lists. Every outside file here is written by the test itself.
#include "wizardkit.h"

#include "import.h"

#include "inifile.h"

using namespace joinwiz;

// A single word counts as the last name, so "Kim" leaves the first name empty. Only the first
// blank splits: "Ann Maria Lee" gives "Ann" and "Maria Lee". With " Lee" the first blank is at
// position 0, which leaves nothing in front of it and "Lee" behind.
TEST(ImportParts, OwnerNameSplitsAtTheFirstBlank)
{
    const struct {
        QString owner, first, last;
    } cases[] = {
        {"Ann Lee", "Ann", "Lee"},
        {"Kim", "", "Kim"},
        {"Ann Maria Lee", "Ann", "Maria Lee"},
        {" Lee", "", "Lee"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const OwnerName name = SplitOwnerName(c.owner);
        EXPECT_EQ(name.first, c.first) << c.owner.toStdString();
        EXPECT_EQ(name.last, c.last) << c.owner.toStdString();
    }
}

// An empty result means that the line names no buddy. The keyword must be lower-case "buddy";
// blanks around the line are ignored and blanks inside the quoted name are dropped, so "Ann  Lee"
// becomes "AnnLee". This step does not judge whether the name is fit for a file name.
TEST(ImportParts, BuddyLines)
{
    const struct {
        QString line, name;
    } cases[] = {
        {"buddy \"bob\"", "bob"},
        {"  buddy \"bob\"  ", "bob"},
        {"buddy \"Ann  Lee\"", "AnnLee"},
        {"Buddy \"zed\"", ""},
        {"BUDDY \"zed\"", ""},
        {"group \"Friends\"", ""},
        {"buddy", ""},
        {"buddy \"../x\"", "../x"}, // a name; the user-name rule refuses it later
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuddyNameFromLine(c.line), c.name) << c.line.toStdString();
}

using Import = WizardTest;

// The stored first name decides, not the stored last name: with userName=Bea the owner "Ann Lee"
// is ignored, while an empty owner leaves a stored "Ray" in place. Both the settings file and the
// owner have to be set before open(), because the fields are checked straight after it.
TEST_F(Import, OwnerFillsTheNamesOnlyWhenNoFirstNameIsKnown)
{
    const struct {
        QString owner;
        QByteArray hubdeskIni;
        QString first, last;
    } cases[] = {
        {"Ann Lee", "", "Ann", "Lee"},
        {"Kim", "", "", "Kim"},
        {"", "[MAIN]\r\nuserLastname=Ray\r\n", "", "Ray"},
        {"Ann Lee", "[MAIN]\r\nuserName=Bea\r\nuserLastname=Ray\r\n", "Bea", "Ray"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner.toStdString());
        dirs.writeWindowsFile("hubdesk.ini", c.hubdeskIni);
        owner = c.owner;
        open();
        EXPECT_EQ(form->Edit1->text(), c.first);
        EXPECT_EQ(form->edit10->text(), c.last);
    }
}

namespace {

// Serves as a section name in registry.ini; each doubled backslash here is a single one in the
// file.
const QByteArray IcqKey = "HKEY_CURRENT_USER\\Software\\Mirabilis\\ICQ\\DefaultPrefs";

} // namespace

// The sources are tried in a fixed order: a screen name first, then the profile, then the first
// name. Accepting the screen name ends the search, so the first case has a profile and still
// expects no second question. Accepting the profile also replaces the names and the e-mail
// address: Ann Lee becomes Kim Park. Refusing both leaves the typed data alone and offers "Ann" as
// the user name.
TEST_F(Import, PageFiveOffersScreenNameThenProfileThenFirstName)
{
    // With NoAim the aim95 folder still exists but holds only the two hidden entries, so those
    // cases also prove that hidden names raise no question.
    enum Aim { NoAim, Folder, PlainFile };
    enum Icq { NoKey, KeyWithoutProfile, ProfileWithoutNick, ProfileWithNick };
    const struct {
        const char* name;
        Aim aim;
        Result aimAnswer;
        Icq icq;
        QString icqQuestion; // empty: not asked
        Result icqAnswer;
        QString userName, first, last, email;
    } cases[] = {
        {"screen name taken", Folder, Result::Yes, ProfileWithoutNick, "", Result::No,
         "scr1", "Ann", "Lee", "ann@example.test"},
        {"profile taken", Folder, Result::No, ProfileWithoutNick, "KIM1234", Result::Yes,
         "Kim1234", "Kim", "Park", "kim@example.test"},
        {"both refused", Folder, Result::No, ProfileWithoutNick, "KIM1234", Result::No,
         "Ann", "Ann", "Lee", "ann@example.test"},
        {"a plain file is a screen name too", PlainFile, Result::Yes, NoKey, "", Result::No,
         "scr3", "Ann", "Lee", "ann@example.test"},
        {"nickname preferred", NoAim, Result::No, ProfileWithNick, "KIMMY", Result::Yes,
         "kimmy", "Kim", "Park", "kim@example.test"},
        {"key without profile", NoAim, Result::No, KeyWithoutProfile, "", Result::No,
         "Ann", "Ann", "Lee", "ann@example.test"},
        {"nothing installed", NoAim, Result::No, NoKey, "", Result::No,
         "Ann", "Ann", "Lee", "ann@example.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directories; otherwise a screen name or profile written for one
        // case would still be found in the next.
        SuiteDirs local;
        QDir().mkpath(local.windowsFile("my friends"));
        // Hidden entries are never offered.
        QDir().mkpath(local.windowsFile("aim95/.cache"));
        local.writeWindowsFile("aim95/.hidden", "");
        // Two folders qualify here, yet only scr1 is expected in the question, so one name is
        // offered and not one question per folder.
        if (c.aim == Folder) {
            QDir().mkpath(local.windowsFile("aim95/scr1"));
            QDir().mkpath(local.windowsFile("aim95/scr2"));
        }
        if (c.aim == PlainFile)
            local.writeWindowsFile("aim95/scr3", "");
        if (c.icq != NoKey) {
            local.writeWindowsFile("registry.ini", "[" + IcqKey + "]\r\nUIN Dir=\"" +
                                                       local.windowsFile("profiles").toUtf8() + "\"\r\n");
            // The folder holds a file that is no profile, so KeyWithoutProfile checks that a valid
            // folder alone raises no question.
            local.writeWindowsFile("profiles/notes.txt", "x");
        }
        // Without a NickName the offer is the first name followed by the number: Kim and 1234 give
        // "Kim1234". The question shows it in capitals as KIM1234, but the field receives the
        // original spelling. With NickName=kimmy the nickname is used instead.
        if (c.icq == ProfileWithoutNick || c.icq == ProfileWithNick)
            local.writeWindowsFile("profiles/p.uin",
                                   QByteArray("[ICQ User]\r\nFirstName=Kim\r\nLastName=Park\r\n"
                                              "Email=kim@example.test\r\nUIN=1234\r\n") +
                                       (c.icq == ProfileWithNick ? "NickName=kimmy\r\n" : ""));

        open();
        if (c.aim != NoAim)
            boxes.expect(QString("\rAOL Instant Messenger detected. Use this screen name [%1]?")
                             .arg(c.aim == Folder ? "scr1" : "scr3"),
                         Kind::Confirmation, Buttons::YesNo, c.aimAnswer);
        if (!c.icqQuestion.isEmpty())
            boxes.expect("\rICQ was detected on this system. Use your " + c.icqQuestion + " nickname?",
                         Kind::Confirmation, Buttons::YesNo, c.icqAnswer);
        toPageFive();
        // An expected box that never appeared would still be pending, so this catches a question
        // that was skipped.
        EXPECT_EQ(boxes.pending(), 0);
        EXPECT_EQ(form->Edit6->text(), c.userName);
        EXPECT_EQ(form->Edit1->text(), c.first);
        EXPECT_EQ(form->edit10->text(), c.last);
        EXPECT_EQ(form->Edit2->text(), c.email);
        EXPECT_EQ(form->focusWidget(), form->Edit6);
    }
}

// The screen-name folder alone would bring up the question, as the table above shows; the stored
// userLoginName is what suppresses it.
TEST_F(Import, AKnownUserNameAsksNothing)
{
    QDir().mkpath(dirs.windowsFile("aim95/scr1"));
    dirs.writeWindowsFile("hubdesk.ini", "[MAIN]\r\nuserLoginName=ann\r\n");
    open();
    toPageFive(); // an unexpected box would fail the test
    EXPECT_EQ(form->Edit6->text(), "ann");
}

// Of the lines in scr1 only bob and "Ann  Lee" become contacts. The capitalised "Buddy" and the
// bare "buddy" name nobody, and "../x", "..", "a,b" and "a\b" yield names that are refused, so no
// file can land outside the user's folder.
TEST_F(Import, BuddyListsBecomeContactFilesInTheUsersFolderOnly)
{
    dirs.writeWindowsFile("hubdesk.ini",
                          "[MAIN]\r\nuserLoginName=ann\r\n[Signup]\r\nAimMailDomain=mail.example.test\r\n");
    dirs.writeWindowsFile("aim95/scr1/buddy.lst",
                          "group \"Buddies\"\r\n"
                          " buddy \"bob\"\r\n"
                          "buddy \"Ann  Lee\"\r\n"
                          "Buddy \"zed\"\r\n"
                          "buddy \"../x\"\r\n"
                          "buddy\r\n"
                          "buddy \"..\"\r\n"
                          "buddy \"a,b\"\r\n"
                          "buddy \"a\\b\"\r\n");
    QDir().mkpath(dirs.windowsFile("aim95/scr0"));       // no list: passed over
    dirs.writeWindowsFile("aim95/scr2", "buddy \"eve\""); // a file, not a folder
    dirs.writeWindowsFile("aim95/.scr9/buddy.lst", "buddy \"mal\"\r\n");
    // A list past the bound is passed over whole, with a word.
    QByteArray huge;
    // The size before each line makes its name unique: the first line is b0 and 12 bytes long, so
    // the next is b12, then b25. All are acceptable names, so even a partly imported list would
    // show up as extra contact files.
    while (huge.size() <= MaxBuddyListBytes)
        huge += "buddy \"b" + QByteArray::number(huge.size()) + "\"\r\n";
    dirs.writeWindowsFile("aim95/scr3/buddy.lst", huge);
    boxes.expect("\rThe buddy list of scr3 is larger than 64 KB and was not imported.",
                 platform::BoxKind::Warning, platform::BoxButtons::Ok, platform::BoxResult::Ok);
    // The snapshot has to be taken after the test has written its own files and before the form
    // opens, so that the difference holds just what the wizard created.
    const QStringList before = allFiles();

    open();
    toPageFive("Ann", "Lee", "ann@example.test", false);
    choose("ann", "pw", "pw");
    ASSERT_EQ(form->Label15->text(), "Registration Successful");

    QStringList added = allFiles();
    for (const QString& file : before)
        added.removeOne(file);
    // Settings files that existed before, such as hubdesk.ini, are missing here even if rewritten,
    // because only new paths remain. The comparison depends on order as well as content.
    EXPECT_EQ(added, QStringList({"program/Channels.ini", "windows/my friends/ann/AnnLee.cnt",
                                  "windows/my friends/ann/ann.cnt", "windows/my friends/ann/bob.cnt",
                                  "windows/my friends/ann/user.dat"}));
    for (const QString buddy : {"bob", "AnnLee"}) {
        const orvik::IniFile contact(dirs.windowsFile("my friends/ann/" + buddy + ".cnt"));
        EXPECT_EQ(contact.readSections(), QStringList{"FRIEND"});
        EXPECT_EQ(contact.readSectionValues("FRIEND"), QStringList{"EMAIL=" + buddy + "@mail.example.test"});
    }
}

// The domain ships empty, and an address of a name and "@" alone reached nobody: without a
// domain an imported buddy has no address.
TEST_F(Import, AnImportedBuddysAddressNeedsAMailDomain)
{
    const struct {
        const char* name;
        QByteArray hubdeskIni;
        QString email;
    } cases[] = {
        {"as shipped", "[Signup]\r\nAimMailDomain=\r\n", ""},
        {"blanks only", "[Signup]\r\nAimMailDomain=   \r\n", ""},
        {"no key", "", ""},
        {"a domain", "[Signup]\r\nAimMailDomain=mail.example.test\r\n", "bob@mail.example.test"},
    };
    // Blanks count as no domain. The EMAIL key is written in each case, with an empty value when
    // there is no domain, so the contact file keeps the same shape.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SuiteDirs local;
        local.writeWindowsFile("hubdesk.ini", c.hubdeskIni);
        local.writeWindowsFile("aim95/scr1/buddy.lst", "buddy \"bob\"\r\n");
        QDir().mkpath(local.windowsFile("my friends/ann"));
        // The user name is passed with blanks around it, yet the contact is expected under "my
        // friends/ann", so the import has to trim it. The domain is read anew for each case, after
        // its hubdesk.ini has been written.
        EXPECT_EQ(ImportBuddyLists(" ann ", AimMailDomain()).written, QStringList{"bob"});
        const orvik::IniFile contact(local.windowsFile("my friends/ann/bob.cnt"));
        EXPECT_EQ(contact.readSections(), QStringList{"FRIEND"});
        EXPECT_EQ(contact.readSectionValues("FRIEND"), QStringList{"EMAIL=" + c.email});
    }
}

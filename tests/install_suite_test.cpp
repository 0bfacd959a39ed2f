// scripts/install-suite lays out a program folder and the settings the programs read, and a
// second run changes only its own keys.
#include "inifile.h"
#include "printers.h"
#include "registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The per-user key whose values the tests read back, and which one test overwrites. Sharing the
// constant makes sure that the value planted between two runs is the same one that is checked
// after the second.
const char* const ShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// gtest builds a new fixture for each test, so each starts from an empty root where nothing is
// installed. A test runs the real script against two folders under that root, then reads the
// results back as raw bytes, through IniFile or through the registry functions.
class InstallSuite : public ::testing::Test {
protected:
    QTemporaryDir root;
    // Initialised when the fixture is constructed, before SetUp changes the variable, so it holds
    // the value from outside the test.
    QByteArray oldWindows = qgetenv("ORVIK_WINDOWS_DIR");

    QString windows() const { return root.filePath("windows"); }
    // The space in the path is deliberate test input: a step that splits or fails to quote the
    // path shows up in each test that installs.
    QString program() const { return root.filePath("my programs/orvik"); }

    // Set in the test's own process, so code called here directly sees it, and the script started
    // by install inherits it too.
    void SetUp() override { qputenv("ORVIK_WINDOWS_DIR", windows().toLocal8Bit()); }
    void TearDown() override { qputenv("ORVIK_WINDOWS_DIR", oldWindows); }

    // Returns the script's exit code, or -1 when it did not start, did not end in time or was
    // killed by a signal. As -1 is not an exit code, a test that expects 2 for bad arguments
    // cannot take a crash for a refusal.
    int install(const QStringList& arguments, QByteArray* errors = nullptr)
    {
        QProcess p;
        // The build folder is added here, after the caller's list, so a test spells out only the
        // arguments it is about.
        p.start(QStringLiteral(SUITE_SOURCE_DIR "/scripts/install-suite"),
                arguments + QStringList{"--build", SUITE_BUILD_DIR});
        // The bound is four minutes. On this path *errors is left as the caller set it.
        if (!p.waitForFinished(240000))
            return -1;
        if (errors)
            *errors = p.readAllStandardError();
        // The exit code means nothing after a crash, so the exit status is asked first.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    int install(const QString& service)
    {
        return install({"--program", program(), "--windows", windows(), "--service", service});
    }

    // A missing file and an empty one both read as an empty array. Comparing two reads therefore
    // proves something only where one of the files is known to exist.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The file is closed when f goes out of scope, so the content is on disk before the next
    // install starts. A failed ASSERT leaves only this helper: the test is marked as failed but
    // its body goes on.
    static void write(const QString& path, const QByteArray& content)
    {
        // QFile does not create missing folders, and tests write into ones such as "my
        // friends/ann".
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    // A new object at each call, so nothing read before an install is carried over to the checks
    // after it.
    orvik::IniFile hubdeskIni() const { return orvik::IniFile(windows() + "/hubdesk.ini"); }
    orvik::IniFile serversIni() const { return orvik::IniFile(program() + "/servers.ini"); }
};

} // namespace

TEST_F(InstallSuite, LaysOutTheProgramFolderAndTheSettings)
{
    ASSERT_EQ(install("127.0.0.1:8481"), 0);

    const QFileInfo hubdesk(program() + "/hubdesk");
    // Checked apart from the content, because a copy with the right bytes could still have lost
    // its executable bit.
    EXPECT_TRUE(hubdesk.isFile() && hubdesk.isExecutable());
    EXPECT_EQ(read(program() + "/hubdesk"), read(SUITE_BUILD_DIR "/bin/hubdesk"));
    // WAV files open with the bytes "RIFF". A missing or empty file reads as an empty array and
    // fails the same check, and the streamed name tells which sound it was.
    for (const char* sound : {"alert.wav", "beep.wav", "remind.wav", "alert2.wav", "startup.wav",
                              "alert3.wav", "filein.wav", "snap.wav", "roll.wav", "aboutsound.wav",
                              "sound3.wav", "Sendfile.wav", "selectoff.wav", "textsnd.wav",
                              "textrcv.wav", "newmail.wav"})
        EXPECT_TRUE(read(program() + "/assets/sounds/" + sound).startsWith("RIFF")) << sound;
    EXPECT_TRUE(read(program() + "/assets/images/sigonlogo.bmp").startsWith("BM"));
    // The service's own content and the media tools are not part of the program folder.
    EXPECT_FALSE(QFileInfo::exists(program() + "/assets/content"));
    EXPECT_FALSE(QFileInfo::exists(program() + "/assets/tools"));

    EXPECT_EQ(hubdeskIni().readString("Main", "install"), program());
    // Without --version the suite's own version is written; another test passes one and expects
    // that instead.
    EXPECT_EQ(hubdeskIni().readString("Main", "Version"), SUITE_VERSION);
    EXPECT_EQ(hubdeskIni().readString("Main", "Partner"), "orvik");
    // joinwiz's setting ships without a value.
    EXPECT_TRUE(hubdeskIni().valueExists("Signup", "AimMailDomain"));
    EXPECT_EQ(hubdeskIni().readString("Signup", "AimMailDomain", "<none>"), "");
    // joinwiz is compared only where the build produced it, so a partial build still passes.
    if (QFileInfo::exists(SUITE_BUILD_DIR "/bin/joinwiz")) {
        EXPECT_EQ(read(program() + "/joinwiz"), read(SUITE_BUILD_DIR "/bin/joinwiz"));
    }
    EXPECT_EQ(serversIni().readString("servers", "0"), "127.0.0.1:8481");
    // The same host and port as in "servers", here with the scheme in front and no slash at the
    // end.
    EXPECT_EQ(serversIni().readString("ContentHost", "0"), "http://127.0.0.1:8481");
    EXPECT_TRUE(read(windows() + "/hubdesk.ini").endsWith("\r\n"));

    using platform::RegistryRoot;
    EXPECT_EQ(platform::ReadRegistryString(RegistryRoot::CurrentUser, ShellFolders, "Favorites"),
              windows() + "/Favorites");
    // The registry value alone is not enough: the folder it names must have been created too.
    EXPECT_TRUE(QFileInfo(windows() + "/Favorites").isDir());
    // For these two the test asks only that a value is present, not which one.
    EXPECT_FALSE(platform::ReadRegistryString(RegistryRoot::CurrentUser, ShellFolders, "Programs").isEmpty());
    EXPECT_FALSE(platform::ReadRegistryString(RegistryRoot::CurrentUser, ShellFolders, "Desktop").isEmpty());

    // The chat windows' Translation menu: pairs the service's translator knows, grouped by
    // their first language, the provider entry and the request number.
    const orvik::IniFile translation(program() + "/translation.inf");
    // The lists are compared in order, so this checks the grouping as well as the pairs: the three
    // that start from English first, then French, German and Spanish.
    EXPECT_EQ(translation.readSectionValues("translation"),
              (QStringList{"en_fr=English to French", "en_de=English to German", "en_es=English to Spanish",
                           "fr_en=French to English", "de_en=German to English", "es_en=Spanish to English"}));
    // Unlike ContentHost, this address ends in a slash.
    EXPECT_EQ(translation.readString("provider", "link"), "http://127.0.0.1:8481/");
    EXPECT_FALSE(translation.readString("provider", "name").isEmpty());
    EXPECT_EQ(translation.readString("provider", "doit"), "417");
    EXPECT_EQ(translation.readString("languages", "fr"), "French");

    // Client registrations and plug-ins exactly for the programs that were built.
    const bool mail = QFileInfo::exists(SUITE_BUILD_DIR "/bin/mail");
    // Without the program the list must be empty, and with it the list must hold this one name, so
    // a registration too many fails as well as a missing one.
    EXPECT_EQ(platform::RegistrySubkeys(RegistryRoot::LocalMachine, "Software\\Clients\\Mail"),
              mail ? QStringList{"Orvik Mail"} : QStringList{});
    if (mail) {
        // The program path contains a space, so the command must carry it in quotes, with /config
        // outside them.
        EXPECT_EQ(platform::ReadRegistryString(RegistryRoot::LocalMachine,
                                               "SOFTWARE\\Clients\\Mail\\Orvik Mail\\shell\\open\\command", ""),
                  '"' + program() + "/mail\" /config");
    }
    const bool cardbox = QFileInfo::exists(SUITE_BUILD_DIR "/bin/cardbox");
    EXPECT_EQ(platform::RegistrySubkeys(RegistryRoot::LocalMachine, "Software\\Clients\\Contacts"),
              cardbox ? QStringList{"Orvik Address Book"} : QStringList{});
    const bool chess = QFileInfo::exists(SUITE_BUILD_DIR "/bin/chess");
    const orvik::IniFile plugins(program() + "/plugins.inf");
    EXPECT_EQ(plugins.readSection("Table"), chess ? QStringList{"orvikchess"} : QStringList{});
    if (chess) {
        // The table's value is the plug-in's folder. The checks below follow it instead of
        // building the path themselves, which shows that the registration leads to the installed
        // program.
        const QString folder = plugins.readString("Table", "orvikchess");
        EXPECT_TRUE(QFileInfo(folder + "/chess").isExecutable());
        // The key inside the plug-in's own file must match its key in the table.
        EXPECT_EQ(orvik::IniFile(folder + "/plugin.inf").readString("Orvik.Plugin", "PIDKey"), "orvikchess");
        // The plug-in's own picture, as the catalogue shows it.
        QFile icon(folder + "/icon.bmp");
        ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
        QFile source(ORVIK_TEST_SOURCE_DIR "/assets/chess/icon.bmp");
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        EXPECT_EQ(icon.readAll(), source.readAll());
        // Equal bytes do not show that the picture is usable; QImage is null when it cannot decode
        // the file.
        EXPECT_FALSE(QImage(folder + "/icon.bmp").isNull());
    }
}

// Sorts what a second run may touch: keys that hold the service address follow the new argument,
// while values changed or added since the first run stay as they are.
TEST_F(InstallSuite, ASecondRunKeepsTheUsersFiles)
{
    ASSERT_EQ(install("127.0.0.1:8481"), 0);
    // What the users and the programs made of it meanwhile.
    hubdeskIni().writeString("Main", "userLoginName", "ann");
    // The first run wrote "orvik" here, so this shows that a default is not laid down again over a
    // changed value.
    hubdeskIni().writeString("Main", "Partner", "acme");
    hubdeskIni().writeString("Signup", "AimMailDomain", "mail.example.test");
    hubdeskIni().writeString("Mail", "Mail Client", "Other Mail");
    write(windows() + "/my friends/ann/user.dat", "[user]\r\npassword=1-2-\r\nSave=1\r\n");
    write(program() + "/Channels.ini", "[Settings]\r\nSound=1\r\n[categories]\r\n0=Mine\r\n");
    write(program() + "/ads/ads.idx", "[splash]\r\n0=x^http://a/\r\n");
    // Replaces the path under the windows folder that the first run registered.
    platform::WriteRegistryString(platform::RegistryRoot::CurrentUser, ShellFolders, "Favorites", "/mine");
    const QByteArray userDat = read(windows() + "/my friends/ann/user.dat");

    // A different service from the first run's, so that a key that was rewritten can be told from
    // one that was left alone.
    ASSERT_EQ(install("localhost:9000"), 0);
    EXPECT_EQ(serversIni().readString("servers", "0"), "localhost:9000");
    EXPECT_EQ(serversIni().readString("ContentHost", "0"), "http://localhost:9000");
    // The exact list shows that the new address replaced the old one without adding a second
    // section.
    EXPECT_EQ(serversIni().readSections(), QStringList({"servers", "ContentHost"}));
    EXPECT_EQ(hubdeskIni().readString("Main", "userLoginName"), "ann");
    EXPECT_EQ(hubdeskIni().readString("Main", "Partner"), "acme");
    EXPECT_EQ(hubdeskIni().readString("Signup", "AimMailDomain"), "mail.example.test");
    EXPECT_EQ(hubdeskIni().readString("Mail", "Mail Client"), "Other Mail");
    EXPECT_EQ(hubdeskIni().readString("Main", "install"), program());
    EXPECT_EQ(read(windows() + "/my friends/ann/user.dat"), userDat);
    // The lower-case "[categories]" must count as the section; otherwise the default categories
    // would have been appended here.
    EXPECT_EQ(read(program() + "/Channels.ini"), "[Settings]\r\nSound=1\r\n[categories]\r\n0=Mine\r\n");
    EXPECT_EQ(read(program() + "/ads/ads.idx"), "[splash]\r\n0=x^http://a/\r\n");
    EXPECT_EQ(platform::ReadRegistryString(platform::RegistryRoot::CurrentUser, ShellFolders, "Favorites"),
              "/mine");
    // Each key is written once, however often the installer runs.
    EXPECT_EQ(read(windows() + "/hubdesk.ini").count("install="), 1);
}

// Takes Channels.ini through three states: no file, a file without the section, and a file whose
// section is empty.
TEST_F(InstallSuite, LaysDownTheGuideCategoriesWhereThereAreNone)
{
    const QByteArray categories = "[Categories]\r\n0=Favorites\r\n1=eNotes\r\n2=Programs\r\n"
                                  "3=News Headlines\r\n4=Ticklys\r\n";
    ASSERT_EQ(install("127.0.0.1:8481"), 0);
    EXPECT_EQ(read(program() + "/Channels.ini"), categories);

    // A Channels.ini without the section keeps its lines and gains it; an emptied section is
    // the user's choice and stays empty.
    write(program() + "/Channels.ini", "[Settings]\r\nSound=1\r\n");
    ASSERT_EQ(install("127.0.0.1:8481"), 0);
    // The old lines come first, byte for byte, and the section follows them.
    EXPECT_EQ(read(program() + "/Channels.ini"), "[Settings]\r\nSound=1\r\n" + categories);
    // The odd case and the blanks inside the brackets must still be recognised as the section, or
    // a second one would be added.
    write(program() + "/Channels.ini", "[ CATEGORIES ]\r\n");
    ASSERT_EQ(install("127.0.0.1:8481"), 0);
    EXPECT_EQ(read(program() + "/Channels.ini"), "[ CATEGORIES ]\r\n");
}

TEST_F(InstallSuite, LaysDownTheNewsSourcesAndTheEnginesFolderWhereThereAreNone)
{
    QByteArray expected;
    for (const char* source : {"World News:world.htm", "Technology:tech.htm", "Sports:sports.htm"}) {
        const QByteArray name = QByteArray(source).split(':').first();
        const QByteArray page = QByteArray(source).split(':').last();
        expected += "[" + name + "]\r\ncaption=" + name + "\r\nget=1\r\nsrc=http://127.0.0.1:8481/news/" + page
                    + "\r\nprefix=http://127.0.0.1:8481/news/\r\nfilter=stories/\r\n";
    }
    ASSERT_EQ(install("127.0.0.1:8481"), 0);
    EXPECT_EQ(read(program() + "/News.inf"), expected);
    EXPECT_TRUE(QFileInfo(program() + "/engines").isDir());

    // The user's own sources (a source switched off, in a file named in another case) stay.
    QFile::remove(program() + "/News.inf");
    // Where file names are case-sensitive this is a different file from News.inf, which is why
    // that one had to be removed first.
    write(program() + "/news.INF", "[World News]\r\nget=0\r\n");
    // The port differs from the first run's, so entries written anew would show.
    ASSERT_EQ(install("127.0.0.1:9000"), 0);
    EXPECT_EQ(read(program() + "/news.INF"), "[World News]\r\nget=0\r\n");
    EXPECT_FALSE(QFileInfo::exists(program() + "/News.inf"));
}

TEST_F(InstallSuite, LaysDownTheWebMailOnceAndTheOwnerWhereUnset)
{
    ASSERT_EQ(install("127.0.0.1:8481"), 0);
    // %U% and %P% must reach the file literally, not filled in by the script.
    EXPECT_EQ(read(program() + "/netmail.inf"),
              "[Orvik Web Mail]\r\nURL=http://127.0.0.1:8481/mail/login.asp?user=%U%&password=%P%\r\n");
    EXPECT_EQ(hubdeskIni().readString("Main", "userEmail"), "");

    // --owner takes two values, the name and then the e-mail address.
    const QStringList owner = {"--program", program(), "--windows", windows(), "--service", "127.0.0.1:8481",
                               "--owner", "demo", "demo@example.com"};
    write(program() + "/netmail.inf", "[Mine]\r\nURL=http://m/?u=%U%&p=%P%\r\n");
    ASSERT_EQ(install(owner), 0);
    EXPECT_EQ(read(program() + "/netmail.inf"), "[Mine]\r\nURL=http://m/?u=%U%&p=%P%\r\n");
    // The first run had no owner and left the address empty, so this run may fill it in.
    EXPECT_EQ(hubdeskIni().readString("Main", "userName"), "demo");
    EXPECT_EQ(hubdeskIni().readString("Main", "userEmail"), "demo@example.com");

    // What the user set in My Information stays.
    hubdeskIni().writeString("Main", "userEmail", "ann@example.org");
    // The replacement works on a copy, so owner keeps its values. Only the address matches the
    // searched text; the name "demo" stays.
    ASSERT_EQ(install(QStringList(owner).replaceInStrings("demo@example.com", "other@example.com")), 0);
    EXPECT_EQ(hubdeskIni().readString("Main", "userEmail"), "ann@example.org");

    // An owner's e-mail without "@" is no address.
    QByteArray errors;
    // The list now ends in --owner demo demo, and is refused with the same code as other malformed
    // arguments.
    EXPECT_EQ(install(QStringList(owner).replaceInStrings("demo@example.com", "demo"), &errors), 2);
    EXPECT_TRUE(errors.contains("--owner")) << errors.constData();
}

TEST_F(InstallSuite, InstallsThePublisherKeyAndTheVersionAsked)
{
    // The build makes the key pair; only its public half is installed, for newver to check
    // updates against.
    ASSERT_TRUE(QFileInfo::exists(SUITE_BUILD_DIR "/keys/publisher.pub"));
    // A two-part version is accepted; the test of malformed arguments shows that "1.2.3" is not.
    ASSERT_EQ(install({"--program", program(), "--windows", windows(), "--service", "h:1", "--version", "2.5"}), 0);
    EXPECT_EQ(hubdeskIni().readString("Main", "Version"), "2.5");
    EXPECT_EQ(read(program() + "/keys/publisher.pub"), read(SUITE_BUILD_DIR "/keys/publisher.pub"));
    // The whole folder is listed, so a private key copied along with the public one would fail
    // here.
    EXPECT_EQ(QDir(program() + "/keys").entryList(QDir::Files), QStringList({"publisher.pub"}));
}

TEST_F(InstallSuite, RefusesIncompleteOrMalformedArguments)
{
    // Each case has one thing wrong: no service, a service without a port, a blank in the host, an
    // unknown option, a version of three parts.
    const QList<QStringList> cases = {
        {"--program", "p", "--windows", "w"},
        {"--program", "p", "--windows", "w", "--service", "no-port"},
        {"--program", "p", "--windows", "w", "--service", "a b:1"},
        {"--program", "p", "--windows", "w", "--service", "h:1", "--unknown"},
        {"--program", "p", "--windows", "w", "--service", "h:1", "--version", "1.2.3"},
    };
    for (const QStringList& arguments : cases) {
        QStringList absolute = arguments;
        // Positions 1 and 3 hold the values of --program and --windows in each case, and a new
        // case must keep them there. The paths are moved under root so that a script that wrongly
        // went ahead would write only there.
        absolute[1] = root.filePath("p");
        absolute[3] = root.filePath("w");
        QByteArray errors;
        EXPECT_EQ(install(absolute, &errors), 2) << arguments.join(' ').toStdString();
        EXPECT_FALSE(errors.isEmpty());
    }
    // Neither folder may exist after all the refusals: the arguments must be checked before
    // anything is created.
    EXPECT_FALSE(QFileInfo::exists(root.filePath("p")));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("w")));
}

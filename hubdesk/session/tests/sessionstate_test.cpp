/*
 * Checks that settings files and registry values end up in the session's shared variables, and
 * that reset, save, sound and program starts act on them as expected. Most tests follow one path:
 * write small ini files through the fixture, call LoadClientSettings or ResetSession, then compare
 * the variables. Those variables live outside the fixture, so a test loads or assigns the ones it
 * depends on before checking them. Sounds and program starts go to recorders, which must exist
 * before the call they are to catch.
 */
#include "session/sessionstate.h"

#include "folders.h"
#include "inifile.h"
#include "printers.h"
#include "recorders.h"
#include "registry.h"
#include "suitedirs.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

using namespace hubdesk;

namespace {

class SessionState : public ::testing::Test {
protected:
    // Holds the folders the two helpers below write into: hubdesk.ini belongs to the Windows
    // folder, while the other settings files belong to the program folder.
    SuiteDirs dirs;
    // A fixed time makes the default of LastNewsUpdate predictable. Month, day, hour and seconds
    // cover one and two digits, so the expected "2024-03-05 14:07:09" also shows the zero padding.
    platform::FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))};

    void hubdeskIni(const QByteArray& text) { dirs.writeWindowsFile("hubdesk.ini", text); }
    void programFile(const QString& name, const QByteArray& text) { dirs.writeProgramFile(name, text); }
};

} // namespace

TEST_F(SessionState, MissingFilesGiveTheDefaults)
{
    LoadClientSettings();
    EXPECT_EQ(ServiceHost, "");
    EXPECT_EQ(NotesServer, "");
    EXPECT_EQ(RegsServer, "");
    EXPECT_EQ(IlsServer, "");
    EXPECT_EQ(HomePage, "");
    EXPECT_EQ(AnimSpeed, 0);
    EXPECT_FALSE(SoundOn);
    EXPECT_FALSE(AutoBuddyCheck);
    EXPECT_TRUE(AutoNewsUpdate);
    EXPECT_EQ(HintInterval, 5);
    EXPECT_TRUE(UpdateTime);
    EXPECT_TRUE(ShowBackground);
    EXPECT_TRUE(NewsAlertsOn);
    EXPECT_TRUE(QuickTips);
    EXPECT_FALSE(AllowRemotePlugins);
    EXPECT_FALSE(CloseOnReply);
    EXPECT_TRUE(SendOnEnter);
    EXPECT_EQ(LastNewsUpdate, "2024-03-05 14:07:09");
    EXPECT_EQ(ConnectionSpeed, 1);
    EXPECT_FALSE(AolMode);
    EXPECT_EQ(FavoritesFolder, "");
    EXPECT_EQ(LocalAddress, "0.0.0.0");
    EXPECT_EQ(ClientVersion, "Unknown");
    EXPECT_EQ(UserName, "Unknown");
    EXPECT_EQ(UserEmail, "0.0.0.0@Unknown");
    EXPECT_EQ(AwayMessage, "(no message)");
    EXPECT_EQ(UserPublicKey, "");
    EXPECT_FALSE(UseExistingMail);
    EXPECT_EQ(MailCheckInterval, 10);
    EXPECT_EQ(MailClient, "Orvik Mail");
    EXPECT_FALSE(MailCheckEnabled);
    EXPECT_EQ(AddressBookClient, "Orvik Address Book");
    EXPECT_EQ(UserPhone, "");
    EXPECT_EQ(KeepAliveInterval, 60);
    EXPECT_EQ(Partner, "orvik");
}

// The values differ from the defaults of the test above, so a key that is not read shows up as a
// failure. Several variables have keys with other names: Hint fills AutoBuddyCheck, AOL fills
// AolMode, and the key 1 in the Mail section fills MailCheckEnabled.
TEST_F(SessionState, ReadsEverySettingFromItsFile)
{
    // Each host is stored under the key 0 of its own section. All five differ, so a host taken
    // from the wrong section cannot pass.
    programFile("servers.ini", "[servers]\r\n0=svc.example:8080\r\n[NotesServer]\r\n0=notes:1\r\n"
                               "[RegsServer]\r\n0=regs:2\r\n[ILS]\r\n0=ils:3\r\n"
                               "[ContentHost]\r\n0=http://content:4\r\n");
    // Section and key names in any case, as the different writers spell them.
    programFile("Channels.ini",
                "[SETTINGS]\r\nanimspeed=7\r\nSound=1\r\nHint=1\r\nHintInterval=12\r\nUpdateTime=0\r\n"
                "Background=0\r\nHideNewsAlerts=0\r\nQuickTips=0\r\nAllowRemotePlugins=1\r\n"
                "CloseOnReply=1\r\nSendOnEnter=0\r\nConnectionSpeed=3\r\nAOL=1\r\n"
                "[push news]\r\nmanual=0\r\n[News]\r\nLastUpdated=2023-12-31 23:59:00\r\n");
    hubdeskIni("[main]\r\nlocalAddress=10.1.2.3\r\nVersion=2.5\r\nuserName=Ann\r\n"
               "userEmail=ann@example.org\r\nAwayMessage=out\r\nuserPublicKey=pk\r\n"
               "UseExistingMail=1\r\nUserPhoneNumber=555\r\nKeepAliveInterval=30\r\nPartner=acme\r\n"
               "[Mail]\r\nCheckInterval=25\r\nMail Client=Other Mail\r\n1=1\r\nAddress Book=Cards\r\n");
    // This HomePage must win over the ContentHost given above, which would otherwise serve as the
    // home page.
    programFile("ads/ads.idx", "[Orvik]\r\nHomePage=http://home.example\r\n");
    // The two folders come from the registry and not from an ini file, under the value names
    // Favorites and Programs.
    platform::WriteRegistryString(platform::RegistryRoot::CurrentUser,
                                  "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                  "Favorites", "/home/ann/Favorites");
    platform::WriteRegistryString(platform::RegistryRoot::CurrentUser,
                                  "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                  "Programs", "/home/ann/Programs");

    LoadClientSettings();
    EXPECT_EQ(ServiceHost, "svc.example:8080");
    EXPECT_EQ(NotesServer, "notes:1");
    EXPECT_EQ(RegsServer, "regs:2");
    EXPECT_EQ(IlsServer, "ils:3");
    EXPECT_EQ(ContentHost, "http://content:4");
    EXPECT_EQ(HomePage, "http://home.example");
    EXPECT_EQ(AnimSpeed, 7);
    EXPECT_TRUE(SoundOn);
    EXPECT_TRUE(AutoBuddyCheck);
    // The stored number is taken as the flag itself: manual=0 gives false here, and
    // HideNewsAlerts=0 likewise gives false for NewsAlertsOn. Both default to true when the key is
    // missing.
    EXPECT_FALSE(AutoNewsUpdate);
    EXPECT_EQ(HintInterval, 12);
    EXPECT_FALSE(UpdateTime);
    EXPECT_FALSE(ShowBackground);
    EXPECT_FALSE(NewsAlertsOn);
    EXPECT_FALSE(QuickTips);
    EXPECT_TRUE(AllowRemotePlugins);
    EXPECT_TRUE(CloseOnReply);
    EXPECT_FALSE(SendOnEnter);
    EXPECT_EQ(LastNewsUpdate, "2023-12-31 23:59:00");
    EXPECT_EQ(ConnectionSpeed, 3);
    EXPECT_TRUE(AolMode);
    EXPECT_EQ(FavoritesFolder, "/home/ann/Favorites");
    EXPECT_EQ(ProgramsFolder, "/home/ann/Programs");
    EXPECT_EQ(LocalAddress, "10.1.2.3");
    EXPECT_EQ(ClientVersion, "2.5");
    EXPECT_EQ(UserName, "Ann");
    EXPECT_EQ(UserEmail, "ann@example.org");
    EXPECT_EQ(AwayMessage, "out");
    EXPECT_EQ(UserPublicKey, "pk");
    EXPECT_TRUE(UseExistingMail);
    EXPECT_EQ(MailCheckInterval, 25);
    EXPECT_EQ(MailClient, "Other Mail");
    EXPECT_TRUE(MailCheckEnabled);
    EXPECT_EQ(AddressBookClient, "Cards");
    EXPECT_EQ(UserPhone, "555");
    EXPECT_EQ(KeepAliveInterval, 30);
    EXPECT_EQ(Partner, "acme");
}

// A section of its own takes precedence, so RegsServer keeps regs:81, while the two hosts without
// a section take svc:80 from the servers section.
TEST_F(SessionState, MissingHostSectionsFallBackToTheServiceHost)
{
    programFile("servers.ini", "[servers]\r\n0=svc:80\r\n[RegsServer]\r\n0=regs:81\r\n");
    LoadClientSettings();
    EXPECT_EQ(NotesServer, "svc:80");
    EXPECT_EQ(RegsServer, "regs:81");
    EXPECT_EQ(IlsServer, "svc:80");
}

// Without ads/ads.idx there is no HomePage key, so the content host is used unchanged, including
// its scheme and port.
TEST_F(SessionState, HomePageDefaultsToTheContentHost)
{
    programFile("servers.ini", "[ContentHost]\r\n0=http://127.0.0.1:9000\r\n");
    LoadClientSettings();
    EXPECT_EQ(HomePage, "http://127.0.0.1:9000");
}

// Narrowing comes before limiting. 65541 is 65536 + 5, so it wraps to 5 and is then raised to the
// minimum of 10; 266 is 256 + 10, so it wraps to 10 and is kept, where limiting first would have
// given 9.
TEST_F(SessionState, NumbersAreHeldInTheirWidthAndLimited)
{
    struct Case {
        const char* keepAlive;
        int keepAliveUsed;
        const char* animSpeed;
        int animSpeedUsed;
    };
    // AnimSpeed accepts 10 itself, but anything above it becomes 9, as the rows for 10 and 11
    // show. Text that is no number gives the default, 60 or 0, and the 60 is not affected by the
    // minimum.
    const Case cases[] = {
        {"5", 10, "50", 9},
        {"9", 10, "11", 9},
        {"10", 10, "10", 10},
        {"11", 11, "0", 0},
        {"65541", 10, "266", 10}, // 16 and 8 bits: 65541 is 5, 266 is 10
        {"junk", 60, "junk", 0},
    };
    // Both files are rewritten and loaded again in each round, so no value carries over from the
    // previous row. The streamed input text tells which row failed.
    for (const Case& c : cases) {
        hubdeskIni(QByteArray("[Main]\r\nKeepAliveInterval=") + c.keepAlive + "\r\n");
        programFile("Channels.ini", QByteArray("[Settings]\r\nAnimSpeed=") + c.animSpeed + "\r\n");
        LoadClientSettings();
        EXPECT_EQ(KeepAliveInterval, c.keepAliveUsed) << c.keepAlive;
        EXPECT_EQ(AnimSpeed, c.animSpeedUsed) << c.animSpeed;
    }
}

TEST_F(SessionState, EmptyOrBlankTextsTakeTheirStandIns)
{
    hubdeskIni("[Main]\r\nPartner=\r\nlocalAddress=192.168.0.9\r\nuserName=bob\r\nuserEmail=   \r\n"
               "[Mail]\r\nMail Client=   \r\nAddress Book=\r\n");
    LoadClientSettings();
    EXPECT_EQ(Partner, "orvik");
    EXPECT_EQ(UserEmail, "192.168.0.9@bob");
    EXPECT_EQ(MailClient, "Orvik Mail");
    EXPECT_EQ(AddressBookClient, "Orvik Address Book");
}

// 300 characters go in and 255 must remain: overlong text is shortened rather than rejected or
// replaced by the default.
TEST_F(SessionState, ShortTextsAreCutTo255Characters)
{
    const QByteArray longText(300, 'v');
    hubdeskIni("[Main]\r\nVersion=" + longText + "\r\nAwayMessage=" + longText + "\r\n");
    LoadClientSettings();
    EXPECT_EQ(ClientVersion.size(), 255);
    EXPECT_EQ(AwayMessage.size(), 255);
}

// Everything is first set to a value other than its reset value, so a variable that ResetSession
// leaves alone is noticed. The null window means that only the state is reset and nothing is
// placed on screen.
TEST_F(SessionState, ResetSessionStartsAfresh)
{
    Connected = LoggedIn = LoggingIn = MailCheckRunning = ENotesFetchRunning = true;
    NewsRunning = NewsDue = Docking = true;
    MailCount = BannerIndex = BannerMinutes = 3;
    NavigateCount = 2;
    MinutesOnline = MailCheckTicks = RefreshTicks = BuddyScrollTop = 44;
    HintTicks = MinuteTicks = 7;
    LastBuddyIndex = 5;
    // Any non-null address will do, because the pointer is only compared afterwards and this test
    // never reads a buddy through it.
    SelectedBuddy = reinterpret_cast<Tbuddy*>(this);
    LocalAddress = "1.2.3.4";
    LastTipKey = "qtip1001";
    programFile("ads/ads.inf", "http://a/1.gif;http://a/1;x\r\nhttp://a/2.gif;http://a/2;y\r\n");

    ResetSession(nullptr);
    EXPECT_FALSE(Connected || LoggedIn || LoggingIn || MailCheckRunning || ENotesFetchRunning);
    EXPECT_FALSE(NewsRunning || NewsDue || Docking);
    EXPECT_EQ(MailCount + BannerIndex + BannerMinutes + NavigateCount, 0);
    EXPECT_EQ(MinutesOnline + MailCheckTicks + RefreshTicks + BuddyScrollTop, 0);
    EXPECT_EQ(HintTicks + MinuteTicks, 0);
    EXPECT_EQ(LastBuddyIndex, -1);
    EXPECT_EQ(SelectedBuddy, nullptr);
    EXPECT_EQ(LocalAddress, "0.0.0.0");
    EXPECT_EQ(LastTipKey, "nil");
    // Each line of ads.inf becomes one entry without its line ending. The semicolons stay in the
    // text, so splitting an entry is left to whoever uses it.
    EXPECT_EQ(AdsList, QStringList({"http://a/1.gif;http://a/1;x", "http://a/2.gif;http://a/2;y"}));
}

// A missing file must not empty the list: the entries already in memory survive the reset.
TEST_F(SessionState, ResetSessionKeepsTheSponsorListWithoutAdsInf)
{
    AdsList = QStringList{"kept"};
    ResetSession(nullptr);
    EXPECT_EQ(AdsList, QStringList{"kept"});
}

// The window is sized first because its place is computed from its size. On a screen of 1024 by
// 768 the left edge would be 1024 - 130 - 20 = 874 and the top 384 - 243 + 3 = 144.
TEST_F(SessionState, ResetSessionPlacesTheMainWindowAtItsHome)
{
    QWidget window;
    window.resize(130, 486);
    ResetSession(&window);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(HomeLeft, screen.width() - 130 - 20);
    EXPECT_EQ(window.x(), HomeLeft);
    EXPECT_EQ(window.y(), screen.height() / 2 - 486 / 2 + 3);
}

// Hint starts as 1 and must become 0, which proves an existing key is overwritten. Sound and the
// leading comment line must survive, so saving has to edit the file in place rather than write a
// new one.
TEST_F(SessionState, SaveClientSettingsWritesItsThreeKeysOnly)
{
    programFile("Channels.ini", "; mine\r\n[Settings]\r\nSound=1\r\nHint=1\r\n");
    AutoBuddyCheck = false;
    UpdateTime = true;
    NotifyState = true;
    SaveClientSettings();
    const orvik::IniFile ini(dirs.programFile("Channels.ini"));
    EXPECT_EQ(ini.readString("Settings", "Hint"), "0");
    EXPECT_EQ(ini.readString("Settings", "UpdateTime"), "1");
    // The key is looked up in exactly this spelling, which differs from the variable's name.
    EXPECT_EQ(ini.readString("Settings", "notiftyState"), "1");
    EXPECT_EQ(ini.readString("Settings", "Sound"), "1");
    EXPECT_TRUE(SuiteDirs::readFile(dirs.programFile("Channels.ini")).startsWith("; mine\r\n"));
}

// Files exist for all the numbers 1 to 16, so only the switch and the range decide what plays. The
// loops also try 0 and 17, which must be ignored: 18 calls give 16 plays.
TEST_F(SessionState, PlaySoundNoPlaysTheNumberedFileWhenSoundIsOn)
{
    for (int n = 1; n <= 16; ++n)
        programFile("assets/sounds/" + SoundFileName(n), "RIFF");
    platform::SoundRecorder sounds;

    SoundOn = false;
    for (int n = 0; n <= 17; ++n)
        PlaySoundNo(n);
    EXPECT_TRUE(sounds.played().isEmpty());

    SoundOn = true;
    // Only number 12 passes true for the second argument. Numbers start at 1 and the record at 0,
    // so it is found at index 11, and index 10 shows that the flag does not spread to its
    // neighbour.
    for (int n = 0; n <= 17; ++n)
        PlaySoundNo(n, n == 12);
    ASSERT_EQ(sounds.played().size(), 16);
    EXPECT_EQ(sounds.played().at(0).path, dirs.programFile("assets/sounds/alert.wav"));
    EXPECT_EQ(sounds.played().at(11),
              (platform::SoundRecorder::Play{dirs.programFile("assets/sounds/Sendfile.wav"), true}));
    EXPECT_FALSE(sounds.played().at(10).noStop);
    EXPECT_EQ(sounds.played().at(15).path, dirs.programFile("assets/sounds/newmail.wav"));
}

// Number 12 is normally Sendfile.wav. The recorded path must carry the name as it is on disk,
// since a file system that distinguishes case could not open the other spelling.
TEST_F(SessionState, PlaySoundNoFindsAFileInAnotherCaseAndSkipsAMissingOne)
{
    programFile("assets/sounds/SENDFILE.WAV", "RIFF");
    platform::SoundRecorder sounds;
    SoundOn = true;
    PlaySoundNo(12);
    PlaySoundNo(1); // alert.wav is missing: nothing, not a stand-in sound
    EXPECT_EQ(sounds.paths(), QStringList{dirs.programFile("assets/sounds/SENDFILE.WAV")});
}

TEST_F(SessionState, RunProgramStartsTheCommandLine)
{
    platform::ProgramRecorder programs(false);
    RunProgram("\"/opt/some where/newver.exe\" \"http://x/update.xml\"");
    ASSERT_EQ(programs.starts().size(), 1);
    EXPECT_EQ(programs.starts().at(0).program, "/opt/some where/newver");
    EXPECT_EQ(programs.starts().at(0).arguments, QStringList{"http://x/update.xml"});
}

// The sample has whole seconds, so nothing is lost on the way through text. Text that is no date
// gives an invalid QDateTime, which callers can test with isValid.
TEST_F(SessionState, DateTimeTextRoundTrips)
{
    const QDateTime when(QDate(2001, 2, 3), QTime(4, 5, 6));
    EXPECT_EQ(TextToDateTime(DateTimeToText(when)), when);
    EXPECT_FALSE(TextToDateTime("yesterday").isValid());
}

/*
 * Defines the session's shared globals and moves them between the settings files and memory.
 * LoadClientSettings fills them from the ini files and the registry, in an order that matters
 * because some values serve as defaults for later ones. ResetSession puts the connection flags,
 * counters and buddy selection back to their starting values and places the window, and
 * SaveClientSettings writes three switches back. The globals have no lock, so a job on another
 * thread has to work from copies, as the log-in job does.
 */
#include "sessionstate.h"

#include "clock.h"
#include "folders.h"
#include "inifile.h"
#include "programrunner.h"
#include "registry.h"
#include "sound.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "ansi.h"

namespace hubdesk {

QString LoginName;
QString LoginPassword;
QString UserName;
QString UserEmail;
QString UserPhone;
QString UserPublicKey;
QString Partner;
QString ClientVersion;
// The value of a client without a connection; ResetSession returns to it.
QString LocalAddress = QStringLiteral("0.0.0.0");

QString ServiceHost;
QString NotesServer;
QString RegsServer;
QString IlsServer;
QString ContentHost;

QString HomePage;
QString MailClient;
QString AddressBookClient;
QString AwayMessage;

// Apart from NotifyState, which LoadClientSettings does not read, the switches start with the
// values it uses for absent entries, so change both places together.
bool SoundOn = false;
bool AutoBuddyCheck = false;
bool AutoNewsUpdate = true;
bool NewsAlertsOn = true;
bool QuickTips = true;
bool AllowRemotePlugins = false;
bool CloseOnReply = false;
bool SendOnEnter = true;
bool AolMode = false;
bool MailCheckEnabled = false;
bool UpdateTime = true;
bool NotifyState = false;
bool UseExistingMail = false;
bool ShowBackground = true;
quint8 AnimSpeed = 0;

quint16 MailCheckInterval = 10;
quint16 KeepAliveInterval = 60;
quint8 HintInterval = 5;
quint8 ConnectionSpeed = 1;

QString FavoritesFolder;
QString ProgramsFolder;
QString LastNewsUpdate;

bool Connected = false;
bool LoggedIn = false;
bool LoggingIn = false;
bool LoginRunning = false;
bool UpdateCheckPending = true;
bool AwayMode = false;
bool NewsDue = false;
bool NewsRunning = false;
bool ENotesFetchRunning = false;
bool MailCheckRunning = false;
bool Docking = false;
// Counts running browser openers. OpenUrlInBrowser starts none once it reaches four, so the narrow
// type is enough.
qint8 NavigateCount = 0;

quint16 MinuteTicks = 0;
quint16 HintTicks = 0;
qint32 MailCheckTicks = 0;
qint32 RefreshTicks = 0;
qint32 MinutesOnline = 0;
quint8 BannerMinutes = 0;
TIdleInfo IdleInfo;

quint16 HomeLeft = 0;
qint16 LastBuddyIndex = -1;
Tbuddy* SelectedBuddy = nullptr;
qint32 BuddyScrollTop = 0;
quint8 MailCount = 0;
quint8 BannerIndex = 0;
QString LastTipKey = QStringLiteral("nil");

QStringList AdsList;

namespace {

const char* const ShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The position is the sound's number less one: number 1 is alert.wav, 5 is startup.wav, 16 is
// newmail.wav. Inserting or reordering entries changes what existing callers play.
const char* const SoundFiles[16] = {
    "alert.wav",     "beep.wav",       "remind.wav",   "alert2.wav",
    "startup.wav",   "alert3.wav",     "filein.wav",   "snap.wav",
    "roll.wav",      "aboutsound.wav", "sound3.wav",   "Sendfile.wav",
    "selectoff.wav", "textsnd.wav",    "textrcv.wav",  "newmail.wav",
};

QString ProgramFile(const QString& relative)
{
    return orvik::JoinPath(orvik::GetExeDir(), relative);
}

} // namespace

// The lines of a text file as a string list holds them: no empty line for the final break.
bool ReadLines(const QString& path, QStringList& lines)
{
    // The name is matched without regard to case, so a path spelled as on Windows also works on a
    // case-sensitive file system.
    QFile file(orvik::FindIgnoringCase(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = orvik::Ansi::decode(file.readAll());
    // The pairs must go first: turning each "\r" into a break before that would double every
    // Windows line end. "a\r\nb\rc\n" becomes "a\nb\nc\n", which splits into a, b, c and an empty
    // part.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace('\r', '\n');
    QStringList result = text.split('\n');
    // Drops one empty part at most, so "a\n\n" still keeps its blank second line, and an empty
    // file gives an empty list.
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    // Assigned only after a successful read; on failure the caller's list stays as it was.
    lines = result;
    return true;
}

QString ShortText(const QString& text)
{
    return text.left(ShortTextLength);
}

QString ServersIniPath() { return ProgramFile(QStringLiteral("servers.ini")); }
QString ChannelsIniPath() { return ProgramFile(QStringLiteral("Channels.ini")); }
QString AdsIdxPath() { return ProgramFile(QStringLiteral("ads/ads.idx")); }
QString AdsInfPath() { return ProgramFile(QStringLiteral("ads/ads.inf")); }

void LoadClientSettings()
{
    const orvik::IniFile servers(ServersIniPath());
    // Has to be read before the three hosts below, which take it as their default.
    ServiceHost = servers.readString("servers", "0");
    NotesServer = servers.readString("NotesServer", "0", ServiceHost);
    RegsServer = servers.readString("RegsServer", "0", ServiceHost);
    IlsServer = servers.readString("ILS", "0", ServiceHost);
    // The web server of the catalogues: the installer names it beside the service host.
    ContentHost = servers.readString("ContentHost", "0");

    const orvik::IniFile channels(ChannelsIniPath());
    const quint8 anim = static_cast<quint8>(channels.readInteger("Settings", "AnimSpeed", 0));
    AnimSpeed = anim > 10 ? 9 : anim;
    SoundOn = channels.readBool("Settings", "Sound", false);
    // SaveClientSettings writes AutoBuddyCheck back under this same "Hint" entry, so the two names
    // must stay equal.
    AutoBuddyCheck = channels.readBool("Settings", "Hint", false);
    AutoNewsUpdate = channels.readBool("Push News", "manual", true);
    HintInterval = static_cast<quint8>(channels.readInteger("Settings", "HintInterval", 5));
    UpdateTime = channels.readBool("Settings", "UpdateTime", true);
    ShowBackground = channels.readBool("Settings", "Background", true);
    NewsAlertsOn = channels.readBool("Settings", "HideNewsAlerts", true);
    QuickTips = channels.readBool("Settings", "QuickTips", true);
    AllowRemotePlugins = channels.readBool("Settings", "AllowRemotePlugins", false);
    CloseOnReply = channels.readBool("Settings", "CloseOnReply", false);
    SendOnEnter = channels.readBool("Settings", "SendOnEnter", true);
    // Without an entry the news count as updated now, in the same text form the file holds.
    LastNewsUpdate = channels.readString("NEWS", "LastUpdated", DateTimeToText(platform::Now()));
    ConnectionSpeed = static_cast<quint8>(channels.readInteger("Settings", "ConnectionSpeed", 1));
    FavoritesFolder = platform::ReadRegistryString(platform::RegistryRoot::CurrentUser,
                                                   ShellFoldersKey, "Favorites");
    ProgramsFolder = platform::ReadRegistryString(platform::RegistryRoot::CurrentUser,
                                                  ShellFoldersKey, "Programs");
    AolMode = channels.readBool("Settings", "AOL", false);

    const orvik::IniFile hubdesk(HubdeskIni);
    LocalAddress = hubdesk.readString("MAIN", "localAddress", "0.0.0.0");
    ClientVersion = ShortText(hubdesk.readString("MAIN", "Version", "Unknown"));
    UserName = hubdesk.readString("MAIN", "userName", "Unknown");
    UserEmail = hubdesk.readString("MAIN", "userEmail");
    if (UserEmail.trimmed().isEmpty())
        UserEmail = LocalAddress + '@' + UserName;
    AwayMessage = ShortText(hubdesk.readString("MAIN", "AwayMessage", "(no message)"));
    UserPublicKey = hubdesk.readString("MAIN", "userPublicKey");
    UseExistingMail = hubdesk.readBool("MAIN", "UseExistingMail", false);
    MailCheckInterval = static_cast<quint16>(hubdesk.readInteger("Mail", "CheckInterval", 10));
    MailClient = ShortText(hubdesk.readString("Mail", "Mail Client"));
    // The trimmed check also catches an entry that holds only blanks.
    if (MailClient.trimmed().isEmpty())
        MailClient = QStringLiteral("Orvik Mail");
    MailCheckEnabled = hubdesk.readBool("Mail", "1", false);
    AddressBookClient = ShortText(hubdesk.readString("Mail", "Address Book"));
    if (AddressBookClient.trimmed().isEmpty())
        AddressBookClient = QStringLiteral("Orvik Address Book");
    UserPhone = hubdesk.readString("MAIN", "UserPhoneNumber");
    KeepAliveInterval = static_cast<quint16>(hubdesk.readInteger("MAIN", "KeepAliveInterval", 60));
    // The floor is applied after narrowing to 16 bits: 5 is raised to 10, and 65540 wraps to 4 and
    // ends as 10 too.
    if (KeepAliveInterval < 10)
        KeepAliveInterval = 10;
    Partner = hubdesk.readString("MAIN", "Partner");
    if (Partner.trimmed().isEmpty())
        Partner = QStringLiteral("orvik");

    // ContentHost is the fallback, so this comes after servers.ini has been read.
    HomePage = ShortText(orvik::IniFile(AdsIdxPath()).readString("orvik", "HomePage", ContentHost));

    // Only the idle time restarts; the cursor position, the away limit and the auto-away flag keep
    // their values.
    IdleInfo.IdleSeconds = 0;
}

void ResetSession(QWidget* mainWindow)
{
    // LoginRunning, AwayMode and UpdateCheckPending are not reset here. SetForm1View clears
    // LoginRunning when a new view registers.
    Connected = false;
    LoggedIn = false;
    LoggingIn = false;
    MailCheckRunning = false;
    ENotesFetchRunning = false;
    NewsRunning = false;
    NewsDue = false;
    Docking = false;
    MailCount = 0;
    BannerIndex = 0;
    BannerMinutes = 0;
    // Openers started earlier may still be at work. TNavigate::OnTerminate counts down only from
    // above 0, so their late end does not make the count negative.
    NavigateCount = 0;
    MinutesOnline = 0;
    MailCheckTicks = 0;
    RefreshTicks = 0;
    HintTicks = 0;
    MinuteTicks = 0;
    BuddyScrollTop = 0;
    LastBuddyIndex = -1;
    // Only the pointer is dropped; the buddy itself is not deleted here.
    SelectedBuddy = nullptr;
    // Replaces whatever address LoadClientSettings read from hubdesk.ini.
    LocalAddress = QStringLiteral("0.0.0.0");
    LastTipKey = QStringLiteral("nil");

    if (mainWindow) {
        const QScreen* screen = mainWindow->screen() ? mainWindow->screen()
                                                     : QGuiApplication::primaryScreen();
        // Without any screen a size of 1024 by 768 is assumed.
        const QSize area = screen ? screen->geometry().size() : QSize(1024, 768);
        // Home is 20 pixels from the right edge and 3 below the vertical middle. A window of 204
        // by 400 on a 1024 by 768 screen gets left 1024 - 204 - 20 = 800 and top 384 - 200 + 3 =
        // 187.
        HomeLeft = static_cast<quint16>(area.width() - mainWindow->width() - 20);
        mainWindow->move(HomeLeft, area.height() / 2 - mainWindow->height() / 2 + 3);
    }

    QStringList ads;
    // When ads.inf cannot be read, the previous sponsor list stays.
    if (ReadLines(AdsInfPath(), ads))
        AdsList = ads;
}

void SaveClientSettings()
{
    // Other settings read by LoadClientSettings are not written here, so changes to those globals
    // alone do not reach the file.
    orvik::IniFile channels(ChannelsIniPath());
    channels.writeBool("Settings", "Hint", AutoBuddyCheck);
    channels.writeBool("Settings", "UpdateTime", UpdateTime);
    channels.writeBool("Settings", "notiftyState", NotifyState);
}

QString SoundFileName(int number)
{
    // Guards the array index below; PlaySoundNo takes the empty name as nothing to play.
    if (number < 1 || number > 16)
        return {};
    return QString::fromLatin1(SoundFiles[number - 1]);
}

void PlaySoundNo(int number, bool noStop)
{
    // Checked on each call, so a change of SoundOn applies from the next sound on.
    if (!SoundOn)
        return;
    const QString file = SoundFileName(number);
    if (file.isEmpty())
        return;
    const QString path = orvik::FindIgnoringCase(ProgramFile(QStringLiteral("assets/sounds/") + file));
    if (!QFile::exists(path))
        return; // no fallback sound for a missing file
    platform::PlayWav(path, noStop);
}

void RunProgram(const QString& commandLine)
{
    // The namespace is needed: an unqualified call would find this function again and recurse
    // without end.
    platform::RunProgram(commandLine);
}

int GetColorDepth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // 0 means that there is no screen to ask.
    return screen ? screen->depth() : 0;
}

QString DateTimeToText(const QDateTime& when)
{
    // TextToDateTime parses this same pattern, so change both together. Milliseconds and the time
    // zone are not kept.
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime TextToDateTime(const QString& text)
{
    // Blanks around the text are tolerated; the rest must fit the pattern.
    return QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace hubdesk

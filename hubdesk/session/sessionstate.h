#pragma once
// The main client's session state: the program-wide globals every window and job of hubdesk
// shares, how they are loaded from the settings files at sign-on, reset for a new session and
// written back at shutdown, and the small routines all of hubdesk uses (sounds, program starts,
// the registry, the colour depth).
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QWidget;

namespace hubdesk {

class Tbuddy;

// Short texts hold at most this many characters.
constexpr qsizetype ShortTextLength = 255;
QString ShortText(const QString& text);

// The settings files of the program folder, and the shared one in the Windows folder.
inline constexpr const char* HubdeskIni = "hubdesk.ini";
QString ServersIniPath();
QString ChannelsIniPath();
QString AdsIdxPath();
QString AdsInfPath();

// Auto-away bookkeeping of the heartbeat.
struct TIdleInfo {
    quint32 IdleSeconds = 0;
    int LastCursorX = 0;
    int LastCursorY = 0;
    quint32 AwayAfter = 600;
    bool AutoAway = false;
};

// --- who is signed on ---
extern QString LoginName;
extern QString LoginPassword;   // scrambled form, short text
extern QString UserName;
extern QString UserEmail;
extern QString UserPhone;
extern QString UserPublicKey;
extern QString Partner;
extern QString ClientVersion;   // short text
extern QString LocalAddress;

// --- service hosts ---
extern QString ServiceHost;
extern QString NotesServer;
extern QString RegsServer;
extern QString IlsServer;
// Base address ("http://host:port") of the web server with the catalogues, ads and pages.
extern QString ContentHost;

// --- short texts from the settings ---
extern QString HomePage;
extern QString MailClient;
extern QString AddressBookClient;
extern QString AwayMessage;

// --- switches ---
extern bool SoundOn;
extern bool AutoBuddyCheck;
extern bool AutoNewsUpdate;
extern bool NewsAlertsOn;
extern bool QuickTips;
extern bool AllowRemotePlugins;
extern bool CloseOnReply;
extern bool SendOnEnter;
extern bool AolMode;
extern bool MailCheckEnabled;
extern bool UpdateTime;
extern bool NotifyState;
extern bool UseExistingMail;
extern bool ShowBackground;     // Channels.ini [Settings] Background, for the settings dialog
extern quint8 AnimSpeed;        // for the settings dialog

extern quint16 MailCheckInterval;  // minutes
extern quint16 KeepAliveInterval;  // minutes
extern quint8 HintInterval;        // minutes
extern quint8 ConnectionSpeed;

extern QString FavoritesFolder;
extern QString ProgramsFolder;
extern QString LastNewsUpdate;

// --- connection and jobs ---
extern bool Connected;
extern bool LoggedIn;
extern bool LoggingIn;
extern bool LoginRunning;
extern bool UpdateCheckPending;
extern bool AwayMode;
extern bool NewsDue;
extern bool NewsRunning;
extern bool ENotesFetchRunning;
extern bool MailCheckRunning;
extern bool Docking;
extern qint8 NavigateCount;

// --- heartbeat counters ---
extern quint16 MinuteTicks;
extern quint16 HintTicks;
extern qint32 MailCheckTicks;
extern qint32 RefreshTicks;
extern qint32 MinutesOnline;
extern quint8 BannerMinutes;
extern TIdleInfo IdleInfo;

// --- main window and buddy view ---
extern quint16 HomeLeft;
extern qint16 LastBuddyIndex;
extern Tbuddy* SelectedBuddy;
extern qint32 BuddyScrollTop;
extern quint8 MailCount;
extern quint8 BannerIndex;
extern QString LastTipKey;

// The sponsor list: the lines of ads\ads.inf.
extern QStringList AdsList;

// Loads servers.ini, Channels.ini, the Shell Folders, hubdesk.ini and ads.idx into the globals.
void LoadClientSettings();
// Starts the session state afresh at sign-on; mainWindow (may be null) is placed at its home.
void ResetSession(QWidget* mainWindow);
// The few settings the client writes on its own, at shutdown.
void SaveClientSettings();

// The lines of a text file (code page 1252) as a string list holds them: no empty line for the
// final break. False when the file cannot be read.
bool ReadLines(const QString& path, QStringList& lines);

// Plays sound 1..16 of assets/sounds when sounds are on; noStop drops the request while a
// sound plays.
void PlaySoundNo(int number, bool noStop = false);
// The file name of a numbered sound, empty for a number outside 1..16.
QString SoundFileName(int number);
// Starts a program from a Windows-style command line; the result is not looked at.
void RunProgram(const QString& commandLine);
// Bits per pixel of the screen.
int GetColorDepth();

// The date-time text form the settings files hold; an unreadable text gives an invalid value.
QString DateTimeToText(const QDateTime& when);
QDateTime TextToDateTime(const QString& text);

} // namespace hubdesk

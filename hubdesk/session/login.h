#pragma once
// The log-in with the service: StartLogin creates the job TRegisterUserThread1, which fetches
// the ads index, sends the log-in request, applies the answer on the user-interface thread and,
// when the service accepts the user, fetches the search-engine and portal-menu catalogues.
// LoginDone ends it on the user-interface thread.
#include "sessionhooks.h"
#include "workerjob.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace hubdesk {

// The values a log-in request sends, copied from the session when the job is created.
struct TLoginRequest {
    QString RegsServer;
    QString LoginName;
    QString LoginPassword; // scrambled form
    QString LocalAddress;
    QString UserPublicKey;
    int ConnectionSpeed = 0;
    QString ClientVersion;
};

// "http://<host>/login.asp?Login=...&Password=...&IPAddress=...&publickey=...&RASType=...
// &version=...", each value trimmed, none encoded on its own.
QString LoginUrl(const TLoginRequest& request);

// The answer of a reply file: its first line, or empty when the file is missing or blank, or
// when that line is longer than MaxAnswerBytes (no answer of the service is).
inline constexpr qsizetype MaxAnswerBytes = 4096;
QString ReadAnswer(const QString& path);

// The box texts of the log-in.
inline constexpr const char* MissingCredentialsText =
    "\rUnable to login your username or password missing";
inline constexpr const char* WrongPasswordText =
    "\rUnable to login to messaging service, your password may be incorrect.";

class TRegisterUserThread1 : public platform::WorkerJob {
    Q_OBJECT
public:
    // The one buddy to look up (at most 255 characters), empty for all.
    QString BuddyName;
    // The service's answer, read on this thread; final once the job has ended.
    QString Reply;

    // Copied from the session when the job is created, so the job never reads the session's
    // globals from its own thread.
    bool WasLoggedIn = false;
    TLoginRequest Request;
    QString ContentHost;
    QString Partner;
    QString ProgramFolder;
    quint64 Connection = 0; // the connection it was started for (ConnectionEpoch)
    decltype(SessionEventHooks::LookupBuddies) LookupBuddies;

protected:
    void Execute() override;
    // The end-of-thread handler: LoginDone.
    void OnTerminate() override;

private:
    QString contentUrl(const QString& file) const;
    // The buddies' addresses from the service, into the program folder's buddies.txt.
    void lookupBuddies();
    bool applyAnswer();
};

// The running log-in job, if any.
extern QPointer<TRegisterUserThread1> LoginThread;

// Starts a log-in (or, while logged in, a look-up of buddyName, all buddies when empty) unless
// one runs or the connection is down.
void StartLogin(const QString& buddyName);
void LoginDone(TRegisterUserThread1* job);
// What a successful log-in starts last: the eNote fetch, set by the main window. Returns the
// previous one.
std::function<void()> SetFetchENotesHook(std::function<void()> hook);

// Shutdown: the running job is told to stop and not waited for; its LoginDone starts nothing.
void StopLoginJob();
// The session ended: the running job is told to stop and none of its answers reach a window or
// the session state any more.
void AbandonLoginJob();

} // namespace hubdesk

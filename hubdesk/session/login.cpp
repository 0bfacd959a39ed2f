/*
 * Logs the user in with a background job and carries its outcome back into the session state.
 * StartLogin copies the settings into the job, so the worker never reads globals that may change
 * meanwhile. Execute downloads the files and the answer, and hands changes of state and window to
 * the user-interface thread through Synchronize. When the job ends, OnTerminate calls LoginDone,
 * which clears the running flags and starts what depends on a successful log-in. The connection
 * number stored at the start lets both applyAnswer and LoginDone recognise an answer that belongs
 * to a connection already lost.
 */
#include "login.h"

#include "connection.h"
#include "mainwindowview.h"
#include "servicerequests.h"
#include "sessionhooks.h"
#include "sessionstate.h"

#include "ansi.h"
#include "folders.h"
#include "messagebox.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace hubdesk {

// Does not own the job, which frees itself when it ends; the QPointer then turns null by itself.
QPointer<TRegisterUserThread1> LoginThread;

namespace {

QString Caption()
{
    return QStringLiteral("ORVIK\u00AE");
}

} // namespace

// StartLogin refuses blank credentials by the same trimming, so a job it starts never sends an
// empty name or password.
QString LoginUrl(const TLoginRequest& request)
{
    return QStringLiteral("http://") + request.RegsServer.trimmed()
           + QStringLiteral("/login.asp?Login=") + request.LoginName.trimmed()
           + QStringLiteral("&Password=") + request.LoginPassword.trimmed()
           + QStringLiteral("&IPAddress=") + request.LocalAddress.trimmed()
           + QStringLiteral("&publickey=") + request.UserPublicKey.trimmed()
           + QStringLiteral("&RASType=") + QString::number(request.ConnectionSpeed)
           + QStringLiteral("&version=") + request.ClientVersion.trimmed();
}

// Gives the first line of the saved reply, or an empty text when the file cannot be opened, is
// blank or has an overlong first line. For success followed by CR LF and more text the result is
// success; a reply that begins with a line break gives an empty answer.
QString ReadAnswer(const QString& path)
{
    QFile file(orvik::FindIgnoringCase(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The answer is a word: the rest of a large reply is never read.
    const QString text = orvik::Ansi::decode(file.read(MaxAnswerBytes + 1));
    if (text.trimmed().isEmpty())
        return {};
    // A line ends at CR LF, LF or a lone CR.
    qsizetype end = 0;
    while (end < text.size() && text.at(end) != '\r' && text.at(end) != '\n')
        ++end;
    // One byte more than the limit was read so that this can tell the cases apart. With a limit of
    // 4, four characters and a CR pass, while five characters without a line end are refused.
    if (end > MaxAnswerBytes)
        return {};
    return text.left(end);
}

QString TRegisterUserThread1::contentUrl(const QString& file) const
{
    QString host = ContentHost.trimmed();
    // Takes off every trailing slash, so a host ending in two of them still gets just one before
    // images.
    while (host.endsWith('/'))
        host.chop(1);
    return host + QStringLiteral("/images/") + Partner + '/' + file;
}

void TRegisterUserThread1::lookupBuddies()
{
    // The hook may be unset. It gets a way to run calls on the user-interface thread and the stop
    // flag, so a long look-up can end early.
    if (LookupBuddies)
        LookupBuddies(BuddyName,
                      [this](const std::function<void()>& call) { return Synchronize(call); },
                      &stopFlag());
}

// A stop request is checked after each step up to the answer. An early return leaves Reply empty,
// which LoginDone takes as no log-in.
void TRegisterUserThread1::Execute()
{
    if (WasLoggedIn) {
        // Already logged in: the job only looks the buddies up again.
        Reply = QStringLiteral("success");
        lookupBuddies();
        return;
    }
    try {
        const bool started = Synchronize([] {
            LoggingIn = true;
            if (MainWindowView* view = Form1View()) {
                view->LockMainWindow();
                view->UpdateStatusLine();
            }
        });
        // When the call could not be made, the state was never set to logging in and the job must
        // not go on.
        if (!started || stopRequested())
            return;

        const QString adsIdx = orvik::JoinPath(ProgramFolder, QStringLiteral("ads/ads.idx"));
        orvik::ForceFolders(QFileInfo(adsIdx).path());
        // The result is not examined: a log-in goes ahead without a fresh ads index.
        DownloadToFileEncoded(contentUrl(QStringLiteral("ads.idx")), adsIdx, &stopFlag());
        if (stopRequested())
            return;

        const QString logon = orvik::JoinPath(ProgramFolder, QStringLiteral("logon.htm"));
        DownloadToFileEncoded(LoginUrl(Request), logon, &stopFlag());
        if (stopRequested())
            return;
        // Kept in the job because LoginDone reads it again after the thread has ended.
        Reply = ReadAnswer(logon);

        bool accepted = false;
        // The local flag can be captured by reference because Synchronize returns only after the
        // call. Any answer but an accepted success ends the job here, before buddies, engines and
        // channels.
        if (!Synchronize([this, &accepted] { accepted = applyAnswer(); }) || !accepted)
            return;

        lookupBuddies();
        DownloadToFileEncoded(contentUrl(QStringLiteral("engines.inf")),
                              orvik::JoinPath(ProgramFolder, QStringLiteral("engines.inf")), &stopFlag());
        DownloadToFileEncoded(contentUrl(QStringLiteral("channels.inf")),
                              orvik::JoinPath(ProgramFolder, QStringLiteral("channels.inf")), &stopFlag());
    } catch (const std::exception&) {
        // The flags belong to the user-interface thread, so even the failure path changes them
        // there.
        Synchronize([] {
            LoggedIn = false;
            LoggingIn = false;
        });
    }
}

// On the user-interface thread, while the job waits. True when the user is now logged in.
bool TRegisterUserThread1::applyAnswer()
{
    MainWindowView* view = Form1View();
    if (!view)
        return false;
    // The connection this request went out on has gone down meanwhile: its "success" counts
    // for nothing, as if no answer had come.
    if (Reply == QLatin1String("success") && Connection != ConnectionEpoch())
        Reply.clear();

    if (Reply == QLatin1String("success")) {
        LoggedIn = true;
        view->UnlockMainWindow(); // heartbeat on, ticker shown
        view->UpdateStatusLine();
        // For the name alice the text becomes WELCOME, a CR and ALICE! on the next line.
        view->SetChannelName((QStringLiteral("Welcome \r") + Request.LoginName + '!').toUpper());
        return true;
    }
    LoggedIn = false;
    if (Reply == QLatin1String("disabled")) {
        view->SetChannelName(QStringLiteral("Your Orvik has been disabled.").toUpper());
        view->SetStatusText(QStringLiteral("Disabled"));
    } else {
        // Reached for an empty answer, an unknown word and nil alike; for nil, LoginDone adds the
        // wrong-password box.
        view->SetChannelName(QStringLiteral("NO SERVICE"));
        view->SetStatusColor(ButtonShadowGrey());
        view->SetStatusText(QStringLiteral("NO SERVICE"));
    }
    return false;
}

void TRegisterUserThread1::OnTerminate()
{
    LoginDone(this);
}

namespace {
std::function<void()> g_fetchENotes;
} // namespace

// Swaps the hooks and returns the previous one, so a caller can restore it later.
std::function<void()> SetFetchENotesHook(std::function<void()> hook)
{
    std::swap(g_fetchENotes, hook);
    return hook;
}

void StartLogin(const QString& buddyName)
{
    if (!Connected)
        return;
    if (LoginName.trimmed().isEmpty() || LoginPassword.trimmed().isEmpty()) {
        platform::MessageBox(QString::fromLatin1(MissingCredentialsText), Caption(),
                             platform::BoxKind::Error, platform::BoxButtons::Ok);
        return;
    }
    // Tests LoginRunning rather than LoggingIn, because NetworkDown clears the latter while the
    // old job may still be running.
    if (LoginRunning)
        return;
    LoginRunning = true;

    auto* job = new TRegisterUserThread1;
    job->BuddyName = buddyName.left(ShortTextLength);
    // Decides what the job does: with true it skips the request and only looks the buddies up.
    job->WasLoggedIn = LoggedIn;
    job->Request.RegsServer = RegsServer;
    job->Request.LoginName = LoginName;
    job->Request.LoginPassword = LoginPassword;
    job->Request.LocalAddress = LocalAddress;
    job->Request.UserPublicKey = UserPublicKey;
    job->Request.ConnectionSpeed = ConnectionSpeed;
    job->Request.ClientVersion = ClientVersion;
    job->ContentHost = ContentHost;
    job->Partner = Partner;
    job->ProgramFolder = orvik::GetExeDir();
    job->Connection = ConnectionEpoch();
    job->LookupBuddies = SessionHooks().LookupBuddies;
    // A job of an ended session changes nothing of a later one.
    job->bindTo(CurrentSession());
    job->setFreeOnTerminate(true);
    // Must be set before the start; afterwards the job may end and delete itself at any time.
    LoginThread = job;
    job->start();
}

void LoginDone(TRegisterUserThread1* job)
{
    // Done here for every outcome, so the early returns in Execute need no clean-up of their own.
    LoginRunning = false;
    LoggingIn = false;
    // A newer job may already be registered, and its pointer must stay.
    if (LoginThread == job)
        LoginThread = nullptr;
    if (MainWindowView* view = Form1View())
        view->UpdateStatusLine();

    if (job->Reply == QLatin1String("nil")) {
        platform::MessageBeep();
        platform::MessageBox(QString::fromLatin1(WrongPasswordText), Caption(),
                             platform::BoxKind::Error, platform::BoxButtons::Ok);
    }

    // For a pure look-up this is the only check of the connection, since such a job never goes
    // through applyAnswer.
    const bool sameConnection = job->Connection == ConnectionEpoch();
    if (job->Reply == QLatin1String("success") && !job->stopRequested() && sameConnection) {
        if (UpdateCheckPending) {
            // Cleared before the job starts, so later look-ups skip it until NetworkDown sets it
            // again.
            UpdateCheckPending = false;
            // The remote-update job: ads refresh, then the version check.
            if (SessionHooks().StartRemoteUpdate)
                SessionHooks().StartRemoteUpdate();
        }
        if (SessionHooks().ConnectDirectBuddies)
            SessionHooks().ConnectDirectBuddies();
        if (SessionHooks().ConnectLookedUpBuddies)
            SessionHooks().ConnectLookedUpBuddies();
        if (g_fetchENotes)
            g_fetchENotes();
    }

    // The connection went down while the job ran and has come up again: that connection-up
    // found this job running and started none, so its log-in starts now.
    if (!sameConnection && Connected && !LoggedIn && !job->stopRequested())
        StartLogin(job->BuddyName);
}

// Only asks; the job ends at its next check. LoginDone then runs no follow-up and starts no
// replacement for it.
void StopLoginJob()
{
    if (LoginThread)
        LoginThread->requestStop();
}

void AbandonLoginJob()
{
    if (LoginThread)
        LoginThread->abandon();
    LoginThread = nullptr;
}

} // namespace hubdesk

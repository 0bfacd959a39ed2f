#pragma once
// The POP3 mail check: a job counts the waiting messages of every account in mail.inf, compares
// them with the counts of the last check (status.inf), collects the senders and subjects of
// accounts with new mail (headers.inf) and reports "YOU HAVE MAIL!". A refused log-in asks the
// user through the logon dialog and tries again for as long as the user answers "&Ok".
#include "workerjob.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace hubdesk {

class TMailAuthenticateForm;

// What the check's POP3 steps may take each; tests shorten it.
int SetMailStepTimeout(int ms);
// What one whole check may take, every account and header included, not counting the time the
// logon dialog waits for the user: a server that keeps answering slowly cannot hold the check
// (and with it every later one) for ever. Tests shorten it.
inline constexpr int MailCheckDeadlineMs = 5 * 60 * 1000;
int SetMailCheckDeadline(int ms);

// The headers.inf line of one message: the sender (a quoted name without its address, else the
// text before " <"), ";", the subject ("(no subject)" when empty).
QString MailHeaderLine(const QString& from, const QString& subject);

// Shows the logon dialog modally and returns its result (1 for "&Ok"); tests answer it
// themselves. Returns the previous one (empty: the real modal loop).
using MailLoginAsker = std::function<int(TMailAuthenticateForm& form)>;
MailLoginAsker SetMailLoginAsker(MailLoginAsker asker);

class TMailCheck : public platform::WorkerJob {
    Q_OBJECT
public:
    TMailCheck();

    // Started by the user: status texts and the warning about missing accounts.
    bool Manual = false;
    // Copied from the session when the job is made.
    QString UserLogin;

    // The account being checked.
    QString Login;
    QString Host;
    int Port = 110;
    QString Password;
    bool NewMail = false;
    QStringList Accounts;
    QStringList Headers;
    int AccountIndex = 0;
    bool CollectHeaders = false;
    bool PlaySound = false;

protected:
    void Execute() override;
    void OnTerminate() override; // MailCheckDone

private:
    enum class Outcome { Done, LoginRefused };
    // Unsaved: "&Ok", but mail.inf could not be written; Login and Password hold what was typed.
    enum class LoginAnswer { Cancel, Saved, Unsaved };
    void CheckAccount(int index);
    Outcome CheckMailbox();
    // AskMailLogin with the time the user takes added to the deadline.
    LoginAnswer AskMailLoginInTime();
    LoginAnswer AskMailLogin();
    void MailCheckDone();
    QString MailFile(const char* name) const;

    QString m_lastReply;
    int m_stepTimeoutMs;
    int m_deadlineMs;
    QDeadlineTimer m_deadline;
};

// The main window's operation: starts a check unless one runs or the connection is down.
void StartMailCheck(bool manual);
// At the end of the session: tells a running check to stop, without waiting for it.
void StopMailCheck();
// The running check, if any (TForm1.MailCheck).
TMailCheck* RunningMailCheck();

} // namespace hubdesk

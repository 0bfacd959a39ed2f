/*
 * Checks POP3 mailboxes on a worker job. StartMailCheck fills the job's fields and starts it;
 * Execute then takes the accounts in turn through CheckAccount, which reads the account, logs in,
 * compares the message count with the stored one and may collect header lines. Whatever touches a
 * window goes through Synchronize, while the closing report comes from OnTerminate. One deadline
 * covers the whole run, and MailCheckRunning lets in one check at a time until MailCheckDone or
 * StopMailCheck clears it.
 */
#include "mailcheck.h"

#include "mailauthenticate.h"
#include "mailhooks.h"

#include "alerts/alertwindow.h"

#include "session/mainwindowview.h"
#include "session/sessionstate.h"

#include "ansi.h"
#include "folders.h"
#include "inifile.h"
#include "mailinf.h"
#include "messagebox.h"
#include "pop3client.h"
#include "pop3reply.h"
#include "splitlines.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>

#include <atomic>

namespace hubdesk {

namespace {

// Both limits are copied when a job is constructed, so changing them affects later checks and not
// one already running.
std::atomic<int> StepTimeoutMs{20000};
std::atomic<int> CheckDeadlineMs{MailCheckDeadlineMs};
QPointer<TMailCheck> Running;

MailLoginAsker& Asker()
{
    static MailLoginAsker asker;
    return asker;
}

} // namespace

int SetMailStepTimeout(int ms)
{
    return StepTimeoutMs.exchange(ms);
}

int SetMailCheckDeadline(int ms)
{
    return CheckDeadlineMs.exchange(ms);
}

// The exchange hands back the former asker, so a caller can put it back afterwards.
MailLoginAsker SetMailLoginAsker(MailLoginAsker asker)
{
    return std::exchange(Asker(), std::move(asker));
}

QString MailHeaderLine(const QString& from, const QString& subject)
{
    // For example, "Ann Lee" <ann> in quotes loses its first quote and is cut at the next quote,
    // space and "<", leaving Ann Lee. Unquoted Ann <ann> is cut at the space and gives Ann. A bare
    // <ann> has no space before the bracket and stays whole.
    QString sender = from.trimmed();
    if (sender.startsWith('"')) {
        sender.remove(0, 1);
        const qsizetype end = sender.indexOf(QLatin1String("\" <"));
        if (end >= 0)
            sender.truncate(end);
    }
    const qsizetype address = sender.indexOf(QLatin1String(" <"));
    if (address >= 0)
        sender.truncate(address);
    QString text = subject.trimmed();
    if (text.isEmpty())
        text = QStringLiteral("(no subject)");
    return sender + ';' + text;
}

TMailCheck::TMailCheck()
    : m_stepTimeoutMs(StepTimeoutMs.load()), m_deadlineMs(CheckDeadlineMs.load())
{
}

QString TMailCheck::MailFile(const char* name) const
{
    return orvik::JoinPath(orvik::UserFolder(UserLogin), QStringLiteral("mail"), QString::fromLatin1(name));
}

void TMailCheck::Execute()
{
    NewMail = false;
    // The time starts to run here and not in the constructor, so a wait before the thread starts
    // costs nothing.
    m_deadline = QDeadlineTimer(m_deadlineMs);
    const orvik::IniFile settings(QString::fromLatin1(HubdeskIni));
    CollectHeaders = settings.readBool(QStringLiteral("Mail"), QStringLiteral("3"), false);
    PlaySound = settings.readBool(QStringLiteral("Mail"), QStringLiteral("4"), false);

    // The earlier list is removed before the first account is contacted, so its headers do not
    // pass for results of this check while it runs.
    QFile::remove(orvik::FindIgnoringCase(MailFile("headers.inf")));
    Accounts = orvik::MailInf(orvik::MailAccountFile(UserLogin)).Accounts();
    Headers.clear();
    for (int i = 0; i < Accounts.size() && !stopRequested() && !m_deadline.hasExpired(); ++i)
        CheckAccount(i);

    orvik::WriteTextLines(orvik::FindIgnoringCase(MailFile("headers.inf")), Headers);
}

void TMailCheck::CheckAccount(int index)
{
    AccountIndex = index;
    // Asked again after every "&Ok", until the user cancels or the account is checked.
    while (!stopRequested()) {
        // Read afresh on each pass, because the dialog may just have written a new login and
        // password to the file.
        const orvik::MailAccount account = orvik::MailInf(orvik::MailAccountFile(UserLogin)).Read(Accounts.at(index));
        Login = account.Login;
        Host = account.Pop;
        Port = account.PopPort;
        Password = account.Password;
        // An account lacking either value skips the server and goes straight to the dialog.
        const bool complete = !Login.trimmed().isEmpty() && !Password.trimmed().isEmpty();
        if (complete && CheckMailbox() != Outcome::LoginRefused)
            return;
        switch (AskMailLoginInTime()) {
        case LoginAnswer::Cancel:
            return;
        case LoginAnswer::Saved:
            // Goes on with the while loop, whose next pass reads the saved values back.
            continue;
        case LoginAnswer::Unsaved:
            // The file still holds the old values: the typed ones are tried once, as typed.
            CheckMailbox();
            return;
        }
    }
}

TMailCheck::LoginAnswer TMailCheck::AskMailLoginInTime()
{
    // With 60 seconds left and a user who takes 40 to answer, the deadline moves 40 seconds on,
    // and 60 are still left for the server.
    QElapsedTimer asking;
    asking.start();
    const LoginAnswer answer = AskMailLogin();
    m_deadline += asking.elapsed();
    return answer;
}

TMailCheck::Outcome TMailCheck::CheckMailbox()
{
    platform::Pop3Account account;
    account.Host = Host;
    account.Port = Port;
    account.User = orvik::Ansi::encode(Login);
    account.Password = orvik::Ansi::encode(Password);
    account.StepTimeoutMs = m_stepTimeoutMs;
    account.Deadline = m_deadline;
    // A login, password or host that could change what goes on the wire is never sent.
    if (!platform::IsPlainHostName(Host) || !platform::IsSafeCredential(account.User)
        || !platform::IsSafeCredential(account.Password))
        return Outcome::Done;

    if (Manual) {
        const QString text = (QStringLiteral("CHECKING \r") + Login).toUpper();
        Synchronize([text] {
            if (MainWindowView* view = Form1View())
                view->SetChannelName(text);
        });
    }

    // The session gets the stop flag besides the step limit and the deadline, as a stop request
    // must also reach it during network work.
    platform::Pop3Session session(account, &stopFlag());
    const std::optional<quint32> count = session.Stat();
    m_lastReply = session.lastReply();
    // Just a refused login leads back to the dialog; other failures end this account quietly and
    // leave its stored count untouched.
    if (!count)
        return session.error() == platform::Pop3Error::LoginRefused ? Outcome::LoginRefused : Outcome::Done;

    orvik::IniFile status(MailFile("status.inf"));
    // Login and host together form the key, so equal login names on different servers keep
    // separate counts.
    const QString key = Login + '.' + Host;
    // Counts go up to 32 bits, past what an ini integer holds.
    bool known = false;
    // A missing or unreadable count becomes 0, so on a first check one waiting message is enough
    // to count as new mail.
    qint64 old = status.readString(QStringLiteral("status"), key).toLongLong(&known);
    if (!known)
        old = 0;
    // Stored before the comparison so that a fall is recorded too: with 5 stored and 2 waiting, 2
    // is written and nothing is reported, and a later count of 3 is new mail again.
    status.writeString(QStringLiteral("status"), key, QString::number(*count));
    if (old >= qint64(*count))
        return Outcome::Done;
    NewMail = true;
    if (!CollectHeaders)
        return Outcome::Done;
    // The alert shows no more than MaxMailLines in all: more would only be fetched and stored.
    for (quint32 n = 1; n <= *count && Headers.size() < MaxMailLines && !stopRequested(); ++n) {
        // Numbering starts at 1 and takes in old messages too, not just those above the stored
        // count.
        const std::optional<QByteArray> block = session.Top(n);
        if (!block)
            break; // this account's check ends here
        const auto fields = platform::pop3::ParseHeaderBlock(*block);
        if (!fields)
            break;
        Headers << MailHeaderLine(orvik::Ansi::decode(fields->From), orvik::Ansi::decode(fields->Subject));
        // At the largest 32-bit number the increment would wrap to 0 and the loop condition would
        // hold again.
        if (n == 0xFFFFFFFFu)
            break;
    }
    return Outcome::Done;
}

TMailCheck::LoginAnswer TMailCheck::AskMailLogin()
{
    // Stays Cancel when the dialog ends with any result but 1.
    LoginAnswer answer = LoginAnswer::Cancel;
    const QString section = Accounts.at(AccountIndex);
    const QString file = orvik::MailAccountFile(UserLogin);
    const QString host = Host;
    const QString login = Login;
    const QString caption = (QStringLiteral("Message ") + m_lastReply).trimmed();
    QString typedLogin, typedPassword;
    // The form must be created and used on the user-interface thread. The closure writes to locals
    // of this function by reference, and they are read right after the call, so this depends on
    // Synchronize returning only once the closure has run.
    Synchronize([&] {
        TMailAuthenticateForm form;
        form.Edit1->setText(host);
        form.Edit2->setText(login);
        form.Edit3->clear();
        form.setWindowTitle(caption);
        // A set asker replaces the modal loop; otherwise the value of exec is dropped and the
        // form's own Result decides.
        const int result = Asker() ? Asker()(form) : (form.exec(), form.Result);
        if (result != 1)
            return;
        typedLogin = form.Edit2->text().trimmed();
        typedPassword = form.Edit3->text().trimmed();
        orvik::MailInf inf(file);
        // Both keys in one write: the file never pairs the new name with the old password.
        if (inf.WriteEntries({{section, QStringLiteral("login"), typedLogin},
                              orvik::MailInf::PasswordEntry(section, typedPassword)})) {
            answer = LoginAnswer::Saved;
            return;
        }
        platform::MessageBox(orvik::IniWriteErrorText(inf.path()), QStringLiteral("Orvik"), platform::BoxKind::Error,
                             platform::BoxButtons::Ok);
        answer = LoginAnswer::Unsaved;
    });
    // After a successful save the fields stay as they are, since CheckAccount reads the file
    // again; here the typed values exist nowhere else.
    if (answer == LoginAnswer::Unsaved) {
        Login = typedLogin;
        Password = typedPassword;
    }
    return answer;
}

void TMailCheck::OnTerminate()
{
    MailCheckDone();
}

void TMailCheck::MailCheckDone()
{
    if (MainWindowView* view = Form1View()) {
        if (NewMail) {
            view->SetChannelName(QStringLiteral("YOU HAVE MAIL!"));
            if (PlaySound)
                PlaySoundNo(16);
            if (CollectHeaders && MailHooks().ShowMailAlert)
                MailHooks().ShowMailAlert();
        } else if (Manual) {
            view->SetChannelName(QStringLiteral("NO MAIL"));
        }
    }
    if (Accounts.isEmpty() && Manual)
        platform::MessageBox(
            QStringLiteral("\rYour mail account is not configured. Click Setup to configure your mail account."),
            QStringLiteral("Orvik"), platform::BoxKind::Warning, platform::BoxButtons::Ok);
    // Cleared last, so no second check can start while the warning box above is still open.
    MailCheckRunning = false;
}

void StartMailCheck(bool manual)
{
    if (MailCheckRunning || !Connected)
        return;
    // The fields are set before start, because the worker reads them without a lock. The job frees
    // itself when it ends, and Running, being a QPointer, then becomes null by itself.
    auto* job = new TMailCheck;
    job->Manual = manual;
    job->UserLogin = LoginName;
    Running = job;
    MailCheckRunning = true;
    MailCount = 0;
    job->setFreeOnTerminate(true);
    job->bindTo(CurrentSession());
    job->start();
}

void StopMailCheck()
{
    if (Running)
        Running->abandon();
    // The job's own end is skipped now; a later session may check again.
    MailCheckRunning = false;
}

TMailCheck* RunningMailCheck()
{
    return Running.data();
}

} // namespace hubdesk

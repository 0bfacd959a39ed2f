/*
 * Sets up the signed-on session that the mail tests share and undoes its global parts afterwards.
 * The constructor makes ann's mail folder, turns on both mail switches and puts in recorders for
 * the alert and the logon dialog. A test then adds accounts, queues answers in loginAnswers and
 * calls check, which runs the event loop until the check is over. The results are read back from
 * the files and from the recorded view calls.
 */
#include "mailfixture.h"

#include "services/mailhooks.h"

#include "session/sessionstate.h"

#include "mailinf.h"
#include "scramble.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

using namespace hubdesk;

MailCheckTest::MailCheckTest()
{
    LoginName = "ann";
    Connected = true;
    SoundOn = true;
    QDir().mkpath(dirs.windowsFile("my friends/ann/mail"));
    dirs.writeWindowsFile("hubdesk.ini", "[Mail]\r\n3=1\r\n4=1\r\n");
    dirs.writeProgramFile("assets/sounds/" + SoundFileName(16), "RIFF");
    MailHooks().ShowMailAlert = [this] { ++alerts; };
    m_previousAsker = SetMailLoginAsker([this](TMailAuthenticateForm& form) {
        loginsShown.append({form.windowTitle(), form.Edit1->text(), form.Edit2->text(), form.Edit3->text()});
        if (loginAnswers.isEmpty()) {
            ADD_FAILURE() << "an unexpected logon dialog";
            // Answering as "&Cancel" lets the check go on to its end, so an unexpected dialog
            // fails the test without hanging it.
            return 0;
        }
        const LoginAnswer a = loginAnswers.takeFirst();
        form.Edit2->setText(a.user);
        form.Edit3->setText(a.password);
        return a.result;
    });
    m_previousTimeout = SetMailStepTimeout(5000);
}

MailCheckTest::~MailCheckTest()
{
    // The hooks reset below capture this object, so a check still running has to finish first.
    EXPECT_TRUE(QTest::qWaitFor([] { return !MailCheckRunning; }, 30000)) << "a mail check still runs";
    EXPECT_TRUE(loginAnswers.isEmpty()) << "logon answers left over";
    SetMailLoginAsker(m_previousAsker);
    SetMailStepTimeout(m_previousTimeout);
    MailHooks().ShowMailAlert = nullptr;
}

void MailCheckTest::addAccount(const QString& section, const QString& host, int port, const QString& login,
                               const QString& password)
{
    orvik::MailInf inf(orvik::MailAccountFile("ann"));
    ASSERT_TRUE(inf.WriteKey(section, "POP", host));
    ASSERT_TRUE(inf.WriteKey(section, "POPport", QString::number(port)));
    ASSERT_TRUE(inf.WriteKey(section, "Login", login));
    if (!password.isEmpty()) {
        ASSERT_TRUE(inf.WritePassword(section, password));
    }
}

bool MailCheckTest::check(bool manual)
{
    // Drops the texts of earlier checks, so that channelTexts() reports this one alone.
    view.calls.clear();
    StartMailCheck(manual);
    return QTest::qWaitFor([] { return !MailCheckRunning; }, 60000);
}

QByteArray MailCheckTest::statusInf() const
{
    return SuiteDirs::readFile(dirs.windowsFile("my friends/ann/mail/status.inf"));
}

QByteArray MailCheckTest::headersInf() const
{
    return SuiteDirs::readFile(dirs.windowsFile("my friends/ann/mail/headers.inf"));
}

QString MailCheckTest::mailInf() const
{
    return orvik::MailAccountFile("ann");
}

QStringList MailCheckTest::channelTexts() const
{
    QStringList texts;
    for (const QString& call : view.calls)
        if (call.startsWith("ChnName "))
            texts << call.mid(8);
    // The prefix "ChnName " is 8 characters long, so mid(8) leaves just the text.
    return texts;
}

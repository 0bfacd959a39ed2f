#pragma once
// A signed-on, connected session for the mail check: ann's mail folder, hubdesk.ini's mail
// switches, recorders for sounds and the alert, and a scripted logon dialog.
#include "../../session/tests/sessionfakes.h"

#include "services/mailauthenticate.h"
#include "services/mailcheck.h"

#include "recorders.h"
#include "scriptedboxes.h"

#include <QList>
#include <QString>

class MailCheckTest : public SessionTest {
protected:
    MailCheckTest();
    ~MailCheckTest() override;

    // One account section of ann's mail.inf, appended; password stored scrambled unless empty.
    void addAccount(const QString& section, const QString& host, int port, const QString& login,
                    const QString& password);
    // Starts a check and waits (bounded) for its end; false when it did not end.
    bool check(bool manual);

    QByteArray statusInf() const;
    QByteArray headersInf() const;
    QString mailInf() const;

    // What the logon dialog is answered with, in turn; and what it showed each time.
    struct LoginAnswer {
        int result = 0;
        QString user = {};
        QString password = {};
    };
    struct LoginShown {
        QString caption, host, user, password;
    };
    QList<LoginAnswer> loginAnswers;
    QList<LoginShown> loginsShown;

    int alerts = 0;
    platform::SoundRecorder sounds;
    // The channel label's texts from the check, in order.
    QStringList channelTexts() const;

private:
    hubdesk::MailLoginAsker m_previousAsker;
    int m_previousTimeout;
};

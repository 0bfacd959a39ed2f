#pragma once
// The send pipeline of a chat window: TSendText takes the input box's text, has it translated
// by the service when the window's Translation menu names a language pair, and delivers it as
// a "chat", "conference" or "conferencehost" line (or, in a chat room, through the room hook).
#include "workerjob.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

namespace hubdesk {

class TForm14;

// The translation service's fixed request number ("doit"): translation.inf [provider] doit.
inline constexpr const char* DefaultTranslateCode = "417";
// A translation reply is read up to this many bytes.
inline constexpr qint64 TranslationReplyLimit = 16 * 1024;

QString TranslationInfPath();

// The /translate.asp request: every value percent-encoded in full, as code page 1252 bytes.
QString TranslationUrl(const QString& server, const QString& text, const QString& langCode,
                       const QString& code, const QString& loginName);
// Every byte but letters, digits and "-_.~" as %XX.
QString EncodeQueryValue(const QString& value);

class TSendText : public platform::WorkerJob {
    Q_OBJECT
public:
    // Taken on the user-interface thread when the job is made.
    explicit TSendText(TForm14* form);

    QString Text;
    int LangIndex = 0;
    QString LangCode;
    QString Kind;
    QString PlainText;
    QByteArray Rtf;
    QByteArray EchoRtf;
    QPointer<TForm14> Form;
    QByteArray EchoText;

    // Session values the job reads, copied when it is made.
    QString LoginNameCopy;
    QString ServerCopy;
    QString CodeCopy;
    QString TempFolder;

protected:
    void Execute() override;
    void OnTerminate() override;

private:
    void TakeInputText();
    bool SendRoomText();
    void ShowSentText();
    void DeliverChatText();
    QString Translate();
};

} // namespace hubdesk

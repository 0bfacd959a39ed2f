/*
 * Sends the text typed in a chat window without holding up that window. Button1Click refuses text
 * the peer line cannot carry, marks the window as sending and starts a TSendText. Its Execute does
 * the slow translation itself and goes through Synchronize for each step that touches the window:
 * take the input, try the chat room, show the echo, deliver. OnTerminate then hands the window
 * back through SendDone. The window may close between two steps, so each step asks openForm again.
 * The menu code here supplies the language index and code a job starts with.
 */
#include "sendtext.h"

#include "chattexts.h"
#include "chatwindows.h"
#include "tform14.h"

#include "session/servicerequests.h"
#include "session/sessionstate.h"

#include "ansi.h"
#include "folders.h"
#include "inifile.h"
#include "messagebox.h"
#include "titles.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>

namespace hubdesk {
namespace {

constexpr const char* kTooLong = "\rThis text is too long to send. Please shorten it, then retry.";

// The text a chat line carries: the sender's name in, fit for the peer line.
QByteArray peerRtfOf(const QByteArray& inputRtf, const QString& loginName)
{
    // Execute applies the same three steps in the same order to an untranslated text, so the
    // length Button1Click measures is that of the line sent later.
    return EscapeRtfForPeerLine(InsertSenderName(TrimRtf(inputRtf), loginName));
}

} // namespace

// The window while it is open; a window closed during the send is skipped.
static TForm14* openForm(const QPointer<TForm14>& form)
{
    // The pointer reads null once the window is deleted; Closed covers a window that still exists.
    TForm14* f = form.data();
    return f && !f->Closed ? f : nullptr;
}

QString TranslationInfPath()
{
    return orvik::FindIgnoringCase(orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("translation.inf")));
}

QString EncodeQueryValue(const QString& value)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (char c : orvik::Ansi::encode(value)) {
        // Bytes from 0x80 up may be negative as plain char, which would make the shift below index
        // before the table. As unsigned, 0xEF gives hex[14] and hex[15], so "ï" becomes %EF.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '_'
            || b == '.' || b == '~') {
            out += QChar(b);
        } else {
            out += '%';
            out += QChar(hex[b >> 4]);
            out += QChar(hex[b & 0xF]);
        }
    }
    return out;
}

QString TranslationUrl(const QString& server, const QString& text, const QString& langCode,
                       const QString& code, const QString& loginName)
{
    // Only the values are encoded, the server goes in as it stands. An "&" in the text becomes %26
    // and so cannot start another parameter.
    return server + QStringLiteral("/translate.asp?urltext=") + EncodeQueryValue(text) + QStringLiteral("&lp=")
           + EncodeQueryValue(langCode) + QStringLiteral("&doit=") + EncodeQueryValue(code)
           + QStringLiteral("&userID=") + EncodeQueryValue(loginName);
}

// ---- the window's side ----

void TForm14::Button1Click()
{
    if (memo3->toPlainText().isEmpty() || Sending)
        return;
    // A line the peer link cannot carry is never started: the text stays for shortening.
    if (!FitsChatLine(peerRtfOf(memo3->StreamOut(), LoginName))) {
        platform::MessageBox(QString::fromLatin1(kTooLong), orvik::ClientTitle, platform::BoxKind::Warning,
                             platform::BoxButtons::Ok, this);
        return;
    }
    Button1->setEnabled(false);
    StopFlashing();
    // Set before the job starts, so a second click during a slow translation returns at the top
    // instead of starting another job.
    Sending = true;
    Timer2->start();
    auto* job = new TSendText(this);
    job->LangCode = TranslationCode(TranslationIndex);
    job->LangIndex = TranslationIndex;
    job->setFreeOnTerminate(true);
    job->bindTo(this);
    // Nothing may use job after this line: it frees itself when it ends, which can happen at once.
    job->start();
}

void TForm14::SendDone()
{
    // Called from OnTerminate rather than from Execute, whose early returns would otherwise each
    // have to release the window.
    Sending = false;
    Timer2->stop();
    Image1->show();
    memo3->setFocus();
    memo3Change();
}

QList<QAction*> TForm14::TranslationEntries() const
{
    // Separators are actions too, so an index counts them. With two pairs of one group, 0 is
    // "none", 1 a separator, 2 and 3 the pairs.
    return TranslationMenu->actions();
}

QString TForm14::TranslationCode(int index) const
{
    const QList<QAction*> items = TranslationEntries();
    if (index < 0 || index >= items.size())
        return QString();
    return items.at(index)->data().toString();
}

void TForm14::BuildTranslationMenu()
{
    TranslationMenu->clear();
    const orvik::IniFile inf(TranslationInfPath());
    const QStringList lines = inf.readSectionValues(QStringLiteral("translation"));
    TranslationMenu->menuAction()->setVisible(!lines.isEmpty());
    const auto add = [this](const QString& caption, const QString& code) {
        QAction* item = TranslationMenu->addAction(caption);
        item->setData(code);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { TranslationMenuClick(item); });
        return item;
    };
    add(QStringLiteral("&none"), QString())->setChecked(true);
    if (!lines.isEmpty())
        TranslationMenu->addSeparator();
    QString previous;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        // "ab_cd=Some pair" gives the code "ab_cd" and the caption "Some pair". Without "=", eq is
        // -1: the whole line becomes the caption and the code stays empty.
        const qsizetype eq = line.indexOf('=');
        const QString caption = line.mid(eq + 1).trimmed();
        const QString code = line.left(eq < 0 ? 0 : eq).trimmed();
        // Entries are grouped by their first two characters, compared with the line before only,
        // so the grouping follows the order in the file.
        if (i > 0 && line.left(2) != previous.left(2))
            TranslationMenu->addSeparator();
        previous = line;
        add(caption, code);
    }
    TranslationMenu->addSeparator();
    add(inf.readString(QStringLiteral("provider"), QStringLiteral("name"), QString()), QStringLiteral("provider"));
    TranslationServer = orvik::IniFile(AdsIdxPath()).readString(QStringLiteral("Translation"), QStringLiteral("server"), QString());
}

void TForm14::TranslationMenuClick(QAction* item)
{
    if (item->data().toString().toLower() == QLatin1String("provider")) {
        // Qt has already toggled the checkable entry when triggered arrives. The provider entry
        // only opens a link, so its mark is taken off and the chosen language keeps its own.
        item->setChecked(false);
        const QString link = orvik::IniFile(TranslationInfPath()).readString(QStringLiteral("provider"), QStringLiteral("link"), QString());
        OpenUrlInBrowser(link, false, platform::UrlUse::Link);
        const QList<QAction*> items = TranslationEntries();
        if (TranslationIndex >= 0 && TranslationIndex < items.size())
            items.at(TranslationIndex)->setChecked(true);
        return;
    }
    const QList<QAction*> items = TranslationEntries();
    if (TranslationIndex >= 0 && TranslationIndex < items.size())
        items.at(TranslationIndex)->setChecked(false);
    // Has to follow the unchecking above. On a click on the entry already chosen both calls meet
    // the same item, and the reverse order would leave it unmarked.
    item->setChecked(true);
    TranslationIndex = int(items.indexOf(item));
    if (TranslationIndex >= 1) {
        Panel10Caption->setText(QStringLiteral("          Translation: ") + item->text());
        Panel10->show();
    } else {
        Panel10->hide();
    }
}

// ---- the job ----

TSendText::TSendText(TForm14* form)
    : Form(form)
    , LoginNameCopy(LoginName)
    , ServerCopy(TranslationServer)
    , TempFolder(orvik::JoinPath(orvik::GetWindowsFolder(), QStringLiteral("temp")))
{
    CodeCopy = orvik::IniFile(TranslationInfPath())
                   .readString(QStringLiteral("provider"), QStringLiteral("doit"), QString::fromLatin1(DefaultTranslateCode))
                   .trimmed();
}

void TSendText::TakeInputText()
{
    TForm14* form = openForm(Form);
    if (!form) {
        // Execute tests stopRequested right after this step, so a window that is gone ends the job
        // before anything is sent.
        requestStop();
        return;
    }
    PlainText = form->memo3->toPlainText();
    // Text may be replaced by the translation; PlainText keeps what was typed, for the request and
    // the echo.
    Text = PlainText;
    Rtf = TrimRtf(form->memo3->StreamOut());
    form->LastSentRtf = Rtf;
    form->memo3->clear();
    Kind = form->Key().contains('*') ? QStringLiteral("conference") : QStringLiteral("chat");
}

bool TSendText::SendRoomText()
{
    TForm14* form = openForm(Form);
    // True means the room took the text, and Execute ends there. Without a hook, or on false, the
    // text goes on as a chat line.
    return form && ChatWindowHooks().SendRoomText && ChatWindowHooks().SendRoomText(form, Text);
}

void TSendText::ShowSentText()
{
    if (TForm14* form = openForm(Form))
        AppendRtf(form, EchoText);
}

void TSendText::DeliverChatText()
{
    TForm14* form = openForm(Form);
    if (!form)
        return;
    const QString key = form->Key();
    if (form->Persons().isEmpty() && Kind == QLatin1String("conference"))
        return; // a guest whose conference has ended
    // Outside a conference of one's own, one message to the window's key is enough. The host
    // instead writes to each listed person, leaving out the entry marked "(Host)".
    if (!key.contains(OwnConferenceKey, Qt::CaseInsensitive)) {
        SendBuddyMessage(Kind, key, Rtf);
        if (form->Sound1->isChecked())
            PlaySoundNo(15);
        return;
    }
    Kind = QStringLiteral("conferencehost");
    for (const QString& entry : form->Persons()) {
        if (!entry.contains(QLatin1String("(Host)")))
            SendBuddyMessage(Kind, entry, Rtf);
    }
    if (form->Sound1->isChecked())
        PlaySoundNo(14);
}

QString TSendText::Translate()
{
    // Each send its own file, in a temp folder that is made when missing.
    QDir().mkpath(TempFolder);
    QString file;
    for (int attempt = 0; attempt < 100 && file.isEmpty(); ++attempt) {
        const QString candidate = orvik::JoinPath(
            TempFolder, QString::number(QRandomGenerator::global()->bounded(214748364)) + QStringLiteral(".trn"));
        // NewOnly fails when the name exists, so opening both tests and claims it, and two sends
        // cannot share a file. After 100 failed tries the translation comes back empty.
        QFile reserve(candidate);
        if (reserve.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            file = candidate;
    }
    if (file.isEmpty())
        return QString();
    const QString url = TranslationUrl(ServerCopy, PlainText, LangCode, CodeCopy, LoginNameCopy);
    DownloadToFileEncoded(url, file, &stopFlag());
    QString text;
    QFile in(file);
    if (in.open(QIODevice::ReadOnly)) {
        const QByteArray body = in.read(TranslationReplyLimit);
        // "a\r\nb\n" splits into "a\r", "b" and an empty tail. The tail is dropped and both lines
        // end in "\r\n" afterwards; an empty reply gives an empty text.
        QList<QByteArray> lines = body.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QByteArray line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
            text += orvik::Ansi::decode(line) + QStringLiteral("\r\n");
        }
        in.close();
    }
    QFile::remove(file);
    return text;
}

void TSendText::Execute()
{
    if (!Synchronize([this] { TakeInputText(); }) || stopRequested())
        return;
    if (LangIndex > 0)
        Text = Translate();
    bool room = false;
    // The room comes before any RTF is built, because it takes the plain Text, translated or not.
    if (!Synchronize([this, &room] { room = SendRoomText(); }) || room)
        return;
    if (stopRequested())
        return;

    Rtf = InsertSenderName(Rtf, LoginNameCopy);
    EchoRtf = Rtf;
    if (LangIndex > 0) {
        QByteArray translated = BuildChatRtf(LoginNameCopy, Text);
        // A translation the peer line cannot carry counts as failed.
        if (!FitsChatLine(EscapeRtfForPeerLine(translated))) {
            Text.clear();
            translated = BuildChatRtf(LoginNameCopy, Text);
        }
        Rtf = translated;
        // The peer gets the translation alone, the sender sees both: "hello (hallo)", or "hello
        // ()" when the translation failed.
        EchoText = BuildChatRtf(LoginNameCopy, PlainText + QStringLiteral(" (") + Text.trimmed() + QStringLiteral(")"));
    } else {
        EchoText = EchoRtf;
    }
    if (!Synchronize([this] { ShowSentText(); }))
        return;
    // Escaping comes last, after the echo was made from the unescaped RTF for the window's own
    // transcript.
    Rtf = EscapeRtfForPeerLine(Rtf);
    Synchronize([this] { DeliverChatText(); });
}

void TSendText::OnTerminate()
{
    if (TForm14* form = openForm(Form))
        form->SendDone();
}

} // namespace hubdesk

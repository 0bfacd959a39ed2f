/*
 * Turns a peer's request into a ringing accept-or-reject dialog and carries the answer back.
 * ShowRequestDialog first filters out bad sizes, excess requests and plug-in requests that need no
 * question, then fills a TForm7 and calls FormShow, which may answer at once from the contact's
 * flags. Otherwise a click or the ring timer answers, and BeginAnswer lets one answer through.
 * Closing runs FormClose, which releases the pending flags and takes the dialog off the static
 * list used for the limits and for closing all of them.
 */
#include "requestdialog.h"

#include "buddies/buddyname.h"
#include "buddies/contactfile.h"
#include "buddies/peerline.h"
#include "chat/chattexts.h"
#include "chat/chatwindows.h"
#include "plugins/plugincatalogue.h"
#include "session/mainwindowview.h"
#include "session/sessionstate.h"

#include "ansi.h"
#include "folders.h"
#include "linesocket.h"
#include "sound.h"
#include "windowhelpers.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <limits>

namespace hubdesk {
namespace {

QList<QPointer<TForm7>>& dialogs()
{
    static QList<QPointer<TForm7>> list;
    // Entries of destroyed dialogs are dropped at each access, so the loops here use the pointers
    // without a null test.
    list.removeAll(nullptr);
    return list;
}

QString programFile(const QString& relative)
{
    return orvik::FindIgnoringCase(orvik::JoinPath(orvik::GetExeDir(), relative));
}

void playRing()
{
    // The request's own sound, heard whatever the sound setting.
    platform::PlayWav(programFile(QStringLiteral("assets/sounds/filein.wav")), false);
}

QByteArray enc(const QString& text)
{
    return orvik::Ansi::encode(text);
}

// The refusal line of modes 1, 3 and 4 to buddy; empty for the others.
QByteArray refusalLine(RequestMode mode, const QString& buddy)
{
    switch (mode) {
    case RequestMode::FileOffer:
        return BuildPeerLine(QStringLiteral("rejected"), LoginName, QStringLiteral("file"), QString());
    case RequestMode::Chat:
    case RequestMode::ConferenceInvitation: {
        const QByteArray refusal = EscapeRtfForPeerLine(ComposeChatText(ChatNotice::Refusal, LoginName));
        const QByteArray kind = mode == RequestMode::Chat ? "chat" : "conference";
        return BuildPeerLine(kind, enc(LoginName), enc(buddy), refusal);
    }
    // These two modes are refused through RejectPluginRequest and RejectAddBuddyRequest instead.
    // The empty result makes writeOn send nothing.
    case RequestMode::PluginStart:
    case RequestMode::AddBuddy:
        break;
    }
    return {};
}

void writeOn(platform::LineSocket* connection, const QByteArray& line)
{
    // The connection may have closed or been freed while the dialog waited for an answer.
    if (connection && connection->isOpen() && !line.isEmpty())
        connection->writeLine(line);
}

// Looked up afresh at each use, so no record pointer is kept while a dialog waits. Null without a
// peer link or without such a buddy.
Tbuddy* findBuddy(const QString& name)
{
    PeerLink* link = Peers();
    return link ? link->Model().FindBuddy(name) : nullptr;
}

// The last part of a path from the sender's disk, whichever separator it uses.
QString lastPathPart(const QString& path)
{
    // "C:\docs\a.txt" gives "a.txt". Without a separator both searches return -1, and the cut at
    // position 0 keeps the whole name.
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return path.mid(cut + 1);
}

bool readContactFlag(const QString& name, const char* key)
{
    // A name that cannot be a file name gives an empty path, which reads as defaults.
    return ContactFile(orvik::UserFolder(LoginName), name).readBool(QString::fromLatin1(key));
}

int openFor(const QString& requester)
{
    int count = 0;
    // Case is ignored, so "Ann" and "ann" share one allowance.
    for (const QPointer<TForm7>& d : dialogs())
        if (d->BuddyName.compare(requester, Qt::CaseInsensitive) == 0)
            ++count;
    return count;
}

} // namespace

RequestHooks& RequestDialogHooks()
{
    static RequestHooks hooks;
    return hooks;
}

bool ReadAutoAccept(const QString& name)
{
    return readContactFlag(name, ContactKey::AutoAns);
}

bool ReadAutoReject(const QString& name)
{
    return readContactFlag(name, ContactKey::AutoReject);
}

qint64 ParseOfferedSize(const QByteArray& size)
{
    // Files past 4 GiB are offered too; digits only, as far as a file offset reaches.
    if (size.isEmpty() || size.size() > 19)
        return -1;
    // toLongLong would also take a sign or surrounding blanks, so each character is tested first.
    for (char c : size)
        if (c < '0' || c > '9')
            return -1;
    // The largest signed 64-bit value, 9223372036854775807, has 19 digits. A larger 19-digit
    // number such as 9999999999999999999 passes the length test and is caught by ok.
    bool ok = false;
    const qint64 value = size.toLongLong(&ok);
    return ok ? value : -1;
}

QString FormatOfferedSize(qint64 size)
{
    QLocale locale;
    // Clearing the flag forces group separators, so 1234567 reads as 1,234,567 in an English
    // locale.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(size);
}

// ---- TForm7 ----

TForm7::TForm7(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form7"));
    // close() schedules the deletion for the event loop, so the object still exists while the
    // handler that closed it finishes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromLatin1(RequestDialogCaption));
    setFixedSize(370, 132);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->move(12, 12);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setGeometry(88, 4, 273, 81);
    SpeedButton2 = new QPushButton(QStringLiteral("&Accept"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setGeometry(186, 96, 82, 26);
    SpeedButton1 = new QPushButton(QStringLiteral("&Reject"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(276, 96, 82, 26);
    connect(SpeedButton2, &QPushButton::clicked, this, &TForm7::SpeedButton2Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TForm7::SpeedButton1Click);

    Timer1 = new QTimer(this);
    Timer1->setInterval(RequestRingIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &TForm7::Timer1Timer);
    Timer1->start();

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    // Registered on construction, so the dialog counts towards the limits before it is shown.
    dialogs().append(this);
}

TForm7::~TForm7()
{
    // Freed without closing (its owner went): the guards still end with it.
    if (!m_closed)
        FormClose();
}

// Rings, builds text and icon for the mode, then lets the contact's flags answer before the dialog
// is brought to the front. The fields must be filled beforehand, since an automatic answer uses
// them at once.
void TForm7::FormShow()
{
    playRing();
    Rings = 0;
    switch (Mode) {
    case RequestMode::FileOffer:
        IconPath = programFile(QStringLiteral("assets/images/iconB.bmp"));
        m_text = QStringLiteral("\r") + BuddyName + QStringLiteral(" is requesting to send you a file.\r")
                 + QStringLiteral("Do you want to accept?\r\r") + lastPathPart(Param) + QStringLiteral("  (")
                 + FormatOfferedSize(ParseOfferedSize(Param2)) + QStringLiteral(" bytes)");
        break;
    case RequestMode::PluginStart:
        // IconPath and the text come from the plug-in check.
        m_text = PluginText;
        break;
    case RequestMode::Chat:
        IconPath = programFile(QStringLiteral("assets/images/iconF.bmp"));
        m_text = QStringLiteral("\r") + Param;
        break;
    case RequestMode::ConferenceInvitation:
        IconPath = programFile(QStringLiteral("assets/images/iconG.bmp"));
        m_text = QStringLiteral("\r") + Param;
        break;
    case RequestMode::AddBuddy:
        IconPath = programFile(QStringLiteral("assets/images/iconH.bmp"));
        m_text = QStringLiteral("\r") + Param;
        break;
    }
    // The texts break lines with a carriage return, which the label needs as a line feed; m_text
    // keeps the original form.
    Label1->setText(QString(m_text).replace(u'\r', u'\n'));
    QPixmap picture;
    if (!IconPath.isEmpty() && picture.load(IconPath)) {
        Image1->setPixmap(picture);
        Image1->resize(picture.size());
    } else {
        Image1->clear();
    }

    // A stranger has no contact file: an add-buddy request is always asked.
    if (Mode != RequestMode::AddBuddy) {
        // Accepting is tested first, so it wins when both flags are set.
        if (ReadAutoAccept(BuddyName)) {
            SpeedButton2Click();
            return;
        }
        if (ReadAutoReject(BuddyName)) {
            SpeedButton1Click();
            return;
        }
    }
    platform::BringToFront(this);
}

// Ticks below the limit count and ring again; the first tick at the limit rejects as if the button
// had been clicked. With a limit of 3, three ticks would ring and the fourth reject, on top of the
// ring made by FormShow.
void TForm7::Timer1Timer()
{
    if (m_answered)
        return;
    // The count is set back at each tick, so with a limit above 1 an add-buddy request rings until
    // it is answered or closed.
    if (Mode == RequestMode::AddBuddy)
        Rings = 1;
    if (Rings < RequestMaxRings) {
        ++Rings;
        if (MainWindowView* view = Form1View())
            view->SetChannelName(QStringLiteral("MESSAGE..."));
        playRing();
        return;
    }
    SpeedButton1Click();
}

// Releases the buddy's mark for a waiting chat or conference request. It may run twice for one
// dialog, from the answer and from FormClose, with the same result; the other modes have no such
// mark.
void TForm7::ClearPendingGuard()
{
    Tbuddy* entry = findBuddy(BuddyName);
    if (!entry)
        return;
    if (Mode == RequestMode::Chat)
        entry->ChatPending = false;
    else if (Mode == RequestMode::ConferenceInvitation)
        entry->ConferencePending = false;
}

void TForm7::WriteAnswer(const QByteArray& line)
{
    writeOn(PeerSocket.data(), line);
}

bool TForm7::BeginAnswer()
{
    // One answer per request: a click while the time-out answers, or a second click, does nothing.
    if (m_answered)
        return false;
    m_answered = true;
    Timer1->stop();
    return true;
}

void TForm7::SpeedButton2Click()
{
    if (!BeginAnswer())
        return;
    switch (Mode) {
    case RequestMode::FileOffer:
        // Without a receive window to hand the offer to, accepting turns into a refusal, so the
        // sender still hears back.
        if (RequestDialogHooks().openFileReceiveWindow)
            RequestDialogHooks().openFileReceiveWindow(BuddyName, Param, ParseOfferedSize(Param2), PeerSocket);
        else
            WriteAnswer(refusalLine(Mode, BuddyName));
        break;
    case RequestMode::PluginStart:
        // The name goes into the plug-in's command line: only a user name does.
        if (IsValidUserName(BuddyName))
            AcceptPluginRequest(BuddyName, Param);
        else
            RejectPluginRequest(BuddyName, Param);
        break;
    case RequestMode::Chat:
    case RequestMode::ConferenceInvitation: {
        PlaySoundNo(7);
        const Tbuddy* entry = findBuddy(BuddyName);
        // Prefers the spelling in the buddy record over the one the request carried.
        ChatTarget = entry ? entry->Name : BuddyName;
        ClearPendingGuard();
        // The star marks a conference, so "Ann" becomes "Ann*". It goes onto ChatTarget alone;
        // BuddyName must stay plain for the lookups by name.
        if (Mode == RequestMode::ConferenceInvitation)
            ChatTarget += u'*';
        OpenChatWindow(ChatTarget, Param2);
        break;
    }
    case RequestMode::AddBuddy:
        // Comes before close(), because FormClose ends this request at the link.
        if (PeerLink* link = Peers())
            link->AcceptAddBuddyRequest(Request);
        break;
    }
    close();
}

void TForm7::SpeedButton1Click()
{
    if (!BeginAnswer())
        return;
    switch (Mode) {
    case RequestMode::FileOffer:
        WriteAnswer(refusalLine(Mode, BuddyName));
        break;
    case RequestMode::PluginStart:
        RejectPluginRequest(BuddyName, Param);
        break;
    case RequestMode::Chat:
    case RequestMode::ConferenceInvitation:
        WriteAnswer(refusalLine(Mode, BuddyName));
        ClearPendingGuard();
        break;
    case RequestMode::AddBuddy:
        if (PeerLink* link = Peers()) {
            // With the connection gone no rejection is passed on; close() below still ends the
            // request through FormClose.
            if (PeerSocket && PeerSocket->isOpen())
                link->RejectAddBuddyRequest(Request);
        }
        break;
    }
    close();
}

// Sends nothing to the peer and leaves the request unanswered, but FormClose still releases the
// guards.
void TForm7::CloseUnanswered()
{
    Timer1->stop();
    close();
}

void TForm7::reject()
{
    // Escape does not drop a request unanswered.
}

void TForm7::closeEvent(QCloseEvent* event)
{
    // The destructor makes the same test, so the clean-up runs once whether the dialog is closed
    // or just destroyed.
    if (!m_closed)
        FormClose();
    event->accept();
}

void TForm7::FormClose()
{
    m_closed = true;
    Timer1->stop();
    if (Mode == RequestMode::AddBuddy) {
        if (PeerLink* link = Peers())
            link->EndAddBuddyRequest(BuddyName);
    }
    ClearPendingGuard();
    // Frees the dialog's place in the limits at once, although its deletion comes later.
    dialogs().removeAll(this);
}

// ---- making the dialogs ----

QList<TForm7*> OpenRequestDialogs()
{
    QList<TForm7*> list;
    for (const QPointer<TForm7>& d : dialogs())
        list.append(d.data());
    return list;
}

void RefuseRequest(const PeerRequest& request)
{
    if (request.mode == RequestMode::PluginStart)
        RejectPluginRequest(request.buddy, request.param1);
    else
        writeOn(request.connection.data(), refusalLine(request.mode, request.buddy));
}

bool ShowRequestDialog(const PeerRequest& request, QWidget* owner)
{
    // Stops an unreadable size before a dialog exists, so FormShow and the accept branch work with
    // a size of zero or more.
    if (request.mode == RequestMode::FileOffer && ParseOfferedSize(request.param2) < 0) {
        RefuseRequest(request);
        return false;
    }
    // Counts the dialogs open before this one, so each limit is the highest number that can be
    // open together.
    if (openFor(request.buddy) >= MaxRequestsPerRequester || dialogs().size() >= MaxRequestDialogs) {
        // A stranger's hello gets no answer; the others hear no at once.
        if (request.mode != RequestMode::AddBuddy)
            RefuseRequest(request);
        return false;
    }

    PluginRequestCheck check;
    if (request.mode == RequestMode::PluginStart) {
        check = CheckPluginRequest(request.buddy, request.param1);
        // Any result other than Ask means no question for the user, and no answer is written from
        // here.
        if (check.answer != PluginRequestAnswer::Ask)
            return false;
    }

    // Guarded because FormShow can answer and close the dialog before it returns. The result is
    // true only while the request still waits for an answer.
    QPointer<TForm7> dialog = new TForm7(owner);
    dialog->Mode = request.mode;
    dialog->BuddyName = request.buddy;
    dialog->PeerSocket = request.connection;
    // The whole request is kept as well, since the link takes it complete when an add-buddy
    // request is accepted or rejected.
    dialog->Request = request;
    switch (request.mode) {
    case RequestMode::FileOffer:
        dialog->Param = request.param1;
        dialog->Param2 = request.param2;
        break;
    case RequestMode::PluginStart:
        dialog->Param = request.param1;
        dialog->PluginFolder = check.folder;
        dialog->IconPath = check.iconPath;
        dialog->PluginText = check.text;
        break;
    case RequestMode::Chat:
    case RequestMode::ConferenceInvitation:
        // For chats and conferences Param is the text to display, while Param2 is handed to
        // OpenChatWindow on acceptance.
        dialog->Param = request.text;
        dialog->Param2 = request.param2;
        break;
    case RequestMode::AddBuddy:
        dialog->Param = request.text;
        dialog->Param2 = enc(request.param1);
        break;
    }
    dialog->FormShow();
    return dialog && !dialog->Answered();
}

void CloseRequestDialogs()
{
    // Works on a copy of the list, because each close removes its dialog from the original.
    for (TForm7* d : OpenRequestDialogs())
        d->CloseUnanswered();
}

void ConnectRequestDialogs(QWidget* owner, PeerLink& link)
{
    // If the owner is destroyed while the link keeps the callback, later dialogs are made without
    // an owner.
    const QPointer<QWidget> window(owner);
    link.Extensions().showRequest = [window](const PeerRequest& request) {
        return ShowRequestDialog(request, window.data());
    };
}

} // namespace hubdesk

/*
 * Runs a chat room inside a chat window, from the URL that opens it to the end of its server
 * connection. OpenChatRoom starts a job that opens or fronts the window; the window's show hook
 * then creates a ChatRoom, whose Show reads the start text and connects. Received lines pass
 * through lineArrived into a backlog, and drainStep handles them one per step, so long replies and
 * floods leave the window responsive. PINGs skip that queue. m_ended marks a finished room, and
 * the receiving and sending paths check it before they act.
 */
#include "chatroom.h"

#include "chatwindows.h"
#include "roomline.h"
#include "tform14.h"

#include "common/profiles.h"
#include "common/urlparams.h"
#include "session/mainwindowview.h"
#include "session/sessionstate.h"

#include "ansi.h"
#include "folders.h"
#include "chatrtf.h"
#include "inifile.h"
#include "linesocket.h"
#include "messagebox.h"
#include "titles.h"
#include "workslices.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QToolButton>

namespace hubdesk {

bool OnsiteRunning = false;

const QString RoomPersonsFullText =
    QStringLiteral("*** More than %1 persons are in this room. Those who come now are not listed.").arg(PersonsMax);

namespace {

// Built as raw bytes because the start text is bytes: one 0xB6, then the seven ASCII characters of
// OnsiteMark. Show searches for the same eight bytes and takes what follows them as the URL, so
// both sides must use this function.
QByteArray startMark()
{
    return QByteArray(1, char(0xB6)) + OnsiteMark;
}

void updateMainStatusLine()
{
    if (MainWindowView* view = Form1View())
        view->UpdateStatusLine();
}

// A channel name ends at the first blank, comma or control character: nothing after it may
// become a second channel or a key of the join.
QString channelName(const QString& name)
{
    // "lobby,#other key" yields "lobby". A name that starts with a blank or comma yields an empty
    // string, which Show turns into a bare "#".
    qsizetype end = 0;
    while (end < name.size() && name.at(end) != ' ' && name.at(end) != ',' && name.at(end).unicode() >= 0x20)
        ++end;
    return name.left(end);
}

// A persons-list entry's key: its nickname without the mode prefix, with the case that
// SameRoomName ignores (ASCII only) taken out.
QString nickKey(const QByteArray& entry)
{
    // Latin-1 turns each byte into one character, so names whose bytes differ beyond ASCII case
    // keep different keys.
    return QString::fromLatin1(BareNick(entry).toLower());
}

} // namespace

// ---- starting a room ----

void OpenChatRoom(const QString& url)
{
    if (OnsiteRunning)
        return;
    auto* job = new TOnsite();
    // The cut is made before the job looks for an open window, so the same shortened text serves
    // as the key for both the lookup and the opening.
    job->RoomParams = url.left(UrlTextLength);
    job->setFreeOnTerminate(true);
    // Set before start(), so the job's OnTerminate cannot clear the flag before it has been raised
    // and leave it stuck at true.
    OnsiteRunning = true;
    if (MainWindowView* view = Form1View())
        view->SetStatusText(QStringLiteral("One Moment"));
    job->start();
}

void TOnsite::Execute()
{
    // Decided and done in one call on the UI thread, which alone owns the window list.
    Synchronize([this] {
        if (ChatWindows().Contains(RoomParams))
            FrontOnsiteWindow();
        else
            OpenOnsiteWindow();
    });
}

void TOnsite::OpenOnsiteWindow()
{
    // The full form of the call carries the start text and the room role; FrontOnsiteWindow passes
    // the key alone.
    OpenChatWindow(RoomParams, startMark() + orvik::Ansi::encode(RoomParams), ChatRole::Room);
}

void TOnsite::FrontOnsiteWindow()
{
    // An open window is only restored and brought forward.
    OpenChatWindow(RoomParams);
}

void TOnsite::OnTerminate()
{
    OnsiteRunning = false;
    updateMainStatusLine();
}

// ---- the room window ----

ChatRoom::ChatRoom(TForm14* form)
    : QObject(form)
    , m_form(form)
    , m_drain(new platform::WorkSlices([this] { return drainStep(); }, this))
    , m_nicks(new ListIndex(form->ListBox1, [](const QString& entry) { return nickKey(orvik::Ansi::encode(entry)); }))
{
    setObjectName(QStringLiteral("ChatRoom"));
    TextClient1 = new platform::LineClient(this);
    // 16 times 5024 bytes, so a line somewhat over RoomBufferSize still reaches lineArrived and
    // the room can name it as the reason for ending.
    TextClient1->setBufferSize(RoomReadBufferSize);
    TextClient1->setConnectTimeoutMs(RoomConnectTimeoutMs);
    connect(TextClient1, &platform::LineClient::connected, this, &ChatRoom::TextClient1Connect);
    // Lines go to lineArrived, not straight to TextClient1LineReceived, so that they are queued
    // and counted first.
    connect(TextClient1, &platform::LineClient::lineReceived, this,
            [this](platform::LineSocket*, const QByteArray& line) { lineArrived(line); });
    connect(TextClient1, &platform::LineClient::connectFailed, this, &ChatRoom::connectFailed);
    connect(TextClient1, &platform::LineClient::timedOut, this, &ChatRoom::connectFailed);
    connect(TextClient1, &platform::LineClient::disconnected, this, &ChatRoom::connectionGone);
    connect(form->SpeedButton10, &QToolButton::clicked, this, &ChatRoom::SpeedButton10Click);
}

ChatRoom* ChatRoom::Of(TForm14* form)
{
    // The room is a direct child of its form, so the parent link is the only record needed:
    // InstallHooks keeps no pointer to the object it creates, and the room is destroyed with the
    // form.
    return form ? form->findChild<ChatRoom*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void ChatRoom::InstallHooks()
{
    ChatHooks& hooks = ChatWindowHooks();
    hooks.ShowRoom = [](TForm14* form) { (new ChatRoom(form))->Show(); };
    hooks.SendRoomText = [](TForm14* form, const QString& text) {
        ChatRoom* room = Of(form);
        if (!room)
            return false;
        // A room that has ended takes the text too: it went nowhere, so it is not shown.
        room->SendRoomText(text);
        return true;
    };
}

void ChatRoom::Show()
{
    TForm14* f = m_form;
    f->SetStatusText(QStringLiteral("Connecting..."));
    f->RoomMode = true;

    QString alias = orvik::IniFile(UserDatPath(LoginName)).readString(QStringLiteral("user"), QStringLiteral("alias")).trimmed();
    if (alias.isEmpty())
        alias = DefaultRoomNick;
    // BaseNick keeps the alias as it was, while Nick changes when the server reports a clash. New
    // nicks are built from BaseNick, so numbers do not pile up.
    f->BaseNick = alias;
    f->Nick = alias;

    f->RoomsMenu->menuAction()->setVisible(true);
    BuildRoomsMenu();
    EnableFormatting(false);
    f->memo3->setMaximumHeight(80);
    f->memo3->setMinimumHeight(80);
    f->Panel1->show();
    f->ListPanel->show();
    f->resize(474, 380);

    // The mark's own size is added to its position, so the URL starts right behind it.
    const QString url = orvik::Ansi::decode(f->StartText.mid(f->StartText.indexOf(startMark()) + startMark().size()));
    const QString adsServer = orvik::IniFile(AdsIdxPath()).readString(QStringLiteral("Orvik"), QStringLiteral("chatserver"));
    f->RoomName = GetUrlParam(url, QStringLiteral("name"), QStringLiteral("none"));
    // The server from the ads index is the fallback for a URL without one; if that is empty too,
    // the check below ends the room before it connects.
    f->RoomServer = GetUrlParam(url, QStringLiteral("server"), adsServer);
    f->RoomPort = GetUrlParam(url, QStringLiteral("port"), QStringLiteral("7000"));
    f->Channel = QStringLiteral("#") + channelName(GetUrlParam(url, QStringLiteral("defaultRoom"), QStringLiteral("lobby")));

    f->setWindowTitle(QStringLiteral("Orvik Onsite"));
    f->Memo2->clear();
    showPlainLine(QStringLiteral(" Connecting..."));

    bool portOk = false;
    const uint port = f->RoomPort.trimmed().toUInt(&portOk);
    // The range check protects the cast to quint16 further down: 70000 would otherwise wrap to
    // 4464. toUInt also rejects text such as "70a" or "-1" through portOk.
    if (f->RoomServer.trimmed().isEmpty() || f->RoomPort.trimmed().isEmpty() || !portOk || port == 0 || port > 65535) {
        updateMainStatusLine();
        platform::MessageBox(QStringLiteral("\rUnable to create a valid connection to this server."), orvik::ClientTitle,
                             platform::BoxKind::Information, platform::BoxButtons::Ok, f);
        // Both flags are set before close(), so the room already counts as ended while the window
        // closes.
        f->RoomMode = false;
        m_ended = true;
        f->close();
        return;
    }
    // The outcome arrives later through the signals connected in the constructor:
    // TextClient1Connect logs in, connectFailed closes the room.
    TextClient1->connectToHost(f->RoomServer.trimmed(), quint16(port));
    f->memo3->setFocus();
}

void ChatRoom::BuildRoomsMenu()
{
    QMenu* menu = m_form->RoomsMenu;
    menu->clear();
    QFile file(orvik::FindIgnoringCase(orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("channels.inf"))));
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (const RoomMenuEntry& entry : RoomMenuEntries(file.read(1024 * 1024))) {
        QString title = orvik::Ansi::decode(entry.title);
        // A single "&" in a Qt menu text marks a shortcut letter, so "Rock & Pop" must be passed
        // as "Rock && Pop" to show as written. The href in the item's data stays unchanged.
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        const QString href = orvik::Ansi::decode(entry.href);
        QAction* item = menu->addAction(title.isEmpty() ? href : title);
        item->setData(href);
        // href is captured by value because the loop's variable is gone when the item is clicked.
        connect(item, &QAction::triggered, this, [href] { OpenChatRoom(href); });
    }
}

// Serves both a refused connection and a timeout. The typing box stays enabled, but Live() is now
// false, so a text sent from it only beeps.
void ChatRoom::connectFailed()
{
    TForm14* f = m_form;
    if (!f)
        return;
    m_ended = true;
    f->RoomMode = false;
    f->setWindowTitle(QStringLiteral("Orvik Onsite - closed"));
    showPlainLine(QStringLiteral("*** Unable to successfully connect to ") + f->RoomName + QStringLiteral(" Connection aborted"));
    f->SetStatusText(QStringLiteral("Disconnected"));
}

void ChatRoom::TextClient1Connect()
{
    if (m_form && m_form->RoomMode)
        SendRoomLogin(m_form->Nick);
}

// Sent on connecting and again in full after a nick clash (433), with the new nick.
void ChatRoom::SendRoomLogin(const QString& nick)
{
    const QByteArray n = orvik::Ansi::encode(nick);
    SendRoomLine("PASS " + orvik::Ansi::encode(UserEmail));
    SendRoomLine("NICK " + n);
    SendRoomLine("USER " + n + " X Y: " + n);
}

void ChatRoom::SendRoomLine(const QByteArray& line)
{
    // Write failures are ignored; the end of the connection is seen on its own.
    TextClient1->writeLine(OneLine(line).left(RoomLineLimit - 2));
}

bool ChatRoom::Live() const
{
    return m_form && m_form->RoomMode && !m_ended && TextClient1->isConnected();
}

void ChatRoom::SendRoomText(const QString& text)
{
    if (!Live()) {
        platform::MessageBeep();
        return;
    }
    for (const QByteArray& line : PrivmsgLines(orvik::Ansi::encode(m_form->Channel), orvik::Ansi::encode(text)))
        SendRoomLine(line);
    // Shown once as a whole even when it went out as several PRIVMSG lines. The local echo is
    // needed because an IRC server does not send a message back to its sender.
    ShowRoomMessage(m_form->Nick, OneLine(orvik::Ansi::encode(text)));
}

void ChatRoom::SendWhisper(const QString& nick, const QString& text)
{
    if (!Live()) {
        platform::MessageBeep();
        return;
    }
    for (const QByteArray& line : PrivmsgLines(orvik::Ansi::encode(nick), orvik::Ansi::encode(text)))
        SendRoomLine(line);
}

void ChatRoom::SpeedButton10Click()
{
    TForm14* f = m_form;
    QListWidgetItem* item = f->ListBox1->currentItem();
    // A list can have a current item that is not selected, so both are checked.
    if (!item || !item->isSelected()) {
        platform::MessageBox(QStringLiteral("\rYou must first select the person to whom you want to whisper."),
                             orvik::ClientTitle, platform::BoxKind::Information, platform::BoxButtons::Ok, f);
        return;
    }
    // The list shows a nick with its mode prefix, such as "@bob"; the message must be addressed to
    // plain "bob".
    const QString nick = orvik::Ansi::decode(BareNick(orvik::Ansi::encode(item->text())));
    SendWhisper(nick, f->memo3->toPlainText());
    f->memo3->clear();
    f->memo3->setFocus();
}

void ChatRoom::EnableFormatting(bool on)
{
    TForm14* f = m_form;
    // The casts give the braced list a single element type, which the loop needs because the
    // controls are of different classes.
    for (QWidget* w : {static_cast<QWidget*>(f->ComboBox1), static_cast<QWidget*>(f->SpeedButton1),
                       static_cast<QWidget*>(f->SpeedButton2), static_cast<QWidget*>(f->SpeedButton3),
                       static_cast<QWidget*>(f->SpeedButton5), static_cast<QWidget*>(f->SpeedButton6),
                       static_cast<QWidget*>(f->SpeedButton7), static_cast<QWidget*>(f->SpeedButton8),
                       static_cast<QWidget*>(f->SpeedButton9)})
        w->setEnabled(on);
}

// Returns the entry as it stands in the list, prefix included, because RemovePerson is given that
// text and not the bare nick.
QString ChatRoom::entryOf(const QByteArray& nick) const
{
    return m_nicks->find(nickKey(nick));
}

// A reply of 150 names lists 64 here, then 64 and 22 in the following two steps.
void ChatRoom::AddRoomNames(const QByteArray& names)
{
    // Behind a reply still being listed, in one with it.
    if (m_namesAt < m_names.size())
        m_names = m_names.mid(m_namesAt) + ' ' + names;
    else
        m_names = names;
    m_namesAt = 0;
    listNames();
    if (m_namesAt < m_names.size())
        m_drain->runLater();
}

void ChatRoom::listNames()
{
    TForm14* f = m_form;
    // Empty pieces between blanks do not count towards the step, but names already listed do, so a
    // reply full of repeats is still split up.
    for (qsizetype listed = 0; listed < RoomNamesPerStep && m_namesAt < m_names.size();) {
        qsizetype end = m_names.indexOf(' ', m_namesAt);
        if (end < 0)
            end = m_names.size();
        const QByteArray n = m_names.mid(m_namesAt, end - m_namesAt).trimmed();
        m_namesAt = end + 1;
        if (n.isEmpty())
            continue;
        ++listed;
        if (!entryOf(n).isEmpty())
            continue;
        if (!f->AddPersonEntry(orvik::Ansi::decode(n)))
            notListed();
    }
    // After the last name m_namesAt stands one past the end, hence >= here. Resetting both tells
    // drainStep and Backlog that no reply is under way.
    if (m_namesAt >= m_names.size()) {
        m_names.clear();
        m_namesAt = 0;
    }
    f->UpdatePersonsCount();
}

void ChatRoom::notListed()
{
    if (m_toldFull)
        return;
    m_toldFull = true;
    showPlainLine(RoomPersonsFullText);
}

void ChatRoom::ShowRoomMessage(const QString& sender, const QByteArray& message)
{
    QByteArray text;
    // The control byte is kept out of the literal because "\x01ACTION" would read the A and C as
    // further hex digits. A message of that byte, "ACTION waves" and the byte again is shown as
    // "waves", without "says" and quotes.
    const QByteArray action = QByteArray(1, '\x01') + "ACTION";
    if (message.startsWith(action)) {
        text = message.mid(action.size());
        if (text.startsWith(' '))
            text.remove(0, 1);
        if (text.endsWith('\x01'))
            text.chop(1);
    } else {
        text = "says \"" + message + '"';
    }
    // Sender and text are escaped, so braces and backslashes in them appear as characters instead
    // of acting as RTF.
    AppendRtf(m_form, platform::ChatRtfHeader() + "\\deflang1033\\pard\\plain\\f2\\fs20\\cf1\\b "
                          + platform::EscapeRtfText(sender) + " \\plain\\f2\\fs20\\cf1 "
                          + platform::EscapeRtfText(orvik::Ansi::decode(text)) + " \\par }");
}

void ChatRoom::showPlainLine(const QString& text)
{
    QTextCursor cursor(m_form->Memo2->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one block; adding another would leave a blank first line.
    if (!m_form->Memo2->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);
    m_form->TrimTranscript();
}

void ChatRoom::notify()
{
    if (m_form->isMinimized())
        m_form->StartFlashing();
    if (m_form->Sound1->isChecked())
        PlaySoundNo(14);
}

void ChatRoom::TextClient1LineReceived(const QByteArray& raw)
{
    TForm14* f = m_form;
    if (!f || !f->RoomMode || m_ended)
        return;
    const RoomLine line = ParseRoomLine(raw);
    // The last parameter is the free text of a message: the topic in 332, the names in 353, the
    // words in PRIVMSG.
    const QByteArray text = line.params.isEmpty() ? QByteArray() : line.params.last();
    const QByteArray nick = orvik::Ansi::encode(f->Nick);
    const QByteArray channel = orvik::Ansi::encode(f->Channel);
    QByteArray shown;

    if (line.is("376") || line.is("422")) {
        // End of the message of the day, or none: registered, so join.
        f->Memo2->clear();
        SendRoomLine("join " + channel);
    } else if (line.is("332")) {
        shown = text;
    } else if (line.is("366")) {
        f->setWindowTitle(QStringLiteral("Orvik Onsite - ") + f->RoomName);
        f->SetStatusText(QStringLiteral("Room \"") + f->Channel.mid(1) + QStringLiteral("\""));
        f->StatusPanels[2]->setText(f->Nick);
    } else if (line.is("433")) {
        // bounded(1, 1001) gives 1 to 1000, so "orvik_user" may become "orvik_user512" and, after
        // another clash, "orvik_user77".
        f->Nick = f->BaseNick + QString::number(QRandomGenerator::global()->bounded(1, 1001));
        SendRoomLogin(f->Nick);
    } else if (line.is("353")) {
        AddRoomNames(text);
    } else if (line.is("ERROR")) {
        shown = text;
    } else if (line.is("KICK")) {
        if (!SameRoomName(line.param(0), channel))
            return;
        // Tested before the list lookup, since our own kick ends the room instead of removing one
        // entry. Without a third parameter the last one is the nick, not a reason, so an empty
        // reason is passed.
        if (SameRoomName(line.param(1), nick)) {
            endRoom(true, line.params.size() > 2 ? text : QByteArray());
            return;
        }
        const QString entry = entryOf(line.param(1));
        if (!entry.isEmpty())
            RemovePerson(f, entry);
    } else if (line.is("PRIVMSG")) {
        const QByteArray sender = line.nick;
        // The target decides: our nick means a private message, the channel means room talk, and
        // anything else is dropped.
        if (SameRoomName(line.param(0), nick)) {
            ShowRoomMessage(QStringLiteral("<PRIVATE MESSAGE from ") + orvik::Ansi::decode(sender) + QStringLiteral(">"), text);
            notify();
        } else if (SameRoomName(line.param(0), channel)) {
            ShowRoomMessage(orvik::Ansi::decode(sender), text);
            notify();
        }
    } else if (line.is("JOIN")) {
        if (SameRoomName(line.param(0), channel) && entryOf(line.nick).isEmpty()) {
            const QString joined = orvik::Ansi::decode(line.nick);
            AddPerson(f, joined);
            // AddPerson's outcome is read back from the form, and the notice is given only when a
            // full list is why the name is absent.
            if (!f->HoldsPerson(joined) && f->PersonsFull())
                notListed();
        }
    } else if (line.is("PING")) {
        // PINGs from the connection are answered in lineArrived and do not enter the backlog; this
        // branch answers one passed directly to this method.
        answerPing(text);
    } else if (line.is("QUIT") || (line.is("PART") && SameRoomName(line.param(0), channel))) {
        // A QUIT names no channel and applies wherever the person is listed, while a PART counts
        // only for this room's channel.
        const QString entry = entryOf(line.nick);
        if (!entry.isEmpty())
            RemovePerson(f, entry);
    }
    if (!shown.isEmpty())
        ShowRoomMessage(f->RoomName, shown);
}

void ChatRoom::answerPing(const QByteArray& token)
{
    SendRoomLine("PONG :" + token);
}

void ChatRoom::lineArrived(const QByteArray& line)
{
    if (m_ended || m_tooLong)
        return;
    // The read hands over every line it found; a flood is worked off in slices, so the window
    // keeps answering.
    if (line.size() + 2 > RoomBufferSize) {
        m_tooLong = true;
    } else if (const RoomLine parsed = ParseRoomLine(line); parsed.is("PING")) {
        if (m_form && m_form->RoomMode)
            answerPing(parsed.params.isEmpty() ? QByteArray() : parsed.params.last());
        return;
    } else {
        m_backlog.append(line);
        m_backlogBytes += line.size();
        // A flood ends the room at once and drops what is waiting, unlike an overlong line.
        if (m_backlog.size() > RoomBacklogLines || m_backlogBytes > RoomBacklogBytes) {
            endRoom(false, {}, RoomFloodText);
            return;
        }
    }
    m_drain->runLater();
}

void ChatRoom::connectionGone()
{
    // Only noted here, so that lines received before the connection ended, such as a KICK or an
    // ERROR, are still handled.
    m_gone = true;
    m_drain->runLater();
}

// The order matters: the rest of a names reply comes before later lines, and the room's end comes
// after both. Otherwise a QUIT could be handled before its name was listed, leaving that person in
// the list.
bool ChatRoom::drainStep()
{
    if (!m_ended && m_namesAt < m_names.size()) {
        listNames();
        return true;
    }
    if (!m_ended && !m_backlog.isEmpty()) {
        const QByteArray line = m_backlog.takeFirst();
        // Counted off before the line is handled, because no member may be touched once that call
        // returns.
        m_backlogBytes -= line.size();
        TextClient1LineReceived(line); // may close the window, and end us with it
        return true;
    }
    if (m_ended) {
        m_backlog.clear();
        m_backlogBytes = 0;
        m_names.clear();
        m_namesAt = 0;
    } else if (m_tooLong) {
        // Checked before m_gone, so the transcript gives the long line as the reason even if the
        // connection has ended as well.
        endRoom(false, {}, RoomLineTooLongText);
    } else if (m_gone) {
        endRoom(false, {});
    }
    return false;
}

void ChatRoom::endRoom(bool kicked, const QByteArray& reason, const QString& why)
{
    TForm14* f = m_form;
    if (!f || m_ended)
        return;
    // Set before anything else, so a second call, even one caused by close() below, returns at the
    // check above.
    m_ended = true;
    m_backlog.clear();
    m_backlogBytes = 0;
    m_names.clear();
    m_namesAt = 0;
    if (kicked)
        f->Memo2->clear();
    f->ListBox1->clear();
    f->memo3->setEnabled(false);
    f->memo3->setStyleSheet(QStringLiteral("background: palette(button)"));
    f->Button1->setEnabled(false);
    f->UpdatePersonsCount();
    // Comes after the transcript was cleared, so the kick's reason is not wiped with it.
    if (kicked)
        showPlainLine(f->RoomName + QStringLiteral(" : ") + orvik::Ansi::decode(reason));
    if (!why.isEmpty())
        showPlainLine(why);
    f->SetStatusText(QStringLiteral("Disconnected"));
    TextClient1->close();
}

} // namespace hubdesk

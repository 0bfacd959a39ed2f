/*
 * Keeps the list of open chat windows and carries lines between them and the peer link. A line
 * from a buddy enters at DispatchPeerChatLine, which checks what its sender may say, and goes on
 * through DispatchChatLine to dispatchTo; the client's own lines enter at DispatchChatLine.
 * dispatchTo changes the persons list, the invite menu or the transcript, and in the user's own
 * conference it also relays to the members through SendBuddyMessage. The window list, the hooks
 * and the installed sender are shared by the whole process, and the list belongs to the UI thread.
 */
#include "chatwindows.h"

#include "chattexts.h"
#include "tform14.h"

#include "buddies/peerline.h"
#include "buddies/peerlink.h"
#include "session/sessionstate.h"

#include "ansi.h"
#include "messagebox.h"
#include "richedit.h"
#include "titles.h"

#include <QApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTextCursor>
#include <QThread>

#include <cassert>

namespace hubdesk {

QString TranslationServer;

namespace {

BuddyMessageSender& messageSender()
{
    // Empty until SetBuddyMessageSender installs something; while it is empty, SendBuddyMessage
    // writes to the peer link itself.
    static BuddyMessageSender sender;
    return sender;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString nameAfter(const QByteArray& line, qsizetype skip)
{
    return orvik::Ansi::decode(line.mid(skip));
}

bool isOwnConference(const QString& key)
{
    return key == OwnConferenceKey;
}

// The host's relays of member changes go to every member but the host's own entry, which has
// no connection.
void relayToMembers(TForm14* window, const QByteArray& line)
{
    for (const QString& entry : window->Persons()) {
        if (!entry.contains(QLatin1String("(Host)")))
            SendBuddyMessage(QStringLiteral("conferencehost"), entry, line);
    }
}

void removeInviteEntry(TForm14* window, const QString& name)
{
    // When several carry the name, the last one goes.
    const QList<QAction*> items = window->InviteMenu->actions();
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        // The match is on the action's data, which holds the plain name; its text has an "&" in
        // front.
        if (items.at(i)->data().toString().toLower() == name.toLower()) {
            window->InviteMenu->removeAction(items.at(i));
            // removeAction only takes the action off the menu. Deleting it later, from the event
            // loop, keeps it alive should its own triggered signal be running.
            items.at(i)->deleteLater();
            return;
        }
    }
}

void addInviteEntry(TForm14* window, const QString& name)
{
    // A repeated online or back-from-away line must not add a second entry for the same name.
    for (QAction* item : window->InviteMenu->actions()) {
        if (item->data().toString().toLower() == name.toLower())
            return;
    }
    auto* item = new QAction(QStringLiteral("&") + name, window->InviteMenu);
    item->setData(name);
    // The window is the connection's context object, so the lambda, which holds a raw window
    // pointer, is disconnected when the window goes.
    QObject::connect(item, &QAction::triggered, window, [window, item] { window->InviteMenuClick(item); });
    window->InviteMenu->addAction(item);
}

// Acts on one line according to its first byte or its "<...>" word, and each kind returns before
// the next is tested. The order counts: the known status words must come before the general test
// for "<", which drops the rest, and what passes all the tests is taken as text. Names are cut off
// by the length of the marker, so "<online>bob" with 8 skipped gives "bob".
void dispatchTo(TForm14* window, const QByteArray& line)
{
    const QString key = window->Key();
    const bool host = isOwnConference(key);
    if (line.isEmpty())
        return;
    const char first = line.at(0);
    if (first == MarkerMember) {
        const QString name = nameAfter(line, 1);
        // A member entry fills the list silently: unlike a join it adds no notice to the
        // transcript and is not relayed.
        if (!window->HoldsPerson(name)) {
            window->AddPersonEntry(name);
            window->UpdatePersonsCount();
        }
        return;
    }
    if (first == MarkerLeft) {
        const QString name = nameAfter(line, 1);
        // A name that is not on the persons list did not leave a conference; its owner closed a
        // chat window, so only a notice is shown.
        if (!window->HoldsPerson(name)) {
            window->ShowClosedNotice(name);
            return;
        }
        // The entry goes before the relay, which reads the persons list afresh, so nothing is sent
        // to the one who left.
        RemovePerson(window, name);
        if (host)
            relayToMembers(window, QByteArray(1, MarkerLeft) + orvik::Ansi::encode(name));
        return;
    }
    if (line.startsWith("<away>")) {
        if (!host)
            return;
        const QString name = nameAfter(line, 6);
        // The user's own name is never on the menu; a name merely holding it may be.
        if (!sameName(name, LoginName))
            removeInviteEntry(window, name);
        return;
    }
    if (line.startsWith("<notaway>") || line.startsWith("<online>")) {
        if (!host)
            return;
        const QString name = nameAfter(line, line.startsWith("<online>") ? 8 : 9);
        if (!sameName(name, LoginName) && !name.isEmpty())
            addInviteEntry(window, name);
        return;
    }
    if (line.startsWith("<offline>")) {
        // Not limited to the host: a one-to-one window needs this line as well, to show its notice
        // when the name is its own key.
        const QString name = nameAfter(line, 9);
        removeInviteEntry(window, name);
        if (window->HoldsPerson(name)) {
            RemovePerson(window, name);
            if (host)
                relayToMembers(window, QByteArray(1, MarkerLeft) + orvik::Ansi::encode(name));
        }
        if (name.toLower() == key.toLower())
            window->ShowOfflineNotice(name);
        return;
    }
    if (first == MarkerJoined) {
        const QString name = nameAfter(line, 1);
        window->SetStatusText(QString());
        // AddPerson does nothing for a name already held, yet the relay and the member list below
        // still go out.
        AddPerson(window, name);
        if (host) {
            relayToMembers(window, QByteArray(1, MarkerJoined) + orvik::Ansi::encode(name));
            window->SendMemberList(name);
        }
        return;
    }
    // Other status lines (a buddy created, deleted, blocked, file and news notices) are not
    // for windows, and a host does not pass them on.
    if (line.startsWith('<'))
        return;
    // Anything else: an RTF text is shown; the host relays whatever came.
    if (IsChatRtf(line)) {
        if (window->Sound1->isChecked())
            PlaySoundNo(15);
        AppendRtf(window, line);
    }
    if (host) {
        const QByteArray relayed = EscapeRtfForPeerLine(line);
        // The sender is read out of the text itself, since this function is not told who sent the
        // line. His entry is skipped so that he does not get his own text back.
        const QString sender = ExtractChatSender(relayed);
        for (const QString& entry : window->Persons()) {
            if (entry.contains(QLatin1String("(Host)")) || sameName(entry, sender) || sameName(entry, LoginName))
                continue;
            SendBuddyMessage(QStringLiteral("conferencehost"), entry, relayed);
        }
    }
}

} // namespace

// --- ChatWindows ---

int ChatWindowList::IndexOf(const QString& key) const
{
    // The list is the UI thread's; a worker job reaches it only through Synchronize.
    assert(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (sameName(m_entries.at(i).key, key))
            return int(i);
    }
    return -1;
}

TForm14* ChatWindowList::Find(const QString& key) const
{
    const int i = IndexOf(key);
    // The entry holds a QPointer, so a window destroyed without Delete reads as null here while
    // Contains still finds its key.
    return i < 0 ? nullptr : m_entries.at(i).window.data();
}

void ChatWindowList::Add(const QString& key, TForm14* window)
{
    // Duplicates are not checked. A second entry for a key would stay hidden behind the first, so
    // look the key up before adding, as OpenChatWindow does.
    m_entries.append(Entry{key, window});
}

void ChatWindowList::Delete(const QString& key)
{
    const int i = IndexOf(key);
    if (i >= 0)
        m_entries.removeAt(i);
}

void ChatWindowList::Clear()
{
    m_entries.clear();
}

QStringList ChatWindowList::Keys() const
{
    // The keys are copied, so a caller may open or close windows while walking through them.
    QStringList keys;
    for (const Entry& e : m_entries)
        keys << e.key;
    return keys;
}

ChatWindowList& ChatWindows()
{
    static ChatWindowList list;
    return list;
}

ChatHooks& ChatWindowHooks()
{
    static ChatHooks hooks;
    return hooks;
}

// --- opening ---

TForm14* OpenChatWindow(const QString& key, const QByteArray& text, ChatRole role)
{
    if (TForm14* existing = ChatWindows().Find(key)) {
        // Clearing just the minimized bit keeps the other states, so a maximized window comes back
        // maximized.
        if (existing->isMinimized())
            existing->setWindowState(existing->windowState() & ~Qt::WindowMinimized);
        existing->show();
        existing->raise();
        existing->activateWindow();
        return existing;
    }
    auto* window = new TForm14();
    // Key, start text and role are set, and the window is listed, before show(), so code that runs
    // on showing finds them in place.
    window->SetKey(key);
    window->StartText = text;
    window->RoomRole = role == ChatRole::Room;
    window->setWindowTitle(key + QStringLiteral(" - Orvik"));
    ChatWindows().Add(key, window);
    window->show();
    AppendRtf(window, text);
    // AppendRtf starts the flashing when the window is not active yet, as a new one may not be; it
    // has to be stopped after that call.
    window->StopFlashing();
    window->memo3->setFocus();
    return window;
}

void OpenOwnConference()
{
    if (ChatWindows().Contains(OwnConferenceKey)) {
        platform::MessageBox(QStringLiteral("\rAn existing conference is open. Please close that conference, then retry."),
                             orvik::ClientTitle, platform::BoxKind::Warning, platform::BoxButtons::Ok);
        return;
    }
    // Override cursors form a stack, so a return added between these calls would leave the wait
    // cursor on.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    OpenChatWindow(OwnConferenceKey);
    QGuiApplication::restoreOverrideCursor();
}

// --- lines ---

void DispatchChatLine(const QString& key, const QByteArray& line)
{
    if (TForm14* window = ChatWindows().Find(key))
        dispatchTo(window, line);
}

void DispatchPeerChatLine(const QString& key, const QByteArray& line, const QString& sender)
{
    // Status markers come only from this client itself.
    if (line.startsWith('<'))
        return;
    const bool rtf = IsChatRtf(line);
    const char first = line.isEmpty() ? '\0' : line.at(0);
    // For a marker line this is the name after the marker byte. For an RTF text it means nothing
    // and is not used.
    const QString named = nameAfter(line, 1);
    if (isOwnConference(key)) {
        // A guest speaks for himself: his texts, his own join (only when invited from this
        // window) and his own leaving.
        if (!rtf) {
            // In the own conference a guest may name only himself: from "bob", a leaving line for
            // "amy" is dropped.
            if (!sameName(named, sender))
                return;
            if (first == MarkerJoined) {
                TForm14* window = ChatWindows().Find(key);
                // Invited is searched in lower case, so whatever fills it must store the names
                // that way.
                if (!window || !window->Invited.contains(sender.toLower()))
                    return;
            } else if (first != MarkerLeft) {
                return;
            }
        }
    } else if (!key.endsWith('*')) {
        // A one-to-one partner sends texts, and his own window's closing.
        if (!rtf && !(first == MarkerLeft && sameName(named, sender)))
            return;
    }
    // A host speaks for his conference (member list, joins and leavings).
    DispatchChatLine(key, line);
}

// --- sending ---

BuddyMessageSender SetBuddyMessageSender(BuddyMessageSender sender)
{
    // The previous sender is handed back so that the caller can restore it later; installing an
    // empty one brings back direct writing.
    BuddyMessageSender previous = std::move(messageSender());
    messageSender() = std::move(sender);
    return previous;
}

bool FitsChatLine(const QByteArray& peerRtf)
{
    // The longest line that carries it: a host's relay between two names of 20 characters.
    const QByteArray name(20, 'n');
    // Builds the real line with 20-byte names and measures it, so the framing is counted too. The
    // 2 bytes added match the check in SendBuddyMessage.
    const QByteArray line = BuildPeerLine(QByteArray("conferencehost"), name, name + '*', peerRtf);
    return line.size() + 2 <= PeerLinkBufferSize;
}

// An installed sender takes the call over completely, without the size check or the beep.
// Otherwise the star is cut off just to find the socket: for "bob*" the socket is that of "bob",
// while the line still carries "bob*". RTF is not escaped here; the caller does that first, as
// dispatchTo does.
bool SendBuddyMessage(const QString& kind, const QString& target, const QByteArray& text)
{
    if (messageSender())
        return messageSender()(kind, target, text);
    const QString buddy = target.contains('*') ? target.left(target.size() - 1) : target;
    PeerLink* link = Peers();
    platform::LineSocket* socket = link ? link->GetBuddySocket(buddy) : nullptr;
    const QByteArray line = BuildPeerLine(orvik::Ansi::encode(kind), orvik::Ansi::encode(LoginName),
                                          orvik::Ansi::encode(target), text);
    // A line the receiver's buffer cannot take would end his connection: it is not written.
    if (!socket || line.size() + 2 > PeerLinkBufferSize) {
        platform::MessageBeep();
        return false;
    }
    return socket->writeLine(line);
}

// --- transcript and persons ---

void AppendRtf(TForm14* window, const QByteArray& rtf, platform::RichEdit* target)
{
    // Looser than IsChatRtf: the RTF start may stand anywhere in the text. A room's start text
    // without it adds nothing.
    if (!window || !rtf.contains("{\\rtf1\\"))
        return;
    platform::RichEdit* edit = target ? target : window->Memo2;
    const QByteArray text = UnescapeRtfFromPeerLine(rtf);
    const bool active = window->isActiveWindow();
    if (active)
        window->Memo2->setFocus();
    // A cursor of its own, moved to the end, makes the insertion independent of where the user has
    // clicked or selected.
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    platform::InsertChatRtf(cursor, platform::ReadChatRtf(text));
    if (edit == window->Memo2) {
        cursor.insertBlock(); // each text on lines of its own
        // Runs after the insertion so that the new text counts as well. The cursor follows the
        // document's changes and remains usable below.
        window->TrimTranscript();
    }
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
    if (active)
        window->memo3->setFocus();
    else
        window->StartFlashing();
}

void AddPerson(TForm14* window, const QString& name)
{
    if (!window || window->HoldsPerson(name))
        return;
    AppendRtf(window, ComposeChatText(ChatNotice::Joined, name));
    // In a room the user's own join is announced but not listed here. With Nick "bob", both "Bob"
    // and "@bob" match.
    if (window->RoomMode
        && (sameName(name, window->Nick) || sameName(name, QStringLiteral("@") + window->Nick)))
        return;
    window->AddPersonEntry(name);
    window->UpdatePersonsCount();
}

void RemovePerson(TForm14* window, const QString& name)
{
    if (!window)
        return;
    if (window->HoldsPerson(name)) {
        // When the host goes the conference is over, so the whole list is emptied instead of one
        // entry.
        if (!name.contains(QLatin1String("(Host)"))) {
            window->RemovePersonEntry(name);
            AppendRtf(window, ComposeChatText(ChatNotice::Left, name));
        } else {
            window->ListBox1->clear();
            AppendRtf(window, ComposeChatText(ChatNotice::ConferenceClosed, name));
        }
    }
    window->UpdatePersonsCount();
}

// --- wiring ---

void ConnectChatWindows(QObject* owner, PeerLink& link)
{
    PeerExtensions& ext = link.Extensions();
    // These functions capture nothing and look the window up at each call, so the link holds no
    // pointer to a window that may have closed.
    ext.chatWindowKeys = [] { return ChatWindows().Keys(); };
    ext.chatWindowExists = [](const QString& key) { return ChatWindows().Contains(key); };
    ext.dispatchChatLine = [](const QString& key, const QByteArray& text) { DispatchChatLine(key, text); };
    ext.dispatchPeerChatLine = [](const QString& key, const QByteArray& text, const QString& sender) {
        DispatchPeerChatLine(key, text, sender);
    };
    // Windows are the main window's: they go with it, without closing (nothing is sent).
    QObject::connect(owner, &QObject::destroyed, [] {
        // The list is emptied first, so no lookup returns a window that awaits deletion. The
        // windows are then found among the top-level widgets, because the list may have been
        // cleared earlier while they stayed open.
        ChatWindows().Clear();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* chat = qobject_cast<TForm14*>(w))
                chat->deleteLater();
        }
    });
}

} // namespace hubdesk

#pragma once
// The chat windows as the rest of the client reaches them: the session list ChatWindows, the
// entry points that open a window, hand it lines and add to its transcript and persons list,
// and SendBuddyMessage, which writes one chat line to one buddy. The incoming request dialog,
// the chat rooms and the plug-in host call these; the chat rooms plug in through ChatHooks.
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace platform {
class RichEdit;
}

namespace hubdesk {

class PeerLink;
class TForm14;

// ChatWindows: window keys with their windows, looked up ignoring case. A connection-down
// empties it while the windows stay open; those windows then receive nothing more.
class ChatWindowList {
public:
    int IndexOf(const QString& key) const;
    TForm14* Find(const QString& key) const;
    bool Contains(const QString& key) const { return IndexOf(key) >= 0; }
    void Add(const QString& key, TForm14* window);
    // Removes the key (its first entry) when present.
    void Delete(const QString& key);
    void Clear();
    QStringList Keys() const;
    int Count() const { return int(m_entries.size()); }

private:
    struct Entry {
        QString key;
        QPointer<TForm14> window;
    };
    QList<Entry> m_entries;
};
ChatWindowList& ChatWindows();

// What a new window is. Only the chat-room starter asks for a room; a text from a buddy or a
// plug-in opens a chat whatever it holds.
enum class ChatRole { Chat, Room };
// Opens the window for a key with a text (RTF, or a chat room's start text), or brings the
// existing one forward without showing the text. Returns the window.
TForm14* OpenChatWindow(const QString& key, const QByteArray& text = {}, ChatRole role = ChatRole::Chat);
// The skin button "button.conf": the own conference, or a warning while one is open.
void OpenOwnConference();

// Hands one line to the window with that key; nothing happens when there is none. For lines
// of this client itself (status lines, the host's own window).
void DispatchChatLine(const QString& key, const QByteArray& line);
// A line that came over the peer link from sender: held to what that sender may say (see
// chatwindows.cpp), then dispatched.
void DispatchPeerChatLine(const QString& key, const QByteArray& line, const QString& sender);

// Writes the chat line [kind, login name, target, text] to the buddy the target names (a
// trailing "*" dropped). Beeps and writes nothing when he has no connection or the line would
// not fit the peer line. True when written.
bool SendBuddyMessage(const QString& kind, const QString& target, const QByteArray& text);
// The seam: while installed, every SendBuddyMessage goes to it instead (its answer returned).
using BuddyMessageSender =
    std::function<bool(const QString& kind, const QString& target, const QByteArray& text)>;
BuddyMessageSender SetBuddyMessageSender(BuddyMessageSender sender);

// Whether an RTF text, sent to anyone, also fits the longest relay of it a conference host
// writes ("conferencehost" between two names of the longest kind).
bool FitsChatLine(const QByteArray& peerRtf);

// Adds an RTF text at the end of the transcript (target null) or of another rich edit of the
// window (Repeat Text). A text that is not RTF adds nothing.
void AppendRtf(TForm14* window, const QByteArray& rtf, platform::RichEdit* target = nullptr);
void AddPerson(TForm14* window, const QString& name);
void RemovePerson(TForm14* window, const QString& name);

// Where the chat rooms plug in. Empty hooks do nothing.
struct ChatHooks {
    // FormShow of a window the chat-room starter opened.
    std::function<void(TForm14* window)> ShowRoom;
    // The send pipeline's room step: true when the window is a room and the text went there
    // (the chat-line steps are then skipped).
    std::function<bool(TForm14* window, const QString& text)> SendRoomText;
};
ChatHooks& ChatWindowHooks();

// The translation host, read from ads\ads.idx [Translation] server when a window builds its
// Translation menu.
extern QString TranslationServer;

// Wires the peer link's chat extension points to the windows; windows still open when owner
// goes are freed with it.
void ConnectChatWindows(QObject* owner, PeerLink& link);

} // namespace hubdesk

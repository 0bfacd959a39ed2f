#pragma once
// Chat rooms: a chat window in its room role, joined to one room of the chat server over its
// own line connection. An "orvik:chatroom?" URL opens it (OpenChatRoom, through the on-site
// job TOnsite); the window's key is the whole URL, so one window exists per distinct URL.
// The room lives as a ChatRoom object inside its window and goes with it (no QUIT is sent).
#include "workerjob.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

namespace platform {
class LineClient;
class LineSocket;
class WorkSlices;
}

namespace hubdesk {

class ListIndex;
class TForm14;

// The start text's mark of a room window: the byte 0xB6 followed by this.
inline constexpr const char* OnsiteMark = "onsite:";
inline const QString DefaultRoomNick = QStringLiteral("orvik_user");
inline constexpr qsizetype RoomBufferSize = 5024;
inline constexpr int RoomConnectTimeoutMs = 15000;
// Lines waiting to be handled, by count and by bytes; a server that gets further ahead
// than either ends the room.
inline constexpr qsizetype RoomBacklogLines = 100000;
inline constexpr qsizetype RoomBacklogBytes = 8 * 1024 * 1024;
// The connection reads lines up to this size, so that a line past RoomBufferSize is seen
// by the room and named as the reason it ends.
inline constexpr qsizetype RoomReadBufferSize = 16 * RoomBufferSize;
// A names reply is listed this many names at a time, so one long reply does not hold the
// window: the rest follows in the next steps of the backlog, before any later line.
inline constexpr qsizetype RoomNamesPerStep = 64;
// Said once in the transcript when a name is not listed because the persons list is full.
extern const QString RoomPersonsFullText;
// Why a room ended, shown in its transcript.
inline const QString RoomLineTooLongText =
    QStringLiteral("*** The chat server sent a line longer than %1 bytes. Connection closed.").arg(RoomBufferSize);
inline const QString RoomFloodText =
    QStringLiteral("*** The chat server sent more than the room can show. Connection closed.");

// A TOnsite runs: a second "orvik:chatroom?" meanwhile is dropped.
extern bool OnsiteRunning;

// Starts a TOnsite for the URL unless one runs; the main window's status line says
// "One Moment" until it is done.
void OpenChatRoom(const QString& url);

class TOnsite : public platform::WorkerJob {
    Q_OBJECT
public:
    QString RoomParams; // the URL, at most 255 characters

protected:
    void Execute() override;
    void OnTerminate() override; // OnsiteDone

private:
    void OpenOnsiteWindow();
    void FrontOnsiteWindow();
};

class ChatRoom : public QObject {
    Q_OBJECT
public:
    explicit ChatRoom(TForm14* form);

    // The room of a window, null when it is none.
    static ChatRoom* Of(TForm14* form);
    // Installs the room hooks of the chat windows (FormShow's room branch, SendRoomText).
    static void InstallHooks();

    // FormShow's room branch.
    void Show();
    void SendRoomLogin(const QString& nick);
    void SendRoomLine(const QByteArray& line);
    // A typed text to the room; false when the window is no live room.
    void SendRoomText(const QString& text);
    void SendWhisper(const QString& nick, const QString& text);
    void SpeedButton10Click();
    // Lists a names reply's names: RoomNamesPerStep of them now, the rest in the next steps of
    // the backlog (before the lines that came after it).
    void AddRoomNames(const QByteArray& names);
    void ShowRoomMessage(const QString& sender, const QByteArray& message);
    void EnableFormatting(bool on);
    // The "&Rooms" menu: the rooms the portal catalogue channels.inf links to.
    void BuildRoomsMenu();
    // The connection is live: registered or registering, not ended.
    bool Live() const;

    void TextClient1Connect();
    // One line from the server, handled at once (a long names reply in steps, see above).
    void TextClient1LineReceived(const QByteArray& line);
    // Lines received and not yet handled, and names of a reply not yet listed.
    qsizetype Backlog() const { return m_backlog.size() + (m_namesAt < m_names.size() ? 1 : 0); }
    // Works the backlog off, a slice of it per turn of the event loop.
    platform::WorkSlices* Draining() const { return m_drain; }

    platform::LineClient* TextClient1 = nullptr;

private:
    void connectFailed();
    // The end of the room: by a KICK naming us (transcript cleared, the reason shown) or by
    // the server ending the connection (transcript kept).
    // why, when given, is added to the transcript as a line of its own.
    void endRoom(bool kicked, const QByteArray& reason, const QString& why = {});
    // A received line joins the backlog, which is worked off in slices; a PING is answered
    // at once, however long the backlog, so the server does not drop us meanwhile.
    void lineArrived(const QByteArray& line);
    void connectionGone();
    // Lists some names of a reply, or handles one line of the backlog; false when there is
    // nothing left (then the room ends if its connection has).
    bool drainStep();
    // Lists up to RoomNamesPerStep names of the reply under way.
    void listNames();
    // A name was not listed: the list is full.
    void notListed();
    void answerPing(const QByteArray& token);
    // The persons-list entry for a nickname, whatever its mode prefix; empty when none.
    QString entryOf(const QByteArray& nick) const;
    void showPlainLine(const QString& text);
    void notify();

    QPointer<TForm14> m_form;
    bool m_ended = false;
    QList<QByteArray> m_backlog;
    qsizetype m_backlogBytes = 0;
    platform::WorkSlices* m_drain;
    ListIndex* m_nicks;          // the persons list by nickname, whatever its mode prefix
    QByteArray m_names;          // a names reply being listed, from m_namesAt on
    qsizetype m_namesAt = 0;
    bool m_toldFull = false;     // RoomPersonsFullText has been shown
    bool m_tooLong = false; // a line past RoomBufferSize came; nothing after it is taken
    bool m_gone = false;    // the connection ended with lines still waiting
};

} // namespace hubdesk

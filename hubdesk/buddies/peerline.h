#pragma once
// The peer link's line format, as pure functions over bytes: building the two line forms and
// the one-byte answers, the receiver's field split, the text escapes of note and chat texts,
// the command words, and the decisions taken from a line's bytes alone. Needs Qt Core and the
// suite's text codec only, so the fuzz build can compile it on its own.
//
// Lines travel in code page 1252; QString texts cross to bytes through orvik::Ansi.
#include <QByteArray>
#include <QString>

namespace hubdesk {

// First byte of every command line.
inline constexpr char PeerLineMarker = char(0xFB);
// The one-byte answers to the hello.
inline constexpr char HelloAccepted = char(0xFC);      // the caller is online here
inline constexpr char HelloRefusedUnknown = char(0xFD); // the caller calls himself "unknown"
inline constexpr char HelloRefused = char(0xFE);       // blocked here, or meant for another user

// Command words, compared byte for byte.
namespace PeerWord {
inline constexpr const char* Inf = "inf";
inline constexpr const char* Ping = "ping";
inline constexpr const char* Away = "away";
inline constexpr const char* NotAway = "notaway";
inline constexpr const char* BlockMe = "blockme";
inline constexpr const char* Decline = "decline";
inline constexpr const char* Note = "note";
inline constexpr const char* Chat = "chat";
inline constexpr const char* ConferenceOpen = "conferenceopen";
inline constexpr const char* Conference = "conference";
inline constexpr const char* ConferenceHost = "conferencehost";
inline constexpr const char* ChatClose = "chatclose";
inline constexpr const char* ConferenceLeave = "conferenceleave";
inline constexpr const char* ConferenceClose = "conferenceclose";
inline constexpr const char* PluginMsg = "plugin.msg";
inline constexpr const char* PluginClose = "plugin.close";
inline constexpr const char* PluginStart = "plugin.start";
inline constexpr const char* PluginAccept = "plugin.accept";
inline constexpr const char* PluginReject = "plugin.reject";
inline constexpr const char* PluginRunning = "plugin.running";
inline constexpr const char* PluginInvalid = "plugin.invalid";
inline constexpr const char* GetPluginTable = "getplugintable";
inline constexpr const char* RequestToSendFile = "requesttosendfile";
inline constexpr const char* StartSendFile = "startsendfile";
inline constexpr const char* Rejected = "rejected";
} // namespace PeerWord

enum class PeerCommand {
    Unknown, // a word the table does not hold
    Inf,
    Ping,
    Away,
    NotAway,
    BlockMe,
    Decline,
    Note,
    Chat,
    ConferenceOpen,
    Conference,
    ConferenceHost,
    ChatClose,
    ConferenceLeave,
    ConferenceClose,
    PluginMsg,
    PluginClose,
    PluginStart,
    PluginAccept,
    PluginReject,
    PluginRunning,
    PluginInvalid,
    GetPluginTable,
    RequestToSendFile,
    StartSendFile,
    Rejected,
};

// Exact, case-sensitive match; "Ping" is Unknown.
PeerCommand PeerCommandFromWord(const QByteArray& word);
// The word of a command; empty for Unknown.
QByteArray PeerCommandWord(PeerCommand command);

// --- building ---

// The command line: 0xFB command,sender,"a","b". A line feed inside a part would cut the line
// in two at the receiver, so line feeds are left out.
QByteArray BuildPeerLine(const QByteArray& command, const QByteArray& sender, const QByteArray& a,
                         const QByteArray& b);
QByteArray BuildPeerLine(const QString& command, const QString& sender, const QString& a,
                         const QString& b);
// The port line of "startsendfile": field a without quotes.
QByteArray BuildPortLine(const QByteArray& sender, const QByteArray& path, const QByteArray& port);
QByteArray BuildPortLine(const QString& sender, const QString& path, const QString& port);
// A line holding only one of the three answer bytes.
QByteArray OneByteAnswer(char answer);

// --- receiving ---

struct PeerFields {
    QByteArray command;
    QByteArray sender;
    QByteArray a;
    QByteArray b;
    bool operator==(const PeerFields&) const = default;
};

// The receiver's split of a command line (its first byte, the marker, is dropped unseen).
// A quoted field may hold commas; a double quote inside a field ends it early and the rest
// spills into the next field; commas at the ends of every field are lost.
PeerFields SplitPeerLine(const QByteArray& line);

// The split of a "startsendfile" line: b the last quoted field, a all before its comma, so a
// path holding commas comes through whole. Lines of another shape split as SplitPeerLine does.
PeerFields SplitPortLine(const QByteArray& line);

// What a line received on a peer connection is, by its first byte.
enum class PeerLineKind {
    Empty,
    Command,         // 0xFB
    Accepted,        // 0xFC
    RefusedUnknown,  // 0xFD
    Refused,         // 0xFE
    Other,
};
PeerLineKind ClassifyPeerLine(const QByteArray& line);

// What the line processor does with a command line before it looks at any state.
enum class PeerAction {
    Ignore,          // not a command line
    CloseConnection, // the sender is empty once blanks and control characters are trimmed
    Dispatch,        // act on the command (Unknown: nothing beyond the keepalive)
};
struct PeerDecision {
    PeerAction action = PeerAction::Ignore;
    PeerCommand command = PeerCommand::Unknown;
    PeerFields fields;
};
PeerDecision DecidePeerLine(const QByteArray& line);

// The sender of a split line as text (not trimmed: the name as the line spells it).
QString PeerSenderName(const PeerFields& fields);

// The answer to a hello, by its precedence: wrong callee 0xFE, then "unknown" 0xFD, then
// blocked 0xFE, else 0xFC.
char HelloAnswer(const QString& sender, const QString& calledName, const QString& loginName,
                 bool senderBlocked);

// --- text escapes ---

// eNote text (field b of "note"): '"' -> 0xBF, '\'' -> 0xEE, a line break -> 0xB7. A line
// break is CR LF, a lone CR or a lone LF; the line feed of a pair goes with its CR.
QByteArray EscapeNoteText(const QByteArray& text);
// 0xBF -> '"', 0xEE -> '\'', 0xB7 -> CR.
QByteArray UnescapeNoteText(const QByteArray& text);
// RTF text of the chat words: '"' -> 0xEF.
QByteArray EscapeChatText(const QByteArray& text);
QByteArray UnescapeChatText(const QByteArray& text);

} // namespace hubdesk

#pragma once
// The plug-in host's line rules as pure functions over bytes: the lower-cased working copy,
// the gate for unregistered connections, which command a line runs (first match in table
// order, a word without a trailing blank also matching longer words) and how its arguments
// are cut out. Needs Qt Core only, so the fuzz build compiles it on its own.
#include <QByteArray>

namespace hubdesk {

// The host's line buffer: a line with its CR LF must fit.
inline constexpr qsizetype PluginLineBufferSize = 4096;
// Whether a line can be written whole (CR LF added) without closing the receiver's connection.
inline bool PluginLineFits(const QByteArray& line) { return line.size() + 2 <= PluginLineBufferSize; }

enum class PluginCommand {
    None, // no word matched: the line does nothing
    GetAddress,
    GetId,
    GetLocalAddress,
    OpenNote,
    GetUrl,
    SendPluginMsg,
    PluginStart,
    SendFile,
    SendNote,
    CreateBuddy,
    OpenChat,
    GetPluginTable,
    SetAwayOn,
    SetNotAway,
    GetDockState,
    GetOnlineList,
    GetAwayList,
    GetOfflineList,
    GetBlockedList,
    GetVersion,
    Dock,
    Undock,
    SetSoundOn,
    SetSoundOff,
    GetFolder,
    SetEventsOn,
    SetEventsOff,
    Unregister,
    RegisterSsl,
    Register,
};

// The command words, in the order they are tested.
struct PluginWord {
    const char* word;
    PluginCommand command;
};
extern const PluginWord PluginWords[];
extern const int PluginWordCount;

// Only the letters A to Z are lowered; every other byte stays.
QByteArray PluginWorkingCopy(const QByteArray& line);
// Blanks and control characters (every byte up to 0x20) off both ends.
QByteArray TrimPluginText(const QByteArray& text);
// The first command whose word the working copy begins with.
PluginCommand MatchPluginCommand(const QByteArray& working);
// An unregistered connection may send only these; anything else closes it.
bool PassesPluginGate(const QByteArray& working);

// The arguments of a line, cut at single blanks (0x20): Field(n) is the text between the n-th
// and the (n+1)-th blank, trimmed; Tail(n) the text after the n-th blank, untrimmed; a missing
// blank gives an empty text.
QByteArray PluginField(const QByteArray& working, int n);
QByteArray PluginTail(const QByteArray& working, int n);
inline QByteArray PluginRest(const QByteArray& working) { return TrimPluginText(PluginTail(working, 1)); }

// A line's command with its arguments as the table cuts them.
struct PluginRequest {
    PluginCommand command = PluginCommand::None;
    QByteArray first;   // the buddy, PIDKey, user, url or name
    QByteArray second;  // the second argument where there is one (PIDKey, text, file, password)
    QByteArray third;   // the third (message, PIDKey of registerssl)
    bool operator==(const PluginRequest&) const = default;
};
// Parses one received line (as received; the working copy is made here).
PluginRequest ParsePluginLine(const QByteArray& line);

} // namespace hubdesk

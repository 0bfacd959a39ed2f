#pragma once
// The chat server's lines, parsed rather than searched: one line is an optional ":prefix", a
// command word (or a three-digit numeric) and its parameters, the last of which may be a
// trailing one after " :" that holds blanks and colons. Nicknames and channels compare
// without case (ASCII), commands exactly. And the other way: what goes out on one line.
// Pure: Qt Core only, so the fuzz build compiles it on its own.
#include <QByteArray>
#include <QList>

namespace hubdesk {

// A server line is at most this long, CR LF included.
inline constexpr qsizetype RoomLineLimit = 512;

struct RoomLine {
    QByteArray prefix;          // the source without its ":" ("nick!user@host" or a server)
    QByteArray nick;            // the prefix up to its first "!" or "@"
    QByteArray command;         // as sent: "PRIVMSG", "376", ...
    QList<QByteArray> params;   // middle parameters, then the trailing one
    bool hasTrailing = false;   // the last parameter came after " :"
    bool operator==(const RoomLine&) const = default;

    // Parameter i, empty when there is none.
    QByteArray param(qsizetype i) const { return i < params.size() ? params.at(i) : QByteArray(); }
    bool is(const char* word) const { return command == word; }
};

RoomLine ParseRoomLine(const QByteArray& line);

// The source of a line (without ":"), and its text: the last parameter, which is the trailing
// one whenever there is one, whatever the source's host holds.
QByteArray LinePrefix(const QByteArray& line);
QByteArray LineTrailing(const QByteArray& line);

// Nicknames and channels: equal ignoring ASCII case.
bool SameRoomName(const QByteArray& a, const QByteArray& b);
// A persons-list entry without its mode prefix (~ & @ % +).
QByteArray BareNick(const QByteArray& entry);

// CR, LF and NUL made blanks, so a value can never end a line or start another.
QByteArray OneLine(QByteArray text);

// "PRIVMSG " + target + " :" + text, as many lines as the text needs so that each line, and
// the server's relay of it with a sender prefix of up to reserve bytes, stays within
// RoomLineLimit. Long texts are cut before a blank where there is one; joining the lines'
// texts gives the text back (line breaks as blanks). An empty text gives no line.
QList<QByteArray> PrivmsgLines(const QByteArray& target, const QByteArray& text, qsizetype reserve = 100);

// The rooms a portal catalogue (channels.inf) links to: its "<item " lines, at any depth,
// whose href begins with "orvik:chatroom?", in file order, as bytes of the file.
struct RoomMenuEntry {
    QByteArray title;
    QByteArray href;
    bool operator==(const RoomMenuEntry&) const = default;
};
QList<RoomMenuEntry> RoomMenuEntries(const QByteArray& channelsInf);
// A tag's attribute: between the first double quote after " " + name (name in any case) and
// the next one, trimmed; empty when absent or unclosed.
QByteArray TagAttribute(const QByteArray& line, const QByteArray& name);

} // namespace hubdesk

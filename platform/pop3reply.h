#pragma once
// Pure parsers of a POP3 server's replies, over raw bytes. Replies are matched at their start,
// never searched, and every reply is bounded: a server (or whoever answers in its place) can
// neither smuggle a count in nor make a reply grow without end.
#include <QByteArray>

#include <optional>

namespace platform::pop3 {

// One reply line, without its line end.
inline constexpr qsizetype MaxReplyLine = 1024;
// The header block of one message (TOP n 0).
inline constexpr qsizetype MaxHeaderBlock = 64 * 1024;

enum class Status { Ok, Err, Garbled };
// "+OK" or "-ERR", alone or followed by a blank; anything else is garbled.
Status ParseStatus(const QByteArray& line);

// The message count of a STAT reply: "+OK " and a decimal number that fits 32 bits, then the
// end or a blank. Anything else gives nothing.
std::optional<quint32> ParseStatCount(const QByteArray& line);

// The From and Subject headers of a header block (names without case, the first of each wins).
// Folded lines join with a blank, and no value holds a line break or NUL. Nothing for a block
// above MaxHeaderBlock.
struct HeaderFields {
    QByteArray From;
    QByteArray Subject;
};
std::optional<HeaderFields> ParseHeaderBlock(const QByteArray& block);

// A reply line made fit to show: line end and control bytes gone, at most MaxShown bytes.
inline constexpr qsizetype MaxShown = 200;
QByteArray ShownReply(const QByteArray& line);

} // namespace platform::pop3

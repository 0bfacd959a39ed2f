/*
 * Builds the one-line messages peers exchange and takes received ones apart. A command line is a
 * marker byte, a command word, a sender and two quoted fields; the splitters consume these from
 * the front in that order. DecidePeerLine ties the receiving side together: it classifies the
 * line, splits it, looks up the word and chooses an action. The note and chat escapes are separate
 * steps that the builders do not call, so a text with double quotes has to be escaped before
 * building and unescaped after splitting.
 */
#include "peerline.h"

#include "ansi.h"

#include <array>
#include <utility>

namespace hubdesk {
namespace {

struct WordEntry {
    PeerCommand command;
    const char* word;
};

// Serves both directions, word to command and back, by a search from the top. The size is part of
// the type, so a row added without raising it does not compile.
constexpr std::array<WordEntry, 25> Words{{
    {PeerCommand::Inf, PeerWord::Inf},
    {PeerCommand::Ping, PeerWord::Ping},
    {PeerCommand::Away, PeerWord::Away},
    {PeerCommand::NotAway, PeerWord::NotAway},
    {PeerCommand::BlockMe, PeerWord::BlockMe},
    {PeerCommand::Decline, PeerWord::Decline},
    {PeerCommand::Note, PeerWord::Note},
    {PeerCommand::Chat, PeerWord::Chat},
    {PeerCommand::ConferenceOpen, PeerWord::ConferenceOpen},
    {PeerCommand::Conference, PeerWord::Conference},
    {PeerCommand::ConferenceHost, PeerWord::ConferenceHost},
    {PeerCommand::ChatClose, PeerWord::ChatClose},
    {PeerCommand::ConferenceLeave, PeerWord::ConferenceLeave},
    {PeerCommand::ConferenceClose, PeerWord::ConferenceClose},
    {PeerCommand::PluginMsg, PeerWord::PluginMsg},
    {PeerCommand::PluginClose, PeerWord::PluginClose},
    {PeerCommand::PluginStart, PeerWord::PluginStart},
    {PeerCommand::PluginAccept, PeerWord::PluginAccept},
    {PeerCommand::PluginReject, PeerWord::PluginReject},
    {PeerCommand::PluginRunning, PeerWord::PluginRunning},
    {PeerCommand::PluginInvalid, PeerWord::PluginInvalid},
    {PeerCommand::GetPluginTable, PeerWord::GetPluginTable},
    {PeerCommand::RequestToSendFile, PeerWord::RequestToSendFile},
    {PeerCommand::StartSendFile, PeerWord::StartSendFile},
    {PeerCommand::Rejected, PeerWord::Rejected},
}};

// Removes whole runs of commas at both ends and keeps those inside: ",,a,b," gives "a,b", and a
// text of commas alone gives an empty one.
QByteArray stripCommas(const QByteArray& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from] == ',')
        ++from;
    while (to > from && text[to - 1] == ',')
        --to;
    return text.mid(from, to - from);
}

// Both field readers take their field from the front of rest and leave the remainder in it.
QByteArray takePlainField(QByteArray& rest)
{
    const qsizetype comma = rest.indexOf(',');
    QByteArray field;
    if (comma < 0) {
        field = rest;
        rest.clear();
    } else {
        field = rest.left(comma + 1);
        rest = rest.mid(comma + 1);
    }
    // A run of commas after the field goes as a whole, so it counts as one separator.
    rest = stripCommas(rest);
    return stripCommas(field);
}

// Positions below are 1-based, as the format was first written: d is the first comma (or the
// length), q the first double quote (or the length). The field is quoted only when q comes
// before d; it then runs from position 2, not from q + 1, to the next double quote.
QByteArray takeQuotedField(QByteArray& rest)
{
    const qsizetype length = rest.size();
    const qsizetype comma = rest.indexOf(',');
    const qsizetype quote = rest.indexOf('"');
    const qsizetype d = comma < 0 ? length : comma + 1;
    const qsizetype q = quote < 0 ? length : quote + 1;
    if (!(q < d && q != length))
        return takePlainField(rest);
    // For "hi, you","b" the comma gives d = 4 and the quote q = 1, so the field is quoted. The
    // closing quote gives e = 9, and the 7 bytes from index 1 are hi, you with its comma kept. An
    // empty pair of quotes gives e = 2 and a field of 0 bytes, so it still holds its place.
    const qsizetype close = rest.indexOf('"', quote + 1);
    const qsizetype e = close < 0 ? length : close + 1;
    QByteArray field = rest.mid(1, e - 2);
    rest = stripCommas(rest.mid(e));
    return stripCommas(field);
}

// A line feed inside a part would end the peer line early, so it is dropped. The parameter is a
// copy, which leaves the caller's bytes as they were.
QByteArray withoutLineFeeds(QByteArray part)
{
    part.replace('\n', QByteArray());
    return part;
}

bool isTrimmed(char c)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as blanks.
    return static_cast<unsigned char>(c) <= 0x20;
}

} // namespace

PeerCommand PeerCommandFromWord(const QByteArray& word)
{
    // The match is exact, case included.
    for (const WordEntry& entry : Words)
        if (word == entry.word)
            return entry.command;
    return PeerCommand::Unknown;
}

QByteArray PeerCommandWord(PeerCommand command)
{
    for (const WordEntry& entry : Words)
        if (entry.command == command)
            return entry.word;
    return {};
}

QByteArray BuildPeerLine(const QByteArray& command, const QByteArray& sender, const QByteArray& a,
                         const QByteArray& b)
{
    QByteArray line;
    // The 8 is the marker, the comma, and the quotes and commas around a and b: 1 + 1 + 2 + 3 + 1.
    line.reserve(command.size() + sender.size() + a.size() + b.size() + 8);
    line += PeerLineMarker;
    line += withoutLineFeeds(command);
    line += ',';
    line += withoutLineFeeds(sender);
    line += ",\"";
    line += withoutLineFeeds(a);
    line += "\",\"";
    line += withoutLineFeeds(b);
    line += '"';
    return line;
}

QByteArray BuildPeerLine(const QString& command, const QString& sender, const QString& a,
                         const QString& b)
{
    return BuildPeerLine(orvik::Ansi::encode(command), orvik::Ansi::encode(sender),
                         orvik::Ansi::encode(a), orvik::Ansi::encode(b));
}

// Only the port is quoted; the path goes in bare, which is why such a line is read with
// SplitPortLine.
QByteArray BuildPortLine(const QByteArray& sender, const QByteArray& path, const QByteArray& port)
{
    QByteArray line;
    line += PeerLineMarker;
    line += PeerWord::StartSendFile;
    line += ',';
    line += withoutLineFeeds(sender);
    line += ',';
    line += withoutLineFeeds(path);
    line += ",\"";
    line += withoutLineFeeds(port);
    line += '"';
    return line;
}

QByteArray BuildPortLine(const QString& sender, const QString& path, const QString& port)
{
    return BuildPortLine(orvik::Ansi::encode(sender), orvik::Ansi::encode(path),
                         orvik::Ansi::encode(port));
}

QByteArray OneByteAnswer(char answer)
{
    return QByteArray(1, answer);
}

PeerFields SplitPeerLine(const QByteArray& line)
{
    // Drops the marker. Each call below shortens rest, so their order is the order of the fields.
    QByteArray rest = line.mid(1);
    PeerFields fields;
    fields.command = takePlainField(rest);
    fields.sender = takePlainField(rest);
    fields.a = takeQuotedField(rest);
    fields.b = takeQuotedField(rest);
    return fields;
}

PeerFields SplitPortLine(const QByteArray& line)
{
    // The ordinary split is the answer whenever the tail lacks the form ,"port". It would cut the
    // path /a,b.txt at its comma, giving a = /a and b = b.txt.
    PeerFields fields = SplitPeerLine(line);
    QByteArray rest = line.mid(1);
    takePlainField(rest);
    takePlainField(rest);
    // b is the last quoted field; a is everything between the sender's comma and the comma
    // before b, so the unquoted path may hold commas.
    if (rest.size() < 3 || !rest.endsWith('"'))
        return fields;
    // Starts one byte before the closing quote so as to find the opening one. For /a,b.txt,"5000"
    // the size is 15 and open is 9: a is the first 8 bytes, b the 15 - 9 - 2 = 4 bytes after the
    // quote.
    const qsizetype open = rest.lastIndexOf('"', rest.size() - 2);
    if (open < 1 || rest[open - 1] != ',')
        return fields;
    fields.a = rest.left(open - 1);
    fields.b = rest.mid(open + 1, rest.size() - open - 2);
    return fields;
}

// Looks at the first byte alone; whatever follows it does not change the kind.
PeerLineKind ClassifyPeerLine(const QByteArray& line)
{
    if (line.isEmpty())
        return PeerLineKind::Empty;
    switch (line[0]) {
    case PeerLineMarker:
        return PeerLineKind::Command;
    case HelloAccepted:
        return PeerLineKind::Accepted;
    case HelloRefusedUnknown:
        return PeerLineKind::RefusedUnknown;
    case HelloRefused:
        return PeerLineKind::Refused;
    default:
        return PeerLineKind::Other;
    }
}

PeerDecision DecidePeerLine(const QByteArray& line)
{
    PeerDecision decision;
    if (ClassifyPeerLine(line) != PeerLineKind::Command)
        return decision;
    decision.fields = SplitPeerLine(line);
    decision.command = PeerCommandFromWord(decision.fields.command);
    if (decision.command == PeerCommand::StartSendFile)
        decision.fields = SplitPortLine(line);
    const QByteArray& sender = decision.fields.sender;
    qsizetype from = 0;
    while (from < sender.size() && isTrimmed(sender[from]))
        ++from;
    // A sender that is empty or all blanks and control bytes closes the connection. The command
    // plays no part here: an Unknown one with a named sender is still dispatched.
    decision.action = from == sender.size() ? PeerAction::CloseConnection : PeerAction::Dispatch;
    return decision;
}

QString PeerSenderName(const PeerFields& fields)
{
    return orvik::Ansi::decode(fields.sender);
}

char HelloAnswer(const QString& sender, const QString& calledName, const QString& loginName,
                 bool senderBlocked)
{
    // The called name is tested first, so a caller asking for someone else gets HelloRefused
    // whatever its own name or block state.
    if (calledName.toLower() != loginName.toLower())
        return HelloRefused;
    if (sender.toLower() == QLatin1String("unknown"))
        return HelloRefusedUnknown;
    if (senderBlocked)
        return HelloRefused;
    return HelloAccepted;
}

QByteArray EscapeNoteText(const QByteArray& text)
{
    QByteArray out;
    // Enough for the whole result, as no byte grows into two and a CR LF pair shrinks to one.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            out += char(0xBF);
        } else if (c == '\'') {
            out += char(0xEE);
        } else if (c == '\r') {
            out += char(0xB7);
            // Skips the second half of a CR LF pair, which would otherwise become a second line
            // break.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            // A lone line feed (text from this platform's editors) is a line break too; sent
            // raw it would end the peer line.
            out += char(0xB7);
        } else {
            out += c;
        }
    }
    return out;
}

// CR LF, a lone CR and a lone LF were all sent as 0xB7, so each comes back as a single CR.
QByteArray UnescapeNoteText(const QByteArray& text)
{
    QByteArray out = text;
    for (char& c : out) {
        if (c == char(0xBF))
            c = '"';
        else if (c == char(0xEE))
            c = '\'';
        else if (c == char(0xB7))
            c = '\r';
    }
    return out;
}

// Replaces double quotes only; line feeds are left in and BuildPeerLine drops them.
QByteArray EscapeChatText(const QByteArray& text)
{
    QByteArray out = text;
    out.replace('"', char(0xEF));
    return out;
}

// Pairs with EscapeChatText alone: notes carry a double quote as 0xBF, chat as 0xEF, so the two
// unescapes cannot stand in for each other.
QByteArray UnescapeChatText(const QByteArray& text)
{
    QByteArray out = text;
    out.replace(char(0xEF), '"');
    return out;
}

} // namespace hubdesk

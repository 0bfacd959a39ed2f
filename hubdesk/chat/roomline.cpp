/*
 * Takes chat server lines and the room catalogue apart, and builds outgoing messages within the
 * line limit. ParseRoomLine walks a line once from left to right, and LinePrefix and LineTrailing
 * pick from its result. PrivmsgLines passes target and text through OneLine before it measures and
 * cuts them. Everything works on bytes and keeps no state.
 */
#include "roomline.h"

namespace hubdesk {

// Expects the line without its CR LF, as only the blank separates words and a line end would stay
// in the last one. ":amy!u@h PRIVMSG #room :hi all" gives nick "amy", command "PRIVMSG" and the
// parameters "#room" and "hi all".
RoomLine ParseRoomLine(const QByteArray& line)
{
    RoomLine out;
    qsizetype at = 0;
    const qsizetype n = line.size();
    auto skipBlanks = [&] {
        while (at < n && line.at(at) == ' ')
            ++at;
    };
    auto word = [&] {
        const qsizetype start = at;
        while (at < n && line.at(at) != ' ')
            ++at;
        return line.mid(start, at - start);
    };
    if (at < n && line.at(at) == ':') {
        ++at;
        out.prefix = word();
        // The earlier of "!" and "@" ends the nick; a prefix with neither, such as a server name,
        // is taken whole.
        qsizetype end = out.prefix.size();
        for (char stop : {'!', '@'}) {
            const qsizetype i = out.prefix.indexOf(stop);
            if (i >= 0 && i < end)
                end = i;
        }
        out.nick = out.prefix.left(end);
    }
    skipBlanks();
    out.command = word();
    while (true) {
        skipBlanks();
        if (at >= n)
            break;
        // The colon counts only at the start of a word. The rest is kept as it is, blanks
        // included, and may be empty.
        if (line.at(at) == ':') {
            out.params.append(line.mid(at + 1));
            out.hasTrailing = true;
            break;
        }
        out.params.append(word());
    }
    return out;
}

QByteArray LinePrefix(const QByteArray& line)
{
    return ParseRoomLine(line).prefix;
}

QByteArray LineTrailing(const QByteArray& line)
{
    const RoomLine parsed = ParseRoomLine(line);
    return parsed.params.isEmpty() ? QByteArray() : parsed.params.last();
}

bool SameRoomName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray BareNick(const QByteArray& entry)
{
    qsizetype i = 0;
    // Strips all leading mode signs, so "@+amy" gives "amy".
    while (i < entry.size() && QByteArrayView("~&@%+").contains(entry.at(i)))
        ++i;
    return entry.mid(i);
}

QByteArray OneLine(QByteArray text)
{
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    }
    return text;
}

QList<QByteArray> PrivmsgLines(const QByteArray& target, const QByteArray& text, qsizetype reserve)
{
    const QByteArray head = "PRIVMSG " + OneLine(target) + " :";
    // For "#room" the head has 15 bytes, leaving 512 - 2 - 15 - 100 = 395 for text. The minimum of
    // 1 keeps the loop moving when the head alone fills the line.
    const QByteArray body = OneLine(text);
    // Room for the text: the line with its CR LF and the relay's ":<source> " within the limit.
    const qsizetype room = std::max<qsizetype>(1, RoomLineLimit - 2 - head.size() - reserve);
    QList<QByteArray> lines;
    qsizetype at = 0;
    while (at < body.size()) {
        qsizetype take = std::min(room, body.size() - at);
        if (at + take < body.size()) {
            // Cut before the last blank of the piece, so the blank opens the next one.
            const qsizetype blank = body.lastIndexOf(' ', at + take);
            // A blank at the very start is the one carried over from the last cut; cutting there
            // again would take nothing and loop forever. A word with no usable blank is cut at the
            // full length.
            if (blank > at)
                take = blank - at;
        }
        lines.append(head + body.mid(at, take));
        at += take;
    }
    return lines;
}

QByteArray TagAttribute(const QByteArray& line, const QByteArray& name)
{
    // Lower case is used just for the search; it keeps the length, so the offset holds in the
    // original line, whose value keeps its case.
    const qsizetype at = line.toLower().indexOf(" " + name.toLower());
    if (at < 0)
        return QByteArray();
    const qsizetype open = line.indexOf('"', at + 1 + name.size());
    const qsizetype close = open < 0 ? -1 : line.indexOf('"', open + 1);
    if (close < 0)
        return QByteArray();
    return line.mid(open + 1, close - open - 1).trimmed();
}

QList<RoomMenuEntry> RoomMenuEntries(const QByteArray& channelsInf)
{
    QList<RoomMenuEntry> entries;
    for (const QByteArray& raw : channelsInf.split('\n')) {
        // Trimming drops the indent and a CR. Each item must stand on one line, and one without a
        // title is kept with an empty title.
        const QByteArray line = raw.trimmed();
        if (!line.toLower().startsWith("<item "))
            continue;
        const QByteArray href = TagAttribute(line, "href");
        if (href.toLower().startsWith("orvik:chatroom?"))
            entries.append({TagAttribute(line, "title"), href});
    }
    return entries;
}

} // namespace hubdesk

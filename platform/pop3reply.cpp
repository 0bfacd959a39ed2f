/*
 * Turns raw POP3 reply bytes into a status, a message count, two header values or displayable
 * text. The functions keep no state, so they can be called in any order. Line ends are stripped
 * before matching, and input that breaks a rule gives Garbled or nullopt, not a partial result.
 */
#include "pop3reply.h"

#include <QList>

namespace platform::pop3 {

namespace {

// size must be the length of word without its NUL. The byte after the word decides: "+OKAY" fails
// because byte 3 is 'A', not a blank.
bool StartsWithWord(const QByteArray& line, const char* word, qsizetype size)
{
    return line.startsWith(QByteArray::fromRawData(word, size))
           && (line.size() == size || line.at(size) == ' ');
}

QByteArray WithoutLineEnd(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Header values end up as one line of a text file: every control byte becomes a blank.
QByteArray OneLine(QByteArray value)
{
    // The cast matters where char is signed: bytes from 0x80 up would compare as negative and be
    // blanked too.
    for (char& c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return value.trimmed();
}

} // namespace

Status ParseStatus(const QByteArray& raw)
{
    const QByteArray line = WithoutLineEnd(raw);
    if (StartsWithWord(line, "+OK", 3))
        return Status::Ok;
    if (StartsWithWord(line, "-ERR", 4))
        return Status::Err;
    return Status::Garbled;
}

std::optional<quint32> ParseStatCount(const QByteArray& raw)
{
    const QByteArray line = WithoutLineEnd(raw);
    if (line.size() > MaxReplyLine || !line.startsWith("+OK "))
        return std::nullopt;
    qsizetype i = 4;
    quint64 value = 0;
    const qsizetype first = i;
    while (i < line.size() && line.at(i) >= '0' && line.at(i) <= '9') {
        value = value * 10 + quint64(line.at(i) - '0');
        // Tested after each digit, so value is at most 0xFFFFFFFF before the next multiplication
        // and 64 bits cannot overflow.
        if (value > 0xFFFFFFFFULL)
            return std::nullopt;
        ++i;
    }
    // "+OK 12 3400" stops at the blank and gives 12; "+OK 12x" gives nothing.
    if (i == first || (i < line.size() && line.at(i) != ' '))
        return std::nullopt;
    return quint32(value);
}

std::optional<HeaderFields> ParseHeaderBlock(const QByteArray& block)
{
    if (block.size() > MaxHeaderBlock)
        return std::nullopt;
    // Unfold: a line starting with a blank or tab continues the header above it.
    QList<QByteArray> headers;
    for (const QByteArray& raw : block.split('\n')) {
        const QByteArray line = WithoutLineEnd(raw);
        if (line.isEmpty())
            break; // the end of the header block
        // A folded line with no header above it stands as its own entry, since last() needs a
        // non-empty list.
        if ((line.at(0) == ' ' || line.at(0) == '\t') && !headers.isEmpty())
            headers.last() += ' ' + line.trimmed();
        else
            headers.append(line);
    }
    HeaderFields fields;
    bool haveFrom = false;
    bool haveSubject = false;
    for (const QByteArray& h : headers) {
        const qsizetype colon = h.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = h.left(colon).trimmed().toLower();
        if (name == "from" && !haveFrom) {
            fields.From = OneLine(h.mid(colon + 1));
            // A flag, not a test for empty text, so an empty first From still wins over a later
            // one.
            haveFrom = true;
        } else if (name == "subject" && !haveSubject) {
            fields.Subject = OneLine(h.mid(colon + 1));
            haveSubject = true;
        }
    }
    return fields;
}

QByteArray ShownReply(const QByteArray& line)
{
    return OneLine(WithoutLineEnd(line)).left(MaxShown);
}

} // namespace platform::pop3

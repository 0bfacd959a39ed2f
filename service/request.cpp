/*
 * Finds the end of a request head in a byte buffer, splits the head into its parts, and breaks a
 * query into decoded fields. FindHeadEnd gives the length to cut, ParseRequestHead takes that
 * piece, and the rawQuery it fills is the input for Query::parse. The query stays encoded until it
 * has been split, so an escaped "&" or "=" remains inside its key or value. A malformed head gives
 * an empty optional, not a partly filled one.
 */
#include "request.h"

namespace service {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool sameKey(const QByteArray& a, const char* b)
{
    // qstricmp stops at a NUL byte, which a key can hold after decoding "%00"; the length test
    // keeps "to%00x" from matching "to".
    return qstricmp(a.constData(), b) == 0 && qstrlen(b) == static_cast<size_t>(a.size());
}

bool isControl(char c)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as below 0x20.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
}

} // namespace

QByteArray PercentDecode(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Two bytes must follow the "%", so "50%" and "%4" come out unchanged. Decoded bytes are
        // not looked at again: "%2541" gives "%41".
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}

Query Query::parse(const QByteArray& raw)
{
    Query query;
    for (const QByteArray& piece : raw.split('&')) {
        if (piece.isEmpty())
            continue;
        const qsizetype eq = piece.indexOf('=');
        QueryField field;
        field.key = PercentDecode(eq < 0 ? piece : piece.left(eq));
        if (eq >= 0)
            field.value = PercentDecode(piece.mid(eq + 1));
        query.m_fields.append(std::move(field));
    }
    return query;
}

bool Query::has(const char* key) const
{
    for (const QueryField& f : m_fields)
        if (sameKey(f.key, key))
            return true;
    return false;
}

QByteArray Query::value(const char* key) const
{
    for (const QueryField& f : m_fields)
        if (sameKey(f.key, key))
            return f.value;
    return {};
}

QList<QByteArray> Query::values(const char* key) const
{
    QList<QByteArray> out;
    for (const QueryField& f : m_fields)
        if (sameKey(f.key, key))
            out.append(f.value);
    return out;
}

QByteArray RequestHead::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

qsizetype FindHeadEnd(const QByteArray& buffer)
{
    // Looks at what follows each LF, so mixed line ends work too. In "A\r\n\r\n" the LF at index 2
    // is followed by CR LF, and the result is 5.
    for (qsizetype i = 0; i < buffer.size(); ++i) {
        if (buffer[i] != '\n')
            continue;
        if (i + 1 < buffer.size() && buffer[i + 1] == '\n')
            return i + 2;
        if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n')
            return i + 3;
    }
    return -1;
}

std::optional<RequestHead> ParseRequestHead(const QByteArray& head)
{
    if (head.size() > kMaxHeadSize)
        return std::nullopt;
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    // A head that still has its blank line leaves empty entries at the end of the split; they
    // would fail the colon test below.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return std::nullopt;

    // The target may hold raw blanks from a client that forgot to escape them: the method
    // ends at the first blank and the version begins after the last.
    const QByteArray& requestLine = lines.first();
    const qsizetype firstBlank = requestLine.indexOf(' ');
    const qsizetype lastBlank = requestLine.lastIndexOf(' ');
    // Refuses an empty method, fewer than two blanks, and an empty target. "GET /a b HTTP/1.1" has
    // its outer blanks at 3 and 8, so the target is the four bytes "/a b".
    if (firstBlank <= 0 || lastBlank <= firstBlank + 1)
        return std::nullopt;
    RequestHead out;
    out.method = requestLine.left(firstBlank);
    out.target = requestLine.mid(firstBlank + 1, lastBlank - firstBlank - 1);
    const QByteArray version = requestLine.mid(lastBlank + 1);
    if (version == "HTTP/1.1")
        out.versionMinor = 1;
    else if (version == "HTTP/1.0")
        out.versionMinor = 0;
    else
        return std::nullopt;
    for (char c : out.method)
        if (c < 'A' || c > 'Z')
            return std::nullopt;
    if (!out.target.startsWith('/'))
        return std::nullopt;
    for (char c : out.target)
        if (isControl(c))
            return std::nullopt;

    // Split before decoding, so an escaped "%3F" stays part of the path.
    const qsizetype question = out.target.indexOf('?');
    out.path = PercentDecode(question < 0 ? out.target : out.target.left(question));
    if (question >= 0)
        out.rawQuery = out.target.mid(question + 1);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // Folded continuation lines went out of use long ago; refusing them is safe.
        if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t'))
            return std::nullopt;
        // A name of blanks and control bytes only ("\r:x") is no name either.
        const QByteArray name = line.left(colon).trimmed();
        if (name.isEmpty())
            return std::nullopt;
        out.headers.append({name, line.mid(colon + 1).trimmed()});
    }
    return out;
}

} // namespace service

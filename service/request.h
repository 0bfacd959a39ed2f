#pragma once
// Parsing of what arrives from the network: the request head and the query string. The
// clients send their query values mostly raw (only blanks and a few signs are escaped, bytes
// above 0x7F go as they are, a "%" or "+" inside a value stays), so everything here works on
// bytes and decodes "%XX" to a byte, never to UTF-8. Qt Core only, so the fuzz target can build
// this file on its own.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <optional>

namespace service {

// "%XX" (two hex digits) becomes the byte XX; a "%" not followed by two hex digits stays as it
// is. "+" stays a plus: the clients send a blank as "%20" and a typed plus as "+".
QByteArray PercentDecode(const QByteArray& text);

struct QueryField {
    QByteArray key;   // decoded
    QByteArray value; // decoded
};

// "a=1&b=2": pieces split at "&", each at its first "="; a piece without "=" is a key with an
// empty value; empty pieces are skipped. Keys compare without regard to ASCII case, as the
// service's pages always have read them.
class Query {
public:
    static Query parse(const QByteArray& raw);

    bool has(const char* key) const;
    // The first value of the key; empty when absent.
    QByteArray value(const char* key) const;
    QList<QByteArray> values(const char* key) const;
    const QList<QueryField>& fields() const { return m_fields; }

private:
    QList<QueryField> m_fields;
};

struct RequestHead {
    QByteArray method;
    QByteArray target;   // as sent
    QByteArray path;     // the target's path, percent-decoded
    QByteArray rawQuery; // after the first "?", still encoded
    int versionMinor = 1;
    QList<QPair<QByteArray, QByteArray>> headers;

    // The first header of that name (compared without case), trimmed; empty when absent.
    QByteArray header(const QByteArray& name) const;
};

// Heads larger than this are refused (the query of a long buddy look-up fits well within it).
constexpr qsizetype kMaxHeadSize = 64 * 1024;

// The length of the head in buffer including its blank line (CR LF CR LF, or LF LF from
// sloppy clients), or -1 while it is incomplete.
qsizetype FindHeadEnd(const QByteArray& buffer);

// The head without its final blank line. Nothing for a malformed head: no request line of
// "METHOD TARGET HTTP/1.x", a target that does not begin with "/", a control byte in the
// target, or a header line without ":".
std::optional<RequestHead> ParseRequestHead(const QByteArray& head);

} // namespace service

// Arbitrary bytes as a query string and as a request head: the service's parser never fails,
// and a query written back with every byte escaped reads as the same fields.
#include "../service/request.h"

#include <QByteArray>
#include <cstdlib>

namespace {

QByteArray escapeAll(const QByteArray& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (char c : bytes) {
        // A plain char may be negative from 0x80 up, and the shift would then index before the
        // table. As unsigned, 0xE9 gives hex[14] and hex[9], "%E9".
        const auto b = static_cast<unsigned char>(c);
        out += '%';
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const service::Query query = service::Query::parse(input);
    QByteArray written;
    for (const service::QueryField& f : query.fields()) {
        // Even an empty field writes "=", so written is empty only before the first field and each
        // later one gets its '&'.
        if (!written.isEmpty())
            written += '&';
        written += escapeAll(f.key) + '=' + escapeAll(f.value);
        // has() is given a C string, which ends at the first NUL, so a key holding one is let off.
        if (!query.has(f.key.constData()) && !f.key.contains('\0'))
            abort();
    }
    // Any '&' or '=' inside a key or value is escaped by now, so the bare ones can only be
    // separators.
    const service::Query again = service::Query::parse(written);
    // Equal sizes come first because the loop below indexes both lists with one counter.
    if (again.fields().size() != query.fields().size())
        abort();
    for (qsizetype i = 0; i < query.fields().size(); ++i)
        if (again.fields()[i].key != query.fields()[i].key ||
            again.fields()[i].value != query.fields()[i].value)
            abort();

    const qsizetype end = service::FindHeadEnd(input);
    if (end > input.size())
        abort();
    if (const auto head = service::ParseRequestHead(end > 0 ? input.left(end) : input)) {
        if (!head->target.startsWith('/') || head->method.isEmpty())
            abort();
        for (char c : head->target)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                abort();
        // The result is dropped: this only asks that parsing the head's own query returns.
        service::Query::parse(head->rawQuery);
    }
    return 0;
}

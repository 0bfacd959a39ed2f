// Arbitrary bytes as a POP3 server's replies: a count only ever comes from "+OK " and digits
// that fit 32 bits, header values never hold a line break, and what is shown stays one bounded
// line.
#include "../platform/pop3reply.h"

#include <cstdlib>

using namespace platform::pop3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const Status status = ParseStatus(input);
    if (const auto count = ParseStatCount(input)) {
        if (!input.startsWith("+OK ") || status != Status::Ok)
            abort();
        // The digits right after "+OK " spell the count.
        qsizetype end = 4;
        while (end < input.size() && input.at(end) >= '0' && input.at(end) <= '9')
            ++end;
        bool ok = false;
        if (input.mid(4, end - 4).toULongLong(&ok) != *count || !ok)
            abort();
    }

    if (const auto fields = ParseHeaderBlock(input)) {
        for (const QByteArray* v : {&fields->From, &fields->Subject})
            for (const char c : *v)
                if (c == '\r' || c == '\n' || c == '\0')
                    abort();
    } else if (input.size() <= MaxHeaderBlock) {
        abort();
    }

    const QByteArray shown = ShownReply(input);
    if (shown.size() > MaxShown || shown.contains('\n') || shown.contains('\r'))
        abort();
    return 0;
}

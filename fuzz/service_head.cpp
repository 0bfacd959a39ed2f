// Arbitrary bytes as the start of an HTTP connection to the stand-in service, read the way its
// server reads them: where the head ends, the parsed head, and the link host taken from its
// Host header. A parsed head written back out parses to the same fields, and the link host
// never carries a byte that could break out of the links it is put in.
#include "../service/httpserver.h"
#include "../service/request.h"

#include <QByteArray>
#include <QHostAddress>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

bool isHostByte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.'
           || c == '-' || c == ':' || c == '[' || c == ']';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // The end of the head: a blank line, and the first one, so reading in pieces finds the same.
    const qsizetype end = service::FindHeadEnd(input);
    if (end >= 0) {
        check(end >= 2 && end <= input.size() && input[end - 1] == '\n');
        check(input[end - 2] == '\n' || (end >= 3 && input[end - 2] == '\r' && input[end - 3] == '\n'));
        check(service::FindHeadEnd(input.left(end - 1)) < 0);
    }

    const auto head = service::ParseRequestHead(end > 0 ? input.left(end) : input);
    if (!head)
        return 0;
    check(!head->method.isEmpty());
    for (char c : head->method)
        check(c >= 'A' && c <= 'Z');
    check(head->target.startsWith('/'));
    for (char c : head->target)
        check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    check(head->versionMinor == 0 || head->versionMinor == 1);
    for (const auto& [name, value] : head->headers) {
        check(!name.isEmpty() && !name.contains('\n') && !name.contains(':') && !value.contains('\n'));
    }

    // Written back out, the same head.
    QByteArray again = head->method + ' ' + head->target + " HTTP/1." + QByteArray::number(head->versionMinor)
                       + "\r\n";
    for (const auto& [name, value] : head->headers)
        again += name + ": " + value + "\r\n";
    again += "\r\n";
    check(service::FindHeadEnd(again) == again.size());
    const auto reread = service::ParseRequestHead(again);
    check(reread.has_value());
    check(reread->method == head->method && reread->target == head->target && reread->path == head->path
          && reread->rawQuery == head->rawQuery && reread->versionMinor == head->versionMinor
          && reread->headers == head->headers);

    // The host that served pages link back to.
    const QByteArray link = service::LinkHost(head->header("Host"), QHostAddress(QHostAddress::LocalHost), 8480);
    check(link == head->header("Host") || link == "127.0.0.1:8480");
    for (char c : link)
        check(isHostByte(c));
    return 0;
}

// Arbitrary bytes as a chat server's line: the parser never fails or reads past the end, its
// parts are pieces of the line, and no parameter but the trailing one holds a blank.
// And any text as outgoing room lines: each fits one line, none holds CR, LF or NUL; and the
// bytes as a portal catalogue give room links only.
#include "../hubdesk/chat/roomline.h"

#include <cstdlib>

using namespace hubdesk;

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char*>(data), qsizetype(size));
    const RoomLine parsed = ParseRoomLine(line);
    check(line.contains(parsed.prefix) && line.contains(parsed.command));
    check(parsed.prefix.startsWith(parsed.nick));
    check(!parsed.command.contains(' '));
    for (qsizetype i = 0; i < parsed.params.size(); ++i) {
        check(line.contains(parsed.params.at(i)));
        if (i + 1 < parsed.params.size() || !parsed.hasTrailing)
            check(!parsed.params.at(i).isEmpty() && !parsed.params.at(i).contains(' '));
    }
    check(LineTrailing(line) == (parsed.params.isEmpty() ? QByteArray() : parsed.params.last()));

    const qsizetype cut = line.indexOf(' ') < 0 ? 0 : line.indexOf(' ');
    const QByteArray target = OneLine(line.left(std::min<qsizetype>(cut, 64)));
    QByteArray joined;
    for (const QByteArray& out : PrivmsgLines(target, line.mid(cut))) {
        check(out.size() + 2 <= RoomLineLimit);
        check(!out.contains('\r') && !out.contains('\n') && !out.contains('\0'));
        const QByteArray head = "PRIVMSG " + target + " :";
        check(out.startsWith(head) && out.size() > head.size());
        joined += out.mid(head.size());
    }
    check(joined == OneLine(line.mid(cut)));

    // The same bytes as a portal catalogue: only room links come out.
    for (const RoomMenuEntry& entry : RoomMenuEntries(line))
        check(entry.href.toLower().startsWith("orvik:chatroom?") && !entry.href.contains('"'));
    return 0;
}

// A line of the sponsor list as the ad server sends it: three fields separated by ";", each
// trimmed. The picture URL and the link never hold a ";" or an outer blank, and a line without
// ";" gives nothing.
#include "../hubdesk/common/newsparse.h"

#include "ansi.h"

#include <cstdlib>

using namespace hubdesk;

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

bool Trimmed(const QString& text)
{
    return text.isEmpty() || (text.front().unicode() > 0x20 && text.back().unicode() > 0x20);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString line = orvik::Ansi::decode(reinterpret_cast<const char*>(data), qsizetype(size));
    const AdEntry entry = ParseAdEntry(line);
    check(Trimmed(entry.picture) && Trimmed(entry.link) && Trimmed(entry.third));
    check(!entry.picture.contains(u';') && !entry.link.contains(u';'));
    const qsizetype separators = line.count(u';');
    if (separators == 0)
        check(entry.picture.isEmpty() && entry.link.isEmpty() && entry.third.isEmpty());
    if (separators < 2)
        check(entry.third.isEmpty());
    check(line.contains(entry.picture) && line.contains(entry.link) && line.contains(entry.third));
    return 0;
}

// Arbitrary bytes as channels.inf: the tree never starts a menu with a separator, never puts two
// separators together or one last, and only submenus hold entries.
#include "../hubdesk/services/portalinf.h"

#include <cstdlib>

namespace {

void Check(const QList<hubdesk::PortalEntry>& entries)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const hubdesk::PortalEntry& e = entries[i];
        const bool separatorPlace = i % 2 == 1;
        if (e.Separator != separatorPlace)
            abort();
        if (!e.Submenu && !e.Entries.isEmpty())
            abort();
        if (e.Submenu && !e.Href.isEmpty())
            abort();
        Check(e.Entries);
    }
    if (!entries.isEmpty() && entries.last().Separator)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Check(hubdesk::BuildPortalMenu(input));
    return 0;
}

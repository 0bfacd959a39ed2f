#pragma once
// The away-message dialog, one wiring for each hook set that opens and closes it: the main
// window's away button and the plug-ins' away commands.
#include "requests/presencewindows.h"

namespace hubdesk {

// Fills hooks.showAwayDialog and hooks.closeAwayDialog.
template <typename Hooks>
void WireAwayDialog(Hooks& hooks)
{
    hooks.showAwayDialog = [] { ShowAwayMessageDialog(); };
    hooks.closeAwayDialog = [] { CloseAwayMessageDialog(); };
}

} // namespace hubdesk

#pragma once
// Connects the session's hooks to the capabilities they reach: quick tips, the buddies' links,
// the remote update and the "orvik:" commands.
namespace hubdesk {

void WireSessionHooks();

} // namespace hubdesk

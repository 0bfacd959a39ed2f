#pragma once
// The plug-in host made for the main window and joined to it: its server, the peer link's
// plug-in entries, and the hooks that other parts of the window already answer.
namespace hubdesk {

class TForm1;

// Called once the window's components, buddy view and heartbeat exist.
void WirePluginHost(TForm1* form);

} // namespace hubdesk

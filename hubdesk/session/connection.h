#pragma once
// The suite's private window message WM_USER+400 as the main window handles it: traywatch's
// connection-up and connection-down codes, the tray icon's docking toggle, and the text a
// second start of hubdesk hands over.
#include <QString>
#include <QtGlobal>

namespace hubdesk {

// The codes of WM_USER+400, carried in lParam.
constexpr qint64 NotifyConnectionUp = 1;     // traywatch found an address
constexpr qint64 NotifyConnectionDown = -1;  // traywatch lost it
constexpr qint64 NotifyDockingToggle = 12;   // the tray icon was clicked
constexpr qint64 NotifyAgentRecheck = 6;     // to traywatch: go offline and check again

// The main window's handler of WM_USER+400. Any lParam but 1, -1 and 12 is a hand-over, whose
// text came with the message (lParam 0: none could be handed over).
void WMUserNotify(qint64 lParam, const QString& handOverText);

void NetworkUp();
void NetworkDown();
// Docks the main window at the right screen edge, or brings a docked (or pushed right) one
// home.
void DockingToggle();
// A second start's argument: "wm_undock", an "orvik:" URL or a file.
void HandOver(const QString& text);

// Counts the connections: every connection-down starts a new one. A log-in job remembers the
// connection it was started for.
quint64 ConnectionEpoch();

} // namespace hubdesk

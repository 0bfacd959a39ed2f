#pragma once
// The main window joined to the capabilities it shows: its commands, its buddy view and peer
// link, its heartbeat's jobs and the plug-in host on its plug-in port; and the session's windows
// made beside it at sign-on. Only here do the window and the capabilities meet.
class QWidget;

namespace hubdesk {

class TForm1;

// A new main window with every capability connected to it. owner: the sign-on window.
TForm1* CreateMainWindow(QWidget* owner = nullptr);

// At sign-on: the Guide, owned by the main window, with its hooks to the main window; the
// main window's requests (a dropped file, the search box) and the buddy view's Guide and
// wizard entries go to the Guide and the Create wizard from now on.
void CreateGuide(TForm1* mainWindow);
// At sign-on: the online/offline strip, the away-message pop-up and the away-message dialog,
// owned by the main window and plugged into its peer link, buddy view and away button.
void CreatePresenceWindows(TForm1* mainWindow);
// At sign-on, once the Guide exists: the news hooks to the main window, the Guide and the
// local listeners, the Guide's news sources, and the ticker on the main window's paint box.
void CreateNewsAndTicker(TForm1* mainWindow);

} // namespace hubdesk

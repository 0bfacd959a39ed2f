#pragma once
// The session's presence windows: the online/offline strip, the away-message pop-up and the
// "Away Message" dialog, made with the main window as owner at sign-on and closed at sign-off,
// and the incoming request dialogs wired to the peer link.
namespace hubdesk {

class TForm1;
class TForm13;
class TAwayMessageHint;
class TAwayMessageFrm;

// Makes the three windows owned by the main window and plugs them into its peer link (the
// strip), its buddy view (the pop-up) and its away button (the dialog).
void CreatePresenceWindows(TForm1* mainWindow);
// Every request dialog closed unanswered, the away dialog and the pop-up closed and freed, the
// strip closed. Before the buddy records are freed.
void ClosePresenceWindows(TForm1* mainWindow);

// The windows of the current session, or null.
TForm13* PresenceStrip();
TAwayMessageHint* AwayMessageHint();
TAwayMessageFrm* AwayMessageDialog();

// The away button and the plug-ins' "setawayon"/"setnotaway": the dialog shown (which
// announces the user away; without the session's dialog the announcement alone) or closed.
void ShowAwayMessageDialog();
void CloseAwayMessageDialog();

} // namespace hubdesk

#pragma once
// The session's presence windows: the online/offline strip, the away-message pop-up and the
// "Away Message" dialog, made with the main window as owner at sign-on and closed at sign-off,
// and the incoming request dialogs wired to the peer link.
#include <functional>

class QWidget;

namespace hubdesk {

class BuddyView;
class PeerLink;
class TForm13;
class TAwayMessageHint;
class TAwayMessageFrm;

// What the presence windows are made with: the main window as their owner, and what they plug
// into there. view and link may be null.
struct PresenceWindowsPlace {
    QWidget* owner = nullptr;
    // The buddy view's panel, which the pop-up points into.
    QWidget* buddyPanel = nullptr;
    BuddyView* view = nullptr;
    PeerLink* link = nullptr;
    // The away button drawn pressed (true) or up (false).
    std::function<void(bool down)> drawAwayButton;
};

// Makes the three windows owned by the main window and plugs them into its peer link (the
// strip), its buddy view (the pop-up) and its away button (the dialog).
void CreatePresenceWindows(const PresenceWindowsPlace& place);
// Every request dialog closed unanswered, the away dialog and the pop-up closed and freed, the
// strip closed, and view and link let go of them. Before the buddy records are freed.
void ClosePresenceWindows(BuddyView* view, PeerLink* link);

// The windows of the current session, or null.
TForm13* PresenceStrip();
TAwayMessageHint* AwayMessageHint();
TAwayMessageFrm* AwayMessageDialog();

// The away button and the plug-ins' "setawayon"/"setnotaway": the dialog shown (which
// announces the user away; without the session's dialog the announcement alone) or closed.
void ShowAwayMessageDialog();
void CloseAwayMessageDialog();

} // namespace hubdesk

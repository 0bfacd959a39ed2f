#pragma once
// How the main window and the sign-on reach the Guide: a few calls, so their own files carry
// one line each.
namespace hubdesk {

class TForm1;

// At sign-on: the Guide, owned by the main window, with its hooks to the main window; the
// main window's requests (a dropped file, the search box) and the buddy view's Guide and
// wizard entries go to the Guide and the Create wizard from now on.
void CreateGuide(TForm1* mainWindow);
// At sign-on, once the buddies are loaded: the tree's categories, reminders and news sources.
void BuildGuide();

// button.guide: a visible Guide closes, else it shows.
void ToggleGuide();
// button.add: the browser's page offered to the Create wizard.
void AddBrowserPageToWizard();
// button.conf: the Guide closes unless its "Lock" box is checked.
void CloseGuideUnlessLocked();
// A visible Guide closes.
void CloseGuide();
// The session ends: the Guide is closed and freed.
void FreeGuide();

} // namespace hubdesk

#pragma once
// The session's Guide: the few calls the main window's commands and the sign-on make on it.
// The composition root makes it.
namespace hubdesk {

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

#pragma once
// The reminders joined to the note window and the Guide: what the composition root calls when
// the main window and the Guide are made.
namespace hubdesk {

struct GuideHooks;

// The main window is created: an empty reminder list, and the note window's "&Delete
// Reminder" deletes a listed reminder that has its Guide entry, without asking.
void StartReminders();
// The Guide's reminder entries: opening one, deleting one (asking), and the list loaded with
// the tree at sign-on.
void WireReminderGuideHooks(GuideHooks& hooks);

} // namespace hubdesk

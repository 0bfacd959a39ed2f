#pragma once
// What the Guide asks of capabilities that live elsewhere: the note window, the reminders, the
// news and the settings dialog. Every entry may stay empty; the Guide then does nothing there.
#include <QString>

#include <functional>

namespace hubdesk {

struct GuideHooks {
    // Note window: shows a stored eNote (sender, link field, message).
    std::function<void(const QString& from, const QString& link, const QString& text)> ShowENote;
    // Reminders: the editor for a reminder's id; whether the reminder list holds an id; deleting
    // a reminder (ask: the confirmation first).
    std::function<void(const QString& taskId)> OpenReminderEditor;
    std::function<bool(const QString& taskId)> HasReminder;
    std::function<void(const QString& taskId, bool ask)> DeleteReminder;
    // Reminders: the reminder list loaded at sign-on, after the categories; it adds its entries
    // with TForm5::AddReminderEntry.
    std::function<void()> LoadReminders;
    // News: the news sources added to the News category (TForm5::SetNewsSources) at sign-on.
    std::function<void()> LoadNewsSources;
    // Settings dialog: the Properties dialog (F2 in the tree).
    std::function<void()> ShowSetup;
    // Whether the heartbeat runs (the user is logged in): closing the Guide then gives the
    // browser windows the whole screen back.
    std::function<bool()> HeartbeatRunning;
};

} // namespace hubdesk

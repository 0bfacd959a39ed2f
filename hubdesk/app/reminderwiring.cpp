/*
 * Hands the note window and the Guide callbacks into the reminder functions; tasks are named by id
 * and looked up in TaskList at each call, so no callback keeps a task pointer.
 */
#include "reminderwiring.h"

#include "reminders/reminderedit.h"
#include "reminders/tasks.h"

#include "guide/guidehooks.h"
#include "notes/notewindow.h"

namespace hubdesk {

void StartReminders()
{
    FreeReminders();
    SetDeleteReminderHook([](const QString& id) {
        TTask* task = TaskList.Find(id);
        if (task && task->Node)
            DeleteReminder(task, false);
    });
}

void WireReminderGuideHooks(GuideHooks& hooks)
{
    hooks.OpenReminderEditor = [](const QString& taskId) { OpenReminderEditor(taskId); };
    // IndexOf gives a position, so 0, the first task, counts as found.
    hooks.HasReminder = [](const QString& taskId) { return TaskList.IndexOf(taskId) >= 0; };
    hooks.DeleteReminder = [](const QString& taskId, bool ask) { DeleteReminder(TaskList.Find(taskId), ask); };
    hooks.LoadReminders = [] { LoadReminders(); };
}

} // namespace hubdesk

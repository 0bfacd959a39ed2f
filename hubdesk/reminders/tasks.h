#pragma once
// Reminders: the user's own notes that pop up at a date and time, once or repeating weekly,
// monthly, yearly or daily. Each is a TTask in TaskList, stored as <id>.tsk in the per-user
// folder "tasks" and listed under the Guide's Reminders category. The heartbeat's minute and
// the sign-on call CheckReminders; a due reminder shows in an aqua note (pop-up mode 2).
//
// Dates and times are the US forms of shared/usdates whatever the locale: the stored texts
// travel between machines and the defaults ("1/1/1900 12:00:00 AM") must read.
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class QTreeWidgetItem;

namespace hubdesk {

enum TaskRepeat : quint16 {
    RepeatOnce = 0,
    RepeatWeekly = 1,
    RepeatMonthly = 2,
    RepeatYearly = 3,
    RepeatDaily = 4,
};

struct TTask {
    QString TaskID;
    QString LastDisplayed;
    QString Date;   // "3/7/2026"
    QString Time;   // "3:30 PM"
    quint16 Repeat = RepeatOnce;
    // Line breaks are kept as 0xB7, so the value stays one line in its file.
    QString Text;
    // The Guide entry, or null without the Reminders category. Only compared, never followed:
    // the Guide owns it and may clear its tree.
    QTreeWidgetItem* Node = nullptr;
    bool Completed = false;
};

// The signed-on user's reminders in the order they were added; ids compare without case, as
// file names do. It owns its tasks.
class TTaskList {
public:
    int IndexOf(const QString& id) const;
    TTask* Find(const QString& id) const;
    int Count() const { return int(m_tasks.size()); }
    TTask* At(int i) const { return m_tasks[size_t(i)].get(); }
    void Append(std::unique_ptr<TTask> task) { m_tasks.push_back(std::move(task)); }
    void Delete(int i) { m_tasks.erase(m_tasks.begin() + i); }
    void Clear() { m_tasks.clear(); }

private:
    std::vector<std::unique_ptr<TTask>> m_tasks;
};
extern TTaskList TaskList;

// A stored reminder's LastDisplayed when the key is missing, and a new reminder's.
inline constexpr const char* NeverDisplayed = "1/1/1900 12:00:00 AM";
inline constexpr const char* FreshLastDisplayed = "1/1/1900 12:00:00 PM";
inline constexpr const char* DeleteReminderText = "\rDelete this Reminder permanently. Are you sure (y/n)?";
// The longest id.
inline constexpr int TaskIdLength = 255;

// The user's "tasks" folder (with a trailing separator) and a reminder's file in it.
QString TasksFolder();
QString TaskFileName(const QString& id);

// The Guide's caption of a reminder: Text - Time Date, and " (Recuring)" when it repeats.
QString ReminderCaption(const TTask& task);

// Replaces any reminder of that id, saves the new one when save is set, lists it in the Guide
// and appends it to TaskList. Returns the task, or null when the save failed: then the list
// and the Guide are left as they were.
TTask* AddReminder(const QString& id, const QString& date, const QString& time, quint16 repeat,
                   const QString& text, bool completed, bool save, const QString& lastDisplayed);
// Takes the reminder out of TaskList and the Guide; its file stays.
void DropReminder(const QString& id);
// Writes the reminder's file; false when it could not be written.
bool SaveReminder(const TTask& task);
// With ask, only after Yes in the confirmation box: the file, the list entry and the Guide
// entry go. The task is freed.
void DeleteReminder(TTask* task, bool ask);
// Every <id>.tsk of the tasks folder in name order, keys read with their defaults.
void LoadReminders();
// CheckTaskDue for every reminder, in list order.
void CheckReminders();
// Shows the reminder when it is due now and records the showing in its file.
void CheckTaskDue(TTask& task);
// Frees every reminder at sign-off (the Guide entries go with the Guide).
void FreeReminders();

// The due rules at a moment. Unreadable: the date or time cannot be read, so the reminder is
// skipped. A once-only reminder that is due is not marked here.
enum class TaskDue { NotDue, Due, Unreadable };
TaskDue TaskDueAt(const TTask& task, const QDateTime& now);

// A new reminder's id at now: date, time and a random number 0..999 without blanks, '/' or
// ':', drawn again while a listed reminder or a file holds it.
QString NewReminderId(const QDateTime& now);
// The random numbers of new ids. Tests fix them; an empty source means the real one. Returns
// the previous source.
using ReminderRandomSource = std::function<int()>;
ReminderRandomSource SetReminderRandomSource(ReminderRandomSource source);

// A message as stored (line breaks as 0xB7) and back for the editor.
QString StoredReminderText(const QString& text);
QString EditedReminderText(const QString& stored);

} // namespace hubdesk

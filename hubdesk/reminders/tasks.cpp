/*
 * Keeps the reminders of the signed-on user in TaskList and in one ini file each, and shows those
 * that fall due. LoadReminders reads the files through AddReminder, which also takes new and
 * edited reminders and replaces one of the same id. CheckReminders passes over the list; TaskDueAt
 * decides, and CheckTaskDue shows the popup and records the showing. That record, LastDisplayed or
 * Completed, is what stops the next pass from showing the same reminder again. File paths depend
 * on LoginName, so it must be set before reminders are loaded or saved.
 */
#include "tasks.h"

#include "guide/guide.h"
#include "notes/enotes.h"
#include "session/sessionstate.h"

#include "clock.h"
#include "folders.h"
#include "inifile.h"
#include "messagebox.h"
#include "titles.h"
#include "usdates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace hubdesk {

TTaskList TaskList;

namespace {

const QString Section = QStringLiteral("Task");
constexpr char16_t StoredLineBreak = 0xB7;
constexpr char16_t LinkSeparator = 0xB6;

ReminderRandomSource g_random;

int RandomNumber()
{
    // Without a source set, the number lies between 0 and 999.
    return g_random ? g_random() : int(QRandomGenerator::global()->bounded(1000));
}

// A year and month as one number, so that January comes after the December before it.
int MonthNumber(const QDate& date)
{
    // December 2023 gives 2023 * 12 + 12 = 24288 and January 2024 gives 24289.
    return date.year() * 12 + date.month();
}

// An empty or unreadable LastDisplayed is replaced by the NeverDisplayed date, so that TaskDueAt
// has a date to compare with.
QDateTime LastShowing(const TTask& task)
{
    const QDateTime last = orvik::ReadDateTimeText(task.LastDisplayed);
    // Never shown, as far as anyone can tell.
    return last.isValid() ? last : orvik::ReadDateTimeText(QLatin1String(NeverDisplayed));
}

bool IdTaken(const QString& id)
{
    // Looks on disk as well as in the list, so a new reminder does not take over a file that was
    // not loaded.
    return TaskList.IndexOf(id) >= 0 || QFileInfo::exists(orvik::FindIgnoringCase(TaskFileName(id)));
}

} // namespace

// Ignores case, as the file lookup does: two ids that differ only in case would share one file.
int TTaskList::IndexOf(const QString& id) const
{
    for (size_t i = 0; i < m_tasks.size(); ++i)
        if (m_tasks[i]->TaskID.compare(id, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TTask* TTaskList::Find(const QString& id) const
{
    const int i = IndexOf(id);
    return i < 0 ? nullptr : At(i);
}

QString TasksFolder()
{
    // Ends with a separator because TaskFileName appends the id directly.
    return orvik::JoinPath(orvik::UserFolder(LoginName), QStringLiteral("tasks")) + QDir::separator();
}

QString TaskFileName(const QString& id)
{
    return TasksFolder() + id + QStringLiteral(".tsk");
}

QString ReminderCaption(const TTask& task)
{
    QString caption = task.Text + QStringLiteral(" - ") + task.Time + QLatin1Char(' ') + task.Date;
    if (task.Repeat != RepeatOnce)
        caption += QStringLiteral(" (Recuring)");
    return caption;
}

QString StoredReminderText(const QString& text)
{
    QString stored = text;
    // The pair goes first; otherwise "\r\n" would leave two marks for one line break. Text already
    // converted has no breaks left, so the repeated calls in Button1Click, AddReminder and
    // SaveReminder do no harm.
    stored.replace(QStringLiteral("\r\n"), QString(QChar(StoredLineBreak)));
    stored.replace(QLatin1Char('\r'), QChar(StoredLineBreak));
    stored.replace(QLatin1Char('\n'), QChar(StoredLineBreak));
    return stored;
}

QString EditedReminderText(const QString& stored)
{
    QString text = stored;
    return text.replace(QChar(StoredLineBreak), QLatin1Char('\n'));
}

// Saves first, if asked, and only then replaces the entry of the same id; after a failed save the
// old reminder stays in the list and null is returned. A replaced reminder is a new object at the
// end of the list, so pointers to the old one must not be used afterwards.
TTask* AddReminder(const QString& id, const QString& date, const QString& time, quint16 repeat,
                   const QString& text, bool completed, bool save, const QString& lastDisplayed)
{
    const QString taskId = id.left(TaskIdLength);
    auto task = std::make_unique<TTask>();
    task->TaskID = taskId;
    task->Date = date;
    task->Time = time;
    task->Repeat = repeat;
    task->Text = StoredReminderText(text);
    task->Completed = completed;
    task->LastDisplayed = lastDisplayed;
    // The list keeps what the file holds: a reminder that could not be saved would be gone at
    // the next sign-on.
    if (save && !SaveReminder(*task))
        return nullptr;
    DropReminder(taskId);
    if (Form5)
        task->Node = Form5->AddReminderEntry(ReminderCaption(*task), taskId);
    TTask* added = task.get();
    TaskList.Append(std::move(task));
    return added;
}

// Takes the reminder out of the window and the list but leaves its file, which AddReminder may
// just have written.
void DropReminder(const QString& id)
{
    const int i = TaskList.IndexOf(id);
    if (i < 0)
        return;
    if (TaskList.At(i)->Node && Form5)
        Form5->RemoveReminderEntry(TaskList.At(i)->TaskID);
    TaskList.Delete(i);
}

bool SaveReminder(const TTask& task)
{
    orvik::ForceFolders(TasksFolder());
    orvik::IniFile file(orvik::FindIgnoringCase(TaskFileName(task.TaskID)));
    // One replace of the file: a crash leaves the old reminder or the new, never a mix.
    return file.writeEntries({
        {Section, QStringLiteral("TaskID"), task.TaskID},
        {Section, QStringLiteral("Date"), task.Date},
        {Section, QStringLiteral("Time"), task.Time},
        {Section, QStringLiteral("LastDisplayed"), task.LastDisplayed},
        {Section, QStringLiteral("Repeat"), QString::number(task.Repeat)},
        {Section, QStringLiteral("Text"), StoredReminderText(task.Text)},
        {Section, QStringLiteral("Completed"), task.Completed ? QStringLiteral("1") : QStringLiteral("0")},
    });
}

void DeleteReminder(TTask* task, bool ask)
{
    if (!task)
        return;
    if (ask
        && platform::MessageBox(QLatin1String(DeleteReminderText), orvik::ClientTitle, platform::BoxKind::Confirmation,
                                platform::BoxButtons::YesNo)
               != platform::BoxResult::Yes)
        return;
    const int i = TaskList.IndexOf(task->TaskID);
    if (i < 0 || TaskList.At(i) != task)
        return;
    // A file already gone is no error.
    QFile::remove(orvik::FindIgnoringCase(TaskFileName(task->TaskID)));
    // Done before the list's Delete, since the node and the id are read from the task itself.
    if (task->Node && Form5)
        Form5->RemoveReminderEntry(task->TaskID);
    TaskList.Delete(i);
}

// Does not empty the list first: reminders with the same id are replaced, others already there
// remain.
void LoadReminders()
{
    const QDir folder(TasksFolder());
    const QStringList files = folder.entryList({QStringLiteral("*.tsk")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : files) {
        // The file's name is the id: the TaskID key may be empty or name another file.
        const QString id = name.left(name.size() - 4);
        const orvik::IniFile file(folder.filePath(name));
        // Saving is off, as the values have just come from the file. A missing LastDisplayed
        // counts as never shown.
        AddReminder(id, file.readString(Section, QStringLiteral("Date")), file.readString(Section, QStringLiteral("Time")),
                    quint16(file.readInteger(Section, QStringLiteral("Repeat"), 0)),
                    file.readString(Section, QStringLiteral("Text")), file.readBool(Section, QStringLiteral("Completed"), false),
                    false, file.readString(Section, QStringLiteral("LastDisplayed"), QLatin1String(NeverDisplayed)));
    }
}

// Only decides and changes nothing, so it can be asked for any moment. Each repeating kind
// compares with the last showing, so that later passes in the same period stay quiet.
TaskDue TaskDueAt(const TTask& task, const QDateTime& now)
{
    const QDateTime due = orvik::ReadDateTimeText(task.Date + QLatin1Char(' ') + task.Time);
    if (!due.isValid() || task.Time.trimmed().isEmpty())
        return TaskDue::Unreadable;
    const QDateTime last = LastShowing(task);
    const QDate today = now.date();
    bool isDue = false;
    switch (task.Repeat) {
    case RepeatOnce:
        // From the due minute on: a check every 61 seconds skips whole minutes, and a reminder
        // may fall due while the program is closed.
        isDue = !task.Completed && now >= QDateTime(due.date(), QTime(due.time().hour(), due.time().minute()));
        break;
    case RepeatWeekly:
        isDue = today.dayOfWeek() == due.date().dayOfWeek() && today != last.date();
        break;
    case RepeatMonthly:
        // Year and month together, so January follows December and a year later counts.
        isDue = MonthNumber(today) > MonthNumber(last.date()) && today.day() == due.date().day();
        break;
    case RepeatYearly:
        // Comparing the years is enough, because month and day must match as well.
        isDue = today.year() > last.date().year() && today.month() == due.date().month()
                && today.day() == due.date().day();
        break;
    case RepeatDaily:
        // Due within the hour of the set time, from five minutes before it: for 9:30 that is 9:25
        // to 9:59.
        isDue = today != last.date() && now.time().hour() == due.time().hour()
                && now.time().minute() >= due.time().minute() - 5;
        break;
    // A Repeat number from a file that matches no known kind is never due.
    default:
        break;
    }
    return isDue ? TaskDue::Due : TaskDue::NotDue;
}

void CheckTaskDue(TTask& task)
{
    const QDateTime now = platform::Now();
    if (TaskDueAt(task, now) != TaskDue::Due)
        return;
    // A single reminder is held back by Completed; the repeating ones rely on LastDisplayed below.
    if (task.Repeat == RepeatOnce)
        task.Completed = true;
    ShowNotePopup(QStringLiteral("Orvik"), task.TaskID + QChar(LinkSeparator) + task.Date + QLatin1Char(' ') + task.Time,
                  task.Text, NoteModeReminder);
    // The moment used for the decision is also the one recorded, so a popup around midnight cannot
    // be booked on the next day.
    task.LastDisplayed = orvik::DateTimeText(now);
    SaveReminder(task);
}

void CheckReminders()
{
    // An unreadable reminder is skipped inside CheckTaskDue; the pass goes on.
    for (int i = 0; i < TaskList.Count(); ++i)
        CheckTaskDue(*TaskList.At(i));
}

void FreeReminders()
{
    TaskList.Clear();
}

// Builds an id from date, time and a drawn number, and draws again while the id is taken. Blanks,
// slashes and colons are removed because the id becomes a file name: "3/9/2024 2:05:07 PM" with
// 417 would give "39202420507PM417".
QString NewReminderId(const QDateTime& now)
{
    const QString stem = orvik::ShortDateText(now.date()) + QLatin1Char(' ') + orvik::LongTimeText(now.time());
    QString id;
    for (int draws = 0;; ++draws) {
        id = stem + QString::number(RandomNumber());
        // Every number of this second taken, as far as the draws tell: a count makes room.
        if (draws >= 1000)
            id += QString::number(draws);
        id.remove(QLatin1Char(' ')).remove(QLatin1Char('/')).remove(QLatin1Char(':'));
        if (!IdTaken(id))
            return id;
    }
}

// Returns the source used before, so a caller can put it back; an empty source restores the
// built-in generator.
ReminderRandomSource SetReminderRandomSource(ReminderRandomSource source)
{
    std::swap(g_random, source);
    return source;
}

} // namespace hubdesk

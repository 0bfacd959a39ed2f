// Reminders: the due rules under a moved clock, the files (keys, defaults, ids, line breaks),
// loading in name order, deleting, and new ids.
#include "remindersfixture.h"

#include "ansi.h"
#include "killwriter.h"
#include "usdates.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>

using namespace hubdesk;
using namespace reminderstest;

namespace {

using Reminders = RemindersFixture;

// One reminder and the moments it is checked at; shown[i] belongs to checks[i]. The checks of a
// case build on each other, since a showing changes the reminder.
struct DueCase {
    const char* name;
    const char* date;
    const char* time;
    quint16 repeat;
    const char* lastDisplayed;
    QList<QDateTime> checks;
    QList<bool> shown;
};

} // namespace

// Each case adds one reminder and runs its checks in order. The reminder keeps its LastDisplayed
// and Completed from check to check, so a false after a true often means "already shown". No Guide
// is made: the reminders work without one.
TEST_F(Reminders, EachRepeatRuleShowsAtTheChecksItIsDueAt)
{
    // A daily reminder keeps to the hour of its time: 9:30 shows at 9:25 and 9:45 but not at
    // 9:24:59 or 10:25, and 9:00 shows at 9:59 but not at 8:56 or 10:00. Weekly, monthly and
    // yearly ones go by the day alone: one for 12:00 PM shows at 8:00 and also at 23:59. A weekly
    // one dated 3/10 already shows on 3/3, and a monthly one on the 31st skips February and April.
    const DueCase cases[] = {
        // Checks come every 61 seconds: the minute 3:30 itself may see none.
        {"once, the check after its minute", "3/7/2026", "3:30 PM", RepeatOnce, NeverDisplayed,
         {At(2026, 3, 7, 15, 29, 59, 500), At(2026, 3, 7, 15, 31, 0, 500), At(2026, 3, 7, 15, 32, 1, 500),
          At(2026, 3, 8, 15, 30)},
         {false, true, false, false}},
        {"once, due while the program was closed", "3/7/2026", "3:30 PM", RepeatOnce, NeverDisplayed,
         {At(2026, 3, 9, 8, 0), At(2026, 3, 9, 8, 1)},
         {true, false}},
        {"daily at 9:00", "3/1/2026", "9:00 AM", RepeatDaily, NeverDisplayed,
         {At(2026, 3, 7, 8, 59, 30), At(2026, 3, 7, 9, 0, 29), At(2026, 3, 7, 9, 58), At(2026, 3, 8, 9, 59),
          At(2026, 3, 9, 10, 0), At(2026, 3, 10, 8, 56)},
         {false, true, false, true, false, false}},
        {"daily at 9:30 from 9:25", "3/1/2026", "9:30 AM", RepeatDaily, NeverDisplayed,
         {At(2026, 3, 7, 9, 24, 59), At(2026, 3, 7, 9, 25), At(2026, 3, 7, 9, 31), At(2026, 3, 8, 9, 45),
          At(2026, 3, 9, 10, 25)},
         {false, true, false, true, false}},
        // 3/10/2026 is a Tuesday, a week after 3/3.
        {"weekly dated next Tuesday", "3/10/2026", "12:00 PM", RepeatWeekly, NeverDisplayed,
         {At(2026, 3, 3, 8, 0), At(2026, 3, 3, 18, 0), At(2026, 3, 4, 8, 0), At(2026, 3, 10, 0, 1),
          At(2026, 3, 17, 23, 59)},
         {true, false, false, true, true}},
        {"monthly on the 31st, new in January", "1/31/2027", "12:00 PM", RepeatMonthly, NeverDisplayed,
         {At(2027, 1, 31, 8, 0), At(2027, 2, 28, 8, 0), At(2027, 3, 30, 8, 0), At(2027, 3, 31, 8, 0),
          At(2027, 3, 31, 20, 0), At(2027, 4, 30, 8, 0), At(2027, 5, 31, 8, 0)},
         {true, false, false, true, false, false, true}},
        {"monthly, the same month a year later", "3/7/2026", "12:00 PM", RepeatMonthly, "3/7/2026 9:00:00 AM",
         {At(2026, 3, 7, 12, 0), At(2027, 3, 7, 12, 0)},
         {false, true}},
        {"yearly, not twice a year", "3/7/2026", "12:00 PM", RepeatYearly, NeverDisplayed,
         {At(2026, 3, 7, 8, 0), At(2026, 3, 7, 20, 0), At(2026, 3, 8, 8, 0), At(2027, 3, 7, 8, 0)},
         {true, false, false, true}},
        {"weekly, an unreadable last showing counts as never", "3/3/2026", "12:00 PM", RepeatWeekly, "yesterday",
         {At(2026, 3, 10, 8, 0)},
         {true}},
    };
    for (const DueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Frees the reminder of the case before. Its file remains and is overwritten by the save
        // of the next r1.
        FreeReminders();
        AddReminder(QStringLiteral("r1"), c.date, c.time, c.repeat, QStringLiteral("Note"), false, true, c.lastDisplayed);
        QList<bool> shown;
        for (const QDateTime& check : c.checks) {
            clock.setNow(check);
            CheckReminders();
            shown << !NoteWindows().isEmpty();
            // Closed after each check, so that a note still open from an earlier check is not
            // taken for a new showing.
            closeNotes();
        }
        EXPECT_EQ(shown, c.shown);
    }
}

// Follows one showing from the list to the note and back to the file: the note shows the message
// with its line break, while the file keeps it as 0xB7.
TEST_F(Reminders, AShowingIsAnAquaNoteAndRewritesTheFile)
{
    AddReminder(QStringLiteral("r1"), QStringLiteral("3/7/2026"), QStringLiteral("3:30 PM"), RepeatOnce,
                QStringLiteral("Call\nmum"), false, true, QLatin1String(FreshLastDisplayed));
    clock.setNow(At(2026, 3, 7, 15, 31, 0, 500));
    CheckReminders();
    const QList<TForm8*> notes = NoteWindows();
    ASSERT_EQ(notes.size(), 1);
    TForm8* note = notes.front();
    EXPECT_EQ(note->Label1->text(), "From: Orvik");
    // The note names the moment the reminder was set for, 3:30 PM, not the moment of the check,
    // 3:31 PM.
    EXPECT_EQ(note->Label2->text(), "3/7/2026 3:30 PM");
    // The id comes first, then 0xB6, then the reminder's date and time.
    EXPECT_EQ(note->LinkData, QStringLiteral("r1") + QChar(0xB6) + "3/7/2026 3:30 PM");
    EXPECT_EQ(note->Memo1->toPlainText(), "Call\nmum");
    EXPECT_EQ(note->gotit->text(), "&Delete Reminder");
    EXPECT_EQ(note->NoteColor, NoteAqua());

    // The moment of the check in the US form; its half second is dropped.
    EXPECT_EQ(stored("r1", "LastDisplayed"), "3/7/2026 3:31:00 PM");
    EXPECT_EQ(stored("r1", "Completed"), "1");
    EXPECT_TRUE(TaskList.Find("r1")->Completed);
    // The message stays one line in its file.
    EXPECT_EQ(SuiteDirs::readFile(TaskFileName("r1")).count("Text="), 1);
    EXPECT_TRUE(SuiteDirs::readFile(TaskFileName("r1")).contains("Text=Call\xB7mum\r\n"));
}

// The broken reminder stands between two good ones, so a pass that stopped at it would lose
// "third".
TEST_F(Reminders, AnUnreadableReminderIsSkippedAndThePassGoesOn)
{
    const struct {
        const char* name;
        const char* date;
        const char* time;
    } broken[] = {
        {"no such day", "2/30/2026", "9:00 AM"},
        {"garbled date", "sometime", "9:00 AM"},
        {"garbled time", "3/7/2026", "nine"},
        {"no time", "3/7/2026", ""},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.name);
        FreeReminders();
        AddReminder("a", "3/1/2026", "9:00 AM", RepeatDaily, "first", false, true, NeverDisplayed);
        AddReminder("b", b.date, b.time, RepeatDaily, "broken", false, true, NeverDisplayed);
        AddReminder("c", "3/1/2026", "9:00 AM", RepeatDaily, "third", false, true, NeverDisplayed);
        // Half a minute after 9:00, when both good daily reminders are due.
        clock.setNow(At(2026, 3, 7, 9, 0, 30));
        CheckReminders();
        QStringList texts;
        for (TForm8* note : NoteWindows())
            texts << note->Memo1->toPlainText();
        // The windows come in no defined order, so the texts are sorted before comparing.
        texts.sort();
        EXPECT_EQ(texts, QStringList({"first", "third"}));
        // A skipped reminder is not recorded as shown; its file keeps the old LastDisplayed.
        EXPECT_EQ(stored("b", "LastDisplayed"), NeverDisplayed);
        closeNotes();
    }
}

// The files are written as 20, 10, 15 but must load as 10, 15, 20. The file name decides the id:
// 10.tsk is listed as "10" although its TaskID key says 99.
TEST_F(Reminders, LoadingTakesEveryFileInNameOrderWithItsNameAsIdAndTheDefaults)
{
    writeTask("20", "TaskID=20\r\nDate=3/7/2026\r\nTime=9:00 AM\r\nRepeat=1\r\nText=Weekly\r\n"
                    "LastDisplayed=3/6/2026 9:00:00 AM\r\nCompleted=0\r\n");
    // Its TaskID key names another file; the keys left out take their defaults.
    writeTask("10", "TaskID=99\r\nDate=3/8/2026\r\nTime=10:30 PM\r\nText=Once\r\n");
    // Only the section line: the reminder is still listed, with empty date, time and text.
    writeTask("15", "");
    makeGuide();
    EXPECT_EQ(listedIds(), QStringList({"10", "15", "20"}));
    const TTask* once = TaskList.Find("10");
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(once->LastDisplayed, NeverDisplayed);
    EXPECT_EQ(once->Repeat, RepeatOnce);
    EXPECT_FALSE(once->Completed);
    const TTask* empty = TaskList.Find("15");
    EXPECT_EQ(empty->Date, "");
    EXPECT_EQ(empty->Text, "");
    // The caption of the empty one is what remains of "Text - Time Date" without its values: " - "
    // and the blank before the date.
    EXPECT_EQ(guideEntries(), QStringList({"Once - 10:30 PM 3/8/2026", " -  ", "Weekly - 9:00 AM 3/7/2026 (Recuring)"}));
    for (int i = 0; i < guide->RemindersNode->childCount(); ++i)
        EXPECT_EQ(TForm5::KindOf(guide->RemindersNode->child(i)), KindReminder);

    // Deleting takes its own file, so it does not come back at the next sign-on.
    DeleteReminder(TaskList.Find("10"), false);
    EXPECT_EQ(taskFiles(), QStringList({"15.tsk", "20.tsk"}));
    // Freeing and loading again plays a sign-off and the next sign-on, which know only the files.
    FreeReminders();
    LoadReminders();
    EXPECT_EQ(listedIds(), QStringList({"15", "20"}));
}

TEST_F(Reminders, DeletingAsksFirstThroughTheGuideAndLeavesNothingBehindOnYes)
{
    // Yes comes before No, so r1 is still there after the loop for the last part of the test.
    const struct {
        platform::BoxResult answer;
        bool gone;
    } cases[] = {{platform::BoxResult::Yes, true}, {platform::BoxResult::No, false}};
    makeGuide();
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::BoxResultName(c.answer));
        AddReminder("r1", "3/7/2026", "9:00 AM", RepeatOnce, "Dentist", false, true, FreshLastDisplayed);
        boxes.expect(DeleteReminderText, platform::BoxKind::Confirmation, platform::BoxButtons::YesNo, c.answer);
        // The second argument asks for the confirmation box, which the script above answers.
        guide->hooks().DeleteReminder("r1", true);
        EXPECT_EQ(taskFiles().isEmpty(), c.gone);
        EXPECT_EQ(TaskList.IndexOf("r1") < 0, c.gone);
        EXPECT_EQ(guideEntries().isEmpty(), c.gone);
        // Asked with a capital R, since ids compare without case.
        EXPECT_EQ(guide->hooks().HasReminder("R1"), !c.gone);
    }
    // A file already gone is no error.
    QFile::remove(TaskFileName("r1"));
    // The task is freed here although its file is missing; the pointer from Find must not be used
    // afterwards.
    DeleteReminder(TaskList.Find("r1"), false);
    EXPECT_TRUE(listedIds().isEmpty());
}

// Adding under a listed id leaves one list entry, one Guide entry and the file with the new
// values. DropReminder touches only the first two, so a later load would bring the reminder back.
TEST_F(Reminders, AddingAnIdAgainReplacesItsEntryAndDroppingKeepsTheFile)
{
    makeGuide();
    AddReminder("r1", "3/7/2026", "9:00 AM", RepeatOnce, "Old", false, true, FreshLastDisplayed);
    AddReminder("r1", "3/7/2026", "9:00 AM", RepeatYearly, "New", false, true, FreshLastDisplayed);
    EXPECT_EQ(listedIds(), QStringList{"r1"});
    EXPECT_EQ(guideEntries(), QStringList{"New - 9:00 AM 3/7/2026 (Recuring)"});
    EXPECT_EQ(stored("r1", "Text"), "New");
    DropReminder("r1");
    EXPECT_TRUE(listedIds().isEmpty());
    EXPECT_TRUE(guideEntries().isEmpty());
    EXPECT_EQ(taskFiles(), QStringList{"r1.tsk"});
}

TEST_F(Reminders, ANewIdDrawsAgainWhileTakenAndHoldsNoBlankSlashOrColon)
{
    // NewReminderId draws 5 twice, which a listed reminder holds, then 6, which a file holds, then
    // 7, which is free.
    QList<int> draws{5, 5, 6, 7};
    const ReminderRandomSource previous = SetReminderRandomSource([&draws] { return draws.takeFirst(); });
    const QDateTime now = At(2026, 3, 7, 15, 4, 5);
    // Added without saving, so this id is taken in TaskList alone and not by a file.
    AddReminder("37202630405PM5", "3/7/2026", "9:00 AM", RepeatOnce, "listed", false, false, FreshLastDisplayed);
    // Taken by a file of a reminder that is not listed.
    writeTask("37202630405PM6", "");
    EXPECT_EQ(NewReminderId(now), "37202630405PM7");
    // Four draws were used and no more.
    EXPECT_TRUE(draws.isEmpty());
    // The source refers to the local draws, so it must be replaced before the test ends.
    SetReminderRandomSource(previous);
}

// The box on the note stands for a deletion that takes effect when the note's SpeedButton1 is
// clicked. It depends on the reminder's Guide entry, so the test goes through it once with a Guide
// and once without.
TEST_F(Reminders, TheNoteWindowsDeleteReminderBoxDeletesOnlyAReminderWithItsGuideEntry)
{
    makeGuide();
    AddReminder("r1", "3/1/2026", "9:00 AM", RepeatDaily, "Walk", false, true, NeverDisplayed);
    clock.setNow(At(2026, 3, 7, 9, 0));
    CheckReminders();
    ASSERT_EQ(NoteWindows().size(), 1);
    TForm8* note = NoteWindows().front();
    note->gotit->setChecked(true);
    note->SpeedButton1->click();
    QApplication::processEvents();
    EXPECT_TRUE(taskFiles().isEmpty());
    EXPECT_TRUE(listedIds().isEmpty());
    EXPECT_TRUE(guideEntries().isEmpty());

    // Without the Reminders category there is no entry, and the box leaves the reminder.
    guide.reset();
    AddReminder("r2", "3/1/2026", "9:00 AM", RepeatDaily, "Run", false, true, NeverDisplayed);
    clock.setNow(At(2026, 3, 8, 9, 0));
    CheckReminders();
    // One note again: the first one went with its click.
    ASSERT_EQ(NoteWindows().size(), 1);
    note = NoteWindows().front();
    note->gotit->setChecked(true);
    note->SpeedButton1->click();
    QApplication::processEvents();
    EXPECT_EQ(listedIds(), QStringList{"r2"});
    EXPECT_EQ(taskFiles(), QStringList{"r2.tsk"});
}

// The showing of a once-only reminder could not be recorded in its file: it still counts as
// shown for the rest of the session, so the next checks do not show it again.
TEST_F(Reminders, AShownOnceOnlyReminderWhoseFileCannotBeWrittenDoesNotShowAgain)
{
    // The first save must succeed, so that the reminder is listed; only the later write of the
    // showing is to fail.
    ASSERT_NE(AddReminder(QStringLiteral("r1"), QStringLiteral("3/7/2026"), QStringLiteral("3:30 PM"), RepeatOnce,
                          QStringLiteral("Call"), false, true, QLatin1String(FreshLastDisplayed)),
              nullptr);
    // A folder takes the file's place, so the showing cannot be written.
    QFile::remove(TaskFileName("r1"));
    QDir().mkpath(TaskFileName("r1"));
    // The notes are not closed between the checks, so the count below covers all three minutes.
    for (const int minute : {31, 32, 40}) {
        clock.setNow(At(2026, 3, 7, 15, minute));
        CheckReminders();
    }
    EXPECT_EQ(NoteWindows().size(), 1);
    // Completed is set in memory even though the file could not take it; this is what stops the
    // checks at 3:32 and 3:40.
    EXPECT_TRUE(TaskList.Find("r1")->Completed);
}

// A save killed at any moment leaves the old reminder or the new one, never a mix.
TEST_F(Reminders, ASaveKilledAtAnyMomentLeavesTheOldReminderOrTheNew)
{
    testsupport::KillWriterTest test;
    test.program = REMINDER_KILL_WRITER;
    // The same user and id as here, so that the writer and this test work on one file.
    test.arguments = {LoginName, "r1"};
    test.file = TaskFileName("r1");
    test.check = [&]() -> testsupport::KillWriterFile {
        const int version = stored("r1", "Text").right(1) == "0" ? 0 : 1;
        const QStringList keys = {"TaskID", "Date", "Time", "LastDisplayed", "Repeat", "Text", "Completed"};
        QStringList found;
        for (const QString& key : keys)
            found << stored("r1", key);
        const QStringList expected = version == 0
            ? QStringList({"r1", "3/7/2026", "3:30 PM", "1/1/1900 12:00:00 PM", "0", "version 0", "0"})
            : QStringList({"r1", "4/8/2027", "9:45 AM", "4/8/2027 9:45:00 AM", "4", "version 1", "1"});
        if (found != expected)
            return {-1, "a mixed reminder: " + found.join(',')};
        return {version, {}};
    };
    // The runs answer with a text that is empty when nothing went wrong, so a failure prints its
    // reason.
    EXPECT_EQ(testsupport::KillWriterRuns(test).toStdString(), "");
}

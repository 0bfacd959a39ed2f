// The reminder editor: its repeat choices, a date that does not exist, Apply for a new and an
// existing reminder, line breaks, and the fill of an "orvik:reminder?" command.
#include "remindersfixture.h"

#include "reminders/reminderedit.h"

#include "common/urlparams.h"

#include "mousedrag.h"
#include "suitefont.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

using namespace hubdesk;
using namespace reminderstest;

namespace {

// Adds to the shared fixture what the editor tests need: reading and setting the combo boxes, and
// the raw bytes of a reminder's file.
class ReminderEditor : public RemindersFixture {
protected:
    // Tests may leave their editor open, also when an ASSERT ends them early. This body runs
    // before the base destructor, so the editors go while the reminders and the Guide still exist.
    ~ReminderEditor() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TForm15*>(w))
                delete w;
    }
    static QStringList items(QComboBox* box)
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }
    // Picks an entry by its exact text, so the editor reacts as to a change of the box. The ASSERT
    // needs a void function and ends only this helper: on a missing text the box stays as it was
    // and the test runs on with a recorded failure.
    static void choose(QComboBox* box, const QString& text)
    {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
    }
    // The file as bytes, not through IniFile, so that key order, CR LF and the single byte 0xB7
    // can be compared.
    static QByteArray fileLines(const QString& id)
    {
        return SuiteDirs::readFile(TaskFileName(id));
    }
};

} // namespace

TEST_F(ReminderEditor, TheRepeatChoicesFollowTheDateAndTime)
{
    // The weekday comes from the chosen date: 3/7/2026 is a Saturday, 2/29/2028 a Tuesday and
    // 12/31/2050 a Saturday. The time appears only in the daily choice.
    const struct {
        const char* month;
        const char* day;
        const char* year;
        const char* time;
        QStringList choices;
    } cases[] = {
        {"Mar", "7", "2026", "3:30 PM",
         {"Occur only once", "Repeat every Saturday", "Repeat on day 7 of every Month", "Repeat every March 7",
          "Repeat every day at 3:30 PM"}},
        {"Feb", "29", "2028", "12:00 AM",
         {"Occur only once", "Repeat every Tuesday", "Repeat on day 29 of every Month", "Repeat every February 29",
          "Repeat every day at 12:00 AM"}},
        {"Dec", "31", "2050", "11:30 PM",
         {"Occur only once", "Repeat every Saturday", "Repeat on day 31 of every Month", "Repeat every December 31",
          "Repeat every day at 11:30 PM"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // From today (3/7/2026), year first: each step leaves a date that exists.
        TForm15* editor = OpenReminderEditor({});
        choose(editor->fYY, c.year);
        choose(editor->fMM, c.month);
        choose(editor->fDD, c.day);
        choose(editor->fTime, c.time);
        // The choices stand in the order of TaskRepeat, so the index in the box is the Repeat
        // value: 0 once, 1 weekly, 2 monthly, 3 yearly, 4 daily.
        EXPECT_EQ(items(editor->fRepeat), c.choices);
        EXPECT_TRUE(editor->Button1->isEnabled());
        delete editor;
    }
    // No step passed through a missing date. With the year chosen last, 2/29/2026 would have stood
    // in the boxes on the way to 2/29/2028 and beeped.
    EXPECT_EQ(boxes.beeps(), 0);
    TForm15* editor = OpenReminderEditor({});
    // One entry per half hour: 48 make a day, and entry 24 is 24 x 30 minutes = 12 hours after
    // midnight, which is noon.
    EXPECT_EQ(editor->fTime->count(), 48);
    EXPECT_EQ(editor->fTime->itemText(24), "12:00 PM");
    // The years end at 2050; the URL test relies on this when it asks for 2099.
    EXPECT_EQ(editor->fYY->itemText(0), "1999");
    EXPECT_EQ(editor->fYY->itemText(editor->fYY->count() - 1), "2050");
}

TEST_F(ReminderEditor, ADateThatDoesNotExistBeepsAndDisablesApplyUntilAValidOne)
{
    TForm15* editor = OpenReminderEditor({});
    // A new reminder starts on today, at noon, once, with "(none)".
    EXPECT_EQ(editor->fMM->currentText(), "Mar");
    EXPECT_EQ(editor->fDD->currentText(), "7");
    EXPECT_EQ(editor->fYY->currentText(), "2026");
    EXPECT_EQ(editor->fTime->currentText(), "12:00 PM");
    EXPECT_EQ(editor->fRepeat->currentIndex(), 0);
    EXPECT_EQ(editor->fMessage->toPlainText(), "(none)");
    EXPECT_TRUE(editor->Button1->isEnabled());

    // Monthly is chosen before the date breaks, to show below that the choice outlives the invalid
    // date.
    editor->fRepeat->setCurrentIndex(2);
    // February is set while the day is still 7, and 2/7/2026 exists. Only the step to day 30 is
    // invalid, hence exactly one beep.
    choose(editor->fMM, "Feb");
    choose(editor->fDD, "30");
    EXPECT_EQ(boxes.beeps(), 1);
    EXPECT_FALSE(editor->Button1->isEnabled());
    choose(editor->fDD, "28");
    EXPECT_TRUE(editor->Button1->isEnabled());
    // The index is kept while the captions are made anew, so the same monthly choice now names day
    // 28.
    EXPECT_EQ(editor->fRepeat->currentIndex(), 2);
    EXPECT_EQ(editor->fRepeat->currentText(), "Repeat on day 28 of every Month");
}

// The id comes from the moment of Apply and not from the reminder's own date: 3/7/2026 3:04:05 PM
// without '/', ':' and blanks gives 37202630405PM, and the fixed draw adds 42.
TEST_F(ReminderEditor, ApplyWritesExactlyTheKeysUnderANewId)
{
    makeGuide();
    clock.setNow(At(2026, 3, 7, 15, 4, 5));
    const ReminderRandomSource previous = SetReminderRandomSource([] { return 42; });
    TForm15* editor = OpenReminderEditor({});
    choose(editor->fMM, "Apr");
    choose(editor->fDD, "1");
    choose(editor->fTime, "9:30 AM");
    // Works because the box's indexes equal the TaskRepeat values; the file below therefore holds
    // Repeat=1.
    editor->fRepeat->setCurrentIndex(RepeatWeekly);
    editor->fMessage->setPlainText("Water\nthe plants");
    editor->Button1->click();
    QApplication::processEvents();
    // The source is shared by the whole process, so the previous one is put back for the tests
    // that follow.
    SetReminderRandomSource(previous);

    EXPECT_EQ(listedIds(), QStringList{"37202630405PM42"});
    EXPECT_EQ(taskFiles(), QStringList{"37202630405PM42.tsk"});
    // The whole file is compared, so an added, missing or reordered key fails here. The line break
    // typed in the message is one 0xB7 byte, which keeps Text on one line.
    EXPECT_EQ(fileLines("37202630405PM42"), "[Task]\r\nTaskID=37202630405PM42\r\nDate=4/1/2026\r\nTime=9:30 AM\r\n"
                                              "LastDisplayed=1/1/1900 12:00:00 PM\r\nRepeat=1\r\n"
                                              "Text=Water\xB7the plants\r\nCompleted=0\r\n");
    EXPECT_EQ(guideEntries(), QStringList{QStringLiteral("Water") + QChar(0xB7) + "the plants - 9:30 AM 4/1/2026 (Recuring)"});
}

// Apply on an existing reminder goes by its id: the list entry, the file and the Guide entry are
// replaced, not added to. LastDisplayed starts over, although the file held a showing of
// 12/25/2025.
TEST_F(ReminderEditor, EditingKeepsIdAndFileAndLeavesOneGuideEntry)
{
    // The literal is split after \xB7 because the 'a' of "and" is a hex digit and would be read as
    // part of the escape.
    writeTask("t7", "TaskID=t7\r\nDate=12/25/2026\r\nTime=8:00 PM\r\nRepeat=3\r\nText=Gifts\xB7" "and cards\r\n"
                    "LastDisplayed=12/25/2025 8:00:00 PM\r\nCompleted=0\r\n");
    makeGuide();
    // Opened with a capital T, since ids compare without case. The editor must take over the
    // stored spelling "t7", or Apply would write under another name.
    TForm15* editor = OpenReminderEditor("T7");
    EXPECT_EQ(editor->TaskId, "t7");
    EXPECT_EQ(editor->fMM->currentText(), "Dec");
    EXPECT_EQ(editor->fDD->currentText(), "25");
    EXPECT_EQ(editor->fYY->currentText(), "2026");
    EXPECT_EQ(editor->fTime->currentText(), "8:00 PM");
    EXPECT_EQ(editor->fRepeat->currentText(), "Repeat every December 25");
    EXPECT_EQ(editor->fMessage->toPlainText(), "Gifts\nand cards");
    editor->fMessage->setPlainText("Gifts");
    editor->Button1->click();
    QApplication::processEvents();

    EXPECT_EQ(listedIds(), QStringList{"t7"});
    EXPECT_EQ(taskFiles(), QStringList{"t7.tsk"});
    EXPECT_EQ(guideEntries(), QStringList{"Gifts - 8:00 PM 12/25/2026 (Recuring)"});
    // Started afresh: never shown.
    EXPECT_EQ(stored("t7", "LastDisplayed"), FreshLastDisplayed);
    EXPECT_EQ(stored("t7", "Text"), "Gifts");
}

TEST_F(ReminderEditor, TheGuideOpensTheEditorAndCancelSavesNothing)
{
    makeGuide();
    AddReminder("r1", "3/9/2026", "7:00 AM", RepeatOnce, "Bins", false, true, FreshLastDisplayed);
    // The Guide's hook is called as the Guide would call it. The test then looks for the window it
    // opened among the top-level widgets.
    guide->hooks().OpenReminderEditor("r1");
    TForm15* editor = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<TForm15*>(w); e && e->isVisible())
            editor = e;
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->TaskId, "r1");
    editor->fMessage->setPlainText("Changed");
    // SpeedButton1 is Cancel: the text typed above must reach neither the file nor the Guide.
    editor->SpeedButton1->click();
    QApplication::processEvents();
    EXPECT_EQ(stored("r1", "Text"), "Bins");
    EXPECT_EQ(guideEntries(), QStringList{"Bins - 7:00 AM 3/9/2026"});
}

TEST_F(ReminderEditor, AUrlCommandFillsAsFarAsItsValuesRead)
{
    // With no values the boxes show their first entries, 1/1/1999, and noon. In the third case the
    // year box stays empty, so there is no full date: no repeat choices and no Apply. In the
    // fourth the fill stops at day=x, so the year is not filled either, although 2027 could be
    // read.
    const struct {
        const char* url;
        const char* month;
        const char* day;
        const char* year;
        const char* time;
        const char* message;
        const char* repeat;
        bool apply;
    } cases[] = {
        {"orvik:reminder?", "Jan", "1", "1999", "12:00 PM", "", "Occur only once", true},
        {"orvik:reminder?month=2&day=14&year=2027&time=7:30 PM&message=Flowers&repeat=3", "Feb", "14", "2027",
         "7:30 PM", "Flowers", "Repeat every February 14", true},
        // A time the list lacks takes noon; a year it lacks leaves the box empty.
        {"orvik:reminder?month=5&day=2&year=2099&time=7:15 PM&message=x", "May", "2", "", "12:00 PM", "x", "", false},
        // A value that is no number stops the filling there.
        {"orvik:reminder?month=6&day=x&year=2027", "Jun", "", "", "", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        TForm15* editor = OpenFilledReminderEditor(ReadReminderUrl(QLatin1String(c.url)));
        EXPECT_TRUE(editor->isVisible());
        // An empty TaskId makes this a new reminder: a URL fills the boxes but never points at a
        // stored one.
        EXPECT_TRUE(editor->TaskId.isEmpty());
        EXPECT_EQ(editor->fMM->currentText(), c.month);
        EXPECT_EQ(editor->fDD->currentText(), c.day);
        EXPECT_EQ(editor->fYY->currentText(), c.year);
        EXPECT_EQ(editor->fTime->currentText(), c.time);
        EXPECT_EQ(editor->fMessage->toPlainText(), c.message);
        EXPECT_EQ(editor->fRepeat->currentText(), c.repeat);
        EXPECT_EQ(editor->Button1->isEnabled(), c.apply);
        delete editor;
    }
}

TEST_F(ReminderEditor, TheTitlePictureDragsTheWindowAndTheRestDoesNot)
{
    // The picture's last row is y = 30: a drag from there moves the window by the full (30, 20),
    // one from y = 31 not at all.
    const struct {
        QPoint from;
        bool moves;
    } cases[] = {{{200, 5}, true}, {{200, 30}, true}, {{200, 31}, false}, {{200, 150}, false}};
    TForm15* editor = OpenReminderEditor({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.y());
        EXPECT_EQ(platform::DragWindowFrom(editor, c.from, {30, 20}), c.moves ? QPoint(30, 20) : QPoint(0, 0));
    }
}

// A reminder that could not be saved would be gone at the next sign-on: the editor says so and
// stays open with what was typed, and the list and the Guide keep what the files hold.
TEST_F(ReminderEditor, AnApplyThatCannotBeSavedSaysSoAndChangesNothing)
{
    writeTask("t7", "TaskID=t7\r\nDate=12/25/2026\r\nTime=8:00 PM\r\nRepeat=3\r\nText=Gifts\r\n");
    writeTask("t8", "TaskID=t8\r\nDate=1/2/2027\r\nTime=9:00 AM\r\nText=Tax\r\n");
    makeGuide();
    // Taken before anything fails; both cases must leave the Guide with exactly these entries.
    const QStringList entries = guideEntries();
    const ReminderRandomSource previous = SetReminderRandomSource([] { return 42; });
    const struct {
        const char* name;
        QString id; // the reminder edited; empty for a new one
    } cases[] = {
        // A folder stands where the file would be replaced.
        {"an existing reminder", "t7"},
        // The folder tasks is a file, so no reminder file can be made in it.
        {"a new reminder", ""},
    };
    // The order matters: the first case needs the tasks folder, which the second one removes.
    // TaskList and the Guide were filled by makeGuide and are not read again, so both reminders
    // stay listed even without their files.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.id.isEmpty()) {
            QDir(TasksFolder()).removeRecursively();
            // cleanPath takes off the trailing separator of TasksFolder, so the path can name a
            // file.
            SuiteDirs::writeFile(QDir::cleanPath(TasksFolder()), "not a folder");
        } else {
            QFile::remove(TaskFileName(c.id));
            QDir().mkpath(TaskFileName(c.id));
        }
        // The editor frees itself when it closes.
        const QPointer<TForm15> editor = OpenReminderEditor(c.id);
        editor->fMessage->setPlainText("Changed");
        // A new reminder's id, as Apply will draw it.
        const QString id = c.id.isEmpty() ? NewReminderId(platform::Now()) : c.id;
        platform::ScriptedBoxes failing;
        failing.expect("Unable to write to " + QDir::toNativeSeparators(TaskFileName(id)), platform::BoxKind::Error,
                       platform::BoxButtons::Ok, platform::BoxResult::Ok);
        editor->Button1->click();
        QApplication::processEvents();
        ASSERT_TRUE(editor && editor->isVisible());
        EXPECT_EQ(editor->fMessage->toPlainText(), "Changed");
        EXPECT_EQ(listedIds(), QStringList({"t7", "t8"}));
        // The task in memory must still hold the old text: a failed save may not replace it with
        // "Changed".
        EXPECT_EQ(TaskList.Find("t7")->Text, "Gifts");
        EXPECT_EQ(guideEntries(), entries);
        delete editor.data();
    }
    SetReminderRandomSource(previous);
}

TEST_F(ReminderEditor, EveryRowAndBothButtonsLieInsideTheWindow)
{
    const platform::SuiteFontScope font;
    // Made directly, without a reminder, as only the layout counts here. The fixture's destructor
    // deletes it.
    auto* editor = new TForm15;
    editor->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->size(), QSize(415, 304));
    for (QWidget* w : std::initializer_list<QWidget*>{editor->fMessage, editor->Button1, editor->SpeedButton1}) {
        // mapTo gives the place in the window's coordinates, also for a widget nested in another
        // one.
        const QRect place(w->mapTo(editor, QPoint(0, 0)), w->size());
        // Inside the thin border, with a little room to spare.
        EXPECT_TRUE(editor->rect().adjusted(2, 2, -2, -2).contains(place)) << w->objectName().toStdString();
    }
    // A button lower than its size hint would cut off its caption in the suite font.
    for (QPushButton* button : {editor->Button1, editor->SpeedButton1})
        EXPECT_GE(button->height(), button->sizeHint().height()) << button->objectName().toStdString();
}

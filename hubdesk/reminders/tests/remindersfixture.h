/*
 * Sets up a signed-on user with reminder files on disk, a settable clock and, on request, a Guide,
 * so that tests can drive the reminder code end to end. The constructor prepares the user's folder
 * and the Guide's category and starts the reminders. A test then writes files or adds reminders,
 * moves the clock and calls CheckReminders. Its helpers compare the three places a reminder lives
 * in: TaskList, the Guide's tree and the .tsk files. Files written by hand must exist before
 * makeGuide, which loads them.
 */
#pragma once
// Test helpers of the reminders: user "ann" with a program folder whose Guide has a Ticklys
// (reminders) category, the Guide's reminder hooks wired, a clock the test moves, and the
// note windows the reminders opened.
#include "app/reminderwiring.h"
#include "reminders/tasks.h"

#include "guide/guide.h"
#include "notes/notewindow.h"
#include "session/sessionstate.h"

#include "folders.h"
#include "inifile.h"
#include "recorders.h"
#include "scriptedboxes.h"
#include "suitedirs.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include <memory>

namespace reminderstest {

// Notes that are hidden but not yet freed are left out. The order is that of topLevelWidgets,
// which is not defined, so callers sort or expect one note.
inline QList<hubdesk::TForm8*> NoteWindows()
{
    QList<hubdesk::TForm8*> notes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* note = qobject_cast<hubdesk::TForm8*>(w); note && !note->isHidden())
            notes.append(note);
    return notes;
}

inline QDateTime At(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms));
}

class RemindersFixture : public ::testing::Test {
protected:
    // LoginName comes first, as the user's folder follows from it. The category must be in the
    // file before makeGuide builds the tree, or RemindersNode stays null.
    RemindersFixture()
    {
        hubdesk::LoginName = QStringLiteral("ann");
        hubdesk::SoundOn = false;
        orvik::ForceFolders(orvik::UserFolder(hubdesk::LoginName));
        orvik::IniFile(hubdesk::ChannelsIniPath()).writeString(QStringLiteral("Categories"), QStringLiteral("0"),
                                                              QStringLiteral("Ticklys"));
        hubdesk::StartReminders();
    }

    ~RemindersFixture() override
    {
        closeNotes();
        hubdesk::FreeReminders();
        guide.reset();
        QApplication::processEvents();
    }

    // The Guide with its reminder hooks; building its tree loads the reminders.
    void makeGuide()
    {
        guide = std::make_unique<hubdesk::TForm5>();
        // The hooks must be in place before BuildGuideTree, which loads the reminders through
        // them.
        hubdesk::WireReminderGuideHooks(guide->hooks());
        guide->BuildGuideTree();
    }
    // Empty without a Guide or without its Reminders category, just as with no entries.
    QStringList guideEntries() const
    {
        QStringList captions;
        if (guide && guide->RemindersNode)
            for (int i = 0; i < guide->RemindersNode->childCount(); ++i)
                captions << guide->RemindersNode->child(i)->text(0);
        return captions;
    }
    QStringList listedIds() const
    {
        QStringList ids;
        for (int i = 0; i < hubdesk::TaskList.Count(); ++i)
            ids << hubdesk::TaskList.At(i)->TaskID;
        return ids;
    }
    // Ordinary files only: a folder named like a reminder's file does not count.
    QStringList taskFiles() const
    {
        return QDir(hubdesk::TasksFolder()).entryList({QStringLiteral("*.tsk")}, QDir::Files, QDir::Name);
    }
    QString stored(const QString& id, const QString& key) const
    {
        return orvik::IniFile(hubdesk::TaskFileName(id)).readString(QStringLiteral("Task"), key, QStringLiteral("<none>"));
    }
    // The body is lines of "key=value" ending in CR LF; the section line is put before it. An
    // empty body makes a file without keys.
    void writeTask(const QString& fileId, const QByteArray& body) const
    {
        orvik::ForceFolders(hubdesk::TasksFolder());
        SuiteDirs::writeFile(hubdesk::TaskFileName(fileId), "[Task]\r\n" + body);
    }
    static void closeNotes()
    {
        for (hubdesk::TForm8* note : NoteWindows())
            delete note;
        QApplication::processEvents();
    }

    // Declared first, so it is built before the other members and destroyed after them.
    SuiteDirs dirs;
    platform::ScriptedBoxes boxes;
    platform::FakeClock clock{At(2026, 3, 7, 12, 0)};
    std::unique_ptr<hubdesk::TForm5> guide;
};

} // namespace reminderstest

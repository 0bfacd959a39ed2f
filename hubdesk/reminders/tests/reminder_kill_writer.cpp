// reminder_kill_writer USER ID: saves the reminder ID of USER (in the Windows folder of the
// environment) over and over, every key of save n from version n % 2, until killed.
#include "reminders/tasks.h"
#include "session/sessionstate.h"

#include "killwriter.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    hubdesk::LoginName = args[1];
    hubdesk::TTask versions[2];
    versions[0] = {args[2], QStringLiteral("1/1/1900 12:00:00 PM"), QStringLiteral("3/7/2026"),
                   QStringLiteral("3:30 PM"), hubdesk::RepeatOnce, QStringLiteral("version 0")};
    versions[1] = {args[2], QStringLiteral("4/8/2027 9:45:00 AM"), QStringLiteral("4/8/2027"),
                   QStringLiteral("9:45 AM"), hubdesk::RepeatDaily, QStringLiteral("version 1")};
    versions[1].Completed = true;
    return testsupport::RunKillWriter([&](int n) { return hubdesk::SaveReminder(versions[n % 2]); });
}

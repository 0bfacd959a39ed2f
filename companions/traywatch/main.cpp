#include "unit1.h"

#include "appsetup.h"
#include "rendezvous.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::SetUpApplication();
    // The agent is there to tell the main client: without the meeting folder it cannot.
    if (!platform::CheckMeetingFolder(traywatch::AgentTitle, platform::WithoutOthers::Ends))
        return 1;
    // One agent per user: a second start ends without a word.
    if (platform::FindWindow(traywatch::AgentTitle))
        return 0;
    app.setApplicationName(QStringLiteral("traywatch"));
    app.setQuitOnLastWindowClosed(false);
    // The hidden application window bears the title too; it acts on no message.
    platform::WindowEndpoint application(traywatch::AgentTitle, platform::RankApplicationWindow);
    traywatch::TForm1 form;
    QObject::connect(&form, &traywatch::TForm1::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    return app.exec();
}

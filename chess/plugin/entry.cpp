#include "entry.h"

#include "unit1.h"

#include "appsetup.h"
#include "messagebox.h"
#include "rendezvous.h"

#include <QApplication>

namespace chess {

StartDecision DecideStart(const QString& firstParameter)
{
    if (platform::FindWindow(ChessTitle))
        return StartDecision::AlreadyRunning;
    if (!firstParameter.contains(QLatin1String("/ext"))) {
        platform::MessageBox(ExternalStartError, ChessTitle, platform::BoxKind::Error, platform::BoxButtons::Ok);
        return StartDecision::NotAPlugin;
    }
    return StartDecision::Run;
}

int RunChess(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::SetUpApplication();
    QApplication::setApplicationName(QStringLiteral("chess"));
    const QString first = QCoreApplication::arguments().value(1);
    if (DecideStart(first) != StartDecision::Run)
        return 0;
    // Without the meeting folder a second board cannot be kept away; the game itself goes on.
    platform::CheckMeetingFolder(ChessTitle, platform::WithoutOthers::CarriesOn);
    // The application window bears the title that keeps a second start away.
    platform::WindowEndpoint application(ChessTitle, platform::RankApplicationWindow);
    TForm1 form(first);
    QObject::connect(&form, &TForm1::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    return QApplication::exec();
}

} // namespace chess

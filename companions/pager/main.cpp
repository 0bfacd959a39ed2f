/*
 * Parses the arguments, exits with code 0 if they name no sender, and otherwise runs the event
 * loop until the window's queued closed signal quits it.
 */
#include "unit1.h"

#include "appsetup.h"
#include "windowhelpers.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::SetUpApplication();
    const auto message = pager::ParseCommandLine(QCoreApplication::arguments());
    if (!message)
        return 0;
    app.setQuitOnLastWindowClosed(false);
    pager::TForm1 form(*message);
    QObject::connect(&form, &pager::TForm1::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    form.show();
    return app.exec();
}

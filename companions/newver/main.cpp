#include "unit1.h"

#include "appsetup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::SetUpApplication();
    // An update first closes the suite's running programs: without the meeting folder it cannot.
    if (!platform::CheckMeetingFolder(newver::ApplicationTitle, platform::WithoutOthers::Ends))
        return 1;
    app.setApplicationName(QStringLiteral("newver"));
    app.setQuitOnLastWindowClosed(false);
    const QStringList args = app.arguments();
    newver::TForm1 form(args.value(1));
    QObject::connect(&form, &newver::TForm1::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    return app.exec();
}

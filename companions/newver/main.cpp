#include "unit1.h"

#include "appsetup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::SetUpApplication();
    app.setApplicationName(QStringLiteral("newver"));
    app.setQuitOnLastWindowClosed(false);
    const QStringList args = app.arguments();
    newver::TForm1 form(args.value(1));
    QObject::connect(&form, &newver::TForm1::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    return app.exec();
}

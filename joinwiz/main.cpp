/*
 * Sets up the application, shows the signup form and runs the event loop.
 */
#include "signup.h"

#include "appsetup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::SetUpApplication();
    joinwiz::TForm1 form;
    form.show();
    return app.exec();
}

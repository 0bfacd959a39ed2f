#include "signup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(joinwiz::SignupTitle);
    joinwiz::TForm1 form;
    form.show();
    return app.exec();
}

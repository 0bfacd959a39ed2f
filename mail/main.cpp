#include "mailaccounts.h"

#include "appsetup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::SetUpApplication();
    // Any start but "/config" ends the program without showing anything.
    if (!mail::WantsDialog(QCoreApplication::arguments().mid(1)))
        return 0;
    mail::LoadUserIdentity();
    mail::TMailAccounts dialog;
    dialog.exec();
    return 0;
}

#include "mailaccounts.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Any start but "/config" ends the program without showing anything.
    if (!mail::WantsDialog(QCoreApplication::arguments().mid(1)))
        return 0;
    mail::LoadUserIdentity();
    QApplication::setApplicationDisplayName(QStringLiteral("Mail Accounts"));
    mail::TMailAccounts dialog;
    dialog.exec();
    return 0;
}

// mail_kill_writer FILE: saves the account "Home" through the wizard over and over, each field
// of save n ending in n % 2, until killed.
#include "mailconfigure.h"

#include "killwriter.h"

#include <QApplication>
#include <QLineEdit>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2)
        return 2;
    mail::TMailConfigure wizard(args[1]);
    wizard.AccountSection = QStringLiteral("Home");
    return testsupport::RunKillWriter([&](int n) {
        const QString v = QString::number(n % 2);
        wizard.Edit1->setText(QStringLiteral("Home"));
        wizard.Edit2->setText(QStringLiteral("Ann ") + v);
        wizard.Edit3->setText(QStringLiteral("ann%1@example.test").arg(v));
        wizard.Edit4->setText(QStringLiteral("pop%1.test").arg(v));
        wizard.Edit5->setText(QStringLiteral("smtp%1.test").arg(v));
        wizard.Edit6->setText(QStringLiteral("ann") + v);
        wizard.Edit7->setText(QStringLiteral("pw") + v);
        return wizard.Save();
    });
}

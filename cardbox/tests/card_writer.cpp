// The kill test's writer: saves the two versions of a card into one file in turn until it is
// killed. "card" saves as the editor does, "vcard" as a dropped vCard is written.
#include "killcards.h"
#include "killwriter.h"

#include <QCoreApplication>
#include <QLocale>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The dates as the test reads them.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const QString path = args[1];
    const bool vcard = args[2] == QLatin1String("vcard");
    return testsupport::RunKillWriter([&](int n) {
        const int v = n % 2;
        return vcard ? cardbox::WriteVCardCard(path, killcards::VCardVersion(v))
                     : cardbox::WriteCard(path, killcards::Version(v));
    });
}

// The kill test's writer: saves the two versions of a card into one file in turn, for ever,
// until it is killed. "card" saves as the editor does, "vcard" as a dropped vCard is written.
// It says "writing" once the first save is done.
#include "killcards.h"

#include <QCoreApplication>
#include <QLocale>
#include <cstdio>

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
    for (int n = 0;; ++n) {
        const int v = n % 2;
        const bool ok = vcard ? cardbox::WriteVCardCard(path, killcards::VCardVersion(v))
                              : cardbox::WriteCard(path, killcards::Version(v));
        if (!ok)
            return 1;
        if (n == 0) {
            std::fputs("writing\n", stdout);
            std::fflush(stdout);
        }
    }
}

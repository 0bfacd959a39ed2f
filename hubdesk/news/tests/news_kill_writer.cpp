// news_kill_writer FILE: saves News.ini as a news update does, over and over, save n with the
// headlines of version n % 2, until killed.
#include "news/textlines.h"
#include "newskillversions.h"

#include "killwriter.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2)
        return 2;
    const QList<hubdesk::NewsSection> versions[2] = {hubdesk::newstest::NewsKillVersion(0),
                                                     hubdesk::newstest::NewsKillVersion(1)};
    return testsupport::RunKillWriter([&](int n) { return hubdesk::WriteNewsIni(args[1], versions[n % 2]); });
}

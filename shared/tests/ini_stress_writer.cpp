// ini_stress_writer FILE SECTION PREFIX COUNT: writes PREFIX0..PREFIX<COUNT-1>, each to its number.
#include "inifile.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    orvik::IniFile ini(args[1]);
    const int count = args[4].toInt();
    for (int i = 0; i < count; ++i)
        if (!ini.writeInteger(args[2], args[3] + QString::number(i), i)) {
            std::fprintf(stderr, "write %d failed\n", i);
            return 1;
        }
    return 0;
}

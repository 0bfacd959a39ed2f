// Holds a window title through the rendezvous, as another program's window would, until its
// standard input closes:  hold_title TITLE
// Prints "ready" once the title can be found.
#include "rendezvous.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: hold_title TITLE\n");
        return 2;
    }
    platform::WindowEndpoint endpoint(arguments.at(1), platform::RankWindow);
    if (!endpoint.isRegistered()) {
        std::fprintf(stderr, "hold_title: cannot register the title\n");
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// Start-up side by side: a program and a bare Qt window, started in turn on a virtual display
// of their own, several times each. Reports per program the median time from the start to its
// first window being mapped and the median resident memory half a second later, and the
// ratios against the bare window. It reports; it sets no limit (the figures depend on the
// machine).
//
//   startup-bench [--runs=N] PROGRAM BARE_WINDOW
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <poll.h>

namespace {

struct Figures {
    double ms = -1;
    double rssMiB = -1;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? -1 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double ResidentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// One start: the time until the first top-level window is mapped on the display, and the
// resident memory half a second after.
Figures StartOnce(xcb_connection_t* x, const QString& program, const QProcessEnvironment& env)
{
    while (xcb_generic_event_t* old = xcb_poll_for_event(x))
        free(old);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    child.start(program, {});
    if (!child.waitForStarted(10000))
        return {};
    Figures out;
    pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
    while (out.ms < 0 && timer.elapsed() < 20000) {
        ::poll(&fd, 1, 50);
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && out.ms < 0)
                out.ms = double(timer.nsecsElapsed()) / 1e6;
            free(event);
        }
        if (child.state() == QProcess::NotRunning)
            break;
    }
    if (out.ms >= 0) {
        QThread::msleep(500);
        out.rssMiB = ResidentMiB(child.processId());
    }
    child.terminate();
    if (!child.waitForFinished(5000)) {
        child.kill();
        child.waitForFinished(5000);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    QStringList programs;
    for (const QString& arg : app.arguments().mid(1)) {
        if (arg.startsWith(QLatin1String("--runs=")))
            runs = std::max(1, arg.mid(7).toInt());
        else
            programs << arg;
    }
    if (programs.size() != 2) {
        std::fprintf(stderr, "usage: startup-bench [--runs=N] PROGRAM BARE_WINDOW\n");
        return 2;
    }

    // A virtual display of our own, on a number no other display holds.
    int number = 120 + int(QCoreApplication::applicationPid() % 60);
    while (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
        ++number;
    const QByteArray display = ":" + QByteArray::number(number);
    QProcess xvfb;
    xvfb.setProcessChannelMode(QProcess::ForwardedChannels);
    xvfb.start(QStringLiteral("Xvfb"), {QString::fromLatin1(display), QStringLiteral("-screen"),
                                        QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(10000)) {
        std::fprintf(stderr, "startup-bench: Xvfb did not start\n");
        return 1;
    }
    xcb_connection_t* x = nullptr;
    for (QElapsedTimer waited; !waited.isValid() || waited.elapsed() < 20000;) {
        if (!waited.isValid())
            waited.start();
        x = xcb_connect(display.constData(), nullptr);
        if (!xcb_connection_has_error(x))
            break;
        xcb_disconnect(x);
        x = nullptr;
        QThread::msleep(50);
    }
    if (!x) {
        std::fprintf(stderr, "startup-bench: cannot reach %s\n", display.constData());
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    // Every start in a home and runtime folder of its own making, the first start's too.
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("windows"));
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("ORVIK_WINDOWS_DIR"), home.path() + QStringLiteral("/windows"));
    env.insert(QStringLiteral("ORVIK_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));

    // One start of each first, uncounted: the files are then in the cache for both.
    std::vector<double> ms[2], rss[2];
    for (int round = -1; round < runs; ++round) {
        for (int which : {round % 2 ? 0 : 1, round % 2 ? 1 : 0}) {
            const Figures f = StartOnce(x, programs[which], env);
            if (f.ms < 0) {
                std::fprintf(stderr, "startup-bench: %s showed no window\n", qPrintable(programs[which]));
                return 1;
            }
            if (round >= 0) {
                ms[which].push_back(f.ms);
                rss[which].push_back(f.rssMiB);
            }
        }
    }
    xcb_disconnect(x);
    xvfb.terminate();
    xvfb.waitForFinished(5000);

    for (int which : {0, 1})
        std::printf("%-40s median first window %7.1f ms  resident %6.1f MiB  (%d runs)\n",
                    qPrintable(QFileInfo(programs[which]).fileName()), Median(ms[which]), Median(rss[which]),
                    runs);
    std::printf("ratio time %.2f  resident %.2f\n", Median(ms[0]) / Median(ms[1]), Median(rss[0]) / Median(rss[1]));
    return 0;
}

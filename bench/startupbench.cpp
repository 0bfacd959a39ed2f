// Start-up side by side: a program and a bare Qt window, started in turn on a virtual display
// of their own, several times each. Reports per program the median time from the start until
// its window of the given title is mapped, and until that window is first drawn in, the median
// resident memory half a second after the map, and the ratios against the bare window. A
// window of another title (a helper, a message box) does not stop the clock: the user waits
// for the titled one. It reports; it sets no limit (the figures depend on the machine).
//
//   startup-bench [--runs=N] [--title=T] [--bare-title=T] [--windows=DIR] PROGRAM BARE_WINDOW
//
// --title is the program's window (default "Sign On"), --bare-title the bare window's (default
// "Bare Window"). --windows names a Windows folder (an installed suite's: hubdesk.ini naming
// the program folder, the profiles) copied once into the private folder the starts run in, so
// the program starts as an installed one does; without it every start is a first start.
// What a start leaves running (a program it started in turn) is ended with it.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <poll.h>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

struct Figures {
    double mappedMs = -1;
    double paintedMs = -1;
    double rssMiB = -1;
};

double Median(std::vector<double> v)
{
    v.erase(std::remove_if(v.begin(), v.end(), [](double d) { return d < 0; }), v.end());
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

// The DAMAGE extension, spoken directly (its client library is not needed for two requests):
// one event when a window is first drawn in.
xcb_extension_t DamageExtension = {"DAMAGE", 0};
constexpr uint8_t DamageReportNonEmpty = 3;

struct Display {
    xcb_connection_t* x = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t netWmName = 0;
    xcb_atom_t utf8String = 0;
    int damageEvent = -1; // the DamageNotify event code; -1 without the extension

    xcb_atom_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : 0;
        free(reply);
        return a;
    }

    void setUpDamage()
    {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(x, &DamageExtension);
        if (!ext || !ext->present)
            return;
        struct {
            uint8_t major, minor;
            uint16_t length;
            uint32_t clientMajor, clientMinor;
        } query{0, 0, 0, 1, 1};
        iovec parts[4];
        parts[2] = {&query, sizeof(query)};
        parts[3] = {nullptr, 0};
        const xcb_protocol_request_t request{2, &DamageExtension, 0, 0};
        const unsigned int sequence = xcb_send_request(x, XCB_REQUEST_CHECKED, parts + 2, &request);
        xcb_generic_error_t* error = nullptr;
        void* reply = xcb_wait_for_reply(x, sequence, &error);
        if (reply && !error)
            damageEvent = ext->first_event;
        free(reply);
        free(error);
    }

    // Watches a new top-level window: its title changes, and its first drawing.
    void watch(xcb_window_t window) const
    {
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(x, window, XCB_CW_EVENT_MASK, &mask);
        if (damageEvent < 0)
            return;
        struct {
            uint8_t major, minor;
            uint16_t length;
            uint32_t damage, drawable;
            uint8_t level, pad[3];
        } create{0, 0, 0, xcb_generate_id(x), window, DamageReportNonEmpty, {0, 0, 0}};
        iovec parts[4];
        parts[2] = {&create, sizeof(create)};
        parts[3] = {nullptr, 0};
        const xcb_protocol_request_t request{2, &DamageExtension, 1, 1};
        xcb_send_request(x, 0, parts + 2, &request);
    }

    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const
    {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(x, xcb_get_property(x, 0, window, name, type, 0, 256), nullptr);
        QByteArray value;
        if (reply && reply->type == type)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        free(reply);
        return value;
    }

    bool hasTitle(xcb_window_t window, const QString& title) const
    {
        const QByteArray utf8 = property(window, netWmName, utf8String);
        if (!utf8.isEmpty())
            return QString::fromUtf8(utf8) == title;
        return QString::fromLatin1(property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING)) == title;
    }
};

// Ends what a start left behind: the bench is their subreaper, so a program the started one
// started in turn (detached) is a child of ours once its parent has gone.
void EndLeftovers(qint64 keep)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::vector<pid_t> left;
        QDirIterator proc(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (proc.hasNext()) {
            bool ok = false;
            const pid_t pid = pid_t(QFileInfo(proc.next()).fileName().toInt(&ok));
            if (!ok || pid == keep)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            // pid (name) state ppid ...: the name may hold blanks, so read after its ")".
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.value(1).toLongLong() == QCoreApplication::applicationPid())
                left.push_back(pid);
        }
        if (left.empty())
            return;
        for (const pid_t pid : left) {
            ::kill(pid, attempt < 30 ? SIGTERM : SIGKILL);
            ::waitpid(pid, nullptr, WNOHANG);
        }
        QThread::msleep(100);
    }
}

// One start: the time until the window of that title is mapped and until it is first drawn
// in, and the resident memory half a second after the map.
Figures StartOnce(const Display& d, const QString& program, const QString& title,
                  const QProcessEnvironment& env, qint64 xvfb)
{
    while (xcb_generic_event_t* old = xcb_poll_for_event(d.x))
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
    std::set<xcb_window_t> mapped;
    std::set<xcb_window_t> drawn;
    xcb_window_t target = 0;
    const auto now = [&] { return double(timer.nsecsElapsed()) / 1e6; };
    const auto check = [&](xcb_window_t w) {
        if (target || !mapped.count(w) || !d.hasTitle(w, title))
            return;
        target = w;
        out.mappedMs = now();
        if (drawn.count(w))
            out.paintedMs = out.mappedMs;
    };
    // Waits for the map, then a while longer for the first drawing.
    pollfd fd{xcb_get_file_descriptor(d.x), POLLIN, 0};
    while (timer.elapsed() < 20000 && (out.mappedMs < 0 || (out.paintedMs < 0 && d.damageEvent >= 0
                                                             && timer.elapsed() < out.mappedMs + 5000))) {
        ::poll(&fd, 1, 50);
        while (xcb_generic_event_t* event = xcb_poll_for_event(d.x)) {
            const int type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
                if (e->parent == d.root)
                    d.watch(e->window);
            } else if (type == XCB_MAP_NOTIFY) {
                const auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
                mapped.insert(e->window);
                check(e->window);
            } else if (type == XCB_UNMAP_NOTIFY) {
                mapped.erase(reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window);
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (e->atom == d.netWmName || e->atom == XCB_ATOM_WM_NAME)
                    check(e->window);
            } else if (type == d.damageEvent) {
                // DamageNotify: its drawable follows the type, level and sequence number.
                xcb_window_t w = 0;
                std::memcpy(&w, reinterpret_cast<const char*>(event) + 4, sizeof(w));
                drawn.insert(w);
                if (w == target && target && out.paintedMs < 0)
                    out.paintedMs = now();
            }
            free(event);
        }
        xcb_flush(d.x); // the watches asked for above
        if (child.state() == QProcess::NotRunning)
            break;
    }
    if (out.mappedMs >= 0) {
        const qint64 settle = qint64(out.mappedMs) + 500 - timer.elapsed();
        if (settle > 0)
            QThread::msleep(settle);
        out.rssMiB = ResidentMiB(child.processId());
    }
    child.terminate();
    if (!child.waitForFinished(5000)) {
        child.kill();
        child.waitForFinished(5000);
    }
    EndLeftovers(xvfb);
    return out;
}

bool CopyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target))
            return false;
    }
    return true;
}

QString Shown(double v, const char* unit)
{
    return v < 0 ? QStringLiteral("    n/a   ") : QString::asprintf("%7.1f %s", v, unit);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    QString titles[2] = {QStringLiteral("Sign On"), QStringLiteral("Bare Window")};
    QString windows;
    QStringList programs;
    for (const QString& arg : app.arguments().mid(1)) {
        if (arg.startsWith(QLatin1String("--runs=")))
            runs = std::max(1, arg.mid(7).toInt());
        else if (arg.startsWith(QLatin1String("--title=")))
            titles[0] = arg.mid(8);
        else if (arg.startsWith(QLatin1String("--bare-title=")))
            titles[1] = arg.mid(13);
        else if (arg.startsWith(QLatin1String("--windows=")))
            windows = arg.mid(10);
        else
            programs << arg;
    }
    if (programs.size() != 2) {
        std::fprintf(stderr, "usage: startup-bench [--runs=N] [--title=T] [--bare-title=T] [--windows=DIR] "
                             "PROGRAM BARE_WINDOW\n");
        return 2;
    }
    // What a start leaves behind becomes ours to end.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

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
    Display d;
    for (QElapsedTimer waited; !waited.isValid() || waited.elapsed() < 20000;) {
        if (!waited.isValid())
            waited.start();
        d.x = xcb_connect(display.constData(), nullptr);
        if (!xcb_connection_has_error(d.x))
            break;
        xcb_disconnect(d.x);
        d.x = nullptr;
        QThread::msleep(50);
    }
    if (!d.x) {
        std::fprintf(stderr, "startup-bench: cannot reach %s\n", display.constData());
        return 1;
    }
    d.root = xcb_setup_roots_iterator(xcb_get_setup(d.x)).data->root;
    d.netWmName = d.atom("_NET_WM_NAME");
    d.utf8String = d.atom("UTF8_STRING");
    d.setUpDamage();
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(d.x, d.root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(d.x);

    // Every start in a home and runtime folder of its own making, the first start's too.
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("windows"));
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!windows.isEmpty() && !CopyFolder(windows, home.path() + QStringLiteral("/windows"))) {
        std::fprintf(stderr, "startup-bench: cannot copy %s\n", qPrintable(windows));
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("ORVIK_WINDOWS_DIR"), home.path() + QStringLiteral("/windows"));
    env.insert(QStringLiteral("ORVIK_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));

    // One start of each first, uncounted: the files are then in the cache for both. Then the
    // two in turn, each first in every other round.
    std::vector<double> mapped[2], painted[2], rss[2];
    for (int round = -1; round < runs; ++round) {
        for (int which : {round % 2 ? 0 : 1, round % 2 ? 1 : 0}) {
            const Figures f = StartOnce(d, programs[which], titles[which], env, xvfb.processId());
            if (f.mappedMs < 0) {
                std::fprintf(stderr, "startup-bench: %s showed no window titled \"%s\"\n",
                             qPrintable(programs[which]), qPrintable(titles[which]));
                return 1;
            }
            if (round >= 0) {
                mapped[which].push_back(f.mappedMs);
                painted[which].push_back(f.paintedMs);
                rss[which].push_back(f.rssMiB);
            }
        }
    }
    xcb_disconnect(d.x);
    xvfb.terminate();
    xvfb.waitForFinished(5000);

    for (int which : {0, 1})
        std::printf("%-16s to \"%s\": median mapped %s  first drawn %s  resident %s  (%d runs)\n",
                    qPrintable(QFileInfo(programs[which]).fileName()), qPrintable(titles[which]),
                    qPrintable(Shown(Median(mapped[which]), "ms")), qPrintable(Shown(Median(painted[which]), "ms")),
                    qPrintable(Shown(Median(rss[which]), "MiB")), runs);
    const double drawnRatio = Median(painted[0]) > 0 && Median(painted[1]) > 0 ? Median(painted[0]) / Median(painted[1]) : -1;
    std::printf("ratio time %.2f  resident %.2f  first drawn %s\n", Median(mapped[0]) / Median(mapped[1]),
                Median(rss[0]) / Median(rss[1]),
                drawnRatio < 0 ? "n/a" : qPrintable(QString::asprintf("%.2f", drawnRatio)));
    return 0;
}

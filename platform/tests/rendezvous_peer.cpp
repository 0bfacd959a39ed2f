// A second program for the rendezvous tests. It reads commands from stdin, one a line, and
// writes replies and events to stdout, one a line. Titles and texts travel as hex of UTF-8.
//   endpoint NAME RANK none|hidden TITLE     a window (hidden widget or none)
//   title NAME TITLE | drop NAME | resize NAME W H | pos NAME | show NAME | visible NAME | ping
//   handler NAME none|record|slow MS|sendback TITLE TIMEOUT
//   send TITLE MSG W L TIMEOUT [AT_EPOCH_MS]    replies "sent RESULT|none ELAPSED_MS"
//   post TITLE MSG W L TEXT                     replies "posted 1|0"
//   quit
// Events: "got NAME MSG W L TEXT", "close NAME", "front NAME", "move NAME X Y".
#include "rendezvous.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace platform;

namespace {

// The flush is needed because stdout to a pipe is buffered in blocks; without it the test process
// would wait for a line still held here.
void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// An empty text travels as "-", since an empty word at the end of a line would be trimmed away.
// Hex never contains a "-", so the two can't be confused.
QString unhex(const QByteArray& h) { return h == "-" ? QString() : QString::fromUtf8(QByteArray::fromHex(h)); }
QByteArray hex(const QString& s) { return s.isEmpty() ? QByteArray("-") : s.toUtf8().toHex(); }

// The order matters: members are destroyed last to first, so the endpoint goes before the widget
// whose raw pointer it was given.
struct Window {
    std::unique_ptr<QWidget> widget;
    std::unique_ptr<WindowEndpoint> endpoint;
};

// Looking up an unknown name gives a null pointer, which the commands check before use.
QHash<QByteArray, std::shared_ptr<Window>> windows;

// An unknown window is passed over silently, and the command still answers "ok". A mode other than
// none, slow or sendback acts like record.
void setHandler(const QByteArray& name, const QList<QByteArray>& args)
{
    auto w = windows.value(name);
    if (!w)
        return;
    const QByteArray mode = args.value(0);
    if (mode == "none") {
        w->endpoint->setHandler({});
        return;
    }
    const int slowMs = mode == "slow" ? args.value(1).toInt() : 0;
    const QString backTitle = mode == "sendback" ? unhex(args.value(1)) : QString();
    const int backTimeout = args.value(2).toInt();
    // Everything is captured by value because the handler runs long after the command's words are
    // gone. The plain answer is 1000 plus lParam, so lParam 6 gives 1006.
    w->endpoint->setHandler([=](quint32 msg, qint64 wp, qint64 lp, const QString& text) -> qint64 {
        // Reported before the sleep or the send back, so the event is out even while the sender
        // still waits.
        say("got " + name + ' ' + QByteArray::number(msg) + ' ' + QByteArray::number(wp) + ' ' +
            QByteArray::number(lp) + ' ' + hex(text));
        if (slowMs > 0)
            QThread::msleep(slowMs);
        if (!backTitle.isEmpty()) {
            // The window is looked up for each message. With lParam 10 it is sent 11; if that is
            // answered with 2011, this handler returns 2012. It returns -1 if there is no window
            // or no answer.
            const auto ref = FindWindow(backTitle);
            const auto r = ref ? SendMessage(*ref, msg, wp, lp + 1, backTimeout) : std::nullopt;
            return r ? *r + 1 : -1;
        }
        return 1000 + lp;
    });
}

void command(const QByteArray& line)
{
    // Words are read with value(), which gives an empty one where a word is missing, so a short
    // line can't read past the list.
    const QList<QByteArray> a = line.trimmed().split(' ');
    const QByteArray& cmd = a.value(0);
    if (cmd == "endpoint") {
        auto w = std::make_shared<Window>();
        const QByteArray name = a.value(1);
        // The widget is made but not shown; only the show command does that.
        if (a.value(3) == "hidden")
            w->widget = std::make_unique<QWidget>();
        w->endpoint = std::make_unique<WindowEndpoint>(unhex(a.value(4)), a.value(2).toInt(), w->widget.get());
        QObject::connect(w->endpoint.get(), &WindowEndpoint::closeRequested, [name] { say("close " + name); });
        QObject::connect(w->endpoint.get(), &WindowEndpoint::bringToFrontRequested, [name] { say("front " + name); });
        QObject::connect(w->endpoint.get(), &WindowEndpoint::moveRequested, [name](const QPoint& p) {
            say("move " + name + ' ' + QByteArray::number(p.x()) + ' ' + QByteArray::number(p.y()));
        });
        // A name used again replaces the earlier window, which normally closes its endpoint.
        windows.insert(name, w);
        say("ok");
    } else if (cmd == "title") {
        if (auto w = windows.value(a.value(1)))
            w->endpoint->setTitle(unhex(a.value(2)));
        say("ok");
    } else if (cmd == "drop") {
        windows.remove(a.value(1));
        say("ok");
    } else if (cmd == "resize") {
        if (auto w = windows.value(a.value(1)); w && w->widget)
            w->widget->resize(a.value(2).toInt(), a.value(3).toInt());
        say("ok");
    } else if (cmd == "pos") {
        auto w = windows.value(a.value(1));
        // -1 -1 is the answer for an unknown window or one without a widget.
        const QPoint p = w && w->widget ? w->widget->pos() : QPoint(-1, -1);
        say("pos " + QByteArray::number(p.x()) + ' ' + QByteArray::number(p.y()));
    } else if (cmd == "handler") {
        setHandler(a.value(1), a.mid(2));
        say("ok");
    } else if (cmd == "send") {
        const QString title = unhex(a.value(1));
        // The start time is the seventh word. The wait blocks the event loop, so no message is
        // handled until the moment comes.
        if (a.size() > 6) {
            const qint64 at = a.value(6).toLongLong();
            while (QDateTime::currentMSecsSinceEpoch() < at)
                QThread::usleep(200);
        }
        // Started after that wait, so the time reported covers only the lookup and the send.
        QElapsedTimer t;
        t.start();
        const auto ref = FindWindow(title);
        const auto r = ref ? SendMessage(*ref, a.value(2).toUInt(), a.value(3).toLongLong(), a.value(4).toLongLong(),
                                         a.value(5).toInt())
                           : std::nullopt;
        // "none" keeps a send without an answer apart from one answered with 0.
        say("sent " + (r ? QByteArray::number(*r) : QByteArray("none")) + ' ' + QByteArray::number(t.elapsed()));
    } else if (cmd == "post") {
        const auto ref = FindWindow(unhex(a.value(1)));
        const bool ok = ref && PostMessage(*ref, a.value(2).toUInt(), a.value(3).toLongLong(), a.value(4).toLongLong(),
                                           unhex(a.value(5)));
        say(ok ? "posted 1" : "posted 0");
    } else if (cmd == "show") {
        if (auto w = windows.value(a.value(1)); w && w->widget)
            w->widget->show();
        say("ok");
    } else if (cmd == "visible") {
        auto w = windows.value(a.value(1));
        say(w && w->widget && w->widget->isVisible() ? "visible 1" : "visible 0");
    } else if (cmd == "ping") {
        // Output keeps its order, so whoever has read "pong" can also read every event written
        // before it.
        say("pong");
    } else if (cmd == "quit") {
        windows.clear();
        QCoreApplication::quit();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The final 0 leaves a platform already set in the environment alone. It must come before
    // QApplication, which reads the variable when it is made.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Without this, closing the only shown widget would end the process in the middle of a test.
    QApplication::setQuitOnLastWindowClosed(false);
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[4096];
        // One read may bring several commands or only part of one; what follows the last line end
        // stays in pending for the next read.
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof(buf));
        // End of input means the driving process has closed the pipe or is gone, so this one ends
        // too instead of lingering.
        if (n <= 0) {
            windows.clear();
            QCoreApplication::quit();
            return;
        }
        pending.append(buf, n);
        qsizetype eol;
        while ((eol = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(eol);
            pending.remove(0, eol + 1);
            command(line);
        }
    });
    // Written only once the input is connected; the driver waits for this line before it sends
    // commands.
    say("ready");
    const int rc = app.exec();
    // Widgets must be gone before the QApplication is destroyed, which the global table alone
    // would not ensure.
    windows.clear();
    return rc;
}

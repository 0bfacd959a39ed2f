// Listing and moving other programs' top-level windows on a real X server (Xvfb), with and
// without a window manager's client list.
#include "toplevelwindows.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstring>
#include <ostream>

namespace platform {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TopLevelWindow. Elsewhere a failed comparison would print the struct's raw bytes.
void PrintTo(const TopLevelWindow& window, std::ostream* os)
{
    *os << window.id << " \"" << window.title.toStdString() << '"';
}
} // namespace platform

namespace {

// Gives each test an X server of its own. SetUp starts it, connects c to it and points DISPLAY
// there, because the platform functions take no display argument. TearDown undoes this in reverse.
class TopLevelWindows : public ::testing::Test {
protected:
    QProcess xvfb;
    // Read when the fixture is built, before SetUp changes the variable. The flag below is needed
    // because qgetenv gives an empty array both for an unset and for an empty variable.
    QByteArray oldDisplay = qgetenv("DISPLAY");
    bool hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;

    void SetUp() override
    {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        // A number of its own: Xvfb claims it by its lock file and ends when another holds it
        // (-displayfd takes no lock file, so it could replace another server's socket).
        QByteArray display;
        // Tries up to 20 numbers from 100 to 899, as the upper bound of bounded() is exclusive.
        // display stays empty until a connection has worked, and that is what ends the loop.
        for (int attempt = 0; attempt < 20 && display.isEmpty(); ++attempt) {
            const int number = QRandomGenerator::global()->bounded(100, 900);
            const QByteArray name = ":" + QByteArray::number(number);
            xvfb.start("Xvfb", {QString::fromLatin1(name), "-screen", "0", "800x600x24", "-nolisten", "tcp"});
            ASSERT_TRUE(xvfb.waitForStarted());
            // Ours only once its lock file names it: until then the number may be another's.
            QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(number));
            const QByteArray pid = QByteArray::number(xvfb.processId());
            // 400 rounds of 25 ms bound the wait for one number at about ten seconds.
            for (int i = 0; i < 400 && xvfb.state() == QProcess::Running; ++i) {
                // The server pads the process id in its lock file with blanks and ends it with a
                // newline, hence trimmed().
                if (!lock.open(QIODevice::ReadOnly) || lock.readAll().trimmed() != pid) {
                    lock.close();
                    QThread::msleep(25);
                    continue;
                }
                lock.close();
                c = xcb_connect(name.constData(), nullptr);
                // xcb_connect reports failure through the connection's error state, not by
                // returning null, and even a failed connection has to be given to xcb_disconnect.
                // Setting c to null afterwards keeps TearDown from freeing it twice.
                if (!xcb_connection_has_error(c)) {
                    display = name;
                    break;
                }
                xcb_disconnect(c);
                c = nullptr;
                QThread::msleep(25);
            }
            // A QProcess can't be started again while its program runs, so a failed attempt is
            // ended here before the next number is tried.
            if (display.isEmpty()) {
                xvfb.kill();
                xvfb.waitForFinished(5000);
            }
        }
        ASSERT_FALSE(display.isEmpty()) << "the virtual display did not start";
        qputenv("DISPLAY", display);
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }

    // GoogleTest calls this even when SetUp skipped or failed, so the connection and the process
    // are each checked before they are closed.
    void TearDown() override
    {
        if (c)
            xcb_disconnect(c);
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            xvfb.waitForFinished(5000);
        }
        if (hadDisplay)
            qputenv("DISPLAY", oldDisplay);
        else
            qunsetenv("DISPLAY");
    }

    xcb_atom_t atom(const char* name)
    {
        // The 0 asks the server to create the atom if nobody has used the name yet. The reply is
        // allocated by xcb and belongs to the caller.
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply->atom;
        free(reply);
        return a;
    }

    // A window at 10,10 of 100 x 50 with a Latin-1 WM_NAME, and a UTF-8 _NET_WM_NAME when given.
    xcb_window_t window(const QByteArray& wmName, const QByteArray& netName = {}, bool mapped = true)
    {
        const xcb_window_t id = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, root, 10, 10, 100, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            quint32(wmName.size()), wmName.constData());
        if (!netName.isEmpty())
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                                quint32(netName.size()), netName.constData());
        if (mapped)
            xcb_map_window(c, id);
        xcb_aux_sync();
        return id;
    }
    // xcb buffers requests, and waiting for any reply sends them and returns once the server has
    // handled those before it. Without this round trip the code under test, which isn't given c,
    // could look before the windows exist.
    void xcb_aux_sync() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
};

TEST_F(TopLevelWindows, WithoutAWindowManagerTheMappedChildrenOfTheRootAreListed)
{
    const xcb_window_t alpha = window("Alpha");
    const xcb_window_t beta = window("Beta", "B\xc3\xa9ta \xe2\x80\x94 Mozilla Firefox");
    window("Hidden", {}, false);
    const xcb_window_t longTitle = window(QByteArray(300, 'x'));
    // In order of creation. Hidden is missing because it was never mapped, Beta shows its UTF-8
    // name rather than its WM_NAME, and the title of 300 characters comes back cut to 250.
    const QList<platform::TopLevelWindow> expected = {
        {alpha, "Alpha"}, {beta, QString::fromUtf8("B\xc3\xa9ta \xe2\x80\x94 Mozilla Firefox")},
        {longTitle, QString(250, 'x')}};
    EXPECT_EQ(platform::ListTopLevelWindows(), expected);

    // Moved anywhere, partly off the screen too.
    ASSERT_TRUE(platform::MoveTopLevelWindow(alpha, QRect(-4, -4, 808, 608)));
    // The screen is 800 x 600, so this rectangle overhangs it by 4 pixels on every side. It must
    // come back unclamped.
    EXPECT_EQ(platform::TopLevelWindowGeometry(alpha), QRect(-4, -4, 808, 608));
    EXPECT_FALSE(platform::MoveTopLevelWindow(0x7fffff, QRect(0, 0, 10, 10)));
}

TEST_F(TopLevelWindows, AWindowManagersClientListIsTheList)
{
    // Mapped but left out of the list, so it must not appear, while the unmapped Managed must. The
    // expected order is the list's, not that of creation.
    window("Unlisted");
    const xcb_window_t managed = window("Managed", {}, false);
    const xcb_window_t other = window("Other");
    const xcb_window_t list[] = {other, managed};
    // With format 32 the length counts items, not bytes, so 2 means two window ids. The sync after
    // it is needed because window() synced before this request was made.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 2, list);
    xcb_aux_sync();
    const QList<platform::TopLevelWindow> expected = {{other, "Other"}, {managed, "Managed"}};
    EXPECT_EQ(platform::ListTopLevelWindows(), expected);
}

// A plain TEST, not the fixture, so it runs where Xvfb isn't installed. DISPLAY is put back for
// the tests that follow.
TEST(TopLevelWindowsWithoutDisplay, ListNothingAndMoveNothing)
{
    const QByteArray old = qgetenv("DISPLAY");
    const bool had = qEnvironmentVariableIsSet("DISPLAY");
    qunsetenv("DISPLAY");
    EXPECT_TRUE(platform::ListTopLevelWindows().isEmpty());
    EXPECT_FALSE(platform::MoveTopLevelWindow(1, QRect(0, 0, 1, 1)));
    if (had)
        qputenv("DISPLAY", old);
}

} // namespace

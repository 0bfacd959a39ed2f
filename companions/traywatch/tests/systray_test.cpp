/*
 * Checks when TSystemTrayIcon shows which picture and hint, and how its mouse input becomes
 * events. Input reaches it in three ways: as shell messages through CallbackHandler, as activation
 * reasons from Qt's tray icon, and as raw mouse events of an attached widget. EventLog writes the
 * raised events down as text, so one comparison covers their kind, number and order. The icon
 * count is shared by the whole process, so a test must begin with no icon alive.
 */
#include "systray.h"

#include "printers.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace traywatch;

namespace {

// Separate calls give pictures with separate cache keys, while a copy keeps its key. This lets the
// tests tell which picture is shown without comparing pixels.
QIcon filledIcon(Qt::GlobalColor color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

const char* name(TMouseButton b)
{
    return b == TMouseButton::mbLeft ? "L" : b == TMouseButton::mbRight ? "R" : "M";
}

// Every event the icon raises, in order, as "down L", "up R", "dbl L", "move".
struct EventLog {
    QStringList events;
    // The handlers keep a pointer to this log, so it must stay in place while the icon can raise
    // events.
    void attach(TSystemTrayIcon& icon)
    {
        icon.OnMouseDown = [this](QObject*, TMouseButton b) { events << QString("down ") + name(b); };
        icon.OnMouseUp = [this](QObject*, TMouseButton b) { events << QString("up ") + name(b); };
        icon.OnDblClick = [this](QObject*, TMouseButton b) { events << QString("dbl ") + name(b); };
        icon.OnMouseMove = [this](QObject*, int x, int y) {
            events << QString("move %1,%2").arg(x).arg(y);
        };
    }
};

class TrayIconTest : public ::testing::Test {
protected:
    // An icon left over from an earlier test would shift the ids, and the first new one would no
    // longer be 1.
    void SetUp() override { ASSERT_EQ(TSystemTrayIcon::TrayIconCount(), 0); }
};

TEST_F(TrayIconTest, IdsCountTheLiveIcons)
{
    {
        TSystemTrayIcon first(nullptr);
        TSystemTrayIcon second(nullptr);
        EXPECT_EQ(first.uID(), 1u);
        EXPECT_EQ(second.uID(), 2u);
        EXPECT_EQ(TSystemTrayIcon::TrayIconCount(), 2);
    }
    EXPECT_EQ(TSystemTrayIcon::TrayIconCount(), 0);
}

TEST_F(TrayIconTest, FirstPictureAddsTheIconWithTheHintSetBefore)
{
    TSystemTrayIcon icon(nullptr);
    icon.Icon() = filledIcon(Qt::gray);
    icon.IconA() = filledIcon(Qt::green);
    EXPECT_TRUE(icon.Enabled());
    EXPECT_FALSE(icon.IsShown());

    // A hint set while the icon is hidden does not show it, but is kept and becomes the tooltip
    // once it appears.
    icon.setHint("Orvik®");
    EXPECT_FALSE(icon.IsShown());
    // Enabled was already true, yet this call is what shows the icon: assigning a picture through
    // the reference alone does not. The setter must therefore act even when the value stays the
    // same.
    icon.setEnabled(true);
    ASSERT_TRUE(icon.IsShown());
    EXPECT_EQ(icon.ShownIcon().cacheKey(), icon.Icon().cacheKey());
    EXPECT_EQ(icon.QtIcon()->toolTip(), "Orvik®");
    EXPECT_TRUE(icon.QtIcon()->isVisible());
}

TEST_F(TrayIconTest, FramesPickThePictureAndOthersAreIgnored)
{
    TSystemTrayIcon icon(nullptr);
    icon.Icon() = filledIcon(Qt::gray);
    icon.IconA() = filledIcon(Qt::green);
    icon.setEnabled(true);

    icon.setFrame(1);
    EXPECT_EQ(icon.ShownIcon().cacheKey(), icon.IconA().cacheKey());
    // Frames 2 and -1 are tried while frame 1 is shown. Had they fallen back to frame 0, the
    // picture would change to Icon, so ignoring them can be told apart.
    icon.setFrame(2);
    EXPECT_EQ(icon.ShownIcon().cacheKey(), icon.IconA().cacheKey());
    icon.setFrame(-1);
    EXPECT_EQ(icon.ShownIcon().cacheKey(), icon.IconA().cacheKey());
    icon.setFrame(0);
    EXPECT_EQ(icon.ShownIcon().cacheKey(), icon.Icon().cacheKey());
}

TEST_F(TrayIconTest, HintsOf64CharactersOrMoreAreRefused)
{
    TSystemTrayIcon icon(nullptr);
    icon.Icon() = filledIcon(Qt::gray);
    icon.setEnabled(true);
    const QString fits(63, 'a');
    icon.setHint(fits);
    EXPECT_EQ(icon.Hint(), fits);
    EXPECT_EQ(icon.QtIcon()->toolTip(), fits);
    // A hint of 64 characters is refused as a whole, not cut to 63, and both the stored hint and
    // the tooltip keep the old text.
    icon.setHint(QString(64, 'b'));
    EXPECT_EQ(icon.Hint(), fits);
    EXPECT_EQ(icon.QtIcon()->toolTip(), fits);
}

TEST_F(TrayIconTest, DisablingWithoutADisabledPictureRemovesTheIcon)
{
    TSystemTrayIcon icon(nullptr);
    icon.Icon() = filledIcon(Qt::gray);
    icon.setEnabled(true);
    ASSERT_TRUE(icon.IsShown());
    icon.setEnabled(false);
    EXPECT_FALSE(icon.IsShown());
    EXPECT_FALSE(icon.Enabled());
    EXPECT_FALSE(icon.QtIcon()->isVisible());

    icon.DisabledIcon() = filledIcon(Qt::red);
    // The icon is already disabled, but now there is a picture for that state, so the same call
    // brings it back into the tray.
    icon.setEnabled(false);
    EXPECT_TRUE(icon.IsShown());
    EXPECT_EQ(icon.ShownIcon().cacheKey(), icon.DisabledIcon().cacheKey());
}

TEST_F(TrayIconTest, CallbackSendsEachMouseMessageToItsEvent)
{
    TSystemTrayIcon icon(nullptr);
    EventLog log;
    log.attach(icon);
    // The first six messages each raise one event, in the order listed. The last four must raise
    // none, so they would show up as extra entries.
    const quint32 messages[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                                WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, 0x208, 0x209, 0x1234};
    for (quint32 m : messages)
        icon.CallbackHandler(TrayCallbackMessage, icon.uID(), m);
    EXPECT_EQ(log.events,
              QStringList({"down L", "up L", "dbl L", "down R", "up R", "dbl R"}));

    log.events.clear();
    QCursor::setPos(40, 30);
    icon.CallbackHandler(TrayCallbackMessage, icon.uID(), WM_MOUSEMOVE);
    // The move message carries no position, so the icon has to ask for the cursor. The test reads
    // the position back too, since a platform need not put the cursor exactly where it was told.
    const QPoint cursor = QCursor::pos();
    EXPECT_EQ(log.events, QStringList({QString("move %1,%2").arg(cursor.x()).arg(cursor.y())}));

    // Another icon's message, or another message, is not ours.
    log.events.clear();
    icon.CallbackHandler(TrayCallbackMessage, icon.uID() + 1, WM_LBUTTONDOWN);
    icon.CallbackHandler(TrayCallbackMessage + 1, icon.uID(), WM_LBUTTONDOWN);
    EXPECT_TRUE(log.events.isEmpty());
}

TEST_F(TrayIconTest, ReasonsOfAStatusNotifierTrayBecomeWholeActions)
{
    TSystemTrayIcon icon(nullptr);
    EventLog log;
    log.attach(icon);
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        QStringList events;
    };
    // A reason reports a finished click, so the icon has to supply both press and release. Trigger
    // followed by DoubleClick gives down, up, double click, up, the same order the raw widget test
    // expects.
    const Case cases[] = {
        {QSystemTrayIcon::Trigger, {"down L", "up L"}},
        {QSystemTrayIcon::DoubleClick, {"dbl L", "up L"}},
        {QSystemTrayIcon::Context, {"down R", "up R"}},
        {QSystemTrayIcon::MiddleClick, {}},
        {QSystemTrayIcon::Unknown, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reason));
        log.events.clear();
        emit icon.QtIcon()->activated(c.reason);
        EXPECT_EQ(log.events, c.events);
    }
}

// The XEmbed tray's widget reports raw mouse events; a double click must come out as the shell
// reports it (down, up, double click, up), without the second press Qt adds.
class RawTrayWidget : public TrayIconTest {
protected:
    // As a member of the fixture, the widget outlives the icon that a test body attaches to it.
    QWidget widget;
    // The last argument is the set of buttons down after the event: a press includes its own
    // button, a release no longer does. The event is delivered before the call returns, with no
    // tray needed.
    void send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(8, 8), widget.mapToGlobal(QPointF(8, 8)), button, held,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &e);
    }
};

TEST_F(RawTrayWidget, DoubleClickComesOutAsTheShellReportsIt)
{
    TSystemTrayIcon icon(nullptr);
    EventLog log;
    log.attach(icon);
    icon.AttachIconWidget(&widget);
    // Without mouse tracking, Qt reports moves only while a button is held, and plain movement
    // over the icon would be lost.
    EXPECT_TRUE(widget.hasMouseTracking());

    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    // This press is held back, and the double click that follows before the event loop turns takes
    // its place. The first press was followed by a release instead, so it comes out as "down L"
    // ahead of "up L".
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    // Lets a press that is still held back come out, so a wrong second "down L" would be in the
    // log before it is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.events, QStringList({"down L", "up L", "dbl L", "up L"}));
}

TEST_F(RawTrayWidget, PressesReleasesAndMovesReachTheirEvents)
{
    TSystemTrayIcon icon(nullptr);
    EventLog log;
    log.attach(icon);
    icon.AttachIconWidget(&widget);

    // A press stands alone until the event loop turns, then it is reported.
    send(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.events, QStringList({"down R"}));
    send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
    // The middle button raises nothing, neither at once nor after the loop has turned, so the list
    // below grows only by "up R".
    send(QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton);
    send(QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::NoButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.events, QStringList({"down R", "up R"}));

    log.events.clear();
    send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    // The loop has not turned since the move was sent: unlike a press, a move is reported at once.
    ASSERT_EQ(log.events.size(), 1) << log.events.join(';').toStdString();
    EXPECT_TRUE(log.events.front().startsWith("move "));

    // Once detached, the widget's events are no longer the icon's.
    icon.AttachIconWidget(nullptr);
    log.events.clear();
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    // A press is reported only when the loop turns, so without this call the log would be empty
    // even if the widget were still attached.
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.events.isEmpty());
}

} // namespace

/*
 * Checks the pager at three levels. Command-line parsing and the hit test are called directly as
 * plain functions with tables of cases. The window tests build a real form, show it, and read its
 * widgets, pixels and position, with a recorder standing in for sound output. The last test starts
 * the built program as a separate process, found through ORVIK_BIN_DIR, and looks at whether it
 * ends or stays.
 */
#include "unit1.h"

#include "printers.h"
#include "recorders.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace pager;

namespace {

TEST(PagerCommandLine, NeedsASender)
{
    struct Case {
        QStringList arguments;
        bool shows;
        QString sender;
        QString text;
    };
    // An empty sender counts as none even when a text follows, a missing text becomes an empty
    // one, and arguments after the text are ignored.
    const Case cases[] = {
        {{"pager"}, false, {}, {}},
        {{"pager", ""}, false, {}, {}},
        {{"pager", "", "text without sender"}, false, {}, {}},
        {{"pager", "ann"}, true, "ann", ""},
        {{"pager", "ann", "lunch?"}, true, "ann", "lunch?"},
        {{"pager", "ann", "lunch?", "extra"}, true, "ann", "lunch?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join('|').toStdString());
        const auto message = ParseCommandLine(c.arguments);
        // An assertion rather than an expectation, so a wrong presence ends the test before the
        // fields are compared.
        ASSERT_EQ(message.has_value(), c.shows);
        if (message) {
            EXPECT_EQ(message->sender, c.sender);
            EXPECT_EQ(message->text, c.text);
        }
    }
}

TEST(PagerHitTest, DragsEverywhereButTheButtonCorner)
{
    struct Case {
        QPoint pos;
        HitArea area;
    };
    // The corner starts at x 352 and y 59, and both must be reached: (351, 80) is one pixel too
    // far left and (439, 58) one too high, while (352, 59) is the first point inside.
    const Case cases[] = {
        {{0, 0}, HitArea::Caption},
        {{351, 80}, HitArea::Caption},
        {{439, 58}, HitArea::Caption},
        {{352, 59}, HitArea::Client},
        {{439, 93}, HitArea::Client},
        {{400, 75}, HitArea::Client}, // on the OK button
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos.x() << "," << c.pos.y());
        EXPECT_EQ(TForm1::HitTest(c.pos), c.area);
    }
}

class PagerWindow : public ::testing::Test {
protected:
    // A fixture member, so it is in place before a test body shows a form and the form plays its
    // sound.
    platform::SoundRecorder sounds;

    static void press(QWidget* w, QPoint at)
    {
        QTest::mousePress(w, Qt::LeftButton, {}, at);
    }
    // A drag by the given distance, with the button held, as the window sees it.
    static void drag(QWidget* w, QPoint from, QPoint by)
    {
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        // Built by hand so that the left button is reported as held; the window ignores moves
        // without it.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + by), w->mapToGlobal(QPointF(from + by)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
        QTest::mouseRelease(w, Qt::LeftButton, {}, from + by);
    }
};

TEST_F(PagerWindow, ShowsSenderAndTextAsPlainTextOnTopAndPlaysItsSound)
{
    TForm1 form({"<b>ann</b>", "<i>lunch</i> &amp; <img src=x>"});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    EXPECT_EQ(form.Label2->textFormat(), Qt::PlainText);
    // Tags and entities must come out character for character, which shows that nothing in the
    // message is read as markup.
    EXPECT_EQ(form.Label2->text(), "Message from: <b>ann</b>\n<i>lunch</i> &amp; <img src=x>");
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    // The mask strips the hint flags and leaves the window type alone for comparison.
    EXPECT_EQ(form.windowFlags() & Qt::WindowType_Mask, Qt::Tool); // no taskbar button
    EXPECT_EQ(form.size(), QSize(440, 94));
    EXPECT_EQ(form.geometry().center(), QGuiApplication::primaryScreen()->geometry().center());

    ASSERT_EQ(sounds.played().size(), 1);
    EXPECT_EQ(sounds.played().front().path, PagerSoundFile());
    EXPECT_FALSE(sounds.played().front().noStop);
    EXPECT_TRUE(PagerSoundFile().endsWith("/assets/pager/pager.wav"));
}

TEST_F(PagerWindow, SenderOnlyEndsWithTheLineBreak)
{
    TForm1 form({"ann", ""});
    form.show();
    EXPECT_EQ(form.Label2->text(), "Message from: ann\n");
}

TEST_F(PagerWindow, LongTextWrapsAndIsCutAtTheLabel)
{
    TForm1 form({"ann", QString("word ").repeated(200)});
    form.show();
    EXPECT_TRUE(form.Label2->wordWrap());
    EXPECT_EQ(form.Label2->geometry(), QRect(104, 16, 321, 49));
    // The wrapped text needs more height than the label's 49 pixels, yet neither label nor window
    // grows, so the rest is cut off.
    EXPECT_GT(form.Label2->heightForWidth(321), 49);
    EXPECT_EQ(form.size(), QSize(440, 94));
}

TEST_F(PagerWindow, DrawsItsOliveFrameOnWhite)
{
    TForm1 form({"ann", "hi"});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QImage image = form.grab().toImage();
    const QColor olive(0x80, 0x80, 0x00);
    // Columns 0 and 1 together prove the 2 pixel width on the left; the next points test the right
    // and bottom edges, and the last one the white background.
    EXPECT_EQ(image.pixelColor(0, 47), olive);
    EXPECT_EQ(image.pixelColor(1, 47), olive);
    EXPECT_EQ(image.pixelColor(439, 47), olive);
    EXPECT_EQ(image.pixelColor(220, 93), olive);
    EXPECT_EQ(image.pixelColor(90, 80), QColor(Qt::white));
}

TEST_F(PagerWindow, DragsByAnyPointOutsideTheButtonCorner)
{
    TForm1 form({"ann", "hi"});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    const QPoint start = form.pos();
    drag(&form, {351, 80}, {30, 20});
    EXPECT_EQ(form.pos(), start + QPoint(30, 20));

    drag(form.Label2, {10, 10}, {-5, 7}); // the label passes presses on to the window
    // The moves add up: (30, 20) and then (-5, 7) make (25, 27) from the start. The label's point
    // (10, 10) is (114, 26) in the window, outside the corner.
    EXPECT_EQ(form.pos(), start + QPoint(25, 27));

    const QPoint before = form.pos();
    // The first point of the corner, one pixel right of the earlier successful drag's column, must
    // leave the window where it is.
    drag(&form, {352, 59}, {30, 20});
    EXPECT_EQ(form.pos(), before);
}

TEST_F(PagerWindow, OkClosesTheWindow)
{
    TForm1 form({"ann", "hi"});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QSignalSpy closed(&form, &TForm1::closed);

    // A press in the corner beside the button does nothing.
    press(&form, {354, 90});
    QTest::mouseRelease(&form, Qt::LeftButton, {}, {354, 90});
    EXPECT_TRUE(form.isVisible());

    EXPECT_EQ(form.SpeedButton1->geometry(), QRect(359, 65, 74, 22));
    EXPECT_EQ(form.SpeedButton1->text(), "&OK");
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    // Exactly one signal, since this is what ends the program.
    EXPECT_EQ(closed.count(), 1);
}

// The program itself: without a sender it ends at once; with one it stays up with its window.
TEST(PagerProgram, EndsAtOnceWithoutASender)
{
    const QString program = qEnvironmentVariable("ORVIK_BIN_DIR") + "/pager";
    ASSERT_TRUE(QFileInfo::exists(program)) << program.toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run on a machine without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");

    for (const QStringList& args : {QStringList{}, QStringList{""}, QStringList{"", "text"}}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        ASSERT_TRUE(p.waitForFinished(10000)) << args.join('|').toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
    }

    QProcess shown;
    shown.setProcessEnvironment(env);
    shown.start(program, {"ann", "hi"});
    ASSERT_TRUE(shown.waitForStarted(10000));
    // Here a timeout is the expected result: still running after half a second means the window is
    // waiting.
    EXPECT_FALSE(shown.waitForFinished(500)) << "a pager with a sender waits for its OK";
    // Nobody will press OK, so the process is killed and then waited for, before its QProcess goes
    // out of scope.
    shown.kill();
    shown.waitForFinished(5000);
}

} // namespace

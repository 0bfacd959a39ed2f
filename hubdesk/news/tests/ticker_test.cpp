// The ticker on a paint box of its own: what Load draws and where it stops, stepping, the
// mouse (click, drag, highlight) and the right-click question.
#include "newsfixture.h"

#include "news/ticker.h"

#include "scriptedboxes.h"
#include "inifile.h"

#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace hubdesk::newstest {
namespace {

QByteArray SponsorGif(int n)
{
    QFile file(QStringLiteral(ORVIK_TEST_SOURCE_DIR "/assets/content/sponsers/orvik/sponsor%1.gif").arg(n));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stand-in content host's sponsor pictures fit the default skin's channel view, so the
// ticker shows them whole.
TEST(SponsorPictures, FitTheDefaultSkinsTicker)
{
    const orvik::IniFile skin(QStringLiteral(ORVIK_TEST_SOURCE_DIR "/assets/skins/active/skin.inf"));
    const int width = skin.readInteger("Window.screen", "Right", 0) - skin.readInteger("Window.screen", "Left", 0);
    ASSERT_GT(width, 0);
    for (int n = 1; n <= 3; ++n) {
        const QImage picture = QImage::fromData(SponsorGif(n));
        ASSERT_FALSE(picture.isNull()) << n;
        EXPECT_LE(picture.width(), width) << n;
    }
}

class TickerTest : public NewsFixture {
protected:
    QWidget box;
    platform::ShellRecorder shell;

    void SetUp() override
    {
        NewsFixture::SetUp();
        box.resize(150, 300);
        box.show();
        AdsList = {"http://h/p0.gif;http://h/ad0.htm;Zero", "http://h/p1.gif; http://h/ad1.htm ;One",
                   "http://h/p2.gif;javascript:alert(1);Two"};
        for (int n = 0; n < 3; ++n)
            dirs.writeProgramFile(QStringLiteral("ads/%1.gif").arg(n), SponsorGif(n + 1));
    }
    void TearDown() override
    {
        DisposeTicker();
        NewsFixture::TearDown();
    }

    // Sources of count headlines each: "<source> <k>" opening http://h/<source>/<k>.htm.
    void writeNewsIni(const QStringList& sources, int count, const QByteArray& url = {})
    {
        QByteArray text;
        for (const QString& source : sources) {
            text += "[" + source.toLatin1() + "]\r\n";
            for (int k = 0; k < count; ++k)
                text += QByteArray::number(k) + "=" + source.toLatin1() + " " + QByteArray::number(k) + "\xb6"
                        + (url.isEmpty() ? "http://h/" + source.toLatin1() + "/" + QByteArray::number(k) + ".htm" : url)
                        + "\r\n";
        }
        dirs.writeProgramFile("News.ini", text);
    }

    TScroller* load()
    {
        CreateTicker(&box);
        ReloadTicker();
        // Held still: the tests move it themselves.
        Ticker->ScrollTimer->stop();
        Ticker->PauseTimer->stop();
        return Ticker;
    }

    TTickerObj* item(const QString& text) const
    {
        for (TTickerObj* i : Ticker->Items)
            if (i->Text == text)
                return i;
        return nullptr;
    }
    // A point on the paint box over the item, with the ticker scrolled to the item's top.
    QPoint over(TTickerObj* i) const
    {
        Ticker->ScrollTop = i->Bounds.top() - 10;
        return QPoint(i->Bounds.left() + 3, 10 + i->Bounds.height() / 2);
    }
    void waitForOpeners() const
    {
        QTRY_COMPARE_WITH_TIMEOUT(int(NavigateCount), 0, 5000);
        QCoreApplication::processEvents();
    }
};

TEST_F(TickerTest, FirstStopIsOneRowAboveTheFirstSourceName)
{
    writeNewsIni({"World"}, 1);
    TScroller* t = load();
    EXPECT_TRUE(t->Stops.startsWith(" 2 "));
    EXPECT_EQ(t->ScrollTop, -1);
    t->ScrollTimer->start();
    t->Step();
    t->Step();
    EXPECT_EQ(t->ScrollTop, 1);
    EXPECT_TRUE(t->ScrollTimer->isActive());
    t->Step();
    EXPECT_EQ(t->ScrollTop, 2);
    EXPECT_FALSE(t->ScrollTimer->isActive());
    EXPECT_TRUE(t->PauseTimer->isActive());
    EXPECT_EQ(t->PauseTimer->interval(), TickerPauseMs);
    t->Resume();
    EXPECT_TRUE(t->ScrollTimer->isActive());
    EXPECT_EQ(t->ScrollTimer->interval(), TickerStepMs);
    EXPECT_FALSE(t->PauseTimer->isActive());
}

TEST_F(TickerTest, TwoSourcesOfTenGiveSixPassesEachEndingInOnePicture)
{
    writeNewsIni({"World", "Tech"}, 10);
    TScroller* t = load();

    // In item order (top to bottom): per pass both headlines, then the sponsor picture; the
    // pictures go round the sponsor list, and one whose link is not a web link stays here but
    // opens nothing.
    QStringList seen;
    int lastTop = -1;
    for (TTickerObj* i : t->Items) {
        EXPECT_GT(i->Bounds.top(), lastTop);
        lastTop = i->Bounds.top();
        seen << (i->Text.isEmpty() ? "ad " + i->Url : i->Text + " " + i->Url);
    }
    QStringList expected;
    for (int k = 0; k < 6; ++k) {
        expected << QStringLiteral("World %1 http://h/World/%1.htm").arg(k)
                 << QStringLiteral("Tech %1 http://h/Tech/%1.htm").arg(k);
        expected << "ad " + QStringList{"http://h/ad0.htm", "http://h/ad1.htm", "javascript:alert(1)"}[k % 3];
    }
    EXPECT_EQ(seen, expected);
    // Stops: each source name one row above its top, and each picture's top.
    const QStringList stops = t->Stops.simplified().split(' ');
    ASSERT_EQ(stops.size(), 18);
    EXPECT_EQ(stops.at(2).toInt(), t->Items.at(2)->Bounds.top());
    // Where a click opens the picture's link; what is drawn is compared further down.
    EXPECT_EQ(t->Items.at(2)->Bounds.size(), QImage::fromData(SponsorGif(1)).size());
    EXPECT_EQ(t->Bitmap.height(), t->Height + 100);
    EXPECT_EQ(t->Height, t->Items.last()->Bounds.bottom() + 1 + 10);
}

// The ticker's picture as the rules draw it, made here on its own: from row 3 down, per pass
// each source's name (Verdana 8 bold, white, nothing below it) and headline (normal, 10 rows
// below it), each wrapped in the picture's width from x = 2, then the pass's sponsor picture at
// x = 0 with 10 rows below it; black elsewhere, 100 black rows at the end.
QImage ReferenceTicker(int width, const QStringList& sources)
{
    QImage picture(width, TickerMaxRows, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    int y = 3;
    const auto text = [&](const QString& line, bool bold, int below) {
        QFont font(QStringLiteral("Verdana"));
        font.setStyleHint(QFont::SansSerif);
        font.setPointSize(8);
        font.setBold(bold);
        painter.setFont(font);
        const QRect bounds = painter.boundingRect(QRect(2, y, width - 2, 150), flags, line);
        painter.drawText(bounds, flags, line);
        y = bounds.bottom() + 1 + below;
    };
    for (int pass = 0; pass < 6; ++pass) {
        for (const QString& source : sources) {
            text(source, true, 0);
            text(QStringLiteral("%1 %2").arg(source).arg(pass), false, 10);
        }
        const QImage ad = QImage::fromData(SponsorGif(pass % 3 + 1));
        painter.drawImage(QPoint(0, y), ad);
        y += ad.height() + 10;
    }
    painter.end();
    return picture.copy(0, 0, width, y + 100);
}

// What is drawn, compared with that reference: the whole picture, and the paint box showing
// the rows from ScrollTop on.
TEST_F(TickerTest, ThePictureAndThePaintBoxShowWhatTheRulesDraw)
{
    writeNewsIni({"World", "Tech"}, 10);
    TScroller* t = load();
    const QImage reference = ReferenceTicker(box.width(), {"World", "Tech"});
    ASSERT_EQ(t->Bitmap.size(), reference.size());
    EXPECT_TRUE(t->Bitmap.convertToFormat(QImage::Format_RGB32) == reference);

    for (const int top : {0, 57, reference.height() - box.height()}) {
        SCOPED_TRACE(top);
        t->ScrollTop = top;
        const QImage shown = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(shown == reference.copy(0, top, box.width(), box.height()));
    }
}

TEST_F(TickerTest, EmptyNewsGiveAnEmptyTickerThatKeepsScrolling)
{
    TScroller* t = load();
    EXPECT_TRUE(t->Items.isEmpty());
    EXPECT_TRUE(t->Stops.isEmpty());
    EXPECT_EQ(t->Bitmap.height(), 103);
    for (int i = 0; i < 105; ++i)
        t->Step();
    EXPECT_EQ(t->ScrollTop, 104);
    // Past the picture's end it starts again at the top.
    t->Step();
    EXPECT_EQ(t->ScrollTop, 1);
}

TEST_F(TickerTest, AClickOpensAMoveOfThreePixelsOpensNothingADragScrolls)
{
    platform::SoundRecorder sounds;
    SoundOn = true;
    dirs.writeProgramFile("assets/sounds/beep.wav", "RIFF");
    writeNewsIni({"World"}, 2);
    TScroller* t = load();
    TTickerObj* headline = item("World 1");
    ASSERT_NE(headline, nullptr);

    const QPoint at = over(headline);
    QTest::mouseMove(&box, at);
    EXPECT_EQ(t->Hot, headline);
    EXPECT_TRUE(headline->Hot);
    EXPECT_EQ(box.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(t->Bitmap.pixelColor(headline->Bounds.topLeft() + QPoint(1, 0)).rgb() & 0xFFFFFF,
              t->Bitmap.pixelColor(headline->Bounds.topLeft() + QPoint(1, 0)).rgb() & 0x00FF00);
    QTest::mousePress(&box, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&box, Qt::LeftButton, {}, at + QPoint(2, 2));
    waitForOpeners();
    EXPECT_EQ(shell.urls(), QStringList{"http://h/World/1.htm"});

    shell.clear();
    QTest::mousePress(&box, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&box, Qt::LeftButton, {}, at + QPoint(3, 0));
    waitForOpeners();
    EXPECT_TRUE(shell.urls().isEmpty());

    // A drag of more than 2 pixels pauses and scrolls by the distance moved; the sound says so.
    const int top = t->ScrollTop;
    QTest::mouseMove(&box, QPoint(20, 100));
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(20, 100));
    QTest::mouseMove(&box, QPoint(20, 80));
    EXPECT_EQ(t->ScrollTop, top + 20);
    EXPECT_TRUE(t->PauseTimer->isActive());
    ASSERT_FALSE(sounds.played().isEmpty());
    EXPECT_TRUE(sounds.played().last().path.endsWith("beep.wav"));
    // Dragged down past the top it stays at the top.
    QTest::mouseMove(&box, QPoint(20, 280));
    EXPECT_EQ(t->ScrollTop, 0);
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(20, 280));
    waitForOpeners();
    EXPECT_TRUE(shell.urls().isEmpty());

    // Off every item: no highlight, the usual cursor.
    QTest::mouseMove(&box, QPoint(140, 299));
    EXPECT_EQ(t->Hot, nullptr);
    EXPECT_FALSE(headline->Hot);
    EXPECT_NE(box.cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(TickerTest, OnlyWebLinksOpen)
{
    writeNewsIni({"World"}, 1, "javascript:alert(1)");
    load();
    TTickerObj* headline = item("World 0");
    ASSERT_NE(headline, nullptr);
    const QPoint at = over(headline);
    QTest::mouseMove(&box, at);
    QTest::mousePress(&box, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&box, Qt::LeftButton, {}, at);
    waitForOpeners();
    EXPECT_TRUE(shell.opened().isEmpty());
}

TEST_F(TickerTest, ScrollingUpPastTheTopTurnsAndPauses)
{
    writeNewsIni({"World"}, 1);
    TScroller* t = load();
    t->ScrollTop = 1;
    t->ScrollTimer->start();
    TickerStep(-1);
    EXPECT_EQ(t->ScrollTop, 0);
    TickerStep(-1);
    EXPECT_EQ(t->ScrollTop, -1);
    EXPECT_TRUE(t->ScrollTimer->isActive());
    TickerStep(-1);
    EXPECT_EQ(t->ScrollTop, 0);
    EXPECT_EQ(t->Direction, 1);
    EXPECT_FALSE(t->ScrollTimer->isActive());
    EXPECT_TRUE(t->PauseTimer->isActive());
    TickerStep(+1);
    EXPECT_EQ(t->ScrollTop, 1);
}

TEST_F(TickerTest, TheRightClickAsksForAnUpdateUnlessOneRuns)
{
    const QString question =
        QStringLiteral("\rYou have requested to update your current News Headlines. Proceed Now?");
    writeNewsIni({"World"}, 1);
    load();
    {
        platform::ScriptedBoxes boxes;
        boxes.expect(question, platform::BoxKind::Confirmation, platform::BoxButtons::YesNo,
                     platform::BoxResult::No);
        QTest::mouseClick(&box, Qt::RightButton, {}, QPoint(10, 10));
        EXPECT_FALSE(NewsRunning);
    }
    {
        // While an update runs, nothing is asked.
        platform::ScriptedBoxes boxes;
        NewsRunning = true;
        QTest::mouseClick(&box, Qt::RightButton, {}, QPoint(10, 10));
        NewsRunning = false;
    }
    {
        platform::ScriptedBoxes boxes;
        boxes.expect(question, platform::BoxKind::Confirmation, platform::BoxButtons::YesNo,
                     platform::BoxResult::Yes);
        QTest::mouseClick(&box, Qt::RightButton, {}, QPoint(10, 10));
        EXPECT_TRUE(NewsRunning);
    }
    // The update (no sources) ends and reloads the ticker.
    QTRY_VERIFY_WITH_TIMEOUT(!NewsRunning, 10000);
    EXPECT_EQ(notified.last(), "<message>newsupdate.end");
}

TEST_F(TickerTest, ThePictureKeepsToItsRows)
{
    // A headline that wraps to more rows than the picture has, and a sponsor picture taller
    // than the picture: both left out with their stops. Every pass ends in a picture, with
    // headlines or without.
    QByteArray huge;
    for (int i = 0; i < 12000; ++i)
        huge += "word ";
    dirs.writeProgramFile("News.ini", "[World]\r\n0=" + huge + "\xb6http://h/huge.htm\r\n1=Small\xb6http://h/s.htm\r\n");
    // A GIF header announcing 10 x 30000 pixels.
    QByteArray tall("GIF89a", 6);
    tall += QByteArray("\x0a\x00\x30\x75\x80\x00\x00", 7) + QByteArray(6, '\0');
    tall += QByteArray("\x2c\x00\x00\x00\x00\x0a\x00\x30\x75\x00\x02\x02\x44\x01\x00\x3b", 16);
    dirs.writeProgramFile("ads/0.gif", tall);

    TScroller* t = load();
    QStringList texts;
    for (TTickerObj* i : t->Items)
        texts << (i->Text.isEmpty() ? "ad " + i->Url : i->Text);
    EXPECT_EQ(texts, (QStringList{"Small", "ad http://h/ad1.htm", "ad javascript:alert(1)",
                                  "ad http://h/ad1.htm", "ad javascript:alert(1)"}));
    EXPECT_LT(t->Bitmap.height(), 600);
    // The names of both passes and the four pictures that fit.
    EXPECT_EQ(t->Stops.simplified().split(' ').size(), 6);
}

TEST_F(TickerTest, DisposeFreesEverything)
{
    writeNewsIni({"World"}, 3);
    load();
    QPointer<TScroller> t = Ticker.data();
    DisposeTicker();
    EXPECT_EQ(Ticker, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(t.isNull());
    // The paint box paints and takes the mouse without it.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(10, 10));
    box.repaint();
}

} // namespace
} // namespace hubdesk::newstest

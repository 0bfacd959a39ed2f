// A list far longer than the view: only a band of rows around the visible part is painted,
// yet what the view shows, its rows' fields, hit-testing and scrolling are those of the whole
// list painted at once.
#include "viewfixture.h"

#include <QTest>

using namespace hubdesk;
using hubdesk::viewtest::ViewFixture;

namespace {

class BuddyBandTest : public ViewFixture {
protected:
    static constexpr int Rows = 300;
    static constexpr int ListHeight = Rows * BuddyRowHeight + 2;
    QImage whole; // the whole list painted at once, from a view tall enough to hold it

    void SetUp() override
    {
        ViewFixture::SetUp();
        QStringList names;
        for (int i = 0; i < Rows; ++i)
            names << QString("user%1").arg(i, 3, 10, QChar('0'));
        view->resize(114, ListHeight);
        load(names);
        whole = image.copy();
        view->resize(114, 230);
        view->RefreshBuddyList();
    }

    // The view as shown, against the whole list's lines from top (what lies past the list's
    // end is black in both).
    void expectShowsWholeFrom(int top)
    {
        BuddyScrollTop = top;
        const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int lines = std::min(230, ListHeight - top);
        EXPECT_EQ(shown.copy(0, 0, 102, lines), whole.copy(0, top, 102, lines));
    }
};

TEST_F(BuddyBandTest, TheImageIsABandButTheListKeepsItsHeight)
{
    ASSERT_EQ(whole.height(), ListHeight);
    EXPECT_EQ(view->ListHeight(), ListHeight);
    EXPECT_LT(image.height(), ListHeight / 3);
    EXPECT_GE(image.height(), 3 * 230);
    // Every row is placed, painted or not.
    EXPECT_EQ(buddy("user000")->TextTop, 5);
    EXPECT_EQ(buddy("user299")->TextTop, 5 + 21 * 299);
    EXPECT_EQ(buddy("user299")->LineHeight, buddy("user000")->LineHeight);
}

TEST_F(BuddyBandTest, ScrollingAnywhereShowsWhatTheWholeListShows)
{
    // Inside the first band, far down (the band moves), back up, the very end, past the end.
    for (int top : {0, 250, 3000, 700, ListHeight - 230, ListHeight - 100, 21}) {
        SCOPED_TRACE(top);
        expectShowsWholeFrom(top);
    }
}

TEST_F(BuddyBandTest, HitTestingAndDraggingReachTheFarRows)
{
    BuddyScrollTop = 21 * 250;
    EXPECT_EQ(view->BuddyAt(3)->Name, "user250");
    EXPECT_EQ(view->BuddyAt(24)->Name, "user251");

    // A drag is held at the end of the list, not of the image.
    BuddyScrollTop = 0;
    view->frCanvas1MouseDown(QPoint(50, 200));
    view->LastMouseY = 200;
    for (int i = 0; i < 40; ++i) {
        view->frCanvas1MouseMove(QPoint(50, 0), 0);
        view->LastMouseY = 200;
    }
    EXPECT_EQ(BuddyScrollTop, ListHeight - 230);
    view->frCanvas1MouseUp(Qt::LeftButton, Qt::NoModifier, Qt::NoButton, QPoint(50, 0));
    // Below the row under the pointer (underlined) the view shows the list's end.
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.copy(0, 21, 102, 209), whole.copy(0, ListHeight - 209, 102, 209));
}

TEST_F(BuddyBandTest, TheUnderlineStaysWhenTheBandMovesAwayAndBack)
{
    BuddyScrollTop = 21 * 200;
    view->grab();
    view->frCanvas1MouseMove(QPoint(40, 10), 10);
    ASSERT_EQ(view->SelectedBuddyName, "user200");
    const QImage underlined = view->grab().toImage();
    EXPECT_NE(underlined.convertToFormat(QImage::Format_RGB32).copy(0, 0, 102, 230),
              whole.copy(0, 21 * 200, 102, 230));

    BuddyScrollTop = 0;
    view->grab();
    EXPECT_LT(view->BandTop(), 21 * 100); // the band left user200 behind
    BuddyScrollTop = 21 * 200;
    EXPECT_EQ(view->grab().toImage(), underlined);

    // Choosing the next row takes user200's underline away, wherever the band lies.
    view->frCanvas1MouseMove(QPoint(40, 31), 31);
    ASSERT_EQ(view->SelectedBuddyName, "user201");
    BuddyScrollTop = 0;
    view->grab();
    BuddyScrollTop = 21 * 200;
    const QImage after = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(after.copy(0, 0, 102, 21), whole.copy(0, 21 * 200, 102, 21));
    EXPECT_NE(after.copy(0, 21, 102, 21), whole.copy(0, 21 * 201, 102, 21));
}

TEST_F(BuddyBandTest, APresenceChangeRepaintsTheBandInTheNewOrder)
{
    BuddyScrollTop = 0;
    model->SetBuddyPresence("user250", QString(), nullptr, true);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(buddy("user250")->TextTop, 5);
    EXPECT_EQ(buddy("user250")->TextColor, clLime);
    EXPECT_EQ(buddy("user000")->TextTop, 26);
    EXPECT_EQ(buddy("user299")->TextTop, 5 + 21 * 299);
    EXPECT_LT(image.height(), ListHeight / 3);
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // user000 now shows in the second row, as user000 showed in the first before.
    EXPECT_EQ(shown.copy(0, 21, 102, 21), whole.copy(0, 0, 102, 21));
}

} // namespace

// The sponsor banner with its ticks driven by hand: the slide, the resting texts, closing.
#include "downloadsfixture.h"

#include "services/sponsers.h"
#include "session/sessionstate.h"

#include "recorders.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace hubdesk;

namespace {

// Gives every test two complete entries, a fixed time and a pointer position it can change. The
// pointer source is a process-wide hook whose lambda refers to this object, so the destructor has
// to put the previous one back.
class SponsorBanner : public ::testing::Test {
protected:
    SponsorBanner()
    {
        m_previous = SetBannerPointerSource([this] { return pointer; });
        AdsList = QStringList({"http://h/0.gif;http://h/0.htm;Zero", "http://h/1.gif;http://h/1.htm;One"});
        BannerIndex = 0;
        // 61 minutes reads as 1 hour 1 minutes, and a single mail selects the singular wording.
        MinutesOnline = 61;
        MailCount = 1;
    }
    ~SponsorBanner() override
    {
        SetBannerPointerSource(m_previous);
        AdsList.clear();
    }

    // A shown banner whose job has ended, with Timer1 stopped so the test drives the ticks.
    QPointer<Tsponsers> slidingBanner()
    {
        // A banner frees itself, so the tests hold it through a QPointer and check it before use.
        QPointer<Tsponsers> banner = new Tsponsers;
        banner->show();
        // The timer only becomes active once the banner has something to slide in; a banner that
        // gave up is null by then.
        EXPECT_TRUE(WaitFor([&] { return banner && banner->Timer1->isActive(); }, 5000));
        if (banner)
            banner->Timer1->stop();
        return banner;
    }

    // Well below the banner's strip, so the pointer does not close it unless a test moves it.
    QPoint pointer{500, 300};
    platform::FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(15, 7))};

private:
    PointerSource m_previous;
};

TEST_F(SponsorBanner, SlidesDownRestsWithItsTextsAndSlidesUpAndCloses)
{
    QPointer<Tsponsers> banner = slidingBanner();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->size(), QSize(229, 16));
    // The banner is 16 pixels high, so it starts wholly above the screen.
    EXPECT_EQ(banner->Top(), -16);
    EXPECT_EQ(banner->Panel1->text(), "Wednesday March 4, 2026");
    EXPECT_EQ(BannerIndex, 1);

    // One pixel a tick: 16 ticks bring the top from -16 to 0, and one more is needed before it
    // counts as arrived and the counter begins at 1.
    for (int i = 0; i < 16; ++i)
        banner->Timer1Timer();
    EXPECT_EQ(banner->Top(), 0);
    EXPECT_FALSE(banner->Arrived());
    banner->Timer1Timer();
    EXPECT_TRUE(banner->Arrived());
    EXPECT_EQ(banner->Counter(), 1);

    // The texts change every 225 ticks, at 225, 450 and 675.
    const struct {
        int counter;
        const char* text;
    } texts[] = {{225, "You are online 1 hour 1 minutes."}, {450, "Time: 3:07 pm"}, {675, "You have (1) mail waiting"}};
    for (const auto& t : texts) {
        while (banner->Counter() < t.counter)
            banner->Timer1Timer();
        EXPECT_EQ(banner->Panel1->text(), t.text) << t.counter;
    }
    // The pointer over the banner starts the texts again.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // The event goes to the panel because that covers the banner and receives the real mouse
    // moves.
    QCoreApplication::sendEvent(banner->Panel1, &move);
    EXPECT_EQ(banner->Counter(), 0);

    int ticks = 0;
    // The limit of 2000 ticks keeps a banner that never turns back from hanging the test.
    while (banner && banner->Step() != -1 && ticks++ < 2000)
        banner->Timer1Timer();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->Top(), -1);
    // These 16 ticks must leave the banner alive; the one after them closes it.
    for (int i = 0; i < 16 && banner; ++i)
        banner->Timer1Timer();
    ASSERT_TRUE(banner);
    banner->Timer1Timer();
    EXPECT_TRUE(WaitFor([&] { return !banner; }, 5000));
}

TEST_F(SponsorBanner, ThePointerAtTheTopClosesItAtOnce)
{
    // Row 15 is the last one inside the 16-pixel strip. The index stays at 0, so the entry is not
    // used up.
    pointer = QPoint(500, 15);
    QPointer<Tsponsers> banner = new Tsponsers;
    banner->show();
    EXPECT_TRUE(WaitFor([&] { return !banner; }, 5000));
    EXPECT_EQ(BannerIndex, 0);
}

TEST_F(SponsorBanner, ABannerWithNothingToShowFreesItself)
{
    // A banner needs picture, link and third field. An entry lacking one of them is still passed
    // over, moving the index to 1, so it cannot block the next banner.
    const QList<QStringList> lists = {{}, {";http://h/x.htm;Name"}, {"http://h/x.gif;http://h/x.htm"}, {"http://h/x.gif"}};
    for (const QStringList& list : lists) {
        SCOPED_TRACE(list.join('|').toStdString());
        AdsList = list;
        BannerIndex = 0;
        QPointer<Tsponsers> banner = new Tsponsers;
        banner->show();
        EXPECT_TRUE(WaitFor([&] { return !banner; }, 5000));
        EXPECT_EQ(BannerIndex, list.isEmpty() ? 0 : 1);
    }
}

TEST_F(SponsorBanner, TheIndexWrapsToTheFirstEntry)
{
    BannerIndex = 2; // beyond the last of two
    QPointer<Tsponsers> banner = slidingBanner();
    ASSERT_TRUE(banner);
    // The out-of-range 2 wraps to entry 0 and leaves 1. The next banner takes entry 1 and leaves
    // 2, which wraps again later.
    EXPECT_EQ(BannerIndex, 1);
    banner->close();
    banner = slidingBanner();
    ASSERT_TRUE(banner);
    EXPECT_EQ(BannerIndex, 2);
    banner->close();
}

TEST(BannerTexts, OnlineTimeAndMail)
{
    // Only the hour has a singular form; 130 minutes split into 2 hours and 10 minutes.
    const struct {
        int minutes;
        const char* text;
    } online[] = {{0, "You are online less than 1 minute."}, {1, "You are online 1 minutes."},
                  {59, "You are online 59 minutes."}, {61, "You are online 1 hour 1 minutes."},
                  {130, "You are online 2 hours 10 minutes."}};
    for (const auto& c : online)
        EXPECT_EQ(OnlineTimeText(c.minutes), c.text) << c.minutes;
    EXPECT_EQ(MailWaitingText(0), "You have no mail");
    EXPECT_EQ(MailWaitingText(1), "You have (1) mail waiting");
    EXPECT_EQ(MailWaitingText(3), "You have (3) mail messages");
}

} // namespace

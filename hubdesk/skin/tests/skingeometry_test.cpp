/*
 * Checks the arithmetic of placing a skin window, mostly with tables of inputs and expected
 * results: its size from the bitmap, its home and docked positions, the slide between them, the
 * choice of the 16-colour skin and the scroll limit. The functions take plain numbers, sizes and
 * names, so no window or screen is needed.
 */
#include "skingeometry.h"

#include "printers.h"

#include <gtest/gtest.h>

using namespace hubdesk;

TEST(SkinGeometry, FacesBelowFiftyPixelsGiveTheSideBarSize)
{
    struct Case {
        QSize bitmap;
        QSize window;
    };
    // Width and height are judged separately: 49x600 gets the standard width of 130 but keeps its
    // height of 600. A side of exactly 50 is kept.
    const Case cases[] = {
        {{20, 20}, {130, 486}}, {{49, 600}, {130, 600}}, {{200, 49}, {200, 486}},
        {{50, 50}, {50, 50}},   {{0, 0}, {130, 486}},    {{130, 486}, {130, 486}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SkinWindowSize(c.bitmap), c.window) << c.bitmap.width() << "x" << c.bitmap.height();
}

TEST(SkinGeometry, HomeAndDockedPlaces)
{
    struct Case {
        QSize screen;
        QSize window;
        int homeLeft;
        int top;
        int dockedLeft;
    };
    // For 1024x768 the home place is 1024 - 130 - 20 = 874 across and 384 - 243 = 141 down, and
    // docked leaves 4 pixels showing, at 1020. A window taller than the screen gets a negative
    // top, 200 - 243 = -43, but the left edge never goes below 0: 140 - 130 - 20 would be -10.
    const Case cases[] = {
        {{1024, 768}, {130, 486}, 874, 141, 1020},
        {{1920, 1080}, {130, 486}, 1770, 297, 1916},
        {{800, 600}, {131, 487}, 649, 57, 796},  // odd sizes: each half rounded down
        {{800, 400}, {130, 486}, 650, -43, 796}, // taller than the screen
        {{140, 600}, {130, 486}, 0, 57, 136},    // too wide to keep 20 pixels free
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.width() << "x" << c.screen.height());
        EXPECT_EQ(HomeLeftFor(c.screen.width(), c.window.width()), c.homeLeft);
        EXPECT_EQ(HomeTopFor(c.screen.height(), c.window.height()), c.top);
        EXPECT_EQ(DockedLeftFor(c.screen.width()), c.dockedLeft);
        EXPECT_TRUE(IsDockedAt(c.dockedLeft, c.screen.width()));
        EXPECT_FALSE(IsDockedAt(c.homeLeft, c.screen.width()));
        // Docked means exactly that column; one pixel to the left no longer counts.
        EXPECT_FALSE(IsDockedAt(c.dockedLeft - 1, c.screen.width()));
    }
}

TEST(SkinGeometry, DockSlidesInSeventeenOnePixelSteps)
{
    const QList<int> positions = DockSlidePositions(1024);
    ASSERT_EQ(positions.size(), 17);
    // The slide starts with 20 pixels on screen and ends at the docked place with 4. Both ends are
    // included, hence 17 positions and not 16.
    EXPECT_EQ(positions.front(), 1004);
    EXPECT_EQ(positions.back(), 1020);
    for (qsizetype i = 1; i < positions.size(); ++i)
        EXPECT_EQ(positions[i], positions[i - 1] + 1);
}

TEST(SkinGeometry, SixteenColourSkinReplacesOthersOnlyOnScreensOfEightBitsOrLess)
{
    struct Case {
        int depth;
        const char* name;
        bool replace;
    };
    // The whole name has to match, in any letter case: "default16" is replaced on a 4-bit screen,
    // "DEFAULT16COLOR" is not even at 1 bit. Above 8 bits the name makes no difference.
    const Case cases[] = {
        {8, "Orvik Blue", true},      {8, "", true},
        {4, "default16", true},       {8, "default16color", false},
        {8, "Default16Color", false}, {1, "DEFAULT16COLOR", false},
        {16, "Orvik Blue", false},    {24, "", false},
        {32, "default16color", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NeedsSixteenColorSkin(c.depth, c.name), c.replace) << c.depth << " " << c.name;
    EXPECT_FALSE(AppliesDisplayColors(8));
    EXPECT_TRUE(AppliesDisplayColors(15));
    EXPECT_TRUE(AppliesDisplayColors(32));
}

TEST(SkinGeometry, BuddyScrollLimit)
{
    // The limit is image height less view height, 500 - 200 = 300, and it stays at 0 when the
    // image is no higher than the view.
    EXPECT_EQ(BuddyScrollLimit(500, 200), 300);
    EXPECT_EQ(BuddyScrollLimit(200, 200), 0);
    EXPECT_EQ(BuddyScrollLimit(100, 200), 0);
}

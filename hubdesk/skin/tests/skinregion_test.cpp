#include "skinregion.h"

#include <QImage>
#include <QRegion>

#include <gtest/gtest.h>

using hubdesk::CreateSkinRegion;

namespace {

const QColor Magenta(255, 0, 255);

// The pixels the region holds, as rows of '#' (inside) and '.' (outside).
std::string Picture(const QRegion& region, QSize size)
{
    std::string out;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            out += region.contains(QPoint(x, y)) ? '#' : '.';
        out += '\n';
    }
    return out;
}

// '.' is the transparent colour, '#' any other colour.
QImage FromPicture(const std::vector<std::string>& rows, const QColor& transparent,
                   const QColor& solid)
{
    QImage image(int(rows[0].size()), int(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, rows[y][x] == '.' ? transparent : solid);
    return image;
}

std::string Joined(const std::vector<std::string>& rows)
{
    std::string out;
    for (const auto& row : rows)
        out += row + '\n';
    return out;
}

} // namespace

TEST(SkinRegion, HoldsExactlyThePixelsThatAreNotTransparent)
{
    // Several runs on one row, runs touching both edges, an empty row and a full one.
    const std::vector<std::string> rows = {
        "..####..", //
        "#.#..#.#", //
        "........", //
        "########", //
        ".#.##.#.",
    };
    // A colour one step off magenta is solid, not transparent.
    const QImage image = FromPicture(rows, Magenta, QColor(254, 0, 255));
    const auto region = CreateSkinRegion(image, Magenta, 0);
    ASSERT_TRUE(region.has_value());
    EXPECT_EQ(Picture(*region, image.size()), Joined(rows));
}

TEST(SkinRegion, ToleranceWidensTheTransparentRangeUpwardsOnly)
{
    // One pixel per case on a single row; the base colour is (100, 100, 100).
    struct Case {
        QColor pixel;
        int tolerance;
        bool inside;
    };
    const Case cases[] = {
        {QColor(100, 100, 100), 0, false},
        {QColor(101, 100, 100), 0, true},
        {QColor(105, 105, 105), 5, false},  // upper bound itself is transparent
        {QColor(106, 100, 100), 5, true},   // one above in red alone is enough
        {QColor(100, 106, 100), 5, true},
        {QColor(100, 100, 106), 5, true},
        {QColor(99, 100, 100), 5, true},    // below the colour is never transparent
        {QColor(255, 255, 255), 200, false}, // the bound is capped at 255
        {QColor(255, 255, 255), 155, false},
        {QColor(255, 255, 255), 154, true},
    };
    for (const Case& c : cases) {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setPixelColor(0, 0, c.pixel);
        const auto region = CreateSkinRegion(image, QColor(100, 100, 100), c.tolerance);
        ASSERT_TRUE(region.has_value());
        EXPECT_EQ(region->contains(QPoint(0, 0)), c.inside)
            << c.pixel.name().toStdString() << " tolerance " << c.tolerance;
    }
}

TEST(SkinRegion, ManyRunsAreUnitedInBlocks)
{
    // 3 runs per row over 1000 rows: more than one block of rectangles.
    QImage image(7, 1000, QImage::Format_RGB32);
    image.fill(Magenta);
    for (int y = 0; y < image.height(); ++y)
        for (int x = (y % 2); x < image.width(); x += 2)
            image.setPixelColor(x, y, Qt::black);
    const auto region = CreateSkinRegion(image, Magenta, 0);
    ASSERT_TRUE(region.has_value());
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            wrong += region->contains(QPoint(x, y)) != (image.pixelColor(x, y) != Magenta);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(region->boundingRect(), image.rect());
}

TEST(SkinRegion, PaletteBitmapsAreReadByColour)
{
    QImage image(4, 1, QImage::Format_Indexed8);
    image.setColorTable({QColor(Qt::black).rgb(), Magenta.rgb()});
    image.setPixel(0, 0, 1);
    image.setPixel(1, 0, 0);
    image.setPixel(2, 0, 1);
    image.setPixel(3, 0, 0);
    const auto region = CreateSkinRegion(image, Magenta, 0);
    ASSERT_TRUE(region.has_value());
    EXPECT_EQ(Picture(*region, image.size()), ".#.#\n");
}

TEST(SkinRegion, NoBitmapGivesNoRegionAndAllTransparentAnEmptyOne)
{
    EXPECT_FALSE(CreateSkinRegion(QImage(), Magenta, 0).has_value());

    QImage image(5, 5, QImage::Format_RGB32);
    image.fill(Magenta);
    const auto region = CreateSkinRegion(image, Magenta, 0);
    ASSERT_TRUE(region.has_value());
    EXPECT_TRUE(region->isEmpty());
}

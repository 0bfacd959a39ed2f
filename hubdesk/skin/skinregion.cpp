/*
 * Turns a bitmap into a window outline. Each row is cut into runs of pixels that are not
 * transparent, the runs are gathered as rectangles one pixel high, and each full block of them is
 * merged into the region.
 */
#include "skinregion.h"

#include <QList>

#include <algorithm>

namespace hubdesk {

namespace {

// Rectangles are united in blocks, so a large face never builds one huge rectangle list.
constexpr qsizetype BlockSize = 2000;

void Flush(QRegion& region, QList<QRect>& rects)
{
    if (rects.isEmpty())
        return;
    // Row runs arrive sorted by row, then by column, and never overlap: the banded order
    // QRegion::setRects expects.
    QRegion block;
    block.setRects(rects.constData(), int(rects.size()));
    region = region.united(block);
    rects.clear();
}

} // namespace

std::optional<QRegion> CreateSkinRegion(const QImage& bitmap, const QColor& colour, int tolerance)
{
    if (bitmap.isNull())
        return std::nullopt;
    // After this a row can be read as an array of QRgb, whatever format the bitmap came in; the
    // cast of the scan line below relies on it.
    const QImage image = bitmap.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;

    const int lr = colour.red(), lg = colour.green(), lb = colour.blue();
    // With red 250 and tolerance 10 the range is 250 to 255, not 260.
    const int hr = std::min(lr + tolerance, 255);
    const int hg = std::min(lg + tolerance, 255);
    const int hb = std::min(lb + tolerance, 255);
    const auto transparent = [&](QRgb p) {
        const int r = qRed(p), g = qGreen(p), b = qBlue(p);
        return r >= lr && r <= hr && g >= lg && g <= hg && b >= lb && b <= hb;
    };

    QRegion region;
    QList<QRect> rects;
    rects.reserve(100);
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < width) {
            while (x < width && transparent(line[x]))
                ++x;
            // In a row of six pixels where only 2, 3 and 4 are opaque, x0 is 2 and x stops at 5,
            // giving a run 3 wide. A row that ends transparent leaves x0 equal to width and adds
            // nothing.
            const int x0 = x;
            while (x < width && !transparent(line[x]))
                ++x;
            if (x > x0) {
                rects.append(QRect(x0, y, x - x0, 1));
                if (rects.size() == BlockSize)
                    Flush(region, rects);
            }
        }
    }
    // Takes in the runs left over after the last full block.
    Flush(region, rects);
    return region;
}

} // namespace hubdesk

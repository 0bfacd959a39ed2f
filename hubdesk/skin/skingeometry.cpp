#include "skingeometry.h"

#include <algorithm>

namespace hubdesk {

QSize SkinWindowSize(QSize bitmapSize)
{
    return QSize(bitmapSize.width() < 50 ? 130 : bitmapSize.width(),
                 bitmapSize.height() < 50 ? 486 : bitmapSize.height());
}

int HomeLeftFor(int screenWidth, int windowWidth)
{
    // The place is kept as a 16-bit number; a window too wide for the screen would wrap to
    // far off-screen, so it starts at the left edge instead.
    return std::clamp(screenWidth - windowWidth - 20, 0, 0xFFFF);
}

int DockedLeftFor(int screenWidth)
{
    return screenWidth - 4;
}

bool IsDockedAt(int left, int screenWidth)
{
    return left == DockedLeftFor(screenWidth);
}

int HomeTopFor(int screenHeight, int windowHeight)
{
    return screenHeight / 2 - windowHeight / 2;
}

QList<int> DockSlidePositions(int screenWidth)
{
    QList<int> positions;
    for (int left = screenWidth - 20; left <= DockedLeftFor(screenWidth); ++left)
        positions.append(left);
    return positions;
}

bool NeedsSixteenColorSkin(int colorDepth, const QString& skinName)
{
    return colorDepth <= 8 && skinName.toLower() != QLatin1String("default16color");
}

bool AppliesDisplayColors(int colorDepth)
{
    return colorDepth > 8;
}

int BuddyScrollLimit(int buddyImageHeight, int viewHeight)
{
    return std::max(0, buddyImageHeight - viewHeight);
}

} // namespace hubdesk

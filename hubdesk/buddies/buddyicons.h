#pragma once
// The six pictures of the buddy list (the main window's image list ImageList1), drawn in code
// so they stay sharp at their one size and need no files. Each is 16 by 16 pixels on a
// transparent ground; the blocked sign leaves its inside clear so that the away picture
// under it stays visible.
#include <QImage>
#include <QPoint>

class QPainter;

namespace hubdesk {

enum BuddyIcon : int {
    IconOnline = 0,
    IconOffline = 1,
    IconAway = 2,
    IconBlocked = 3,
    IconGroup = 4,
    IconBlockedGroup = 5,
};
inline constexpr int BuddyIconCount = 6;
inline constexpr int BuddyIconSize = 16;

// The picture of one index (ARGB, premultiplied); a null image for an index out of range.
const QImage& BuddyIconImage(int index);

// Draws the picture with its top left corner at the point, as the image list draws.
void DrawBuddyIcon(QPainter& painter, QPoint topLeft, int index);

} // namespace hubdesk

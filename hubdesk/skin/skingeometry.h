#pragma once
// Where the skinned side bar sits and how big it is.
#include <QList>
#include <QSize>
#include <QString>

namespace hubdesk {

// Below 50 pixels a face is taken for a broken one: the window keeps the side bar's size.
QSize SkinWindowSize(QSize bitmapSize);

// The undocked left edge, 20 pixels from the screen's right edge (0 when the window is wider
// than the screen allows).
int HomeLeftFor(int screenWidth, int windowWidth);
// Docked, four pixels of the window stay visible at the right screen edge.
int DockedLeftFor(int screenWidth);
bool IsDockedAt(int left, int screenWidth);
// Vertically centred.
int HomeTopFor(int screenHeight, int windowHeight);
// button.dock slides the window in from 20 to 4 pixels before the right edge.
QList<int> DockSlidePositions(int screenWidth);

// The window can be made no smaller than this and no wider than its minimum width.
inline constexpr QSize MinTrackSize{130, 372};
inline constexpr int MaxTrackWidth = 130;

// On a screen of 8 bits per pixel or fewer the 16-colour skin replaces any other.
bool NeedsSixteenColorSkin(int colorDepth, const QString& skinName);
// The skin's display colours are applied only on screens of more than 8 bits per pixel.
bool AppliesDisplayColors(int colorDepth);

// How far the buddy view can scroll: 0 while the list image is lower than the view.
int BuddyScrollLimit(int buddyImageHeight, int viewHeight);

} // namespace hubdesk

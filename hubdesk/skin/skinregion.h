#pragma once
// The window outline of a skin: every pixel of the face that is not the transparent colour.
#include <QColor>
#include <QImage>
#include <QRegion>

#include <optional>

namespace hubdesk {

// The union of the pixels whose colour lies outside [colour, colour + tolerance] in red, green
// or blue (each upper bound capped at 255); with tolerance 0 exactly the transparent colour is
// left out. No bitmap gives no region, which leaves a window rectangular; a bitmap that is all
// transparent gives an empty region.
std::optional<QRegion> CreateSkinRegion(const QImage& bitmap, const QColor& colour, int tolerance);

} // namespace hubdesk

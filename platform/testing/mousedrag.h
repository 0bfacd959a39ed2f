#pragma once
// A left-button drag delivered straight to a window, without the window system: press at
// `from` (window coordinates), one move by `by`, release. Returns how far the window moved.
#include <QPoint>

class QWidget;

namespace platform {

QPoint DragWindowFrom(QWidget* window, QPoint from, QPoint by);

} // namespace platform

#pragma once
// Dragging files out of a window, so other programs (a file manager, a mail composer) can drop
// them: the files travel as file URLs and only a copy is offered.
#include <QStringList>
#include <Qt>
#include <functional>

class QMimeData;
class QWidget;

namespace platform {

// The drag's data: one file URL per path, in the order given.
QMimeData* FileDragData(const QStringList& paths);
// Runs the drag from source until it is dropped or given up; the action the target took
// (Qt::IgnoreAction when nothing took the files). Nothing happens without paths.
Qt::DropAction DragFiles(QWidget* source, const QStringList& paths);

// The seam: while installed, DragFiles hands it the paths and the actions offered instead of
// running a drag, and returns its answer.
using FileDragger = std::function<Qt::DropAction(const QStringList& paths, Qt::DropActions offered)>;
FileDragger SetFileDragger(FileDragger dragger);

} // namespace platform

/*
 * Sends three mouse events synchronously to a window, so its handlers have run before its position
 * is read again.
 */
#include "mousedrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace platform {

QPoint DragWindowFrom(QWidget* window, QPoint from, QPoint by)
{
    const QPoint start = window->pos();
    const auto send = [window](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held) {
        // mapToGlobal runs for each event, so after a move that shifted the window the release
        // carries the new global position.
        QMouseEvent event(type, QPointF(local), QPointF(window->mapToGlobal(local)), button, held, Qt::NoModifier);
        QApplication::sendEvent(window, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, from + by, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + by, Qt::LeftButton, Qt::NoButton);
    return window->pos() - start;
}

} // namespace platform

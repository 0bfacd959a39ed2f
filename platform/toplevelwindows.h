#pragma once
// The desktop's top-level windows as the window system lists them (on X11: the window
// manager's client list, or the root window's mapped children when no window manager runs),
// with their titles, and moving one of them. Without a display the list is empty.
#include <QList>
#include <QRect>
#include <QString>

#include <functional>

namespace platform {

struct TopLevelWindow {
    quint64 id = 0;
    QString title;
    bool operator==(const TopLevelWindow&) const = default;
};

QList<TopLevelWindow> ListTopLevelWindows();
// Places a window; false when there is no such window or no display.
bool MoveTopLevelWindow(quint64 id, const QRect& geometry);
// A window's place as the window system has it; an empty rectangle when it is unknown.
QRect TopLevelWindowGeometry(quint64 id);

// The seam: while installed, listing and moving go here instead of the window system.
struct WindowSystem {
    std::function<QList<TopLevelWindow>()> list;
    std::function<bool(quint64 id, const QRect& geometry)> move;
};
WindowSystem SetWindowSystem(WindowSystem windows);

} // namespace platform

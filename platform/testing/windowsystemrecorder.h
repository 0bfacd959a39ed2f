#pragma once
// A desktop of made-up top-level windows for tests: listing gives them, moving records the
// move and changes nothing real.
#include "toplevelwindows.h"

#include <QList>
#include <QRect>

namespace platform {

class WindowSystemRecorder {
public:
    struct Move {
        quint64 id;
        QRect geometry;
        bool operator==(const Move&) const = default;
    };

    explicit WindowSystemRecorder(QList<TopLevelWindow> windows = {});
    ~WindowSystemRecorder();
    WindowSystemRecorder(const WindowSystemRecorder&) = delete;
    WindowSystemRecorder& operator=(const WindowSystemRecorder&) = delete;

    void setWindows(QList<TopLevelWindow> windows) { m_windows = std::move(windows); }
    const QList<Move>& moves() const { return m_moves; }
    void clear() { m_moves.clear(); }

private:
    QList<TopLevelWindow> m_windows;
    QList<Move> m_moves;
    WindowSystem m_previous;
};

} // namespace platform

/*
 * Puts a made-up window system in place while the recorder lives and hands the previous one back
 * at the end, so nested recorders must go in reverse order.
 */
#include "windowsystemrecorder.h"

namespace platform {

WindowSystemRecorder::WindowSystemRecorder(QList<TopLevelWindow> windows)
    : m_windows(std::move(windows))
{
    m_previous = SetWindowSystem({[this] { return m_windows; },
                                  [this](quint64 id, const QRect& geometry) {
                                      m_moves << Move{id, geometry};
                                      return true;
                                  }});
}

WindowSystemRecorder::~WindowSystemRecorder()
{
    SetWindowSystem(std::move(m_previous));
}

} // namespace platform

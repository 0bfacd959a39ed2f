#pragma once
// While one lives, widgets get the dialog font the programs set at start-up, so a test sees the
// sizes a user sees.
#include <QFont>

namespace platform {

class SuiteFontScope {
public:
    SuiteFontScope();
    ~SuiteFontScope();
    SuiteFontScope(const SuiteFontScope&) = delete;
    SuiteFontScope& operator=(const SuiteFontScope&) = delete;

private:
    QFont m_previous;
};

} // namespace platform

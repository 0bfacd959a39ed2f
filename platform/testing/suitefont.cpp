/*
 * Saves the application font, runs SetUpApplication, and sets the saved font again on destruction.
 */
#include "suitefont.h"

#include "appsetup.h"

#include <QApplication>

namespace platform {

SuiteFontScope::SuiteFontScope()
    : m_previous(QApplication::font())
{
    SetUpApplication();
}

SuiteFontScope::~SuiteFontScope()
{
    QApplication::setFont(m_previous);
}

} // namespace platform

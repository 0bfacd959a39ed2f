#include "appsetup.h"

#include <QApplication>

namespace platform {

namespace {
QString& StoredTitle()
{
    static QString title;
    return title;
}
} // namespace

QFont DialogFont()
{
    QFont font(DialogFontFamily);
    font.setPointSize(DialogFontPoints);
    return font;
}

void SetUpApplication()
{
    QApplication::setFont(DialogFont());
    // Windows and rows that name the original dialog font by name get the same one.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), DialogFontFamily);
}

void SetApplicationTitle(const QString& title)
{
    StoredTitle() = title;
}

QString ApplicationTitle()
{
    return StoredTitle();
}

} // namespace platform

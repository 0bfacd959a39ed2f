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

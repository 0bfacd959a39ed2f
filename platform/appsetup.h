#pragma once
// What every program of the suite sets up once its application object exists.
#include <QFont>
#include <QString>

namespace platform {

// The windows are laid out for a small dialog font: a packaged font whose metrics match the
// small sans-serif dialog font the sizes were made for, at the same point size.
inline const QString DialogFontFamily = QStringLiteral("Liberation Sans");
inline constexpr int DialogFontPoints = 8;

QFont DialogFont();

// Sets the suite's dialog font for every window of the program. Call right after the
// application object is made, before the first window.
void SetUpApplication();

// The program's own title, the caption its message boxes take. Kept apart from Qt's application
// display name, which Qt would append to every window title.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

} // namespace platform

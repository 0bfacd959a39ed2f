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

// The suite's programs find each other in one folder (rendezvous.h). Where it cannot be used,
// a box names it and says why. A program that works only together with the others then ends
// (the answer is false); one that also works alone carries on (true). No box, and true, where
// the folder is fine.
enum class WithoutOthers { Ends, CarriesOn };
bool CheckMeetingFolder(const QString& caption, WithoutOthers without);

// The program's own title, the caption its message boxes take. Kept apart from Qt's application
// display name, which Qt would append to every window title.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

} // namespace platform

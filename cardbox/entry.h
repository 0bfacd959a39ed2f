#pragma once
// The program start: the book window, or the card editor alone when an argument is given.
#include <QString>

namespace cardbox {

// Brings a running book window to the front; false when there is none.
bool BringRunningBookToFront();
// The editor's card path for a command-line argument: "/new" gives none (mode "New"),
// anything else is a card path (mode "View"), made absolute.
QString EditorPathFor(const QString& argument);

int RunCardbox(int argc, char** argv);

} // namespace cardbox

#pragma once
// Window behaviours the programs ask of the window manager.
class QWidget;

namespace platform {

// A window without a taskbar button.
void MakeToolWindow(QWidget* window);
void SetTopMost(QWidget* window, bool topMost);
// Draws the user's attention to the window without taking focus.
void FlashWindow(QWidget* window);
// Shows, restores from minimised, raises and activates the window.
void BringToFront(QWidget* window);

} // namespace platform

#pragma once
// Window behaviours the programs ask of the window manager.
#include <functional>

class QWidget;

namespace platform {

// A window without a taskbar button.
void MakeToolWindow(QWidget* window);
void SetTopMost(QWidget* window, bool topMost);
// Draws the user's attention to the window without taking focus.
void FlashWindow(QWidget* window);
// One phase of flashing the caption and taskbar button: on draws attention, off shows the
// window as usual again.
void FlashWindow(QWidget* window, bool on);
// The seam for the phases: while installed, every phase goes to it instead.
using WindowFlasher = std::function<void(QWidget* window, bool on)>;
WindowFlasher SetWindowFlasher(WindowFlasher flasher);
// Shows, restores from minimised, raises and activates the window.
void BringToFront(QWidget* window);

} // namespace platform

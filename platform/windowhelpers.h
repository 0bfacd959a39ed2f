#pragma once
// Window behaviours the programs ask of the window manager.
#include <functional>

#include <QPoint>

class QLineEdit;
class QMouseEvent;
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
// A password box that hides what is typed behind asterisks, as the programs always showed it.
void MakeAsteriskPasswordBox(QLineEdit* edit);
// Limits what the user types to limit characters. Unlike QLineEdit's own limit it never cuts
// text the program puts in (a value loaded from a file stays whole), and such text can still
// be shortened but not lengthened. Typing past the limit is refused; a paste is cut to what
// fits.
void LimitTypedLength(QLineEdit* edit, int limit);

// Drags a window without a title bar by the part of it that counts as its caption: the
// window's mouse handlers pass their events on, and each answers whether it used the event.
class CaptionDrag {
public:
    // A left press where inCaption starts a drag.
    bool press(QWidget* window, QMouseEvent* event, bool inCaption);
    bool move(QWidget* window, QMouseEvent* event);
    void release() { m_dragging = false; }

private:
    bool m_dragging = false;
    QPoint m_offset;
};

} // namespace platform

#pragma once
// The skin's painted buttons: the button record, its four drawing states, the set of 18 that
// a skin may place, and how a press and a release are hit-tested and dispatched. What each
// button does is the main window's: it hands in one action per button name.
#include "skininfo.h"

#include <QHash>
#include <QList>
#include <QString>
#include <Qt>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace orvik {
class IniFile;
}

namespace hubdesk {

// Creation order, which is also the hit-testing order.
inline constexpr std::array<const char*, 18> SkinButtonNames = {
    "button.guide",   "button.remind", "button.addressbook", "button.email",
    "button.scrollup", "button.scrolldown", "button.web.buddies", "button.find",
    "button.onsite",  "button.portal", "button.check",       "button.dock",
    "button.away",    "button.add",    "button.conf",        "button.setup",
    "button.help",    "button.exit"};

// What the buttons draw on and how the window shows a change at once.
struct SkinCanvas {
    SkinFaces* Faces = nullptr;
    std::function<void(const QRect&)> Invalidate;  // repaint that part of the window
    std::function<void()> ProcessMessages;         // defaults to processing pending events
};

struct TOrvikButton {
    QString Name;  // the skin.inf section, e.g. "button.away"
    int Top = 0;
    int Left = 0;
    int Right = 0;
    int Bottom = 0;
    bool Down = false;     // a toggle button is down
    bool Enabled = true;
    bool Toggle = false;   // state=1: stays down after a press, comes up at the next
    SkinCanvas* Canvas = nullptr;

    SkinRect Bounds() const { return {Left, Top, Right, Bottom}; }

    // Each copies the button's rectangle from one face onto the form face and shows it.
    void DrawDisabled();  // disabled face, Enabled := false
    void DrawEnabled();   // normal face, Enabled := true
    void DrawUp();        // normal face, Down := false
    void DrawDown();      // pressed face; a toggle button flips Down

private:
    void CopyFace(const QImage& source);
};

class SkinButtonSet {
public:
    // Gets the mouse button of the press or release that fired it.
    using Action = std::function<void(Qt::MouseButton)>;

    explicit SkinButtonSet(SkinCanvas* canvas);
    ~SkinButtonSet();
    SkinButtonSet(const SkinButtonSet&) = delete;
    SkinButtonSet& operator=(const SkinButtonSet&) = delete;

    // The press sound (sound 9, no-stop) and the actions, by button name (any case).
    void SetPressSound(std::function<void()> sound) { m_pressSound = std::move(sound); }
    void SetPressAction(const QString& name, Action action);
    void SetReleaseAction(const QString& name, Action action);

    // Reads the section's Top, Left, Right, Bottom and state; a missing section gives an
    // empty rectangle, which no press can hit.
    TOrvikButton* AddSkinButton(const orvik::IniFile& skinInf, const QString& name);
    void FreeSkinButtons();
    TOrvikButton* FindSkinButton(const QString& name) const;

    // The buttons of a freshly loaded skin: all 18 anew, with button.away and
    // button.web.buddies pressed again when they were down.
    void Rebuild(const orvik::IniFile& skinInf);

    void SkinMouseDown(Qt::MouseButton button, int x, int y);
    void SkinMouseUp(Qt::MouseButton button, int x, int y);

    // While a log-in runs only button.exit can be pressed.
    void DrawAllDisabledButExit();
    void DrawAllEnabled();

    // The buddy view is shown exactly while button.web.buddies is down; a skin without that
    // button never shows it.
    bool BuddyViewDown() const;

    const std::vector<std::unique_ptr<TOrvikButton>>& SkinButtons() const { return m_buttons; }
    TOrvikButton* PressedButton() const { return m_pressed; }

private:
    void Process() const;

    SkinCanvas* m_canvas;
    std::vector<std::unique_ptr<TOrvikButton>> m_buttons;
    TOrvikButton* m_pressed = nullptr;
    quint64 m_generation = 0;  // counts FreeSkinButtons, so loops notice a rebuild
    std::function<void()> m_pressSound;
    QHash<QString, Action> m_pressActions;
    QHash<QString, Action> m_releaseActions;
};

// What button.scrollup and button.scrolldown move: the buddy view while it is shown, else the
// news ticker.
struct ScrollTargets {
    std::function<int()> BuddyScrollTop;
    std::function<void(int)> SetBuddyScrollTop;  // and redraws the view at that offset
    std::function<int()> BuddyImageHeight;
    std::function<int()> BuddyViewHeight;
    std::function<void(int direction)> TickerStep;
    std::function<void()> ProcessMessages;
};

// The press action of button.scrollup (direction -1) or button.scrolldown (+1): 101 steps of
// one pixel, each followed by processing pending events.
SkinButtonSet::Action MakeScrollAction(const SkinButtonSet& buttons, int direction,
                                       ScrollTargets targets);

} // namespace hubdesk

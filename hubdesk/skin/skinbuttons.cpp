/*
 * Paints a skin's buttons by copying rectangles between face images, and turns mouse presses and
 * releases into the actions registered under the button names. Drawing processes pending events,
 * so a new skin may free all buttons in the middle of a method. Methods that go on using buttons
 * after a draw therefore compare m_generation with the value they noted before it. A press draws
 * the button, remembers it and runs its press action; the release draws it up and runs the release
 * action if the pointer is still over it.
 */
#include "skinbuttons.h"

#include "inifile.h"
#include "skingeometry.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>

namespace hubdesk {

namespace {

// Without a canvas, or with one that has no hook of its own, Qt's event queue is processed
// directly.
void ProcessPending(const SkinCanvas* canvas)
{
    if (canvas && canvas->ProcessMessages)
        canvas->ProcessMessages();
    else
        QCoreApplication::processEvents();
}

} // namespace

// Events processed at the end may destroy this button, so neither this method nor its callers may
// touch a member after that point. A null source leaves the face as it is, but the area is still
// repainted and events still run.
void TOrvikButton::CopyFace(const QImage& source)
{
    if (!Canvas || !Canvas->Faces)
        return;
    QImage& face = Canvas->Faces->FaceBitmap;
    // The same rectangle serves as source and target, as the face images share the form's
    // coordinates. Clipping it to the face makes a button placed wholly outside come out empty,
    // and then nothing is drawn.
    const QRect rect = Bounds().ToQRect().intersected(face.rect());
    if (!rect.isEmpty() && !source.isNull()) {
        QPainter painter(&face);
        // Source mode replaces the pixels along with their transparency; blending would let the
        // previous state show through.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(rect.topLeft(), source, rect);
    }
    if (!rect.isEmpty() && Canvas->Invalidate)
        Canvas->Invalidate(rect);
    // The change shows at once, even while a long press action runs.
    ProcessPending(Canvas);
}

void TOrvikButton::DrawDisabled()
{
    // The flag is set before drawing, so a press handled during the draw already finds the button
    // disabled.
    Enabled = false;
    CopyFace(Canvas && Canvas->Faces ? Canvas->Faces->DisabledFaces : QImage());
}

void TOrvikButton::DrawEnabled()
{
    Enabled = true;
    CopyFace(Canvas && Canvas->Faces ? Canvas->Faces->NormalFaces : QImage());
}

void TOrvikButton::DrawUp()
{
    Down = false;
    CopyFace(Canvas && Canvas->Faces ? Canvas->Faces->NormalFaces : QImage());
}

void TOrvikButton::DrawDown()
{
    // A toggle button's first press sets Down and its release is ignored, so the pressed face
    // stays. The second press clears Down while still showing the pressed face, and the release
    // then draws the normal one.
    if (Toggle)
        Down = !Down;
    CopyFace(Canvas && Canvas->Faces ? Canvas->Faces->PressedFaces : QImage());
}

SkinButtonSet::SkinButtonSet(SkinCanvas* canvas) : m_canvas(canvas) {}

SkinButtonSet::~SkinButtonSet() = default;

void SkinButtonSet::SetPressAction(const QString& name, Action action)
{
    // Names are stored in lower case because the mouse handlers look them up that way. Registering
    // a name again replaces its earlier action.
    m_pressActions.insert(name.toLower(), std::move(action));
}

void SkinButtonSet::SetReleaseAction(const QString& name, Action action)
{
    m_releaseActions.insert(name.toLower(), std::move(action));
}

// Missing numbers read as 0, and only a state of exactly 1 makes a toggle button. The set owns the
// button; the returned pointer stays valid while more are added, but not beyond FreeSkinButtons.
TOrvikButton* SkinButtonSet::AddSkinButton(const orvik::IniFile& skinInf, const QString& name)
{
    auto button = std::make_unique<TOrvikButton>();
    button->Name = name.left(255);
    button->Top = skinInf.readInteger(name, QStringLiteral("Top"), 0);
    button->Left = skinInf.readInteger(name, QStringLiteral("Left"), 0);
    button->Right = skinInf.readInteger(name, QStringLiteral("Right"), 0);
    button->Bottom = skinInf.readInteger(name, QStringLiteral("Bottom"), 0);
    button->Toggle = skinInf.readInteger(name, QStringLiteral("state"), 0) == 1;
    button->Enabled = true;
    button->Down = false;
    button->Canvas = m_canvas;
    m_buttons.push_back(std::move(button));
    return m_buttons.back().get();
}

void SkinButtonSet::FreeSkinButtons()
{
    // The new count tells methods still running further up the stack that their button pointers
    // are dead. Clearing m_pressed keeps a later release from using one.
    ++m_generation;
    m_pressed = nullptr;
    m_buttons.clear();
}

TOrvikButton* SkinButtonSet::FindSkinButton(const QString& name) const
{
    for (const auto& button : m_buttons)
        if (button->Name.compare(name, Qt::CaseInsensitive) == 0)
            return button.get();
    return nullptr;
}

void SkinButtonSet::Rebuild(const orvik::IniFile& skinInf)
{
    const auto isDown = [this](const char* name) {
        const TOrvikButton* button = FindSkinButton(QLatin1String(name));
        return button && button->Down;
    };
    // Both states must be read before the old buttons are freed, since new ones start up.
    const bool awayDown = isDown("button.away");
    const bool buddiesDown = isDown("button.web.buddies");
    FreeSkinButtons();
    for (const char* name : SkinButtonNames)
        AddSkinButton(skinInf, QLatin1String(name));
    // Noted after the freeing above, so that only a further rebuild, started by events during the
    // draws below, counts as a change. That inner rebuild has then finished its own set, and this
    // one leaves it alone.
    const quint64 generation = m_generation;
    if (awayDown)
        FindSkinButton(QStringLiteral("button.away"))->DrawDown();
    if (buddiesDown && generation == m_generation)
        FindSkinButton(QStringLiteral("button.web.buddies"))->DrawDown();
    if (generation != m_generation)
        return;
    // The Properties dialog, opened by button.setup's release, can install a skin and so
    // rebuild the buttons in the middle of that release; the pressed button must then be the
    // new button.setup rather than a freed one.
    m_pressed = FindSkinButton(QStringLiteral("button.setup"));
}

void SkinButtonSet::Process() const
{
    ProcessPending(m_canvas);
}

void SkinButtonSet::SkinMouseDown(Qt::MouseButton mouseButton, int x, int y)
{
    // Forgetting the earlier press first means that a press on empty space or on a disabled button
    // leaves nothing for the release to act on.
    m_pressed = nullptr;
    const QPoint point(x, y);
    TOrvikButton* hit = nullptr;
    // Where buttons overlap, the first one created wins. If that one is disabled the press ends
    // there and does not pass to the button beneath.
    for (const auto& button : m_buttons) {
        if (button->Bounds().Contains(point)) {
            hit = button.get();
            break;
        }
    }
    if (!hit || !hit->Enabled)
        return;
    // Drawing processes events, and a skin loaded meanwhile frees the button; so the action
    // is looked up by name, and a freed button is never remembered as pressed.
    const QString name = hit->Name.toLower();
    const quint64 generation = m_generation;
    hit->DrawDown();
    if (generation == m_generation)
        m_pressed = hit;
    Process();

    if (m_pressSound)
        m_pressSound();
    const auto action = m_pressActions.constFind(name);
    if (action != m_pressActions.constEnd() && *action) {
        const Action run = *action;  // the action may replace the set's actions
        run(mouseButton);
    }
}

void SkinButtonSet::SkinMouseUp(Qt::MouseButton mouseButton, int x, int y)
{
    TOrvikButton* button = m_pressed;
    // A toggle button that has just gone down stays down and runs no release action; that action
    // waits for the release of the next press.
    if (!button || (button->Toggle && button->Down))
        return;
    const quint64 generation = m_generation;
    button->DrawUp();
    // DrawUp processes events; a skin loaded meanwhile has freed the button.
    if (generation != m_generation || !button->Bounds().Contains(QPoint(x, y)))
        return;
    const QString name = button->Name.toLower();
    const auto action = m_releaseActions.constFind(name);
    if (action != m_releaseActions.constEnd() && *action) {
        const Action run = *action;  // the action may replace the set's actions
        run(mouseButton);
    }
}

void SkinButtonSet::DrawAllDisabledButExit()
{
    // Drawing processes events, and a skin loaded meanwhile replaces the buttons.
    const quint64 generation = m_generation;
    // An index is used because drawing may replace the vector's contents, which would invalidate
    // an iterator. Size and generation are checked again before each button.
    for (size_t i = 0; i < m_buttons.size() && generation == m_generation; ++i)
        if (m_buttons[i]->Name.toLower() != QLatin1String("button.exit"))
            m_buttons[i]->DrawDisabled();
}

void SkinButtonSet::DrawAllEnabled()
{
    const quint64 generation = m_generation;
    for (size_t i = 0; i < m_buttons.size() && generation == m_generation; ++i)
        m_buttons[i]->DrawEnabled();
}

bool SkinButtonSet::BuddyViewDown() const
{
    const TOrvikButton* button = FindSkinButton(QStringLiteral("button.web.buddies"));
    return button && button->Down;
}

SkinButtonSet::Action MakeScrollAction(const SkinButtonSet& buttons, int direction,
                                       ScrollTargets targets)
{
    // The set is captured by reference and must outlive the action, while the targets are moved
    // into it.
    return [&buttons, direction, targets = std::move(targets)](Qt::MouseButton) {
        for (int step = 0; step < 101; ++step) {
            // Asked anew at each step, because events processed in between may switch the buddy
            // view or change its height. At an end the offset just stays put: scrolling up from 40
            // reaches 0 after 40 steps, and the other 61 set 0 again.
            if (buttons.BuddyViewDown()) {
                const int top = targets.BuddyScrollTop();
                const int limit =
                    BuddyScrollLimit(targets.BuddyImageHeight(), targets.BuddyViewHeight());
                targets.SetBuddyScrollTop(direction < 0 ? std::max(top - 1, 0)
                                                        : std::min(top + 1, limit));
            } else {
                targets.TickerStep(direction);
            }
            if (targets.ProcessMessages)
                targets.ProcessMessages();
            else
                QCoreApplication::processEvents();
        }
    };
}

} // namespace hubdesk

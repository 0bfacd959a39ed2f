/*
 * Answers message boxes from a first-in, first-out list of expectations and counts beeps, through
 * responders installed for the object's lifetime. A test calls expect before the code that shows
 * the box; each box then takes the front entry, and a mismatch is reported as a test failure but
 * still answered, so the code under test runs on.
 */
#include "scriptedboxes.h"

#include <gtest/gtest.h>

namespace platform {

namespace {
// The answer for a box nobody expected: the most cautious button it has.
BoxResult cautious(BoxButtons buttons)
{
    switch (buttons) {
    case BoxButtons::Ok: return BoxResult::Ok;
    case BoxButtons::YesNo:
    case BoxButtons::YesNoDefaultNo: return BoxResult::No;
    case BoxButtons::AbortRetryIgnore: return BoxResult::Abort;
    default: return BoxResult::Cancel;
    }
}

std::string describe(const BoxRequest& r)
{
    return "[" + std::string(BoxKindName(r.kind)) + ", " + BoxButtonsName(r.buttons) + ", caption \"" +
           r.caption.toStdString() + "\"] \"" + r.text.toStdString() + "\"";
}
} // namespace

ScriptedBoxes::ScriptedBoxes()
{
    m_previousBoxes = SetBoxResponder([this](const BoxRequest& r) { return answer(r); });
    m_previousBeep = SetBeepResponder([this] { ++m_beeps; });
}

ScriptedBoxes::~ScriptedBoxes()
{
    // The responders go back first, so they are restored whatever the failure reports do.
    SetBoxResponder(std::move(m_previousBoxes));
    SetBeepResponder(std::move(m_previousBeep));
    for (const Expectation& e : m_expected)
        ADD_FAILURE() << "expected message box never shown: " << describe(e.request);
}

void ScriptedBoxes::expect(const QString& text, BoxKind kind, BoxButtons buttons, BoxResult answer,
                           const QString& caption)
{
    m_expected.append(Expectation{BoxRequest{text, caption, kind, buttons}, answer});
}

BoxResult ScriptedBoxes::answer(const BoxRequest& request)
{
    // Recorded before matching, so shown() also has the boxes that fail.
    m_shown.append(request);
    if (m_expected.isEmpty()) {
        ADD_FAILURE() << "unexpected message box: " << describe(request);
        return cautious(request.buttons);
    }
    // Used up even when the box differs, so one wrong box does not shift the comparison of those
    // after it.
    const Expectation next = m_expected.takeFirst();
    const BoxRequest& want = next.request;
    if (want.text != request.text || want.kind != request.kind || want.buttons != request.buttons ||
        (!want.caption.isEmpty() && want.caption != request.caption)) {
        ADD_FAILURE() << "message box differs from the one expected\n  shown:    " << describe(request)
                      << "\n  expected: " << describe(want);
        return cautious(request.buttons);
    }
    return next.answer;
}

} // namespace platform

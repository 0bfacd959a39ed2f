#pragma once
// Scripted answers to message boxes for tests. While the object lives every box goes to it:
// each box must match the next expectation (text, kind, buttons, and the caption when one was
// given), or the test fails. The destructor fails the test when expectations remain.
#include "messagebox.h"

#include <QList>
#include <QString>

namespace platform {

class ScriptedBoxes {
public:
    ScriptedBoxes();
    ~ScriptedBoxes();
    ScriptedBoxes(const ScriptedBoxes&) = delete;
    ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;

    // The next box must show this text with this kind and buttons; it is answered with answer.
    // An empty caption accepts any caption.
    void expect(const QString& text, BoxKind kind, BoxButtons buttons, BoxResult answer,
                const QString& caption = {});

    int beeps() const { return m_beeps; }
    // Every box shown so far, expected or not.
    const QList<BoxRequest>& shown() const { return m_shown; }
    int pending() const { return int(m_expected.size()); }

private:
    struct Expectation {
        BoxRequest request;
        BoxResult answer;
    };
    BoxResult answer(const BoxRequest& request);

    QList<Expectation> m_expected;
    QList<BoxRequest> m_shown;
    int m_beeps = 0;
    BoxResponder m_previousBoxes;
    BeepResponder m_previousBeep;
};

} // namespace platform

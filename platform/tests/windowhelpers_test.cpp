// The typed-length limit of a line edit, driven by keys and the clipboard as a user drives it.
#include "windowhelpers.h"


#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

// Sends a key press and release for each character, so the limit meets the text one character at a
// time.
void Type(QLineEdit* edit, const QString& text) { QTest::keyClicks(edit, text); }

// The whole text arrives as a single edit, which is why a paste can be cut to fit where typing is
// refused key by key.
void Paste(QLineEdit* edit, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keySequence(edit, QKeySequence::Paste);
}

void Key(QLineEdit* edit, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(edit, key, modifiers);
}

} // namespace

// Each row gets a fresh box with a limit of 2. Text set by the program may exceed it, but the user
// can't lengthen such text. Backspace turns Ontario into Ontari, which at six characters is still
// over the limit, so the x is refused. Pasting hio after O finds one free place and keeps only the
// h. Pasting xyz before A likewise gives xA, with the old character kept.
TEST(WindowHelpers, TheTypedLengthLimitKeepsLoadedTextAndCutsPastes)
{
    using Steps = std::function<void(QLineEdit*)>;
    // The steps run after the loaded text is set and may call setText themselves, as the last row
    // does.
    const struct {
        const char* name;
        const char* loaded; // put in by the program before the user comes
        Steps steps;
        const char* expected;
    } cases[] = {
        {"typing into an empty box stops at the limit", "", [](QLineEdit* e) { Type(e, "Ohio"); }, "Oh"},
        {"a loaded value stays whole", "Ontario", [](QLineEdit*) {}, "Ontario"},
        {"typing after a longer loaded value is refused", "Ontario",
         [](QLineEdit* e) { Key(e, Qt::Key_End); Type(e, "xyz"); }, "Ontario"},
        {"typing at its start too", "Ontario", [](QLineEdit* e) { Key(e, Qt::Key_Home); Type(e, "x"); }, "Ontario"},
        {"a loaded value shortens, but grows no more", "Ontario",
         [](QLineEdit* e) { Key(e, Qt::Key_End); Key(e, Qt::Key_Backspace); Type(e, "x"); }, "Ontari"},
        {"typing over part of a longer value is refused", "Ontario",
         [](QLineEdit* e) { Key(e, Qt::Key_End); Key(e, Qt::Key_Left, Qt::ShiftModifier); Type(e, "x"); },
         "Ontario"},
        {"typing over all of it starts again under the limit", "Ontario",
         [](QLineEdit* e) { e->selectAll(); Type(e, "QCx"); }, "QC"},
        {"a full box takes no more", "ON", [](QLineEdit* e) { Key(e, Qt::Key_End); Type(e, "x"); }, "ON"},
        {"a paste over a loaded value is refused", "Ontario",
         [](QLineEdit* e) { Key(e, Qt::Key_End); Paste(e, "xy"); }, "Ontario"},
        {"a paste into an empty box is cut to what fits", "", [](QLineEdit* e) { Paste(e, "Texas"); }, "Te"},
        {"a paste beside a character keeps what fits", "O",
         [](QLineEdit* e) { Key(e, Qt::Key_End); Paste(e, "hio"); }, "Oh"},
        {"a paste into the middle keeps the text on both sides", "A",
         [](QLineEdit* e) { Key(e, Qt::Key_Home); Paste(e, "xyz"); }, "xA"},
        {"a paste over all of a loaded value is cut", "Ontario",
         [](QLineEdit* e) { e->selectAll(); Paste(e, "Texas"); }, "Te"},
        {"after a cut paste typing is limited still", "",
         [](QLineEdit* e) { Paste(e, "Texas"); Type(e, "x"); }, "Te"},
        {"a value the program puts in after typing stays whole", "",
         [](QLineEdit* e) { Type(e, "Oh"); e->setText("Quebec"); Key(e, Qt::Key_End); Type(e, "x"); }, "Quebec"},
    };
    for (const auto& c : cases) {
        QLineEdit edit;
        // Set before the text is loaded, so the rows with Ontario also show that setText passes
        // the limit.
        LimitTypedLength(&edit, 2);
        edit.setText(c.loaded);
        edit.show();
        c.steps(&edit);
        // The std::string on the left makes this compare contents; two char pointers would be
        // compared by address.
        EXPECT_EQ(edit.text().toStdString(), c.expected) << c.name;
    }
}

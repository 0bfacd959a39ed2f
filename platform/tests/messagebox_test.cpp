/*
 * Checks message boxes along three routes: answered from a script, shown as a real Qt box, or
 * written to a log file. While a ScriptedBoxes object lives, MessageBox calls are matched in order
 * against the boxes queued with expect(), and a mismatch becomes a test failure. Without one, a
 * real modal box holds up the caller, so a BoxPresser must be armed beforehand; its timer fires
 * inside the box's event loop and closes it. With ORVIK_BOX_LOG naming a file, a box becomes one
 * line there and is answered without anyone pressing a button.
 */
#include "messagebox.h"

#include "printers.h"
#include "scriptedboxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace platform;

TEST(ScriptedBoxes, AnswersWhatWasExpectedInOrder)
{
    ScriptedBoxes boxes;
    boxes.expect("\rDelete the profile?", BoxKind::Confirmation, BoxButtons::YesNo, BoxResult::Yes, "Sign On");
    boxes.expect("Saved.", BoxKind::Information, BoxButtons::Ok, BoxResult::Ok);
    EXPECT_EQ(MessageBox("\rDelete the profile?", "Sign On", BoxKind::Confirmation, BoxButtons::YesNo),
              BoxResult::Yes);
    // The expectation for this box named no caption, so whatever caption comes is accepted; it is
    // still recorded and read back through shown() below.
    EXPECT_EQ(MessageBox("Saved.", "any caption", BoxKind::Information), BoxResult::Ok);
    MessageBeep();
    MessageBeep();
    EXPECT_EQ(boxes.beeps(), 2);
    // Both expectations are used up. One left over would fail the test when boxes goes out of
    // scope.
    EXPECT_EQ(boxes.pending(), 0);
    ASSERT_EQ(boxes.shown().size(), 2);
    EXPECT_EQ(boxes.shown()[1].caption, "any caption");
}

TEST(ScriptedBoxes, FailsOnAnythingElse)
{
    // A box nobody expected fails and gets the cautious answer.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedBoxes boxes;
            EXPECT_EQ(MessageBox("Quit?", "X", BoxKind::Confirmation, BoxButtons::YesNo), BoxResult::No);
        },
        "unexpected message box");
    // Another kind, other buttons, another text or another caption than expected.
    struct Case {
        BoxKind kind;
        BoxButtons buttons;
        const char* text;
        const char* caption;
        // The answer a mismatched box gets, chosen by its own buttons: Cancel, No or Ok.
        BoxResult cautious;
    };
    // Each case changes one thing from the expected Error, OkCancel, "Text", "Cap"; the fourth
    // differs by just a trailing space. The script would answer Ok, so Cancel or No shows that its
    // answer was not used.
    for (const Case& c : {Case{BoxKind::Warning, BoxButtons::OkCancel, "Text", "Cap", BoxResult::Cancel},
                          Case{BoxKind::Error, BoxButtons::Ok, "Text", "Cap", BoxResult::Ok},
                          Case{BoxKind::Error, BoxButtons::YesNo, "Text", "Cap", BoxResult::No},
                          Case{BoxKind::Error, BoxButtons::OkCancel, "Text ", "Cap", BoxResult::Cancel},
                          Case{BoxKind::Error, BoxButtons::OkCancel, "Text", "Other", BoxResult::Cancel}}) {
        // The macro wants exactly one failure. The mismatch must therefore also use up the
        // expectation, or "never shown" would follow as a second one, and the inner EXPECT_EQ has
        // to hold.
        EXPECT_NONFATAL_FAILURE(
            {
                ScriptedBoxes boxes;
                boxes.expect("Text", BoxKind::Error, BoxButtons::OkCancel, BoxResult::Ok, "Cap");
                EXPECT_EQ(MessageBox(c.text, c.caption, c.kind, c.buttons), c.cautious);
            },
            "differs from the one expected");
    }
    // An expected box that never came.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedBoxes boxes;
            boxes.expect("Never", BoxKind::Warning, BoxButtons::Ok, BoxResult::Ok);
        },
        "never shown");
}

namespace {
// Presses a button of the next real box (found by its text) once it is up; records the box.
struct BoxPresser {
    // Without a label the presser sends Escape instead of clicking a button.
    explicit BoxPresser(const QString& button = {}) : label(button) {}
    QString label;
    QString seenText;
    Qt::TextFormat seenFormat = Qt::AutoText;
    QStringList seenButtons;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QString seenDefault;

    void arm()
    {
        // The timer holds a bare this pointer, so the presser must outlive the box it waits for.
        QTimer::singleShot(10, [this] { press(); });
    }
    void press()
    {
        // No modal widget yet, or one that is not a QMessageBox, gives null here, and the presser
        // tries again 10 ms later.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            arm();
            return;
        }
        seenText = box->text();
        seenFormat = box->textFormat();
        seenIcon = box->icon();
        // Button texts may carry a mnemonic mark, so "&Yes" is recorded as "Yes"; the comparison
        // with label below strips it too.
        for (QAbstractButton* b : box->buttons())
            seenButtons << b->text().remove(u'&');
        if (box->defaultButton())
            seenDefault = box->defaultButton()->text().remove(u'&');
        if (label.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* b : box->buttons())
            if (b->text().remove(u'&') == label)
                b->click();
    }
};
} // namespace

TEST(MessageBoxes, RealBoxShowsPlainTextAndAnswersTheButtonPressed)
{
    BoxPresser presser("Yes");
    presser.arm();
    // Text that looks like HTML would be drawn bold under Qt's automatic format detection, hence
    // the check for Qt::PlainText.
    EXPECT_EQ(MessageBox("<b>not bold</b>", "Q", BoxKind::Confirmation, BoxButtons::YesNoCancel), BoxResult::Yes);
    EXPECT_EQ(presser.seenText, "<b>not bold</b>");
    EXPECT_EQ(presser.seenFormat, Qt::PlainText);
    EXPECT_EQ(presser.seenIcon, QMessageBox::Question);
    EXPECT_EQ(presser.seenButtons.size(), 3);

    // Closing without a button: Cancel where there is one, else No, else Ok.
    struct Case {
        BoxButtons buttons;
        BoxResult closed;
    };
    // AbortRetryIgnore has no Cancel, No or Ok and answers Abort.
    for (const Case& c : {Case{BoxButtons::Ok, BoxResult::Ok}, Case{BoxButtons::OkCancel, BoxResult::Cancel},
                          Case{BoxButtons::YesNo, BoxResult::No}, Case{BoxButtons::YesNoCancel, BoxResult::Cancel},
                          Case{BoxButtons::RetryCancel, BoxResult::Cancel},
                          Case{BoxButtons::AbortRetryIgnore, BoxResult::Abort},
                          Case{BoxButtons::YesNoDefaultNo, BoxResult::No}}) {
        BoxPresser closer;
        closer.arm();
        EXPECT_EQ(MessageBox("x", "y", BoxKind::Warning, c.buttons), c.closed) << BoxButtonsName(c.buttons);
    }
    BoxPresser retry("Retry");
    retry.arm();
    EXPECT_EQ(MessageBox("x", "y", BoxKind::Error, BoxButtons::AbortRetryIgnore), BoxResult::Retry);
    EXPECT_EQ(retry.seenIcon, QMessageBox::Critical);

    // A question whose Yes loses data has No as its default button.
    BoxPresser enter;
    // With no label this box is closed by Escape. The default button is read from the box, not
    // tried with the Enter key.
    enter.arm();
    EXPECT_EQ(MessageBox("x", "y", BoxKind::Confirmation, BoxButtons::YesNoDefaultNo), BoxResult::No);
    EXPECT_EQ(enter.seenDefault, "No");
    EXPECT_EQ(enter.seenButtons, QStringList({"Yes", "No"}));
}

// Whole programs under test log their boxes instead of waiting for a button.
TEST(MessageBoxes, LoggedToTheNamedFileAndAnsweredAsClosingWould)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("boxes.log");
    qputenv("ORVIK_BOX_LOG", log.toLocal8Bit());
    EXPECT_EQ(platform::MessageBox("\rORVIK update is in progress,\tcannot start.", "ORVIK\u00AE",
                                   platform::BoxKind::Warning),
              platform::BoxResult::Ok);
    EXPECT_EQ(platform::MessageBox("Delete a\\b?\r\n", "Sign On", platform::BoxKind::Confirmation,
                                   platform::BoxButtons::YesNo),
              platform::BoxResult::No);
    // Unset before reading, so that boxes of later tests in the same process are not logged.
    qunsetenv("ORVIK_BOX_LOG");
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A record is kind, caption and text, parted by tabs. Carriage returns, tabs, newlines and
    // backslashes in the text are escaped, so a record stays on one line: a\b is written as a\\b.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QString::fromUtf8("Warning\tORVIK\u00AE\t\\rORVIK update is in progress,\\tcannot start.\n"
                                "Confirmation\tSign On\tDelete a\\\\b?\\r\\n\n"));
}

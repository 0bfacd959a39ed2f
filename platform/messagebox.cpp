/*
 * Answers a request for a message box from the first of three sources that applies: an installed
 * responder, the log file named in the environment, or a real QMessageBox. The helpers translate
 * between the suite's enums and Qt's, and escapeResult supplies the answer wherever no button was
 * pressed. The beep has just two sources, its own responder or QApplication. Both responders live
 * in function-local statics that the setters swap.
 */
#include "messagebox.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

namespace platform {

namespace {
// The slot is built at first use, so it exists even when a responder is installed during static
// initialisation. An empty function means that none is installed.
BoxResponder& boxResponder()
{
    static BoxResponder r;
    return r;
}
BeepResponder& beepResponder()
{
    static BeepResponder r;
    return r;
}

// YesNoDefaultNo gives the same buttons as YesNo; the default button is set later, in MessageBox.
QMessageBox::StandardButtons standardButtons(BoxButtons buttons)
{
    switch (buttons) {
    case BoxButtons::Ok: return QMessageBox::Ok;
    case BoxButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case BoxButtons::YesNo:
    case BoxButtons::YesNoDefaultNo: return QMessageBox::Yes | QMessageBox::No;
    case BoxButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case BoxButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case BoxButtons::AbortRetryIgnore:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

// What closing the box without a button means, as Windows answers it.
BoxResult escapeResult(BoxButtons buttons)
{
    switch (buttons) {
    case BoxButtons::Ok: return BoxResult::Ok;
    case BoxButtons::OkCancel:
    case BoxButtons::YesNoCancel:
    case BoxButtons::RetryCancel: return BoxResult::Cancel;
    case BoxButtons::YesNo:
    case BoxButtons::YesNoDefaultNo: return BoxResult::No;
    case BoxButtons::AbortRetryIgnore: return BoxResult::Abort;
    }
    return BoxResult::Cancel;
}

// The button set is needed for the default case alone, where the code from exec matches no known
// button and only the set tells what closing means.
BoxResult fromStandard(int button, BoxButtons buttons)
{
    switch (button) {
    case QMessageBox::Ok: return BoxResult::Ok;
    case QMessageBox::Cancel: return BoxResult::Cancel;
    case QMessageBox::Yes: return BoxResult::Yes;
    case QMessageBox::No: return BoxResult::No;
    case QMessageBox::Retry: return BoxResult::Retry;
    case QMessageBox::Abort: return BoxResult::Abort;
    case QMessageBox::Ignore: return BoxResult::Ignore;
    default: return escapeResult(buttons);
    }
}

// A whole program under test has no one to press a button: with ORVIK_BOX_LOG naming a file,
// each box is appended to it as "kind<TAB>caption<TAB>text" (control characters escaped) and
// answered as closing it would.
bool logBox(const BoxRequest& request)
{
    // Read again for each box, so a change to the variable takes effect at once. An empty value
    // counts as unset.
    const QString path = qEnvironmentVariable("ORVIK_BOX_LOG");
    if (path.isEmpty())
        return false;
    auto escaped = [](QString text) {
        // Backslashes go first, or those added by the later steps would be doubled. A line feed
        // becomes \n, while a typed backslash and n become \\n, so a reader of the log can tell
        // them apart.
        return text.replace('\\', QLatin1String("\\\\"))
            .replace('\r', QLatin1String("\\r"))
            .replace('\n', QLatin1String("\\n"))
            .replace('\t', QLatin1String("\\t"));
    };
    QFile log(path);
    // When the file cannot be opened the record is lost, but the box still counts as answered and
    // no dialog appears. The three texts go into one arg call, which fills them in a single pass,
    // so a %2 inside a caption stays as it is.
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(QStringLiteral("%1\t%2\t%3\n")
                      .arg(QLatin1String(BoxKindName(request.kind)), escaped(request.caption),
                           escaped(request.text))
                      .toUtf8());
    return true;
}

QMessageBox::Icon icon(BoxKind kind)
{
    switch (kind) {
    case BoxKind::Information: return QMessageBox::Information;
    case BoxKind::Warning: return QMessageBox::Warning;
    case BoxKind::Error: return QMessageBox::Critical;
    case BoxKind::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}
} // namespace

// The responder is asked before the log, so an installed one also keeps the box out of the file.
// Its answer is returned unchecked, even if it names a button the box would not have.
BoxResult MessageBox(const QString& text, const QString& caption, BoxKind kind, BoxButtons buttons,
                     QWidget* parent)
{
    if (boxResponder())
        return boxResponder()(BoxRequest{text, caption, kind, buttons});
    if (logBox(BoxRequest{text, caption, kind, buttons}))
        return escapeResult(buttons);

    QMessageBox box(icon(kind), caption, text, standardButtons(buttons), parent);
    // Qt would otherwise guess the format and render text that looks like HTML as rich text.
    box.setTextFormat(Qt::PlainText);
    // The sets not listed here hold a Cancel or a lone Ok, which QMessageBox takes as the escape
    // button by itself.
    switch (buttons) {
    case BoxButtons::YesNo:
        box.setEscapeButton(QMessageBox::No);
        break;
    case BoxButtons::YesNoDefaultNo:
        box.setEscapeButton(QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        break;
    case BoxButtons::AbortRetryIgnore:
        box.setEscapeButton(QMessageBox::Abort);
        break;
    default:
        break;
    }
    return fromStandard(box.exec(), buttons);
}

void MessageBeep()
{
    if (beepResponder()) {
        beepResponder()();
        return;
    }
    QApplication::beep();
}

// The move leaves the slot in an unspecified state, so the assignment must follow even when the
// new responder is empty. Passing an empty one uninstalls.
BoxResponder SetBoxResponder(BoxResponder responder)
{
    BoxResponder previous = std::move(boxResponder());
    boxResponder() = std::move(responder);
    return previous;
}

BeepResponder SetBeepResponder(BeepResponder responder)
{
    BeepResponder previous = std::move(beepResponder());
    beepResponder() = std::move(responder);
    return previous;
}

// The log writes this name as its first field, so renaming one here changes the log format as
// well.
const char* BoxKindName(BoxKind kind)
{
    switch (kind) {
    case BoxKind::Information: return "Information";
    case BoxKind::Warning: return "Warning";
    case BoxKind::Error: return "Error";
    case BoxKind::Confirmation: return "Confirmation";
    }
    return "?";
}

const char* BoxButtonsName(BoxButtons buttons)
{
    switch (buttons) {
    case BoxButtons::Ok: return "Ok";
    case BoxButtons::OkCancel: return "OkCancel";
    case BoxButtons::YesNo: return "YesNo";
    case BoxButtons::YesNoCancel: return "YesNoCancel";
    case BoxButtons::RetryCancel: return "RetryCancel";
    case BoxButtons::AbortRetryIgnore: return "AbortRetryIgnore";
    case BoxButtons::YesNoDefaultNo: return "YesNoDefaultNo";
    }
    return "?";
}

// With no default label a compiler can warn of an enumerator left out; the question mark answers a
// value outside the enum.
const char* BoxResultName(BoxResult result)
{
    switch (result) {
    case BoxResult::Ok: return "Ok";
    case BoxResult::Cancel: return "Cancel";
    case BoxResult::Yes: return "Yes";
    case BoxResult::No: return "No";
    case BoxResult::Retry: return "Retry";
    case BoxResult::Abort: return "Abort";
    case BoxResult::Ignore: return "Ignore";
    }
    return "?";
}

} // namespace platform

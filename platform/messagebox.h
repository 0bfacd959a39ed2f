#pragma once
// Message boxes and the beep. Text is always shown as plain text. Tests replace the box with a
// scripted responder (testing/scriptedboxes.h), so no test ever waits on a real dialog.
#include <QString>
#include <functional>

class QWidget;

namespace platform {

enum class BoxKind { Information, Warning, Error, Confirmation };
// YesNoDefaultNo: Yes and No with No the default button, for a question whose Yes loses data.
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore, YesNoDefaultNo };
enum class BoxResult { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// Shows a modal box and returns the button pressed. Closing the box with Escape or the title
// bar answers Cancel where there is one, else No (Yes/No), else Ok.
BoxResult MessageBox(const QString& text, const QString& caption, BoxKind kind,
                     BoxButtons buttons = BoxButtons::Ok, QWidget* parent = nullptr);
void MessageBeep();

// The seam: while a responder is installed every box and beep goes to it instead.
struct BoxRequest {
    QString text;
    QString caption;
    BoxKind kind;
    BoxButtons buttons;
};
using BoxResponder = std::function<BoxResult(const BoxRequest&)>;
using BeepResponder = std::function<void()>;
// Each returns the previous one, so a nested installer can put it back.
BoxResponder SetBoxResponder(BoxResponder responder);
BeepResponder SetBeepResponder(BeepResponder responder);

// Names for test output.
const char* BoxKindName(BoxKind kind);
const char* BoxButtonsName(BoxButtons buttons);
const char* BoxResultName(BoxResult result);

} // namespace platform

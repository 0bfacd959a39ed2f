#pragma once
// Notices that come to the user unasked: quick tips (a tip note the first times a feature is
// met, until ticked off) and the alert window for breaking news and waiting mail. This is
// all other parts of the client need; the window itself is alertwindow.h.
#include <QString>
#include <QStringList>

#include <functional>

namespace hubdesk {

class TForm9;

// The tip of key from hints.txt [tips], at most once for the same key in a row and never
// after the user ticked "&Don't show again." on it. An empty key only forgets the last one.
// Nothing shows while the settings' quick tips are off.
void ShowQuickTip(const QString& key);

// A news alert: one line per headline, the headline, 0xB6 and its link. Shown while the main
// window exists (null otherwise). Closing it writes the lines to Alerts.txt.
TForm9* ShowNewsAlert(const QStringList& alertLines);
// A mail alert listing the senders and subjects of mail\headers.inf in the user's folder;
// MailCount becomes the number listed. Shown while the main window exists (null otherwise).
TForm9* ShowMailAlert();

// What "Read Mail" does: the main window's mail button. Returns the previous hook.
using ReadMailHook = std::function<void()>;
ReadMailHook SetReadMailHook(ReadMailHook hook);

} // namespace hubdesk

/*
 * Creates the session's three presence windows, plugs them into the buddy view and the peer link,
 * and takes them down again. The windows are held in guarded pointers, so one freed along with its
 * owner reads as null from then on. Closing removes the hooks first and only then frees the dialog
 * and the pop-up.
 */
#include "presencewindows.h"

#include "awayhint.h"
#include "awaymessage.h"
#include "presencestrip.h"
#include "requestdialog.h"

#include "buddies/buddyview.h"
#include "buddies/peerlink.h"
#include "session/sessionstate.h"

#include <QFrame>
#include <QPointer>

namespace hubdesk {
namespace {

QPointer<TForm13> g_strip;
QPointer<TAwayMessageHint> g_hint;
QPointer<TAwayMessageFrm> g_away;

} // namespace

TForm13* PresenceStrip() { return g_strip.data(); }
TAwayMessageHint* AwayMessageHint() { return g_hint.data(); }
TAwayMessageFrm* AwayMessageDialog() { return g_away.data(); }

void CreatePresenceWindows(const PresenceWindowsPlace& place)
{
    g_strip = new TForm13(place.owner);
    g_hint = new TAwayMessageHint(place.owner);
    g_hint->setBuddyPanel(place.buddyPanel);
    g_away = new TAwayMessageFrm(place.owner);
    g_away->drawAwayButton = place.drawAwayButton;

    if (place.view)
        place.view->extensions().AwayHint = g_hint.data();
    if (place.link) {
        // The callback holds its own guarded copy, so a call after the strip is freed does
        // nothing.
        const QPointer<TForm13> strip = g_strip;
        place.link->Extensions().showPresenceStrip = [strip](const QString& name, bool online) {
            if (strip)
                strip->ShowPresenceStrip(name, online);
        };
    }
}

void ClosePresenceWindows(BuddyView* view, PeerLink* link)
{
    CloseRequestDialogs();
    if (view)
        view->extensions().AwayHint = nullptr;
    if (link)
        link->Extensions().showPresenceStrip = nullptr;
    // Deleting null is allowed and the guarded pointers clear themselves, so a second call frees
    // nothing twice.
    delete g_away.data();
    delete g_hint.data();
    if (g_strip)
        g_strip->close();
}

void ShowAwayMessageDialog()
{
    TAwayMessageFrm* dialog = g_away.data();
    if (!dialog) {
        // No session windows (a main window without sign-on): the announcement is still made.
        BroadcastStatus(QStringLiteral("away"), AwayMessage);
        return;
    }
    // A window that is already visible gets no new show event, so the announcement has to be
    // triggered directly.
    if (dialog->isVisible())
        dialog->FormShow(); // shown again: the last message goes out again
    else
        dialog->show();
    dialog->raise();
}

void CloseAwayMessageDialog()
{
    // Only hides the dialog: AwayMode stays unchanged and no "notaway" goes out, unlike the Cancel
    // button.
    if (TAwayMessageFrm* dialog = g_away.data())
        dialog->hide();
}

} // namespace hubdesk

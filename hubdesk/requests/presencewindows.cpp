#include "presencewindows.h"

#include "awayhint.h"
#include "awaymessage.h"
#include "presencestrip.h"
#include "requestdialog.h"

#include "buddies/buddyview.h"
#include "buddies/peerlink.h"
#include "mainwindow/heartbeat.h"
#include "mainwindow/mainwindow.h"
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

void CreatePresenceWindows(TForm1* mainWindow)
{
    const QPointer<TForm1> window(mainWindow);
    g_strip = new TForm13(mainWindow);
    g_hint = new TAwayMessageHint(mainWindow);
    g_hint->setBuddyPanel(mainWindow->Panel2);
    g_away = new TAwayMessageFrm(mainWindow);
    g_away->drawAwayButton = [window](bool down) {
        if (window && window->Beat && window->Beat->Hooks().drawAwayButton)
            window->Beat->Hooks().drawAwayButton(down);
    };

    if (mainWindow->frCanvas1)
        mainWindow->frCanvas1->extensions().AwayHint = g_hint.data();
    if (mainWindow->Link) {
        const QPointer<TForm13> strip = g_strip;
        mainWindow->Link->Extensions().showPresenceStrip = [strip](const QString& name, bool online) {
            if (strip)
                strip->ShowPresenceStrip(name, online);
        };
    }
}

void ClosePresenceWindows(TForm1* mainWindow)
{
    CloseRequestDialogs();
    if (mainWindow && mainWindow->frCanvas1)
        mainWindow->frCanvas1->extensions().AwayHint = nullptr;
    if (mainWindow && mainWindow->Link)
        mainWindow->Link->Extensions().showPresenceStrip = nullptr;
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
    if (dialog->isVisible())
        dialog->FormShow(); // shown again: the last message goes out again
    else
        dialog->show();
    dialog->raise();
}

void CloseAwayMessageDialog()
{
    if (TAwayMessageFrm* dialog = g_away.data())
        dialog->hide();
}

} // namespace hubdesk

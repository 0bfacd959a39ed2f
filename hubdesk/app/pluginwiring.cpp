/*
 * Joins the main window and its plug-in host in both directions. The window's plug-in server and
 * the peer link's extensions are attached to the host, and the window's hook for closing
 * connections leads back to it. The host's own hooks then pass plug-in requests on: to the
 * window's buddy view, buddy menu and away button through a guarded pointer, and to free functions
 * for the rest. The form's Link is dereferenced at once, so it must exist before the call.
 */
#include "pluginwiring.h"

#include "awaywiring.h"

#include "plugins/pluginhost.h"

#include "buddies/buddymenu.h"
#include "buddies/buddyview.h"
#include "buddies/peerlink.h"
#include "chat/chatroom.h"
#include "mainwindow/mainwindow.h"
#include "notes/enotes.h"
#include "reminders/reminderedit.h"
#include "services/downloadwindow.h"
#include "session/sessionstate.h"
#include "transfer/filetransfer.h"

#include <QPointer>

namespace hubdesk {

void WirePluginHost(TForm1* form)
{
    // The plug-in host on the window's plug-in port (Plugins, EventPlugins); its connections
    // close with the window's sockets.
    auto* host = new PluginHost(form);
    host->setObjectName(QStringLiteral("PluginHost"));
    form->hooks().closeConnections = [host] { host->Close(); };
    host->AttachPluginServer(form->PluginServer);
    host->AttachPeerLink(form->Link->Extensions());

    // Each hook looks its target up when called, so parts wired later are found.
    const QPointer<TForm1> window(form);
    PluginHooks& hooks = host->Hooks();
    // Does nothing when the window is gone, has no buddy view yet, or no handler has been set.
    hooks.composeENote = [window](const QString& to, QPoint near, const QString& text, const QString& link) {
        if (window && window->frCanvas1 && window->frCanvas1->extensions().ComposeENote)
            window->frCanvas1->extensions().ComposeENote(to, near, text, link);
    };
    hooks.openCreateWizard = [window](const QString& name, const QString& email) {
        if (window && window->buddyMenu())
            window->buddyMenu()->CreateBuddyDialog(name, email);
    };
    hooks.openChatWindow = [window](const QString& name) {
        if (window && window->frCanvas1 && window->frCanvas1->extensions().OpenChatWindow)
            window->frCanvas1->extensions().OpenChatWindow(name, QString());
    };
    hooks.drawAwayButton = [window](bool down) {
        if (window)
            window->DrawAwayButton(down);
    };
    WireAwayDialog(hooks);
    hooks.openChatRoom = [](const QString& url) { OpenChatRoom(url); };
    // The argument orders differ: the hook gives sender before recipient and confirm before link,
    // while SendENote takes both pairs the other way round.
    hooks.sendENote = [](const QString& from, const QString& to, const QString& text, bool confirm,
                         const QString& link) { SendENote(to, from, text, link, confirm); };
    hooks.openReminderEditor = [](const ReminderFill& fill) { OpenFilledReminderEditor(fill); };
    hooks.startDownloadDialog = [](const QString& url, const QString& file, qint64 totalBytes, bool show,
                                   bool installWhenDone) {
        StartDownloadDialog(url, file, totalBytes, show, installWhenDone);
    };
    hooks.sendFileRequest = [](const QString& buddy, const QString& path) { SendFileRequest(buddy, path); };
}

} // namespace hubdesk

#include "pluginwiring.h"

#include "pluginhost.h"

#include "buddies/buddymenu.h"
#include "buddies/buddyview.h"
#include "buddies/peerlink.h"
#include "mainwindow/heartbeat.h"
#include "mainwindow/mainwindow.h"
#include "notes/enotes.h"
#include "session/sessionstate.h"
#include "transfer/filetransfer.h"

#include <QPointer>

namespace hubdesk {

void WirePluginHost(TForm1* form)
{
    PluginHost* host = form->Host;
    host->AttachPluginServer(form->PluginServer);
    host->AttachPeerLink(form->Link->Extensions());

    // Each hook looks its target up when called, so parts wired later are found.
    const QPointer<TForm1> window(form);
    PluginHooks& hooks = host->Hooks();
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
        if (window && window->Beat && window->Beat->Hooks().drawAwayButton)
            window->Beat->Hooks().drawAwayButton(down);
    };
    hooks.showAwayDialog = [] {
        // Extension point (away message): the dialog shows, and showing it announces the user
        // away with the last message; until it lands, that announcement is made here.
        BroadcastStatus(QStringLiteral("away"), AwayMessage);
    };
    hooks.installSkin = [window](const QString& package) { return window && window->InstallSkin(package); };
    hooks.sendENote = [](const QString& from, const QString& to, const QString& text, bool confirm,
                         const QString& link) { SendENote(to, from, text, link, confirm); };
    hooks.sendFileRequest = [](const QString& buddy, const QString& path) { SendFileRequest(buddy, path); };
    // Extension points (file transfer, away message, chat rooms, reminders, download
    // window): sendFileRequest, closeAwayDialog, openChatRoom, openReminderEditor and
    // startDownloadDialog are filled when those parts land.
}

} // namespace hubdesk

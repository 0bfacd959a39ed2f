#pragma once
// Where the plug-in host, the URL commands and the data files reach the parts of the client
// that live elsewhere. Each may be left empty: the command then does nothing beyond what is
// its own (its reply, its checks).
#include "common/urlparams.h"

#include <QPoint>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace hubdesk {

struct PluginHooks {
    // Note window: ComposeENote, the composer addressed to `to`, placed near a screen point,
    // with a body text and a link (both may be empty).
    std::function<void(const QString& to, QPoint near, const QString& text, const QString& link)>
        composeENote;
    // eNotes: SendENote from `from` to `to` with a text, delivery confirmation and link
    // (directly when the buddy is online, else through the notes server).
    std::function<void(const QString& from, const QString& to, const QString& text, bool confirm,
                       const QString& link)>
        sendENote;
    // File transfer: the file-send request to a buddy for an existing file (its own boxes).
    std::function<void(const QString& buddy, const QString& path)> sendFileRequest;
    // Create wizard: opened modally on its new-buddy page with name and e-mail filled in.
    std::function<void(const QString& name, const QString& email)> openCreateWizard;
    // Chat window: opens (or brings forward) the chat window for a listed, online buddy.
    std::function<void(const QString& name)> openChatWindow;
    // Skin button "button.away" drawn pressed (true) or released.
    std::function<void(bool down)> drawAwayButton;
    // Away message: the Away Message dialog shown (showing it stores and broadcasts the
    // current away message) and closed.
    std::function<void()> showAwayDialog;
    std::function<void()> closeAwayDialog;
    // Chat rooms: the on-site chat room an "orvik:chatroom?" URL describes.
    std::function<void(const QString& url)> openChatRoom;
    // Reminders: a new reminder editor, owned by the main window and shown, filled as far as
    // fill.steps says.
    std::function<void(const ReminderFill& fill)> openReminderEditor;
    // Download window: StartDownloadDialog(url, destination, expected bytes, show, install the
    // package when done).
    std::function<void(const QString& url, const QString& file, qint64 totalBytes, bool show,
                       bool installWhenDone)>
        startDownloadDialog;
};

} // namespace hubdesk

/*
 * Connects the news hooks to the main window, the Guide, the ticker and the local listeners, then
 * creates the ticker.
 */
#include "newswiring.h"

#include "news.h"
#include "ticker.h"

#include "alerts/alerts.h"
#include "buddies/peerlink.h"
#include "guide/guide.h"
#include "mainwindow/mainwindow.h"
#include "session/mainwindowview.h"

#include <QPointer>

namespace hubdesk {

void CreateNewsAndTicker(TForm1* mainWindow)
{
    NewsHooks& hooks = NewsExtensions();
    // The hook may outlive the window; this pointer turns null when the window is destroyed, where
    // a plain one would dangle.
    QPointer<TForm1> window(mainWindow);
    hooks.MainWindowExists = [window] { return !window.isNull(); };
    hooks.SetChannelCaption = [](const QString& caption) {
        if (MainWindowView* view = Form1View())
            view->SetChannelName(caption);
    };
    hooks.SetNewsSources = [](const QStringList& names) {
        if (Form5)
            Form5->SetNewsSources(names);
    };
    hooks.ReloadTicker = [] { ReloadTicker(); };
    hooks.NotifyLocalListeners = [](const QString& line) { NotifyLocalListeners(line); };
    hooks.ShowNewsAlert = [](const QStringList& alertLines) { ShowNewsAlert(alertLines); };
    // The opposite direction: through this hook the Guide can ask for its news sources.
    if (Form5)
        Form5->hooks().LoadNewsSources = [] { LoadNewsSources(); };
    CreateTicker(mainWindow->PaintBox1);
}

} // namespace hubdesk

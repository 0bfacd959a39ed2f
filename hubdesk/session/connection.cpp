#include "connection.h"

#include "login.h"
#include "mainwindowview.h"
#include "sessionhooks.h"
#include "sessionstate.h"

#include "folders.h"
#include "inifile.h"
#include "rendezvous.h"

#include <QFileInfo>

namespace hubdesk {

namespace {

quint64 g_connection = 0;

// How far of a docked window stays on screen.
constexpr int DockedVisible = 4;

} // namespace

SessionEventHooks& SessionHooks()
{
    static SessionEventHooks hooks;
    return hooks;
}

quint64 ConnectionEpoch()
{
    return g_connection;
}

void WMUserNotify(qint64 lParam, const QString& handOverText)
{
    switch (lParam) {
    case NotifyConnectionUp:
        NetworkUp();
        break;
    case NotifyConnectionDown:
        NetworkDown();
        break;
    case NotifyDockingToggle:
        DockingToggle();
        break;
    default:
        // Without an atom there is no text to read.
        HandOver(lParam == 0 ? QString() : platform::CutHandOverText(handOverText));
        break;
    }
}

void NetworkUp()
{
    Connected = true;
    LocalAddress = orvik::IniFile(HubdeskIni).readString("MAIN", "localAddress", "0.0.0.0");
    if (!LoggedIn && !LoggingIn) {
        PlaySoundNo(5);
        StartLogin(QString());
        // The empty key: the next tip asked for shows, even the last one again.
        if (SessionHooks().ShowQuickTip)
            SessionHooks().ShowQuickTip(QString());
    }
}

void NetworkDown()
{
    ++g_connection;
    UpdateCheckPending = true;
    Connected = false;
    LoggedIn = false;
    LoggingIn = false;
    LocalAddress = QStringLiteral("0.0.0.0");
    NewsDue = false;
    MinutesOnline = 0;

    if (SessionHooks().SetBuddiesOffline)
        SessionHooks().SetBuddiesOffline();

    MainWindowView* view = Form1View();
    if (view)
        view->ClearSearchBox();
    // Nothing is broadcast and the away button is not redrawn.
    AwayMode = false;
    if (view) {
        view->ClearPeerConnections();
        view->ClearChatWindows();
        view->SetStatusColor(ButtonShadowGrey());
        view->SetStatusText(QStringLiteral("offline"));
    }
    // The heartbeat keeps running, and a running log-in job is not stopped: its "success"
    // now counts for nothing (see the connection count).
}

void DockingToggle()
{
    MainWindowView* view = Form1View();
    if (!view)
        return;
    if (int(HomeLeft) >= view->WindowLeft())
        view->MoveWindowLeft(view->ScreenWidth() - DockedVisible);
    else
        view->MoveWindowLeft(HomeLeft);
}

void HandOver(const QString& text)
{
    if (text == QLatin1String("wm_undock")) {
        if (MainWindowView* view = Form1View())
            view->MoveWindowLeft(HomeLeft);
        return;
    }
    if (text.toLower().startsWith(QLatin1String("orvik:"))) {
        if (SessionHooks().RunCommandUrl)
            SessionHooks().RunCommandUrl(text);
        return;
    }
    // A file named in another case is the same file.
    const QString file = text.isEmpty() ? QString() : orvik::FindIgnoringCase(text);
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        if (SessionHooks().HandOverFile)
            SessionHooks().HandOverFile(file);
        return;
    }
    // Anything else is ignored.
}

} // namespace hubdesk

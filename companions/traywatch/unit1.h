#pragma once
// The tray agent's main form. It has no visible window: it owns the tray icon and its menu,
// finds out whether the machine has a usable Internet address, records it in hubdesk.ini
// [MAIN] localAddress and tells the main client ("ORVIK®") so, or starts the main client.
// It checks once at start and once for every code 6 the main client sends; it never polls.
#include "agentsettings.h"
#include "systray.h"
#include "titles.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QAction;
class QMenu;

namespace platform {
class WindowEndpoint;
}

namespace traywatch {

class TGetIPThread;

// Titles by which the programs find each other.
using orvik::AgentTitle;
using orvik::ClientTitle;
using orvik::SignOnTitle;

// Codes of the private message: ours to the main client, and its code 6 to us.
inline constexpr qint64 CodeConnectionUp = 1;
inline constexpr qint64 CodeConnectionDown = -1;
inline constexpr qint64 CodeToggleDocking = 12;
inline constexpr qint64 CodeCheckAgain = 6;
// How long a send to the main client may take before it counts as lost.
inline constexpr int NotifyTimeoutMs = 5000;

// The two tray pictures: image 0 offline, image 1 online.
QIcon TrayImage(int index);

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // FormCreate: loads the settings, shows the icon, starts the first check and, last, takes
    // the title "OrvikAgent".
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Agent state.
    QString InstallFolder;
    quint8 ConnectionSpeed = 1;
    QString ServiceHost;
    QString AgentAddress = OfflineAddress;
    bool AgentOnline = false;
    bool CheckRunning = false;

    QMenu* PopupMenu1 = nullptr;
    QAction* SignOn1 = nullptr;
    QAction* IP = nullptr;
    QAction* Exit1 = nullptr;
    // Null once the session end has taken it away.
    TSystemTrayIcon* TrayIcon() const { return m_trayIcon; }
    platform::WindowEndpoint* Endpoint() const { return m_endpoint.get(); }

    // The form's handler of the private message.
    qint64 WMUserNotify(quint32 msg, qint64 wParam, qint64 lParam);

    void LoadAgentSettings();
    void StartAddressCheck();
    void CheckLocalAddress();
    void ApplyAddress();
    void GoOnline();
    void GoOffline();
    bool ClientWindowExists() const;
    void NotifyClient(qint64 code);
    void ShowOrStartClient();
    void TrayMouseDown(QObject* sender, TMouseButton button);
    void TrayMouseUp(QObject* sender, TMouseButton button);
    // The desktop session is ending: the icon goes, and later events leave it alone.
    void QueryEndSession();

signals:
    // The form was closed, which ends the program.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void AddressThreadDone(const std::optional<QString>& address);
    void CheckEnded();
    void StartClient();
    void CopyAddress();

    // A code 6 that comes while a check's result is being announced (we wait on the main
    // client then, serving its messages) finds that result already spent: it is checked again
    // once this check has ended, or the main client would wait for a code 1 that never comes.
    bool m_applying = false;
    bool m_recheckWanted = false;
    QPointer<TSystemTrayIcon> m_trayIcon;
    std::unique_ptr<platform::WindowEndpoint> m_endpoint;
};

} // namespace traywatch

#include "unit1.h"

#include "addressjob.h"
#include "inifile.h"
#include "programrunner.h"
#include "rendezvous.h"
#include "windowhelpers.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>

namespace traywatch {
namespace {

constexpr int kDesignLeft = 200;
constexpr int kDesignTop = 108;

const QString kHint = QStringLiteral("Orvik®");
const QString kHintPrefix = QStringLiteral("Orvik® - ");
const QString kHintOffline = QStringLiteral("Orvik® - offline");

void WriteLocalAddress(const QString& address)
{
    // Failures to write are not reported: the next check writes again.
    orvik::IniFile(HubdeskIni).writeString("MAIN", "localAddress", address);
}

} // namespace

QIcon TrayImage(int index)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const bool online = index == 1;
    // A globe: grey while offline, green and lit while online.
    const QColor fill = online ? QColor(0x2e, 0xa0, 0x43) : QColor(0x90, 0x90, 0x90);
    const QColor line = online ? QColor(0x12, 0x50, 0x1e) : QColor(0x50, 0x50, 0x50);
    p.setPen(QPen(line, 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(5, 1.5, 6, 13));
    p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    if (online) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0xff, 0xff, 0xb0));
        p.drawEllipse(QRectF(4, 3.5, 3.5, 3));
    }
    return QIcon(pixmap);
}

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    platform::MakeToolWindow(this);
    setGeometry(kDesignLeft, kDesignTop, 104, 45);

    PopupMenu1 = new QMenu(this);
    SignOn1 = PopupMenu1->addAction(QStringLiteral("&Sign On"), this, &TForm1::ShowOrStartClient);
    PopupMenu1->addSeparator();
    IP = PopupMenu1->addAction(QStringLiteral("Copy &Address"), this, &TForm1::CopyAddress);
    PopupMenu1->addSeparator();
    Exit1 = PopupMenu1->addAction(QStringLiteral("E&xit"), this, &QWidget::close);

    LoadAgentSettings();

    m_trayIcon = new TSystemTrayIcon(this);
    m_trayIcon->Icon() = TrayImage(0);
    m_trayIcon->IconA() = TrayImage(1);
    m_trayIcon->setHint(kHint);
    m_trayIcon->setEnabled(true);
    m_trayIcon->OnMouseDown = [this](QObject* s, TMouseButton b) { TrayMouseDown(s, b); };
    m_trayIcon->OnMouseUp = [this](QObject* s, TMouseButton b) { TrayMouseUp(s, b); };
    m_trayIcon->OnDblClick = [this](QObject*, TMouseButton) { ShowOrStartClient(); };

    // Off screen, so a user cannot normally click it.
    setGeometry(-kDesignLeft, kDesignTop, 1, 1);

    if (qApp)
        connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { QueryEndSession(); });

    CheckRunning = false;
    StartAddressCheck();

    setWindowTitle(AgentTitle);
    m_endpoint = std::make_unique<platform::WindowEndpoint>(AgentTitle, platform::RankWindow, this);
    m_endpoint->setHandler([this](quint32 msg, qint64 wParam, qint64 lParam, const QString&) {
        return WMUserNotify(msg, wParam, lParam);
    });
}

TForm1::~TForm1() = default;

qint64 TForm1::WMUserNotify(quint32 msg, qint64 wParam, qint64 lParam)
{
    if (msg != platform::WM_USER_NOTIFY || lParam != CodeCheckAgain)
        return 0;
    if (m_trayIcon)
        m_trayIcon->setFrame(0);
    LoadAgentSettings();
    StartAddressCheck();
    return 0;
}

void TForm1::LoadAgentSettings()
{
    const AgentSettings s = ReadAgentSettings();
    InstallFolder = s.InstallFolder;
    ConnectionSpeed = s.ConnectionSpeed;
    ServiceHost = s.ServiceHost;
    AgentAddress = OfflineAddress;
    WriteLocalAddress(AgentAddress);
    AgentOnline = false;
}

void TForm1::StartAddressCheck()
{
    if (CheckRunning) {
        // The running check decides, unless its result is already spent.
        if (m_applying)
            m_recheckWanted = true;
        return;
    }
    CheckRunning = true;
    if (ConnectionSpeed < 3) {
        auto* job = new TGetIPThread(InstallFolder, ServiceHost);
        job->setFreeOnTerminate(true);
        job->bindTo(this);
        connect(job, &platform::WorkerJob::finished, this,
                [this, job] { AddressThreadDone(job->Address()); });
        job->start();
    } else {
        CheckLocalAddress();
    }
}

void TForm1::AddressThreadDone(const std::optional<QString>& address)
{
    // Without a reply the address stays as the settings load left it.
    if (address)
        AgentAddress = *address;
    ApplyAddress();
    CheckEnded();
}

void TForm1::CheckEnded()
{
    CheckRunning = false;
    if (m_recheckWanted) {
        m_recheckWanted = false;
        StartAddressCheck();
    }
}

void TForm1::CheckLocalAddress()
{
    const QString own = LookUpOwnAddress();
    AgentAddress = own.isEmpty() ? QString(OfflineAddress) : own;
    ApplyAddress();
    CheckEnded();
}

void TForm1::ApplyAddress()
{
    m_applying = true;
    const bool usable = IsUsableAddress(AgentAddress);
    if (usable && !AgentOnline)
        GoOnline();
    else if (!usable && AgentOnline)
        GoOffline();
    // A new usable address while online is not announced.
    m_applying = false;
}

void TForm1::GoOnline()
{
    AgentOnline = true;
    SignOn1->setEnabled(false);
    if (m_trayIcon) {
        m_trayIcon->setFrame(1);
        m_trayIcon->setHint(kHintPrefix + AgentAddress);
    }
    WriteLocalAddress(AgentAddress);
    if (ClientWindowExists())
        NotifyClient(CodeConnectionUp);
    else
        StartClient();
}

void TForm1::GoOffline()
{
    AgentOnline = false;
    SignOn1->setEnabled(true);
    AgentAddress = OfflineAddress;
    if (m_trayIcon) {
        m_trayIcon->setFrame(0);
        m_trayIcon->setHint(kHintOffline);
    }
    WriteLocalAddress(AgentAddress);
    NotifyClient(CodeConnectionDown);
}

bool TForm1::ClientWindowExists() const
{
    return platform::FindWindow(ClientTitle).has_value();
}

void TForm1::NotifyClient(qint64 code)
{
    // Sent, not posted: we wait until the main client has handled it, answering messages
    // sent to us meanwhile.
    if (const auto client = platform::FindWindow(ClientTitle))
        platform::SendMessage(*client, platform::WM_USER_NOTIFY, 0, code, NotifyTimeoutMs);
}

void TForm1::StartClient()
{
    // Without an install folder there is no main client to start.
    if (InstallFolder.isEmpty())
        return;
    platform::StartProgram(InstallFile(InstallFolder, "hubdesk.exe"), {});
}

void TForm1::ShowOrStartClient()
{
    if (!ClientWindowExists()) {
        StartClient();
        return;
    }
    if (const auto signOn = platform::FindWindow(SignOnTitle))
        platform::BringWindowToFront(*signOn);
    else if (const auto client = platform::FindWindow(ClientTitle))
        platform::BringWindowToFront(*client);
}

void TForm1::CopyAddress()
{
    QGuiApplication::clipboard()->setText(AgentAddress);
}

void TForm1::TrayMouseDown(QObject*, TMouseButton button)
{
    if (button == TMouseButton::mbRight)
        PopupMenu1->popup(QCursor::pos());
}

void TForm1::TrayMouseUp(QObject*, TMouseButton button)
{
    if (button == TMouseButton::mbLeft && ClientWindowExists())
        NotifyClient(CodeToggleDocking);
}

void TForm1::QueryEndSession()
{
    delete m_trayIcon; // the pointer clears itself
}

void TForm1::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void TForm1::mousePressEvent(QMouseEvent*)
{
    close();
}

} // namespace traywatch

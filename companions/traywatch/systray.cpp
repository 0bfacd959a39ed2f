#include "systray.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

namespace traywatch {
namespace {

int g_trayIconCount = 0;

// The class of the widget Qt puts into an XEmbed tray.
constexpr const char* kXEmbedIconClass = "QSystemTrayIconSys";

quint32 downMessage(Qt::MouseButton b)
{
    return b == Qt::LeftButton ? WM_LBUTTONDOWN : b == Qt::RightButton ? WM_RBUTTONDOWN : 0;
}
quint32 upMessage(Qt::MouseButton b)
{
    return b == Qt::LeftButton ? WM_LBUTTONUP : b == Qt::RightButton ? WM_RBUTTONUP : 0;
}
quint32 doubleClickMessage(Qt::MouseButton b)
{
    return b == Qt::LeftButton ? WM_LBUTTONDBLCLK : b == Qt::RightButton ? WM_RBUTTONDBLCLK : 0;
}

} // namespace

TSystemTrayIcon::TSystemTrayIcon(QObject* owner)
    : QObject(owner)
{
    m_uID = quint32(++g_trayIconCount);
    m_qtIcon = std::make_unique<QSystemTrayIcon>();
    connect(m_qtIcon.get(), &QSystemTrayIcon::activated, this, &TSystemTrayIcon::ReasonActivated);
    WatchForIconWidget();
}

TSystemTrayIcon::~TSystemTrayIcon()
{
    if (qApp)
        qApp->removeEventFilter(this);
    UpdateTrayIcon(QIcon());
    m_qtIcon.reset();
    --g_trayIconCount;
}

int TSystemTrayIcon::TrayIconCount() { return g_trayIconCount; }

void TSystemTrayIcon::setEnabled(bool enabled)
{
    UpdateTrayIcon(enabled ? m_icon : m_disabledIcon);
    m_enabled = enabled;
}

void TSystemTrayIcon::setFrame(int frame)
{
    if (frame == 0)
        UpdateTrayIcon(m_icon);
    else if (frame == 1)
        UpdateTrayIcon(m_iconA);
}

void TSystemTrayIcon::setHint(const QString& hint)
{
    if (hint.size() >= MaxHintLength)
        return;
    m_hint = hint;
    if (m_shown)
        m_qtIcon->setToolTip(m_hint);
}

void TSystemTrayIcon::UpdateTrayIcon(const QIcon& icon)
{
    if (icon.isNull()) {
        m_shownIcon = QIcon();
        m_shown = false;
        if (m_qtIcon)
            m_qtIcon->hide();
        return;
    }
    const bool wasShown = m_shown;
    m_shownIcon = icon;
    m_shown = true;
    m_qtIcon->setIcon(icon);
    if (!wasShown) {
        m_qtIcon->setToolTip(m_hint);
        m_qtIcon->show();
    }
}

void TSystemTrayIcon::CallbackHandler(quint32 message, quint32 wParam, quint32 lParam)
{
    if (message != TrayCallbackMessage || wParam != m_uID)
        return;
    const auto button = [this](const TMouseButtonProc& event, TMouseButton b) {
        if (event)
            event(this, b);
    };
    switch (lParam) {
    case WM_MOUSEMOVE:
        if (OnMouseMove) {
            const QPoint p = QCursor::pos();
            OnMouseMove(this, p.x(), p.y());
        }
        break;
    case WM_LBUTTONDOWN: button(OnMouseDown, TMouseButton::mbLeft); break;
    case WM_LBUTTONUP: button(OnMouseUp, TMouseButton::mbLeft); break;
    case WM_LBUTTONDBLCLK: button(OnDblClick, TMouseButton::mbLeft); break;
    case WM_RBUTTONDOWN: button(OnMouseDown, TMouseButton::mbRight); break;
    case WM_RBUTTONUP: button(OnMouseUp, TMouseButton::mbRight); break;
    case WM_RBUTTONDBLCLK: button(OnDblClick, TMouseButton::mbRight); break;
    default: break; // middle button and everything else
    }
}

void TSystemTrayIcon::Deliver(quint32 mouseMessage)
{
    CallbackHandler(TrayCallbackMessage, m_uID, mouseMessage);
}

void TSystemTrayIcon::ReasonActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A tray that reports reasons reports whole actions; each becomes the messages the shell
    // sends for it.
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        Deliver(WM_LBUTTONDOWN);
        Deliver(WM_LBUTTONUP);
        break;
    case QSystemTrayIcon::DoubleClick:
        Deliver(WM_LBUTTONDBLCLK);
        Deliver(WM_LBUTTONUP);
        break;
    case QSystemTrayIcon::Context:
        Deliver(WM_RBUTTONDOWN);
        Deliver(WM_RBUTTONUP);
        break;
    default:
        break;
    }
}

void TSystemTrayIcon::WatchForIconWidget()
{
    // The XEmbed widget appears when a tray does, possibly long after the icon was made; its
    // events are then taken here too.
    if (qApp)
        qApp->installEventFilter(this);
}

void TSystemTrayIcon::AttachIconWidget(QWidget* widget)
{
    // Its events reach us through the application-wide filter.
    m_iconWidget = widget;
    if (widget)
        widget->setMouseTracking(true);
}

void TSystemTrayIcon::FlushPendingPress()
{
    const quint32 press = m_pendingPress;
    m_pendingPress = 0;
    if (press)
        Deliver(press);
}

bool TSystemTrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_iconWidget) {
        // Only one icon can tell the XEmbed widget is its own.
        if (!m_iconWidget && event->type() == QEvent::Show && watched->isWidgetType()
            && qstrcmp(watched->metaObject()->className(), kXEmbedIconClass) == 0
            && g_trayIconCount == 1)
            AttachIconWidget(static_cast<QWidget*>(watched));
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const quint32 message = downMessage(static_cast<QMouseEvent*>(event)->button());
        FlushPendingPress();
        if (message) {
            m_pendingPress = message;
            QTimer::singleShot(0, this, &TSystemTrayIcon::FlushPendingPress);
        }
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        const Qt::MouseButton b = static_cast<QMouseEvent*>(event)->button();
        if (m_pendingPress == downMessage(b))
            m_pendingPress = 0;
        FlushPendingPress();
        if (const quint32 message = doubleClickMessage(b))
            Deliver(message);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        FlushPendingPress();
        if (const quint32 message = upMessage(static_cast<QMouseEvent*>(event)->button()))
            Deliver(message);
        return true;
    }
    case QEvent::MouseMove:
        Deliver(WM_MOUSEMOVE);
        return false;
    default:
        return false;
    }
}

} // namespace traywatch

#include "heartbeat.h"

#include "mainwindow.h"
#include "skin/skingeometry.h"

#include "buddies/peerlink.h"
#include "buddies/presence.h"


#include "session/login.h"
#include "session/sessionstate.h"

#include "clock.h"

#include <QCursor>
#include <QDateTime>
#include <QLabel>
#include <QTimer>

namespace hubdesk {

namespace {

// Division rounding toward minus infinity: the beats of a negative time of day.
qint64 FloorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

int InternetBeats(const QTime& local, int biasMinutes)
{
    // Seconds of the day in universal time plus one hour; may lie outside the day.
    const qint64 t = qint64(local.hour()) * 3600 + (qint64(local.minute()) + biasMinutes + 60) * 60
                     + local.second();
    const qint64 beats = FloorDiv(t * 1000, 86400);
    // Back into one day, whatever the zone.
    return int(((beats % 1000) + 1000) % 1000);
}

QString ClockText(const QTime& local, int biasMinutes)
{
    const int hour12 = local.hour() % 12 == 0 ? 12 : local.hour() % 12;
    return QStringLiteral("%1:%2%3 @%4")
        .arg(hour12)
        .arg(local.minute(), 2, 10, QLatin1Char('0'))
        .arg(local.hour() < 12 ? QLatin1String("am") : QLatin1String("pm"))
        .arg(InternetBeats(local, biasMinutes));
}

int ZoneBiasMinutes(const QTimeZone& zone, const QDateTime& local)
{
    // The wall time read as the zone's, so a summer date counts its daylight hour as well.
    const int offsetSeconds = zone.isValid() ? QDateTime(local.date(), local.time(), zone).offsetFromUtc()
                                             : local.offsetFromUtc();
    return -offsetSeconds / 60;
}

Heartbeat::Heartbeat(QObject* parent) : QObject(parent) {}

void Heartbeat::Timer2Timer()
{
    AutoAway();
    UpdateClock();
    KeepAlive();
    MailCheck();
    MinuteJobs();
    PresenceRefresh();
    BuddyCheck();
    Dock();
    News();
}

void Heartbeat::AutoAway()
{
    IdleInfo.AwayAfter = AutoAwayAfter;
    const QPoint position = m_hooks.cursorPos ? m_hooks.cursorPos() : QCursor::pos();
    if (position == QPoint(IdleInfo.LastCursorX, IdleInfo.LastCursorY)) {
        ++IdleInfo.IdleSeconds;
        // An away the user set himself is his to end: only one of ours is set or ended here.
        if (!AwayMode && IdleInfo.IdleSeconds > IdleInfo.AwayAfter && !IdleInfo.AutoAway) {
            IdleInfo.AutoAway = true;
            AwayMode = true;
            if (m_hooks.drawAwayButton)
                m_hooks.drawAwayButton(true);
            AwayMessage = ShortText(LoginName + QLatin1String(AutoAwaySuffix));
            if (m_hooks.broadcastStatus)
                m_hooks.broadcastStatus(QStringLiteral("away"), AwayMessage);
        }
    } else {
        if (IdleInfo.AutoAway) {
            IdleInfo.AutoAway = false;
            AwayMode = false;
            if (m_hooks.drawAwayButton)
                m_hooks.drawAwayButton(false);
            if (m_hooks.broadcastStatus)
                m_hooks.broadcastStatus(QStringLiteral("notaway"), QString());
        }
        IdleInfo.IdleSeconds = 0;
    }
    IdleInfo.LastCursorX = position.x();
    IdleInfo.LastCursorY = position.y();
}

void Heartbeat::UpdateClock()
{
    if (!m_hooks.showClock)
        return;
    const QDateTime now = platform::Now();
    m_hooks.showClock(ClockText(now.time(), ZoneBiasMinutes(m_zone, now)));
}

void Heartbeat::KeepAlive()
{
    if (m_hooks.keepAliveTick)
        m_hooks.keepAliveTick();
}

void Heartbeat::MailCheck()
{
    if (!MailCheckEnabled)
        return;
    ++MailCheckTicks;
    if (MailCheckTicks > qint32(MailCheckInterval) * 60) {
        MailCheckTicks = 0;
        if (m_hooks.startMailCheck)
            m_hooks.startMailCheck(false);
    }
}

void Heartbeat::MinuteJobs()
{
    ++MinuteTicks;
    if (MinuteTicks < HeartbeatMinute)
        return;
    if (Connected) {
        ++MinutesOnline;
        ++BannerMinutes;
        if (BannerMinutes >= BannerEveryMinutes) {
            BannerMinutes = 0;
            if (m_hooks.showSponsorBanner)
                m_hooks.showSponsorBanner();
        }
    }
    MinuteTicks = 0;
    // Every buddy hears from us at least once a minute, well within his 300-second countdown.
    if (m_hooks.broadcastStatus)
        m_hooks.broadcastStatus(QStringLiteral("ping"), QString());
    if (m_hooks.checkReminders)
        m_hooks.checkReminders();
}

void Heartbeat::PresenceRefresh()
{
    ++RefreshTicks;
    if (RefreshTicks <= qint32(KeepAliveInterval) * 60)
        return;
    RefreshTicks = 0;
    // Logged in and connected, or both clear after a connection-down (the service then learns
    // the address 0.0.0.0); connected but not logged in, the service does not know us yet.
    if (LoggedIn == Connected && m_hooks.startPresenceRefresh)
        m_hooks.startPresenceRefresh();
}

void Heartbeat::BuddyCheck()
{
    ++HintTicks;
    if (HintTicks <= int(HintInterval) * 60)
        return;
    HintTicks = 0;
    if (AutoBuddyCheck && m_hooks.startLogin)
        m_hooks.startLogin(QString());
}

void Heartbeat::Dock()
{
    if (!m_hooks.windowLeft || !m_hooks.screenWidth || !m_hooks.moveWindowLeft)
        return;
    const int left = m_hooks.windowLeft();
    const int docked = DockedLeftFor(m_hooks.screenWidth());
    // A window dragged right of its home place snaps to the docked place.
    if (left != docked && left > int(HomeLeft)) {
        Docking = true;
        m_hooks.moveWindowLeft(docked);
        Docking = false;
    }
}

void Heartbeat::News()
{
    const QDateTime now = platform::Now();
    const bool due = m_hooks.newsUpdateDue && m_hooks.newsUpdateDue();
    const bool topOfHour = now.time().minute() == 0 && now.time().second() < 3;
    NewsDue = due || topOfHour;
    // The top of the hour spans three calls: a quick run that ended within them must not be
    // started again, or every client hits every source up to three times at once.
    const QDateTime hour(now.date(), QTime(now.time().hour(), 0));
    const bool topAlreadyServed = topOfHour && m_topOfHourServed == hour;
    // Without the news job nothing may claim that one runs.
    if (NewsDue && !(topAlreadyServed && !due) && AutoNewsUpdate && Connected && !NewsRunning
        && m_hooks.startAutoNewsUpdate) {
        NewsRunning = true;
        if (topOfHour)
            m_topOfHourServed = hour;
        m_hooks.startAutoNewsUpdate();
    }
}

// ---- the main window's side ----

void TForm1::Timer2Timer()
{
    if (Beat)
        Beat->Timer2Timer();
}

void TForm1::DrawAwayButton(bool down)
{
    TOrvikButton* away = SkinButtons.FindSkinButton(QStringLiteral("button.away"));
    if (!away)
        return;
    if (!down)
        away->DrawUp();
    else if (!(away->Toggle && away->Down))
        // A toggle button flips as it is drawn pressed: one already down stays so.
        away->DrawDown();
}

void TForm1::WireHeartbeat()
{
    Beat = new Heartbeat(this);
    Beat->setObjectName(QStringLiteral("Heartbeat"));
    Beat->setTimeZone(TimeZone);

    HeartbeatHooks& hooks = Beat->Hooks();
    hooks.drawAwayButton = [this](bool down) { DrawAwayButton(down); };
    hooks.showClock = [this](const QString& text) { Time->setText(text); };
    hooks.windowLeft = [this] { return WindowLeft(); };
    hooks.screenWidth = [this] { return ScreenWidth(); };
    hooks.moveWindowLeft = [this](int left) { MoveWindowLeft(left); };
    hooks.showSponsorBanner = [this] { ShowSponsorBanner(); };
    hooks.startLogin = [](const QString& buddyName) { StartLogin(buddyName); };
    hooks.broadcastStatus = [](const QString& kind, const QString& text) { BroadcastStatus(kind, text); };
    hooks.keepAliveTick = [] { KeepAliveTick(); };
    hooks.startPresenceRefresh = [] { StartPresenceRefresh(); };
    // The mail check, the reminders and the news are the composition root's to fill in.

    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
}

} // namespace hubdesk

#pragma once
// The heartbeat: Timer2's handler, once a second while the session is switched on. It drives
// auto-away, the clock with its internet-time beats, the buddies' keepalive countdown, the mail
// check, the minute's ping and reminder check, the sponsor banner, the presence refresh, the
// automatic buddy check, docking and the hourly news update. The work itself belongs to the
// callees; here are their order, counters, periods and conditions. The counters are the session
// globals (sessionstate.h), so sign-on resets them.
#include <QDateTime>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTime>
#include <QTimeZone>

#include <functional>

namespace hubdesk {

// Idle seconds after which the heartbeat sets the user away.
inline constexpr quint32 AutoAwayAfter = 600;
// The heartbeat's "minute" is this many calls (its counter fires above 60).
inline constexpr int HeartbeatMinute = 61;
// Every this many such minutes while connected, the sponsor banner.
inline constexpr int BannerEveryMinutes = 15;
// What auto-away sends and shows after the user's name.
inline constexpr const char* AutoAwaySuffix = " is currently away from the computer.";

// Everything the heartbeat calls. Each may be left empty: that step then only counts. The
// main window fills the window's own and the buddies'; the composition root the later jobs.
struct HeartbeatHooks {
    // --- the window ---
    // The pointer's place on the screen; QCursor::pos when empty.
    std::function<QPoint()> cursorPos;
    // button.away drawn pressed (true) or up (false); a skin without it draws nothing.
    std::function<void(bool down)> drawAwayButton;
    // The clock label's text.
    std::function<void(const QString& text)> showClock;
    // The window's left edge, the screen's width, and moving the window sideways.
    std::function<int()> windowLeft;
    std::function<int()> screenWidth;
    std::function<void(int left)> moveWindowLeft;
    // The sliding sponsor banner.
    std::function<void()> showSponsorBanner;

    // --- buddies and presence ---
    // BroadcastStatus (kind, text): "away" with the message, "notaway" and "ping" with none.
    std::function<void(const QString& kind, const QString& text)> broadcastStatus;
    // One second off every online or connecting buddy's keepalive; a buddy whose count runs
    // out goes offline.
    std::function<void()> keepAliveTick;
    // Tells the presence service the user's own address.
    std::function<void()> startPresenceRefresh;
    // StartLogin: with an empty name while logged in, looks every buddy up again.
    std::function<void(const QString& buddyName)> startLogin;

    // --- later jobs ---
    std::function<void(bool manual)> startMailCheck;
    std::function<void()> checkReminders;
    // Whether the news are due by their own schedule, and the automatic news update.
    std::function<bool()> newsUpdateDue;
    std::function<void()> startAutoNewsUpdate;
};

// The clock's beats: internet time, a thousandth of the day counted from midnight one hour east
// of universal time. biasMinutes is local time's distance to universal time (local + bias =
// universal).
int InternetBeats(const QTime& local, int biasMinutes);
// "h:mmam/pm @beats", for example "3:07pm @671".
QString ClockText(const QTime& local, int biasMinutes);
// The bias of zone at the wall time given (daylight saving included).
int ZoneBiasMinutes(const QTimeZone& zone, const QDateTime& local);

class Heartbeat : public QObject {
    Q_OBJECT
public:
    explicit Heartbeat(QObject* parent = nullptr);

    HeartbeatHooks& Hooks() { return m_hooks; }
    // The zone whose bias the clock adds, read when the main window was created.
    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }
    const QTimeZone& timeZone() const { return m_zone; }

    // One call: the steps in their fixed order.
    void Timer2Timer();
    // The clock label from the current time (the platform clock).
    void UpdateClock();

private:
    void AutoAway();
    void KeepAlive();
    void MailCheck();
    void MinuteJobs();
    void PresenceRefresh();
    void BuddyCheck();
    void Dock();
    void News();

    HeartbeatHooks m_hooks;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    // The hour whose top has started the news update already.
    QDateTime m_topOfHourServed;
};

} // namespace hubdesk

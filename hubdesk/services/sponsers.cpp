/*
 * Drives a strip that slides in from above the screen, rests there through a series of texts and
 * slides out again. Showing it queues FormShow, which has NextAd take an entry of AdsList; a
 * usable entry starts an empty job, whose end calls AdReady, and that starts the timer. From then
 * on Timer1Timer moves the strip by m_step and counts the rest in m_counter. BannerIndex carries
 * the place in the list from one banner to the next. The entry decides only whether the strip
 * slides; its picture is not shown here.
 */
#include "sponsers.h"

#include "remoteupdate.h"

#include "common/newsparse.h"
#include "session/sessionstate.h"

#include "clock.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QTimer>

namespace hubdesk {

namespace {

// Returned by reference so that SetBannerPointerSource can replace it in place; an empty source
// means the real cursor.
PointerSource& Pointer()
{
    static PointerSource source;
    return source;
}

QPoint PointerPos()
{
    return Pointer() ? Pointer()() : QCursor::pos();
}

} // namespace

PointerSource SetBannerPointerSource(PointerSource source)
{
    return std::exchange(Pointer(), std::move(source));
}

// Division and remainder split the minutes: 125 gives "2 hours 5 minutes", 60 gives "1 hour 0
// minutes". Zero and negative values get the first text.
QString OnlineTimeText(int minutesOnline)
{
    if (minutesOnline < 1)
        return QStringLiteral("You are online less than 1 minute.");
    if (minutesOnline < 60)
        return QStringLiteral("You are online %1 minutes.").arg(minutesOnline);
    const int hours = minutesOnline / 60;
    const int minutes = minutesOnline % 60;
    return hours == 1 ? QStringLiteral("You are online %1 hour %2 minutes.").arg(hours).arg(minutes)
                      : QStringLiteral("You are online %1 hours %2 minutes.").arg(hours).arg(minutes);
}

QString MailWaitingText(int mailCount)
{
    if (mailCount == 0)
        return QStringLiteral("You have no mail");
    if (mailCount == 1)
        return QStringLiteral("You have (%1) mail waiting").arg(mailCount);
    return QStringLiteral("You have (%1) mail messages").arg(mailCount);
}

Tsponsers::Tsponsers(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                         | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("sponsers"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(229, 16);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0x80, 0, 0)); // maroon
    setPalette(palette);

    Panel1 = new QLabel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setTextFormat(Qt::PlainText);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setAutoFillBackground(true);
    QPalette panel = Panel1->palette();
    panel.setColor(QPalette::Window, Qt::black);
    panel.setColor(QPalette::WindowText, Qt::yellow);
    Panel1->setPalette(panel);
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(8);
    Panel1->setFont(font);
    // Aligned to the bottom, two pixels taller than the window.
    Panel1->setGeometry(0, height() - 18, 229, 18);
    // Without tracking, moves arrive only while a mouse button is held, and the event filter would
    // miss a pointer passing over.
    Panel1->setMouseTracking(true);
    Panel1->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setInterval(5);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 1024;
    move(screenWidth - width() - 80, -height());
    m_top = -height();
}

// Timer1Timer reckons from m_top, not from the widget's y(), so both have to change together.
void Tsponsers::setTop(int top)
{
    m_top = top;
    move(x(), top);
}

void Tsponsers::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Queued, so that FormShow, which may close the banner, runs from the event loop after show()
    // has returned.
    QMetaObject::invokeMethod(this, [this] { FormShow(); }, Qt::QueuedConnection);
}

void Tsponsers::FormShow()
{
    if (PointerPos().y() < height()) {
        // The pointer is in the strip the banner would slide into.
        close();
        return;
    }
    NextAd();
    Panel1->setText(QLocale::c().toString(platform::Now().date(), QStringLiteral("dddd MMMM d, yyyy")));
    // A banner with nothing to show does not wait above the screen for ever.
    if (!m_sliding)
        close();
}

void Tsponsers::NextAd()
{
    if (AdsList.isEmpty())
        return;
    // The index outlives the banner and the list may have shrunk since: with 3 entries, an index
    // of 3 starts again at 0.
    if (BannerIndex >= AdsList.size())
        BannerIndex = 0;
    const AdEntry entry = ParseAdEntry(AdsList.at(BannerIndex));
    if (!entry.picture.isEmpty() && !entry.third.isEmpty()) {
        m_sliding = true;
        auto* job = new TGetAdThread;
        connect(job, &platform::WorkerJob::finished, this, [this] { AdReady(); });
        job->bindTo(this);
        job->setFreeOnTerminate(true);
        job->start();
    }
    // An entry without a picture or third field is passed over too, so the next banner does not
    // meet it again.
    ++BannerIndex;
}

void Tsponsers::AdReady()
{
    m_step = 1;
    m_arrived = false;
    m_counter = 0;
    Timer1->start();
}

void Tsponsers::Timer1Timer()
{
    if (m_top < 0 && !m_arrived)
        m_step = 1;
    // Starting at -16, the strip reaches 0 after 16 ticks, and the next tick lands here. m_arrived
    // then keeps the test above from pushing it down again on its way out.
    if (m_top == 0 && !m_arrived) {
        m_step = 0;
        m_arrived = true;
    }
    if (m_step == 0)
        ++m_counter;
    // At 5 ms a tick the rest lasts about 4.5 seconds, with a new text every 225 ticks. Once
    // m_step is -1 the counter stays at 0, so no text changes during the slide out.
    if (m_counter > 900) {
        m_step = -1;
        m_counter = 0;
    }
    if (m_counter == 225)
        Panel1->setText(OnlineTimeText(MinutesOnline));
    if (m_counter == 450)
        Panel1->setText(QStringLiteral("Time: ")
                        + QLocale::c().toString(platform::Now().time(), QStringLiteral("h:mm ap")));
    if (m_counter == 675)
        Panel1->setText(MailWaitingText(MailCount));
    // True at -17, one tick after the strip is fully out of sight at -16.
    if (m_step == -1 && m_top < -height()) {
        setTop(-height());
        Timer1->stop();
        close();
        return;
    }
    setTop(m_top + m_step);
}

bool Tsponsers::eventFilter(QObject* watched, QEvent* event)
{
    // The pointer over the banner keeps it resting and starts its texts again.
    if (watched == Panel1 && event->type() == QEvent::MouseMove)
        m_counter = 0;
    return QWidget::eventFilter(watched, event);
}

Tsponsers* ShowSponsorBanner(QWidget* owner)
{
    // Noted before show(), which might change the active window.
    QWidget* active = QApplication::activeWindow();
    auto* banner = new Tsponsers(owner);
    banner->show();
    if (active && active != banner)
        active->activateWindow();
    return banner;
}

} // namespace hubdesk

/*
 * Builds a small frameless window that shows a buddy's away text, with one repeating timer as its
 * control flow. Prepare fills in and places the window without showing it. Each tick then tests
 * whether the pointer lies in the buddy panel and either shows the window or hides it and stops
 * the timer. Cancel and loss of activation end the cycle early. The stored buddy name is cleared
 * when a tick finds the pointer outside or the window deactivates, while Cancel leaves it as it
 * is.
 */
#include "awayhint.h"

#include "folders.h"

#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QTimer>

namespace hubdesk {

TAwayMessageHint::TAwayMessageHint(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("AwayMessageHint"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(185, 145);
    setAutoFillBackground(true);
    QPalette olive = palette();
    olive.setColor(QPalette::Window, QColor(0x80, 0x80, 0x00));
    setPalette(olive);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(4, 4, 16, 16);
    QPixmap icon;
    if (icon.load(orvik::FindIgnoringCase(orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("assets/images/orvik.png")))))
        Image1->setPixmap(icon.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    buddy = new QLabel(this);
    buddy->setObjectName(QStringLiteral("buddy"));
    buddy->setTextFormat(Qt::PlainText);
    buddy->setGeometry(24, 4, 157, 16);
    QPalette yellow = buddy->palette();
    yellow.setColor(QPalette::WindowText, Qt::yellow);
    buddy->setPalette(yellow);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // With the fixed height of 145 the panel starts at y = 24, just below the icon and name row,
    // which ends at y = 20.
    Panel1->setGeometry(0, height() - 121, width(), 121);
    Panel1->setAutoFillBackground(true);
    QPalette tip = Panel1->palette();
    tip.setColor(QPalette::Window, tip.color(QPalette::ToolTipBase));
    tip.setColor(QPalette::WindowText, tip.color(QPalette::ToolTipText));
    Panel1->setPalette(tip);
    awaymessage = new QLabel(Panel1);
    awaymessage->setObjectName(QStringLiteral("awaymessage"));
    awaymessage->setTextFormat(Qt::PlainText);
    awaymessage->setWordWrap(true);
    awaymessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    awaymessage->setGeometry(8, 8, Panel1->width() - 16, Panel1->height() - 16);

    Timer1 = new QTimer(this);
    Timer1->setInterval(AwayHintTimerMs);
    connect(Timer1, &QTimer::timeout, this, &TAwayMessageHint::Timer1Timer);
    m_cursor = [] { return QCursor::pos(); };
}

void TAwayMessageHint::Prepare(const QString& caption, const QString& awayText, QPoint topLeft)
{
    buddy->setText(caption);
    awaymessage->setText(awayText);
    move(topLeft);
    // Starting a running timer restarts it, so the wait counts from the latest call.
    Timer1->start();
}

void TAwayMessageHint::Cancel()
{
    Timer1->stop();
    if (isVisible())
        hide();
}

void TAwayMessageHint::Timer1Timer()
{
    // The guarded pointer reads as null once the panel is destroyed or if none was set. Both count
    // as the pointer being outside, which ends the cycle.
    const QWidget* panel = m_panel.data();
    const bool inside = panel && panel->isVisible()
                        && panel->rect().contains(panel->mapFromGlobal(m_cursor()));
    if (!inside) {
        m_buddyName.clear();
        if (isVisible())
            hide();
        Timer1->stop();
        return;
    }
    // The timer keeps running after the show, because later ticks must notice when the pointer
    // leaves.
    if (!isVisible())
        show();
}

void TAwayMessageHint::FormDeactivate()
{
    m_buddyName.clear();
    Timer1->stop();
    hide();
}

void TAwayMessageHint::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        FormDeactivate();
    QWidget::changeEvent(event);
}

} // namespace hubdesk

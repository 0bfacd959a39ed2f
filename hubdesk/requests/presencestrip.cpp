/*
 * Tells in a bar at the top of the primary screen which buddies came online or that one went
 * offline. The label's text doubles as the state: ShowPresenceStrip passes it to
 * PresenceStripText, which joins a new name to the names already there. Each call restarts the
 * timer, so arrivals in quick succession gather in one line until a tick clears the label and
 * hides the bar.
 */
#include "presencestrip.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace hubdesk {

QString LowerAsciiLetters(const QString& text)
{
    QString out = text;
    // Adding 32 turns a capital into its small letter, as in A (65) to a (97). Accented capitals
    // fall outside the range and stay as they are.
    for (QChar& c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

QString PresenceStripText(const QString& shown, const QString& name, bool online)
{
    // An offline notice replaces whatever was shown, including a list of names.
    if (!online)
        return name + QStringLiteral(" is offline");
    // After "Ann is online", Bob gives "ann, bob are online"; Cid then matches the plural form and
    // gives "ann, bob, cid are online". An empty or offline text matches neither, so the list
    // starts afresh.
    qsizetype p = shown.indexOf(QStringLiteral(" is online"));
    if (p < 0)
        p = shown.indexOf(QStringLiteral(" are online"));
    if (p < 0)
        return name + QStringLiteral(" is online");
    return LowerAsciiLetters(shown.left(p) + QStringLiteral(", ") + name + QStringLiteral(" are online"));
}

TForm13::TForm13(QWidget* owner)
    // A tool-tip window: top-most, no taskbar button, never activated by being shown.
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                         | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("Form13"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(187, PresenceStripHeight);
    setAutoFillBackground(true);
    Panel1 = new QLabel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setTextFormat(Qt::PlainText);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameShape(QFrame::Box);
    Panel1->setLineWidth(1);
    Panel1->setGeometry(rect());
    Timer1 = new QTimer(this);
    Timer1->setInterval(PresenceStripShowMs);
    connect(Timer1, &QTimer::timeout, this, &TForm13::Timer1Timer);
    Timer1->start();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::yellow);
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);
}

QString TForm13::Text() const
{
    return Panel1->text();
}

QColor TForm13::Colour() const
{
    return palette().color(QPalette::Window);
}

void TForm13::ShowPresenceStrip(const QString& name, bool online)
{
    // Has to be worked out before setText below, as it builds on the text still in the label.
    const QString text = PresenceStripText(Panel1->text(), name, online);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, online ? QColor(Qt::yellow) : QColor(Qt::white));
    setPalette(palette);
    Panel1->setText(text);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 800, 600);
    // A burst of names at log-in would run off the screen: the strip stops at its width, the
    // text is kept.
    const int width = int(qMin<qint64>(qint64(text.size()) * PresenceStripCharWidth, area.width()));
    // Twenty characters give 120 pixels; 400 would give 2400 and are held to 1920 on a screen of
    // that width.
    resize(width, PresenceStripHeight);
    Panel1->setGeometry(rect());
    move(area.x() + area.width() / 2 - width / 2, area.y());

    Timer1->stop();
    Timer1->start();

    // Shown without activation: the window the user works in keeps the focus.
    const QPointer<QWidget> active = QApplication::activeWindow();
    show();
    raise();
    // Hands activation back only if showing the strip took it away. The guarded pointer is null if
    // that window has gone meanwhile.
    if (active && active != this && !active->isActiveWindow())
        active->activateWindow();
}

void TForm13::Timer1Timer()
{
    // With the label emptied, the next arrival begins a new list instead of joining the old names.
    Panel1->clear();
    hide();
}

} // namespace hubdesk

/*
 * Shows one message in a frameless window and lets the user drag it by nearly its whole surface.
 * The constructor lays out fixed-size widgets, and the first real show fills in the text and plays
 * the sound. A left press goes through HitTest; outside the button corner it starts a move, by the
 * window system if possible and otherwise through the press, move and release handlers, which
 * share m_dragging and m_dragOffset. The button closes the window, and an accepted close emits
 * closed().
 */
#include "unit1.h"

#include "folders.h"
#include "sound.h"
#include "windowhelpers.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace pager {
namespace {

constexpr int kWidth = 440;
constexpr int kHeight = 94;
// The corner that keeps the usual hit-test answer, measured from the top-left.
constexpr int kCornerLeft = 352;
// Both bounds are inclusive and the corner reaches to the window's edges, so it takes in the
// button at (359, 65) and a margin around it.
constexpr int kCornerTop = 59;

const QColor kOlive(0x80, 0x80, 0x00);

// A small pager with a lit screen, at the size of the picture box.
QPixmap PagerPicture()
{
    QPixmap pixmap(68, 33);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRoundedRect(QRectF(1, 2, 66, 30), 6, 6);
    p.fillPath(body, QColor(0x40, 0x40, 0x48));
    p.fillRect(QRectF(7, 7, 40, 16), QColor(0x9c, 0xd0, 0x6c));
    p.setPen(QPen(QColor(0x30, 0x50, 0x20), 1.5));
    // Two lines of mock text on the screen: the first runs from x 10 to 40 at y 12, the second
    // stops at x 30 at y 18.
    for (int row = 0; row < 2; ++row)
        p.drawLine(QPointF(10, 12 + row * 6), QPointF(40 - row * 10, 12 + row * 6));
    p.setPen(Qt::NoPen);
    p.setBrush(kOlive);
    p.drawEllipse(QRectF(52, 9, 8, 8));
    p.setBrush(QColor(0xd0, 0xd0, 0xd0));
    p.drawEllipse(QRectF(52, 19, 8, 8));
    return pixmap;
}

} // namespace

std::optional<PagerMessage> ParseCommandLine(const QStringList& arguments)
{
    // The first argument is the program's name, so a sender needs at least two entries.
    if (arguments.size() < 2 || arguments.at(1).isEmpty())
        return std::nullopt;
    // value(2) gives an empty string when there is no third argument, where at(2) would be out of
    // range.
    return PagerMessage{arguments.at(1), arguments.value(2)};
}

QString PagerSoundFile()
{
    return orvik::FindIgnoringCase(orvik::JoinPath(orvik::GetExeDir(), "assets/pager/pager.wav"));
}

TForm1::TForm1(const PagerMessage& message, QWidget* parent)
    : QWidget(parent)
    , m_message(message)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    platform::MakeToolWindow(this);
    platform::SetTopMost(this, true);
    setFixedSize(kWidth, kHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(PagerPicture());
    Image1->setGeometry(8, 9, 68, 33);

    Label2 = new QLabel(this);
    Label2->setObjectName("Label2");
    Label2->setTextFormat(Qt::PlainText); // the sender and the text come from outside
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setGeometry(104, 16, 321, 49);

    SpeedButton1 = new QPushButton(QStringLiteral("&OK"), this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setGeometry(359, 65, 74, 22);
    // The button takes no keyboard focus, so it is pressed with the mouse or its shortcut.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    QPalette buttonPalette = SpeedButton1->palette();
    buttonPalette.setColor(QPalette::ButtonText, Qt::black);
    SpeedButton1->setPalette(buttonPalette);
    connect(SpeedButton1, &QPushButton::clicked, this, &TForm1::SpeedButton1Click);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // On a 1920x1080 screen at the origin this gives (740, 493).
        move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
    }
}

HitArea TForm1::HitTest(const QPoint& pos)
{
    if (pos.y() >= kCornerTop && pos.x() >= kCornerLeft)
        return HitArea::Client;
    return HitArea::Caption;
}

// The text is set here rather than in the constructor, so Label2 is empty until the window is
// shown.
void TForm1::FormShow()
{
    // The line break stands where the message has its carriage return.
    Label2->setText(QStringLiteral("Message from: ") + m_message.sender + '\n' + m_message.text);
    platform::PlayWav(PagerSoundFile(), false);
}

void TForm1::SpeedButton1Click()
{
    close();
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, as when a minimized window returns; they must
    // not replay the sound.
    if (!event->spontaneous())
        FormShow();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // A refused close leaves the window open, so the signal that ends the program is held back.
    if (event->isAccepted())
        emit closed();
}

void TForm1::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter p(this);
    // The olive frame, 2 pixels wide, around the whole window.
    p.setPen(QPen(kOlive, 2));
    p.setBrush(Qt::NoBrush);
    // The pen is centered on the rectangle's edge, so an inset of 1 puts the whole stroke inside:
    // columns 0 and 1 on the left, 438 and 439 on the right.
    p.drawRect(QRectF(1, 1, kWidth - 2, kHeight - 2));
}

void TForm1::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || HitTest(event->position().toPoint()) != HitArea::Caption) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The window manager moves the window where it can; otherwise we follow the mouse.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    m_dragging = true;
    // The distance from the window's corner to the mouse stays constant. With the frame at (500,
    // 300) and a press at (600, 350) it is (100, 50); a move to (630, 370) puts the window at
    // (530, 320).
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TForm1::mouseMoveEvent(QMouseEvent* event)
{
    // The held button is checked as well, so a release that never reached this window does not
    // leave it following the mouse.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
    else
        QWidget::mouseMoveEvent(event);
}

void TForm1::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton)
        m_dragging = false;
    else
        QWidget::mouseReleaseEvent(event);
}

} // namespace pager

/*
 * Draws the buddy list's status icons in code, with no image files. Each icon is composed from a
 * few shapes: a shaded figure, a pair of figures, a clock badge and a blocked sign. The first
 * request draws the whole set into a static array, and later requests just index it. An index
 * outside the set gives a null image, which DrawBuddyIcon skips.
 */
#include "buddyicons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace hubdesk {
namespace {

struct Tone {
    QColor light; // top of the figure
    QColor dark;  // bottom of the figure
    QColor edge;  // outline
};

// Head and shoulders in a 16-pixel box, scaled and moved as the caller sets up the painter.
void drawPerson(QPainter& p, const Tone& tone)
{
    // Runs over the full height of the box, so head and shoulders share one continuous shading.
    QLinearGradient fill(0, 1, 0, 16);
    fill.setColorAt(0, tone.light);
    fill.setColorAt(1, tone.dark);
    p.setPen(QPen(tone.edge, 1.0));
    p.setBrush(fill);

    QPainterPath body;
    body.moveTo(2.5, 15.5);
    body.lineTo(2.5, 13.0);
    body.cubicTo(2.5, 9.8, 5.0, 8.6, 8.0, 8.6);
    body.cubicTo(11.0, 8.6, 13.5, 9.8, 13.5, 13.0);
    body.lineTo(13.5, 15.5);
    body.closeSubpath();
    p.drawPath(body);
    p.drawEllipse(QPointF(8.0, 4.6), 3.3, 3.3);
}

void drawClockBadge(QPainter& p)
{
    // Radius 3.7 plus half the outline's width reaches 11.8 + 3.7 + 0.5 = 16.0, the very edge of
    // the box.
    const QPointF centre(11.8, 11.8);
    p.setPen(QPen(QColor(0x40, 0x30, 0x00), 1.0));
    p.setBrush(QColor(0xFF, 0xFF, 0xF0));
    p.drawEllipse(centre, 3.7, 3.7);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.1, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, centre + QPointF(0, -2.4));
    p.drawLine(centre, centre + QPointF(1.9, 0));
}

// The red "no entry" ring with its bar; the inside stays clear.
void drawBlockedSign(QPainter& p, qreal width)
{
    const QColor red(0xFF, 0x22, 0x22);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(red, width));
    // Half the pen lies outside the circle, so this keeps the outer edge at 7.2 for any width: 2.2
    // gives a radius of 6.1.
    const qreal r = 7.2 - width / 2;
    p.drawEllipse(QPointF(8, 8), r, r);
    p.setPen(QPen(red, width, Qt::SolidLine, Qt::FlatCap));
    // 0.7071 is the sine and cosine of 45 degrees, so the bar's ends lie on the ring's centre
    // line; for radius 6.1 it runs from about 3.7 to 12.3 on both axes.
    const qreal d = r * 0.7071;
    p.drawLine(QPointF(8 - d, 8 - d), QPointF(8 + d, 8 + d));
}

// Draws the back figure first so that the front one covers part of it. Each save and restore pair
// keeps the second shift from adding to the first, and leaves the painter unscaled for a sign
// drawn on top.
void drawPair(QPainter& p, const Tone& back, const Tone& front)
{
    p.save();
    p.translate(-1.0, -0.5);
    p.scale(0.78, 0.78);
    drawPerson(p, back);
    p.restore();
    p.save();
    p.translate(4.0, 3.6);
    p.scale(0.78, 0.78);
    drawPerson(p, front);
    p.restore();
}

const Tone Green{QColor(0x9C, 0xFF, 0x8C), QColor(0x12, 0xB0, 0x12), QColor(0x05, 0x55, 0x05)};
const Tone Grey{QColor(0xC8, 0xC8, 0xC8), QColor(0x70, 0x70, 0x70), QColor(0x38, 0x38, 0x38)};
const Tone Yellow{QColor(0xFF, 0xF4, 0x9A), QColor(0xE0, 0xB0, 0x00), QColor(0x6A, 0x50, 0x00)};
const Tone Blue{QColor(0xB8, 0xD8, 0xFF), QColor(0x3C, 0x7C, 0xD8), QColor(0x14, 0x34, 0x70)};
const Tone White{QColor(0xFF, 0xFF, 0xFF), QColor(0xB8, 0xC4, 0xD0), QColor(0x40, 0x48, 0x58)};

QImage drawIcon(int index)
{
    QImage image(BuddyIconSize, BuddyIconSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before drawing.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case IconOnline:
        drawPerson(p, Green);
        break;
    case IconOffline:
        drawPerson(p, Grey);
        break;
    case IconAway:
        drawPerson(p, Yellow);
        drawClockBadge(p);
        break;
    case IconBlocked:
        drawBlockedSign(p, 2.2);
        break;
    case IconGroup:
        drawPair(p, Blue, White);
        break;
    case IconBlockedGroup:
        drawPair(p, Grey, Grey);
        drawBlockedSign(p, 2.0);
        break;
    default:
        break;
    }
    return image;
}

} // namespace

const QImage& BuddyIconImage(int index)
{
    // Drawn once and kept until the program ends, so the returned reference stays valid and
    // callers need no copy.
    static const std::array<QImage, BuddyIconCount> icons = [] {
        std::array<QImage, BuddyIconCount> all;
        for (int i = 0; i < BuddyIconCount; ++i)
            all[size_t(i)] = drawIcon(i);
        return all;
    }();
    static const QImage none;
    return index >= 0 && index < BuddyIconCount ? icons[size_t(index)] : none;
}

void DrawBuddyIcon(QPainter& painter, QPoint topLeft, int index)
{
    const QImage& icon = BuddyIconImage(index);
    if (!icon.isNull())
        painter.drawImage(topLeft, icon);
}

} // namespace hubdesk

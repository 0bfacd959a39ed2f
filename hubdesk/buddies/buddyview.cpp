#include "buddyview.h"

#include "buddyicons.h"
#include "buddymodel.h"

#include "session/sessionstate.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace hubdesk {

QColor ToQColor(TColor color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

TColor BuddyRowColor(const Tbuddy& entry)
{
    TColor color = entry.Online ? clLime : clGray;
    if (entry.Away)
        color = clYellow;
    if (entry.IsGroup && !entry.Online)
        color = clWhite;
    if (entry.Blocked)
        color = clRed;
    return color;
}

QList<int> BuddyRowIcons(const Tbuddy& entry)
{
    if (entry.Online) {
        QList<int> icons;
        if (!entry.Away && !entry.Blocked)
            icons << IconOnline;
        if (entry.Away)
            icons << IconAway;
        if (entry.Blocked)
            icons << IconBlocked;
        return icons;
    }
    if (entry.IsGroup)
        return {entry.Blocked ? IconBlockedGroup : IconGroup};
    return {entry.Blocked ? IconBlocked : IconOffline};
}

QFont BuddyRowFont(const QString& name, int pointSize, quint8 style)
{
    QFont font;
    // The system font of the rows is a small bitmap face with a 13-pixel line, which the rows'
    // hit ranges tile; of the faces here, DejaVu Sans has that line at this size.
    font.setFamilies({name, QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    // Points as the screen of 96 pixels per inch has them, so rows keep their height on any
    // screen and in the offscreen image.
    font.setPixelSize(std::max(1, int(pointSize * 96.0 / 72.0 + 0.5)));
    // Solid pixels in the row's own colour, as the bitmap face drew them.
    font.setStyleStrategy(QFont::NoAntialias);
    font.setBold(style & fsBold);
    font.setItalic(style & fsItalic);
    font.setUnderline(style & fsUnderline);
    font.setStrikeOut(style & fsStrikeOut);
    return font;
}

int DragScrollTop(int top, int delta, int imageHeight, int viewHeight)
{
    top += delta;
    if (top < 0)
        top = 0;
    if (top + viewHeight > imageHeight)
        top = imageHeight - viewHeight;
    if (imageHeight < viewHeight)
        top = 0;
    return top;
}

BuddyView::BuddyView(BuddyModel& model, QImage* image, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_image(image ? image : &m_ownImage)
{
    setObjectName(QStringLiteral("frCanvas1"));
    resize(BuddyViewDefaultWidth, BuddyViewDefaultHeight);
    setMouseTracking(true);
    // The right button is the buddy menu's, not a context menu of the window behind.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (!image) {
        m_ownImage = QImage(1, 1, QImage::Format_RGB32);
        m_ownImage.fill(Qt::black);
    }
}

void BuddyView::AttachToModel()
{
    m_model.callbacks().repaint = [this] { ScheduleRefresh(); };
    m_model.callbacks().clearSelection = [this] { ClearSelection(); };
}

const BuddyView::RowFont& BuddyView::FontFor(const QString& name, int size, quint8 style)
{
    // Every row has the same font: it is made once, not once per row of a long list.
    const QString key = QStringLiteral("%1/%2/%3").arg(name).arg(size).arg(style);
    auto found = m_fonts.find(key);
    if (found == m_fonts.end()) {
        const QFont font = BuddyRowFont(name, size, style);
        found = m_fonts.insert(key, RowFont{font, QFontMetrics(font)});
    }
    return *found;
}

void BuddyView::WriteName(QPainter& painter, const Tbuddy& entry, bool underline)
{
    const quint8 style = entry.FontStyle | (underline ? quint8(fsUnderline) : quint8(0));
    const RowFont& row = FontFor(entry.FontName, entry.FontSize, style);
    const QFontMetrics& metrics = row.metrics;
    if (painter.font() != row.font)
        painter.setFont(row.font);
    // The name is written on its own black ground, so writing it again without the
    // underline takes the underline away.
    const int height = std::max<int>(entry.LineHeight, metrics.height());
    painter.fillRect(QRect(entry.TextLeft, entry.TextTop, m_image->width() - entry.TextLeft, height),
                     Qt::black);
    painter.setPen(ToQColor(entry.TextColor));
    painter.drawText(QPoint(entry.TextLeft, entry.TextTop + metrics.ascent()), entry.Name);
}

void BuddyView::PaintEntry(QPainter* painter, Tbuddy& entry, int y, int lineHeight)
{
    // One string shared by every row rather than a copy each.
    static const QString fontName = QLatin1String(BuddyFontName);
    entry.TextLeft = 0;
    entry.TextTop = y + 5;
    entry.FontName = fontName;
    entry.FontSize = BuddyFontSize;
    entry.FontStyle = 0;
    if (!entry.Online)
        entry.Address.clear();
    entry.TextColor = BuddyRowColor(entry);
    if (painter)
        for (int icon : BuddyRowIcons(entry))
            DrawBuddyIcon(*painter, QPoint(entry.TextLeft, entry.TextTop + 1), icon);
    entry.LineHeight = qint16(lineHeight);
    entry.TextTop += 2;
    entry.TextLeft += 16;
    if (painter)
        WriteName(*painter, entry, false);
}

namespace {

// The entries in painted order: online first, then the offline ones and the groups.
template <typename F>
void ForEachRow(const FriendsListBox& list, F&& row)
{
    int y = -2;
    for (bool onlinePass : {true, false}) {
        for (int i = 0; i <= list.lastBuddyIndex(); ++i) {
            Tbuddy& entry = *list.at(i);
            if (entry.Online != onlinePass)
                continue;
            row(entry, y);
            y += BuddyRowHeight;
        }
    }
}

} // namespace

int BuddyView::RowLineHeight()
{
    return FontFor(QLatin1String(BuddyFontName), BuddyFontSize, 0).metrics.height();
}

int BuddyView::BandHeight() const
{
    // Room for the visible part and as much again above and below it.
    return std::max(BuddyBandRows * BuddyRowHeight, 3 * height());
}

int BuddyView::ListHeight() const
{
    return m_banded ? m_listHeight : m_image->height();
}

void BuddyView::PaintBand(int top)
{
    const int bandHeight = m_banded ? BandHeight() : m_listHeight;
    m_bandTop = top;
    if (m_image->size() != QSize(BuddyImageWidth, bandHeight) || m_image->format() != QImage::Format_RGB32)
        *m_image = QImage(BuddyImageWidth, bandHeight, QImage::Format_RGB32);
    m_image->fill(Qt::black);
    QPainter painter(m_image);
    painter.translate(0, -top);
    const int bottom = top + bandHeight;
    const int lineHeight = RowLineHeight();
    ForEachRow(m_model.FriendsList(), [&](Tbuddy& entry, int y) {
        if (y + BuddyRowHeight + 2 > top && y < bottom)
            PaintEntry(&painter, entry, y, lineHeight);
    });
    // The row under the pointer keeps its underline where the band moved to.
    for (const QString& name : std::as_const(m_underlined))
        if (Tbuddy* entry = m_model.FindBuddy(name))
            WriteName(painter, *entry, true);
}

void BuddyView::PaintBuddyList()
{
    // The window is closing: its image is gone.
    if (m_image->isNull())
        return;
    const FriendsListBox& list = m_model.FriendsList();
    const int count = list.count();
    // The global is 16 bits wide; walks over the list use the list's own count.
    LastBuddyIndex = qint16(std::min(count - 1, int(std::numeric_limits<qint16>::max())));
    m_underlined.clear();
    m_banded = false;
    m_bandTop = 0;

    if (count == 0) {
        *m_image = QImage(BuddyImageWidth, std::max(height(), 1), QImage::Format_RGB32);
        m_image->fill(Qt::black);
        QPainter painter(m_image);
        const QFont font = BuddyRowFont(QLatin1String(BuddyFontName), BuddyFontSize, 0);
        painter.setFont(font);
        painter.setPen(ToQColor(clYellow));
        painter.drawText(QPoint(5, 5 + QFontMetrics(font).ascent()), NoBuddiesText);
        BuddyScrollTop = 0;
        m_listHeight = m_image->height();
        return;
    }

    // Every row is placed (its fields are read by hit-testing and the view's users); only the
    // rows of the band are drawn.
    m_listHeight = BuddyRowHeight * count + 2;
    m_banded = m_listHeight > BandHeight();
    if (!m_banded) {
        PaintBand(0);
        return;
    }
    const int lineHeight = RowLineHeight();
    ForEachRow(list, [&](Tbuddy& entry, int y) { PaintEntry(nullptr, entry, y, lineHeight); });
    PaintBand(BandTopAround(BuddyScrollTop));
}

int BuddyView::BandTopAround(int scrollTop) const
{
    const int top = scrollTop - (BandHeight() - height()) / 2;
    return std::clamp(top, 0, std::max(m_listHeight - BandHeight(), 0));
}

void BuddyView::CoverVisibleRows()
{
    if (!m_banded || m_image->isNull())
        return;
    const int from = std::max(int(BuddyScrollTop), 0);
    const int to = std::min(int(BuddyScrollTop) + height(), m_listHeight);
    if (from >= to || (from >= m_bandTop && to <= m_bandTop + m_image->height()))
        return;
    PaintBand(BandTopAround(BuddyScrollTop));
}

void BuddyView::ShowBuddyView(int top)
{
    Q_UNUSED(top); // the paint copies from BuddyScrollTop, which every caller passes
    if (m_image->isNull())
        return;
    update();
}

void BuddyView::RefreshBuddyList()
{
    m_refreshPending = false;
    PaintBuddyList();
    ShowBuddyView(BuddyScrollTop);
}

void BuddyView::ScheduleRefresh()
{
    const int count = m_model.FriendsList().count();
    LastBuddyIndex = qint16(std::min(count - 1, int(std::numeric_limits<qint16>::max())));
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &BuddyView::EnsurePainted, Qt::QueuedConnection);
}

void BuddyView::EnsurePainted()
{
    if (m_refreshPending)
        RefreshBuddyList();
}

void BuddyView::ClearSelection()
{
    SelectedBuddy = nullptr;
}

// frCanvas1Paint: the window-sized part of the image from BuddyScrollTop. What lies beyond the
// image (an offset past the end of a shortened list) stays black.
void BuddyView::paintEvent(QPaintEvent*)
{
    if (m_refreshPending) {
        m_refreshPending = false;
        PaintBuddyList();
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image->isNull())
        return;
    CoverVisibleRows();
    const QWidget* main = window();
    const QRect source(0, BuddyScrollTop - BandTop(), main->width(), main->height());
    painter.drawImage(QPoint(0, 0), *m_image, source);
}

bool BuddyView::OnRow(const Tbuddy& entry, int yy) const
{
    return entry.TextTop - 3 < yy && yy <= entry.TextTop + entry.LineHeight + 5;
}

Tbuddy* BuddyView::BuddyAt(int y)
{
    EnsurePainted();
    const int yy = y + BuddyScrollTop;
    const FriendsListBox& list = m_model.FriendsList();
    Tbuddy* found = nullptr;
    for (int i = 0; i <= list.lastBuddyIndex(); ++i)
        if (OnRow(*list.at(i), yy))
            found = list.at(i);
    return found;
}

void BuddyView::CancelAwayHint()
{
    if (m_extensions.AwayHint)
        m_extensions.AwayHint->Cancel();
}

void BuddyView::frCanvas1MouseMove(QPoint pos, int globalY)
{
    EnsurePainted();
    const FriendsListBox& list = m_model.FriendsList();
    if (list.isEmpty() || m_image->isNull())
        return;
    if (m_extensions.ShowQuickTip)
        m_extensions.ShowQuickTip(QStringLiteral("qtip1006"));

    const int y = pos.y();
    if (BuddyDragging
        && (std::abs(pos.x() - DownPoint.x()) > 2 || std::abs(y - DownPoint.y()) > 2)) {
        const int imageHeight = ListHeight();
        const int viewHeight = height();
        BuddyScrollTop = DragScrollTop(BuddyScrollTop, LastMouseY - y, imageHeight, viewHeight);
        if (BuddyScrollTop != 0 && BuddyScrollTop != imageHeight - viewHeight)
            PlaySoundNo(2);
        ShowBuddyView(BuddyScrollTop);
    }
    LastMouseY = y;

    // The painter works in the list's lines; rows outside the band are clipped away.
    QPainter painter(m_image);
    painter.translate(0, -BandTop());
    if (SelectedBuddy) {
        WriteName(painter, *SelectedBuddy, false);
        m_underlined.removeAll(SelectedBuddy->Name);
    }

    const int yy = y + BuddyScrollTop;
    SelectedBuddyName.clear();
    for (int i = 0; i <= list.lastBuddyIndex(); ++i) {
        Tbuddy* entry = list.at(i);
        if (!OnRow(*entry, yy))
            continue;
        WriteName(painter, *entry, true);
        if (!m_underlined.contains(entry->Name))
            m_underlined << entry->Name;
        if (AwayHintPopup* hint = m_extensions.AwayHint) {
            if (entry->Away) {
                if (hint->BuddyName() != entry->Name) {
                    hint->SetBuddyName(entry->Name);
                    if (!BuddyDragging) {
                        const QPoint place(window()->x() - hint->Width() - 4, globalY - 15);
                        hint->Prepare(entry->Name + QStringLiteral("'s message"), entry->AwayText, place);
                    }
                }
            } else {
                hint->SetBuddyName(QString());
                hint->Cancel();
            }
        }
        SelectedBuddy = entry;
        SelectedBuddyName = entry->Name;
    }
    painter.end();
    ShowBuddyView(BuddyScrollTop);
}

void BuddyView::frCanvas1MouseDown(QPoint pos)
{
    EnsurePainted();
    DownPoint = pos;
    BuddyDragging = true;
    CancelAwayHint();
}

QPoint BuddyView::MenuPlace(int y) const
{
    // To the left of the main window, which sits at the right screen edge.
    const QWidget* main = window();
    const int viewTop = main == this ? 0 : mapTo(main, QPoint(0, 0)).y();
    return QPoint(main->x() - BuddyMenuWidth, main->y() + y + viewTop + 32);
}

void BuddyView::frCanvas1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                 Qt::MouseButtons held, QPoint pos)
{
    BuddyDragging = false;
    if (modifiers == Qt::ShiftModifier && held == Qt::NoButton && pos.x() > 14) {
        if (SelectedBuddy)
            QGuiApplication::clipboard()->setText(SelectedBuddy->Address);
        return;
    }
    if (std::abs(pos.x() - DownPoint.x()) < 3 && std::abs(pos.y() - DownPoint.y()) < 3
        && button == Qt::RightButton)
        emit menuRequested(MenuPlace(pos.y()));
}

void BuddyView::frCanvas1DblClick()
{
    BuddyDragging = false;
    if (SelectedBuddy)
        emit sendENoteRequested();
}

void BuddyView::mousePressEvent(QMouseEvent* event)
{
    frCanvas1MouseDown(event->position().toPoint());
}

void BuddyView::mouseMoveEvent(QMouseEvent* event)
{
    frCanvas1MouseMove(event->position().toPoint(), int(event->globalPosition().y()));
}

void BuddyView::mouseReleaseEvent(QMouseEvent* event)
{
    frCanvas1MouseUp(event->button(), event->modifiers(), event->buttons(), event->position().toPoint());
}

// The second press of a double click: the double click, then the press as any other.
void BuddyView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        frCanvas1DblClick();
    frCanvas1MouseDown(event->position().toPoint());
}

} // namespace hubdesk

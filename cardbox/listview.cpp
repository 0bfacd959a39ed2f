/*
 * Shows one table of cards through two Qt views stacked in one widget: an icon view for styles 0
 * to 2 and a tree view for style 3. Both views share the model and the icon view's selection
 * model, so rows and selection carry over when the style changes. A card's path, image index and
 * sort key lie in roles of its first cell, beside the text. One event filter watches both views
 * and turns their mouse and key events into signals, and a resize into a new fit of the columns.
 */
#include "listview.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <iterator>
#include <numeric>

namespace cardbox {

// Drawn on a 16-unit square scaled by s, so both icon sizes the styles use get a sharp pixmap. At
// size 32, s is 2 and the card's left edge falls on pixel 2. Any index but 1 gives the plain card.
QIcon CardImage(int index)
{
    QIcon icon;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size / 16.0;
        // A card with a head and shoulders; the marked one is lit yellow.
        p.setPen(QPen(QColor(0x40, 0x40, 0x60), s));
        p.setBrush(index == 1 ? QColor(0xff, 0xe0, 0x40) : QColor(0xf4, 0xf4, 0xf8));
        p.drawRoundedRect(QRectF(1 * s, 3 * s, 14 * s, 10 * s), 1.5 * s, 1.5 * s);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x30, 0x60, 0xa0));
        p.drawEllipse(QRectF(3 * s, 5 * s, 4 * s, 4 * s));
        // Qt counts pie angles in sixteenths of a degree, so 180 * 16 draws the upper half of the
        // circle, with its flat edge at 12 * s.
        p.drawPie(QRectF(2 * s, 9 * s, 6 * s, 6 * s), 0, 180 * 16);
        p.setPen(QPen(QColor(0x60, 0x60, 0x70), s));
        p.drawLine(QPointF(9 * s, 6.5 * s), QPointF(13.5 * s, 6.5 * s));
        p.drawLine(QPointF(9 * s, 9.5 * s), QPointF(13.5 * s, 9.5 * s));
        icon.addPixmap(pixmap);
    }
    return icon;
}

TListView::TListView(QWidget* parent)
    : QStackedWidget(parent)
    , m_model(new QStandardItemModel(0, ColumnCount, this))
    , m_iconView(new QListView)
    , m_detailView(new QTreeView)
{
    m_model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("E-Mail"),
                                        QStringLiteral("Home Phone"), QStringLiteral("Business Phone")});
    m_model->setSortRole(SortKeyRole);
    m_iconView->setModel(m_model);
    m_detailView->setModel(m_model);
    // Must follow both setModel() calls: setModel() gives a view a fresh selection model, which
    // would undo the sharing.
    m_detailView->setSelectionModel(m_iconView->selectionModel());
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_iconView),
                                    static_cast<QAbstractItemView*>(m_detailView)}) {
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // selectedRows() reports only rows selected in full, so a click in the icon view, which
        // shows one column, has to select the other cells too.
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Cards leave by our own file drag, not the view's.
        view->setDragEnabled(false);
        // Mouse events and resizes arrive at the viewport but keys at the view itself, so the
        // filter is needed on both.
        view->viewport()->installEventFilter(this);
        view->installEventFilter(this);
        addWidget(view);
    }
    // Set explicitly, since IconMode would otherwise make the icons movable and switch dragging
    // back on.
    m_iconView->setMovement(QListView::Static);
    m_iconView->setResizeMode(QListView::Adjust);
    m_detailView->setRootIsDecorated(false);
    m_detailView->setItemsExpandable(false);
    m_detailView->setAllColumnsShowFocus(true);
    // The columns are fitted to the view's width (FitColumns), so they end exactly at its edge.
    m_detailView->header()->setStretchLastSection(false);
    // Needs the header labels set above, because the headings give the columns' minimum widths.
    FitColumns();
    setViewStyle(0);
}

QItemSelectionModel* TListView::selectionModel() const
{
    return m_iconView->selectionModel();
}

QAbstractItemView* TListView::currentView() const
{
    return m_style == 3 ? static_cast<QAbstractItemView*>(m_detailView)
                        : static_cast<QAbstractItemView*>(m_iconView);
}

int TListView::count() const
{
    return m_model->rowCount();
}

QModelIndex TListView::entry(int row) const
{
    return m_model->index(row, NameColumn);
}

// Only the row of the index counts, so any cell of an entry will do. An invalid index reads as an
// empty string.
QString TListView::text(const QModelIndex& entry, Column column) const
{
    return m_model->index(entry.row(), column).data(Qt::DisplayRole).toString();
}

QString TListView::cardPath(const QModelIndex& entry) const
{
    return m_model->index(entry.row(), NameColumn).data(CardPathRole).toString();
}

int TListView::imageIndex(const QModelIndex& entry) const
{
    return m_model->index(entry.row(), NameColumn).data(ImageIndexRole).toInt();
}

// The number and the icon are written together: imageIndex() reads the one and the views draw the
// other.
void TListView::setImageIndex(const QModelIndex& entry, int index)
{
    const QModelIndex cell = m_model->index(entry.row(), NameColumn);
    m_model->setData(cell, index, ImageIndexRole);
    m_model->setData(cell, CardImage(index), Qt::DecorationRole);
}

QModelIndexList TListView::selectedEntries() const
{
    // The selection model lists rows by its own ranges, not from the top, hence the sort.
    QModelIndexList rows = selectionModel()->selectedRows(NameColumn);
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return rows;
}

void TListView::clear()
{
    // Removing the rows keeps the columns and their headings, which the model's own clear() would
    // drop.
    m_model->removeRows(0, m_model->rowCount());
}

// Compares the SortKeyRole data with case, so ignoring case depends on the stored keys. A row
// added later is not moved into place until the next call.
void TListView::sortEntries()
{
    m_model->sort(NameColumn, Qt::AscendingOrder);
}

void TListView::setViewStyle(int style)
{
    // A number out of range takes the nearest style: -1 becomes 0 and 7 becomes 3.
    m_style = std::clamp(style, 0, 3);
    switch (m_style) {
    case 0: // large icons in rows
        m_iconView->setViewMode(QListView::IconMode);
        m_iconView->setIconSize(QSize(32, 32));
        m_iconView->setFlow(QListView::LeftToRight);
        m_iconView->setGridSize(QSize(96, 64));
        break;
    case 1: // small icons in rows
        m_iconView->setViewMode(QListView::ListMode);
        m_iconView->setIconSize(QSize(16, 16));
        m_iconView->setFlow(QListView::LeftToRight);
        m_iconView->setGridSize(QSize(150, 20));
        break;
    case 2: // small icons in columns
        m_iconView->setViewMode(QListView::ListMode);
        m_iconView->setIconSize(QSize(16, 16));
        m_iconView->setFlow(QListView::TopToBottom);
        // An empty size turns the grid off; without this the grid of style 0 or 1 would stay.
        m_iconView->setGridSize(QSize());
        break;
    default:
        break;
    }
    m_iconView->setWrapping(m_style != 3);
    // Asked before the switch, since a view loses the focus when it is hidden. If the list had no
    // focus, none is taken from another widget.
    const bool focus = hasFocusInside();
    setCurrentWidget(currentView());
    if (focus)
        currentView()->setFocus();
}

void TListView::FitColumns()
{
    // The details columns' own widths. In a narrower view the widest column gives way first
    // (the e-mail, then it and the name), none below its heading, so the phone columns stay
    // whole on screen as long as they can. A wider view widens the last column.
    static constexpr int widths[ColumnCount] = {130, 190, 100, 100};
    const int available = m_detailView->viewport()->width();
    QHeaderView* header = m_detailView->header();
    const int padding = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 6;
    int fitted[ColumnCount];
    int minimum[ColumnCount];
    for (int c = 0; c < ColumnCount; ++c) {
        const QString heading = m_model->headerData(c, Qt::Horizontal).toString();
        minimum[c] = header->fontMetrics().horizontalAdvance(heading) + padding;
        fitted[c] = widths[c];
    }
    int over = std::accumulate(std::begin(fitted), std::end(fitted), 0) - available;
    // The preferred widths add up to 520. With 400 available, 120 must go: the e-mail column drops
    // from 190 to 130, then it and the name column shrink in turn to 100 each, if their headings
    // allow it.
    while (over > 0) {
        int widest = -1;
        for (int c = 0; c < ColumnCount; ++c)
            if (fitted[c] > minimum[c] && (widest < 0 || fitted[c] > fitted[widest]))
                widest = c;
        // With no column left above its minimum the columns stay wider than the view.
        if (widest < 0)
            break;
        --fitted[widest];
        --over;
    }
    // Here over is negative, so subtracting it widens the column: with 600 available it is -80 and
    // the last column grows from 100 to 180.
    if (over < 0)
        fitted[ColumnCount - 1] -= over;
    for (int c = 0; c < ColumnCount; ++c)
        header->resizeSection(c, fitted[c]);
}

bool TListView::hasFocusInside() const
{
    return m_iconView->hasFocus() || m_detailView->hasFocus();
}

// Runs before the view handles the event, so a slot on mousePressed still sees the selection from
// before the press. The event pointer is good only during the signal, so slots must be connected
// directly and must not keep it.
bool TListView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (watched == currentView()->viewport())
            emit mousePressed(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseMove:
        if (watched == currentView()->viewport())
            emit mouseMoved(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseButtonRelease:
        if (watched == currentView()->viewport())
            emit mouseReleased(static_cast<QMouseEvent*>(event));
        break;
    // Queued so that the slots run after the view is done with the double click, and may open a
    // dialog or change the list.
    case QEvent::MouseButtonDblClick:
        if (watched == currentView()->viewport())
            QMetaObject::invokeMethod(this, &TListView::entryDoubleClicked, Qt::QueuedConnection);
        break;
    case QEvent::Resize:
        if (watched == m_detailView->viewport())
            FitColumns();
        break;
    // A held key sends repeated releases marked as auto-repeat; skipping them gives one signal for
    // each real release.
    case QEvent::KeyRelease:
        if (watched == currentView() &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
            !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            emit deleteKeyReleased();
        break;
    default:
        break;
    }
    return QStackedWidget::eventFilter(watched, event);
}

} // namespace cardbox

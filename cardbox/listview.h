#pragma once
// The card list: one model shown in the list view's four styles (large icons, small icons,
// list, details), with one selection whichever style shows it.
#include <QModelIndex>
#include <QStackedWidget>

class QAbstractItemView;
class QItemSelectionModel;
class QListView;
class QMouseEvent;
class QStandardItemModel;
class QTreeView;

namespace cardbox {

class TListView : public QStackedWidget {
    Q_OBJECT
public:
    // Kept behind the columns of an entry's first cell.
    enum Role { CardPathRole = Qt::UserRole + 1, DisplayNameRole, ImageIndexRole, SortKeyRole };
    enum Column { NameColumn, EmailColumn, HomePhoneColumn, BusinessPhoneColumn, ColumnCount };

    explicit TListView(QWidget* parent = nullptr);

    QStandardItemModel* model() const { return m_model; }
    QItemSelectionModel* selectionModel() const;
    QListView* iconView() const { return m_iconView; }
    QTreeView* detailView() const { return m_detailView; }
    // The view that shows the list in the current style.
    QAbstractItemView* currentView() const;

    int count() const;
    // The entry of a row (its first cell).
    QModelIndex entry(int row) const;
    QString text(const QModelIndex& entry, Column column = NameColumn) const;
    QString cardPath(const QModelIndex& entry) const;
    int imageIndex(const QModelIndex& entry) const;
    void setImageIndex(const QModelIndex& entry, int index);
    // The selected entries from the top.
    QModelIndexList selectedEntries() const;
    void clear();
    // Sorted by the shown name, without regard to case.
    void sortEntries();

    // 0 large icons, 1 small icons, 2 list, 3 details.
    int viewStyle() const { return m_style; }
    void setViewStyle(int style);
    bool hasFocusInside() const;

signals:
    void mousePressed(QMouseEvent* event);
    void mouseMoved(QMouseEvent* event);
    void mouseReleased(QMouseEvent* event);
    void entryDoubleClicked();
    void deleteKeyReleased();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sizes the details columns to the view's width.
    void FitColumns();

    QStandardItemModel* m_model;
    QListView* m_iconView;
    QTreeView* m_detailView;
    int m_style = 0;
};

// The list's two pictures: 0 a card, 1 a card the name search marked.
QIcon CardImage(int index);

} // namespace cardbox

#pragma once
// The address book window: groups (sub-folders of the book folder) in a tree, their cards in a
// list, a name search, the toolbar's actions, vCard import by drop and cards dragged out.
#include "card.h"
#include "listview.h"

#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QPoint>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform {
class WindowEndpoint;
}

namespace cardbox {

class TForm3;
struct VCard;

// The window's title, which is also the key that keeps one book window running.
inline const QString BookTitle = QStringLiteral("Orvik - Address Book");
// The settings section of the view.
inline const QString ViewSection = QStringLiteral("cardbox");

// "mailto:" + the addresses, each followed by "; " when several are given. Inside an address
// the characters that would start a query, a fragment or an escape are encoded, so a card adds
// no header fields; blanks are encoded too.
QString MailtoUrl(const QStringList& addresses, bool several);

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // FormCreate.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QString BookFolder;
    QString CurrentGroup;
    bool ShowFirstNamesFirst = false;
    int ViewStyleIndex = 0;
    QPersistentModelIndex SearchMark;
    // Draws the number of an unnamed vCard's file (0..999999).
    std::function<int()> DrawNumber;

    QMenu* File1;
    QAction* Exit1;
    QMenu* View1;
    QAction* GroupList1;
    QAction* ShowFirstNamesFirst1;
    QAction* LargeIcon1;
    QAction* SmallIcon1;
    QAction* List1;
    QAction* Details1;
    QToolButton* SpeedButton1; // New &Group
    QToolButton* SpeedButton2; // &Add Contact
    QToolButton* SpeedButton3; // &Delete
    QToolButton* SpeedButton6; // &Send Mail
    QToolButton* SpeedButton5; // &Edit Contact
    QToolButton* SpeedButton7; // &Views
    QTreeWidget* TreeView1;
    QSplitter* Splitter1;
    QLineEdit* Edit1;          // name search
    QToolButton* SpeedButton4; // group tree shown
    TListView* ListView1;
    QLabel* StatusPanel1;
    QLabel* StatusPanel2;
    TForm3* Form3;

    QTreeWidgetItem* RootNode() const;

    void LoadGroups();
    void ListGroup(const QString& group);
    // Adds an entry (none given) or updates the given one; the entry.
    QPersistentModelIndex SetCardListItem(const QPersistentModelIndex& entry, const CardSummary& card);
    void AddCardFromFile(const QString& path);
    void SaveViewSettings();
    void ImportVCard(const QString& file);
    void DeleteGroupFolder(const QString& folder);
    void DragSelectedCards();
    // Files dropped on the window: the vCards among them are imported.
    void FilesDropped(const QStringList& paths);

    void TreeView1Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void SpeedButton4Click();
    void Edit1Change(const QString& text);
    void SetViewStyle(int style);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormShow();
    // Writes the cards of a dropped file and lists them, asking once before any replaces the
    // data of a contact already in the folder; a contact the file holds several times gets its
    // last card, and the user is told. A card that cannot be written leaves the others
    // written, and one message names both.
    void ImportCards(const QString& file, const QList<VCard>& cards);
    void ListView1MouseDown(QMouseEvent* event);
    void ListView1MouseMove(QMouseEvent* event);
    void ListView1MouseUp(QMouseEvent* event);
    void UpdateStatus();
    QString SelectedGroup() const;
    bool OpenEditor(const QString& mode, const QString& path, const QPersistentModelIndex& entry);
    void ApplyViewStyle(int style);

    std::unique_ptr<platform::WindowEndpoint> m_endpoint;
    QPoint m_pressPoint;
    bool m_listing = false;
    bool m_dragging = false;
    bool m_shown = false;
};

} // namespace cardbox

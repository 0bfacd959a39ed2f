#pragma once
// The Guide: a tall side window at the right screen edge with one tree of everything the user
// can open (the categories of Channels.ini, the Favorites, the Programs, the stored eNotes by
// sender, the news headlines and the reminders). Opening an entry opens its page, program,
// note or reminder; while the Guide is shown, the web-browser windows fill the rest of the
// screen beside it.
#include "guidehooks.h"
#include "guidestore.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace hubdesk {

// A title-bar button showing a glyph of the Marlett symbol font: "r" close, "6" a triangle
// down, "5" a triangle up. The glyph letter is its state.
class MarlettButton : public QToolButton {
    Q_OBJECT
public:
    explicit MarlettButton(const QString& glyph, QWidget* parent = nullptr);
    QString glyph() const { return m_glyph; }
    void setGlyph(const QString& glyph);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_glyph;
};

// What an entry holds besides its label.
inline constexpr int KindRole = Qt::UserRole;      // GuideKind
inline constexpr int PathRole = Qt::UserRole + 1;  // folder, file, eNote file name
inline constexpr int TaskRole = Qt::UserRole + 2;  // a reminder's id

// The Guide's width when it is made, and its sizing band at the left edge.
inline constexpr int GuideWidth = 472;
inline constexpr int SizingBand = 5;
// Whether a point (x in screen coordinates) lies in the sizing band of a Guide whose left edge
// is at left.
bool InSizingBand(int x, int left);

class TForm5 : public QWidget {
    Q_OBJECT
public:
    // owner is the main window.
    explicit TForm5(QWidget* owner = nullptr);
    ~TForm5() override;

    // --- components ---
    QFrame* Panel2 = nullptr;
    QLabel* Caption = nullptr;
    MarlettButton* ActiveButton1 = nullptr;
    MarlettButton* ActiveButton2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Add1 = nullptr;
    QAction* Delete1 = nullptr;
    QLabel* Label1 = nullptr;
    QList<QIcon> ImageList1;

    QTreeWidgetItem* ENotesNode = nullptr;
    QTreeWidgetItem* ProgramsNode = nullptr;
    QTreeWidgetItem* FavoritesNode = nullptr;
    QTreeWidgetItem* NewsNode = nullptr;
    QTreeWidgetItem* RemindersNode = nullptr;
    // Lower-cased sender name -> its node under eNotes.
    QHash<QString, QTreeWidgetItem*> ENoteSenderNodes;

    GuideHooks& hooks() { return m_hooks; }
    // The Create wizard for a page (url, name); the main window's wiring sets it.
    std::function<void(const QString& url, const QString& name)> CreateWizard;
    bool Locked() const;

    // --- building the tree ---
    void ClearGuideTree();
    void LoadCategories();
    // At sign-on: ClearGuideTree, LoadCategories, then the reminders and the news sources.
    void BuildGuideTree();
    void LoadENoteSenders();
    void LoadSenderNotes(const QString& sender);
    void LoadFavoritesFolder(QTreeWidgetItem* node, const QString& folder);
    void LoadProgramsFolder(QTreeWidgetItem* node, const QString& folder);
    void LoadHeadlines(const QString& sourceName, QTreeWidgetItem* node);
    // Lists one stored eNote under its sender (the filing as a favorite is AddENoteToGuide's).
    QTreeWidgetItem* ListENote(const QString& sender, const QString& date, const QString& message,
                               const QString& link, const QString& fileName, bool force);

    // --- what other capabilities add ---
    // A reminder's entry under the Reminders category; null without that category.
    QTreeWidgetItem* AddReminderEntry(const QString& caption, const QString& taskId);
    void RemoveReminderEntry(const QString& taskId);
    // The News category's children become these sources (kind 6).
    void SetNewsSources(const QStringList& names);

    // --- operations ---
    void DockBrowserWindows(int mode);
    void DeleteFavorite(QTreeWidgetItem* node);
    // Writes a shortcut; with a parent, a new file is listed under it.
    void CreateUrlShortcut(QTreeWidgetItem* parentNode, const QString& name, const QString& url,
                           const QString& keyword, const QString& folder);
    void AddBrowserPage(int mode);

    // Shows the Guide at the right screen edge, active.
    void ShowGuide();
    // button.guide: closes a visible Guide, else shows it.
    void ToggleGuide();

    // --- the tree's handlers ---
    void TreeView1Click();
    // Answers whether the key was handled.
    bool TreeView1KeyDown(int key);
    void DeleteSelected();
    void PopupMenu1Popup();
    void ActiveButton2Click();

    static int KindOf(const QTreeWidgetItem* node);
    static QString PathOf(const QTreeWidgetItem* node);
    QTreeWidgetItem* Selected() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateComponents();
    void LoadImages();
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& label, int kind,
                             const QString& path = QString());
    void SetKind(QTreeWidgetItem* node, int kind);
    void FormShow();
    void FormClose();
    void HideUnlessLocked();
    void SetChannelCaption(const QString& text);
    void SelectUnderMouse(QPoint viewportPos);
    bool StartSizing(QPoint globalPos);

    GuideHooks m_hooks;
    bool m_sizing = false;
    int m_sizeRight = 0;
    int m_sizeGrab = 0;
};

// The Guide while it exists.
extern TForm5* Form5;

// Sorts a node's children (the top level for null) by label, ignoring case.
void SortGuideChildren(QTreeWidget* tree, QTreeWidgetItem* node);

// Files an arriving or stored eNote: a note whose link holds "://" becomes a favorite in
// Favorites/From Orvik®/<sender> (only for a sender that is a valid user name), and the note
// is listed under its sender in the Guide when the Guide lists senders. The eNote store calls
// it with force false for every arriving note. Returns the sender's node, or null.
QTreeWidgetItem* AddENoteToGuide(const QString& sender, const QString& date, const QString& message,
                                 const QString& link, const QString& fileName, bool force = false);

} // namespace hubdesk

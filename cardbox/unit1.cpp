/*
 * Runs the main window of an address book whose groups are sub-folders of BookFolder and whose
 * contacts are card files inside them. The constructor builds and wires the widgets; the first
 * show then reads the saved view settings, fills the group tree and lists the cards. Clicking a
 * tree node relists through ListGroup, and cards listed from disk, edited or newly imported reach
 * the list through SetCardListItem. While m_listing is set, that method leaves out sorting and the
 * status update, which the outermost caller does once at the end. CurrentGroup, set by ListGroup,
 * decides which folder receives dropped vCards.
 */
#include "unit1.h"

#include "unit2.h"
#include "unit3.h"
#include "vcard.h"

#include "filedrag.h"
#include "folders.h"
#include "inifile.h"
#include "appsetup.h"
#include "messagebox.h"
#include "rendezvous.h"
#include "shellopen.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QScreen>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

namespace cardbox {

namespace {

const QString kHubdeskIni = QStringLiteral("hubdesk.ini");
// The window's width when created, and the group tree's first width beside the list.
constexpr int BookWidth = 552;
constexpr int GroupTreeWidth = 124;

// Tree nodes sort by their text without regard to case, as the book's folders are named.
class GroupNode : public QTreeWidgetItem {
public:
    GroupNode(QTreeWidgetItem* parent, const QString& text) : QTreeWidgetItem(parent, {text}) {}
    // QTreeWidget calls this when it orders siblings, so nodes added while sorting is enabled land
    // in place: "alpha" comes before "Beta", which a plain code-unit comparison would reverse.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
    }
};

// The tree's group picture: a folder.
QIcon GroupImage()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x80, 0x60, 0x10), 1));
    p.setBrush(QColor(0xf0, 0xc8, 0x50));
    // The half-pixel coordinates put the centre of the 1-pixel pen in the middle of a pixel, so
    // with antialiasing the outline stays sharp instead of spreading over two pixels.
    p.drawRect(QRectF(1.5, 4.5, 13, 9));
    p.drawRect(QRectF(1.5, 2.5, 5, 2));
    return QIcon(pixmap);
}

// Percent-encodes the characters that would end or split the address part of a mailto URL, plus
// spaces and control characters; the rest, including letters from U+00A0 up, passes unchanged. For
// example "a b?" becomes "a%20b%3F".
QString EncodeAddress(const QString& address)
{
    QString out;
    for (const QChar c : address) {
        const ushort u = c.unicode();
        if (c == u'?' || c == u'&' || c == u'#' || c == u'%' || c == u' ' || u < 0x20 || u == 0x7f ||
            (u >= 0x80 && u < 0xa0)) {
            // A character from 0x80 to 0x9f takes two UTF-8 bytes, so U+0085 becomes "%C2%85". The
            // uchar cast keeps such bytes from turning negative, and the padding writes a tab as
            // "%09" instead of "%9".
            const QByteArray utf8 = QString(c).toUtf8();
            for (const char b : utf8)
                out += u'%' + QString::number(uchar(b), 16).toUpper().rightJustified(2, u'0');
        } else {
            out += c;
        }
    }
    return out;
}

QString ApplicationTitle()
{
    return platform::ApplicationTitle();
}

} // namespace

QString MailtoUrl(const QStringList& addresses, bool several)
{
    QString url = QStringLiteral("mailto:");
    if (!several)
        return url + EncodeAddress(addresses.value(0));
    for (const QString& address : addresses)
        url += EncodeAddress(address) + QStringLiteral(";%20");
    return url;
}

// Builds the widgets first and connects them afterwards. Settings, groups and cards are not read
// here but in FormShow, at the first show, which relies on BookFolder having been set at the end
// of this constructor.
TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(BookTitle);
    // Yields 0 to 999999. ImportCards hands this function on to VCardTargets, so the source of the
    // numbers can be exchanged without touching the import.
    DrawNumber = [] { return int(QRandomGenerator::global()->bounded(1000000)); };

    File1 = menuBar()->addMenu(QStringLiteral("&File"));
    Exit1 = File1->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    View1 = menuBar()->addMenu(QStringLiteral("&View"));
    GroupList1 = View1->addAction(QStringLiteral("Gr&oup List"));
    GroupList1->setCheckable(true);
    ShowFirstNamesFirst1 = View1->addAction(QStringLiteral("Show &First Names First"));
    ShowFirstNamesFirst1->setCheckable(true);
    View1->addSeparator();
    auto* styles = new QActionGroup(this);
    LargeIcon1 = View1->addAction(QStringLiteral("Lar&ge Icon"));
    SmallIcon1 = View1->addAction(QStringLiteral("&Small Icon"));
    List1 = View1->addAction(QStringLiteral("&List"));
    Details1 = View1->addAction(QStringLiteral("&Details"));
    int styleIndex = 0;
    // The order of this list fixes the style numbers: 0 large icons, 1 small icons, 2 list, 3
    // details. ApplyViewStyle indexes its own list in the same order, and the number is what gets
    // saved, so both lists must change together.
    for (QAction* a : {LargeIcon1, SmallIcon1, List1, Details1}) {
        a->setCheckable(true);
        styles->addAction(a);
        // styleIndex is captured by value, so each action keeps its own number although the
        // variable goes on counting. The triggered signal is not emitted by setChecked, which lets
        // ApplyViewStyle tick an action without causing another save.
        connect(a, &QAction::triggered, this, [this, styleIndex] { SetViewStyle(styleIndex); });
        ++styleIndex;
    }

    auto* toolbar = addToolBar(QStringLiteral("Toolbar"));
    toolbar->setMovable(false);
    const auto button = [&](const QString& text, QStyle::StandardPixmap picture) {
        auto* b = new QToolButton;
        b->setText(text);
        b->setIcon(this->style()->standardIcon(picture));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        toolbar->addWidget(b);
        return b;
    };
    SpeedButton1 = button(QStringLiteral("New &Group"), QStyle::SP_FileDialogNewFolder);
    SpeedButton2 = button(QStringLiteral("&Add Contact"), QStyle::SP_FileIcon);
    SpeedButton3 = button(QStringLiteral("&Delete"), QStyle::SP_TrashIcon);
    SpeedButton6 = button(QStringLiteral("&Send Mail"), QStyle::SP_ArrowForward);
    SpeedButton5 = button(QStringLiteral("&Edit Contact"), QStyle::SP_FileDialogDetailedView);
    SpeedButton7 = button(QStringLiteral("&Views"), QStyle::SP_FileDialogListView);
    // Delete and Send Mail start disabled; TreeView1Click, SpeedButton1Click and ListView1MouseUp
    // change their state later.
    SpeedButton3->setEnabled(false);
    SpeedButton6->setEnabled(false);

    Splitter1 = new QSplitter;
    TreeView1 = new QTreeWidget;
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With sorting enabled, nodes that LoadGroups and SpeedButton1Click add go straight to their
    // sorted position through GroupNode's comparison.
    TreeView1->setSortingEnabled(true);
    // Less indent than the default: the tree's names get the room, beside the list's columns.
    TreeView1->setIndentation(12);
    TreeView1->sortByColumn(0, Qt::AscendingOrder);
    // This is the single top-level item and stands for the whole book. RootNode finds it as item
    // 0, and the group nodes are its children, so no other item may be put at the top level.
    auto* root = new QTreeWidgetItem(TreeView1, {QStringLiteral("Address Book")});
    root->setIcon(0, style()->standardIcon(QStyle::SP_DirHomeIcon));
    Splitter1->addWidget(TreeView1);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* searchBar = new QHBoxLayout;
    auto* searchLabel = new QLabel(QStringLiteral("Name Search:"));
    Edit1 = new QLineEdit;
    searchLabel->setBuddy(Edit1);
    SpeedButton4 = new QToolButton;
    SpeedButton4->setCheckable(true);
    SpeedButton4->setChecked(true);
    SpeedButton4->setIcon(this->style()->standardIcon(QStyle::SP_DirIcon));
    SpeedButton4->setToolTip(QStringLiteral("Group List"));
    searchBar->addWidget(searchLabel);
    searchBar->addWidget(Edit1, 1);
    searchBar->addWidget(SpeedButton4);
    rightLayout->addLayout(searchBar);
    ListView1 = new TListView;
    rightLayout->addWidget(ListView1, 1);
    Splitter1->addWidget(right);
    // The list's pane has stretch 1 and the tree keeps 0, so width gained by enlarging the window
    // goes to the list. The starting split is 124 for the tree and 552 - 124 = 428 for the list.
    Splitter1->setStretchFactor(1, 1);
    // The tree takes what its names need; the list keeps the rest for its columns.
    Splitter1->setSizes({GroupTreeWidth, BookWidth - GroupTreeWidth});
    setCentralWidget(Splitter1);

    StatusPanel1 = new QLabel;
    StatusPanel2 = new QLabel;
    statusBar()->addWidget(StatusPanel1, 1);
    statusBar()->addWidget(StatusPanel2, 1);

    // One dialog object serves each use of New Group; the window is its parent and frees it.
    Form3 = new TForm3(this);

    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    TreeView1->installEventFilter(this);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TForm1::SpeedButton5Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &TForm1::SpeedButton6Click);
    connect(SpeedButton7, &QToolButton::clicked, this, &TForm1::SpeedButton7Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm1::SpeedButton4Click);
    // SpeedButton4 holds the real state of the group list, and the menu item merely mirrors it.
    // Setting the button's check from code does not emit clicked, so the handler has to be called
    // here to show or hide the tree and save.
    connect(GroupList1, &QAction::triggered, this, [this] {
        SpeedButton4->setChecked(!SpeedButton4->isChecked());
        SpeedButton4Click();
    });
    // The button can change without the menu knowing, so the tick is brought up to date just
    // before the menu opens.
    connect(View1, &QMenu::aboutToShow, this,
            [this] { GroupList1->setChecked(SpeedButton4->isChecked()); });
    // Shown names are composed when an entry is filled, so a change of name order needs the
    // current group listed again.
    connect(ShowFirstNamesFirst1, &QAction::triggered, this, [this](bool checked) {
        ShowFirstNamesFirst = checked;
        TreeView1Click();
        SaveViewSettings();
    });
    connect(Edit1, &QLineEdit::textChanged, this, &TForm1::Edit1Change);
    connect(ListView1, &TListView::mousePressed, this, &TForm1::ListView1MouseDown);
    connect(ListView1, &TListView::mouseMoved, this, &TForm1::ListView1MouseMove);
    connect(ListView1, &TListView::mouseReleased, this, &TForm1::ListView1MouseUp);
    connect(ListView1, &TListView::entryDoubleClicked, this, &TForm1::SpeedButton5Click);
    connect(ListView1, &TListView::deleteKeyReleased, this, &TForm1::SpeedButton3Click);

    resize(BookWidth, 400);
    // Centres the window on the part of the primary screen that panels and task bars leave free.
    // Without a primary screen the window system's placement stands.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    TreeView1->setCurrentItem(root);
    BookFolder = BookFolderPath();
    // mkdir creates the last folder of the path alone, so its parent must already exist.
    QDir().mkdir(BookFolder);
    setAcceptDrops(true);

    m_endpoint = std::make_unique<platform::WindowEndpoint>(BookTitle, platform::RankWindow, this);
}

TForm1::~TForm1() = default;

QTreeWidgetItem* TForm1::RootNode() const
{
    return TreeView1->topLevelItem(0);
}

// Makes the Delete key work in the tree, where the list has its own deleteKeyReleased signal. It
// acts on release and skips auto-repeat, so holding the key down asks once. The event is then
// passed on, so the tree still handles it.
bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TreeView1 && event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && !key->isAutoRepeat())
            SpeedButton3Click();
    }
    return QMainWindow::eventFilter(watched, event);
}

// Show events come again when a hidden window reappears. m_shown limits the loading to the first
// one, so later shows keep the selection and the list as they are.
void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

// The order matters: the name order must be known before entries are filled, and the tree must
// hold its group nodes before ListGroup(QString()) walks them. Without saved values the tree is
// visible, first names do not lead and the style is 0.
void TForm1::FormShow()
{
    platform::SetApplicationTitle(BookTitle);
    const orvik::IniFile ini(kHubdeskIni);
    SpeedButton4->setChecked(ini.readInteger(ViewSection, QStringLiteral("GroupVisible"), 1) != 0);
    ShowFirstNamesFirst = ini.readInteger(ViewSection, QStringLiteral("ShowFirstnameFirst"), 0) != 0;
    ShowFirstNamesFirst1->setChecked(ShowFirstNamesFirst);
    // ApplyViewStyle is used instead of SetViewStyle, so reading the settings does not write them
    // back.
    ApplyViewStyle(ini.readInteger(ViewSection, QStringLiteral("ViewStyle"), 0));
    TreeView1->setVisible(SpeedButton4->isChecked());
    LoadGroups();
    ListGroup(QString());
    Edit1->setFocus();
}

// Rebuilds the group nodes from the folders on disk. It changes neither the list nor CurrentGroup,
// so the caller has to list the cards afterwards.
void TForm1::LoadGroups()
{
    QTreeWidgetItem* root = RootNode();
    // takeChildren detaches the nodes without freeing them, so they must be deleted here. The root
    // itself stays.
    qDeleteAll(root->takeChildren());
    const QFileInfoList entries =
        QDir(BookFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        if (!IsGroupFolderName(entry.fileName()))
            continue;
        auto* node = new GroupNode(root, entry.fileName());
        node->setIcon(0, GroupImage());
    }
    TreeView1->expandAll();
}

// Returns an empty string both for the root and for no current node; ListGroup takes that same
// value to mean the whole book.
QString TForm1::SelectedGroup() const
{
    QTreeWidgetItem* node = TreeView1->currentItem();
    if (!node || node == RootNode())
        return {};
    return node->text(0);
}

// Refills the list from disk. A group name lists that folder's cards; an empty name lists the
// book's \"\\\" group first and then the folder of each tree node. It calls itself for that first
// part, and m_listing keeps the inner call from sorting a half-filled list.
void TForm1::ListGroup(const QString& group)
{
    // Remembers whether this call set the flag. Just the outermost call clears it and sorts, so a
    // listing of 200 cards is sorted once instead of 200 times.
    const bool outer = !m_listing;
    m_listing = true;
    CurrentGroup = group;
    ListView1->clear();
    if (!group.isEmpty()) {
        const QDir folder(GroupFolder(BookFolder, group));
        for (const QFileInfo& file :
             folder.entryInfoList({QStringLiteral("*") + CardExtension}, QDir::Files | QDir::Hidden, QDir::Name))
            AddCardFromFile(file.filePath());
    } else {
        // The inner call also sets CurrentGroup, so after the whole book is listed it holds the
        // backslash and not the empty string. ImportCards then passes that value to GroupFolder
        // for dropped vCards.
        ListGroup(QStringLiteral("\\"));
        QTreeWidgetItem* root = RootNode();
        for (int i = 0; i < root->childCount(); ++i) {
            const QDir folder(GroupFolder(BookFolder, root->child(i)->text(0)));
            for (const QFileInfo& file :
                 folder.entryInfoList({QStringLiteral("*") + CardExtension}, QDir::Files | QDir::Hidden, QDir::Name))
                AddCardFromFile(file.filePath());
        }
    }
    if (outer) {
        m_listing = false;
        ListView1->sortEntries();
    }
    UpdateStatus();
}

void TForm1::UpdateStatus()
{
    QTreeWidgetItem* node = TreeView1->currentItem();
    StatusPanel1->setText(node ? node->text(0) : QString());
    StatusPanel2->setText(QString::number(ListView1->count()) + QStringLiteral(" contact(s)"));
}

// Writes a card into its row and returns the row's index. A valid entry is updated in place; an
// invalid one, such as a default-constructed index or one whose row has been removed, gets a new
// row at the end. OpenEditor's callback uses it for edits, AddCardFromFile and ImportCards for new
// entries.
QPersistentModelIndex TForm1::SetCardListItem(const QPersistentModelIndex& entry,
                                              const CardSummary& card)
{
    QStandardItemModel* model = ListView1->model();
    int row = entry.isValid() ? entry.row() : -1;
    if (row < 0) {
        QList<QStandardItem*> cells;
        for (int c = 0; c < TListView::ColumnCount; ++c)
            cells.append(new QStandardItem);
        model->appendRow(cells);
        row = model->rowCount() - 1;
    }
    const QString shown = ShownName(card.firstName, card.middleName, card.lastName, ShowFirstNamesFirst);
    QStandardItem* name = model->item(row, TListView::NameColumn);
    name->setText(shown);
    name->setData(shown.toLower(), TListView::SortKeyRole);
    // The row carries its file path, which cardPath hands back for editing, deleting and dragging,
    // so no separate table of paths has to be kept in step with the rows.
    name->setData(CleanCardPath(card.path), TListView::CardPathRole);
    name->setData(card.displayName, TListView::DisplayNameRole);
    model->item(row, TListView::EmailColumn)->setText(card.email);
    model->item(row, TListView::HomePhoneColumn)->setText(card.homePhone);
    model->item(row, TListView::BusinessPhoneColumn)->setText(card.businessPhone);
    QPersistentModelIndex result(model->index(row, TListView::NameColumn));
    ListView1->setImageIndex(result, 0);
    // A single change sorts and recounts at once. During a listing or an import this is left to
    // the caller that set m_listing.
    if (!m_listing) {
        ListView1->sortEntries();
        UpdateStatus();
    }
    return result;
}

void TForm1::AddCardFromFile(const QString& path)
{
    SetCardListItem(QPersistentModelIndex(), ReadCardSummary(path));
}

// Relists for the current node and sets the buttons to match. Delete is off for the root because
// the book itself is not a group that can be deleted. Code that calls setCurrentItem must call
// this or ListGroup itself, as that does not emit itemClicked.
void TForm1::TreeView1Click()
{
    QTreeWidgetItem* node = TreeView1->currentItem();
    SpeedButton6->setEnabled(node != nullptr);
    SpeedButton3->setEnabled(node != nullptr && node != RootNode());
    if (!node || node == RootNode())
        ListGroup(QString());
    else
        ListGroup(node->text(0));
}

void TForm1::SpeedButton1Click()
{
    Form3->exec();
    // The text left in the dialog decides what happens, not the result of exec: an empty name ends
    // the action without a message.
    const QString name = Form3->Edit1->text();
    if (name.isEmpty())
        return;
    // Only a name the book lists again as this one folder, inside the book.
    if (!IsValidGroupName(name)) {
        platform::MessageBox(QStringLiteral("\r\"") + name +
                                 QStringLiteral("\" cannot be a group name: it must not contain "
                                                "\".\", \"/\", \"\\\" or control characters, "
                                                "nor be \"Messages\"."),
                             ApplicationTitle(), platform::BoxKind::Warning,
                             platform::BoxButtons::Ok, this);
        return;
    }
    const QString folder = GroupFolder(BookFolder, name);
    // The result of mkdir is not used because it also fails for a folder that already exists.
    // Checking for the directory afterwards accepts that case, so naming an existing group simply
    // selects it.
    QDir().mkdir(folder);
    if (!QFileInfo(folder).isDir()) {
        platform::MessageBox(QStringLiteral("\rUnable to create directory ") + folder,
                             ApplicationTitle(), platform::BoxKind::Error,
                             platform::BoxButtons::Ok, this);
        return;
    }
    QTreeWidgetItem* root = RootNode();
    QTreeWidgetItem* node = nullptr;
    // Looks for a node of this name first, so that a group which already exists does not appear
    // twice in the tree.
    for (int i = 0; i < root->childCount() && !node; ++i)
        if (root->child(i)->text(0) == name)
            node = root->child(i);
    if (!node) {
        node = new GroupNode(root, name);
        node->setIcon(0, GroupImage());
    }
    TreeView1->setCurrentItem(node);
    TreeView1->expandAll();
    ListGroup(name);
    if (TreeView1->isVisible())
        TreeView1->setFocus();
    SpeedButton3->setEnabled(true);
}

// Runs the editor modally. It lives on the stack, and its callback may capture this because exec
// returns before either goes away. The path is a folder ending in a slash for ModeAdd and the
// card's own file for ModeEdit.
bool TForm1::OpenEditor(const QString& mode, const QString& path, const QPersistentModelIndex& entry)
{
    TForm2 editor(this);
    editor.EditorMode = mode;
    editor.CardPath = path;
    editor.CardListItem = entry;
    editor.SetCardListItem = [this](const QPersistentModelIndex& e, const CardSummary& card) {
        SetCardListItem(e, card);
    };
    return editor.exec() == QDialog::Accepted;
}

// The new card goes into the folder of the selected tree node. With no current node the root is
// selected first, so that the tree shows where the card belongs.
void TForm1::SpeedButton2Click()
{
    if (!TreeView1->currentItem())
        TreeView1->setCurrentItem(RootNode());
    const QString group = SelectedGroup();
    OpenEditor(ModeAdd, GroupFolder(BookFolder, group) + u'/', QPersistentModelIndex());
}

void TForm1::SpeedButton5Click()
{
    const QModelIndexList selected = ListView1->selectedEntries();
    if (selected.isEmpty())
        return;
    // The persistent index keeps pointing at the same entry while the editor is open, even if rows
    // move. Of several selected entries the first is edited.
    const QPersistentModelIndex entry(selected.first());
    OpenEditor(ModeEdit, ListView1->cardPath(entry), entry);
}

// Deletes a group or a contact, depending on which pane has the keyboard focus. This works for the
// toolbar button as well, because a click on a QToolButton does not take the focus by default.
// With the root focused neither part applies and nothing is deleted.
void TForm1::SpeedButton3Click()
{
    QTreeWidgetItem* node = TreeView1->currentItem();
    if (TreeView1->hasFocus() && node && node != RootNode()) {
        platform::MessageBeep();
        const QString text = QStringLiteral("\rDelete the '") + (node->text(0) + QStringLiteral(" Group")).toUpper() +
                             QStringLiteral("' permanently from your Address Book?");
        if (platform::MessageBox(text, ApplicationTitle(), platform::BoxKind::Confirmation,
                                 platform::BoxButtons::YesNo, this) != platform::BoxResult::Yes)
            return;
        DeleteGroupFolder(GroupFolder(BookFolder, node->text(0)));
        // Deleting the item also takes it out of the tree. The root then becomes current, and
        // TreeView1Click must run to replace the list of the deleted group with the whole book.
        delete node;
        TreeView1->setCurrentItem(RootNode());
        TreeView1Click();
        return;
    }
    const QModelIndexList selected = ListView1->selectedEntries();
    if (!ListView1->hasFocusInside() || selected.isEmpty())
        return;
    // The confirmation box runs its own event loop, so the entry is held persistently and checked
    // again before its row is removed.
    const QPersistentModelIndex entry(selected.first());
    const QString text = QStringLiteral("\rDelete '") + ListView1->text(entry) +
                         QStringLiteral("' permanently from your Address Book?");
    if (platform::MessageBox(text, ApplicationTitle(), platform::BoxKind::Confirmation,
                             platform::BoxButtons::YesNo, this) != platform::BoxResult::Yes)
        return;
    const QString path = ListView1->cardPath(entry);
    // A card that is still there was not deleted: say so and keep its entry.
    if (!QFile::remove(path) && QFileInfo::exists(path)) {
        platform::MessageBox(QStringLiteral("\rUnable to delete ") + path, ApplicationTitle(),
                             platform::BoxKind::Error, platform::BoxButtons::Ok, this);
        return;
    }
    if (entry.isValid())
        ListView1->model()->removeRow(entry.row());
    UpdateStatus();
}

void TForm1::DeleteGroupFolder(const QString& folder)
{
    // Only a real sub-folder directly below the book, and only its plain files: never through
    // a link, never anything above the book.
    const QFileInfo info(folder);
    // canonicalFilePath resolves links and relative parts, so two spellings of the book's path
    // compare equal. It returns an empty string for a missing path, but isDir has already ruled
    // that out for the folder.
    const bool direct = !info.isSymLink() && info.isDir() &&
                        IsValidGroupName(info.fileName()) &&
                        QFileInfo(info.absolutePath()).canonicalFilePath() ==
                            QFileInfo(BookFolder).canonicalFilePath();
    if (direct) {
        const QFileInfoList files = QDir(folder).entryInfoList(
            QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& file : files) {
            // These flags can also list links and special files. They are left in place, and rmdir
            // then fails because the folder is not empty, which leads to the message below.
            if (file.isSymLink() || !file.isFile())
                continue;
            if (!QFile::remove(file.filePath()))
                platform::MessageBox(QStringLiteral("\rUnable to delete ") + folder + u'/' + file.fileName(),
                                     ApplicationTitle(), platform::BoxKind::Error,
                                     platform::BoxButtons::Ok, this);
        }
    }
    // rmdir removes empty folders alone. A sub-folder, a skipped link or a file that could not be
    // deleted therefore keeps the group folder on disk and is reported.
    if (!direct || !QDir().rmdir(folder))
        platform::MessageBox(QStringLiteral("\rUnable to delete directory ") + folder,
                             ApplicationTitle(), platform::BoxKind::Error,
                             platform::BoxButtons::Ok, this);
}

void TForm1::SpeedButton6Click()
{
    const QModelIndexList selected = ListView1->selectedEntries();
    if (selected.isEmpty())
        return;
    QStringList addresses;
    if (selected.size() == 1) {
        addresses.append(ListView1->text(selected.first(), TListView::EmailColumn));
    } else {
        for (const QModelIndex& entry : selected) {
            const QString address = ListView1->text(entry, TListView::EmailColumn).trimmed();
            if (!address.isEmpty())
                addresses.append(address);
        }
    }
    platform::OpenUrl(MailtoUrl(addresses, selected.size() > 1), platform::UrlUse::Mail);
}

void TForm1::ApplyViewStyle(int style)
{
    ListView1->setViewStyle(style);
    // The style is read back from the list, so the ticked menu item matches what the list really
    // uses. The value must lie between 0 and 3 to index the actions.
    ViewStyleIndex = ListView1->viewStyle();
    const QList<QAction*> actions = {LargeIcon1, SmallIcon1, List1, Details1};
    actions[ViewStyleIndex]->setChecked(true);
}

void TForm1::SetViewStyle(int style)
{
    ApplyViewStyle(style);
    SaveViewSettings();
}

void TForm1::SpeedButton7Click()
{
    // Steps through the styles 0, 1, 2, 3 and back to 0.
    SetViewStyle(ViewStyleIndex >= 3 ? 0 : ViewStyleIndex + 1);
}

void TForm1::SpeedButton4Click()
{
    TreeView1->setVisible(SpeedButton4->isChecked());
    SaveViewSettings();
}

// Writes the three settings together, whichever of them changed. FormShow reads the same keys, so
// a renamed key must change in both places.
void TForm1::SaveViewSettings()
{
    ViewStyleIndex = ListView1->viewStyle();
    orvik::IniFile ini(kHubdeskIni);
    ini.writeString(ViewSection, QStringLiteral("GroupVisible"),
                    TreeView1->isHidden() ? QStringLiteral("0") : QStringLiteral("1"));
    ini.writeString(ViewSection, QStringLiteral("ShowFirstnameFirst"),
                    ShowFirstNamesFirst1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    ini.writeString(ViewSection, QStringLiteral("ViewStyle"), QString::number(ViewStyleIndex));
}

// Marks the first entry in list order whose shown name starts with the text, ignoring case.
// Picture 1 is the mark and 0 the normal one. If nothing matches, the previous mark stays; an
// empty text removes it.
void TForm1::Edit1Change(const QString& text)
{
    if (text.isEmpty()) {
        if (SearchMark.isValid())
            ListView1->setImageIndex(SearchMark, 0);
        return;
    }
    for (int row = 0; row < ListView1->count(); ++row) {
        const QModelIndex entry = ListView1->entry(row);
        if (!ListView1->text(entry).startsWith(text, Qt::CaseInsensitive))
            continue;
        // The old mark is removed before the new one is set. The other way round, typing a further
        // letter that still matches the same entry would leave it unmarked. SearchMark turns
        // invalid when its row is removed, hence the check.
        if (SearchMark.isValid())
            ListView1->setImageIndex(SearchMark, 0);
        ListView1->setImageIndex(entry, 1);
        SearchMark = QPersistentModelIndex(entry);
        return;
    }
}

void TForm1::ListView1MouseDown(QMouseEvent* event)
{
    // The starting point against which ListView1MouseMove measures the drag distance.
    m_pressPoint = event->position().toPoint();
}

void TForm1::ListView1MouseMove(QMouseEvent* event)
{
    // The comparison is with the full set of pressed buttons, so exactly one button, left or
    // right, starts a drag; both together do not.
    const Qt::MouseButtons buttons = event->buttons();
    if (m_dragging || (buttons != Qt::LeftButton && buttons != Qt::RightButton) ||
        event->modifiers() != Qt::NoModifier || ListView1->selectedEntries().isEmpty())
        return;
    const QPoint d = event->position().toPoint() - m_pressPoint;
    // A drag needs more than 10 pixels along one axis: 11 across starts it, while 10 across and 10
    // down does not. A slightly unsteady click therefore remains a click.
    if (qAbs(d.x()) > 10 || qAbs(d.y()) > 10)
        DragSelectedCards();
}

void TForm1::ListView1MouseUp(QMouseEvent*)
{
    const bool selected = !ListView1->selectedEntries().isEmpty();
    SpeedButton3->setEnabled(selected);
    SpeedButton6->setEnabled(selected);
}

// m_dragging keeps further mouse moves from starting a second drag while DragFiles is running.
// Both states are restored once it returns.
void TForm1::DragSelectedCards()
{
    QStringList paths;
    for (const QModelIndex& entry : ListView1->selectedEntries())
        paths.append(ListView1->cardPath(entry));
    // Our own cards dropped back on us are no vCards to import.
    m_dragging = true;
    setAcceptDrops(false);
    platform::DragFiles(this, paths);
    setAcceptDrops(true);
    m_dragging = false;
}

// Qt delivers move and drop events just when the enter event was accepted, so a drag with URLs is
// accepted here already. Whether they are local files is checked in dropEvent.
void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    event->acceptProposedAction();
    FilesDropped(paths);
}

void TForm1::FilesDropped(const QStringList& paths)
{
    for (const QString& path : paths)
        if (path.contains(QLatin1String(".vcf")))
            ImportVCard(path);
}

// Reads and checks one vCard file, then passes its cards to ImportCards. An unreadable, oversized
// or unsuitable file is refused as a whole, with a message, before anything is written.
void TForm1::ImportVCard(const QString& file)
{
    const auto refuse = [&](const QString& text) {
        platform::MessageBox(text, ApplicationTitle(), platform::BoxKind::Error,
                             platform::BoxButtons::Ok, this);
    };
    QFile in(file);
    QByteArray bytes;
    bool read = QFileInfo(file).isFile() && in.open(QIODevice::ReadOnly);
    if (read) {
        // Asking for one byte more than the limit shows that a file is too large without loading
        // the rest of it: a result of MaxVCardBytes + 1 bytes exceeds the limit, while exactly
        // MaxVCardBytes is still accepted.
        bytes = in.read(MaxVCardBytes + 1);
        // An empty result can come from an empty file or a failed read; the error state tells them
        // apart, so an empty file goes on to the parser.
        read = in.error() == QFileDevice::NoError;
    }
    if (!read)
        return refuse(QStringLiteral("\rUnable to read the vCard ") + file);
    if (bytes.size() > MaxVCardBytes)
        return refuse(QStringLiteral("\rThe vCard ") + file +
                      QStringLiteral(" is larger than %1 KB: nothing was imported.")
                          .arg(MaxVCardBytes / 1024));
    const VCardFile parsed = ParseVCardFile(bytes);
    switch (parsed.status) {
    case VCardFile::Status::NotAVCard:
        return refuse(QStringLiteral("\r") + file +
                      QStringLiteral(" is not a vCard: nothing was imported."));
    case VCardFile::Status::TooManyCards:
        return refuse(QStringLiteral("\rThe vCard ") + file +
                      QStringLiteral(" holds more than %1 cards: nothing was imported.")
                          .arg(MaxVCardCards));
    case VCardFile::Status::Ok:
        break;
    }
    // The list is sorted once, after the last card.
    const bool outer = !m_listing;
    m_listing = true;
    ImportCards(file, parsed.cards);
    if (outer) {
        m_listing = false;
        ListView1->sortEntries();
        UpdateStatus();
    }
}

// Works in three passes: find out which cards share a target, write the last card of each target,
// then report failures and repeats. targets runs parallel to cards, so index i means the same card
// in both.
void TForm1::ImportCards(const QString& file, const QList<VCard>& cards)
{
    const QList<VCardTarget> targets = VCardTargets(cards, GroupFolder(BookFolder, CurrentGroup), DrawNumber);
    // A write replaces every key a card has, so of several cards for one contact only the last
    // needs writing. The contacts in the order the file first names them.
    QStringList order;
    QHash<QString, qsizetype> last;
    QHash<QString, int> count;
    // One question for the whole file, naming every contact that was in the folder before,
    // asked where the first of them comes.
    QStringList replaced;
    // For cards going to A, B, A this gives order [A, B], last A=2 and B=1, count A=2 and B=1. The
    // next loop then skips card 0 and writes cards 1 and 2.
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const VCardTarget& target = targets.at(i);
        if (!count.contains(target.path)) {
            order.append(target.path);
            if (target.existed)
                replaced.append(target.label);
        }
        last[target.path] = i;
        ++count[target.path];
    }
    // Empty until the question has been put. This separates "not asked yet" from "No", so the user
    // is asked at most once per file and not at all if no contact was there before.
    std::optional<bool> replace;

    // Every card that can be written is; the message names those that could not be.
    QSet<QString> written;
    QSet<QString> failed;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const VCardTarget& target = targets.at(i);
        if (target.existed && !replace)
            replace = ConfirmReplaceContacts(replaced, this);
        // Reading *replace is valid here: for a target that existed, the lines above have just set
        // it. A "No" skips those contacts while new ones are still written.
        if (last.value(target.path) != i || (target.existed && !*replace))
            continue;
        if (!WriteVCardCard(target.path, cards.at(i))) {
            failed.insert(target.path);
            continue;
        }
        written.insert(target.path);
        // A card that was in the folder before keeps its entry.
        if (!target.existed)
            SetCardListItem({}, VCardSummary(cards.at(i), target.path));
    }

    // Takes the label from the last card for a path, the one whose data was to be written.
    const auto label = [&](const QString& path) { return targets.at(last.value(path)).label; };
    if (!failed.isEmpty()) {
        QStringList imported;
        QStringList notImported;
        QString firstFailure;
        for (const QString& path : std::as_const(order)) {
            // A path in neither set is a contact the user chose not to replace, so it counts
            // neither as imported nor as failed.
            if (!written.contains(path) && !failed.contains(path))
                continue;
            if (failed.contains(path) && firstFailure.isEmpty())
                firstFailure = path;
            (failed.contains(path) ? notImported : imported).append(label(path));
        }
        // Every failed path also stands in order, so firstFailure is set by now. The error text
        // describes that first failure; the lists after it name the contacts, and for a file with
        // a single card the error text alone is enough.
        QString text = orvik::IniWriteErrorText(firstFailure);
        if (cards.size() > 1) {
            text += QStringLiteral("\rThese contacts of ") + file + QStringLiteral(" were not imported: ") +
                    ListedNames(notImported) + u'.';
            text += imported.isEmpty() ? QStringLiteral("\rNone of its contacts was imported.")
                                       : QStringLiteral("\rThese were imported: ") + ListedNames(imported) + u'.';
        }
        platform::MessageBox(text, ApplicationTitle(), platform::BoxKind::Error, platform::BoxButtons::Ok, this);
    }

    // A contact the file holds more than once became one card: say so, and whose data it has.
    QStringList repeated;
    for (const QString& path : std::as_const(order))
        if (count.value(path) > 1 && written.contains(path))
            repeated.append(label(path));
    if (repeated.isEmpty())
        return;
    const bool one = repeated.size() == 1;
    platform::MessageBox(QStringLiteral("\rThe vCard ") + file +
                             (one ? QStringLiteral(" holds the contact ") : QStringLiteral(" holds the contacts ")) +
                             ListedNames(repeated) +
                             (one ? QStringLiteral(" more than once: it was imported once,")
                                  : QStringLiteral(" more than once: each was imported once,")) +
                             QStringLiteral(" with the data of its last card."),
                         ApplicationTitle(), platform::BoxKind::Information, platform::BoxButtons::Ok, this);
}

} // namespace cardbox

/*
 * Runs a frameless window at the right screen edge whose tree lists favorites, programs, news,
 * stored notes and reminders, and which fits browser windows into the space on its left. Tree
 * items carry their kind and path in data roles of column 0, and clicks, keys and deletions are
 * switches on that kind. A click either fills a node on demand or opens the entry. BuildGuideTree
 * must load the categories before it calls the hooks, because the category pointers are what
 * reminders and news sources are attached to. Showing, resizing or activating the window moves the
 * browsers again through DockBrowserWindows.
 */
#include "guide.h"

#include "buddies/buddymenu.h"
#include "session/mainwindowview.h"
#include "session/servicerequests.h"
#include "session/sessionstate.h"

#include "folders.h"
#include "inifile.h"
#include "messagebox.h"
#include "shellopen.h"
#include "titles.h"
#include "toplevelwindows.h"
#include "windowhelpers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace hubdesk {

// Null while no window exists; AddENoteToGuide tests it and then still files the note's link.
TForm5* Form5 = nullptr;

namespace {

// Entries sort by label ignoring case, as the buddy list does.
class GuideItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Compares column 0 whatever column the tree sorts by, so "apple" comes before "Zebra".
    bool operator<(const QTreeWidgetItem& other) const override
    {
        return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
    }
};

QString NewsIniPath()
{
    return orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("News.ini"));
}

// Separates headline and address inside one News.ini value. LoadHeadlines shows the part before
// it, and TreeView1Click opens the part after it.
const QChar HeadlineMark(0xB6);

// The whole screen, including space taken by task bars; WorkAreaBottom gives the usable height.
// The fixed size stands in when no screen is reported.
QRect ScreenRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// The bottom of the desktop's work area, as an exclusive edge.
int WorkAreaBottom()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : ScreenRect();
    // Computed from y and height because QRect::bottom() is one pixel less: an area at y 0 with
    // height 1040 gives 1040 here, not 1039.
    return area.y() + area.height();
}

} // namespace

// Both values must be in the same coordinates. There is no lower bound, so a point to the left of
// the edge, which gives a negative difference, counts as inside too.
bool InSizingBand(int x, int left)
{
    return x - left < SizingBand;
}

// ---- the title-bar glyphs ----

MarlettButton::MarlettButton(const QString& glyph, QWidget* parent)
    : QToolButton(parent)
    , m_glyph(glyph)
{
    setAutoRaise(true);
    setFixedSize(18, 18);
}

void MarlettButton::setGlyph(const QString& glyph)
{
    m_glyph = glyph;
    update();
}

// The base class draws the button face first and the glyph is painted over it. The glyph letters
// are drawn as shapes here, so no symbol font has to be installed.
void MarlettButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::ButtonText), 1.6));
    p.setBrush(palette().color(QPalette::ButtonText));
    // Five pixels off each side of the 18 pixel button leave an 8 by 8 box for the glyph.
    const QRectF box = QRectF(rect()).adjusted(5, 5, -5, -5);
    if (m_glyph == u"r") {
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomLeft());
        return;
    }
    QPainterPath triangle;
    // "6" gives a triangle pointing down; whatever is neither "r" nor "6", such as the "5" set
    // elsewhere, gives one pointing up.
    if (m_glyph == u"6") {
        triangle.moveTo(box.left(), box.top() + 2);
        triangle.lineTo(box.right(), box.top() + 2);
        triangle.lineTo(box.center().x(), box.bottom() - 1);
    } else {
        triangle.moveTo(box.left(), box.bottom() - 2);
        triangle.lineTo(box.right(), box.bottom() - 2);
        triangle.lineTo(box.center().x(), box.top() + 1);
    }
    triangle.closeSubpath();
    p.setPen(Qt::NoPen);
    p.drawPath(triangle);
}

// ---- the window ----

TForm5::TForm5(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Orvik\u00AE Guide"));
    platform::MakeToolWindow(this);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    CreateComponents();
    LoadImages();
    // On create: at the top of the screen, 472 pixels wide.
    setGeometry(ScreenRect().width() - GuideWidth, 0, GuideWidth, WorkAreaBottom());
    // Registered last, when the components and icons already exist, so code reaching the window
    // through this pointer finds it complete.
    Form5 = this;
}

TForm5::~TForm5()
{
    // A window created later may have taken over the pointer, and its registration must survive
    // the end of this one.
    if (Form5 == this)
        Form5 = nullptr;
}

void TForm5::CreateComponents()
{
    auto* outer = new QHBoxLayout(this);
    // The thin frame.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // This strip just shows where the window can be sized; the dragging itself is done in
    // eventFilter and StartSizing.
    Label1->setFixedWidth(3);
    Label1->setAutoFillBackground(true);
    Label1->setCursor(Qt::SizeHorCursor);
    outer->addWidget(Label1);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    outer->addLayout(column, 1);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(25);
    Panel2->setFrameShape(QFrame::StyledPanel);
    auto* bar = new QHBoxLayout(Panel2);
    bar->setContentsMargins(2, 1, 2, 1);
    Caption = new QLabel(QStringLiteral("         Orvik\u00AE Guide"), Panel2);
    Caption->setObjectName(QStringLiteral("Caption"));
    Caption->setTextFormat(Qt::PlainText);
    QFont bold = Caption->font();
    bold.setBold(true);
    Caption->setFont(bold);
    CheckBox1 = new QCheckBox(QStringLiteral("Lock"), Panel2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setToolTip(QStringLiteral("Lock"));
    // Starts locked, so opening an entry leaves the window on screen until the user clears the
    // box.
    CheckBox1->setChecked(true);
    // The glyph is also the button's state: ActiveButton2Click reads "6" as "expand next" and
    // anything else as "collapse next".
    ActiveButton2 = new MarlettButton(QStringLiteral("6"), Panel2);
    ActiveButton2->setObjectName(QStringLiteral("ActiveButton2"));
    ActiveButton2->setToolTip(QStringLiteral("Expand"));
    ActiveButton1 = new MarlettButton(QStringLiteral("r"), Panel2);
    ActiveButton1->setObjectName(QStringLiteral("ActiveButton1"));
    ActiveButton1->setToolTip(QStringLiteral("Close"));
    bar->addWidget(Caption, 1);
    bar->addWidget(CheckBox1);
    bar->addWidget(ActiveButton2);
    bar->addWidget(ActiveButton1);
    column->addWidget(Panel2);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setIndentation(19);
    TreeView1->setFrameShape(QFrame::NoFrame);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // TreeView1Click already toggles nodes on a click; Qt's own double-click toggle would come on
    // top of that.
    TreeView1->setExpandsOnDoubleClick(false);
    // Without tracking, moves arrive only while a button is held, and the selection could not
    // follow the pointer.
    TreeView1->setMouseTracking(true);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Keys arrive at the tree itself but mouse events at its viewport, so the filter goes on both;
    // eventFilter tells them apart by the watched object.
    TreeView1->installEventFilter(this);
    TreeView1->viewport()->installEventFilter(this);
    column->addWidget(TreeView1, 1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Add1 = PopupMenu1->addAction(QStringLiteral("&Add"));
    Add1->setObjectName(QStringLiteral("Add1"));
    // Stays disabled until PopupMenu1Popup has looked at the selected entry.
    Add1->setEnabled(false);
    PopupMenu1->addSeparator();
    Delete1 = PopupMenu1->addAction(QStringLiteral("&Delete"));
    Delete1->setObjectName(QStringLiteral("Delete1"));

    // These widgets cover the window's left edge along with the tree, so a press there has to be
    // caught on them to start sizing.
    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Panel2), static_cast<QWidget*>(Caption)})
        w->installEventFilter(this);

    connect(ActiveButton1, &QToolButton::clicked, this, [this] { close(); });
    connect(ActiveButton2, &QToolButton::clicked, this, [this] { ActiveButton2Click(); });
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    // The News category and its sources share one kind, and having a parent is what marks a
    // source. The child count keeps headlines that a click has already loaded from being listed
    // twice.
    connect(TreeView1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        // Opened by its expand mark rather than by a click on its name.
        if (KindOf(item) == KindNews && item->parent() && item->childCount() == 0)
            LoadHeadlines(item->text(0), item);
        ActiveButton2->setGlyph(QStringLiteral("5"));
        ActiveButton2->setToolTip(QStringLiteral("Collapse"));
    });
    // The entry under the pointer is selected before the menu is prepared, because Add and Delete
    // work on the current item. Over empty space the earlier selection stays.
    connect(TreeView1, &QTreeWidget::customContextMenuRequested, this, [this](QPoint pos) {
        if (QTreeWidgetItem* item = TreeView1->itemAt(pos))
            TreeView1->setCurrentItem(item);
        PopupMenu1Popup();
        PopupMenu1->popup(TreeView1->viewport()->mapToGlobal(pos));
    });
    // Goes through the key handler so that the menu and F4 do exactly the same, sound included.
    connect(Add1, &QAction::triggered, this, [this] { TreeView1KeyDown(Qt::Key_F4); });
    connect(Delete1, &QAction::triggered, this, [this] { DeleteSelected(); });
}

void TForm5::LoadImages()
{
    // The 14 pictures lie side by side in one strip, 16 pixels square each.
    const QPixmap strip(orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("assets/images/guide.png")));
    // Picture i starts at x = i * 16, so picture 3 is cut from x 48 and needs a strip at least 64
    // wide. A missing or short strip adds empty icons rather than skipping them, which keeps list
    // positions equal to kind numbers.
    for (int i = 0; i < GuideKindCount; ++i)
        ImageList1 << (strip.width() >= (i + 1) * 16 ? QIcon(strip.copy(i * 16, 0, 16, 16)) : QIcon());
}

bool TForm5::Locked() const
{
    return CheckBox1->isChecked();
}

int TForm5::KindOf(const QTreeWidgetItem* node)
{
    // A null node gives -1, so callers can switch on the result without testing the selection
    // first.
    return node ? node->data(0, KindRole).toInt() : -1;
}

QString TForm5::PathOf(const QTreeWidgetItem* node)
{
    return node ? node->data(0, PathRole).toString() : QString();
}

QTreeWidgetItem* TForm5::Selected() const
{
    return TreeView1->currentItem();
}

// A null parent makes a top-level entry. The node is appended, not sorted, so callers that care
// about order sort afterwards. For notes the path is just the file name, which is joined to the
// messages folder when the note is read or deleted.
QTreeWidgetItem* TForm5::AddNode(QTreeWidgetItem* parent, const QString& label, int kind, const QString& path)
{
    auto* node = parent ? new GuideItem(parent) : new GuideItem(TreeView1);
    node->setText(0, label);
    node->setData(0, PathRole, path);
    SetKind(node, kind);
    return node;
}

// The kind is also the index into ImageList1, so changing it changes the picture; a kind outside
// the list leaves the old picture in place.
void TForm5::SetKind(QTreeWidgetItem* node, int kind)
{
    node->setData(0, KindRole, kind);
    if (kind >= 0 && kind < ImageList1.size())
        node->setIcon(0, ImageList1[kind]);
}

void SortGuideChildren(QTreeWidget* tree, QTreeWidgetItem* node)
{
    if (node)
        node->sortChildren(0, Qt::AscendingOrder);
    else
        tree->sortItems(0, Qt::AscendingOrder);
}

// ---- building the tree ----

void TForm5::ClearGuideTree()
{
    // Clearing deletes the items, so the category pointers and the sender map would dangle if they
    // were not reset with it.
    TreeView1->clear();
    ENotesNode = ProgramsNode = FavoritesNode = NewsNode = RemindersNode = nullptr;
    ENoteSenderNodes.clear();
}

void TForm5::LoadCategories()
{
    for (const GuideCategory& category : ReadCategories()) {
        QTreeWidgetItem* node = AddNode(nullptr, category.caption, category.kind, category.folder);
        // Remembers the nodes that other methods add to. Should two categories have the same kind,
        // the later one is remembered, though both are listed.
        switch (category.kind) {
        case KindFavorites: FavoritesNode = node; break;
        case KindENotes: ENotesNode = node; break;
        case KindPrograms: ProgramsNode = node; break;
        case KindNews: NewsNode = node; break;
        case KindReminders: RemindersNode = node; break;
        default: break;
        }
    }
    SortGuideChildren(TreeView1, nullptr);
}

void TForm5::BuildGuideTree()
{
    ClearGuideTree();
    LoadCategories();
    if (m_hooks.LoadReminders)
        m_hooks.LoadReminders();
    if (m_hooks.LoadNewsSources)
        m_hooks.LoadNewsSources();
}

// Lists one level; subfolders are filled when they are opened. Entries are added to whatever is
// there, so callers first check that the node has no children.
void TForm5::LoadFavoritesFolder(QTreeWidgetItem* node, const QString& folder)
{
    for (const FolderEntry& entry : ListFolder(folder)) {
        if (entry.isFolder) {
            // The leading space sorts before letters and digits, which puts folders ahead of the
            // links in the same list.
            AddNode(node, u' ' + entry.name, KindFolder, entry.path);
            continue;
        }
        // Matches anywhere in the name and in any case, so Desktop.ini is left out of the list.
        if (entry.name.toLower().contains(QLatin1String(".ini")))
            continue;
        AddNode(node, FavoriteLabel(entry.name, ReadShortcutKeyword(entry.path)), KindFavorite, entry.path);
    }
    SortGuideChildren(TreeView1, node);
}

void TForm5::LoadProgramsFolder(QTreeWidgetItem* node, const QString& folder)
{
    for (const FolderEntry& entry : ListFolder(folder)) {
        // A subfolder gets the same kind as the category itself, so clicking it comes back to this
        // method with its own path.
        if (entry.isFolder)
            AddNode(node, u' ' + entry.name, KindPrograms, entry.path);
        else
            AddNode(node, NameUpToFirstDot(entry.name), KindProgram, entry.path);
    }
    SortGuideChildren(TreeView1, node);
}

void TForm5::LoadHeadlines(const QString& sourceName, QTreeWidgetItem* node)
{
    const orvik::IniFile news(NewsIniPath());
    const QString none = QStringLiteral("No News");
    // A source holds at most 31 headlines; the bound only guards against a runaway file.
    for (int i = 0; i < 1000; ++i) {
        // Keys are numbered from 0 and the first missing one ends the list: with keys 0, 1 and 3,
        // two headlines are shown. The default carries the mark so that cutting it off yields
        // exactly the text that stops the loop.
        const QString value = news.readString(sourceName, QString::number(i), none + HeadlineMark);
        const QString headline = value.left(value.indexOf(HeadlineMark) < 0 ? value.size()
                                                                            : value.indexOf(HeadlineMark));
        if (headline == none)
            break;
        // Headlines are deliberately left unsorted: TreeView1Click uses the position under the
        // source as the key in News.ini, so another order would open the wrong address.
        AddNode(node, headline, KindHeadline);
    }
    // Takes back the expand mark forced by SetNewsSources, so a source that turned out empty no
    // longer shows one.
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TForm5::LoadENoteSenders()
{
    // Runs once per filling: with any sender already listed it returns, before the wait cursor is
    // set, so that setting and restoring stay paired.
    if (!ENotesNode || ENotesNode->childCount() > 0)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    for (const StoredENote& note : ReadStoredENotes(MessagesFolder())) {
        // Senders are keyed in lower case, so notes from "Sales" and "SALES" share one node,
        // labelled as in the first note read.
        const QString key = note.from.toLower();
        if (key.isEmpty() || ENoteSenderNodes.contains(key))
            continue;
        ENoteSenderNodes.insert(key, AddNode(ENotesNode, note.from, KindSender));
    }
    SortGuideChildren(TreeView1, ENotesNode);
    QGuiApplication::restoreOverrideCursor();
}

void TForm5::LoadSenderNotes(const QString& sender)
{
    QTreeWidgetItem* node = ENoteSenderNodes.value(sender.toLower());
    if (!node)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Listed afresh, so opening a sender twice lists no note twice.
    qDeleteAll(node->takeChildren());
    // A sender's notes are the files that name him as their sender, whatever the file is called.
    for (const StoredENote& note : ReadStoredENotes(MessagesFolder())) {
        if (note.from.compare(sender, Qt::CaseInsensitive) != 0)
            continue;
        FileENoteLink(note.from, note.message, note.link);
        // The node has just been emptied, and without force ListENote takes an empty sender for
        // one not yet opened and adds nothing.
        ListENote(note.from, note.date, note.message, note.link, note.fileName, true);
    }
    // Marks the notes as listed; from now on a click just folds or unfolds the node instead of
    // reading the files again.
    SetKind(node, KindSenderListed);
    SortGuideChildren(TreeView1, node);
    QGuiApplication::restoreOverrideCursor();
}

// Lists a note as far as the tree has been filled. An unknown sender gets a node without the note,
// and an unopened one is left alone, since opening it reads the files; an opened one gets the note
// appended. If no senders are listed, a visible window loads them all, while a hidden one returns
// null.
QTreeWidgetItem* TForm5::ListENote(const QString& sender, const QString& date, const QString& message,
                                   const QString& link, const QString& fileName, bool force)
{
    if (!ENotesNode)
        return nullptr;
    const QString key = sender.toLower();
    if (ENotesNode->childCount() > 0) {
        QTreeWidgetItem* node = ENoteSenderNodes.value(key);
        if (!node) {
            node = AddNode(ENotesNode, sender, KindSender);
            ENoteSenderNodes.insert(key, node);
            SortGuideChildren(TreeView1, ENotesNode);
            return node;
        }
        if (node->childCount() == 0 && !force)
            return node;
        // A link containing "://" decides the kind and so the picture; both kinds open and delete
        // alike.
        AddNode(node, ENoteEntryLabel(date, message, link),
                link.contains(QLatin1String("://")) ? KindENoteLink : KindENote, fileName);
        return node;
    }
    if (isVisible()) {
        LoadENoteSenders();
        return ENoteSenderNodes.value(key);
    }
    return nullptr;
}

QTreeWidgetItem* AddENoteToGuide(const QString& sender, const QString& date, const QString& message,
                                 const QString& link, const QString& fileName, bool force)
{
    // Done before the window is looked at, so the link is filed even when the result is null.
    FileENoteLink(sender, message, link);
    return Form5 ? Form5->ListENote(sender, date, message, link, fileName, force) : nullptr;
}

// ---- entries other capabilities add ----

QTreeWidgetItem* TForm5::AddReminderEntry(const QString& caption, const QString& taskId)
{
    if (!RemindersNode)
        return nullptr;
    QTreeWidgetItem* node = AddNode(RemindersNode, caption, KindReminder);
    // The task id ties the entry to its reminder: it is what the editor, the deletion and
    // RemoveReminderEntry go by, not the caption.
    node->setData(0, TaskRole, taskId);
    return node;
}

void TForm5::RemoveReminderEntry(const QString& taskId)
{
    if (!RemindersNode)
        return;
    // Runs backwards because deleting a child shifts the later ones down; going forwards, the
    // entry after a removed one would be skipped.
    for (int i = RemindersNode->childCount() - 1; i >= 0; --i)
        if (RemindersNode->child(i)->data(0, TaskRole).toString() == taskId)
            delete RemindersNode->child(i);
}

void TForm5::SetNewsSources(const QStringList& names)
{
    if (!NewsNode)
        return;
    // takeChildren hands over ownership, so the old sources must be deleted here; their loaded
    // headlines go with them.
    qDeleteAll(NewsNode->takeChildren());
    // A source's headlines are read when it is first opened; until then it shows the expand
    // mark, so the user sees there is something in it.
    for (const QString& name : names)
        AddNode(NewsNode, name, KindNews)->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

// ---- operations ----

void TForm5::DockBrowserWindows(int mode)
{
    const int screenWidth = ScreenRect().width();
    const int bottom = WorkAreaBottom();
    // Mode 1 leaves room for this window; any other mode gives the browsers the full width and
    // reaches 4 pixels past each side. With a screen 1920 wide, a Guide of 472 and a bottom of
    // 1040, mode 1 gives 1448 by 1040 at 0,0, and mode 0 gives 1928 by 1048 at -4,-4.
    const QRect place = mode == 1 ? QRect(0, 0, screenWidth - width(), bottom)
                                  : QRect(-4, -4, screenWidth + 8, bottom + 8);
    for (const platform::TopLevelWindow& window : platform::ListTopLevelWindows())
        if (IsBrowserWindowTitle(window.title))
            platform::MoveTopLevelWindow(window.id, place);
}

// The node is deleted here, so callers must not use it afterwards.
void TForm5::DeleteFavorite(QTreeWidgetItem* node)
{
    // A file that cannot be deleted leaves no message; the entry goes all the same.
    QFile::remove(PathOf(node));
    delete node;
}

void TForm5::CreateUrlShortcut(QTreeWidgetItem* parentNode, const QString& name, const QString& url,
                               const QString& keyword, const QString& folder)
{
    if (folder.isEmpty())
        return;
    bool existed = false;
    QString failed;
    const QString path = WriteUrlShortcut(name, url, keyword, folder, &existed, &failed);
    if (!failed.isEmpty()) {
        platform::MessageBox(orvik::IniWriteErrorText(failed), orvik::ClientTitle, platform::BoxKind::Error,
                             platform::BoxButtons::Ok, this);
        return;
    }
    // A shortcut that already existed is taken to have its entry, so no second one is added. A new
    // entry goes to the end of the list and is sorted in when the folder is next listed.
    if (path.isEmpty() || !parentNode || existed)
        return;
    AddNode(parentNode, SanitizeFileName(name), KindFavorite, path);
}

// Mode 0 hands the page to CreateWizard, even with an empty address; mode 2 adds it as a favorite
// at the selected entry. Other modes do nothing with the page.
void TForm5::AddBrowserPage(int mode)
{
    QString url;
    QString title;
    const QString page = GetBrowserPage();
    if (!page.isEmpty()) {
        ParseBrowserPage(page, &url, &title);
    } else if (mode == 2) {
        // No browser tells its page: the user gives the address, as for "Send Link".
        const QString clip = QGuiApplication::clipboard()->text().trimmed();
        // The clipboard is offered as the answer just when it holds a web link. A null result
        // stops here, while an empty one goes on to the address test below.
        const QString link = AskForLink(this, IsWebLink(clip) ? clip : QString());
        if (link.isNull())
            return;
        url = link.trimmed();
    }
    if (mode == 0) {
        if (CreateWizard)
            CreateWizard(url.trimmed(), title);
        return;
    }
    if (mode != 2 || url.isEmpty())
        return;
    // A page without a title is named after its address.
    if (title.trimmed().isEmpty())
        title = url;
    QTreeWidgetItem* selected = Selected();
    QTreeWidgetItem* target = nullptr;
    switch (KindOf(selected)) {
    case KindFolder:
    case KindFavorites:
        target = selected;
        // The folder must be listed before the new link is added. Otherwise that link would be the
        // node's one child, and later clicks, which load only childless nodes, would not show the
        // rest.
        if (target->childCount() == 0)
            LoadFavoritesFolder(target, KindOf(target) == KindFavorites ? GuideFavoritesFolder() : PathOf(target));
        target->setExpanded(true);
        break;
    case KindFavorite:
        target = selected->parent();
        break;
    default:
        return;
    }
    if (!target)
        return;
    // The Favorites category takes its folder from GuideFavoritesFolder, while folders below it
    // use the path stored in their node.
    const QString folder = KindOf(target) == KindFavorites ? GuideFavoritesFolder() : PathOf(target);
    CreateUrlShortcut(target, title, url, QString(), folder);
}

// ---- showing and closing ----

void TForm5::ShowGuide()
{
    show();
    raise();
    activateWindow();
}

void TForm5::ToggleGuide()
{
    if (isVisible())
        close();
    else
        ShowGuide();
}

void TForm5::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TForm5::FormShow()
{
    // Keeps the current width, so a size the user dragged survives hiding, and places the window
    // against the right edge of the screen as it is now.
    setGeometry(ScreenRect().width() - width(), 0, width(), WorkAreaBottom());
    // Showing activates the Guide; without a window manager no activation comes, so the
    // browsers move now.
    DockBrowserWindows(1);
}

void TForm5::closeEvent(QCloseEvent* event)
{
    event->accept();
    FormClose();
}

void TForm5::FormClose()
{
    // The Favorites are read again on the next opening.
    if (FavoritesNode)
        qDeleteAll(FavoritesNode->takeChildren());
    // Browsers get the full width back only if the hook is set and reports true; otherwise they
    // stay where they are.
    if (m_hooks.HeartbeatRunning && m_hooks.HeartbeatRunning())
        DockBrowserWindows(0);
}

void TForm5::HideUnlessLocked()
{
    // hide() sends no close event, so FormClose does not run: the Favorites stay loaded and the
    // browsers are not moved.
    if (!Locked())
        hide();
}

void TForm5::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Sizing a hidden window, as the constructor does, must not move the browsers.
    if (isVisible())
        DockBrowserWindows(1);
}

void TForm5::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // This event comes on losing activation as well, hence the second test.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        DockBrowserWindows(1);
}

void TForm5::SetChannelCaption(const QString& text)
{
    if (MainWindowView* view = Form1View())
        view->SetChannelName(text);
}

// ---- the tree ----

void TForm5::TreeView1Click()
{
    QTreeWidgetItem* node = Selected();
    if (!node)
        return;
    // Loads a childless node and opens it, or just toggles one that has children. A node that
    // loaded nothing is therefore read again on the next click.
    const auto expandAfter = [node](auto load) {
        if (node->childCount() == 0) {
            load();
            node->setExpanded(true);
        } else {
            node->setExpanded(!node->isExpanded());
        }
    };
    switch (KindOf(node)) {
    case KindFavorite:
    case KindProgram: {
        const bool favorite = KindOf(node) == KindFavorite;
        // Path and kind are copied before the window may hide, and the rest of the case works from
        // these copies.
        const QString path = PathOf(node);
        HideUnlessLocked();
        const QString target = favorite ? ReadShortcutUrl(path) : path;
        SetChannelCaption(node->text(0).toUpper());
        if (target.trimmed().isEmpty())
            return;
        if (favorite)
            OpenFavoriteTarget(target);
        else
            platform::OpenPath(path);
        return;
    }
    case KindPrograms:
        expandAfter([&] { LoadProgramsFolder(node, PathOf(node)); });
        return;
    case KindNews:
        expandAfter([&] { LoadHeadlines(node->text(0), node); });
        return;
    case KindFavorites:
        expandAfter([&] { LoadFavoritesFolder(node, GuideFavoritesFolder()); });
        return;
    case KindFolder:
        // A category of its own has no folder and lists nothing.
        expandAfter([&] { LoadFavoritesFolder(node, PathOf(node)); });
        return;
    case KindENotes:
        // Does nothing if the senders are already listed; this category is opened by a click but
        // not folded by one.
        LoadENoteSenders();
        node->setExpanded(true);
        return;
    case KindSender:
        LoadSenderNotes(node->text(0).left(ShortTextLength));
        node->setExpanded(true);
        return;
    case KindHeadline: {
        // An unlocked window is about to hide without running FormClose, so the browsers are given
        // the full width here.
        if (!Locked())
            DockBrowserWindows(0);
        const QString source = node->parent() ? node->parent()->text(0) : QString();
        // The position under the source is the key to read: the third headline has index 2 and is
        // looked up as "2" in the section named after the source.
        const int index = node->parent() ? node->parent()->indexOfChild(node) : 0;
        const QString value = orvik::IniFile(NewsIniPath()).readString(source, QString::number(index),
                                                                      QStringLiteral("No news"));
        // Text before the mark goes to the caption and text after it is the address. Without a
        // mark the whole value is taken as the address and the caption is empty.
        const qsizetype mark = value.indexOf(HeadlineMark);
        const QString headline = mark < 0 ? QString() : value.left(mark);
        const QString url = mark < 0 ? value : value.mid(mark + 1);
        SetChannelCaption(headline.toUpper());
        HideUnlessLocked();
        OpenUrlInBrowser(url.trimmed(), false);
        return;
    }
    case KindENote:
    case KindENoteLink: {
        // The tree holds just the file name, so the note's content is read from its file at each
        // opening.
        const StoredENote note = ReadStoredENote(MessagesFolder(), PathOf(node));
        if (m_hooks.ShowENote)
            m_hooks.ShowENote(note.from, note.link, note.message);
        return;
    }
    case KindReminder:
        if (m_hooks.OpenReminderEditor)
            m_hooks.OpenReminderEditor(node->data(0, TaskRole).toString());
        return;
    default:
        // Senders whose notes are already listed end up here and are simply folded or unfolded.
        if (node->childCount() > 0)
            node->setExpanded(!node->isExpanded());
        return;
    }
}

// Returns whether the key was used; eventFilter then keeps a used key from reaching the tree's own
// handling.
bool TForm5::TreeView1KeyDown(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        TreeView1Click();
        return true;
    case Qt::Key_F2:
        if (m_hooks.ShowSetup)
            m_hooks.ShowSetup();
        return true;
    case Qt::Key_F4:
        PlaySoundNo(6);
        AddBrowserPage(2);
        return true;
    case Qt::Key_Delete:
        DeleteSelected();
        return true;
    default:
        return false;
    }
}

void TForm5::DeleteSelected()
{
    QTreeWidgetItem* node = Selected();
    if (!node)
        return;
    switch (KindOf(node)) {
    case KindReminder: {
        const QString id = node->data(0, TaskRole).toString();
        // The tree entry is not removed here; RemoveReminderEntry takes it out by task id.
        if (m_hooks.HasReminder && m_hooks.HasReminder(id) && m_hooks.DeleteReminder)
            m_hooks.DeleteReminder(id, true);
        return;
    }
    case KindENote:
    case KindENoteLink: {
        PlaySoundNo(6);
        QTreeWidgetItem* sender = node->parent();
        // Tested before the deletion, so a count of 1 means this is the last note. The sender then
        // goes back to the unlisted kind, and the next click reads the files again.
        if (sender && sender->childCount() == 1)
            SetKind(sender, KindSender);
        QFile::remove(orvik::JoinPath(MessagesFolder(), PathOf(node)));
        delete node;
        TreeView1->viewport()->update();
        return;
    }
    case KindFavorite: {
        PlaySoundNo(6);
        const QString question = QStringLiteral("\rDelete this link '") + node->text(0)
                                 + QStringLiteral("'. Are you sure?");
        if (platform::MessageBox(question, orvik::ClientTitle, platform::BoxKind::Confirmation,
                                 platform::BoxButtons::YesNo, this)
            == platform::BoxResult::Yes) {
            DeleteFavorite(node);
            TreeView1->viewport()->update();
        }
        return;
    }
    default:
        // Folders and categories are not deleted from the Guide.
        return;
    }
}

void TForm5::PopupMenu1Popup()
{
    Add1->setText(QStringLiteral("&Add"));
    const QTreeWidgetItem* node = Selected();
    // Relies on the numeric order of the kinds: those below KindENotes allow adding, so a new
    // kind's place in that order decides whether Add is enabled for it.
    Add1->setEnabled(node && KindOf(node) < KindENotes);
    const QString page = GetBrowserPage();
    if (!page.isEmpty()) {
        QString url;
        QString title;
        ParseBrowserPage(page, &url, &title);
        Add1->setText(QStringLiteral("&Add - ") + title.trimmed() + QStringLiteral(" Here"));
    }
}

void TForm5::ActiveButton2Click()
{
    // Opening a single node also sets the glyph to "5", so after that the button collapses the
    // tree.
    if (ActiveButton2->glyph() != u"6") {
        ActiveButton2->setGlyph(QStringLiteral("6"));
        ActiveButton2->setToolTip(QStringLiteral("Expand"));
        TreeView1->collapseAll();
    } else {
        // expandAll emits no itemExpanded signal, so the glyph and tooltip are set here, and news
        // sources not yet opened are not loaded by it.
        TreeView1->expandAll();
        ActiveButton2->setGlyph(QStringLiteral("5"));
        ActiveButton2->setToolTip(QStringLiteral("Collapse"));
    }
}

// Moves an existing selection to the entry under the pointer; with nothing selected, or over empty
// space, it changes nothing.
void TForm5::SelectUnderMouse(QPoint viewportPos)
{
    if (!Selected())
        return;
    QTreeWidgetItem* item = TreeView1->itemAt(viewportPos);
    if (!item)
        return;
    if (item != Selected())
        TreeView1->setCurrentItem(item);
    // For other kinds the tree takes the keyboard focus, so that Delete, F2 and F4 reach it for
    // the entry pointed at.
    const int kind = KindOf(item);
    if (kind != KindENote && kind != KindReminder)
        TreeView1->setFocus();
}

bool TForm5::StartSizing(QPoint globalPos)
{
    if (!InSizingBand(globalPos.x(), x()))
        return false;
    // When the system takes over the resize, m_sizing stays false and the move handling in
    // eventFilter leaves the window alone.
    if (windowHandle() && windowHandle()->startSystemResize(Qt::LeftEdge))
        return true;
    // No window manager to size the window: it follows the pointer until the button is let go.
    m_sizing = true;
    // QRect::right() is the last pixel inside the window, x + width - 1, which is why eventFilter
    // adds 1 when it computes the width. The grab offset keeps the edge from jumping to the
    // pointer.
    m_sizeRight = geometry().right();
    m_sizeGrab = globalPos.x() - x();
    return true;
}

bool TForm5::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Sizing is tried before selecting, and a press that starts it is consumed, so the tree
        // does not also treat it as a click.
        if (mouse->button() == Qt::LeftButton && StartSizing(mouse->globalPosition().toPoint()))
            return true;
        if (watched == TreeView1->viewport())
            SelectUnderMouse(mouse->position().toPoint());
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_sizing) {
            // The edge follows the pointer's travel; the Guide keeps a usable width.
            const int left = std::min(int(mouse->globalPosition().x()) - m_sizeGrab, m_sizeRight - 100);
            // The right edge stays put: with m_sizeRight 1919, a grab of 2 and the pointer at
            // 1402, left is 1400 and the width 520. The limit on left, 1819 here, keeps the width
            // at 101 or more. Each step also resizes the browsers through resizeEvent.
            setGeometry(left, y(), m_sizeRight - left + 1, height());
            return true;
        }
        if (watched == TreeView1->viewport())
            SelectUnderMouse(mouse->position().toPoint());
        break;
    }
    case QEvent::MouseButtonRelease:
        // Ends the manual drag and consumes the release, since the matching press was consumed as
        // well.
        if (m_sizing) {
            m_sizing = false;
            return true;
        }
        break;
    case QEvent::KeyPress:
        // Limited to the tree because the other filtered widgets' keys are not commands for it.
        if (watched == TreeView1 && TreeView1KeyDown(static_cast<QKeyEvent*>(event)->key()))
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace hubdesk

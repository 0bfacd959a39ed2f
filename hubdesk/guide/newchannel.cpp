/*
 * Builds and runs the Create wizard, a modal dialog whose Page is 1 for the choice and 2 for the
 * form of the checked radio button, and the small new-folder dialog used by its folder picker.
 * ShowCreatePage derives the visible panel and the caption of Button7 from that state, and
 * Button7Click reads the caption back to decide between moving on and finishing. Finish then
 * writes a shortcut into CreateInFolder or adds a buddy or group to the model; a refused buddy
 * name or a failed write leaves the dialog open. Url, the name and ShowBuddyPage must be set
 * before exec(), because FormShow works from them when the dialog appears.
 */
#include "newchannel.h"

#include "guidestore.h"
#include "guidesession.h"

#include "buddies/buddydialogs.h"
#include "buddies/buddymodel.h"
#include "buddies/buddyname.h"
#include "buddies/tbuddy.h"
#include "session/mainwindowview.h"

#include "folders.h"
#include "inifile.h"
#include "messagebox.h"
#include "titles.h"

#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace hubdesk {

namespace {

constexpr int WizardWidth = 441;
constexpr int WizardHeight = 230;
constexpr int PickerHeight = 408;
// Picker nodes show a bare folder name; the full path is kept under this role, and the click and
// new-folder code read it from there.
constexpr int FolderRole = Qt::UserRole + 1;

// Returns the page and hands its inner layout back through body, which the caller fills below the
// title bar. The bar's object name is derived from the page's: "Panel3" gives "Panel3Title".
QFrame* MakePage(QWidget* parent, const char* name, const QString& title, QVBoxLayout** body)
{
    auto* page = new QFrame(parent);
    page->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QLabel(title, page);
    bar->setObjectName(QLatin1String(name) + QStringLiteral("Title"));
    bar->setTextFormat(Qt::PlainText);
    // Without this a label does not paint its own background, and the palette's Window colour set
    // below would not show.
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 128));
    palette.setColor(QPalette::WindowText, Qt::white);
    bar->setPalette(palette);
    QFont bold = bar->font();
    bold.setBold(true);
    bar->setFont(bold);
    bar->setFixedHeight(22);
    layout->addWidget(bar);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(12, 8, 12, 4);
    layout->addLayout(inner);
    *body = inner;
    return page;
}

QLabel* MakeLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Tests the text as given, without trimming, so a blank at either end counts as forbidden; callers
// trim first. An empty name passes and has to be caught separately, as FinishBuddy does.
bool HasForbiddenBuddyChars(const QString& name)
{
    static const QString forbidden = QStringLiteral(" \\/:*?\"'<>|=");
    return std::any_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); });
}

// ---- the new-folder dialog ----

TNewFolderFrm::TNewFolderFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("NewFolderFrm"));
    setWindowTitle(QStringLiteral("Create New Folder"));
    auto* layout = new QVBoxLayout(this);
    Label2 = MakeLabel(QStringLiteral("Orvik will create the following folder for you. You can use this\n"
                                      "folder to organize Favorites in your Orvik Guide."),
                       this);
    Label1 = MakeLabel(QStringLiteral("Folder Name:"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Button2 = new QPushButton(QStringLiteral("OK"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    layout->addWidget(Label2);
    auto* row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(Edit1, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    layout->addLayout(buttons);

    const auto enable = [this] { Button2->setEnabled(!Edit1->text().trimmed().isEmpty()); };
    connect(Edit1, &QLineEdit::textChanged, this, enable);
    // textChanged does not fire for the box's initial empty text, so the first state of OK is set
    // by hand.
    enable();
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // The size must be settled before the move below, which subtracts half of it from the screen's
    // centre.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

QString TNewFolderFrm::BadCharsText()
{
    return QStringLiteral("\rFolder cannot contain any of the following characters:\r") + QString(28, u' ')
           + QStringLiteral("& \\ : * / ? \" < >");
}

// A refused name keeps the dialog open with the text untouched and the focus back in the box, so
// the user can correct it.
void TNewFolderFrm::Button2Click()
{
    const QString name = Edit1->text();
    if (HasBadFolderChars(name)) {
        platform::MessageBeep();
        platform::MessageBox(BadCharsText(), orvik::ClientTitle, platform::BoxKind::Error,
                             platform::BoxButtons::Ok, this);
        Edit1->setFocus();
        return;
    }
    // "." and ".." name this folder and the one above: a favorite filed there would land
    // outside the Favorites.
    if (IsDotsOnly(name)) {
        platform::MessageBeep();
        platform::MessageBox(QStringLiteral("\rFolder name cannot be made of dots only."), orvik::ClientTitle,
                             platform::BoxKind::Error, platform::BoxButtons::Ok, this);
        Edit1->setFocus();
        return;
    }
    // FolderName reads the box, so the trimmed name is put back there before the dialog closes.
    Edit1->setText(name.trimmed());
    accept();
}

void TNewFolderFrm::Button1Click()
{
    // The caller looks at FolderName and not at the result of exec(), so an emptied box is how
    // this button tells it that nothing was chosen.
    Edit1->clear();
    reject();
}

QString TNewFolderFrm::FolderName() const
{
    return Edit1->text();
}

// ---- the wizard ----

TNewChannelfrm::TNewChannelfrm(BuddyModel* model, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , m_model(model)
{
    setObjectName(QStringLiteral("NewChannelfrm"));
    setWindowTitle(QStringLiteral("Create"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(2);

    QVBoxLayout* body = nullptr;
    Panel3 = MakePage(this, "Panel3", QStringLiteral("        Create New"), &body);
    body->addWidget(MakeLabel(QStringLiteral("What do you want to create?"), Panel3));
    RadioButton5 = new QRadioButton(QStringLiteral("New &Buddy"), Panel3);
    RadioButton1 = new QRadioButton(QStringLiteral("New &Group"), Panel3);
    RadioButton4 = new QRadioButton(QStringLiteral("New &Favorite"), Panel3);
    RadioButton5->setChecked(true);
    // Stays off until FormShow has found both an address in Url and a Favorites folder.
    RadioButton4->setEnabled(false);
    for (QRadioButton* b : {RadioButton5, RadioButton1, RadioButton4})
        body->addWidget(b);
    body->addStretch(1);

    Panel2 = MakePage(this, "Panel2", QStringLiteral("        New Favorite"), &body);
    body->addWidget(MakeLabel(QStringLiteral("Enter a keyword to use for this favorite (optional)"), Panel2));
    keywordBox = new QLineEdit(Panel2);
    keywordBox->setObjectName(QStringLiteral("keywordBox"));
    keywordBox->setMaxLength(50);
    ChannelNameBox = new QLineEdit(Panel2);
    ChannelNameBox->setObjectName(QStringLiteral("ChannelNameBox"));
    auto* keywordRow = new QHBoxLayout;
    keywordRow->addWidget(MakeLabel(QStringLiteral("Keyword:"), Panel2));
    keywordRow->addWidget(keywordBox, 1);
    body->addLayout(keywordRow);
    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(QStringLiteral("&Name:"), Panel2);
    nameLabel->setBuddy(ChannelNameBox);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(ChannelNameBox, 1);
    Button4 = new QPushButton(QStringLiteral("&Create in >>"), Panel2);
    Button4->setObjectName(QStringLiteral("Button4"));
    nameRow->addWidget(Button4);
    body->addLayout(nameRow);
    CreateInLabel = MakeLabel(QStringLiteral("Create In:"), Panel2);
    TreeView1 = new QTreeWidget(Panel2);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    Button5 = new QPushButton(QStringLiteral("Ne&w Folder"), Panel2);
    Button5->setObjectName(QStringLiteral("Button5"));
    body->addWidget(CreateInLabel);
    body->addWidget(TreeView1, 1);
    body->addWidget(Button5, 0, Qt::AlignLeft);
    // The folder picker starts hidden and the dialog low; Button4Click shows these three and
    // raises the height from 230 to 408.
    for (QWidget* w : {static_cast<QWidget*>(CreateInLabel), static_cast<QWidget*>(TreeView1),
                       static_cast<QWidget*>(Button5)})
        w->hide();
    body->addStretch(1);
    // The root gets its path in FormShow, not here, and its children when the picker is opened.
    m_root = new QTreeWidgetItem(TreeView1, {QStringLiteral("Favorites")});

    Panel4 = MakePage(this, "Panel4", QStringLiteral("       New Buddy"), &body);
    body->addWidget(MakeLabel(QStringLiteral("Enter the buddy's name below, then click finish"), Panel4));
    Edit1 = new QLineEdit(Panel4);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(50);
    body->addWidget(Edit1);
    body->addStretch(1);

    Panel8 = MakePage(this, "Panel8", QStringLiteral("       New Group"), &body);
    body->addWidget(MakeLabel(QStringLiteral("Enter the name of the Group below, then click finish"), Panel8));
    Edit2 = new QLineEdit(Panel8);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setMaxLength(50);
    Button1 = new QPushButton(QStringLiteral("&Members"), Panel8);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setEnabled(false);
    body->addWidget(Edit2);
    body->addWidget(Button1, 0, Qt::AlignLeft);
    body->addStretch(1);

    for (QFrame* page : {Panel3, Panel2, Panel4, Panel8})
        layout->addWidget(page, 1);

    auto* Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(6, 4, 6, 4);
    Button8 = new QPushButton(QStringLiteral("< &Back"), Panel1);
    Button8->setObjectName(QStringLiteral("Button8"));
    Button8->setEnabled(false);
    Button7 = new QPushButton(QStringLiteral("&Next >"), Panel1);
    Button7->setObjectName(QStringLiteral("Button7"));
    Button7->setDefault(true);
    Button6 = new QPushButton(QStringLiteral("&Cancel"), Panel1);
    Button6->setObjectName(QStringLiteral("Button6"));
    buttons->addStretch(1);
    buttons->addWidget(Button8);
    buttons->addWidget(Button7);
    buttons->addWidget(Button6);
    layout->addWidget(Panel1);

    connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
    connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
    connect(Button6, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { TreeView1Click(node); });
    connect(Edit2, &QLineEdit::textChanged, this,
            [this](const QString& text) { Button1->setEnabled(!text.trimmed().isEmpty()); });

    AskFolderName = [this] {
        TNewFolderFrm dialog(this);
        dialog.exec();
        return dialog.FolderName();
    };
    // The wizard may be built with a null model; the Members dialog is then skipped, and
    // FinishBuddy refuses to add anything.
    ShowGroupMembers = [this](const QString& group) {
        if (m_model)
            ShowGroupDialog(this, *m_model, group);
    };

    setFixedSize(WizardWidth, WizardHeight);
    ShowCreatePage();
}

// FormShow runs from here, so values set between construction and exec() are in place when it
// reads them.
void TNewChannelfrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TNewChannelfrm::FormShow()
{
    CloseGuide();
    const QWidget* mainWindow = MainWindowWidget();
    const int mainTop = mainWindow ? mainWindow->y() : 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 1024;
    // Centred across the primary screen, 80 pixels below the main window's top. With a width of
    // 1024, x is 512 - 220 = 292, since 441 / 2 is cut to 220; without a main window y is 80.
    move(screenWidth / 2 - width() / 2, mainTop + 80);
    CreateInFolder = GuideFavoritesFolder();
    // The name becomes a file name, so the box shows the form that will be written: "News: a/b"
    // turns into "News- a-b".
    ChannelNameBox->setText(SanitizeFileName(ChannelNameBox->text()));
    m_root->setData(0, FolderRole, CreateInFolder);
    // A favorite is a file in the Favorites folder: with none known, it would land wherever a
    // bare file name leads, so favorites and their folders are not offered then.
    const bool favorites = HasFavoritesFolder();
    Button4->setEnabled(favorites);
    Button5->setEnabled(favorites);
    // A favorite needs an address to store as well as a folder. Otherwise the choice falls back to
    // New Buddy, which also agrees with the page ShowBuddyPage has prepared, as it sets no Url.
    if (!Url.isEmpty() && favorites)
        RadioButton4->setEnabled(true);
    else
        RadioButton5->setChecked(true);
}

bool TNewChannelfrm::HasFavoritesFolder() const
{
    return !CreateInFolder.trimmed().isEmpty();
}

// The choice and Page are set before ShowCreatePage, which reads both. Back remains disabled
// because only Button7Click enables it on moving forward, so this route has no way to the choice
// page. The e-mail is not shown; it waits in NewEmail for FinishBuddy.
void TNewChannelfrm::ShowBuddyPage(const QString& name, const QString& email)
{
    RadioButton5->setChecked(true);
    Page = 2;
    ShowCreatePage();
    Button7->setText(QStringLiteral("&Finish"));
    Edit1->setText(name);
    NewEmail = email;
}

void TNewChannelfrm::ShowCreatePage()
{
    Panel3->setVisible(Page == 1);
    // Each row ties a choice to its panel and to the box that gets the focus. The radio buttons
    // share a parent and exclude one another, so page 2 shows exactly one panel.
    const struct {
        QRadioButton* choice;
        QFrame* panel;
        QLineEdit* first;
    } pages[] = {{RadioButton4, Panel2, keywordBox}, {RadioButton5, Panel4, Edit1}, {RadioButton1, Panel8, Edit2}};
    for (const auto& page : pages) {
        const bool shown = Page == 2 && page.choice->isChecked();
        page.panel->setVisible(shown);
        if (shown)
            page.first->setFocus();
    }
    // This caption is also state: Button7Click compares it with "&Finish", so the two texts must
    // be changed together.
    Button7->setText(Page == 2 ? QStringLiteral("&Finish") : QStringLiteral("&Next>"));
}

void TNewChannelfrm::Button7Click()
{
    if (Button7->text() == u"&Finish") {
        Finish();
        return;
    }
    // From the choice page this gives 2, and ShowCreatePage then turns the button into Finish, so
    // the next click takes the branch above.
    Page = quint8(std::min(Page + 1, 3));
    Button8->setEnabled(true);
    ShowCreatePage();
}

void TNewChannelfrm::Button8Click()
{
    // Page is unsigned, so 0 - 1 would wrap to 255; the test keeps it at 0, and the lines below
    // raise anything under 2 to 1. From page 2 this leads to the choice page with Back disabled,
    // and what was typed stays in the boxes.
    Page = quint8(Page > 0 ? Page - 1 : 0);
    if (Page < 2) {
        Page = 1;
        Button8->setEnabled(false);
    }
    ShowCreatePage();
}

void TNewChannelfrm::Finish()
{
    if (RadioButton4->isChecked()) {
        if (!HasFavoritesFolder()) {
            platform::MessageBeep();
            return;
        }
        QString failed;
        // The returned path is not used: failed is what tells a failed write, and it stays empty
        // when the shortcut was made.
        WriteUrlShortcut(ChannelNameBox->text(), Url, keywordBox->text(), CreateInFolder, nullptr, &failed);
        if (!failed.isEmpty()) {
            // Nothing was made: the wizard stays for the user to change the keyword or cancel.
            platform::MessageBox(orvik::IniWriteErrorText(failed), orvik::ClientTitle,
                                 platform::BoxKind::Error, platform::BoxButtons::Ok, this);
            keywordBox->setFocus();
            return;
        }
        accept();
        return;
    }
    // The results are ignored because FinishBuddy closes the dialog itself on success and
    // otherwise leaves it open with the focus in the box.
    if (RadioButton5->isChecked())
        FinishBuddy(Edit1, false);
    else if (RadioButton1->isChecked())
        FinishBuddy(Edit2, true);
}

bool TNewChannelfrm::FinishBuddy(QLineEdit* box, bool group)
{
    QString name = box->text().trimmed();
    // The box shows the name as it will be checked, without blanks at its ends, and has the focus
    // if the name is refused.
    box->setText(name);
    box->setFocus();
    if (name.isEmpty())
        return false;
    // Groups are marked by a leading "_": "friends" becomes "_friends", while "_friends" stays as
    // it is. This comes after the empty test, or a blank box would yield a group named "_". The
    // box keeps the typed form, and 50 typed characters can become 51 here.
    if (group && !name.startsWith(u'_'))
        name.prepend(u'_');
    // Every name the contact files refuse is refused here, so the wizard never closes with
    // nothing made.
    if (HasForbiddenBuddyChars(name) || !IsValidUserName(name) || !m_model) {
        platform::MessageBeep();
        return false;
    }
    Tbuddy templ;
    templ.Name = name;
    templ.Email = NewEmail;
    templ.IsGroup = group;
    // The model may still refuse a name that passed the checks above; the wizard then beeps and
    // stays open.
    if (!m_model->AddBuddy(templ)) {
        platform::MessageBeep();
        return false;
    }
    accept();
    return true;
}

void TNewChannelfrm::Button1Click()
{
    // The comma is tested separately because HasForbiddenBuddyChars does not include it.
    if (HasForbiddenBuddyChars(Edit2->text().trimmed()) || Edit2->text().contains(u',')) {
        platform::MessageBeep();
        Edit2->setFocus();
        return;
    }
    QString name = Edit2->text().trimmed();
    // The same prefix rule as in FinishBuddy, so the members are edited under the name the group
    // gets when the wizard finishes.
    if (!name.startsWith(u'_'))
        name.prepend(u'_');
    if (ShowGroupMembers)
        ShowGroupMembers(name);
    Button7->setFocus();
}

void TNewChannelfrm::Button4Click()
{
    // The picker opens once and is not folded away again; FormShow enables the button anew when
    // the dialog is next shown.
    Button4->setEnabled(false);
    setFixedSize(WizardWidth, PickerHeight);
    CreateInLabel->show();
    TreeView1->show();
    Button5->show();
    // takeChildren detaches the nodes and passes their ownership to the caller, so they are
    // deleted here. Clearing them first keeps the load below from listing folders twice.
    qDeleteAll(m_root->takeChildren());
    LoadFolderPicker(m_root, m_root->data(0, FolderRole).toString());
    m_root->setExpanded(true);
    // Button5Click makes its folder under the current item, so the root is selected from the
    // start.
    TreeView1->setCurrentItem(m_root);
    TreeView1->setFocus();
}

// Adds one level of sub-folders and leaves files out; deeper levels are loaded when their parent
// is clicked. Nodes already present are not removed, so callers pass a node without children.
void TNewChannelfrm::LoadFolderPicker(QTreeWidgetItem* node, const QString& folder)
{
    QList<FolderEntry> folders;
    for (const FolderEntry& entry : ListFolder(folder))
        if (entry.isFolder)
            folders << entry;
    // Names sort without regard to case, "Alpha" before "beta"; names differing in case alone keep
    // the order in which ListFolder gave them.
    std::stable_sort(folders.begin(), folders.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    for (const FolderEntry& entry : folders) {
        auto* child = new QTreeWidgetItem(node, {entry.name});
        child->setData(0, FolderRole, entry.path);
    }
}

void TNewChannelfrm::TreeView1Click(QTreeWidgetItem* node)
{
    if (!node)
        return;
    // A click both picks the folder the favorite will be filed in and opens it.
    CreateInFolder = node->data(0, FolderRole).toString();
    // Children are loaded on the first click and not repeated later. A folder without sub-folders
    // is listed again at each click, which picks up any made meanwhile.
    if (node->childCount() == 0)
        LoadFolderPicker(node, CreateInFolder);
    node->setExpanded(true);
}

void TNewChannelfrm::Button5Click()
{
    QTreeWidgetItem* selected = TreeView1->currentItem();
    // Without a parent path the joined name would be relative and lead to the current directory,
    // so nothing is made.
    if (!selected || selected->data(0, FolderRole).toString().trimmed().isEmpty())
        return;
    const QString name = AskFolderName ? AskFolderName() : QString();
    if (name.isEmpty())
        return;
    // The new folder becomes the target at once. Selecting its node below does not emit
    // itemClicked, so TreeView1Click would not set this.
    CreateInFolder = orvik::JoinPath(selected->data(0, FolderRole).toString(), name);
    auto* child = new QTreeWidgetItem(selected, {name});
    child->setData(0, FolderRole, CreateInFolder);
    selected->setExpanded(true);
    TreeView1->setCurrentItem(child);
    // A folder that cannot be made leaves no message; the picker shows it all the same.
    QDir().mkpath(CreateInFolder);
    TreeView1->setFocus();
}

void RunCreateWizard(BuddyModel* model, QWidget* owner, const QString& url, const QString& name)
{
    TNewChannelfrm wizard(model, owner);
    // Url and the name go in before exec(): the show event runs FormShow, which offers the
    // favorite choice when Url is filled and cleans the name.
    wizard.Url = url;
    wizard.ChannelNameBox->setText(name);
    wizard.exec();
}

void RunCreateBuddyWizard(BuddyModel* model, const QString& name, const QString& email)
{
    TNewChannelfrm wizard(model);
    // Page 2 survives the opening because FormShow does not touch Page; with Url empty it merely
    // checks New Buddy again.
    wizard.ShowBuddyPage(name, email);
    wizard.exec();
}

} // namespace hubdesk

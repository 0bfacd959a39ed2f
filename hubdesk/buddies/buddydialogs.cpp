/*
 * Lets the user edit a buddy's contact file or a group's member list in modal dialogs. Showing a
 * dialog fills it: showEvent centres it and calls FormShow, which reads the stored values, so a
 * group's name must be in Edit1 before exec. Edits stay in the widgets until Ok writes them back
 * through ContactFile. For a buddy, the user name box also carries the answer: cancelling empties
 * it, and ShowBuddyPropertiesDialog takes an empty name to mean that there is nothing to reload or
 * look up.
 */
#include "buddydialogs.h"

#include "buddymodel.h"
#include "buddyname.h"
#include "contactfile.h"

#include "session/mainwindowview.h"
#include "session/sessionstate.h"

#include "folders.h"
#include "inifile.h"
#include "messagebox.h"
#include "titles.h"

#include <QCheckBox>
#include <QCollator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace hubdesk {
namespace {

// Longest full name that can be typed, in characters; SetFullName raises the box's limit when it
// has to show a longer text.
constexpr int FullNameLength = 20;

QString refusedNameText()
{
    return QStringLiteral("\rSpaces or  \\/:*?") + QChar('"')
        + QStringLiteral("'<>|= characters are not permitted in your user name. Please retry.");
}

void SetBase(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, color);
    widget->setPalette(palette);
}

// Reads the Active colour group, so the shade does not depend on whether the dialog is in front.
QColor ButtonFace(const QWidget* widget)
{
    return widget->palette().color(QPalette::Active, QPalette::Button);
}

// Puts the dialog's middle on the middle of the screen area left free by task bars. A 298 x 385
// dialog has its centre at (148, 192); on a free area of 1920 x 1040 at the origin, centred on
// (959, 519), it moves to (811, 327).
void CentreOnScreen(QWidget* dialog)
{
    if (const QScreen* screen = dialog->screen())
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
}

// A sorted list box's order: the locale's, ignoring case.
int InsertSorted(QListWidget* list, const QString& text)
{
    // Built on the first call and shared by both lists of the group dialog, so a name sorts the
    // same way in either.
    static const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    // Stops at the first row that sorts after the text, so an equal name lands behind the one
    // already there. With "Bob" and "dave" in the list, "Carl" passes row 0, stops at row 1 and is
    // inserted there.
    int row = 0;
    while (row < list->count()) {
        const QString other = list->item(row)->text();
        int order = collator.compare(text, other);
        // The collator may rank two different names as equal; the case-folded text then decides,
        // so their order does not depend on which came first.
        if (order == 0)
            order = text.toCaseFolded().compare(other.toCaseFolded());
        if (order < 0)
            break;
        ++row;
    }
    list->insertItem(row, text);
    return row;
}

// Goes by the selection and not by the current row, because a list can keep a current row after
// its selection is cleared. Answers -1 when nothing is selected.
int SelectedRow(const QListWidget* list)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

// A row outside the list is ignored, so callers may ask for row 0 of an empty list.
void SelectRow(QListWidget* list, int row)
{
    if (row >= 0 && row < list->count())
        list->setCurrentRow(row);
}

bool ContainsIgnoringCase(const QListWidget* list, const QString& name)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QString ReadSelectedBuddy(const BuddyModel& model)
{
    // Without a program folder in the session, the folder of the executable is used.
    const QString folder =
        model.session().programFolder.isEmpty() ? orvik::GetExeDir() : model.session().programFolder;
    return orvik::IniFile(orvik::JoinPath(folder, QStringLiteral("Channels.ini")))
        .readString(QStringLiteral("settings"), QStringLiteral("Iselected"))
        .trimmed();
}

// ---- the properties dialog ----

TNewBuddyForm::TNewBuddyForm(BuddyModel& model, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_model(model)
{
    setObjectName(QStringLiteral("NewBuddyForm"));
    setWindowTitle(QStringLiteral("Add New Properties"));
    setFixedSize(298, 385);
    setModal(true);

    GroupBox2 = new QGroupBox(QStringLiteral("Please Enter Your Buddy's Information Below"), this);
    Label3 = new QLabel(QStringLiteral("&Buddy's User Name:"), GroupBox2);
    Edit1 = new QLineEdit(GroupBox2);
    Label3->setBuddy(Edit1);
    SetBase(Edit1, Qt::white);
    auto* top = new QVBoxLayout(GroupBox2);
    top->addWidget(Label3);
    top->addWidget(Edit1);

    GroupBox1 = new QGroupBox(this);
    CheckBox3 = new QCheckBox(QStringLiteral("Optional settings for this buddy"), GroupBox1);
    Label2 = new QLabel(QStringLiteral("Buddy's &Full Name"), GroupBox1);
    Edit2 = new QLineEdit(GroupBox1);
    Edit2->setMaxLength(FullNameLength);
    Label2->setBuddy(Edit2);
    Label4 = new QLabel(QStringLiteral("Buddy's &Email Address:"), GroupBox1);
    Edit4 = new QLineEdit(GroupBox1);
    Label4->setBuddy(Edit4);
    Label1 = new QLabel(QStringLiteral("Buddy's Static IP address"), GroupBox1);
    Edit5 = new QLineEdit(GroupBox1);
    Label1->setBuddy(Edit5);
    CheckBox1 = new QCheckBox(QStringLiteral("Auto accept all requests"), GroupBox1);
    CheckBox2 = new QCheckBox(QStringLiteral("Auto reject all requests"), GroupBox1);
    CheckBox4 = new QCheckBox(QStringLiteral("Ignore Messages"), GroupBox1);
    auto* optional = new QVBoxLayout(GroupBox1);
    optional->setSpacing(3);
    optional->addWidget(CheckBox3);
    for (QWidget* w : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(Edit2),
                       static_cast<QWidget*>(Label4), static_cast<QWidget*>(Edit4),
                       static_cast<QWidget*>(Label1), static_cast<QWidget*>(Edit5)})
        optional->addWidget(w);
    optional->addSpacing(4);
    optional->addWidget(CheckBox1);
    optional->addWidget(CheckBox2);
    optional->addWidget(CheckBox4);

    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button3 = new QPushButton(QStringLiteral("&Ok"), this);
    Button3->setDefault(true);
    // Keeps Enter with Ok even while Cancel has the focus.
    Button2->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox2);
    layout->addWidget(GroupBox1, 1);
    layout->addLayout(buttons);

    // These handlers also run when the code sets a value, not just on user input, so the order of
    // calls in LoadBuddyProperties matters.
    connect(Edit1, &QLineEdit::textChanged, this, &TNewBuddyForm::Edit1Change);
    connect(CheckBox1, &QCheckBox::toggled, this, &TNewBuddyForm::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TNewBuddyForm::CheckBox2Click);
    connect(CheckBox3, &QCheckBox::toggled, this, &TNewBuddyForm::CheckBox3Click);
    connect(Button3, &QPushButton::clicked, this, &TNewBuddyForm::Button3Click);
    connect(Button2, &QPushButton::clicked, this, &TNewBuddyForm::Button2Click);

    // Comes last because it touches widgets created above.
    FormCreate();
}

void TNewBuddyForm::FormCreate()
{
    // CheckBox3 starts unticked and sends no toggled signal for that, so the matching disabled
    // state has to be set by hand.
    SetOptionalFieldsEnabled(false);
}

void TNewBuddyForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. Loading again then would overwrite what the user has typed.
    if (event->spontaneous())
        return;
    CentreOnScreen(this);
    FormShow();
}

void TNewBuddyForm::FormShow()
{
    LoadBuddyProperties();
}

void TNewBuddyForm::SetFullName(const QString& text)
{
    // The limit must be raised before the text is set, since QLineEdit cuts a text to its maximum
    // length. A 26-character name sets the limit to 26; a following one of 8 characters brings it
    // back to 20.
    Edit2->setMaxLength(std::max<int>(FullNameLength, text.size()));
    Edit2->setText(text);
}

void TNewBuddyForm::LoadBuddyProperties()
{
    const QString name = ReadSelectedBuddy(m_model);
    if (!name.isEmpty())
        setWindowTitle(QStringLiteral("Edit Properties"));
    const ContactFile file(m_model.ContactPath(name));
    // Setting the user name fires Edit1Change, which copies it into the full name. The stored full
    // name must therefore be set after it, or it would be lost.
    Edit1->setText(name);
    SetFullName(file.userRef());
    Edit5->setText(file.directConnect());
    Edit4->setText(file.email());
    CheckBox1->setChecked(file.autoAns());
    // Ticking this box clears CheckBox1, so if the file has both flags set, auto reject wins.
    CheckBox2->setChecked(file.autoReject());
    CheckBox4->setChecked(file.ignoreMessages());
    Edit1->setFocus();
}

// The full name follows the user name at each change, replacing what was in its box, except while
// Button3Click trims the name.
void TNewBuddyForm::Edit1Change()
{
    if (!m_trimming)
        SetFullName(Edit1->text());
}

// Accept and reject exclude each other, though both may be off. The two handlers cannot call each
// other endlessly: the box being cleared runs its own handler, which finds it unticked and does
// nothing.
void TNewBuddyForm::CheckBox1Click()
{
    if (CheckBox1->isChecked())
        CheckBox2->setChecked(false);
}

void TNewBuddyForm::CheckBox2Click()
{
    if (CheckBox2->isChecked())
        CheckBox1->setChecked(false);
}

void TNewBuddyForm::CheckBox3Click()
{
    // Enabling comes first because a disabled box cannot take the focus.
    SetOptionalFieldsEnabled(CheckBox3->isChecked());
    if (CheckBox3->isChecked())
        Edit2->setFocus();
    else
        Edit1->setFocus();
}

bool TNewBuddyForm::OptionalFieldsEnabled() const
{
    // One box can answer for them all, as SetOptionalFieldsEnabled switches the nine optional
    // widgets together.
    return Edit2->isEnabled();
}

void TNewBuddyForm::SetOptionalFieldsEnabled(bool enabled)
{
    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2),
                       static_cast<QWidget*>(Label4), static_cast<QWidget*>(Edit2),
                       static_cast<QWidget*>(Edit4), static_cast<QWidget*>(Edit5),
                       static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(CheckBox2),
                       static_cast<QWidget*>(CheckBox4)})
        w->setEnabled(enabled);
    // Disabled boxes take the dialog's button colour, so they look switched off as well.
    const QColor base = enabled ? QColor(Qt::white) : ButtonFace(this);
    for (QLineEdit* edit : {Edit2, Edit4, Edit5})
        SetBase(edit, base);
}

// Trims, checks, saves and closes, in that order. For "ann " with the full name "Ann Lee", the
// trimming changes the text and fires Edit1Change; without m_trimming the full name would become
// "ann". An empty name skips the check, saves nothing and still closes the dialog, which the
// caller then treats like a Cancel.
void TNewBuddyForm::Button3Click()
{
    // Trimming the name is no new name: the full name the user typed stays.
    m_trimming = true;
    Edit1->setText(Edit1->text().trimmed());
    m_trimming = false;
    const QString name = Edit1->text();
    // Besides the characters the box names, a name must be one the peer line and a group's
    // member list can carry (no comma) and a file name (not dots alone).
    if (!name.isEmpty() && !IsValidUserName(name)) {
        platform::MessageBox(refusedNameText(), orvik::ClientTitle, platform::BoxKind::Error,
                             platform::BoxButtons::Ok, this);
        // The dialog stays open with its other entries intact, so the user can correct the name.
        Edit1->setFocus();
        return;
    }
    SetFullName(Edit2->text().trimmed());
    SaveBuddyProperties();
    accept();
}

// The name now in the box, not the one loaded, picks the contact file. The optional values are
// written even while their fields are disabled, so values loaded from the file are kept.
void TNewBuddyForm::SaveBuddyProperties()
{
    const QString name = Edit1->text().trimmed();
    if (name.isEmpty())
        return;
    ContactFile file(m_model.ContactPath(name));
    file.writeString(QStringLiteral("Email"), Edit4->text());
    file.writeString(QLatin1String(ContactKey::UserID), name);
    file.writeString(QLatin1String(ContactKey::UserRef), Edit2->text().trimmed());
    file.writeString(QLatin1String(ContactKey::DirectConnect), Edit5->text().trimmed());
    file.writeBool(QLatin1String(ContactKey::AutoAns), CheckBox1->isChecked());
    file.writeBool(QLatin1String(ContactKey::AutoReject), CheckBox2->isChecked());
    file.writeBool(QLatin1String(ContactKey::IgnoreMessages), CheckBox4->isChecked());
    file.writeBool(QLatin1String(ContactKey::Float), true);
    // Brings the entry already in memory into line with the file; a buddy not yet in the list has
    // no entry to update.
    if (Tbuddy* entry = m_model.FindBuddy(name))
        entry->IgnoreMessages = CheckBox4->isChecked();
}

void TNewBuddyForm::Button2Click()
{
    // Tells ShowBuddyPropertiesDialog that the user cancelled, as it reads this box after exec
    // returns.
    Edit1->clear();
    // The qualified call is needed: a plain reject() would reach the override below, which calls
    // this method again without end.
    QDialog::reject();
}

// Escape and the window's close request arrive here, so they too must empty the name.
void TNewBuddyForm::reject()
{
    Button2Click();
}

// ---- the group dialog ----

TGroupFrm::TGroupFrm(BuddyModel& model, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , m_model(model)
{
    setObjectName(QStringLiteral("GroupFrm"));
    setFixedSize(416, 366);
    setModal(true);

    Label2 = new QLabel(QStringLiteral("&Group Name:"), this);
    Edit1 = new QLineEdit(this);
    Label2->setBuddy(Edit1);
    Label1 = new QLabel(QStringLiteral("&Members:"), this);
    ListBox1 = new QListWidget(this);
    Label1->setBuddy(ListBox1);
    Label3 = new QLabel(QStringLiteral("&Buddies:"), this);
    ListBox2 = new QListWidget(this);
    Label3->setBuddy(ListBox2);
    SetBase(ListBox2, ButtonFace(this));
    for (QListWidget* list : {ListBox1, ListBox2})
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    SpeedButton1 = new QPushButton(QStringLiteral("<< &Add"), this);
    SpeedButton2 = new QPushButton(QStringLiteral("&Remove >>"), this);
    for (QPushButton* b : {SpeedButton1, SpeedButton2}) {
        b->setFlat(true);
        b->setAutoDefault(false);
    }
    Button2 = new QPushButton(QStringLiteral("&OK"), this);
    Button1 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button2->setDefault(true);
    Button1->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    auto* name = new QHBoxLayout;
    name->addWidget(Label2);
    name->addWidget(Edit1, 1);
    grid->addLayout(name, 0, 0, 1, 3);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(Label3, 1, 2);
    grid->addWidget(ListBox1, 2, 0);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(SpeedButton1);
    middle->addWidget(SpeedButton2);
    middle->addStretch(1);
    grid->addLayout(middle, 2, 1);
    grid->addWidget(ListBox2, 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    grid->addLayout(buttons, 3, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    // A press in either list (or moving its selection by key) enables the button that moves
    // from that list exactly while it has a selection.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this,
            [this] { SpeedButton2->setEnabled(SelectedRow(ListBox1) >= 0); });
    connect(ListBox2, &QListWidget::itemSelectionChanged, this,
            [this] { SpeedButton1->setEnabled(SelectedRow(ListBox2) >= 0); });
    connect(SpeedButton1, &QPushButton::clicked, this, &TGroupFrm::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TGroupFrm::SpeedButton2Click);
    connect(Button2, &QPushButton::clicked, this, &TGroupFrm::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &TGroupFrm::Button1Click);
}

void TGroupFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    CentreOnScreen(this);
    FormShow();
}

// Fills the members first, because the second list leaves out the buddies already found in the
// first. The comparison ignores case, so a member stored as "ann" keeps the buddy "Ann" out of the
// second list.
void TGroupFrm::FormShow()
{
    ListBox1->clear();
    ListBox2->clear();
    for (const QString& member : SplitMembers(m_model.ReadGroupMembers(Edit1->text().trimmed())))
        InsertSorted(ListBox1, member);
    const FriendsListBox& list = m_model.FriendsList();
    for (int i = 0; i <= list.lastBuddyIndex(); ++i) {
        const Tbuddy* entry = list.at(i);
        // A name the member list cannot carry (a comma would split it in two) is not offered.
        if (entry->IsGroup || ContainsIgnoringCase(ListBox1, entry->Name) || !IsValidUserName(entry->Name))
            continue;
        InsertSorted(ListBox2, entry->Name);
    }
    // With members present, the first is selected and the buddies' list has no selection, so
    // Remove is enabled and Add is not. An empty group starts on the first buddy instead, ready to
    // be added.
    if (SelectedRow(ListBox1) < 0)
        SelectRow(ListBox1, 0);
    if (ListBox1->count() == 0) {
        SelectRow(ListBox2, 0);
        ListBox2->setFocus();
    }
    // Set directly because the selection signal fires on a change alone; a list that never had a
    // selection would leave its button enabled, as it was created.
    SpeedButton1->setEnabled(SelectedRow(ListBox2) >= 0);
    SpeedButton2->setEnabled(SelectedRow(ListBox1) >= 0);
}

namespace {

// Moves the chosen name from one list to the other and keeps a selection in both.
void MoveChosen(QListWidget* from, QListWidget* to, QPushButton* fromButton, QPushButton* toButton)
{
    toButton->setEnabled(true);
    const int row = SelectedRow(from);
    // The text must be copied across before the item is deleted below.
    if (row >= 0)
        SelectRow(to, InsertSorted(to, from->item(row)->text()));
    if (row >= 0) {
        // takeItem hands the item over to the caller, so it must be deleted here.
        delete from->takeItem(row);
        from->clearSelection();
        // Selects the row above the one removed, or the new first row if the top one went:
        // removing row 2 selects row 1, removing row 0 selects row 0. Repeated clicks can so move
        // name after name.
        SelectRow(from, row - 1 >= 0 ? row - 1 : 0);
    }
    if (from->count() == 0)
        fromButton->setEnabled(false);
}

} // namespace

void TGroupFrm::SpeedButton1Click()
{
    MoveChosen(ListBox2, ListBox1, SpeedButton1, SpeedButton2);
}

void TGroupFrm::SpeedButton2Click()
{
    MoveChosen(ListBox1, ListBox2, SpeedButton2, SpeedButton1);
}

QString TGroupFrm::JoinMembers() const
{
    QStringList names;
    for (int i = 0; i < ListBox1->count(); ++i)
        names << ListBox1->item(i)->text();
    // The qualification picks the free function; the plain name would find this method.
    return hubdesk::JoinMembers(names);
}

// Needs a name that is not empty, which Button2Click checks. The group's name also serves as its
// full name, and IsGroup marks the contact file as a group's.
void TGroupFrm::SaveGroup()
{
    const QString name = Edit1->text().trimmed();
    ContactFile file(m_model.ContactPath(name));
    file.writeString(QLatin1String(ContactKey::Members), JoinMembers());
    file.writeString(QLatin1String(ContactKey::UserID), name);
    file.writeString(QLatin1String(ContactKey::UserRef), name);
    file.writeBool(QLatin1String(ContactKey::IsGroup), true);
}

void TGroupFrm::Button2Click()
{
    if (!Edit1->text().trimmed().isEmpty())
        SaveGroup();
    // An empty name saves nothing but still closes the dialog.
    accept();
}

void TGroupFrm::Button1Click()
{
    reject();
}

// ---- running them ----

QString ShowBuddyPropertiesDialog(BuddyModel& model, const std::function<void()>& closeGuide,
                                  QWidget* parent)
{
    // Extension point (Guide side bar): closed when it is visible.
    if (closeGuide)
        closeGuide();
    // Declared outside the block so that it outlives the dialog, which is destroyed before the
    // list is reloaded.
    QString name;
    {
        TNewBuddyForm form(model, parent);
        form.exec();
        name = form.Edit1->text();
    }
    if (name.isEmpty())
        return name;
    // The reload comes before the repaint, so that the view draws the changed entries.
    model.LoadBuddies(false);
    if (model.callbacks().repaint)
        model.callbacks().repaint();
    // Offline there is nothing to look the buddy up with, so the status text and the login request
    // are left out. The view and both callbacks are optional.
    if (Connected) {
        if (MainWindowView* view = Form1View())
            view->SetStatusText(QStringLiteral("One Moment..."));
        if (model.callbacks().startLogin)
            model.callbacks().startLogin(name);
    }
    return name;
}

void ShowGroupDialog(QWidget* owner, BuddyModel& model, const QString& name)
{
    // Must be on the heap, because WA_DeleteOnClose makes Qt delete it; the pointer must not be
    // used after exec returns.
    auto* dialog = new TGroupFrm(model, owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(name + QStringLiteral(" Properties"));
    // Has to be set before exec, since FormShow looks up the members by this text.
    dialog->Edit1->setText(name.trimmed());
    dialog->Edit1->setEnabled(false);
    SetBase(dialog->Edit1, ButtonFace(dialog));
    // exec() frees the dialog when it closes.
    dialog->exec();
}

} // namespace hubdesk

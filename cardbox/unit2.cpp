/*
 * Builds the dialog that shows and edits one contact card, together with the replace questions and
 * the map address helpers. A card travels from ReadCard through ShowCard into the controls, and
 * back through CardFromControls and SaveCard into WriteCard. EditorMode, CardPath and the list
 * callback have to be set before the first show, because that is when the card is loaded. The path
 * loaded is kept apart from CardPath, so that a save can tell the user's own card from another
 * that happens to have the same name. The list callback runs only after a successful write, and
 * its absence means that the editor runs without a book window.
 */
#include "unit2.h"

#include "ansi.h"
#include "clock.h"
#include "folders.h"
#include "inifile.h"
#include "appsetup.h"
#include "messagebox.h"
#include "shellopen.h"
#include "windowhelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace cardbox {

namespace {

// Starts with a blank because it is appended directly to the text CaptionName returns.
const QString kProperties = QStringLiteral(" Properties");
// What may be typed into a State/Province box: a two-letter code. A longer stored value is
// shown and written back whole.
constexpr int StateTypedLength = 2;

// Asked for anew at each message box, since LoadCard can change the application title while the
// dialog is open.
QString ApplicationTitle()
{
    return platform::ApplicationTitle();
}

// Adds a tab that starts with a word-wrapped intro and hands back its layout through body, where
// the caller puts the tab's own content. The page is created without a parent; addTab gives it to
// the tab widget, which then owns it.
QWidget* Page(QTabWidget* tabs, const QString& title, const QString& intro, QVBoxLayout** body)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(intro);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    tabs->addTab(page, title);
    *body = layout;
    return page;
}

QLineEdit* AddRow(QFormLayout* form, const QString& caption)
{
    auto* edit = new QLineEdit;
    auto* label = new QLabel(caption);
    label->setBuddy(edit);
    form->addRow(label, edit);
    return edit;
}

// Tab moves on to the next field instead of typing a tab character into the text. labelOut is for
// a caller that changes the caption later, as UpdateChildrenLabel does.
QPlainTextEdit* AddMemo(QFormLayout* form, const QString& caption, QLabel** labelOut = nullptr)
{
    auto* memo = new QPlainTextEdit;
    memo->setTabChangesFocus(true);
    memo->setMaximumHeight(64);
    auto* label = new QLabel(caption);
    label->setBuddy(memo);
    form->addRow(label, memo);
    if (labelOut)
        *labelOut = label;
    return memo;
}

// Empty text gives no lines at all, where split would give one empty line. Blank lines inside the
// text are kept: "a\n\nb\n" splits into "a", "", "b", "" and loses only the last, leaving three.
QStringList MemoLines(const QPlainTextEdit* memo)
{
    const QString text = memo->toPlainText();
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(u'\n');
    // A final line break ends the last line; it starts no new one.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Compares canonical paths, so different spellings or links that lead to one file count as equal.
// A missing file has an empty canonical path, and the check for that keeps two missing files from
// matching. An empty b, as when no card was loaded, matches nothing.
bool SameFile(const QString& a, const QString& b)
{
    if (b.isEmpty())
        return false;
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

} // namespace

bool ConfirmReplaceContact(const QString& displayName, QWidget* parent)
{
    return platform::MessageBox(QStringLiteral("\rA contact named '") + displayName +
                                    QStringLiteral("' is already in this folder. Replace its data?"),
                                ApplicationTitle(), platform::BoxKind::Confirmation,
                                platform::BoxButtons::YesNoDefaultNo, parent) ==
           platform::BoxResult::Yes;
}

// One name gets the singular question. An empty list would fall through to the plural text with no
// names in it, so call this with at least one name. No is the default button, so a hasty Enter
// replaces nothing.
bool ConfirmReplaceContacts(const QStringList& displayNames, QWidget* parent)
{
    if (displayNames.size() == 1)
        return ConfirmReplaceContact(displayNames.first(), parent);
    return platform::MessageBox(QStringLiteral("\rContacts named ") + ListedNames(displayNames) +
                                    QStringLiteral(" are already in this folder. Replace their data?"),
                                ApplicationTitle(), platform::BoxKind::Confirmation,
                                platform::BoxButtons::YesNoDefaultNo, parent) ==
           platform::BoxResult::Yes;
}

// Trimmed so that a value of blanks counts as no host. MapPageUrl then returns an empty address
// and OpenMapPage opens nothing.
QString MapServiceHost()
{
    return orvik::IniFile(QStringLiteral("hubdesk.ini"))
        .readString(QStringLiteral("cardbox"), QStringLiteral("MapServiceHost"))
        .trimmed();
}

// Each value is percent-encoded from its ANSI bytes, so an '&' in a street becomes %26 and cannot
// start another parameter. The host is inserted as it stands. Street "12 Elm St", city "Salem",
// state "OR" and zip "97301" give addr=12%20Elm%20St and csz=Salem%2C+OR+97301, where %2C+ is the
// comma and blank between city and state.
QString MapPageUrl(const QString& host, const QString& street, const QString& city,
                   const QString& state, const QString& zip)
{
    if (host.isEmpty())
        return {};
    const auto enc = [](const QString& value) {
        return QString::fromLatin1(orvik::Ansi::encode(value).toPercentEncoding());
    };
    return QStringLiteral("http://") + host + QStringLiteral("/py/maps.py?Pyt=Tmap") +
           QStringLiteral("&addr=") + enc(street) + QStringLiteral("&csz=") + enc(city) +
           QStringLiteral("%2C+") + enc(state) + u'+' + enc(zip) +
           QStringLiteral("&Get+Map=Get+Map");
}

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Properties"));
    auto* outer = new QVBoxLayout(this);
    PageControl1 = new QTabWidget;
    outer->addWidget(PageControl1);

    // Each Page call points this at the new tab's layout, so whatever belongs to a tab must be
    // added before the next call.
    QVBoxLayout* body = nullptr;

    // Contact
    Page(PageControl1, QStringLiteral("Contact"),
         QStringLiteral("Enter general information about this contact here."), &body);
    auto* nameBox = new QGroupBox(QStringLiteral("Name"));
    auto* nameForm = new QFormLayout(nameBox);
    Edit1 = AddRow(nameForm, QStringLiteral("&First:"));
    Edit2 = AddRow(nameForm, QStringLiteral("&Middle:"));
    Edit3 = AddRow(nameForm, QStringLiteral("&Last:"));
    Edit4 = AddRow(nameForm, QStringLiteral("&Buddy name:"));
    body->addWidget(nameBox);
    auto* mailBox = new QGroupBox(QStringLiteral("E-&Mail Addresses"));
    auto* mailGrid = new QGridLayout(mailBox);
    auto* addLabel = new QLabel(QStringLiteral("Add &New"));
    Edit5 = new QLineEdit;
    addLabel->setBuddy(Edit5);
    Button3 = new QPushButton(QStringLiteral("&Add"));
    ListBox1 = new QListWidget;
    Button4 = new QPushButton(QStringLiteral("&Edit"));
    Button5 = new QPushButton(QStringLiteral("&Remove"));
    Button6 = new QPushButton(QStringLiteral("&Set as Default"));
    mailGrid->addWidget(addLabel, 0, 0);
    mailGrid->addWidget(Edit5, 0, 1);
    mailGrid->addWidget(Button3, 0, 2);
    // The list spans three rows and two columns, next to the three buttons that act on its
    // selection.
    mailGrid->addWidget(ListBox1, 1, 0, 3, 2);
    mailGrid->addWidget(Button4, 1, 2);
    mailGrid->addWidget(Button5, 2, 2);
    mailGrid->addWidget(Button6, 3, 2);
    body->addWidget(mailBox);
    auto* contactRow = new QHBoxLayout;
    CheckBox1 = new QCheckBox(QStringLiteral("Add to my Buddy List"));
    Button7 = new QPushButton(QStringLiteral("Add &to Address Book"));
    // Stays hidden unless FormShow finds mode View, where it takes the place of Ok.
    Button7->hide();
    contactRow->addWidget(CheckBox1);
    contactRow->addStretch();
    contactRow->addWidget(Button7);
    body->addLayout(contactRow);

    // Home
    Page(PageControl1, QStringLiteral("Home"),
         QStringLiteral("Enter home-related information about this contact here."), &body);
    auto* homeForm = new QFormLayout;
    body->addLayout(homeForm);
    Memo1 = AddMemo(homeForm, QStringLiteral("Street Address:"));
    Edit7 = AddRow(homeForm, QStringLiteral("City:"));
    Edit8 = AddRow(homeForm, QStringLiteral("State/Province:"));
    platform::LimitTypedLength(Edit8, StateTypedLength);
    Edit9 = AddRow(homeForm, QStringLiteral("Zip Code:"));
    Edit10 = AddRow(homeForm, QStringLiteral("Country:"));
    Edit11 = AddRow(homeForm, QStringLiteral("&Home Phone:"));
    Edit12 = AddRow(homeForm, QStringLiteral("Fax:"));
    Edit13 = AddRow(homeForm, QStringLiteral("Cellular:"));
    Edit14 = AddRow(homeForm, QStringLiteral("Home Office:"));
    Edit15 = AddRow(homeForm, QStringLiteral("IP Address:"));
    Edit16 = AddRow(homeForm, QStringLiteral("Personal Web Page:"));
    ComboBox1 = new QComboBox;
    // These texts are also the stored values: CardFromControls saves the current text and ShowCard
    // looks it up again. Changing one here changes what is written and stops cards saved with the
    // old text from being recognised.
    ComboBox1->addItems({QStringLiteral("Unspecified"), QStringLiteral("Male"), QStringLiteral("Female")});
    homeForm->addRow(QStringLiteral("Gender:"), ComboBox1);
    SpeedButton3 = new QToolButton;
    SpeedButton3->setText(QStringLiteral("&Find on Map (US only)"));
    body->addWidget(SpeedButton3);

    // Business
    Page(PageControl1, QStringLiteral("Business"),
         QStringLiteral("Enter business-related information about this contact here."), &body);
    auto* businessForm = new QFormLayout;
    body->addLayout(businessForm);
    Edit17 = AddRow(businessForm, QStringLiteral("Company:"));
    Memo2 = AddMemo(businessForm, QStringLiteral("Street Address:"));
    Edit6 = AddRow(businessForm, QStringLiteral("City:"));
    Edit18 = AddRow(businessForm, QStringLiteral("State/Province:"));
    platform::LimitTypedLength(Edit18, StateTypedLength);
    Edit19 = AddRow(businessForm, QStringLiteral("Zip Code:"));
    Edit20 = AddRow(businessForm, QStringLiteral("Country:"));
    Edit21 = AddRow(businessForm, QStringLiteral("&Job Title:"));
    Edit22 = AddRow(businessForm, QStringLiteral("&Department:"));
    Edit23 = AddRow(businessForm, QStringLiteral("&Phone:"));
    Edit24 = AddRow(businessForm, QStringLiteral("Fax:"));
    Edit25 = AddRow(businessForm, QStringLiteral("Cellular:"));
    Edit26 = AddRow(businessForm, QStringLiteral("Pager:"));
    Edit27 = AddRow(businessForm, QStringLiteral("Assistant:"));
    Edit28 = AddRow(businessForm, QStringLiteral("Business Web Page:"));
    SpeedButton4 = new QToolButton;
    SpeedButton4->setText(QStringLiteral("&Find on Map (US only)"));
    body->addWidget(SpeedButton4);

    // Personal
    Page(PageControl1, QStringLiteral("Personal"),
         QStringLiteral("Enter personal information about this contact here."), &body);
    auto* personalForm = new QFormLayout;
    body->addLayout(personalForm);
    Spouse = AddRow(personalForm, QStringLiteral("Spouse Name:"));
    // The label is kept because its number follows the text; UpdateChildrenLabel rewrites it at
    // each change of the memo.
    Memo3 = AddMemo(personalForm, QStringLiteral("Children (0):"), &ChildrenLabel);
    DateTimePicker1 = new QDateEdit;
    DateTimePicker2 = new QDateEdit;
    for (QDateEdit* picker : {DateTimePicker1, DateTimePicker2}) {
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(CardDateFormat());
    }
    personalForm->addRow(QStringLiteral("Birthday:"), DateTimePicker1);
    personalForm->addRow(QStringLiteral("Anniversary:"), DateTimePicker2);
    Edit30 = AddRow(personalForm, QStringLiteral("Favorite Sport:"));
    Edit31 = AddRow(personalForm, QStringLiteral("Favorite Food:"));
    Edit29 = AddRow(personalForm, QStringLiteral("Hobby:"));
    auto* reminders = new QGroupBox(QStringLiteral("Reminders"));
    auto* reminderLayout = new QVBoxLayout(reminders);
    CheckBox3 = new QCheckBox(QStringLiteral("Remind me of this contact's anniversary"));
    CheckBox2 = new QCheckBox(QStringLiteral("Remind me of this contact's birthday"));
    // They only carry their stored values.
    CheckBox3->setEnabled(false);
    CheckBox2->setEnabled(false);
    reminderLayout->addWidget(CheckBox3);
    reminderLayout->addWidget(CheckBox2);
    body->addWidget(reminders);

    // Other
    Page(PageControl1, QStringLiteral("Other"),
         QStringLiteral("Enter additional notes about this contact here."), &body);
    auto* notesBox = new QGroupBox(QStringLiteral("Notes"));
    auto* notesLayout = new QVBoxLayout(notesBox);
    Memo4 = new QPlainTextEdit;
    Memo4->setTabChangesFocus(true);
    notesLayout->addWidget(Memo4);
    body->addWidget(notesBox);

    // The cast holds because Page gives each tab a QVBoxLayout. The stretch goes in last, so that
    // spare height collects below the fields.
    for (int i = 0; i < PageControl1->count(); ++i)
        static_cast<QVBoxLayout*>(PageControl1->widget(i)->layout())->addStretch();

    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("&Cancel"));
    Button2 = new QPushButton(QStringLiteral("Ok"));
    Button2->setDefault(true);
    // Push buttons in a dialog are auto-default, so one that gets the focus would take over the
    // Enter key. Turning that off here leaves Enter with Ok, even after a click on Add or Remove.
    Button1->setAutoDefault(false);
    for (QPushButton* b : {Button3, Button4, Button5, Button6, Button7})
        b->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    outer->addLayout(buttons);

    // Starting states that match an empty address box, an empty list and an empty buddy name. The
    // handlers connected below switch these controls on as text or a selection appears.
    Button3->setEnabled(false);
    Button4->setEnabled(false);
    Button5->setEnabled(false);
    Button6->setEnabled(false);
    CheckBox1->setEnabled(false);

    // The connections are made before the ShowCard call at the end, so the text it fills in
    // already updates the title, the children count and the enabled states.
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm2::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm2::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm2::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TForm2::Button7Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm2::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm2::SpeedButton4Click);
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TForm2::ListBox1Click);
    connect(Edit5, &QLineEdit::textChanged, this,
            [this](const QString& text) { Button3->setEnabled(!text.isEmpty()); });
    connect(Edit4, &QLineEdit::textChanged, this,
            [this](const QString& text) { CheckBox1->setEnabled(!text.trimmed().isEmpty()); });
    for (QLineEdit* name : {Edit1, Edit2, Edit3})
        connect(name, &QLineEdit::textChanged, this, &TForm2::NameChange);
    connect(Memo3, &QPlainTextEdit::textChanged, this, &TForm2::UpdateChildrenLabel);

    // Modes "Add" and "New" start with these.
    ShowCard(NewCard());
    // At least 420 wide; the zero height leaves the height to the size hint.
    resize(sizeHint().expandedTo(QSize(420, 0)));
}

// Only the first show centres the dialog and loads the card. A later show event, such as after
// minimising, would otherwise read the file again and overwrite what the user has typed. On a 1920
// x 1040 area a 420 x 600 dialog has centres (959, 519) and (209, 299), so it moves to (750, 220).
void TForm2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

// Modes other than Edit and View load nothing and keep the new card the constructor filled in,
// with the first gender entry selected. The gender is preset before LoadCard, which then replaces
// it with the card's own value.
void TForm2::FormShow()
{
    BookFolder = BookFolderPath();
    Edit1->setFocus();
    ComboBox1->setCurrentIndex(0);
    if (EditorMode == ModeEdit) {
        LoadCard();
    } else if (EditorMode == ModeView) {
        LoadCard();
        Button2->hide();
        Button7->show();
        // Ok was the default button and is now hidden, so Enter has to be handed to the button
        // that replaces it.
        Button7->setDefault(true);
        Button7->setFocus();
    }
}

// The one table that ties text fields to their boxes. ShowCard and CardFromControls both loop
// through it, so a field added here is loaded and saved alike. Fields held by a check box, the
// gender list or a date picker give null, are skipped by both loops and are handled one by one
// there.
QLineEdit* TForm2::FieldEdit(Field field) const
{
    switch (field) {
    case Field::FirstName: return Edit1;
    case Field::MiddleName: return Edit2;
    case Field::LastName: return Edit3;
    case Field::Nickname: return Edit4;
    case Field::HomeCity: return Edit7;
    case Field::HomeState: return Edit8;
    case Field::HomeZip: return Edit9;
    case Field::HomeCountry: return Edit10;
    case Field::HomePhone: return Edit11;
    case Field::HomeFax: return Edit12;
    case Field::HomeCellular: return Edit13;
    case Field::HomeOffice: return Edit14;
    case Field::HomeIP: return Edit15;
    case Field::HomeWebPage: return Edit16;
    case Field::Company: return Edit17;
    case Field::BusinessCity: return Edit6;
    case Field::BusinessState: return Edit18;
    case Field::BusinessZip: return Edit19;
    case Field::BusinessCountry: return Edit20;
    case Field::JobTitle: return Edit21;
    case Field::Department: return Edit22;
    case Field::BusinessPhone: return Edit23;
    case Field::BusinessFax: return Edit24;
    case Field::BusinessCellular: return Edit25;
    case Field::Pager: return Edit26;
    case Field::Assistant: return Edit27;
    case Field::BusinessWebPage: return Edit28;
    case Field::Spouse: return Spouse;
    case Field::Sport: return Edit30;
    case Field::Food: return Edit31;
    case Field::Hobby: return Edit29;
    default: return nullptr;
    }
}

// Collects the card from the controls alone, without looking at the file it came from. Text is
// taken as typed, untrimmed, and the mail entries keep their default mark as part of their text.
Card TForm2::CardFromControls() const
{
    Card card;
    for (int i = 0; i < FieldCount; ++i)
        if (QLineEdit* edit = FieldEdit(Field(i)))
            card.values[size_t(i)] = edit->text();
    card[Field::OnBuddyList] = CheckBox1->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    // Index -1 means that ShowCard found no entry for the stored value; it is saved as an empty
    // string.
    card[Field::Gender] = ComboBox1->currentIndex() >= 0 ? ComboBox1->currentText() : QString();
    card[Field::Birthday] = FormatCardDate(DateTimePicker1->date());
    card[Field::Anniversary] = FormatCardDate(DateTimePicker2->date());
    card[Field::AnniversaryAlert] = CheckBox3->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    card[Field::BirthdayAlert] = CheckBox2->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    card.list(ListSection::Notes) = MemoLines(Memo4);
    card.list(ListSection::HomeAddress) = MemoLines(Memo1);
    card.list(ListSection::BusinessAddress) = MemoLines(Memo2);
    card.list(ListSection::Children) = MemoLines(Memo3);
    QStringList& accounts = card.list(ListSection::MailAccounts);
    for (int i = 0; i < ListBox1->count(); ++i)
        accounts.append(ListBox1->item(i)->text());
    return card;
}

// Replaces the content of every control, since it runs once for the new card in the constructor
// and again when a card is loaded.
void TForm2::ShowCard(const Card& card)
{
    for (int i = 0; i < FieldCount; ++i)
        if (QLineEdit* edit = FieldEdit(Field(i)))
            edit->setText(card.values[size_t(i)]);
    // Any nonzero number counts as set. Empty or unreadable text converts to 0 and so leaves the
    // box unchecked.
    const auto flag = [](const QString& v) { return v.trimmed().toInt() != 0; };
    CheckBox1->setChecked(flag(card[Field::OnBuddyList]));
    CheckBox3->setChecked(flag(card[Field::AnniversaryAlert]));
    CheckBox2->setChecked(flag(card[Field::BirthdayAlert]));
    ComboBox1->setCurrentIndex(ComboBox1->findText(card[Field::Gender]));
    // A date that does not read is named; the field keeps today's date and the rest still loads.
    const std::pair<QDateEdit*, Field> dates[] = {{DateTimePicker1, Field::Birthday},
                                                  {DateTimePicker2, Field::Anniversary}};
    for (const auto& [picker, field] : dates) {
        if (const std::optional<QDate> date = ParseCardDate(card[field])) {
            picker->setDate(*date);
        } else {
            picker->setDate(platform::Now().date());
            platform::MessageBox(QStringLiteral("'") + card[field] +
                                     QStringLiteral("' is not a valid date"),
                                 ApplicationTitle(), platform::BoxKind::Error,
                                 platform::BoxButtons::Ok, this);
        }
    }
    Memo4->setPlainText(card.list(ListSection::Notes).join(u'\n'));
    Memo1->setPlainText(card.list(ListSection::HomeAddress).join(u'\n'));
    Memo2->setPlainText(card.list(ListSection::BusinessAddress).join(u'\n'));
    Memo3->setPlainText(card.list(ListSection::Children).join(u'\n'));
    // Needed before addItems, which appends: without it a loaded card's addresses would follow
    // those already shown.
    ListBox1->clear();
    ListBox1->addItems(card.list(ListSection::MailAccounts));
    UpdateAddressButtons();
}

// Remembers the path before anything can change CardPath, as Button7Click does later; SaveCard
// compares against it to see whether it overwrites the card's own file. With no list callback the
// application title takes the contact's name, read from the boxes and therefore only after
// ShowCard has filled them.
void TForm2::LoadCard()
{
    m_loadedPath = CardPath;
    ShowCard(ReadCard(CardPath));
    if (!SetCardListItem)
        platform::SetApplicationTitle(
            CaptionName(Edit1->text(), Edit2->text(), Edit3->text()) + kProperties);
}

bool TForm2::ReportWriteError(const QString& path)
{
    platform::MessageBox(orvik::IniWriteErrorText(path), ApplicationTitle(),
                         platform::BoxKind::Error, platform::BoxButtons::Ok, this);
    return false;
}

// The file name is built from the three names, and CardPath supplies only the folder. With no
// usable name nothing is written and NoName is returned. Declined and Failed leave SavedPath and
// the list as they were.
TForm2::SaveResult TForm2::SaveCard()
{
    const Card card = CardFromControls();
    const QString fileName =
        CardFileName(card[Field::FirstName], card[Field::MiddleName], card[Field::LastName]);
    if (fileName.isEmpty())
        return SaveResult::NoName;
    // Mode New saves to the top of the book whatever CardPath held; the closing slash makes the
    // folder cut below work.
    if (EditorMode == ModeNew)
        CardPath = BookFolder + u'/';
    // Everything up to the last slash is the folder. With "/book/Friends/old" the slash is at 13,
    // so left(14) gives "/book/Friends/" and the new file name is put after it.
    const qsizetype slash = CardPath.lastIndexOf(u'/');
    // A card named in another case is that card, as the settings layer finds it.
    const QString path = orvik::FindIgnoringCase(CardPath.left(slash + 1) + fileName);

    CardSummary summary;
    // The list gets trimmed values, while the card on disk keeps the text as typed.
    summary.path = path;
    summary.firstName = card[Field::FirstName].trimmed();
    summary.middleName = card[Field::MiddleName].trimmed();
    summary.lastName = card[Field::LastName].trimmed();
    summary.displayName =
        DisplayName(summary.firstName, summary.middleName, summary.lastName);
    summary.email = DefaultAddress(card.list(ListSection::MailAccounts));
    summary.homePhone = card[Field::HomePhone].trimmed();
    summary.businessPhone = card[Field::BusinessPhone].trimmed();

    // Alone, the editor may be the first to use the book: its top folder is made as the book
    // window makes it. A missing group folder stays an error.
    if (CardPath.left(slash) == BookFolder)
        QDir().mkdir(BookFolder);
    // Has to be read before WriteCard creates the file, because it also decides below between
    // updating an entry and adding one. Saving over the loaded card asks nothing. Any other
    // existing file needs a yes, and with no loaded path that means each existing file.
    const bool existed = QFileInfo::exists(path);
    if (existed && !SameFile(path, m_loadedPath) &&
        !ConfirmReplaceContact(summary.displayName, this))
        return SaveResult::Declined;
    if (!WriteCard(path, card)) {
        ReportWriteError(path);
        return SaveResult::Failed;
    }
    SavedPath = path;
    // The list changes only once the card is on disk.
    if (SetCardListItem) {
        // A file that was already there updates the entry the editor was given, if that is still
        // valid. A new file adds an entry through an invalid index, except in modes View and New,
        // which leave the list alone.
        if (existed && CardListItem.isValid())
            SetCardListItem(CardListItem, summary);
        else if (!existed && EditorMode != ModeView && EditorMode != ModeNew)
            SetCardListItem(QPersistentModelIndex(), summary);
    }
    return SaveResult::Written;
}

void TForm2::Button1Click()
{
    reject();
}

// NoName closes the dialog as well, with nothing written.
void TForm2::Button2Click()
{
    // A failed or declined save keeps the editor open, so the names can be changed.
    const SaveResult result = SaveCard();
    if (result == SaveResult::Written || result == SaveResult::NoName)
        accept();
}

void TForm2::Button7Click()
{
    // The viewed card moves into the top of the book: written there first, and the viewed file
    // goes only once that worked and only when it is another card file.
    const QString viewed = CardPath;
    // Only the folder part matters, since SaveCard builds the file name again from the name boxes.
    // The old path is put back when the save fails or is declined, so that another click still
    // starts from the viewed file.
    CardPath = BookFolder + u'/' + QFileInfo(viewed).fileName();
    const SaveResult result = SaveCard();
    if (result == SaveResult::Failed || result == SaveResult::Declined) {
        CardPath = viewed;
        return;
    }
    if (result == SaveResult::Written) {
        // When the viewed card already lies at the top of the book under the same name, both paths
        // lead to one file. Without the canonical comparison, the card just written would be
        // deleted. After NoName nothing was written, so the viewed file stays.
        const QFileInfo from(viewed);
        const QFileInfo to(SavedPath);
        if (from.isFile() && from.fileName().endsWith(CardExtension, Qt::CaseInsensitive) &&
            from.canonicalFilePath() != to.canonicalFilePath())
            QFile::remove(viewed);
    }
    accept();
}

// Accepts text that has both an '@' and a '.', wherever they stand. Anything else stays in the
// box, which gets the focus back for correction. The first address in an empty list becomes the
// default.
void TForm2::Button3Click()
{
    const QString text = Edit5->text();
    if (!text.contains(u'@') || !text.contains(u'.') || text.trimmed().isEmpty()) {
        Edit5->setFocus();
        return;
    }
    // Trimmed before the mark, so the address and its mark stay one blank apart.
    QString entry = text.trimmed();
    if (ListBox1->count() == 0)
        entry += DefaultMark;
    ListBox1->addItem(entry);
    Edit5->clear();
    Edit5->setFocus();
}

void TForm2::ListBox1Click()
{
    UpdateAddressButtons();
}

// Both tests are needed: clearSelection can leave a current row behind with nothing selected, and
// the buttons must then be off.
void TForm2::UpdateAddressButtons()
{
    const bool selected = ListBox1->currentRow() >= 0 && !ListBox1->selectedItems().isEmpty();
    Button4->setEnabled(selected);
    Button5->setEnabled(selected);
    Button6->setEnabled(selected);
}

// Moves the address back into the input box without its mark, to be entered again with Add. Until
// then it is in no list, and CardFromControls does not read the input box.
void TForm2::Button4Click()
{
    QListWidgetItem* item = ListBox1->currentItem();
    if (!item)
        return;
    const QString text = item->text();
    Edit5->setText(HasMark(text) ? text.left(text.size() - DefaultMark.size()) : text);
    // takeItem hands over ownership, so the item must be deleted here. The list may then move to a
    // neighbouring entry; clearing the selection and switching the buttons off keeps a second
    // click from acting on that one.
    delete ListBox1->takeItem(ListBox1->row(item));
    ListBox1->clearSelection();
    Button4->setEnabled(false);
    Button5->setEnabled(false);
    Button6->setEnabled(false);
    Edit5->setFocus();
}

void TForm2::Button5Click()
{
    QListWidgetItem* item = ListBox1->currentItem();
    if (!item)
        return;
    delete ListBox1->takeItem(ListBox1->row(item));
    ListBox1->clearSelection();
    Button4->setEnabled(false);
    Button5->setEnabled(false);
    Button6->setEnabled(false);
}

void TForm2::Button6Click()
{
    QListWidgetItem* item = ListBox1->currentItem();
    if (!item)
        return;
    QString text = item->text();
    // An entry that already has the mark loses it first, so that it never carries the mark twice.
    if (HasMark(text))
        text.chop(DefaultMark.size());
    item->setText(text + DefaultMark);
    ListBox1->setCurrentItem(item);
}

// Runs at each change of a name box and touches only the window title; the application title is
// set once, in LoadCard.
void TForm2::NameChange()
{
    setWindowTitle(CaptionName(Edit1->text(), Edit2->text(), Edit3->text()) + kProperties);
}

// Lines of blanks are not counted, though they are saved: "Ann", "", "Ben" shows 2 and stores
// three lines.
void TForm2::UpdateChildrenLabel()
{
    int count = 0;
    for (const QString& line : MemoLines(Memo3))
        if (!line.trimmed().isEmpty())
            ++count;
    ChildrenLabel->setText(QStringLiteral("Children (%1):").arg(count));
}

// All four parts must be filled in, or the user is asked for them and nothing opens. Trimming
// works on the ends only, so a street of several lines keeps its inner line breaks.
void TForm2::OpenMapPage(const QString& street, const QString& city, const QString& state,
                         const QString& zip)
{
    const QString s = street.trimmed(), c = city.trimmed(), st = state.trimmed(), z = zip.trimmed();
    if (s.isEmpty() || c.isEmpty() || st.isEmpty() || z.isEmpty()) {
        platform::MessageBox(
            QStringLiteral("\rPlease enter the ADDRESS, CITY, STATE and ZIP information."),
            ApplicationTitle(), platform::BoxKind::Warning, platform::BoxButtons::Ok, this);
        return;
    }
    const QString url = MapPageUrl(MapServiceHost(), s, c, st, z);
    if (!url.isEmpty())
        platform::OpenUrl(url, platform::UrlUse::Link);
}

// Reads the boxes rather than the saved card, so changes not yet saved are looked up too.
void TForm2::SpeedButton3Click()
{
    OpenMapPage(Memo1->toPlainText(), Edit7->text(), Edit8->text(), Edit9->text());
}

// The business city is Edit6, outside the number sequence of its neighbours Edit18 and Edit19.
void TForm2::SpeedButton4Click()
{
    OpenMapPage(Memo2->toPlainText(), Edit6->text(), Edit18->text(), Edit19->text());
}

} // namespace cardbox

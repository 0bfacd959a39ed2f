#include "setup.h"

#include "services/onlinemail.h"
#include "services/skinpackages.h"
#include "session/servicerequests.h"
#include "session/sessionstate.h"
#include "buddies/contactfile.h"

#include "ansi.h"
#include "atomicfile.h"
#include "folders.h"
#include "inifile.h"
#include "messagebox.h"
#include "registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace hubdesk {

namespace {

const QString kCaption = QStringLiteral("Orvik Properties");
const QString kDefaultAlias = QStringLiteral("orvik_user");
// The dialog's six pages fit its 456 x 411 with these.
constexpr int DialogMargin = 6;
constexpr int CompactSpacing = 2;
constexpr int KeywordsHeight = 64;

QString programFile(const QString& name)
{
    return orvik::FindIgnoringCase(orvik::JoinPath(orvik::GetExeDir(), name));
}

QString boolText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Disabled fields take the button-face colour, enabled ones white.
void paintField(QWidget* field, bool enabled)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, enabled ? QColor(Qt::white)
                                             : QApplication::palette().color(QPalette::Button));
    palette.setColor(QPalette::Text, enabled ? QColor(Qt::black) : QColor(Qt::gray));
    field->setPalette(palette);
}

void errorBox(QWidget* parent, const QString& text)
{
    platform::MessageBeep();
    platform::MessageBox(text, kCaption, platform::BoxKind::Error, platform::BoxButtons::Ok, parent);
}

// Sorted as the lists of the dialog sort: without regard to case.
void insertSorted(QListWidget* list, const QString& text)
{
    int row = 0;
    while (row < list->count() && list->item(row)->text().compare(text, Qt::CaseInsensitive) <= 0)
        ++row;
    list->insertItem(row, text);
}

void addSorted(QComboBox* box, const QStringList& items)
{
    QStringList sorted;
    for (const QString& item : items)
        if (!sorted.contains(item, Qt::CaseInsensitive))
            sorted << item;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    box->addItems(sorted);
}

int indexIgnoringCase(const QComboBox* box, const QString& text)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool isDefaultSkin(const QString& entry)
{
    const QString name = entry.trimmed().toLower();
    return name == QLatin1String("default") || name == QLatin1String("default16color");
}

QString skinPackagePath(const QString& entry)
{
    return programFile(QStringLiteral("skins/") + entry.trimmed() + QStringLiteral(".skn"));
}

} // namespace

QString ProfileFolderOf(const QString& name)
{
    QString folder = name;
    while (folder.endsWith(' '))
        folder.chop(1);
    return orvik::UserFolder(folder);
}

TSetup::TSetup(QWidget* parent)
    : QDialog(parent)
    , InstallSkin(hubdesk::InstallSkin)
{
    setWindowTitle(kCaption);
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(456, 411);

    PageControl1 = new QTabWidget;
    PageControl1->addTab(buildSettingsPage(), QStringLiteral("Settings"));
    PageControl1->addTab(buildMyInformationPage(), QStringLiteral("My Information"));
    PageControl1->addTab(buildHeadlinesPage(), QStringLiteral("Headlines"));
    PageControl1->addTab(buildPrivacyPage(), QStringLiteral("Privacy"));
    PageControl1->addTab(buildMailPage(), QStringLiteral("Mail"));
    PageControl1->addTab(buildSkinsPage(), QStringLiteral("Skins"));

    Button2 = new QPushButton(QStringLiteral("&OK"));
    Button3 = new QPushButton(QStringLiteral("Ca&ncel"));
    Button1 = new QPushButton(QStringLiteral("&Apply"));
    for (QPushButton* b : {Button2, Button3, Button1})
        b->setAutoDefault(false);
    Button1->setEnabled(false);
    connect(Button2, &QPushButton::clicked, this, &TSetup::ButtonOkClick);
    connect(Button3, &QPushButton::clicked, this, &TSetup::reject);
    connect(Button1, &QPushButton::clicked, this, &TSetup::ButtonApplyClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(DialogMargin, DialogMargin, DialogMargin, DialogMargin);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

TSetup::~TSetup() = default;

QWidget* TSetup::buildSettingsPage()
{
    auto* page = new QWidget;
    auto* group = new QGroupBox(QStringLiteral("&User Preferences"));
    auto* form = new QVBoxLayout(group);
    // Rows as close as the page's height allows.
    form->setSpacing(CompactSpacing);
    form->addWidget(new QLabel(QStringLiteral("I'm connected to the Internet using:")));
    ComboBox1 = new QComboBox;
    ComboBox1->addItems({QStringLiteral("14400 bps modem"), QStringLiteral("28800 bps or faster modem"),
                         QStringLiteral("ISDN"), QStringLiteral("Local Area Network"),
                         QStringLiteral("Cable Modem")});
    form->addWidget(ComboBox1);
    auto* check = new QHBoxLayout;
    CheckBox3 = new QCheckBox(QStringLiteral("&Automatically check for buddies every"));
    Edit2 = new QLineEdit;
    Edit2->setMaxLength(2);
    Edit2->setFixedWidth(30);
    Label8 = new QLabel(QStringLiteral("minutes"));
    check->addWidget(CheckBox3);
    check->addWidget(Edit2);
    check->addWidget(Label8);
    check->addStretch();
    form->addLayout(check);
    CheckBox1 = new QCheckBox(QStringLiteral("&Sound Effects"));
    CheckBox9 = new QCheckBox(QStringLiteral("Show me &Quicktips"));
    CheckBox4 = new QCheckBox(QStringLiteral("I use &AOL to connect to the Internet."));
    CheckBox2 = new QCheckBox(QStringLiteral("&Close note when I click Reply"));
    CheckBox5 = new QCheckBox(QStringLiteral("Send note when I press &Enter"));
    for (QCheckBox* box : {CheckBox1, CheckBox9, CheckBox4, CheckBox2, CheckBox5})
        form->addWidget(box);

    auto* aliasGroup = new QGroupBox(QStringLiteral("Use the alias below as needed"));
    auto* aliasLayout = new QVBoxLayout(aliasGroup);
    Edit1 = new QLineEdit;
    Edit1->setMaxLength(20);
    aliasLayout->addWidget(Edit1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addWidget(aliasGroup);
    layout->addStretch();

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (m_loading)
            return;
        ComboBox1Change();
        changed();
    });
    // The client values follow these boxes at once; the opener reads the files again later.
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        SoundOn = on;
        changed();
    });
    connect(CheckBox3, &QCheckBox::toggled, this, [this](bool on) {
        AutoBuddyCheck = on;
        changed();
    });
    connect(CheckBox4, &QCheckBox::toggled, this, [this](bool on) {
        NotifyState = on;
        changed();
    });
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
        CloseOnReply = on;
        changed();
    });
    connect(CheckBox5, &QCheckBox::toggled, this, [this](bool on) {
        SendOnEnter = on;
        changed();
    });
    connect(CheckBox9, &QCheckBox::toggled, this, &TSetup::changed);
    connect(Edit2, &QLineEdit::textEdited, this, &TSetup::changed);
    connect(Edit1, &QLineEdit::textEdited, this, &TSetup::changed);
    return page;
}

QWidget* TSetup::buildHeadlinesPage()
{
    auto* page = new QWidget;
    auto* group = new QGroupBox(QStringLiteral("Receive News Headlines from the selected sources below"));
    auto* groupLayout = new QVBoxLayout(group);
    ScrollBox1 = new QScrollArea;
    ScrollBox1->setWidget(new QWidget);
    ScrollBox1->widget()->resize(330, 15);
    groupLayout->addWidget(ScrollBox1);

    auto* keywords = new QLabel(QStringLiteral(
        "Orvik can scan the news, alerting you when headlines with specified keywords appear. "
        "Enter your keywords below separated by commas."));
    keywords->setWordWrap(true);
    Memo1 = new QPlainTextEdit;
    manual = new QCheckBox(QStringLiteral("Automatically update headlines"));
    CheckBox8 = new QCheckBox(QStringLiteral("Show news alerts"));

    // The sources take the page's room; the keywords need a few lines.
    Memo1->setFixedHeight(KeywordsHeight);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group, 1);
    layout->addWidget(keywords);
    layout->addWidget(Memo1);
    layout->addWidget(manual);
    layout->addWidget(CheckBox8);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TSetup::changed);
    connect(manual, &QCheckBox::toggled, this, &TSetup::changed);
    connect(CheckBox8, &QCheckBox::toggled, this, &TSetup::changed);
    return page;
}

QWidget* TSetup::buildPrivacyPage()
{
    auto* page = new QWidget;
    auto* group = new QGroupBox(QStringLiteral("Select the friends you wish to be visible to, while online."));
    VisibleList = new QListWidget;
    inVisibleList = new QListWidget;
    SpeedButton1 = new QToolButton;
    SpeedButton1->setText(QStringLiteral("&Add >>"));
    SpeedButton2 = new QToolButton;
    SpeedButton2->setText(QStringLiteral("<< &Remove"));
    SpeedButton3 = new QToolButton;
    SpeedButton3->setText(QStringLiteral("R&eset"));
    SpeedButton1->setEnabled(false);
    SpeedButton2->setEnabled(false);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("I'm visible to:")));
    left->addWidget(VisibleList);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(SpeedButton1);
    middle->addWidget(SpeedButton2);
    middle->addWidget(SpeedButton3);
    middle->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("I'm invisible to:")));
    right->addWidget(inVisibleList);
    auto* lists = new QHBoxLayout(group);
    lists->addLayout(left);
    lists->addLayout(middle);
    lists->addLayout(right);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);

    connect(VisibleList, &QListWidget::itemPressed, this, [this] { SpeedButton1->setEnabled(true); });
    connect(inVisibleList, &QListWidget::itemPressed, this, [this] { SpeedButton2->setEnabled(true); });
    connect(SpeedButton1, &QToolButton::clicked, this, &TSetup::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TSetup::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TSetup::SpeedButton3Click);
    return page;
}

QWidget* TSetup::buildMailPage()
{
    auto* page = new QWidget;
    auto* programs = new QGroupBox(QStringLiteral("Programs"));
    auto* programsLayout = new QVBoxLayout(programs);
    programsLayout->addWidget(
        new QLabel(QStringLiteral("Choose which programs you want Orvik to use for the following:")));
    ComboBox2 = new QComboBox;
    ComboBox3 = new QComboBox;
    auto* mailRow = new QHBoxLayout;
    mailRow->addWidget(new QLabel(QStringLiteral("Mail:")));
    mailRow->addWidget(ComboBox2, 1);
    auto* bookRow = new QHBoxLayout;
    bookRow->addWidget(new QLabel(QStringLiteral("Address Book:")));
    bookRow->addWidget(ComboBox3, 1);
    programsLayout->addLayout(mailRow);
    programsLayout->addLayout(bookRow);

    auto* options = new QGroupBox(QStringLiteral("Options"));
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->setSpacing(CompactSpacing);
    auto* every = new QHBoxLayout;
    CheckBox10 = new QCheckBox(QStringLiteral("Automatically check for new  mail every"));
    Edit3 = new QLineEdit(QStringLiteral("10"));
    Edit3->setMaxLength(3);
    Edit3->setFixedWidth(40);
    every->addWidget(CheckBox10);
    every->addWidget(Edit3);
    every->addWidget(new QLabel(QStringLiteral("minutes")));
    every->addStretch();
    optionsLayout->addLayout(every);
    CheckBox11 = new QCheckBox(QStringLiteral("Leave messages on server after reading"));
    CheckBox14 = new QCheckBox(QStringLiteral("Show me mail headers when new mail arrive"));
    CheckBox12 = new QCheckBox(QStringLiteral("Play sound when new mail arrive"));
    CheckBox13 = new QCheckBox(QStringLiteral("Use Orvik Postlane\u00AE as needed"));
    CheckBox7 = new QCheckBox(QStringLiteral("Include a 'Download Orvik' link"));
    for (QCheckBox* box : {CheckBox11, CheckBox14, CheckBox12, CheckBox13, CheckBox7})
        optionsLayout->addWidget(box);
    CheckBox13->setEnabled(false);
    Button5 = new QPushButton(QStringLiteral("A&ccounts..."));
    Button5->setAutoDefault(false);
    optionsLayout->addWidget(Button5, 0, Qt::AlignRight);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(programs);
    layout->addWidget(options);

    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            ComboBox2Change();
    });
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, &TSetup::changed);
    connect(CheckBox10, &QCheckBox::toggled, this, [this] {
        applyMailCheckRule();
        changed();
    });
    for (QCheckBox* box : {CheckBox11, CheckBox14, CheckBox12, CheckBox13, CheckBox7})
        connect(box, &QCheckBox::toggled, this, &TSetup::changed);
    connect(Edit3, &QLineEdit::textEdited, this, &TSetup::changed);
    connect(Button5, &QPushButton::clicked, this, &TSetup::Button5Click);
    applyMailCheckRule();
    return page;
}

QWidget* TSetup::buildSkinsPage()
{
    auto* page = new QWidget;
    auto* text = new QLabel(QStringLiteral("Please select the Orvik skin from the list below. Note a "
                                           "color setting \nof (16-bit high color) or higher is "
                                           "required to display Orvik skins."));
    text->setTextFormat(Qt::PlainText);
    SkinListBox = new QListWidget;
    SpeedButton4 = new QToolButton;
    SpeedButton4->setText(QStringLiteral("&Get Skins"));
    SpeedButton5 = new QToolButton;
    SpeedButton5->setText(QStringLiteral("&Delete"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton4);
    buttons->addWidget(SpeedButton5);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(text);
    layout->addWidget(SkinListBox);
    layout->addLayout(buttons);
    connect(SkinListBox, &QListWidget::itemClicked, this, &TSetup::SkinListBoxClick);
    connect(SpeedButton4, &QToolButton::clicked, this, &TSetup::SpeedButton4Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TSetup::SpeedButton5Click);
    return page;
}

void TSetup::changed()
{
    if (!m_loading)
        Button1->setEnabled(true);
}

void TSetup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TSetup::FormShow()
{
    m_loading = true;
    LoadSettings();
    // No event processing here: this runs inside show(), before exec()'s loop exists, and a
    // Cancel handled now would leave exec() waiting for ever.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    CheckBox1->setChecked(SoundOn);
    CheckBox3->setChecked(AutoBuddyCheck);
    CheckBox4->setChecked(NotifyState);
    CheckBox2->setChecked(CloseOnReply);
    CheckBox5->setChecked(SendOnEnter);
    CheckBox9->setChecked(QuickTips);
    ComboBox1->setCurrentIndex(qBound(0, int(ConnectionSpeed), ComboBox1->count() - 1));
    m_loading = false;
    ComboBox1Change();
    QGuiApplication::restoreOverrideCursor();
    LoadMyInformation();
    LoadPrivacyLists(false);
    Button1->setEnabled(false);
}

void TSetup::ComboBox1Change()
{
    ConnectionSpeed = static_cast<quint8>(qMax(0, ComboBox1->currentIndex()));
    applyConnectionRule();
}

void TSetup::applyConnectionRule()
{
    // The buddy check runs only on a line that is always up.
    const bool permanent = ComboBox1->currentIndex() == 3 || ComboBox1->currentIndex() == 4;
    if (!permanent)
        CheckBox3->setChecked(false);
    CheckBox3->setEnabled(permanent);
    Edit2->setEnabled(permanent);
    Label8->setEnabled(permanent);
    paintField(Edit2, permanent);
}

void TSetup::applyMailCheckRule()
{
    const bool on = CheckBox10->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(Edit3), static_cast<QWidget*>(CheckBox11),
                       static_cast<QWidget*>(CheckBox14), static_cast<QWidget*>(CheckBox12)})
        w->setEnabled(on);
    paintField(Edit3, on);
}

void TSetup::LoadSettings()
{
    const bool wasLoading = m_loading;
    m_loading = true;

    m_webMail = orvik::IniFile(programFile(QStringLiteral("netmail.inf"))).readSections();
    ComboBox2->clear();
    ComboBox3->clear();
    addSorted(ComboBox2, platform::RegistrySubkeys(platform::RegistryRoot::LocalMachine,
                                                   QStringLiteral("\\software\\clients\\mail"))
                             + m_webMail);
    addSorted(ComboBox3, platform::RegistrySubkeys(platform::RegistryRoot::LocalMachine,
                                                   QStringLiteral("\\software\\clients\\contacts")));

    const orvik::IniFile channels(ChannelsIniPath());
    SoundOn = channels.readBool("Settings", "Sound", false);
    AutoBuddyCheck = channels.readBool("Settings", "Hint", false);
    NotifyState = channels.readBool("Settings", "AOL", false);
    Edit2->setText(QString::number(HintInterval));
    manual->setChecked(AutoNewsUpdate);
    CheckBox8->setChecked(NewsAlertsOn);

    // News sources, one box a section in file order.
    for (QCheckBox* box : NewsSources)
        delete box;
    NewsSources.clear();
    const orvik::IniFile news(programFile(QStringLiteral("News.inf")));
    QWidget* holder = ScrollBox1->widget();
    const QStringList sections = news.readSections();
    for (int i = 0; i < sections.size(); ++i) {
        const QString& section = sections.at(i);
        auto* box = new QCheckBox(news.readString(section, "caption", section), holder);
        box->setGeometry(15, 15 + 30 * i, 300, 20);
        box->setChecked(news.readBool(section, "get", false));
        box->setProperty("section", section);
        box->show();
        connect(box, &QCheckBox::clicked, this, [this, box] { NewsSourceClick(box); });
        NewsSources << box;
    }
    holder->resize(330, 15 + 30 * int(sections.size()) + 15);

    const orvik::IniFile hubdesk(HubdeskIni);
    ComboBox2->setCurrentIndex(indexIgnoringCase(ComboBox2, MailClient));
    ComboBox3->setCurrentIndex(indexIgnoringCase(ComboBox3, AddressBookClient));
    const QList<QCheckBox*> options = {CheckBox10, CheckBox11, CheckBox14, CheckBox12, CheckBox13, CheckBox7};
    for (int i = 0; i < options.size(); ++i)
        options.at(i)->setChecked(hubdesk.readBool("Mail", QString::number(i + 1), false));
    Edit3->setText(hubdesk.readString("Mail", "CheckInterval", QStringLiteral("10")));
    applyMailCheckRule();
    m_mailChoice = ComboBox2->currentText();

    const QString alias = orvik::IniFile(ProfileFolderOf(LoginName) + QStringLiteral("user.dat"))
                              .readString("user", "alias");
    Edit1->setText(alias.trimmed().isEmpty() ? kDefaultAlias : alias);

    QFile keywords(programFile(QStringLiteral("keywords.txt")));
    Memo1->clear();
    if (keywords.open(QIODevice::ReadOnly))
        Memo1->setPlainText(orvik::Ansi::decode(keywords.readAll()));

    fillSkins();
    m_loading = wasLoading;
}

void TSetup::fillSkins()
{
    SkinListBox->clear();
    const QDir skins(programFile(QStringLiteral("skins")));
    for (const QString& file : skins.entryList(QDir::Files)) {
        if (file.startsWith('.') || !file.endsWith(QLatin1String(".skn"), Qt::CaseInsensitive))
            continue;
        QString name = file.left(file.indexOf('.'));
        // The two packages of the installation sort first.
        if (isDefaultSkin(name))
            name.prepend(' ');
        insertSorted(SkinListBox, name);
    }
}

bool TSetup::SaveSettings()
{
    // Every field is checked before anything is written, so a refused field leaves every file
    // as it was.
    int checkInterval = 0;
    if (!orvik::ParseIniInteger(Edit3->text().trimmed(), &checkInterval)) {
        PageControl1->setCurrentWidget(PageControl1->widget(4));
        errorBox(this, QStringLiteral("\r'%1' is not a number of minutes for \"Automatically check "
                                      "for new mail every\". Please type the minutes between mail "
                                      "checks.")
                           .arg(Edit3->text()));
        if (Edit3->isEnabled())
            Edit3->setFocus();
        return false;
    }
    checkInterval = qMax(1, checkInterval);
    int hintInterval = 0;
    if (!orvik::ParseIniInteger(Edit2->text(), &hintInterval))
        hintInterval = 5;
    hintInterval = qMax(5, hintInterval);
    QString alias = Edit1->text();
    if (alias.trimmed().isEmpty())
        alias = kDefaultAlias;

    Edit2->setText(QString::number(hintInterval));
    Edit1->setText(alias);
    Edit3->setText(QString::number(checkInterval));

    QString failed;
    orvik::IniFile channels(ChannelsIniPath());
    if (!channels.writeEntries({{"Settings", "Sound", boolText(SoundOn)},
                                {"Settings", "Hint", boolText(AutoBuddyCheck)},
                                {"Settings", "AOL", boolText(NotifyState)},
                                {"Settings", "HideNewsAlerts", boolText(CheckBox8->isChecked())},
                                {"Settings", "QuickTips", boolText(CheckBox9->isChecked())},
                                {"Settings", "CloseOnReply", boolText(CheckBox2->isChecked())},
                                {"Settings", "SendOnEnter", boolText(CheckBox5->isChecked())},
                                {"Settings", "ConnectionSpeed", QString::number(qMax(0, ComboBox1->currentIndex()))},
                                {"Settings", "HintInterval", QString::number(hintInterval)},
                                {"Push News", "manual", boolText(manual->isChecked())}}))
        failed = channels.fileName();

    MailClient = ShortText(ComboBox2->currentText());
    AddressBookClient = ShortText(ComboBox3->currentText());
    QList<orvik::IniEntry> mail = {{"Mail", "Mail Client", MailClient},
                                   {"Mail", "Address Book", AddressBookClient}};
    const QList<QCheckBox*> options = {CheckBox10, CheckBox11, CheckBox14, CheckBox12, CheckBox13, CheckBox7};
    for (int i = 0; i < options.size(); ++i)
        mail.append({"Mail", QString::number(i + 1), boolText(options.at(i)->isChecked())});
    mail.append({"Mail", "CheckInterval", QString::number(checkInterval)});
    orvik::IniFile hubdesk(HubdeskIni);
    if (failed.isEmpty() && !hubdesk.writeEntries(mail))
        failed = hubdesk.fileName();

    orvik::IniFile user(ProfileFolderOf(LoginName) + QStringLiteral("user.dat"));
    if (failed.isEmpty() && !user.writeString("user", "alias", alias))
        failed = user.fileName();

    const QString keywordsPath = programFile(QStringLiteral("keywords.txt"));
    QString keywords = Memo1->toPlainText();
    keywords.replace('\n', QStringLiteral("\r\n"));
    if (!keywords.isEmpty())
        keywords += QStringLiteral("\r\n");
    if (failed.isEmpty() && !orvik::WriteFileAtomically(keywordsPath, orvik::Ansi::encode(keywords)))
        failed = keywordsPath;

    if (!failed.isEmpty()) {
        errorBox(this, QStringLiteral("\rThe settings could not be saved to %1.")
                           .arg(QDir::toNativeSeparators(failed)));
        return false;
    }
    return true;
}

void TSetup::ButtonApplyClick()
{
    if (SaveSettings())
        Button1->setEnabled(false);
}

void TSetup::ButtonOkClick()
{
    if (SaveSettings())
        accept();
}

void TSetup::NewsSourceClick(QCheckBox* box)
{
    orvik::IniFile news(programFile(QStringLiteral("News.inf")));
    if (!news.writeBool(box->property("section").toString(), "get", box->isChecked()))
        errorBox(this, QStringLiteral("\rThe settings could not be saved to %1.")
                           .arg(QDir::toNativeSeparators(news.fileName())));
    changed();
}

void TSetup::ComboBox2Change()
{
    changed();
    const QString choice = ComboBox2->currentText();
    // A first choice is no change of mail service, so it asks for no log-in.
    if (!m_mailChoice.isEmpty() && m_webMail.contains(choice, Qt::CaseInsensitive)) {
        TForm16 login(choice, this);
        login.exec();
    }
    m_mailChoice = choice;
}

void TSetup::Button5Click()
{
    RunProgram('"' + orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("mail.exe"))
               + QStringLiteral("\" /config"));
}

void TSetup::LoadPrivacyLists(bool reset)
{
    VisibleList->clear();
    inVisibleList->clear();
    const QString folder = ProfileFolderOf(LoginName);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    for (const QString& file : files) {
        if (!file.endsWith(QLatin1String(ContactFileExtension), Qt::CaseInsensitive) || file.startsWith('.'))
            continue;
        const QString name = file.left(file.size() - int(qstrlen(ContactFileExtension)));
        ContactFile contact(orvik::JoinPath(folder, file));
        if (reset)
            contact.writeBool(ContactKey::Block, false);
        insertSorted(contact.readBool(ContactKey::Block) ? inVisibleList : VisibleList, name);
    }
}

void TSetup::moveName(QListWidget* from, QListWidget* to, bool block)
{
    QListWidgetItem* item = from->currentItem();
    if (!item || !item->isSelected())
        return;
    const QString name = item->text();
    // The lists show the contact files: a name moves only once its file says so.
    ContactFile contact(ProfileFolderOf(LoginName), name);
    if (!contact.writeBool(ContactKey::Block, block)) {
        errorBox(this, QStringLiteral("\rThe settings could not be saved to %1.")
                           .arg(QDir::toNativeSeparators(contact.path())));
        return;
    }
    insertSorted(to, name);
    for (int i = 0; i < to->count(); ++i)
        if (to->item(i)->text() == name)
            to->setCurrentRow(i);
    const int row = from->row(item);
    delete from->takeItem(row);
    if (from->count() > 0)
        from->setCurrentRow(qMax(0, row - 1));
}

void TSetup::SpeedButton1Click()
{
    SpeedButton2->setEnabled(true);
    moveName(VisibleList, inVisibleList, true);
    if (VisibleList->count() == 0)
        SpeedButton1->setEnabled(false);
}

void TSetup::SpeedButton2Click()
{
    SpeedButton1->setEnabled(true);
    moveName(inVisibleList, VisibleList, false);
    if (inVisibleList->count() == 0)
        SpeedButton2->setEnabled(false);
}

void TSetup::SpeedButton3Click()
{
    inVisibleList->clear();
    LoadPrivacyLists(true);
}

void TSetup::SkinListBoxClick()
{
    QListWidgetItem* item = SkinListBox->currentItem();
    if (!item || m_skinBusy || !InstallSkin)
        return;
    m_skinBusy = true;
    const QString package = skinPackagePath(item->text());
    QString why;
    const bool installed = InstallSkin(package, &why);
    m_skinBusy = false;
    if (!installed)
        errorBox(this, QStringLiteral("\rThe skin %1 could not be installed.\r%2").arg(item->text().trimmed(), why));
}

void TSetup::SpeedButton4Click()
{
    OpenUrlInBrowser(HomePage + QStringLiteral("/skins"), false);
    done(QDialog::Rejected);
}

void TSetup::SpeedButton5Click()
{
    QListWidgetItem* item = SkinListBox->currentItem();
    if (!item || !item->isSelected() || isDefaultSkin(item->text()))
        return;
    const QString package = skinPackagePath(item->text());
    if (!QFile::remove(package)) {
        errorBox(this, QStringLiteral("\rThe skin %1 could not be deleted.").arg(item->text().trimmed()));
        return;
    }
    delete SkinListBox->takeItem(SkinListBox->row(item));
    if (SkinListBox->count() > 0)
        SkinListBox->setCurrentRow(0);
}

void TSetup::keyPressEvent(QKeyEvent* event)
{
    // Escape is the Apply button's key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (Button1->isEnabled())
            Button1->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSetup::closeEvent(QCloseEvent* event)
{
    if (requestRunning()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TSetup::reject()
{
    // The account change stores what it sent; the dialog stays until it has answered.
    if (requestRunning())
        return;
    QDialog::reject();
}

bool TSetup::requestRunning() const
{
    return !m_job.isNull();
}

} // namespace hubdesk

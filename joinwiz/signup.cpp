/*
 * Runs a six-page signup wizard in one window, where each page is a panel and the answers are
 * registered with a server or, for an existing name, only saved locally. The first show event
 * calls FormShow, which loads earlier settings and opens page 1. Button1Click checks the page
 * being left and moves on through ShowSignupPage, and entering page 6 starts RegisterAccount at
 * once. Success creates the user's folder, imports the AIM buddies and saves the settings, in that
 * order. CurrentPage, CreateNewAccount and PartnerValue carry the state between these steps, and
 * closing the window goes through FormCloseQuery.
 */
#include "signup.h"

#include "import.h"
#include "registration.h"
#include "statelist.h"

#include "encodedget.h"
#include "folders.h"
#include "inifile.h"
#include "messagebox.h"
#include "owner.h"
#include "programrunner.h"
#include "scramble.h"
#include "username.h"
#include "windowhelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QFrame>
#include <QIcon>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace joinwiz {

const QString SignupTitle = QStringLiteral("Orvik\u00A9 Signup!");

namespace {

const QString HubdeskIni = QStringLiteral("hubdesk.ini");
const QString Main = QStringLiteral("MAIN");

QLineEdit* lineEdit(QWidget* parent, int limit = 0)
{
    auto* edit = new QLineEdit(parent);
    // The default limit of 0 leaves the box without a typing limit.
    if (limit > 0)
        platform::LimitTypedLength(edit, limit);
    return edit;
}

QLineEdit* passwordEdit(QWidget* parent)
{
    // Both password boxes are made here, so they share the 15-character limit and a long password
    // is cut off alike in the two.
    QLineEdit* edit = lineEdit(parent, 15);
    platform::MakeAsteriskPasswordBox(edit);
    return edit;
}

QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

const QPixmap& logo()
{
    // Loaded on the first call rather than as a namespace constant, because a QPixmap needs a
    // running QApplication.
    static const QPixmap pixmap(
        orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("assets/images/orvik.png")));
    return pixmap;
}

// One page: the picture column at the left, the heading and the text, and a form for the
// controls below them.
struct PageParts {
    // Heading, text and body are children of the panel, so hiding it hides the whole page and Qt
    // frees them together with it.
    QFrame* panel;
    QLabel* heading;
    QLabel* text;
    QFormLayout* form;
    QWidget* body;
};

// Builds one page and hands back its parts, so that the constructor only has to add its own rows
// to the form. The panel belongs to owner.
PageParts makePage(QWidget* owner, const QString& name, const QString& heading, const QString& text)
{
    PageParts p;
    p.panel = new QFrame(owner);
    p.panel->setObjectName(name);
    p.panel->setGeometry(16, 16, 505, 262);
    // Pages begin hidden because ShowSignupPage hides only the one panel it showed last; a panel
    // left visible here would stay on screen with the others.
    p.panel->hide();
    // The picture column: the suite's logo on its blue.
    auto* picture = new QLabel(p.panel);
    picture->setGeometry(0, 0, 140, 256);
    picture->setStyleSheet(QStringLiteral(
        "QLabel { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2a6fc9, stop:1 #0b2545); }"));
    picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    picture->setContentsMargins(0, 28, 0, 0);
    picture->setPixmap(logo());
    p.heading = boldLabel(heading, p.panel);
    QFont big = p.heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    p.heading->setFont(big);
    // The picture ends at x 140, so heading, text and body start at 152. Downwards they take 0 to
    // 24, 28 to 76 and 80 to 256, which keeps them from overlapping inside the panel's height of
    // 262.
    p.heading->setGeometry(152, 0, 330, 24);
    p.heading->setTextFormat(Qt::PlainText);
    p.text = new QLabel(text, p.panel);
    p.text->setTextFormat(Qt::PlainText);
    p.text->setWordWrap(true);
    p.text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    p.text->setGeometry(152, 28, 330, 48);
    p.body = new QWidget(p.panel);
    p.body->setGeometry(152, 80, 330, 176);
    p.form = new QFormLayout(p.body);
    p.form->setContentsMargins(0, 0, 0, 0);
    p.form->setVerticalSpacing(3);
    return p;
}

// Guards a list choice read from a settings file: with 5 entries, 4 stays 4, while 5 or -3 becomes
// -1, which a combo box takes as no selection.
int indexOrNone(int index, int count)
{
    return index >= 0 && index < count ? index : -1;
}

} // namespace

// Builds the pages, the button row and the connections; the fields get their values later, in
// FormShow. The window hints ask for a title bar without the usual close button, which leaves
// closing mainly to Cancel and Ok.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(SignupTitle);
    setWindowIcon(QIcon(logo()));
    setFixedSize(515, 338);

    // Page 1
    PageParts p1 = makePage(this, QStringLiteral("panel"), QStringLiteral("Welcome!"),
        QStringLiteral("You're almost done! In order to use Orvik services, you must first create "
                       "a Orvik user name. Please select one of the options below."));
    // The two radio buttons share one parent, so Qt treats them as an exclusive group. That is why
    // Button1Click needs to look at RadioButton1 alone.
    RadioButton1 = new QRadioButton(QStringLiteral("I want to &Create a New user account"), p1.body);
    RadioButton2 = new QRadioButton(QStringLiteral("I want to use my existing Orvik user name."), p1.body);
    p1.form->addRow(RadioButton1);
    p1.form->addRow(RadioButton2);

    // Page 2
    PageParts p2 = makePage(this, QStringLiteral("introPanel4"), QStringLiteral("Language Settings"),
        QStringLiteral("To better provide Orvik services personalized to your language,  please "
                       "select your primary language below."));
    ComboBox4 = new QComboBox(p2.body);
    p2.form->addRow(new QLabel(QStringLiteral("What language do you speak?"), p2.body));
    p2.form->addRow(ComboBox4);

    // Page 3
    PageParts p3 = makePage(this, QStringLiteral("Panel2"), QStringLiteral("Account Information"),
        QStringLiteral("Please enter your name and email information below."));
    Edit1 = lineEdit(p3.body);
    edit10 = lineEdit(p3.body);
    Edit2 = lineEdit(p3.body);
    Edit7 = lineEdit(p3.body);
    Edit9 = lineEdit(p3.body);
    ComboBox2 = new QComboBox(p3.body);
    // The list has to be filled before FormShow looks up the saved state in it by its text.
    ComboBox2->addItems(StateCountryList());
    Edit3 = lineEdit(p3.body, 10);
    p3.form->addRow(boldLabel(QStringLiteral("First Name:"), p3.body), Edit1);
    p3.form->addRow(boldLabel(QStringLiteral("Last Name:"), p3.body), edit10);
    p3.form->addRow(boldLabel(QStringLiteral("E-mail Address:"), p3.body), Edit2);
    p3.form->addRow(QStringLiteral("Address:"), Edit7);
    p3.form->addRow(QStringLiteral("City:"), Edit9);
    p3.form->addRow(QStringLiteral("State/Country"), ComboBox2);
    p3.form->addRow(QStringLiteral("Zip:"), Edit3);

    // Page 4
    PageParts p4 = makePage(this, QStringLiteral("introPanel3"), QStringLiteral("How are you connected?"),
        QStringLiteral("In order to best use Orvik services on this computer, please let us know "
                       "how you are connected to the Internet."));
    ComboBox1 = new QComboBox(p4.body);
    // The order of the rows matters, because the row number is what goes into Channels.ini: 3
    // stands for the LAN entry. Moving or inserting a row would change the meaning of numbers
    // already saved.
    ComboBox1->addItems({QStringLiteral("14400 bps modem"), QStringLiteral("28.8 kbps or faster modem"),
                         QStringLiteral("ISDN"), QStringLiteral("Local Area Network (LAN)"),
                         QStringLiteral("Cable Modem / ADSL")});
    ComboBox3 = new QComboBox(p4.body);
    // Saved by row number as well: 0 is "No" and 1 is "Yes".
    ComboBox3->addItems({QStringLiteral("No"), QStringLiteral("Yes")});
    p4.form->addRow(new QLabel(QStringLiteral("I'm connected to the Internet using:"), p4.body));
    p4.form->addRow(ComboBox1);
    p4.form->addRow(new QLabel(QStringLiteral("I use AOL\u00AE to connect to the Internet:"), p4.body));
    p4.form->addRow(ComboBox3);

    // Page 5
    PageParts p5 = makePage(this, QStringLiteral("introPanel1"), QStringLiteral("Choose Username"),
        QStringLiteral("In order to use Orvik's instant messaging features, you need to choose a "
                       "Username and Password."));
    Edit6 = lineEdit(p5.body, 20);
    Edit4 = passwordEdit(p5.body);
    Edit5 = passwordEdit(p5.body);
    p5.form->addRow(QStringLiteral("User Name: *"), Edit6);
    p5.form->addRow(QStringLiteral("Choose a Password: *"), Edit4);
    p5.form->addRow(QStringLiteral("Re-type Password: *"), Edit5);

    // Page 6
    PageParts p6 = makePage(this, QStringLiteral("introPanel2"), QStringLiteral("Registering..."),
                            QStringLiteral("Please wait one moment while we register you."));
    // Kept as members because RegisterAccount and ShowRefusal rewrite the heading and the text
    // with the outcome.
    Label15 = p6.heading;
    Label22 = p6.text;
    CheckBox3 = new QCheckBox(QStringLiteral("Start Orvik!"), p6.body);
    // Usable from the start; a refused registration clears and disables it, so closing after
    // one starts nothing.
    p6.form->addRow(CheckBox3);

    // The array counts from 0 and the pages from 1, so page 6 sits at index 5.
    m_pages[0] = p1.panel;
    m_pages[1] = p2.panel;
    m_pages[2] = p3.panel;
    m_pages[3] = p4.panel;
    m_pages[4] = p5.panel;
    m_pages[5] = p6.panel;

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(8, 288, 499, 2);
    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button3 = new QPushButton(QStringLiteral("\u00AB &Back"), this);
    Button1 = new QPushButton(QStringLiteral("&Next \u00BB"), this);
    Button4 = new QPushButton(QStringLiteral("&Ok"), this);
    Button2->setGeometry(168, 300, 80, 25);
    Button3->setGeometry(256, 300, 80, 25);
    Button1->setGeometry(336, 300, 80, 25);
    Button4->setGeometry(424, 300, 80, 25);
    // Page 1 has nothing to go back to. Ok waits for EnableOk or for the end of a registration,
    // and a click on it before page 6 still meets the exit question in FormCloseQuery.
    Button3->setEnabled(false);
    Button4->setEnabled(false);
    Button1->setDefault(true);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    // textChanged also fires when the program sets a different text, so a name loaded by FormShow
    // or taken over in DetectIcqUser enables Ok too, unlike a selection made by program in the
    // lists below.
    for (QLineEdit* edit : {Edit1, Edit2, Edit3})
        connect(edit, &QLineEdit::textChanged, this, &TForm1::EnableOk);
    // Only the user's choice counts for the lists; selecting by program does not.
    for (QComboBox* box : {ComboBox2, ComboBox1})
        connect(box, &QComboBox::activated, this, &TForm1::EnableOk);

    // rect().center() is (257, 168) for the fixed size of 515 by 338, so setFixedSize has to come
    // before this.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events can come again, for instance after the window was minimised, and a second
    // FormShow would overwrite what the user typed and go back to page 1. The flag is set before
    // the call because ShowSignupPage processes events while FormShow is still running.
    if (!m_formShown) {
        m_formShown = true;
        FormShow();
        Button1->setFocus();
    }
}

void TForm1::EnableOk()
{
    Button4->setEnabled(true);
}

// Loads the language list, the earlier answers and the connection choices, then opens page 1. It
// has to run before any page is used, since ServiceHost and PartnerValue get their values here and
// RegisterAccount relies on both.
void TForm1::FormShow()
{
    IcqNickName.clear();
    const QString exeDir = orvik::GetExeDir();
    ServiceHost = orvik::IniFile(exeDir + QStringLiteral("servers.ini"))
                      .readString(QStringLiteral("servers"), QStringLiteral("0"));

    // Only the names go into the list. LanguageCode reads the same section again to get from the
    // chosen name back to its code.
    QStringList languages;
    const orvik::IniFile translation(exeDir + QStringLiteral("translation.inf"));
    for (const auto& [code, name] : translation.readSectionPairs(QStringLiteral("languages")))
        if (!name.trimmed().isEmpty())
            languages << name.trimmed();
    // Names that differ only in case compare as equal, and the stable sort keeps those in the
    // order of the file.
    std::stable_sort(languages.begin(), languages.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    ComboBox4->clear();
    ComboBox4->addItems(languages);
    // Without an entry spelled exactly "English" findText gives -1 and the list starts with
    // nothing selected.
    ComboBox4->setCurrentIndex(ComboBox4->findText(QStringLiteral("English"), Qt::MatchExactly));

    const orvik::IniFile hubdesk(HubdeskIni);
    Edit1->setText(hubdesk.readString(Main, QStringLiteral("userName")));
    edit10->setText(hubdesk.readString(Main, QStringLiteral("userLastname")));
    Edit2->setText(hubdesk.readString(Main, QStringLiteral("userEmail")));
    Edit7->setText(hubdesk.readString(Main, QStringLiteral("userAddress")));
    Edit6->setText(hubdesk.readString(Main, QStringLiteral("userLoginName")));
    Edit9->setText(hubdesk.readString(Main, QStringLiteral("userCity")));
    Edit3->setText(hubdesk.readString(Main, QStringLiteral("userZipCode")));

    PartnerValue = hubdesk.readString(Main, QStringLiteral("partner"), QStringLiteral("orvik")).left(255);
    // Catches a key that is present but blank, so PartnerValue holds visible text from here on.
    if (PartnerValue.trimmed().isEmpty())
        PartnerValue = QStringLiteral("orvik");

    // Only an empty first name brings in the registered owner, but the last name is then replaced
    // along with it.
    if (Edit1->text().isEmpty())
        PrefillFromOwner();

    // The saved state is matched by its text and not by its row, so the list can be reordered
    // freely. A text that is not in the list gives -1, no selection.
    ComboBox2->setCurrentIndex(
        ComboBox2->findText(hubdesk.readString(Main, QStringLiteral("userState")), Qt::MatchExactly));

    const orvik::IniFile channels(exeDir + QStringLiteral("Channels.ini"));
    const QString settings = QStringLiteral("Settings");
    // The defaults are row 1, "28.8 kbps or faster modem", and row 0, "No", for the AOL question
    // below. A stored number outside the list selects nothing.
    ComboBox1->setCurrentIndex(
        indexOrNone(channels.readInteger(settings, QStringLiteral("ConnectionSpeed"), 1), ComboBox1->count()));
    ComboBox3->setCurrentIndex(
        indexOrNone(channels.readInteger(settings, QStringLiteral("AOL"), 0), ComboBox3->count()));

    // Only a starting value: Button1Click takes the real one from the radio button when page 1 is
    // left.
    CreateNewAccount = false;
    CurrentPage = 1;
    ShowSignupPage(1);
    RadioButton1->setChecked(true);
}

void TForm1::PrefillFromOwner()
{
    const QString owner = platform::RegisteredOwner();
    // Without a name there is nothing to suggest, and nothing already filled is emptied.
    if (owner.isEmpty())
        return;
    // A one-word owner such as "Workshop" has no blank to split at, so it lands in the last name
    // and the first name stays empty.
    const OwnerName name = SplitOwnerName(owner);
    Edit1->setText(name.first);
    edit10->setText(name.last);
}

// Swaps the visible panel and then does what the new page needs on entry: page 3 takes the focus,
// page 5 looks for a user name to suggest, page 6 registers. For page 6 the call returns only
// after RegisterAccount has finished.
void TForm1::ShowSignupPage(int page)
{
    // Leaves the window untouched for a number outside 1 to 6, so CurrentPage + 1 cannot run past
    // the last page.
    if (page < 1 || page > 6)
        return;
    // m_shownPage names the panel to hide, not CurrentPage, because Button3Click has already
    // lowered CurrentPage when it gets here.
    if (m_shownPage >= 1)
        Page(m_shownPage)->hide();
    QWidget* panel = Page(page);
    panel->setGeometry(16, 16, 505, panel->height());
    panel->show();
    m_shownPage = page;

    if (page == 3)
        Edit1->setFocus();
    if (page == 5) {
        // The sources are tried in turn, each only while the box is still empty: the saved login
        // name, then AIM, then ICQ, then the first name. A saved name therefore brings up no
        // question, and answering No to AIM moves on to ICQ.
        if (Edit6->text().isEmpty())
            DetectAimScreenName();
        if (Edit6->text().isEmpty())
            DetectIcqUser();
        if (Edit6->text().isEmpty())
            Edit6->setText(Edit1->text());
        Edit6->setFocus();
    }
    CurrentPage = page;
    if (page == 6) {
        // Nothing may be clicked while the page is drawn and the request runs.
        Button1->setEnabled(false);
        Button3->setEnabled(false);
        Button4->setEnabled(false);
    }
    // Gets the new panel drawn before RegisterAccount takes over. Clicks that are already waiting
    // are delivered here as well, which is why the three buttons are switched off first.
    QCoreApplication::processEvents();
    if (page == 6)
        RegisterAccount();
}

// The focus moves once the box has been answered. A null focus leaves it alone, for a caller that
// places it itself.
void TForm1::ShowError(const QString& text, QWidget* focus)
{
    platform::MessageBox(text, SignupTitle, platform::BoxKind::Error, platform::BoxButtons::Ok, this);
    if (focus)
        focus->setFocus();
}

// Checks the page being left and moves on only when it passes. Each refusal returns before
// ShowSignupPage, so the user stays on the same page; pages 2 and 4 have nothing to check.
void TForm1::Button1Click()
{
    if (CurrentPage == 1)
        CreateNewAccount = RadioButton1->isChecked();

    if (CurrentPage == 3) {
        if (Edit1->text().trimmed().isEmpty()) {
            ShowError(QStringLiteral("\rYour entered an invalid First Name. Please retype email."), Edit1);
            return;
        }
        const QString email = Edit2->text();
        if (email.trimmed().isEmpty() || !email.contains('@') || !email.contains('.')) {
            ShowError(QStringLiteral("\rYour entered an invalid E-mail address. Please retype email."), Edit2);
            return;
        }
        if (edit10->text().trimmed().isEmpty()) {
            ShowError(QStringLiteral("\rYour entered an invalid Last Name. Please retype email."), edit10);
            return;
        }
    }

    if (CurrentPage == 5) {
        // Trimmed and written back before the checks, so blanks around a name are dropped and not
        // refused: " joe " goes on as "joe", while "joe smith" fails on the inner blank.
        Edit6->setText(Edit6->text().trimmed());
        const QString name = Edit6->text();
        static const QString forbidden = QStringLiteral(" #\\/:*?\"'<>|=");
        if (std::any_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); })) {
            ShowError(QStringLiteral("\rSpaces or  #\\/:*?\"'<>|= characters are not permitted in your "
                                     "user name. Please retry."),
                      Edit6);
            return;
        }
        // The sign-on window's further refusals: a comma splits the peer line, and a name of
        // dots only would put the user's files into "my friends" or the Windows folder.
        if (const QString error = orvik::UserNameError(name); !error.isEmpty()) {
            ShowError(error, Edit6);
            return;
        }
        if (name.isEmpty()) {
            ShowError(QStringLiteral("\rYou must choose a Username before you can proceed."), Edit6);
            return;
        }
        // Compared as typed, before any trimming, so "abc" and "abc " count as different. No box
        // is passed for the focus because both are emptied first and the retyping starts at Edit4.
        if (Edit4->text() != Edit5->text()) {
            ShowError(QStringLiteral("\rThe passwords you typed are not identical. Please retype them."), nullptr);
            Edit4->clear();
            Edit5->clear();
            Edit4->setFocus();
            return;
        }
        if (Edit4->text().trimmed().isEmpty()) {
            ShowError(QStringLiteral("\rYou must choose a Password before you can proceed."), Edit4);
            return;
        }
    }

    Edit4->setText(Edit4->text().trimmed());
    Edit6->setText(Edit6->text().trimmed());
    // A step forward lands on page 2 or later, so there is a page to go back to. This has to come
    // before ShowSignupPage, which switches Back off again for page 6.
    Button3->setEnabled(true);
    ShowSignupPage(CurrentPage + 1);
}

// Steps back one page and sets the buttons to match. RegisterAccount calls it too, after a
// duplicate name, to get from page 6 to page 5.
void TForm1::Button3Click()
{
    if (CurrentPage > 1)
        --CurrentPage;
    if (CurrentPage == 1)
        Button3->setEnabled(false);
    // Page 6 switched Next off; without this line the user could not go forward again after coming
    // back from it.
    Button1->setEnabled(true);
    Button2->setText(QStringLiteral("&Cancel"));
    ShowSignupPage(CurrentPage);
}

void TForm1::Button2Click()
{
    close();
}

void TForm1::Button4Click()
{
    close();
}

// Finds the code for the chosen language name: with an entry de=German, choosing "German" gives
// "de". The loop runs to the end, so the last of several equal names wins, and without a match the
// code stays "en".
QString TForm1::LanguageCode() const
{
    QString code = QStringLiteral("en");
    const orvik::IniFile translation(orvik::GetExeDir() + QStringLiteral("translation.inf"));
    for (const auto& [key, name] : translation.readSectionPairs(QStringLiteral("languages")))
        if (name.trimmed() == ComboBox4->currentText())
            code = key;
    return code;
}

// Sends the registration when a new account was asked for, then acts on the reply. For an existing
// user name no request is made and the reply keeps its starting value, Success, so the same local
// saving takes place.
void TForm1::RegisterAccount()
{
    Button1->setEnabled(false);
    Button3->setEnabled(false);
    Button4->setEnabled(false);
    Label15->setText(QStringLiteral("Registering..."));

    RegistrationFields fields;
    fields.firstName = Edit1->text();
    fields.lastName = edit10->text();
    fields.address = Edit7->text();
    fields.city = Edit9->text();
    fields.state = ComboBox2->currentText();
    fields.zip = Edit3->text();
    fields.userName = Edit6->text();
    // Lower case and trimming come before the scrambling, so "Secret " and "secret" give the same
    // result. That one value goes both into the request and, through SaveAccountSettings, into
    // user.dat.
    fields.scrambledPassword = orvik::EncodePassword(Edit4->text().toLower().trimmed());
    fields.partner = PartnerValue;
    fields.email = Edit2->text();
    fields.lang = LanguageCode();

    ReplyKind reply = ReplyKind::Success;
    if (CreateNewAccount) {
        const QString responseFile = orvik::GetExeDir() + QStringLiteral("response.htm");
        platform::HttpOptions options;
        options.connectTimeoutMs = RegistrationBounds().connectMs;
        options.totalTimeoutMs = RegistrationBounds().totalMs;
        // The download deletes any earlier reply first and writes the file only for a whole,
        // successful answer, so a missing file is the failed request.
        platform::DownloadToFileEncoded(RegisterUrl(ServiceHost, fields), responseFile, options);
        reply = ReadReply(orvik::FindIgnoringCase(responseFile));
        // Without a reply the outcome is unknown, so nothing is saved locally. The three buttons
        // switched off above stay off, and Cancel remains as the way out.
        if (reply == ReplyKind::ReadError) {
            Label15->setText(QStringLiteral("Response Error"));
            return;
        }
    }

    switch (reply) {
    case ReplyKind::Success: {
        CheckBox3->setEnabled(true);
        // Ticked in advance, so closing the window now starts hubdesk.exe unless the user clears
        // the box.
        CheckBox3->setChecked(true);
        Label15->setText(QStringLiteral("Registration Successful"));
        Label22->setText(QStringLiteral("Your registration process was completed successfully."));
        // The folder comes first because the import and the settings both write into it. Ok is
        // enabled only once the settings are saved; after a failed write SaveAccountSettings has
        // already named the file to the user.
        orvik::ForceFolders(orvik::UserFolder(Edit6->text().trimmed()));
        ImportAimBuddies();
        if (SaveAccountSettings(Edit1->text(), Edit2->text(), Edit3->text(), ComboBox2->currentText(),
                                Edit7->text(), Edit9->text(), edit10->text(), fields.scrambledPassword))
            Button4->setEnabled(true);
        break;
    }
    case ReplyKind::Duplicate:
        ShowRefusal(QStringLiteral("Name Unavailable. "),
                    QStringLiteral("You where not registered. Please choose another name."));
        platform::MessageBox(QStringLiteral("\rThe user name '") + Edit6->text() +
                                 QStringLiteral("' already exists. Please choose another"),
                             SignupTitle, platform::BoxKind::Error, platform::BoxButtons::Ok, this);
        // Lowers CurrentPage from 6 to 5, where the refused name is still in its box.
        // CreateNewAccount is unchanged, so the next step forward sends a new request.
        Button3Click();
        break;
    // ReadError has already returned above; it is listed so that the switch covers each value of
    // ReplyKind.
    case ReplyKind::Failed:
    case ReplyKind::ReadError:
        ShowRefusal(QStringLiteral("Registration Error"),
                    QStringLiteral("We had problems registering you at this time. Please try again later."));
        break;
    }
}

// Shows why the registration was refused and lets the user go back or close. The tick has to go
// because FormCloseQuery starts the program on page 6 whenever it is set. Next stays off, as there
// is no page after this one.
void TForm1::ShowRefusal(const QString& heading, const QString& text)
{
    CheckBox3->setChecked(false);
    CheckBox3->setEnabled(false);
    Label22->setText(text);
    Label15->setText(heading);
    Button2->setEnabled(true);
    Button3->setEnabled(true);
    Button4->setEnabled(true);
}

// Writes user.dat, the user's own .cnt file, hubdesk.ini and Channels.ini in that order and stops
// at the first write that fails; what was written before stays. The password has to arrive
// scrambled, because it is stored as given. The result is true only when all four files were
// written.
bool TForm1::SaveAccountSettings(const QString& firstName, const QString& email, const QString& zip,
                                 const QString& state, const QString& address, const QString& city,
                                 const QString& lastName, const QString& password)
{
    const QString login = Edit6->text().trimmed();
    const QString userFolder = orvik::UserFolder(login);
    // Tells the user which file failed and gives false, so each failed write can leave the method
    // with a single return.
    const auto failed = [this](const QString& file) {
        platform::MessageBox(QStringLiteral("\r") + orvik::IniWriteErrorText(file),
                             SignupTitle, platform::BoxKind::Error, platform::BoxButtons::Ok, this);
        return false;
    };

    // The user's own files first: the shared settings name the user only once they exist.
    // The scrambled password is the log-in credential: the owner's only, as the sign-on keeps it.
    orvik::IniFile userDat(orvik::JoinPath(userFolder, QStringLiteral("user.dat")),
                           orvik::FileAccess::OwnerOnly);
    if (!userDat.writeString(QStringLiteral("user"), QStringLiteral("password"), password))
        return failed(userDat.fileName());
    orvik::IniFile contact(orvik::JoinPath(userFolder, login + QStringLiteral(".cnt")));
    if (!contact.writeString(QStringLiteral("FRIEND"), QStringLiteral("UserID"), firstName)
        || !contact.writeString(QStringLiteral("FRIEND"), QStringLiteral("UserRef"), firstName))
        return failed(contact.fileName());

    orvik::IniFile hubdesk(HubdeskIni);
    // The order counts: the loop stops at the first failed write, so userRegistered, the last key,
    // is set only when the nine before it are in place.
    const std::pair<const char*, QString> keys[] = {
        {"userName", firstName},
        {"userEmail", email},
        {"userZipcode", zip},
        {"userState", state},
        {"userAddress", address},
        {"userCity", city},
        {"userLastName", lastName},
        {"userLoginName", login},
        {"userPublicKey", PartnerValue.trimmed()},
        {"userRegistered", QStringLiteral("1")},
    };
    for (const auto& [key, value] : keys)
        if (!hubdesk.writeString(Main, QLatin1String(key), value))
            return failed(hubdesk.fileName());

    orvik::IniFile channels(orvik::GetExeDir() + QStringLiteral("Channels.ini"));
    const QString settings = QStringLiteral("Settings");
    // A list without a selection is stored as -1, which indexOrNone in FormShow turns back into no
    // selection.
    if (!channels.writeInteger(settings, QStringLiteral("ConnectionSpeed"), ComboBox1->currentIndex())
        || !channels.writeInteger(settings, QStringLiteral("AOL"), ComboBox3->currentIndex()))
        return failed(channels.fileName());
    return true;
}

// Offers the first screen name in name order. Any answer but Yes leaves Edit6 empty, and
// ShowSignupPage then goes on to ICQ.
void TForm1::DetectAimScreenName()
{
    const QStringList names = AimScreenNames();
    if (names.isEmpty())
        return;
    // One question only, whatever the answer.
    const QString name = names.first();
    if (platform::MessageBox(QStringLiteral("\rAOL Instant Messenger detected. Use this screen name [")
                                 + name + QStringLiteral("]?"),
                             SignupTitle, platform::BoxKind::Confirmation, platform::BoxButtons::YesNo, this)
        == platform::BoxResult::Yes)
        Edit6->setText(name);
}

// Offers the nickname of the ICQ profile. Yes takes over more than the user name: the first name,
// last name and e-mail of page 3 are replaced as well, even by empty values from the profile.
void TForm1::DetectIcqUser()
{
    const std::optional<IcqProfile> profile = FindIcqProfile();
    if (!profile)
        return;
    IcqNickName = profile->offeredNickName();
    // Empty only when the profile has no nickname, no first name and no UIN, which leaves nothing
    // to ask about.
    if (IcqNickName.isEmpty())
        return;
    // The capitals are for the question only. Without a nickname, "Ann" and UIN 123 are shown as
    // "ANN123" and stored as "Ann123".
    if (platform::MessageBox(QStringLiteral("\rICQ was detected on this system. Use your ")
                                 + IcqNickName.toUpper() + QStringLiteral(" nickname?"),
                             SignupTitle, platform::BoxKind::Confirmation, platform::BoxButtons::YesNo, this)
        != platform::BoxResult::Yes)
        return;
    Edit6->setText(IcqNickName);
    Edit1->setText(profile->firstName);
    edit10->setText(profile->lastName);
    Edit2->setText(profile->email);
}

void TForm1::ImportAimBuddies()
{
    const BuddyImport imported = ImportBuddyLists(Edit6->text().trimmed(), AimMailDomain());
    // Only lists that were too large are reported; the names that were written are not shown. The
    // arg call binds to the last piece of text alone, so a "%1" inside a screen name stays as it
    // is, and 65536 / 1024 gives the 64 in the message.
    for (const QString& screenName : imported.tooLarge)
        platform::MessageBox(QStringLiteral("\rThe buddy list of ") + screenName +
                                 QStringLiteral(" is larger than %1 KB and was not imported.")
                                     .arg(MaxBuddyListBytes / 1024),
                             SignupTitle, platform::BoxKind::Warning, platform::BoxButtons::Ok, this);
}

// Decides whether the window may close. Before page 6 the user has to confirm leaving; on page 6
// there is no question.
bool TForm1::FormCloseQuery()
{
    if (CurrentPage < 6) {
        platform::MessageBeep();
        return platform::MessageBox(
                   QStringLiteral("\rThe Signup process is incomplete. Are you sure you want to exit?"),
                   SignupTitle, platform::BoxKind::Warning, platform::BoxButtons::YesNo, this)
               == platform::BoxResult::Yes;
    }
    // Cancel and Ok act alike on page 6: both end up here, so the tick alone decides whether the
    // program starts.
    if (CheckBox3->isChecked())
        platform::StartProgram(orvik::GetExeDir() + QStringLiteral("hubdesk.exe"), {});
    return true;
}

// Both buttons call close(), which arrives here, so the question is asked in one place. An ignored
// event keeps the window open.
void TForm1::closeEvent(QCloseEvent* event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

} // namespace joinwiz

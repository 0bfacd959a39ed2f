/*
 * Builds the account wizard and moves the user's text from seven line edits into one section of
 * the account file. AccountSection has to be set before the dialog is shown, because showing it
 * loads that account and returns to the first page. From there Next runs CheckPage, steps
 * WizardPage and calls ShowWizardPage. On the last page the same button calls Save and accepts the
 * dialog. Cancel, and a reject that comes in before the wizard is closing, go through one
 * confirmation. Nothing reaches the file before Finish.
 */
#include "mailconfigure.h"

#include "mailaccounts.h"

#include "mailinf.h"
#include "messagebox.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace mail {

namespace {

// These captions double as state: Button3Click compares the button's text with FinishCaption to
// choose between saving and stepping on, so the button may carry no other wording on the last
// page.
const QString NextCaption = QStringLiteral("&Next >>");
const QString FinishCaption = QStringLiteral("&Finish");

// Plain text format keeps Qt from reading markup into the wording, and word wrap lets the long
// texts follow the dialog's width.
QLabel* PlainLabel(const QString& text, bool bold = false)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        font.setPointSize(font.pointSize() + 2);
        label->setFont(font);
    }
    return label;
}

// A page: heading, text, then its rows (a label above each field, or a plain line).
struct PageRow {
    // An empty label adds no widget, so a row of {} and Edit1 is just the field.
    QString label;
    QLineEdit* edit = nullptr;
};

// The edits arrive without a parent; adding them to the page's layout hands them to the page,
// which then deletes them.
QWidget* MakePage(const char* name, const QString& heading, const QString& text, const QList<PageRow>& rows)
{
    auto* page = new QFrame;
    page->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(PlainLabel(heading, true));
    layout->addWidget(PlainLabel(text));
    for (const PageRow& row : rows) {
        if (!row.label.isEmpty()) {
            auto* label = new QLabel(row.label);
            label->setTextFormat(Qt::PlainText);
            if (row.edit)
                label->setBuddy(row.edit);
            layout->addWidget(label);
        }
        if (row.edit)
            layout->addWidget(row.edit);
    }
    // The stretch takes the spare height, so rows stay at the top on pages of any length.
    layout->addStretch(1);
    return page;
}

QLineEdit* MakeEdit(const char* name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

} // namespace

// Naming the window hints explicitly leaves out the close button, so the ways out are the wizard's
// own buttons and Escape.
TMailConfigure::TMailConfigure(const QString& accountFile, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_file(accountFile)
{
    setObjectName(QStringLiteral("MailConfigure"));
    setWindowTitle(QStringLiteral("Orvik - Mail Account Wizard"));

    Edit1 = MakeEdit("Edit1");
    Edit2 = MakeEdit("Edit2");
    Edit3 = MakeEdit("Edit3");
    Edit4 = MakeEdit("Edit4");
    Edit5 = MakeEdit("Edit5");
    Edit6 = MakeEdit("Edit6");
    Edit7 = MakeEdit("Edit7");
    Edit7->setEchoMode(QLineEdit::Password);

    // The order of these addWidget calls sets the page numbers that ShowWizardPage and CheckPage
    // rely on, not the object names: "Panel6" is page 3 and "Panel8" is page 5. Moving a page
    // means changing the focus table and the switch too.
    Pages = new QStackedWidget;
    Pages->addWidget(MakePage("Panel1", QStringLiteral("This Account Name"),
        QStringLiteral("Choose a friendly name for this e-mail account you are creating. This can be any name you want."),
        {{{}, Edit1}}));
    Pages->addWidget(MakePage("Panel2", QStringLiteral("Your Name"),
        QStringLiteral("Type your name as you would like it to appear on all outgoing mail from this account.."),
        {{{}, Edit2}, {QStringLiteral("For example: Jane Smith"), nullptr}}));
    Pages->addWidget(MakePage("Panel3", QStringLiteral("Your E-Mail Address"),
        QStringLiteral("Your e-mail address is the address other people will use to send e-mail messages to you. "
                       "This name is usually assigned to you by the company which provides you with access to the Internet."),
        {{{}, Edit3}, {QStringLiteral("For example: jane.smith@example.com"), nullptr}}));
    Pages->addWidget(MakePage("Panel6", QStringLiteral("E-Mail Server Name"),
        QStringLiteral("Type the name the incoming (POP) and outgoing (SMTP) mail servers your Internet Service "
                       "Provider uses. If you're not sure, contact your ISP."),
        {{QStringLiteral("&Incoming (POP) mail server below:"), Edit4},
         {QStringLiteral("&Outgoing (SMTP) mail server below:"), Edit5}}));
    Pages->addWidget(MakePage("Panel7", QStringLiteral("Login and Password"),
        QStringLiteral("Enter the e-mail account name and password you use to log in to your ISP to send and receive "
                       "e-mail. Your e-mail account name may also be referred to as User ID, Member ID, or User Name, "
                       "and is usually the name before the '@' in your email address. "),
        {{QStringLiteral("&Account Login Name:"), Edit6}, {QStringLiteral("&Password"), Edit7}}));
    Pages->addWidget(MakePage("Panel8", QStringLiteral("Congratulations!"),
        QStringLiteral("You have successfully entered all the information required to send and recieve email.\n\n"
                       "To save these settings click Finish"),
        {}));

    auto* picture = new QLabel;
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(48, 48));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    picture->setFixedWidth(80);

    Button1 = new QPushButton(QStringLiteral("&Cancel"));
    Button2 = new QPushButton(QStringLiteral("<< &Back"));
    Button3 = new QPushButton(NextCaption);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3->setObjectName(QStringLiteral("Button3"));
    // QDialog would otherwise let Enter in a field press one of these buttons, possibly Cancel.
    for (QPushButton* b : {Button1, Button2, Button3})
        b->setAutoDefault(false);
    Button2->setEnabled(false);

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(Pages, 1);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);
    resize(460, 300);

    connect(Button1, &QPushButton::clicked, this, &TMailConfigure::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TMailConfigure::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TMailConfigure::Button3Click);
}

// Tying FormShow to the show event lets a caller set AccountSection after construction and still
// get the right account loaded.
void TMailConfigure::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TMailConfigure::FormShow()
{
    // A new account has nothing to load, and its fields keep whatever they already hold.
    if (!AccountSection.isEmpty())
        LoadAccount();
    WizardPage = 0;
    ShowWizardPage(0);
}

// Edit1 gets the section's name, while the account's "name" key, the sender's name, goes to Edit2.
void TMailConfigure::LoadAccount()
{
    const orvik::MailAccount a = orvik::MailInf(m_file).Read(AccountSection);
    Edit1->setText(AccountSection);
    Edit2->setText(a.Name);
    Edit3->setText(a.Email);
    Edit4->setText(a.Pop);
    Edit5->setText(a.Smtp);
    Edit6->setText(a.Login);
    Edit7->setText(a.Password);
}

// Changes only what is displayed; callers set WizardPage themselves, and the two must agree
// because CheckPage goes by WizardPage.
void TMailConfigure::ShowWizardPage(int page)
{
    Pages->setCurrentIndex(page);
    Button2->setEnabled(page != 0);
    // Indexed by page, giving its first field. Page 3 holds Edit4 and Edit5, so page 4 starts at
    // Edit6. Page 5 has no field, which is why the index is limited to 0 to 4 below.
    QLineEdit* const focus[] = {Edit1, Edit2, Edit3, Edit4, Edit6};
    if (page >= 0 && page < 5)
        focus[page]->setFocus();
    Button3->setText(page == 5 ? FinishCaption : NextCaption);
}

QString TMailConfigure::CheckPage(QLineEdit** focus)
{
    // All seven fields are trimmed whatever the page, the password included, so " pw " is saved as
    // "pw".
    for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7})
        e->setText(e->text().trimmed());
    QString message;
    // Each call replaces the earlier message and field together, so the text shown and the field
    // focused belong to the same check.
    const auto fail = [&](QLineEdit* field, const char* text) {
        message = QString::fromLatin1(text);
        *focus = field;
    };
    switch (WizardPage) {
    case 0:
        // One chain, so a blank name gets only the first message. When "Home" is edited, "home"
        // passes the last test because the comparison ignores case; "Work" is looked up in the
        // file.
        if (Edit1->text().isEmpty())
            fail(Edit1, "Please enter a valid account name, in order to proceed");
        // The name already in the file reads back as it is; a new one must too.
        else if (Edit1->text() != AccountSection && !AccountNameWritable(Edit1->text()))
            fail(Edit1, AccountNameRefusedText);
        // A new name that is another account's would silently overwrite that account.
        else if (Edit1->text().compare(AccountSection, Qt::CaseInsensitive) != 0
                 && orvik::MailInf(m_file).HasAccount(Edit1->text()))
            fail(Edit1, AccountNameTakenText);
        break;
    case 1:
        if (Edit2->text().isEmpty())
            fail(Edit2, "Please enter your name, in order to proceed");
        break;
    case 2: {
        const QString email = Edit3->text();
        if (email.isEmpty() || email.contains(' ') || !email.contains('@') || !email.contains('.'))
            fail(Edit3, "Please enter a valid email address, in order to proceed");
        break;
    }
    case 3:
        if (Edit3->text().contains('@') && Edit6->text().isEmpty())
            Edit6->setText(Edit3->text().section('@', 0, 0));
        // These two checks are separate on purpose of order: with both servers blank the POP check
        // runs last, so the upper field gets the message and the focus.
        if (Edit5->text().isEmpty())
            fail(Edit5, "Please enter a valid SMTP server, in order to proceed");
        if (Edit4->text().isEmpty())
            fail(Edit4, "Please enter a valid POP server, in order to proceed");
        break;
    case 4:
        // The order works as on page 3: with both blank, the login, which stands above the
        // password, wins.
        if (Edit7->text().isEmpty())
            fail(Edit7, "Please enter a valid Password, in order to complete this setup");
        if (Edit6->text().isEmpty())
            fail(Edit6, "Please enter a valid Login Name, in order to complete this setup");
        break;
    default:
        break;
    }
    return message;
}

// Checks nothing itself and relies on the fields having passed CheckPage on the way to Finish. The
// wizard has no field for the ports, so each save writes the two default ones.
bool TMailConfigure::Save()
{
    orvik::MailInf inf(m_file);
    const QString section = Edit1->text();
    // One replace of the file: a reader, or a crash, never meets half an account. Default and
    // the section's other keys stay as they are.
    return inf.WriteEntries({
        {section, QStringLiteral("name"), Edit2->text()},
        {section, QStringLiteral("email"), Edit3->text()},
        {section, QStringLiteral("POP"), Edit4->text()},
        {section, QStringLiteral("POPport"), QString::number(orvik::DefaultPopPort)},
        {section, QStringLiteral("SMTP"), Edit5->text()},
        {section, QStringLiteral("SMTPport"), QString::number(orvik::DefaultSmtpPort)},
        {section, QStringLiteral("Login"), Edit6->text()},
        orvik::MailInf::PasswordEntry(section, Edit7->text()),
    });
}

void TMailConfigure::Button3Click()
{
    if (Button3->text() == FinishCaption) {
        // After a failed write the wizard stays open with its fields intact, so the user can try
        // Finish again.
        if (!Save()) {
            ShowWriteError(m_file, this);
            return;
        }
        m_closing = true;
        accept();
        return;
    }
    // CheckPage sets this whenever it returns a message, so it is not null where it is used below.
    QLineEdit* focus = nullptr;
    const QString message = CheckPage(&focus);
    if (!message.isEmpty()) {
        focus->setFocus();
        platform::MessageBeep();
        platform::MessageBox(QStringLiteral("\r") + message, windowTitle(), platform::BoxKind::Error,
                             platform::BoxButtons::Ok, this);
        return;
    }
    // Page 5 normally leaves through the Finish branch above; the test keeps the index from
    // passing the last page.
    if (WizardPage != 5) {
        ++WizardPage;
        ShowWizardPage(WizardPage);
    }
}

// Going back checks nothing, and what was typed stays in the fields.
void TMailConfigure::Button2Click()
{
    if (WizardPage == 0)
        return;
    --WizardPage;
    ShowWizardPage(WizardPage);
}

void TMailConfigure::Button1Click()
{
    const QString text = QStringLiteral("This mail account has not been ")
                         + (AccountSection.isEmpty() ? QStringLiteral("created") : QStringLiteral("updated"))
                         + QStringLiteral(" yet.\rAre you sure you want to exit now?");
    // Any answer but Yes returns to the wizard with nothing changed.
    if (platform::MessageBox(text, windowTitle(), platform::BoxKind::Confirmation, platform::BoxButtons::YesNo, this)
        != platform::BoxResult::Yes)
        return;
    // Set before closing, so that a further reject() during it does not ask a second time. The
    // base class is called by name because the override is what leads here.
    m_closing = true;
    QDialog::reject();
}

// QDialog sends Escape and close requests here. Until the wizard is closing they take the Cancel
// path, which ends in QDialog::reject() and so does not loop back.
void TMailConfigure::reject()
{
    if (m_closing) {
        QDialog::reject();
        return;
    }
    Button1Click();
}

} // namespace mail

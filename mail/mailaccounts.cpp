/*
 * Shows the current user's mail accounts in a list and lets the user add, edit, delete, import or
 * choose a default among them. The accounts live in an ini file whose path depends on CurrentUser,
 * so LoadUserIdentity has to run before the dialog is shown. The handlers that write open that
 * file afresh and touch the list after the write has gone through, so a failed write leaves the
 * rows in step with the file. Adding, editing and importing read the whole list again, while
 * deleting and setting the default adjust the rows in place. The selected row's first column is
 * the section name that ties it to the file.
 */
#include "mailaccounts.h"

#include "mailconfigure.h"

#include "folders.h"
#include "inifile.h"
#include "mailinf.h"
#include "messagebox.h"
#include "registry.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace mail {

// Empty until LoadUserIdentity has run. AccountFile looks at it on each call, so a change takes
// effect with the next file access.
QString CurrentUser;

namespace {

constexpr int AccountsMargin = 4;

// A static inside the function is built at its first use, so a runner can be set at any time, even
// while other globals are still being set up. It starts empty, which means the wizard runs as a
// normal dialog.
WizardRunner& Runner()
{
    static WizardRunner runner;
    return runner;
}

// Belongs to the Login column's text alone; the file keeps the choice in a key of its own,
// "Default".
const QString DefaultMark = QStringLiteral(" (Default)");

// The columns' widths as the list was drawn at first: Name, Login, Server. Where the list is too
// narrow for them (a larger font), they share its width in these proportions.
constexpr int ColumnWidths[] = {110, 131, 105};
// Room on each side of a button's caption, so no caption meets its button's edges.
constexpr int ButtonTextMargin = 6;

} // namespace

void LoadUserIdentity()
{
    CurrentUser = orvik::IniFile(QStringLiteral("hubdesk.ini"))
                      .readString(QStringLiteral("Main"), QStringLiteral("UserLoginName"));
}

QString AccountFile()
{
    return orvik::MailAccountFile(CurrentUser);
}

bool WantsDialog(const QStringList& arguments)
{
    // Looks at the first argument alone and ignores case: "/CONFIG" counts, while "/config" in
    // second place does not. The test for an empty list has to come first, because first() needs
    // an element.
    return !arguments.isEmpty() && arguments.first().toLower() == QLatin1String("/config");
}

WizardRunner SetWizardRunner(WizardRunner runner)
{
    // Hands back the runner that was set before, so a caller can restore it afterwards. Setting an
    // empty one brings back the normal dialog.
    return std::exchange(Runner(), std::move(runner));
}

bool AccountNameWritable(const QString& name)
{
    // Stricter than the ini rule by one character: "[" is refused here as well.
    return orvik::IniSectionNameWritable(name) && !name.contains('[');
}

void ShowWriteError(const QString& path, QWidget* parent)
{
    platform::MessageBox(orvik::IniWriteErrorText(path),
                         QStringLiteral("Mail Accounts"), platform::BoxKind::Error,
                         platform::BoxButtons::Ok, parent);
}

// Builds the widgets and connections without reading the accounts; that waits until the dialog is
// shown. The window flags ask for a title bar and no close button.
TMailAccounts::TMailAccounts(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("MailAccounts"));
    setWindowTitle(QStringLiteral("Mail Accounts"));

    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget;
    tabs->addTab(page, QStringLiteral("Accounts"));

    auto* picture = new QLabel;
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
    auto* text = new QLabel(QStringLiteral("Below is a list of mail accounts your Orvik will check for new mail"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    auto* head = new QHBoxLayout;
    head->addWidget(picture);
    head->addWidget(text, 1);

    ListView1 = new QTreeWidget;
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Login"), QStringLiteral("Server")});
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at most can be selected, which SelectedRow relies on when it takes the first of the
    // selected items.
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The first column is used as the section name in the file, so it must not be changed by
    // typing into the row.
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // FitColumns gives the last column the remaining width itself, and a stretching header would
    // work against it.
    ListView1->header()->setStretchLastSection(false);
    // Watches the viewport rather than the dialog, because its width also changes when a scroll
    // bar comes or goes.
    ListView1->viewport()->installEventFilter(this);

    auto* pageLayout = new QVBoxLayout(page);
    // The list's three columns (346 pixels) fill the 454-pixel dialog beside the buttons.
    pageLayout->setContentsMargins(AccountsMargin, AccountsMargin, AccountsMargin, AccountsMargin);
    pageLayout->addLayout(head);
    pageLayout->addWidget(ListView1, 1);

    // Takes the member pointer by reference and fills it in. Push buttons in a dialog react to
    // Enter by default; turning autoDefault off keeps a stray Enter from pressing one.
    const auto button = [](QPushButton*& b, const char* caption, const char* name) {
        b = new QPushButton(QString::fromLatin1(caption));
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
    };
    button(Button1, "&Add", "Button1");
    button(Button5, "&Edit", "Button5");
    button(Button3, "&Set as Default", "Button3");
    button(Button6, "I&mport", "Button6");
    button(Button2, "&Delete", "Button2");
    button(Button4, "&Close", "Button4");
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {Button1, Button5, Button3, Button6, Button2, Button4})
        buttons->addWidget(b);
    buttons->addStretch(1);
    // These three act on the selected account and there is none yet. ListView1Click turns them on
    // once a row is selected.
    Button5->setEnabled(false);
    Button3->setEnabled(false);
    Button2->setEnabled(false);
    // Needs all six buttons with their captions in place, so it cannot come earlier.
    FitButtons();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(AccountsMargin, AccountsMargin, AccountsMargin, AccountsMargin);
    layout->setSpacing(AccountsMargin);
    layout->addWidget(tabs, 1);
    layout->addLayout(buttons);
    resize(454, 300);

    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, &TMailAccounts::ListView1Click);
    connect(Button1, &QPushButton::clicked, this, &TMailAccounts::Button1Click);
    connect(Button5, &QPushButton::clicked, this, &TMailAccounts::Button5Click);
    connect(Button3, &QPushButton::clicked, this, &TMailAccounts::Button3Click);
    connect(Button6, &QPushButton::clicked, this, &TMailAccounts::Button6Click);
    connect(Button2, &QPushButton::clicked, this, &TMailAccounts::Button2Click);
    connect(Button4, &QPushButton::clicked, this, &TMailAccounts::Button4Click);
}

void TMailAccounts::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each showing reads the file again, so changes made while the dialog was hidden appear.
    RefreshAccountList();
}

void TMailAccounts::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The captions' widths depend on the font, so the common button width is worked out again.
    if (event->type() == QEvent::FontChange)
        FitButtons();
}

bool TMailAccounts::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListView1->viewport() && event->type() == QEvent::Resize)
        FitColumns();
    // The event is passed on after the columns are set, so the list still handles its own resize.
    return QDialog::eventFilter(watched, event);
}

// The widths add up to 346. With 400 pixels of room the columns get 110, 131 and the remaining
// 159; with 173 they get 55, 65 and 53. The third takes what is left instead of its own share, so
// the rounding down loses no pixel and the columns fill the list exactly.
void TMailAccounts::FitColumns()
{
    const int total = ColumnWidths[0] + ColumnWidths[1] + ColumnWidths[2];
    const int room = ListView1->viewport()->width();
    int used = 0;
    for (int column = 0; column < 2; ++column) {
        const int width = room >= total ? ColumnWidths[column] : room * ColumnWidths[column] / total;
        ListView1->header()->resizeSection(column, width);
        used += width;
    }
    ListView1->header()->resizeSection(2, room - used);
}

void TMailAccounts::FitButtons()
{
    // One width for the column of buttons: the widest caption with room on both sides.
    int width = 0;
    for (QPushButton* b : {Button1, Button5, Button3, Button6, Button2, Button4}) {
        // Measured on a copy without the "&", which marks the shortcut key and is not drawn.
        const int text = b->fontMetrics().horizontalAdvance(QString(b->text()).remove('&'));
        // A caption 80 pixels wide needs 80 + 2 * 6 = 92, unless the style's own hint is larger.
        // The width starts from 0 on each call, so a smaller font can make the buttons narrower
        // again.
        width = qMax(width, qMax(b->sizeHint().width(), text + 2 * ButtonTextMargin));
    }
    for (QPushButton* b : {Button1, Button5, Button3, Button6, Button2, Button4})
        b->setMinimumWidth(width);
}

// Gives -1 when nothing is selected; the callers test for that before they use the row.
int TMailAccounts::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    return selected.isEmpty() ? -1 : ListView1->indexOfTopLevelItem(selected.first());
}

void TMailAccounts::RefreshAccountList()
{
    ListView1->clear();
    // One read of the file for the whole list, however many accounts it holds.
    for (const orvik::MailAccount& account : orvik::MailInf(AccountFile()).ReadAll()) {
        auto* row = new QTreeWidgetItem(ListView1);
        row->setText(0, account.Section);
        // The mark is appended to the login for display, so this column is no longer the plain
        // login name.
        row->setText(1, account.Default ? account.Login + DefaultMark : account.Login);
        row->setText(2, account.Pop);
    }
    if (ListView1->topLevelItemCount() > 0)
        ListView1->setCurrentItem(ListView1->topLevelItem(0));
    // Called directly, so the buttons are right for an empty list too, whether or not a selection
    // change was signalled.
    ListView1Click();
    ListView1->setFocus();
}

void TMailAccounts::ListView1Click()
{
    const bool selected = SelectedRow() >= 0;
    Button2->setEnabled(selected);
    Button3->setEnabled(selected);
    Button5->setEnabled(selected);
}

// An empty section means a new account, a name means that one is edited. The wizard lives on the
// stack, so a runner must not keep a reference to it after returning. How it ended is not passed
// on; the callers read the list again either way.
void TMailAccounts::RunWizard(const QString& section)
{
    TMailConfigure wizard(AccountFile(), this);
    wizard.AccountSection = section;
    if (Runner())
        Runner()(wizard);
    else
        wizard.exec();
}

void TMailAccounts::NewAccount()
{
    RunWizard(QString());
}

void TMailAccounts::EditAccount(const QString& section)
{
    RunWizard(section);
}

void TMailAccounts::Button1Click()
{
    NewAccount();
    RefreshAccountList();
}

void TMailAccounts::Button5Click()
{
    const int row = SelectedRow();
    // The button is off without a selection, but the slot can also be called directly, and row -1
    // has no item.
    if (row < 0)
        return;
    EditAccount(ListView1->topLevelItem(row)->text(0));
    RefreshAccountList();
}

void TMailAccounts::Button2Click()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // Copied out of the row, so the question and the erasing use the same name whatever happens to
    // the item.
    const QString name = ListView1->topLevelItem(row)->text(0);
    const auto answer = platform::MessageBox(
        QStringLiteral("\rAre you sure you want to delete the '") + name + QStringLiteral("' account?"),
        windowTitle(), platform::BoxKind::Confirmation, platform::BoxButtons::YesNo, this);
    if (answer != platform::BoxResult::Yes || ListView1->topLevelItemCount() == 0)
        return;
    orvik::MailInf inf(AccountFile());
    // The file comes first: if it cannot be written, the row stays and the list still matches the
    // file.
    if (!inf.EraseAccount(name)) {
        ShowWriteError(inf.path(), this);
        return;
    }
    // takeTopLevelItem removes the row from the list and hands it to the caller, who has to delete
    // it.
    delete ListView1->takeTopLevelItem(row);
    ListView1->setFocus();
    ListView1Click();
}

void TMailAccounts::Button3Click()
{
    const int selected = SelectedRow();
    if (selected < 0)
        return;
    orvik::MailInf inf(AccountFile());
    const QStringList sections = inf.Accounts();
    // Every mark in one write, so the file never holds two defaults or none half-way.
    QList<orvik::IniEntry> marks;
    // Bounded by both the rows and the sections read just now, so neither index can run past its
    // end if the two differ in length.
    for (int i = 0; i < ListView1->topLevelItemCount() && i < sections.size(); ++i)
        marks.append({sections.at(i), QStringLiteral("Default"), QStringLiteral("0")});
    QTreeWidgetItem* chosen = ListView1->topLevelItem(selected);
    // Comes after the zeros on purpose, as the chosen account is among them too. With A, B and C
    // and B chosen, the entries are A=0, B=0, C=0, B=1, and the last one for B has to win.
    marks.append({chosen->text(0), QStringLiteral("Default"), QStringLiteral("1")});
    if (!inf.WriteEntries(marks)) {
        ShowWriteError(inf.path(), this);
        return;
    }
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = ListView1->topLevelItem(i);
        QString login = row->text(1);
        // Removes the old mark from whichever row has it: "ann (Default)" loses the nine
        // characters of "(Default)" and then the blank before them. The new mark is added after
        // this loop, so choosing the present default again does not mark it twice.
        if (login.endsWith(DefaultMark.trimmed()))
            login.chop(DefaultMark.trimmed().size());
        row->setText(1, login.trimmed());
    }
    chosen->setText(1, chosen->text(1) + DefaultMark);
    ListView1->setFocus();
}

// Copies accounts from the registry, one subkey for each, and leaves existing ones untouched. No
// password and no default mark is carried over, so the user still has to enter the password.
// Skipped names are gathered and reported in one box at the end.
void TMailAccounts::Button6Click()
{
    using platform::RegistryRoot;
    const QString base = QString::fromLatin1(ImportAccountsKey);
    orvik::MailInf inf(AccountFile());
    // Another account's name is never taken over: its password and Default would go with it
    // to the imported server. Names compare without case, as the file's sections do.
    QSet<QString> taken;
    for (const QString& section : inf.Accounts())
        taken.insert(section.toLower());
    QStringList unwritable;
    QStringList existing;
    for (const QString& sub : platform::RegistrySubkeys(RegistryRoot::CurrentUser, base)) {
        const QString key = base + '\\' + sub;
        // Reads a value of the subkey the loop is at; it captures by reference and is made anew in
        // each round.
        const auto value = [&](const char* name) {
            return platform::ReadRegistryString(RegistryRoot::CurrentUser, key, QString::fromLatin1(name));
        };
        const QString pop = value("POP3 Server");
        if (pop.trimmed().isEmpty())
            continue; // not a POP3 account
        // Blanks around a name would not read back.
        const QString section = value("Account Name").trimmed();
        if (section.isEmpty())
            continue; // no name to file it under
        // Tested before the comparison with existing names, so a name that cannot be written is
        // reported for that reason.
        if (!AccountNameWritable(section)) {
            unwritable.append(section);
            continue;
        }
        if (taken.contains(section.toLower())) {
            existing.append(section);
            continue;
        }
        // One account, one write: the file holds it whole or not at all.
        const QList<orvik::IniEntry> keys = {
            {section, QStringLiteral("POP"), pop},
            {section, QStringLiteral("Login"), value("POP3 User Name")},
            {section, QStringLiteral("name"), value("SMTP Display Name")},
            {section, QStringLiteral("SMTP"), value("SMTP Server")},
            {section, QStringLiteral("email"), value("SMTP Email Address")},
            {section, QStringLiteral("POPport"), QString::number(orvik::DefaultPopPort)},
            {section, QStringLiteral("SMTPport"), QString::number(orvik::DefaultSmtpPort)},
        };
        // Accounts written in earlier rounds stay, so the list is read again to show them. The
        // button stays on for another try, which will then report those accounts as already there.
        if (!inf.WriteEntries(keys)) {
            ShowWriteError(inf.path(), this);
            RefreshAccountList();
            return;
        }
        // Also guards against doubles within the registry: after "Work" has been imported, a later
        // "work" counts as existing.
        taken.insert(section.toLower());
    }
    // Line breaks inside a name become blanks, so a name cannot split the message into false
    // lines.
    const auto quoted = [](const QStringList& skipped) {
        QStringList names;
        for (const QString& name : skipped)
            names.append(QStringLiteral("'") + QString(name).replace('\r', ' ').replace('\n', ' ') + QStringLiteral("'"));
        return names.join(QStringLiteral(", "));
    };
    QStringList reasons;
    if (!unwritable.isEmpty())
        reasons.append(QStringLiteral("These accounts were not imported, because an account name cannot contain "
                                      "\"[\", \"]\", a line break or a character that mail.inf cannot store: ")
                       + quoted(unwritable));
    if (!existing.isEmpty())
        reasons.append(QStringLiteral("These accounts were not imported, because an account of the same name is "
                                      "already in the list: ")
                       + quoted(existing));
    // Both reasons can apply in one run; they share the box, each starting on its own line.
    if (!reasons.isEmpty())
        platform::MessageBox(QStringLiteral("\r") + reasons.join(QStringLiteral("\r")), windowTitle(),
                             platform::BoxKind::Warning, platform::BoxButtons::Ok, this);
    RefreshAccountList();
    // Reached when the run got through without a write error, even if accounts were skipped or
    // none was found. The import then stays off for as long as this dialog object lives.
    Button6->setEnabled(false);
}

void TMailAccounts::Button4Click()
{
    // Each change has been written by its own handler already, so closing has nothing left to
    // save.
    accept();
}

} // namespace mail

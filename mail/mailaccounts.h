#pragma once
// The mail program: started with "/config" it shows the "Mail Accounts" dialog, which lists,
// adds, edits, deletes, marks and imports the current user's mail accounts (mail.inf); started
// any other way it ends at once.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace mail {

class TMailConfigure;

// hubdesk.ini [Main] UserLoginName, read once at start.
extern QString CurrentUser;
void LoadUserIdentity();
// mail.inf of CurrentUser.
QString AccountFile();

// Whether the command line (arguments after the program) asks for the dialog: the first
// argument, lower-cased, is "/config".
bool WantsDialog(const QStringList& arguments);

// Shows the account wizard modally; tests replace it to drive the wizard themselves. Returns
// the previous runner (empty: the real modal loop).
using WizardRunner = std::function<void(TMailConfigure& wizard)>;
WizardRunner SetWizardRunner(WizardRunner runner);

// Where the import reads the accounts of another mail program.
inline constexpr const char* ImportAccountsKey = "\\Software\\Microsoft\\Internet Account Manager\\Accounts";

class TMailAccounts : public QDialog {
    Q_OBJECT
public:
    explicit TMailAccounts(QWidget* parent = nullptr);

    QTreeWidget* ListView1 = nullptr;
    QPushButton* Button1 = nullptr; // &Add
    QPushButton* Button5 = nullptr; // &Edit
    QPushButton* Button3 = nullptr; // &Set as Default
    QPushButton* Button6 = nullptr; // I&mport
    QPushButton* Button2 = nullptr; // &Delete
    QPushButton* Button4 = nullptr; // &Close

    void RefreshAccountList();
    void ListView1Click();
    void Button1Click();
    void Button5Click();
    void Button2Click();
    void Button3Click();
    void Button6Click();
    void Button4Click();

    void NewAccount();
    void EditAccount(const QString& section);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitColumns();
    void FitButtons();
    int SelectedRow() const;
    void RunWizard(const QString& section);
};

// An account's name is its section's name in mail.inf, and a name holding "[", "]", a line
// break or a character the file's code page lacks would not read back as the same account.
bool AccountNameWritable(const QString& name);
inline constexpr const char* AccountNameRefusedText =
    "An account name cannot contain \"[\", \"]\", a line break or a character that mail.inf cannot store, "
    "please enter another name, in order to proceed";
inline constexpr const char* AccountNameTakenText =
    "Another account already has this name, please enter a different account name, in order to proceed";

// Shows a failed write to mail.inf the way the settings layer reports it.
void ShowWriteError(const QString& path, QWidget* parent);

} // namespace mail

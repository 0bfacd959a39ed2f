#pragma once
// The account wizard: six pages that create or edit one account of mail.inf.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace mail {

class TMailConfigure : public QDialog {
    Q_OBJECT
public:
    explicit TMailConfigure(const QString& accountFile, QWidget* parent = nullptr);

    // The section being edited; empty for a new account. Set before the form is shown.
    QString AccountSection;
    int WizardPage = 0;

    QStackedWidget* Pages = nullptr;
    QLineEdit* Edit1 = nullptr; // account name
    QLineEdit* Edit2 = nullptr; // name
    QLineEdit* Edit3 = nullptr; // email
    QLineEdit* Edit4 = nullptr; // POP
    QLineEdit* Edit5 = nullptr; // SMTP
    QLineEdit* Edit6 = nullptr; // Login
    QLineEdit* Edit7 = nullptr; // Password
    QPushButton* Button1 = nullptr; // &Cancel
    QPushButton* Button2 = nullptr; // << &Back
    QPushButton* Button3 = nullptr; // &Next >> / &Finish

    void FormShow();
    void LoadAccount();
    void ShowWizardPage(int page);
    void Button3Click();
    void Button2Click();
    void Button1Click();

    // The failing check of the current page (the last one wins) and the field it focuses;
    // empty when the page may be left. Trims the fields first and fills the login on page 3.
    QString CheckPage(QLineEdit** focus);
    // Writes the fields into the section named by Edit1; false when mail.inf could not be written.
    bool Save();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override; // Escape asks like "&Cancel"

private:
    QString m_file;
    bool m_closing = false;
};

} // namespace mail

#pragma once
// The sign-up wizard's one form: six pages that collect the account data, register it with the
// service, write the new user's first files and settings, and start the main client at the end.
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace joinwiz {

// The application title and the form's caption.
extern const QString SignupTitle;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    // Page 1
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    // Page 2
    QComboBox* ComboBox4;
    // Page 3
    QLineEdit* Edit1;
    QLineEdit* edit10;
    QLineEdit* Edit2;
    QLineEdit* Edit7;
    QLineEdit* Edit9;
    QComboBox* ComboBox2;
    QLineEdit* Edit3;
    // Page 4
    QComboBox* ComboBox1;
    QComboBox* ComboBox3;
    // Page 5
    QLineEdit* Edit6;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    // Page 6
    QLabel* Label15;
    QLabel* Label22;
    QCheckBox* CheckBox3;
    // The button row
    QPushButton* Button2; // "&Cancel"
    QPushButton* Button3; // "« &Back"
    QPushButton* Button1; // "&Next »"
    QPushButton* Button4; // "&Ok"

    int CurrentPage = 1;
    bool CreateNewAccount = false;
    QString ServiceHost;
    QString PartnerValue;
    QString IcqNickName;

    QWidget* Page(int page) const { return m_pages[page - 1]; }

    void FormShow();
    void ShowSignupPage(int page);
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void RegisterAccount();
    // Writes the new user's files: user.dat and the own contact file first, then hubdesk.ini
    // and Channels.ini, so a failed write leaves the shared settings untouched. False (after
    // an error box naming the file) when something could not be written.
    bool SaveAccountSettings(const QString& firstName, const QString& email, const QString& zip,
                             const QString& state, const QString& address, const QString& city,
                             const QString& lastName, const QString& password);
    void DetectAimScreenName();
    void DetectIcqUser();
    void ImportAimBuddies();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool FormCloseQuery();
    void PrefillFromOwner();
    QString LanguageCode() const;
    void ShowError(const QString& text, QWidget* focus);
    // Page 6 after a refused registration: "Start Orvik!" cleared and disabled, the texts, and
    // "&Cancel", "« &Back" and "&Ok" usable.
    void ShowRefusal(const QString& heading, const QString& text);
    void EnableOk();

    QWidget* m_pages[6] = {};
    int m_shownPage = 0;
    bool m_formShown = false;
};

} // namespace joinwiz

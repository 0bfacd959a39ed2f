#pragma once
// The Properties dialog: the machine-wide settings, the signed-on user's alias, news sources and
// keywords, privacy lists, mail options, skins, and the account change of "My Information".
#include "workerjob.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QToolButton;

namespace hubdesk {

class TModifyAccount;

// The per-user folder of a name as the sign-on list gives it: trailing blanks name the same
// folder, as the system the profiles come from ignores them.
QString ProfileFolderOf(const QString& name);

// What the account change sends and, after "success", stores: copied when the request starts,
// so the result is stored even when the dialog is gone.
struct ModifyAccountValues {
    QString RegsServer;
    QString LoginName;
    QString LoginPassword;   // the current scrambled password
    QString UserId;
    QString Email;
    QString Phone;           // the phone field's text, literals and blanks included
    QString NewPassword;     // as typed; scrambled when the request is built
    QString Partner;
    QString ScrambledNewPassword; // filled by BuildModifyAccountUrl
};

// The /modify.asp request. "%", "&", "=" and "+" inside a value are %-encoded, so no value can
// add or change a key; the GET encodes the rest.
QString ModifyAccountUrl(const ModifyAccountValues& values);

// The reply file of the request, in the program folder.
QString ModifyAccountReplyPath();

// Stores an accepted change: hubdesk.ini's e-mail, partner and phone, LoginPassword, and the
// user's user.dat password. False (with the file in failedFile) when a file could not be
// written; LoginPassword follows the service either way.
bool SaveMyInformation(const ModifyAccountValues& values, QString* failedFile = nullptr);

class TSetup : public QDialog {
    Q_OBJECT
public:
    explicit TSetup(QWidget* parent = nullptr);
    ~TSetup() override;

    // Installs a skin package and reloads the main window's skin; by default the main window's
    // installer, or the bare unpacking into the active skin when there is no main window.
    // On failure error says why, in a sentence.
    std::function<bool(const QString& package, QString* error)> InstallSkin;

    QTabWidget* PageControl1 = nullptr;
    QPushButton* Button2 = nullptr; // &OK
    QPushButton* Button3 = nullptr; // Ca&ncel
    QPushButton* Button1 = nullptr; // &Apply

    // Settings
    QComboBox* ComboBox1 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLabel* Label8 = nullptr; // "minutes" of the buddy check
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox9 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QLineEdit* Edit1 = nullptr;

    // Headlines
    QScrollArea* ScrollBox1 = nullptr;
    QList<QCheckBox*> NewsSources; // in News.inf order; property "section" holds the section
    QPlainTextEdit* Memo1 = nullptr;
    QCheckBox* manual = nullptr;
    QCheckBox* CheckBox8 = nullptr;

    // Privacy
    QListWidget* VisibleList = nullptr;
    QListWidget* inVisibleList = nullptr;
    QToolButton* SpeedButton1 = nullptr; // &Add >>
    QToolButton* SpeedButton2 = nullptr; // << &Remove
    QToolButton* SpeedButton3 = nullptr; // R&eset

    // Mail
    QComboBox* ComboBox2 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QCheckBox* CheckBox10 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QCheckBox* CheckBox11 = nullptr;
    QCheckBox* CheckBox14 = nullptr;
    QCheckBox* CheckBox12 = nullptr;
    QCheckBox* CheckBox13 = nullptr;
    QCheckBox* CheckBox7 = nullptr;
    QPushButton* Button5 = nullptr;

    // Skins
    QListWidget* SkinListBox = nullptr;
    QToolButton* SpeedButton4 = nullptr; // &Get Skins
    QToolButton* SpeedButton5 = nullptr; // &Delete

    // My Information
    QLineEdit* Edit8 = nullptr;  // current password
    QLineEdit* Edit6 = nullptr;  // user ID
    QLineEdit* Edit7 = nullptr;  // e-mail
    QLineEdit* Edit14 = nullptr; // phone (masked)
    QLineEdit* Edit12 = nullptr; // new password
    QLineEdit* Edit13 = nullptr; // confirm password
    QPushButton* Button4 = nullptr;

    // The show handler's work; runs once, on the first show.
    void FormShow();
    void LoadSettings();
    // False (nothing written, the field named in an error box) when a field is refused or a
    // file could not be written.
    bool SaveSettings();
    void NewsSourceClick(QCheckBox* box);
    void LoadPrivacyLists(bool reset);

    void LoadMyInformation();
    bool ValidateMyInformation();
    void UpdateNowClick();
    // The account change's end: reply is the first line of the reply file; saved tells whether
    // the accepted values reached every file.
    void ModifyAccountDone(const QString& reply, bool saved, const QString& failedFile);
    bool requestRunning() const;

    void ComboBox1Change();
    void ComboBox2Change();
    void Button5Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SkinListBoxClick();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void Edit8Change();

    QStringList webMailNames() const { return m_webMail; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QWidget* buildSettingsPage();
    QWidget* buildHeadlinesPage();
    QWidget* buildPrivacyPage();
    QWidget* buildMailPage();
    QWidget* buildSkinsPage();
    QWidget* buildMyInformationPage();
    void changed();
    void applyConnectionRule();
    void applyMailCheckRule();
    void setInformationUnlocked(bool unlocked);
    void moveName(QListWidget* from, QListWidget* to, bool block);
    void fillSkins();
    void ButtonApplyClick();
    void ButtonOkClick();

    QStringList m_webMail;
    QString m_mailChoice;
    bool m_skinBusy = false;
    bool m_shown = false;
    bool m_loading = false;
    // The stored password, unscrambled; unset when user.dat's could not be read.
    QString m_storedPassword;
    bool m_informationUsable = false;
    QPointer<TModifyAccount> m_job;
};

// The account change request: the URL is built on the UI thread, the reply fetched here.
class TModifyAccount : public platform::WorkerJob {
    Q_OBJECT
public:
    ModifyAccountValues Values;
    QString Url;
    QPointer<TSetup> Dialog;

    // Synchronised from Execute: scrambles the new password and builds Url.
    void BuildModifyAccountUrl();

protected:
    void Execute() override;
    void OnTerminate() override;
};

} // namespace hubdesk

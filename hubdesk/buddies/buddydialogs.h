#pragma once
// The two modal dialogs that edit contact files: the buddy properties dialog (adds a buddy or
// edits the one chosen in the buddy view) and the group dialog (a group's members). Both write
// only the contact file; the caller reloads and repaints the list.
#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace hubdesk {

class BuddyModel;

// The name the buddy menu last opened on: Channels.ini (program folder) [settings] Iselected.
QString ReadSelectedBuddy(const BuddyModel& model);

class TNewBuddyForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewBuddyForm(BuddyModel& model, QWidget* parent = nullptr);

    QGroupBox* GroupBox2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr;     // the buddy's user name
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* CheckBox3 = nullptr; // enables the optional fields
    QLabel* Label2 = nullptr;
    QLineEdit* Edit2 = nullptr;     // full name
    QLabel* Label4 = nullptr;
    QLineEdit* Edit4 = nullptr;     // e-mail
    QLabel* Label1 = nullptr;
    QLineEdit* Edit5 = nullptr;     // static address
    QCheckBox* CheckBox1 = nullptr; // auto accept
    QCheckBox* CheckBox2 = nullptr; // auto reject
    QCheckBox* CheckBox4 = nullptr; // ignore messages
    QPushButton* Button2 = nullptr; // Cancel
    QPushButton* Button3 = nullptr; // Ok

    void FormCreate();
    void FormShow();
    void LoadBuddyProperties();
    void SaveBuddyProperties();
    void Edit1Change();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void Button3Click();
    void Button2Click();

    // Whether the optional fields are enabled.
    bool OptionalFieldsEnabled() const;

    // Closing the dialog any other way is a Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetOptionalFieldsEnabled(bool enabled);
    // The full name's box takes a longer text that comes from the user name or the file whole;
    // only typing is held to its length.
    void SetFullName(const QString& text);

    BuddyModel& m_model;
    bool m_trimming = false;
};

class TGroupFrm : public QDialog {
    Q_OBJECT
public:
    // owner is the main window; the dialog stays on top of it.
    explicit TGroupFrm(BuddyModel& model, QWidget* owner = nullptr);

    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;       // the group's name
    QLabel* Label1 = nullptr;
    QListWidget* ListBox1 = nullptr;  // members
    QLabel* Label3 = nullptr;
    QListWidget* ListBox2 = nullptr;  // buddies that are not members
    QPushButton* SpeedButton1 = nullptr; // << Add
    QPushButton* SpeedButton2 = nullptr; // Remove >>
    QPushButton* Button2 = nullptr;   // OK
    QPushButton* Button1 = nullptr;   // Cancel

    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void Button2Click();
    void Button1Click();
    void SaveGroup();
    // Every member in list order, each followed by ",".
    QString JoinMembers() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    BuddyModel& m_model;
};

// Runs the properties dialog for the chosen buddy, or for a new one when none is chosen; with
// a name given, reloads the list, repaints it and, when connected, looks the buddy up. The
// Guide side bar is closed first (closeGuide). Answers the name (empty after Cancel).
QString ShowBuddyPropertiesDialog(BuddyModel& model, const std::function<void()>& closeGuide = {},
                                  QWidget* parent = nullptr);

// Runs the group dialog for an existing group; its name cannot be changed here.
void ShowGroupDialog(QWidget* owner, BuddyModel& model, const QString& name);

} // namespace hubdesk

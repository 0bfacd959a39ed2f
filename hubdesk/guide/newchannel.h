#pragma once
// The Create wizard: the one dialog through which the user adds a buddy, a buddy group or a
// favorite web page (with an optional keyword, in a folder of the Favorites), and the
// new-folder dialog of its folder picker.
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class QFrame;

namespace hubdesk {

class BuddyModel;

// Buddy and group names hold none of: blank \ / : * ? " ' < > | =.
bool HasForbiddenBuddyChars(const QString& name);

class TNewFolderFrm : public QDialog {
    Q_OBJECT
public:
    explicit TNewFolderFrm(QWidget* parent = nullptr);

    QLabel* Label2 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button2 = nullptr; // OK
    QPushButton* Button1 = nullptr; // Cancel

    void Button2Click();
    void Button1Click();
    // The name given (empty after Cancel).
    QString FolderName() const;

    // The error box of a name with a character no folder may hold.
    static QString BadCharsText();
};

class TNewChannelfrm : public QDialog {
    Q_OBJECT
public:
    TNewChannelfrm(BuddyModel* model, QWidget* owner = nullptr);

    // --- fields ---
    QString CreateInFolder;
    QString NewEmail;
    quint8 Page = 1;
    QString Url;

    // --- components ---
    QFrame* Panel3 = nullptr; // choice
    QFrame* Panel2 = nullptr; // favorite
    QFrame* Panel4 = nullptr; // buddy
    QFrame* Panel8 = nullptr; // group
    QRadioButton* RadioButton5 = nullptr; // New Buddy
    QRadioButton* RadioButton1 = nullptr; // New Group
    QRadioButton* RadioButton4 = nullptr; // New Favorite
    QLineEdit* keywordBox = nullptr;
    QLineEdit* ChannelNameBox = nullptr;
    QPushButton* Button4 = nullptr; // Create in >>
    QLabel* CreateInLabel = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QPushButton* Button5 = nullptr; // New Folder
    QLineEdit* Edit1 = nullptr;     // buddy name
    QLineEdit* Edit2 = nullptr;     // group name
    QPushButton* Button1 = nullptr; // Members
    QPushButton* Button8 = nullptr; // Back
    QPushButton* Button7 = nullptr; // Next / Finish
    QPushButton* Button6 = nullptr; // Cancel

    // What runs the new-folder dialog (answers the name, empty after Cancel) and the group
    // dialog; tests put their own in place.
    std::function<QString()> AskFolderName;
    std::function<void(const QString& group)> ShowGroupMembers;

    // Straight to the buddy page with the name and e-mail filled in ("&Finish" at once).
    void ShowBuddyPage(const QString& name, const QString& email);

    void FormShow();
    void ShowCreatePage();
    void Button7Click();
    void Button8Click();
    void Button1Click();
    void Button4Click();
    void Button5Click();
    void TreeView1Click(QTreeWidgetItem* node);
    void LoadFolderPicker(QTreeWidgetItem* node, const QString& folder);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Finish();
    bool HasFavoritesFolder() const;
    bool FinishBuddy(QLineEdit* box, bool group);

    BuddyModel* m_model;
    QTreeWidgetItem* m_root = nullptr;
};

// The wizard for a page or a dropped file (url and name), run modally.
void RunCreateWizard(BuddyModel* model, QWidget* owner, const QString& url, const QString& name);
// The wizard on its buddy page (the buddy menu's CreateBuddyDialog), run modally.
void RunCreateBuddyWizard(BuddyModel* model, const QString& name, const QString& email);

} // namespace hubdesk

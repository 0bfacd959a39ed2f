#pragma once
// The card editor "Properties": five pages of a card's fields. The book window opens it to add
// ("Add") or edit ("Edit") a card; started with a card path ("View") or "/new" ("New") the
// program shows it alone.
#include "card.h"

#include <QDialog>
#include <QPersistentModelIndex>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace cardbox {

inline const QString ModeAdd = QStringLiteral("Add");
inline const QString ModeEdit = QStringLiteral("Edit");
inline const QString ModeView = QStringLiteral("View");
inline const QString ModeNew = QStringLiteral("New");

// The book window's entry of a card: null adds a new one.
using CardListUpdater = std::function<void(const QPersistentModelIndex& entry, const CardSummary& card)>;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    // Set by whoever opens the editor.
    QString EditorMode;
    QString CardPath;
    QPersistentModelIndex CardListItem;
    // The book window's SetCardListItem; empty when the editor runs alone.
    CardListUpdater SetCardListItem;

    QString BookFolder;

    // Declined: the card's name is another card's, and the user kept that card.
    enum class SaveResult { Written, NoName, Failed, Declined };
    // The file the last SaveCard wrote.
    QString SavedPath;

    void LoadCard();
    SaveResult SaveCard();
    void OpenMapPage(const QString& street, const QString& city, const QString& state,
                     const QString& zip);

    // The controls' values as a card, and back.
    Card CardFromControls() const;
    void ShowCard(const Card& card);

    QTabWidget* PageControl1;
    // Contact
    QLineEdit* Edit1; // first
    QLineEdit* Edit2; // middle
    QLineEdit* Edit3; // last
    QLineEdit* Edit4; // buddy name
    QLineEdit* Edit5; // add new address
    QPushButton* Button3; // &Add
    QListWidget* ListBox1;
    QPushButton* Button4; // &Edit
    QPushButton* Button5; // &Remove
    QPushButton* Button6; // &Set as Default
    QCheckBox* CheckBox1; // buddy list
    QPushButton* Button7; // Add &to Address Book
    // Home
    QPlainTextEdit* Memo1;
    QLineEdit *Edit7, *Edit8, *Edit9, *Edit10, *Edit11, *Edit12, *Edit13, *Edit14, *Edit15, *Edit16;
    QComboBox* ComboBox1;
    QToolButton* SpeedButton3;
    // Business
    QPlainTextEdit* Memo2;
    QLineEdit *Edit17, *Edit6, *Edit18, *Edit19, *Edit20, *Edit21, *Edit22, *Edit23, *Edit24,
        *Edit25, *Edit26, *Edit27, *Edit28;
    QToolButton* SpeedButton4;
    // Personal
    QLineEdit* Spouse;
    QPlainTextEdit* Memo3;
    QLabel* ChildrenLabel;
    QDateEdit* DateTimePicker1;
    QDateEdit* DateTimePicker2;
    QLineEdit *Edit30, *Edit31, *Edit29;
    QCheckBox* CheckBox2; // birthday reminder
    QCheckBox* CheckBox3; // anniversary reminder
    // Other
    QPlainTextEdit* Memo4;

    QPushButton* Button1; // &Cancel
    QPushButton* Button2; // Ok

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void ListBox1Click();
    void SpeedButton3Click();
    void SpeedButton4Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void NameChange();
    void UpdateChildrenLabel();
    void UpdateAddressButtons();
    bool ReportWriteError(const QString& path);
    QLineEdit* FieldEdit(Field field) const;
    bool m_shown = false;
    // The file LoadCard read: saving onto it replaces no other contact.
    QString m_loadedPath;
};

// Asks before a card's data replace another contact's of the same name (No is the default);
// true on Yes.
bool ConfirmReplaceContact(const QString& displayName, QWidget* parent);
// The same for several contacts at once, named up to a handful.
bool ConfirmReplaceContacts(const QStringList& displayNames, QWidget* parent);

// Where the map pages come from: hubdesk.ini [cardbox] MapServiceHost (ships empty).
QString MapServiceHost();
// The map page's URL, every value percent-encoded; empty without a host.
QString MapPageUrl(const QString& host, const QString& street, const QString& city,
                   const QString& state, const QString& zip);

} // namespace cardbox

#pragma once
// The note window TForm8: a small borderless sticky note that stays on top, owned by the main
// window. One class composes an eNote (ComposeENote) and shows a received note, a tip or a
// reminder (ShowNotePopup, modes 0, 1, 2). Each window frees itself when closed. TPasswordDlg
// guards decrypting a received note with the user's own password.
#include "enotes.h"

#include "windowhelpers.h"

#include <QColor>
#include <QDialog>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace hubdesk {

// The note colours ($00BBGGRR): yellow, lime, aqua; a tip takes the tooltip colour.
QColor NoteYellow();
QColor NoteGreen();
QColor NoteAqua();
QColor NoteTipColor();

// The client area of a new note.
inline constexpr int NoteWidth = 154;
inline constexpr int NoteHeight = 222;
// The title picture across the top.
inline constexpr int NoteTitleHeight = 38;
// The "&Don't show again." / "&Delete Reminder" box below the text.
inline constexpr int GotItHeight = 18;
// Between a tip and the one shown below it.
inline constexpr int TipGap = 4;
// Where a tip note goes: beside the main window's top, 10 pixels to its left; a note already
// showing there stays in sight and the tip goes below it.
QPoint TipPosition(const QRect& mainWindow, const QSize& note, const QList<QRect>& shownNotes);

inline constexpr const char* ConnectionMissingText =
    "\rA valid Internet connection was not found. Please connect to the Internet.";
QString OfflineRecipientsText(int count);

// The reminder's own step when its note closes with "&Delete Reminder" checked: the reminder
// id. Empty until the reminders set it; returns the previous hook.
using DeleteReminderHook = std::function<void(const QString& reminderId)>;
DeleteReminderHook SetDeleteReminderHook(DeleteReminderHook hook);

// Opens a link that came with a note, in the browser, without credentials; http and https only.
void OpenLink(const QString& url);

class TPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPasswordDlg(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* Password = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

class TForm8 : public QWidget {
    Q_OBJECT
public:
    explicit TForm8(QWidget* owner = nullptr);
    ~TForm8() override;

    // --- components, named as the form holds them ---
    QLabel* Image1 = nullptr;        // title picture, 154 x 38
    QLabel* title = nullptr;         // brand text on the picture
    QLabel* Label3 = nullptr;        // the minimise glyph
    QFrame* Panel2 = nullptr;        // header strip
    QLabel* Label1 = nullptr;        // "To: " / "From: " and a name
    QLabel* Label2 = nullptr;        // the sender's date and time, or a reminder's due time
    QPushButton* Button1 = nullptr;  // "Open Link"
    QFrame* Panel3 = nullptr;
    QPlainTextEdit* Memo1 = nullptr; // the note text
    QCheckBox* gotit = nullptr;      // "&Don't show again." / "&Delete Reminder"
    QFrame* Panel1 = nullptr;        // button strip
    QPushButton* SpeedButton3 = nullptr; // "Encrypt" / "Decrypt"
    QPushButton* SpeedButton2 = nullptr; // "&Cancel" / "&Reply"
    QPushButton* SpeedButton1 = nullptr; // "&Send" / "&Close"

    // --- private fields of the form, readable for the client's checks ---
    QString GroupName;   // the group a composed note goes to (empty: Recipient alone)
    QString Recipient;
    QString Sender;
    QColor NoteColor;
    QString LinkData;

    // --- handlers ---
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void Button1Click();
    void Label3Click();
    // Memo1's key-down; true when the key was used (and is swallowed).
    bool Memo1KeyDown(int key);
    void Memo1Change();

    // The pop-up's steps (used by ShowNotePopup).
    void SetupPopup(const QString& from, const QString& link, const QString& text, int mode);
    // The composing steps (used by ComposeENote).
    void SetupCompose(const QString& groupName, const QString& name, const QString& link,
                      const QString& text);

    // Loads the link picture over the title picture when the program folder has it.
    void LoadLinkPicture();
    // Shows the window without taking the focus from the window that has it.
    void ShowWithoutFocus();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormClose();
    void ApplyNoteColor();
    // A hit at p (window coordinates) counts as the caption.
    bool IsCaptionHit(QPoint p) const;

    platform::CaptionDrag m_drag;
    bool m_closing = false;
};

// The owner of new note windows: the main window while it exists.
QWidget* NoteOwner();

} // namespace hubdesk

#pragma once
// The "Away Message" dialog TAwayMessageFrm: showing it puts the user's last away message out
// to every online buddy; Apply stores a new one (with its history in messages.inf of the
// program folder), Cancel ends away mode.
#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace hubdesk {

inline constexpr const char* AwayDialogCaption = "Away Message";
inline constexpr const char* AwayHistoryFile = "messages.inf";
// History lines are shown cut to this many characters.
inline constexpr int AwayHistoryLineLength = 60;
// Apply drops the entry at this index while the history holds more entries than it.
inline constexpr int AwayHistoryDropIndex = 25;

class TAwayMessageFrm : public QDialog {
    Q_OBJECT
public:
    explicit TAwayMessageFrm(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Image1 = nullptr;
    QComboBox* memo1 = nullptr;
    QPushButton* Button4 = nullptr; // &Apply
    QPushButton* Button1 = nullptr; // &Cancel

    // Draws the skin button "button.away" pressed or released (the main window's).
    std::function<void(bool down)> drawAwayButton;

    void FormShow();
    void Button4Click();
    void Button1Click();
    // The history's entries in order.
    QStringList History() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
};

// Fills the history from messages.inf: sorted, blank lines left out, each cut to 60.
void LoadAwayMessages(TAwayMessageFrm* dialog);
// Stores the dialog's text as AwayMessage (hubdesk.ini [Main] Away and AwayMessage) and
// announces it with "away" to every online buddy.
void ApplyAwayMessage(TAwayMessageFrm* dialog);

} // namespace hubdesk

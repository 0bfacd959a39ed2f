#pragma once
// The reminder editor TForm15: date, time, repeat and message of a new or an existing
// reminder. A small top-most window owned by the main window, dragged by its title picture;
// it frees itself when closed.
#include "windowhelpers.h"

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace hubdesk {

struct ReminderFill;

// The five repeat choices for a date and a time text, in the editor's order.
QStringList RepeatChoices(const QDate& date, const QString& timeText);
// The editor's 48 half-hour texts, "12:00 AM" to "11:30 PM".
QStringList HalfHourTexts();

class TForm15 : public QWidget {
    Q_OBJECT
public:
    explicit TForm15(QWidget* owner = nullptr);

    // --- components, named as the form holds them ---
    QLabel* Image1 = nullptr;
    QComboBox* fMM = nullptr;
    QComboBox* fDD = nullptr;
    QComboBox* fYY = nullptr;
    QComboBox* fTime = nullptr;
    QComboBox* fRepeat = nullptr;
    QPlainTextEdit* fMessage = nullptr;
    QPushButton* Button1 = nullptr;      // "&Apply"
    QPushButton* SpeedButton1 = nullptr; // "&Cancel"

    // The id being edited; empty for a new reminder.
    QString TaskId;

    void FillRepeatChoices();
    void Button1Click();
    void SpeedButton1Click();

    // Selects a year's item; none when the list does not offer it.
    void SelectYear(int year);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    platform::CaptionDrag m_drag;
};

// The editor for taskId, or a new reminder when TaskList does not hold it; shown at once.
TForm15* OpenReminderEditor(const QString& taskId);
// A new reminder's editor filled from an "orvik:reminder?" command, as far as fill.steps goes.
TForm15* OpenFilledReminderEditor(const ReminderFill& fill);

} // namespace hubdesk

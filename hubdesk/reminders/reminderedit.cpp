/*
 * Builds the reminder form, fills it for a new reminder, a stored one or one read from a URL, and
 * hands the result to AddReminder. The two open functions make a blank form and then set its
 * boxes. A change of month, day, year or time calls FillRepeatChoices, which rebuilds the repeat
 * list from the date and is the one place that enables Apply. Positions in the lists carry
 * meaning: month and day sit at their number less one, and the repeat position is the number
 * stored with the reminder.
 */
#include "reminderedit.h"

#include "tasks.h"

#include "session/mainwindowview.h"
#include "common/urlparams.h"

#include "clock.h"
#include "folders.h"
#include "inifile.h"
#include "messagebox.h"
#include "titles.h"
#include "usdates.h"

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace hubdesk {

namespace {

constexpr int EditorWidth = 415;
constexpr int EditorHeight = 304;
constexpr int TitleHeight = 31;
constexpr int MessageLength = 256;
// The position of "12:00 PM" in HalfHourTexts: two items an hour, so 12 * 2 = 24.
constexpr int NoonItem = 24;

const char* const MonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const MonthLong[] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
// Monday first, as QDate counts.
const char* const DayLong[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// A new box gets no selection: addItems would select the first item, and FillRepeatChoices takes
// an empty text to mean that nothing is chosen yet.
QComboBox* DropDownList(QWidget* parent, const char* name, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(false);
    box->addItems(items);
    box->setCurrentIndex(-1);
    return box;
}

// One white row: a bold name, a prompt and the row's controls.
QWidget* Row(QWidget* parent, const QString& name, const QString& prompt, const QList<QWidget*>& controls)
{
    auto* row = new QWidget(parent);
    row->setAutoFillBackground(true);
    QPalette palette = row->palette();
    palette.setColor(QPalette::Window, Qt::white);
    row->setPalette(palette);
    auto* layout = new QGridLayout(row);
    // Four rows, the title picture and the buttons share the editor's 304 pixels.
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setVerticalSpacing(2);
    auto* bold = new QLabel(name, row);
    QFont font = bold->font();
    font.setBold(true);
    bold->setFont(font);
    layout->addWidget(bold, 0, 0);
    layout->addWidget(new QLabel(prompt, row), 0, 1);
    auto* controlsLayout = new QHBoxLayout;
    controlsLayout->setSpacing(6);
    for (QWidget* control : controls)
        controlsLayout->addWidget(control);
    controlsLayout->addStretch();
    layout->addLayout(controlsLayout, 1, 1);
    layout->setColumnMinimumWidth(0, 80);
    return row;
}

// Both ends are included, so Numbers(1, 31) puts day 9 at position 8.
QStringList Numbers(int from, int to)
{
    QStringList items;
    for (int i = from; i <= to; ++i)
        items << QString::number(i);
    return items;
}

} // namespace

QStringList HalfHourTexts()
{
    QStringList texts;
    for (int half = 0; half < 48; ++half) {
        // Half-hour 0 gives hour 0, written as "12:00 AM"; 25 gives hour 12 and "12:30 PM"; 47
        // gives hour 23 and "11:30 PM".
        const int hour = half / 2;
        texts << QStringLiteral("%1:%2 %3")
                     .arg(hour % 12 == 0 ? 12 : hour % 12)
                     .arg(half % 2 ? QLatin1String("30") : QLatin1String("00"))
                     .arg(hour < 12 ? QLatin1String("AM") : QLatin1String("PM"));
    }
    return texts;
}

// The date must be valid, because its weekday and month are used as array positions less one. The
// order must stay as it is: the position of a choice is saved as the reminder's Repeat value.
QStringList RepeatChoices(const QDate& date, const QString& timeText)
{
    return {QStringLiteral("Occur only once"),
            QStringLiteral("Repeat every ") + QLatin1String(DayLong[date.dayOfWeek() - 1]),
            QStringLiteral("Repeat on day ") + QString::number(date.day()) + QStringLiteral(" of every Month"),
            QStringLiteral("Repeat every ") + QLatin1String(MonthLong[date.month() - 1]) + QLatin1Char(' ')
                + QString::number(date.day()),
            QStringLiteral("Repeat every day at ") + timeText};
}

TForm15::TForm15(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form15"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tickly\u00AE Reminder"));
    setFixedSize(EditorWidth, EditorHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Centred on the full screen: at 1920 by 1080 the corner is at (1920 - 415) / 2 = 752 and
        // (1080 - 304) / 2 = 388.
        move(area.x() + (area.width() - EditorWidth) / 2, area.y() + (area.height() - EditorHeight) / 2);
    }

    auto* layout = new QVBoxLayout(this);
    // The thin border.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedHeight(TitleHeight);
    // Lets presses on the picture fall through to the form, whose mouse handlers do the dragging.
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QPixmap picture(orvik::FindIgnoringCase(orvik::GetExeDir() + QStringLiteral("assets/images/reminder_title.bmp")));
    if (!picture.isNull()) {
        Image1->setPixmap(picture);
    } else {
        Image1->setText(QStringLiteral("  Tickly\u00AE Reminder"));
        Image1->setAutoFillBackground(true);
        QPalette palette = Image1->palette();
        palette.setColor(QPalette::Window, QColor(0x00, 0x80, 0x80));
        palette.setColor(QPalette::WindowText, Qt::white);
        Image1->setPalette(palette);
    }
    layout->addWidget(Image1);

    QStringList months;
    for (const char* month : MonthShort)
        months << QLatin1String(month);
    fMM = DropDownList(this, "fMM", months);
    fDD = DropDownList(this, "fDD", Numbers(1, 31));
    fYY = DropDownList(this, "fYY", Numbers(1999, 2050));
    fTime = DropDownList(this, "fTime", HalfHourTexts());
    fRepeat = DropDownList(this, "fRepeat", {});
    fRepeat->setMinimumWidth(220);
    fMessage = new QPlainTextEdit(this);
    fMessage->setObjectName(QStringLiteral("fMessage"));
    fMessage->setFixedHeight(60);

    layout->addWidget(Row(this, QStringLiteral("Date"), QStringLiteral("Enote me on this Date:"), {fMM, fDD, fYY}));
    layout->addWidget(Row(this, QStringLiteral("Time"), QStringLiteral("Enote me at this Time:"), {fTime}));
    layout->addWidget(Row(this, QStringLiteral("Repeat"), QStringLiteral("I want this Reminder to:"), {fRepeat}));
    layout->addWidget(Row(this, QStringLiteral("Message"), QStringLiteral("Enote me this Message:"), {fMessage}));

    Button1 = new QPushButton(QStringLiteral("&Apply"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Stays off until FillRepeatChoices has seen a valid date.
    Button1->setEnabled(false);
    SpeedButton1 = new QPushButton(QStringLiteral("&Cancel"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setFlat(true);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 2, 8, 6);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(SpeedButton1);
    layout->addStretch();
    layout->addLayout(buttons);

    // Connected after the lists are filled, so building the form triggers nothing. fRepeat is left
    // out because FillRepeatChoices changes it and would call itself.
    for (QComboBox* box : {fMM, fDD, fYY, fTime})
        connect(box, &QComboBox::currentIndexChanged, this, &TForm15::FillRepeatChoices);
    connect(fMessage, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = fMessage->toPlainText();
        // Cuts typed, pasted and preset text alike to 256 characters. The blocker keeps the inner
        // setPlainText from raising textChanged again, and the cursor is moved because
        // setPlainText puts it back at the start.
        if (text.size() > MessageLength) {
            const QSignalBlocker block(fMessage);
            fMessage->setPlainText(text.left(MessageLength));
            fMessage->moveCursor(QTextCursor::End);
        }
    });
    connect(Button1, &QPushButton::clicked, this, &TForm15::Button1Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TForm15::SpeedButton1Click);
}

void TForm15::SelectYear(int year)
{
    // A year outside 1999 to 2050 is not found; the -1 then empties the box, and FillRepeatChoices
    // waits for a choice.
    fYY->setCurrentIndex(fYY->findText(QString::number(year)));
}

// Rebuilds the repeat list for the chosen date and time and sets whether Apply can be used. While
// month, day or year is blank it returns and leaves both as they are.
void TForm15::FillRepeatChoices()
{
    if (fMM->currentText().isEmpty() || fDD->currentText().isEmpty() || fYY->currentText().isEmpty())
        return;
    const QDate date(fYY->currentText().toInt(), fMM->currentIndex() + 1, fDD->currentText().toInt());
    // The day list runs to 31 for every month, so a choice such as February 30 ends up here. Apply
    // is off until another change makes the date valid.
    if (!date.isValid()) {
        platform::MessageBeep();
        Button1->setEnabled(false);
        return;
    }
    // Read before clear, which drops the selection. A blank selection becomes 0, "Occur only
    // once".
    const int kept = qMax(0, fRepeat->currentIndex());
    fRepeat->clear();
    fRepeat->addItems(RepeatChoices(date, fTime->currentText()));
    fRepeat->setCurrentIndex(kept);
    Button1->setEnabled(true);
}

// Saves the form as one reminder. An edited reminder is replaced as a whole under its old id, so
// it is no longer completed and its last showing is reset to FreshLastDisplayed.
void TForm15::Button1Click()
{
    // The new id is kept in TaskId, so another Apply after a failed save uses the same id instead
    // of making a second one.
    if (TaskId.isEmpty())
        TaskId = NewReminderId(platform::Now());
    // Month, day and year without leading zeros: March 9, 2024 gives "3/9/2024".
    const QString date = QString::number(fMM->currentIndex() + 1) + QLatin1Char('/') + fDD->currentText()
                         + QLatin1Char('/') + fYY->currentText();
    // With no repeat selected the position is -1, which would turn into 65535 as a quint16; qMax
    // makes it 0. A null result means the file could not be written.
    if (!AddReminder(TaskId, date, fTime->currentText(), quint16(qMax(0, fRepeat->currentIndex())),
                     StoredReminderText(fMessage->toPlainText()), false, true, QLatin1String(FreshLastDisplayed))) {
        // The editor stays open with what was typed, so the user can try again or cancel.
        platform::MessageBox(orvik::IniWriteErrorText(TaskFileName(TaskId)), orvik::ClientTitle,
                             platform::BoxKind::Error, platform::BoxButtons::Ok, this);
        return;
    }
    close();
}

void TForm15::SpeedButton1Click()
{
    close();
}

void TForm15::mousePressEvent(QMouseEvent* event)
{
    // The title picture counts as the caption.
    if (!m_drag.press(this, event, event->position().y() < TitleHeight))
        QWidget::mousePressEvent(event);
}

void TForm15::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_drag.move(this, event))
        QWidget::mouseMoveEvent(event);
}

void TForm15::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag.release();
    QWidget::mouseReleaseEvent(event);
}

namespace {

// Shows the form before it is filled. The form deletes itself on close, so a caller must not keep
// the pointer beyond that.
TForm15* NewEditor()
{
    auto* editor = new TForm15(MainWindowWidget());
    editor->show();
    return editor;
}

} // namespace

TForm15* OpenReminderEditor(const QString& taskId)
{
    TForm15* editor = NewEditor();
    // An empty or unknown id leaves TaskId empty, so Apply then creates a reminder with a new id.
    if (const TTask* task = taskId.isEmpty() ? nullptr : TaskList.Find(taskId)) {
        editor->TaskId = task->TaskID;
        const QDate date = orvik::ReadDateTimeText(task->Date).date();
        if (date.isValid()) {
            // The boxes start blank and the year is set last, so FillRepeatChoices returns early
            // for month and day and first judges the complete date.
            editor->fMM->setCurrentIndex(date.month() - 1);
            editor->fDD->setCurrentIndex(date.day() - 1);
            editor->SelectYear(date.year());
        }
        editor->fTime->setCurrentIndex(editor->fTime->findText(task->Time));
        editor->FillRepeatChoices();
        // Must follow the filling of the list: Repeat is a position, and an empty list has none to
        // select.
        editor->fRepeat->setCurrentIndex(task->Repeat);
        editor->fMessage->setFocus();
        editor->fMessage->setPlainText(EditedReminderText(task->Text));
        return editor;
    }
    const QDate today = platform::Now().date();
    editor->fMM->setCurrentIndex(today.month() - 1);
    editor->fDD->setCurrentIndex(today.day() - 1);
    editor->SelectYear(today.year());
    editor->fTime->setCurrentIndex(NoonItem);
    editor->fRepeat->setCurrentIndex(0);
    editor->FillRepeatChoices();
    editor->fMessage->setFocus();
    // This is ordinary text, not a hint, and is saved as the message if the user leaves it.
    editor->fMessage->setPlainText(QStringLiteral("(none)"));
    return editor;
}

// Sets one more part for each step: month, day, year, time, message, then repeat. Parts beyond
// fill.steps stay blank, and Apply cannot be used before a full valid date is there.
TForm15* OpenFilledReminderEditor(const ReminderFill& fill)
{
    TForm15* editor = NewEditor();
    // Turns a number counted from 1 into a list position: month 3 gives 2, while 0 or 13 gives -1,
    // which selects nothing.
    const auto inRange = [](int value, int last) { return value >= 1 && value <= last ? value - 1 : -1; };
    if (fill.steps < 1)
        return editor;
    editor->fMM->setCurrentIndex(inRange(fill.month, 12));
    if (fill.steps < 2)
        return editor;
    editor->fDD->setCurrentIndex(inRange(fill.day, 31));
    if (fill.steps < 3)
        return editor;
    editor->SelectYear(fill.year);
    if (fill.steps < 4)
        return editor;
    const int time = editor->fTime->findText(fill.time);
    // A time that is not one of the half-hour texts, such as "9:10 AM", becomes noon.
    editor->fTime->setCurrentIndex(time >= 0 ? time : NoonItem);
    if (fill.steps < 5)
        return editor;
    editor->fMessage->clear();
    editor->fMessage->setPlainText(fill.message);
    if (fill.steps < 6)
        return editor;
    editor->FillRepeatChoices();
    // The count is 0 when the date was not valid, so the position is then -1 whatever the URL
    // asked for.
    editor->fRepeat->setCurrentIndex(fill.repeat >= 0 && fill.repeat < editor->fRepeat->count() ? fill.repeat : -1);
    return editor;
}

} // namespace hubdesk

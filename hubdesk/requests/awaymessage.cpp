/*
 * Lets the user write an away message, keeps earlier ones in a text file and announces the message
 * to the peers. The constructor fills the drop-down from the file. A show made by the program puts
 * AwayMessage into the edit field and applies it at once, so showing the dialog is already an
 * announcement. Apply updates the list, rewrites the file, announces and hides; Cancel clears
 * AwayMode, sends "notaway" and hides. AwayMode and AwayMessage are globals shared with the
 * session.
 */
#include "awaymessage.h"

#include "buddies/peerlink.h"
#include "session/sessionstate.h"

#include "ansi.h"
#include "folders.h"
#include "inifile.h"
#include "splitlines.h"

#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

namespace hubdesk {
namespace {

QString historyPath()
{
    return orvik::FindIgnoringCase(orvik::JoinPath(orvik::GetExeDir(), QString::fromLatin1(AwayHistoryFile)));
}

} // namespace

TAwayMessageFrm::TAwayMessageFrm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("AwayMessageFrm"));
    setWindowTitle(QString::fromLatin1(AwayDialogCaption));
    setFixedSize(387, 129);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(12, 12, 32, 32);
    QPixmap icon;
    if (icon.load(orvik::FindIgnoringCase(orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("assets/images/orvik.png")))))
        Image1->setPixmap(icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    Label1 = new QLabel(QStringLiteral("Enter your away message, then click the Apply button."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setGeometry(52, 4, 330, 36);
    memo1 = new QComboBox(this);
    memo1->setObjectName(QStringLiteral("memo1"));
    memo1->setEditable(true);
    // Stops the combo box from adding typed text by itself on Return; Button4Click decides what
    // enters the list.
    memo1->setInsertPolicy(QComboBox::NoInsert);
    memo1->setGeometry(56, 44, 318, 24);
    // The filter sits on the box and on its line edit, so Return is caught whichever of the two
    // receives the key.
    memo1->installEventFilter(this);
    if (memo1->lineEdit())
        memo1->lineEdit()->installEventFilter(this);
    Button4 = new QPushButton(QStringLiteral("&Apply"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setGeometry(204, 88, 82, 26);
    // QDialog makes its push buttons answer to Return by default; switched off here, as the event
    // filter handles that key.
    Button4->setAutoDefault(false);
    Button1 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(292, 88, 82, 26);
    Button1->setAutoDefault(false);
    connect(Button4, &QPushButton::clicked, this, &TAwayMessageFrm::Button4Click);
    connect(Button1, &QPushButton::clicked, this, &TAwayMessageFrm::Button1Click);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    LoadAwayMessages(this);
}

QStringList TAwayMessageFrm::History() const
{
    QStringList items;
    for (int i = 0; i < memo1->count(); ++i)
        items.append(memo1->itemText(i));
    return items;
}

void LoadAwayMessages(TAwayMessageFrm* dialog)
{
    QFile file(historyPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    QStringList lines;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        QByteArray line = raw;
        // Splitting at the line feed leaves the carriage return of a CRLF ending on the line.
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(orvik::Ansi::decode(line));
    }
    // Sorting ignores case, and lines that differ only in case keep their file order. The order in
    // which messages were applied is therefore lost on the next load.
    std::stable_sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty())
            dialog->memo1->addItem(line.left(AwayHistoryLineLength));
    }
}

void ApplyAwayMessage(TAwayMessageFrm* dialog)
{
    const QString msg = dialog->memo1->currentText().trimmed().left(ShortTextLength);
    // The substitute goes into the global too, so it is also what the edit field offers at the
    // next show.
    AwayMessage = msg.isEmpty() ? QStringLiteral("no message") : msg;
    orvik::IniFile hubdesk(HubdeskIni);
    hubdesk.writeString("Main", "Away", AwayMode ? QStringLiteral("1") : QStringLiteral("0"));
    hubdesk.writeString("Main", "AwayMessage", AwayMessage);
    BroadcastStatus(QStringLiteral("away"), AwayMessage);
}

void TAwayMessageFrm::FormShow()
{
    // Must come first: ApplyAwayMessage reads its text from the edit field, not from the global.
    memo1->setEditText(AwayMessage);
    ApplyAwayMessage(this);
}

void TAwayMessageFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored, and must not announce the message again.
    if (!event->spontaneous())
        FormShow();
}

void TAwayMessageFrm::Button4Click()
{
    const QString text = memo1->currentText().trimmed();
    if (text.isEmpty())
        return;
    // Room is made before the insertion: with 26 entries the one at index 25 goes, leaving 25, and
    // a new text brings the list back to 26.
    if (memo1->count() > AwayHistoryDropIndex)
        memo1->removeItem(AwayHistoryDropIndex);
    // MatchFixedString ignores case, so "Lunch" is not added when "lunch" is already there.
    if (memo1->findText(text, Qt::MatchFixedString) < 0)
        memo1->insertItem(0, text);
    // Removing or inserting items can change the edit field, and ApplyAwayMessage below reads the
    // message from it.
    memo1->setEditText(text);

    orvik::WriteTextLines(historyPath(), History());
    ApplyAwayMessage(this);
    hide();
}

void TAwayMessageFrm::Button1Click()
{
    if (drawAwayButton)
        drawAwayButton(false);
    AwayMode = false;
    BroadcastStatus(QStringLiteral("notaway"), QString());
    hide();
}

void TAwayMessageFrm::reject()
{
    // Escape leaves the dialog as it is: only Apply and Cancel end it.
}

bool TAwayMessageFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Covers the main Return key and the one on the keypad. Returning true consumes the key
        // even when Button4Click ignores an empty text, so the box and the dialog never act on it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Button4Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace hubdesk

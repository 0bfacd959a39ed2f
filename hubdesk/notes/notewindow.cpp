/*
 * Builds and drives the borderless note window and the password prompt that goes with it.
 * ComposeENote and ShowNotePopup each create a TForm8, run one setup method that fills its fields,
 * captions and colour, and then show it; setup has to come first because the colour is painted on
 * when the window is shown. From then on the button captions and the hidden state of Label2 serve
 * as the note's mode: the click and key handlers read them to decide what to do. Closing passes
 * through closeEvent, which runs FormClose once before the window deletes itself.
 */
#include "notewindow.h"

#include "buddies/contactfile.h"
#include "buddies/peerlink.h"
#include "session/mainwindowview.h"
#include "session/servicerequests.h"
#include "session/sessionstate.h"

#include "folders.h"
#include "inifile.h"
#include "messagebox.h"
#include "scramble.h"
#include "titles.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

namespace hubdesk {

namespace {

// Shared by all notes and empty until SetDeleteReminderHook fills it, so FormClose tests it before
// calling.
DeleteReminderHook g_deleteReminder;

constexpr int ButtonStripHeight = 20;

QSize ScreenSize()
{
    // geometry() covers the whole screen, including what a task bar takes, which is why the
    // placing code keeps 30 pixels free at the bottom itself. Without a screen the fallback still
    // gives the arithmetic usable numbers.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

// A number from 0 up to below range; 0 when the range is empty.
int RandomBelow(int range)
{
    // Callers pass differences that can go negative on a small screen: a 300 pixel wide screen and
    // a 156 pixel wide note give 300 / 2 - 156 = -6. The result 0 then puts the note at the screen
    // edge.
    return range > 0 ? int(QRandomGenerator::global()->bounded(range)) : 0;
}

QString ProgramFile(const QString& relative)
{
    return orvik::FindIgnoringCase(orvik::GetExeDir() + relative);
}

void SetTextColor(QWidget* widget, const QColor& color)
{
    // Widgets take their text colour from different palette roles, a label from WindowText and a
    // push button from ButtonText, so all three are set and one helper serves every kind used
    // here.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QPushButton* SpeedButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    // Without focus of their own the buttons leave the keyboard in the note text when they are
    // clicked.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    // The strip shares the note's width among its buttons; a push button's own minimum would
    // widen the note past its size.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return button;
}

} // namespace

QPoint TipPosition(const QRect& mainWindow, const QSize& note, const QList<QRect>& shownNotes)
{
    // With the main window at (800, 100) and a note of 156 x 224, the first try is x = 800 - 156 -
    // 10 = 634, y = 100. If a note of that size already stands there, its bottom() is 323 and the
    // new top becomes 323 + 1 + 4 = 328. After a move the whole list is checked again, because the
    // new place may hit a note that was passed earlier. Only the top changes, so tips stack in one
    // column.
    QRect place(QPoint(mainWindow.x() - note.width() - 10, mainWindow.y()), note);
    // Each step moves below a note in the way, so the search ends.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QRect& other : shownNotes) {
            if (other.intersects(place)) {
                place.moveTop(other.bottom() + 1 + TipGap);
                moved = true;
            }
        }
    }
    return place.topLeft();
}

QColor NoteYellow() { return QColor(0xFF, 0xFF, 0x00); }
QColor NoteGreen() { return QColor(0x00, 0xFF, 0x00); }
QColor NoteAqua() { return QColor(0x00, 0xFF, 0xFF); }
QColor NoteTipColor() { return QToolTip::palette().color(QPalette::ToolTipBase); }

QString OfflineRecipientsText(int count)
{
    return QStringLiteral("\rPlease note your message was sent to ") + QString::number(count)
           + QStringLiteral(" offline recipient(s)");
}

DeleteReminderHook SetDeleteReminderHook(DeleteReminderHook hook)
{
    // After the swap the parameter holds the previous hook, so a caller can put it back later.
    std::swap(g_deleteReminder, hook);
    return hook;
}

QWidget* NoteOwner()
{
    return MainWindowWidget();
}

void OpenLink(const QString& url)
{
    // A link from a note is outside input: only web pages, and never with the user's name.
    if (!IsOpenableNoteLink(url))
        return;
    OpenUrlInBrowser(TrimText(url), false, platform::UrlUse::Link);
}

// ---- the password prompt ----

TPasswordDlg::TPasswordDlg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("PasswordDlg"));
    setWindowTitle(QStringLiteral("Password"));
    setModal(true);
    Label1 = new QLabel(QStringLiteral("Enter Login Password:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Password = new QLineEdit(this);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setEchoMode(QLineEdit::Password);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        // The caller reads Password after exec() whichever button ended it, so Cancel leaves
        // nothing typed behind.
        Password->clear();
        reject();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Password);
    layout->addLayout(buttons);
}

void TPasswordDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Clearing on each show means a dialog object that is shown again starts empty.
    Password->clear();
    Password->setFocus();
    // Centred on the screen.
    const QSize screen = ScreenSize();
    move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
}

// ---- the note window ----

TForm8::TForm8(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form8"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The extra 2 pixels are the one-pixel border on each side, so the window is 156 x 224 around
    // a content area of 154 x 222. Title 38, header 22 and button strip 20 leave 142 pixels for
    // Panel3, which is exactly a reminder's 124 pixel text plus the 18 pixel check box.
    resize(NoteWidth + 2, NoteHeight + 2);
    NoteColor = NoteYellow();

    auto* layout = new QVBoxLayout(this);
    // The thin border.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(NoteWidth, NoteTitleHeight);
    Image1->setScaledContents(true);
    // Lets presses on the picture, and on the title label inside it, reach the window itself,
    // where mousePressEvent can start a drag.
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QPixmap picture(ProgramFile(QStringLiteral("assets/images/note_title.bmp")));
    if (!picture.isNull())
        Image1->setPixmap(picture);
    layout->addWidget(Image1);

    title = new QLabel(QStringLiteral("Orvik\u00AE "), Image1);
    title->setObjectName(QStringLiteral("title"));
    title->setGeometry(60, 4, NoteWidth - 62, 14);
    title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The minimise glyph: "u" of the Marlett symbol font where it exists.
    const bool marlett = QFontDatabase::families().contains(QStringLiteral("Marlett"));
    Label3 = new QLabel(marlett ? QStringLiteral("u") : QStringLiteral("\u25BE"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    if (marlett)
        Label3->setFont(QFont(QStringLiteral("Marlett")));
    // Placed by hand on top of the title picture, outside the layout. It covers x 2 to 15 and y 25
    // to 37 of the window; IsCaptionHit leaves out the same corner, so the two must change
    // together.
    Label3->setGeometry(1 + 1, 1 + 24, 14, 13);
    Label3->setCursor(Qt::PointingHandCursor);
    Label3->installEventFilter(this);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(22);
    Label1 = new QLabel(Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setGeometry(4, 8, NoteWidth - 8, 14);
    Label2 = new QLabel(Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label2->setGeometry(4, 0, NoteWidth - 8, 14);
    Label2->hide();
    Button1 = new QPushButton(QStringLiteral("Open Link"), Panel2);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFlat(true);
    Button1->setFocusPolicy(Qt::NoFocus);
    Button1->setGeometry(2, 1, 60, 14);
    Button1->hide();
    layout->addWidget(Panel2);

    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* textLayout = new QVBoxLayout(Panel3);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(0);
    Memo1 = new QPlainTextEdit(Panel3);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFrameShape(QFrame::NoFrame);
    // The filter sees keys before the editor does, which is how Enter can send the note instead of
    // adding a line break.
    Memo1->installEventFilter(this);
    textLayout->addWidget(Memo1);
    gotit = new QCheckBox(QStringLiteral("&Don't show again."), Panel3);
    gotit->setObjectName(QStringLiteral("gotit"));
    SetTextColor(gotit, QColor(0xFF, 0x00, 0x00));
    gotit->hide();
    // Under a reminder's 124-pixel text the note has 18 pixels left for the box.
    gotit->setFixedHeight(GotItHeight);
    textLayout->addWidget(gotit);
    layout->addWidget(Panel3, 1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(ButtonStripHeight);
    auto* strip = new QHBoxLayout(Panel1);
    strip->setContentsMargins(1, 1, 1, 1);
    strip->setSpacing(1);
    SpeedButton3 = SpeedButton(Panel1, "SpeedButton3", QStringLiteral("Encrypt"));
    SpeedButton2 = SpeedButton(Panel1, "SpeedButton2", QStringLiteral("&Cancel"));
    SpeedButton1 = SpeedButton(Panel1, "SpeedButton1", QStringLiteral("&Send"));
    strip->addWidget(SpeedButton3);
    strip->addWidget(SpeedButton2);
    strip->addWidget(SpeedButton1);
    layout->addWidget(Panel1);

    connect(SpeedButton1, &QPushButton::clicked, this, &TForm8::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TForm8::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TForm8::SpeedButton3Click);
    connect(Button1, &QPushButton::clicked, this, &TForm8::Button1Click);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TForm8::Memo1Change);
    Label3->raise();
}

TForm8::~TForm8() = default;

void TForm8::ApplyNoteColor()
{
    // The frames fill their background from the Window role, and only with autoFillBackground on.
    // The text edit paints from Base, so it is handled separately below.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Panel2),
                       static_cast<QWidget*>(Panel3)}) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, NoteColor);
        w->setPalette(palette);
        w->setAutoFillBackground(true);
    }
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Base, NoteColor);
    Memo1->setPalette(palette);
}

void TForm8::showEvent(QShowEvent* event)
{
    // NoteColor is only a field until this point; changing it on a visible note has no effect
    // before the next show.
    ApplyNoteColor();
    QWidget::showEvent(event);
}

void TForm8::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::black);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the right and
    // bottom edges are pulled in by 1 to stay inside the window. The layout's margins keep the
    // children off this line.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TForm8::LoadLinkPicture()
{
    const QPixmap picture(ProgramFile(QStringLiteral("assets/images/link_default.bmp")));
    if (!picture.isNull())
        Image1->setPixmap(picture);
}

void TForm8::SetupCompose(const QString& groupName, const QString& name, const QString& link, const QString& text)
{
    NoteColor = NoteYellow();
    Recipient = name;
    QStringList lines;
    if (!TrimText(text).isEmpty())
        lines << text;
    if (!link.isEmpty()) {
        NoteColor = NoteGreen();
        LoadLinkPicture();
        LinkData = link;
        lines << QLatin1Char('[') + link + QLatin1Char(']') << QString();
    } else {
        // A note without a link still carries the NoLink mark, so LinkData is not left empty.
        LinkData = QLatin1String(NoLink);
    }
    // The link's lines end with a line break each, so the note ends with an empty line; a text
    // alone keeps the cursor on its own line.
    QString memo = lines.join(QLatin1Char('\n'));
    if (!link.isEmpty())
        memo += QLatin1Char('\n');
    // Setting the text fires Memo1Change, so a prepared text is cut to the length limit and sized
    // like typed text.
    Memo1->setPlainText(memo);
    Panel2->setFixedHeight(22);
    Label1->move(Label1->x(), 8);
    Label1->setText(QStringLiteral("To: ") + Recipient);
    setWindowTitle(Label1->text());
    GroupName = groupName;
}

void TForm8::SetupPopup(const QString& from, const QString& link, const QString& text, int mode)
{
    NoteColor = NoteYellow();
    setWindowTitle(QStringLiteral("From: ") + from);
    Label3->show();
    // The field holds the link and the time together; LinkOfField takes the link part and
    // TimeOfField, further down, the time part.
    const QString target = LinkOfField(link);
    // Only a web link gets the button; any other scheme shows as a plain note.
    if (target.contains(QLatin1String("://")) && IsOpenableNoteLink(target)) {
        NoteColor = NoteGreen();
        Button1->setToolTip(QStringLiteral("Click here to open this URL"));
        Button1->setCursor(Qt::PointingHandCursor);
        Button1->show();
        LoadLinkPicture();
        Panel2->setFixedHeight(30);
        Label1->move(Label1->x(), 16);
    }
    const QSize screen = ScreenSize();
    // The mode blocks run after the link check, so a reminder or tip replaces the green of a link
    // note with its own colour, while the link button stays.
    if (mode == NoteModeReminder) {
        title->setText(QStringLiteral("Tickly\u00AE "));
        NoteColor = NoteAqua();
        SetTextColor(Label1, QColor(0x00, 0x00, 0xFF));
        Label2->show();
        Memo1->setFixedHeight(124);
        SpeedButton2->hide();
        SpeedButton3->hide();
        // On a 1024 x 768 screen x falls in 0 to 355 and y in 0 to 543. A y of 543 would end at
        // 767, so the check below the mode blocks pulls it up to 768 - 224 - 30 = 514.
        move(RandomBelow(screen.width() / 2 - width()), RandomBelow(screen.height() - height()));
        // This caption is more than a label: FormClose compares it to decide whether to call the
        // reminder hook, so both places must use the same text.
        gotit->setText(QStringLiteral("&Delete Reminder"));
        gotit->show();
        SetTextColor(gotit, QColor(0x00, 0x00, 0xFF));
    }
    if (mode == NoteModeTip) {
        NoteColor = NoteTipColor();
        SetTextColor(Label1, QColor(0xFF, 0x00, 0x00));
        const QWidget* main = NoteOwner();
        if (main) {
            QList<QRect> shown;
            // Every other visible note counts as an obstacle, not just tips. This one is left out,
            // or it could push itself away from its own place.
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* other = qobject_cast<TForm8*>(widget); other && other != this && other->isVisible())
                    shown << other->geometry();
            move(TipPosition(QRect(main->pos(), main->size()), size(), shown));
        }
        SpeedButton2->hide();
        SpeedButton3->hide();
        Label3->hide();
        gotit->show();
    }
    if (y() + height() > screen.height() - 30)
        move(x(), screen.height() - height() - 30);
    // These captions switch the handlers: "&Reply" makes SpeedButton2Click open an answer, and
    // "&Close" keeps SpeedButton1Click from sending anything.
    SpeedButton2->setText(QStringLiteral("&Reply"));
    SpeedButton1->setText(QStringLiteral("&Close"));
    // A leading '#' marks scrambled text, the form ScrambleNoteText produces.
    if (text.startsWith(QLatin1Char('#')))
        SpeedButton3->setText(QStringLiteral("Decrypt"));
    Sender = from;
    // The whole field is kept, time included. FormClose uses it complete as its key, while
    // Button1Click and the reminder hook cut out the link part.
    LinkData = link;
    Label1->setText(QStringLiteral("From: ") + Sender);
    Label2->setText(TimeOfField(link));
    Memo1->setPlainText(UnescapeENoteText(text));
    Memo1->setReadOnly(true);
    // Comes after the bottom check above, so the range already leaves out the 30 pixels: on a 768
    // pixel high screen top is at most 513 and the note ends at 737. Showing Label2 also tells the
    // key and decrypt handlers that this note was received.
    if (mode == NoteModeENote) {
        SetTextColor(Label1, QColor(0xFF, 0x00, 0x00));
        Label2->show();
        const int top = RandomBelow(screen.height() - 30 - height());
        move(RandomBelow(screen.width() / 2 - width()), top < 0 ? 0 : top);
    }
}

void TForm8::ShowWithoutFocus()
{
    // A QPointer, because showing a window can run other code and the window that was active might
    // be gone by the time it is used again.
    QPointer<QWidget> active = QApplication::activeWindow();
    setAttribute(Qt::WA_ShowWithoutActivating);
    show();
    raise();
    if (active && active != this)
        active->activateWindow();
}

// Send (or Close).
void TForm8::SpeedButton1Click()
{
    const QString text = Memo1->toPlainText();
    // Blank text closes the note without a sound or a message, the same as Close on a received
    // one.
    if (TrimText(text).isEmpty() || SpeedButton1->text() == QLatin1String("&Close")) {
        close();
        return;
    }
    PeerLink* peers = Peers();
    // Only a recipient found in the buddy list and marked offline gets a key. For anyone else
    // offlineKey stays empty and the repeat check is skipped.
    const Tbuddy* listed = peers ? peers->Model().FindBuddy(Recipient) : nullptr;
    QString offlineKey;
    if (listed && !listed->Online) {
        // Lower-cased, so the same text to the same name in other letter case counts as a repeat.
        // A repeat just closes the note and sends nothing.
        offlineKey = (Recipient + text).toLower();
        if (SentOfflineNotes.contains(offlineKey)) {
            close();
            return;
        }
        SentOfflineNotes << offlineKey;
    }
    PlaySoundNo(12);
    if (!GroupName.isEmpty()) {
        int offline = 0;
        // Without a PeerLink the list is empty, so the loop below never touches the null pointer.
        const QStringList members =
            peers ? SplitMembers(peers->Model().ReadGroupMembers(GroupName)) : QStringList();
        for (const QString& member : members)
            if (!peers->Model().IsBuddyOnline(member))
                ++offline;
        SendGroupENote(members, LoginName, text, LinkData, offlineKey);
        if (offline > 0) {
            // The note disappears before the box opens but is closed only afterwards. Closing it
            // here would let it be deleted while this handler still waits in the box.
            hide();
            platform::MessageBox(OfflineRecipientsText(offline), orvik::ClientTitle,
                                 platform::BoxKind::Information, platform::BoxButtons::Ok);
        }
    } else {
        SendENote(Recipient, LoginName, text, LinkData, true, offlineKey);
    }
    close();
}

// Cancel (or Reply).
void TForm8::SpeedButton2Click()
{
    if (SpeedButton2->text() == QLatin1String("&Reply")) {
        // The answer opens 20 pixels right of and below this note, so both can be seen when
        // CloseOnReply leaves this one open.
        ComposeENote(nullptr, Sender, QString(), QString(), x() + 20, y() + 20);
        if (CloseOnReply)
            close();
        return;
    }
    close();
}

// Encrypt (or Decrypt).
void TForm8::SpeedButton3Click()
{
    // Only a note that shows Label2 asks for the password; a note being composed toggles freely
    // below. isHidden() reports what was set on the label itself, independent of whether the
    // window is on screen.
    if (!Label2->isHidden() && SpeedButton3->text() == QLatin1String("Decrypt")) {
        auto* prompt = new TPasswordDlg(this);
        const bool accepted = prompt->exec() == QDialog::Accepted;
        const QString typed = prompt->Password->text();
        delete prompt;
        // The typed password is lower-cased before encoding, so its letter case does not matter. A
        // wrong one ends here without a message and the text stays scrambled.
        if (!accepted || orvik::EncodePassword(typed.toLower()) != LoginPassword)
            return;
        SpeedButton3->setText(QStringLiteral("Encrypt"));
        Memo1->setPlainText(ScrambleNoteText(Memo1->toPlainText()));
        return;
    }
    if (TrimText(Memo1->toPlainText()).isEmpty())
        return;
    // One function goes both ways: text starting with '#' is restored and other text is scrambled,
    // so the caption flips with each click.
    Memo1->setPlainText(ScrambleNoteText(Memo1->toPlainText()));
    SpeedButton3->setText(SpeedButton3->text() == QLatin1String("Encrypt") ? QStringLiteral("Decrypt")
                                                                          : QStringLiteral("Encrypt"));
}

// Open Link.
void TForm8::Button1Click()
{
    // While the text is still scrambled the link stays shut; it opens once the text has been
    // decrypted.
    if (Memo1->toPlainText().startsWith(QLatin1Char('#')))
        return;
    OpenLink(LinkOfField(LinkData));
}

void TForm8::Label3Click()
{
    showMinimized();
}

bool TForm8::Memo1KeyDown(int key)
{
    // Received notes and reminders show Label2, and their keys go straight to the editor.
    if (!Label2->isHidden())
        return false;
    const QString text = Memo1->toPlainText();
    // Runs before the editor handles the key, so scrambled text cannot be changed by typing, which
    // would spoil restoring it. Blank text leaves the read-only state as it was.
    if (!TrimText(text).isEmpty())
        Memo1->setReadOnly(text.startsWith(QLatin1Char('#')));
    // Modifiers are not looked at, so Shift+Enter sends as well when SendOnEnter is set.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && SendOnEnter) {
        SpeedButton1Click();
        return true;
    }
    return false;
}

void TForm8::Memo1Change()
{
    // At most 550 characters.
    const QString text = Memo1->toPlainText();
    if (text.size() > NoteTextLength) {
        // Replacing the text would fire textChanged and enter this method again, so Memo1's
        // signals are held during the cut. The cursor goes to the end because setPlainText puts it
        // at the start.
        const QSignalBlocker block(Memo1);
        Memo1->setPlainText(text.left(NoteTextLength));
        Memo1->moveCursor(QTextCursor::End);
    }
    int lines = 0;
    // Counts wrapped lines, not just line breaks; a block that has not been laid out yet counts as
    // one.
    for (QTextBlock block = Memo1->document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    // From 9 to 19 lines the height follows the text: 10 lines of a 16 pixel font give 10 * 16 +
    // 135 = 295. Outside that range the note keeps the size it has.
    if (lines > 8 && lines < 20)
        resize(width(), lines * std::abs(Memo1->fontMetrics().height()) + 135);
}

bool TForm8::IsCaptionHit(QPoint p) const
{
    if (p.y() >= NoteTitleHeight || p.y() < 0)
        return false;
    // The minimise glyph's corner.
    return !(p.y() > 24 && p.x() < 16);
}

void TForm8::mousePressEvent(QMouseEvent* event)
{
    // A press on the title area goes to the drag helper. When it takes the press and the text is
    // read-only, the focus moves to the text.
    if (m_drag.press(this, event, IsCaptionHit(event->position().toPoint()))) {
        if (Memo1->isReadOnly())
            Memo1->setFocus();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TForm8::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_drag.move(this, event))
        QWidget::mouseMoveEvent(event);
}

void TForm8::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag.release();
    QWidget::mouseReleaseEvent(event);
}

bool TForm8::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Memo1 && event->type() == QEvent::KeyPress) {
        // Returning true swallows the key. After a send the window is already closing, but its
        // deletion waits for the event loop, so returning from here is still valid.
        if (Memo1KeyDown(static_cast<QKeyEvent*>(event)->key()))
            return true;
    }
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease) {
        Label3Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm8::closeEvent(QCloseEvent* event)
{
    // The flag is set before FormClose runs, so a second close event, even one caused by the
    // reminder hook, does not repeat the steps.
    if (!m_closing) {
        m_closing = true;
        FormClose();
    }
    QWidget::closeEvent(event);
}

void TForm8::FormClose()
{
    // Composed notes and plain received ones never show the box, so they normally stop here.
    if (!gotit->isChecked())
        return;
    if (gotit->text() == QLatin1String("&Delete Reminder") && g_deleteReminder)
        g_deleteReminder(LinkOfField(LinkData));
    orvik::IniFile(ChannelsIniPath()).writeString(QStringLiteral("repeat"), LinkData, QStringLiteral("1"));
}

// ---- the entry points ----

TForm8* ComposeENote(const Tbuddy* group, const QString& name, const QString& link, const QString& text, int left,
                     int top)
{
    // Without a connection no window is made and the caller gets nullptr.
    if (!Connected) {
        platform::MessageBox(QLatin1String(ConnectionMissingText), orvik::ClientTitle,
                             platform::BoxKind::Information, platform::BoxButtons::Ok);
        return nullptr;
    }
    QWidget* owner = NoteOwner();
    auto* note = new TForm8(owner);
    // A left and top of 0 and 0 ask for the default place: beside the main window, 60 pixels above
    // the cursor. On a 768 pixel high screen with the cursor at 700, y starts at 640, and 640 +
    // 224 passes 738, so it becomes 514.
    if (left + top != 0) {
        note->move(left, top);
    } else {
        const QSize screen = ScreenSize();
        int y = QCursor::pos().y() - 60;
        const int x = (owner ? owner->x() : screen.width()) - note->width() - 10;
        if (y + note->height() > screen.height() - 30)
            y = screen.height() - note->height() - 30;
        note->move(x, y);
    }
    note->SetupCompose(group && group->IsGroup ? group->Name : QString(), name, link, text);
    note->show();
    note->activateWindow();
    note->Memo1->setFocus();
    return note;
}

TForm8* ShowNotePopup(const QString& from, const QString& link, const QString& text, int mode)
{
    // Blank text yields no window and no sound, so callers must expect nullptr. A returned note is
    // valid only until it closes, since it then deletes itself.
    if (TrimText(text).isEmpty())
        return nullptr;
    PlaySoundNo(8);
    auto* note = new TForm8(NoteOwner());
    note->SetupPopup(from, link, text, mode);
    note->ShowWithoutFocus();
    return note;
}

} // namespace hubdesk

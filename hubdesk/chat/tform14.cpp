/*
 * Runs one chat window, which serves a private chat, a conference or a room according to its key.
 * The constructor builds the widgets and menus and wires their signals; the first show event then
 * loads the settings and starts the part that fits the key, so the key has to be in place before
 * the window is shown. Text typed in memo3 is formatted by the toolbar, while received and sent
 * text gathers in Memo2, whose changes rewrite the log file once one is chosen. ListBox1 holds the
 * persons in sorted order, and a ListIndex follows its model to answer name lookups. Closing takes
 * the window out of the shared window list and stops its timers.
 */
#include "tform14.h"

#include "chattexts.h"
#include "chatwindows.h"

#include "buddies/peerlink.h"
#include "session/sessionstate.h"

#include "ansi.h"
#include "atomicfile.h"
#include "folders.h"
#include "inifile.h"
#include "picturefile.h"
#include "windowhelpers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace hubdesk {
namespace {

// Holds the replaceable save dialog. As a function-local static it is created on first use, so it
// can be set from any other start-up code; while it is unset, askSavePath shows the Qt dialog.
ChatSaveDialog& saveDialog()
{
    static ChatSaveDialog dialog;
    return dialog;
}

ChatColorDialog& colorDialog()
{
    static ChatColorDialog dialog;
    return dialog;
}

// Returns an empty string when the user cancels, which both callers take as "keep the present
// LogFile". A dialog set through SetChatSaveDialog replaces the Qt one completely, including its
// filter and suffix.
QString askSavePath(QWidget* parent, const QString& initial)
{
    if (saveDialog())
        return saveDialog()(parent, initial);
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Rich Text Document (*.rtf)"));
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(initial);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

// A toolbar button: a short glyph on its face, its name as the hint.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& hint, const QString& glyph,
                        bool checkable = false)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(glyph);
    b->setToolTip(hint);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    return b;
}

// The formatting bar's pictures, ChatBarCell pixels square side by side in the order of
// ChatBarPicture; an empty picture when the file is missing, and the buttons keep their letters.
QPixmap ChatBarStrip()
{
    return platform::LoadPicture(
        orvik::FindIgnoringCase(orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("assets/images/chatbar.png"))));
}

// The enum value serves directly as the column: value 2 is cut from x = 2 * ChatBarCell.
// Reordering the enumerators would swap the button faces.
QPixmap ChatBarCellOf(const QPixmap& strip, ChatBarPicture picture)
{
    return strip.copy(int(picture) * ChatBarCell, 0, ChatBarCell, ChatBarCell);
}

QAction* menuItem(QMenu* menu, const char* name, const QString& text)
{
    QAction* a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
}

} // namespace

// Hands back the dialog that was set before, so that a caller can put it back later. The old one
// has to be moved out before the new one is assigned over it.
ChatSaveDialog SetChatSaveDialog(ChatSaveDialog dialog)
{
    ChatSaveDialog previous = std::move(saveDialog());
    saveDialog() = std::move(dialog);
    return previous;
}

ChatColorDialog SetChatColorDialog(ChatColorDialog dialog)
{
    ChatColorDialog previous = std::move(colorDialog());
    colorDialog() = std::move(dialog);
    return previous;
}

TForm14::TForm14(QWidget* parent)
    : QMainWindow(parent, Qt::Window)
{
    // Qt deletes the window after it closes, so it must be created with new, and no pointer to it
    // may be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("Form14"));
    // Every chat window has its own taskbar button (a window without owner).
    CreateComponents();
    // Has to follow CreateComponents, because the menu actions are connected to Memo2 and memo3.
    CreateMenus();
    resize(340, 314);
    setMinimumSize(326, 270);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres on the area left free by the taskbar. With a free area of 1920 x 1040 at the
        // origin the centre is (959, 519), and half of 340 x 314 is taken off, giving (789, 362).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

TForm14::~TForm14() = default;

void TForm14::CreateComponents()
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->setSpacing(2);

    Panel10 = new QFrame(central);
    Panel10->setObjectName(QStringLiteral("Panel10"));
    auto* bannerLayout = new QHBoxLayout(Panel10);
    bannerLayout->setContentsMargins(2, 0, 2, 0);
    Image1 = new QLabel(QStringLiteral("\u25CF"), Panel10);
    Image1->setObjectName(QStringLiteral("Image1"));
    Panel10Caption = new QLabel(Panel10);
    // A label guesses the format of its text by default; plain text makes a name with tags in it
    // appear exactly as written.
    Panel10Caption->setTextFormat(Qt::PlainText);
    bannerLayout->addWidget(Image1);
    bannerLayout->addWidget(Panel10Caption, 1);
    Panel10->hide();
    outer->addWidget(Panel10);

    auto* middle = new QHBoxLayout();
    Memo2 = new platform::RichEdit(central);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    // A long chat or a flooding room must not grow without end: TrimTranscript keeps it below
    // the bound, which catches any text put in another way.
    Memo2->document()->setMaximumBlockCount(TranscriptMaxBlocks);
    Memo2->setFont(QFont(QStringLiteral("Arial"), FontSize));
    Memo2->setStyleSheet(QStringLiteral("background: white"));
    // Makes the box emit customContextMenuRequested instead of showing Qt's own menu; CreateMenus
    // answers the signal with PopupMenu1.
    Memo2->setContextMenuPolicy(Qt::CustomContextMenu);
    middle->addWidget(Memo2, 1);

    ListPanel = new QFrame(central);
    ListPanel->setObjectName(QStringLiteral("ListPanel"));
    auto* listLayout = new QVBoxLayout(ListPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    Panel2 = new QLabel(QStringLiteral("Persons (0)"), ListPanel);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setTextFormat(Qt::PlainText);
    ListBox1 = new QListWidget(ListPanel);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setMaximumWidth(110);
    // The list owns the index. Its key function folds case, and HoldsPerson must fold the name in
    // the same way or its lookups miss.
    m_persons = new ListIndex(ListBox1, [](const QString& text) { return text.toCaseFolded(); });
    listLayout->addWidget(Panel2);
    listLayout->addWidget(ListBox1, 1);
    ListPanel->hide();
    middle->addWidget(ListPanel);
    outer->addLayout(middle, 1);

    Panel5 = new QFrame(central);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    auto* bar = new QHBoxLayout(Panel5);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(1);
    SpeedButton1 = toolButton(Panel5, "SpeedButton1", QStringLiteral("Font Color"), QStringLiteral("A"));
    SpeedButton3 = toolButton(Panel5, "SpeedButton3", QStringLiteral("Normal Font"), QStringLiteral("N"));
    ComboBox1 = new QComboBox(Panel5);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setToolTip(QStringLiteral("Font Size"));
    for (int size : ChatFontSizes)
        ComboBox1->addItem(QString::number(size));
    SpeedButton5 = toolButton(Panel5, "SpeedButton5", QStringLiteral("Bold"), QStringLiteral("B"), true);
    SpeedButton6 = toolButton(Panel5, "SpeedButton6", QStringLiteral("Italic"), QStringLiteral("I"), true);
    SpeedButton7 = toolButton(Panel5, "SpeedButton7", QStringLiteral("Underline"), QStringLiteral("U"), true);
    SpeedButton2 = toolButton(Panel5, "SpeedButton2", QStringLiteral("Expressions"), QStringLiteral(":-)"));
    SpeedButton2->setEnabled(false);
    SpeedButton9 = toolButton(Panel5, "SpeedButton9", QStringLiteral("Secure Chat"), QStringLiteral("S"));
    SpeedButton9->hide();
    SpeedButton8 = toolButton(Panel5, "SpeedButton8", QStringLiteral("Repeat Last Text"), QStringLiteral("R"));
    // The casts give the braced list one element type. Its order is the order of the controls on
    // the bar from left to right.
    for (QWidget* w : {static_cast<QWidget*>(SpeedButton1), static_cast<QWidget*>(SpeedButton3),
                       static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(SpeedButton5),
                       static_cast<QWidget*>(SpeedButton6), static_cast<QWidget*>(SpeedButton7),
                       static_cast<QWidget*>(SpeedButton2), static_cast<QWidget*>(SpeedButton9),
                       static_cast<QWidget*>(SpeedButton8)})
        bar->addWidget(w);
    bar->addStretch(1);
    outer->addWidget(Panel5);
    m_barPictures = ChatBarStrip();
    if (!m_barPictures.isNull()) {
        const std::pair<QToolButton*, ChatBarPicture> pictures[] = {
            {SpeedButton3, ChatBarPicture::NormalFont}, {SpeedButton5, ChatBarPicture::Bold},
            {SpeedButton6, ChatBarPicture::Italic},     {SpeedButton7, ChatBarPicture::Underline},
            {SpeedButton2, ChatBarPicture::Expressions}, {SpeedButton9, ChatBarPicture::SecureChat},
            {SpeedButton8, ChatBarPicture::RepeatLastText}};
        for (const auto& [button, picture] : pictures) {
            button->setIcon(QIcon(ChatBarCellOf(m_barPictures, picture)));
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
        // SpeedButton1 is not in the table above because its icon depends on m_fontColor and is
        // drawn anew whenever that colour changes.
        SpeedButton1->setToolButtonStyle(Qt::ToolButtonIconOnly);
        ShowFontColor();
    }

    auto* input = new QHBoxLayout();
    memo3 = new platform::RichEdit(central);
    memo3->setObjectName(QStringLiteral("memo3"));
    memo3->setMaxLength(500);
    memo3->setWantReturns(false);
    memo3->setFont(QFont(QStringLiteral("Arial"), FontSize));
    memo3->setStyleSheet(QStringLiteral("background: white"));
    memo3->setMaximumHeight(60);
    memo3->setContextMenuPolicy(Qt::CustomContextMenu);
    Button1 = new QPushButton(QStringLiteral("&Send"), central);
    Button1->setObjectName(QStringLiteral("Button1"));
    // The box starts empty and has not yet emitted textChanged, so the button is disabled by hand;
    // from then on memo3Change keeps it right.
    Button1->setEnabled(false);
    input->addWidget(memo3, 1);
    input->addWidget(Button1);
    outer->addLayout(input);

    Panel1 = new QFrame(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* whisper = new QHBoxLayout(Panel1);
    whisper->setContentsMargins(0, 0, 0, 0);
    SpeedButton10 = toolButton(Panel1, "SpeedButton10", QStringLiteral("Whisper"), QStringLiteral("Whisper"));
    whisper->addWidget(SpeedButton10);
    Panel1->hide();
    outer->addWidget(Panel1);

    setCentralWidget(central);

    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(this);
        StatusPanels[i]->setTextFormat(Qt::PlainText);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    }
    StatusPanels[0]->setMinimumWidth(200);
    StatusPanels[1]->setMinimumWidth(50);
    StatusPanels[1]->setAlignment(Qt::AlignCenter);
    StatusPanels[2]->setMinimumWidth(50);
    statusBar()->addWidget(StatusPanels[0], 1);
    statusBar()->addWidget(StatusPanels[1]);
    statusBar()->addWidget(StatusPanels[2]);

    // The timers are only prepared here. Timer1 flips the window's flash state every 500 ms, one
    // full blink a second, after StartFlashing; Timer2 flips Image1 every 100 ms while it runs.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TForm14::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(100);
    connect(Timer2, &QTimer::timeout, this, [this] { Image1->setVisible(!Image1->isVisible()); });

    connect(Button1, &QPushButton::clicked, this, &TForm14::Button1Click);
    connect(memo3, &QTextEdit::textChanged, this, &TForm14::memo3Change);
    connect(memo3, &QTextEdit::selectionChanged, this, &TForm14::memo3SelectionChange);
    connect(memo3, &QTextEdit::cursorPositionChanged, this, &TForm14::memo3SelectionChange);
    connect(Memo2, &QTextEdit::selectionChanged, this, &TForm14::Memo2SelectionChange);
    // Enter follows the same condition as a mouse click: with an empty box the button is disabled
    // and nothing is sent.
    connect(memo3, &platform::RichEdit::enterPressed, this, [this] {
        if (Button1->isEnabled())
            Button1Click();
    });
    connect(memo3, &platform::RichEdit::keyReleased, this, [this](int) {
        // Typing is activity for the auto-away.
        IdleInfo.IdleSeconds = 0;
        StopFlashing();
    });
    // Each change of the transcript rewrites the log, so a chosen file stays current without
    // further saving. Before a file is chosen nothing is written.
    connect(Memo2, &QTextEdit::textChanged, this, [this] {
        if (!LogFile.isEmpty())
            SaveLog();
    });
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm14::SpeedButton1Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm14::SpeedButton3Click);
    // The activated signal comes only from a choice by the user. The setCurrentIndex calls in
    // FormShow and memo3SelectionChange therefore do not reformat any text.
    connect(ComboBox1, &QComboBox::activated, this, &TForm14::ComboBox1Change);
    for (QToolButton* b : {SpeedButton5, SpeedButton6, SpeedButton7})
        connect(b, &QToolButton::clicked, this, [this, b] { StyleButtonClick(b); });
    connect(SpeedButton8, &QToolButton::clicked, this, &TForm14::RepeatText1Click);
    // Keeps the paste item in step with the clipboard, also when another program changes it;
    // FormShow makes the first check.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TForm14::UpdatePasteItems);

    // A mouse press in the input box, the transcript or the persons list stops the flashing.
    for (QWidget* w : {memo3->viewport(), Memo2->viewport(), ListBox1->viewport()})
        w->installEventFilter(this);
}

void TForm14::CreateMenus()
{
    FileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    Save1 = menuItem(FileMenu, "Save1", QStringLiteral("&Save"));
    Save1->setShortcut(Qt::Key_F2);
    SaveAs1 = menuItem(FileMenu, "SaveAs1", QStringLiteral("&Save As...."));
    Clear1 = menuItem(FileMenu, "Clear1", QStringLiteral("&Clear"));
    Exit1 = menuItem(FileMenu, "Exit1", QStringLiteral("E&xit"));
    EditMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
    Cut1 = menuItem(EditMenu, "Cut1", QStringLiteral("Cu&t"));
    Copy1 = menuItem(EditMenu, "Copy1", QStringLiteral("&Copy"));
    Paste1 = menuItem(EditMenu, "Paste1", QStringLiteral("&Paste"));
    OptionsMenu = menuBar()->addMenu(QStringLiteral("&Options"));
    Sound1 = menuItem(OptionsMenu, "Sound1", QStringLiteral("S&ound"));
    Sound1->setCheckable(true);
    AlwaysOnTop1 = menuItem(OptionsMenu, "AlwaysOnTop1", QStringLiteral("&Always on top"));
    RepeatText1 = menuItem(OptionsMenu, "RepeatText1", QStringLiteral("Repeat &Text"));
    RepeatText1->setShortcut(Qt::Key_F3);
    InviteMenu = menuBar()->addMenu(QStringLiteral("&Invite"));
    InviteMenu->setObjectName(QStringLiteral("Invite1"));
    // Stays hidden unless FormShow finds that this window is the user's own conference.
    InviteMenu->menuAction()->setVisible(false);
    RoomsMenu = menuBar()->addMenu(QStringLiteral("&Rooms"));
    RoomsMenu->setObjectName(QStringLiteral("Rooms1"));
    RoomsMenu->menuAction()->setVisible(false);
    TranslationMenu = menuBar()->addMenu(QStringLiteral("Translation"));
    TranslationMenu->setObjectName(QStringLiteral("Translation1"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Cut2 = menuItem(PopupMenu1, "Cut2", QStringLiteral("Cu&t"));
    Copy2 = menuItem(PopupMenu1, "Copy2", QStringLiteral("&Copy"));
    Paste2 = menuItem(PopupMenu1, "Paste2", QStringLiteral("&Paste"));
    // All four are set directly, since the connections that pass the state of the context menu
    // items on to the Edit items are made only further down.
    for (QAction* a : {Cut1, Copy1, Cut2, Copy2})
        a->setEnabled(false);

    connect(Save1, &QAction::triggered, this, &TForm14::Save1Click);
    connect(SaveAs1, &QAction::triggered, this, &TForm14::SaveAs1Click);
    connect(Clear1, &QAction::triggered, this, &TForm14::Clear1Click);
    connect(Exit1, &QAction::triggered, this, &QWidget::close);
    connect(Sound1, &QAction::triggered, this, &TForm14::Sound1Click);
    connect(RepeatText1, &QAction::triggered, this, &TForm14::RepeatText1Click);
    // The Edit items only follow their twins of the context menu.
    connect(Cut2, &QAction::triggered, memo3, &QTextEdit::cut);
    connect(Copy2, &QAction::triggered, this, &TForm14::CopyClick);
    connect(Paste2, &QAction::triggered, memo3, &QTextEdit::paste);
    // Code that enables or disables cut, copy or paste needs to touch only the context menu item;
    // the signal carries the change over to the Edit menu.
    for (auto [item, twin] : {std::pair{Cut1, Cut2}, std::pair{Copy1, Copy2}, std::pair{Paste1, Paste2}})
        connect(twin, &QAction::enabledChanged, item, &QAction::setEnabled);
    // One menu serves both boxes and does not remember which one opened it, which is why CopyClick
    // looks at the selections of both.
    for (platform::RichEdit* edit : {Memo2, memo3})
        connect(edit, &QWidget::customContextMenuRequested, this,
                [this, edit](const QPoint& at) { PopupMenu1->popup(edit->mapToGlobal(at)); });
}

// ---- showing and closing ----

void TForm14::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events come again each time a hidden window is shown, but the start-up must run once,
    // or a guest would announce himself repeatedly. The flag is set before the call so that a show
    // event during FormShow cannot start it again.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Loads the settings for every kind of window, then branches: a room goes to its hook, a key
// without "*" is a private chat and is finished, another's conference key makes this user a guest,
// and OwnConferenceKey makes him the host.
void TForm14::FormShow()
{
    raise();
    activateWindow();
    TranslationIndex = 0;
    UpdatePasteItems();

    const orvik::IniFile channels(ChannelsIniPath());
    // The value is limited before it is narrowed to 8 bits: a stored 300 becomes 255, whereas the
    // cast alone would turn it into 44. A stored 0 becomes 1.
    FontSize = quint8(std::clamp(channels.readInteger(QStringLiteral("Settings"), QStringLiteral("ChatFontSize"), 11), 1, 255));
    Sound1->setChecked(channels.readBool(QStringLiteral("Settings"), QStringLiteral("ChatSound"), true));
    const int at = ComboBox1->findText(QString::number(FontSize));
    // A size that is not among ChatFontSizes still applies to the text; the combo box then just
    // keeps its present entry.
    if (at >= 0)
        ComboBox1->setCurrentIndex(at);
    // Sets both boxes to the loaded size and also writes it back, so an out-of-range value in the
    // file is replaced by the limited one.
    SetChatFontSize(FontSize);

    BuildTranslationMenu();

    // Rooms have to be sorted out before the test for "*", because a room's key may contain that
    // character without being a conference.
    if (IsRoom()) {
        if (ChatWindowHooks().ShowRoom)
            ChatWindowHooks().ShowRoom(this);
        return;
    }
    const QString key = Key();
    if (!key.contains('*'))
        return;
    ListPanel->show();
    if (key != OwnConferenceKey) {
        // A guest announces himself to the host.
        InviteMenu->menuAction()->setVisible(false);
        SendBuddyMessage(QStringLiteral("conference"), key,
                         QByteArray(1, MarkerJoined) + orvik::Ansi::encode(LoginName));
        return;
    }
    // The host's window is fed one "<online>" line for each friend who is online, not away and not
    // a group. lastBuddyIndex is the last valid index, not a count, hence the <= in the loop.
    // Without a link there is nobody to list.
    if (PeerLink* link = Peers()) {
        const FriendsListBox& list = link->Model().FriendsList();
        for (int i = 0; i <= list.lastBuddyIndex(); ++i) {
            const Tbuddy* entry = list.at(i);
            if (!entry->IsGroup && entry->Online && !entry->Away)
                DispatchChatLine(OwnConferenceKey, "<online>" + orvik::Ansi::encode(entry->Name));
        }
    }
    // Only the host gets this far; rooms, private chats and guests have all returned above.
    InviteMenu->menuAction()->setVisible(true);
    AddPerson(this, LoginName + QStringLiteral(" (Host)"));
}

void TForm14::closeEvent(QCloseEvent* event)
{
    // FormCloseQuery: the window always closes; the other side hears of it while it is listed.
    // A room has no buddy on the other side: its key is a URL, which may well hold a "*".
    const QString key = Key();
    // Another window may by now be listed under the same key. Comparing with this keeps a closing
    // window from reporting the end of that other chat and removing its entry.
    if (ChatWindows().Contains(key) && ChatWindows().Find(key) == this) {
        if (!IsRoom())
            BroadcastStatus(ChatCloseKind(key), key);
        ChatWindows().Delete(key);
    }
    Closed = true;
    // The deletion after closing waits for the event loop, so the timers are stopped now, or they
    // could still fire on a closed window.
    Timer1->stop();
    Timer2->stop();
    event->accept();
}

void TForm14::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The event comes both when the window gains and when it loses activation; only gaining it
    // means that the user has seen the message.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        StopFlashing();
}

bool TForm14::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        StopFlashing();
        // A click on a person puts the focus back in the input box, so typing can go on at once.
        if (watched == ListBox1->viewport())
            memo3->setFocus();
    }
    // The press is only observed: the base class result is passed on, so the click still selects
    // text or a row as usual.
    return QMainWindow::eventFilter(watched, event);
}

// ---- persons ----

ListIndex::ListIndex(QListWidget* list, std::function<QString(const QString& text)> key)
    : QObject(list), m_model(list->model()), m_key(std::move(key))
{
    // Read through the model, which may still report while the list is being taken down.
    QAbstractItemModel* model = m_model;
    // The index maps each key to the texts in the list that share it, so a lookup need not walk
    // the rows. After an insertion the new rows can already be read from the model.
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { add(first, last); });
    // The texts must be read before the removal, as they are gone afterwards. Only one copy is
    // taken out: if "Ann" and "ann" share the key "ann", removing "Ann" leaves "ann" findable. A
    // key with no texts left is erased, because find takes the first text without checking.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row) {
            const QString text = textAt(row);
            const auto at = m_texts.find(m_key(text));
            if (at == m_texts.end())
                continue;
            at->removeOne(text);
            if (at->isEmpty())
                m_texts.erase(at);
        }
    });
    // A clear, or a text changed in place: seldom, so the index is made again.
    connect(model, &QAbstractItemModel::modelReset, this, &ListIndex::rebuild);
    connect(model, &QAbstractItemModel::dataChanged, this, &ListIndex::rebuild);
    // Takes in the rows that the list already holds when the index is created.
    rebuild();
}

QString ListIndex::textAt(int row) const
{
    return m_model->index(row, 0).data(Qt::DisplayRole).toString();
}

void ListIndex::add(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const QString text = textAt(row);
        m_texts[m_key(text)].append(text);
    }
}

void ListIndex::rebuild()
{
    m_texts.clear();
    // For an empty list the range is 0 to -1, and the loop in add does not run.
    add(0, m_model->rowCount() - 1);
}

// Expects a key already made by the index's key function. Returns the spelling held in the list,
// the first one indexed if several share the key, or a null string if there is none.
QString ListIndex::find(const QString& key) const
{
    const auto at = m_texts.constFind(key);
    return at == m_texts.cend() ? QString() : at->first();
}

bool TForm14::HoldsPerson(const QString& name) const
{
    return m_persons->contains(name.toCaseFolded());
}

QStringList TForm14::Persons() const
{
    QStringList names;
    names.reserve(ListBox1->count());
    for (int i = 0; i < ListBox1->count(); ++i)
        names << ListBox1->item(i)->text();
    return names;
}

bool TForm14::PersonsFull() const
{
    return ListBox1->count() >= PersonsMax;
}

namespace {
// The first row whose name sorts after name (ignoring case), or with orEqual the first that
// does not sort before it: the list is kept sorted.
int personRow(const QListWidget* list, const QString& name, bool orEqual)
{
    // Binary search over the half-open range from low to high. In Ann, bob, Cid a search for "Bob"
    // gives 2 without orEqual, the place behind the equal name, and 1 with it, the row of bob
    // itself. A name that sorts last gives count(), which is no valid row.
    int low = 0;
    int high = list->count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        const int order = list->item(mid)->text().compare(name, Qt::CaseInsensitive);
        if (order < 0 || (order == 0 && !orEqual))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}
} // namespace

// Returns false and changes nothing when the list is full. It does not look for a duplicate: an
// equal name goes in behind the existing one. Inserting at any other row would break the search in
// personRow.
bool TForm14::AddPersonEntry(const QString& name)
{
    if (PersonsFull())
        return false;
    ListBox1->insertItem(personRow(ListBox1, name, false), name);
    return true;
}

void TForm14::RemovePersonEntry(const QString& name)
{
    // The index answers quickly for names that are not listed.
    if (!HoldsPerson(name))
        return;
    const int row = personRow(ListBox1, name, true);
    // The row is checked again because the search returns a place even when no row matches.
    // takeItem hands the item over to the caller, so it must be deleted here; the index drops the
    // name through the model's signal.
    if (row < ListBox1->count() && ListBox1->item(row)->text().compare(name, Qt::CaseInsensitive) == 0)
        delete ListBox1->takeItem(row);
}

// Adding or removing an entry does not refresh this caption, so whoever changes the list must call
// this afterwards.
void TForm14::UpdatePersonsCount()
{
    Panel2->setText(QStringLiteral("Persons (%1)").arg(ListBox1->count()));
}

QStringList TForm14::InviteNames() const
{
    QStringList names;
    // The name is read from the action's data, since an "&" in an action's text marks a shortcut
    // letter to Qt.
    for (QAction* a : InviteMenu->actions())
        names << a->data().toString();
    return names;
}

void TForm14::InviteMenuClick(QAction* item)
{
    const QString name = item->data().toString();
    SetStatusText(QStringLiteral("Inviting ") + name + QStringLiteral(", Waiting for reply..."));
    // Names are kept in lower case, so a lookup must lower its name too. The entry is made before
    // the message goes out and is there whenever the reply comes.
    Invited.insert(name.toLower());
    SendBuddyMessage(QStringLiteral("conferenceopen"), name, ComposeChatText(ChatNotice::Invitation, LoginName));
}

// Sends one message per person, each a MarkerMember byte followed by the name in ANSI. The loop
// runs over the copy made by Persons, so a change of the list meanwhile does not disturb it.
void TForm14::SendMemberList(const QString& name)
{
    for (const QString& entry : Persons())
        SendBuddyMessage(QStringLiteral("conferencehost"), name, QByteArray(1, MarkerMember) + orvik::Ansi::encode(entry));
}

void TForm14::TrimTranscript()
{
    QTextDocument* doc = Memo2->document();
    // Nothing happens below the bound, and reaching it removes a whole batch, so the costly cut is
    // not repeated for every new line.
    if (doc->blockCount() < TranscriptMaxBlocks)
        return;
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::Start);
    // Selects whole blocks from the top. Were the bound 1000 and the batch 100, a transcript of
    // 1000 blocks would lose 1000 - (1000 - 100) = 100 and keep 900. The removal works on the
    // document, so the read-only state of Memo2 does not hinder it.
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor,
                        doc->blockCount() - (TranscriptMaxBlocks - TranscriptTrimBlocks));
    cursor.removeSelectedText();
}

void TForm14::ShowOfflineNotice(const QString& name)
{
    AppendRtf(this, ComposeChatText(ChatNotice::PartnerGone, name));
}

void TForm14::ShowClosedNotice(const QString& name)
{
    AppendRtf(this, ComposeChatText(ChatNotice::WindowClosed, name));
}

void TForm14::SetStatusText(const QString& text)
{
    StatusPanels[0]->setText(text);
}

QString TForm14::StatusText() const
{
    return StatusPanels[0]->text();
}

// ---- flashing ----

void TForm14::StartFlashing()
{
    // Starting a running timer begins its interval again, so messages arriving faster than every
    // 500 ms would keep putting off the first flash.
    if (!Timer1->isActive())
        Timer1->start();
}

// May be called when nothing flashes. The state is reset so that the next round begins with the
// lit phase, and the window is put back to normal because the last tick may have left it lit.
void TForm14::StopFlashing()
{
    Timer1->stop();
    FlashState = false;
    platform::FlashWindow(this, false);
}

void TForm14::Timer1Timer()
{
    FlashState = !FlashState;
    platform::FlashWindow(this, FlashState);
}

// ---- font and formatting ----

void TForm14::SetChatFontSize(int size)
{
    // Changes only the point size and keeps each box's font family. Text that carries its own size
    // in its format is not affected by the default font.
    for (platform::RichEdit* edit : {Memo2, memo3}) {
        QFont f = edit->font();
        f.setPointSize(size);
        edit->setFont(f);
        edit->document()->setDefaultFont(f);
    }
    // FontSize holds 8 bits, so callers must pass 1 to 255.
    FontSize = quint8(size);
    orvik::IniFile(ChannelsIniPath()).writeInteger(QStringLiteral("Settings"), QStringLiteral("ChatFontSize"), size);
}

void TForm14::applyFormat(const std::function<void(QTextCharFormat&)>& change, bool selectionOnly)
{
    QTextCursor cursor = memo3->textCursor();
    // With selectionOnly set, a bare caret leaves both the text and the format for further typing
    // untouched.
    if (selectionOnly && !cursor.hasSelection())
        return;
    // The format starts empty and is merged, so only the properties set by change are altered:
    // colouring a selection keeps its bold and plain parts as they were.
    QTextCharFormat f;
    change(f);
    if (cursor.hasSelection())
        cursor.mergeCharFormat(f);
    // Gives the text typed next the same format; without a selection this is the whole effect.
    memo3->mergeCurrentCharFormat(f);
}

void TForm14::SpeedButton1Click()
{
    const QColor color = colorDialog() ? colorDialog()(this, m_fontColor) : QColorDialog::getColor(m_fontColor, this);
    // An invalid colour means that the dialog was cancelled, and the former colour stays.
    if (!color.isValid())
        return;
    m_fontColor = color;
    ShowFontColor();
    applyFormat([color](QTextCharFormat& f) { f.setForeground(color); }, false);
}

void TForm14::ShowFontColor()
{
    if (m_barPictures.isNull())
        return;
    // The bar under the "A" shows the colour the next text takes.
    QPixmap glyph = ChatBarCellOf(m_barPictures, ChatBarPicture::FontColor);
    // The cell is a copy, so the picture strip stays unpainted and each colour starts from a fresh
    // glyph. Painting must end before the icon takes the pixmap.
    QPainter painter(&glyph);
    painter.fillRect(ChatBarColorBar, m_fontColor);
    painter.end();
    SpeedButton1->setIcon(QIcon(glyph));
}

void TForm14::SpeedButton3Click()
{
    // The colour comes from the list's palette, so it follows the desktop's text colour, whatever
    // the variable is called.
    const QColor black = ListBox1->palette().color(QPalette::Text);
    m_fontColor = black;
    ShowFontColor();
    const int size = FontSize;
    applyFormat(
        [size, black](QTextCharFormat& f) {
            // Each property is set to its plain value explicitly, because a property left out of a
            // merged format would keep what the text had before.
            f.setFontPointSize(size);
            f.setFontWeight(QFont::Normal);
            f.setFontItalic(false);
            f.setFontUnderline(false);
            f.setForeground(black);
        },
        false);
}

void TForm14::ComboBox1Change()
{
    const int size = ComboBox1->currentText().toInt();
    // Text that is not a number converts to 0 and is ignored, as a point size has to be positive.
    if (size > 0)
        applyFormat([size](QTextCharFormat& f) { f.setFontPointSize(size); }, false);
    memo3->setFocus();
}

void TForm14::StyleButtonClick(QToolButton* button)
{
    // The clicked signal comes after the button has toggled, so this is already the new state.
    const bool on = button->isChecked();
    applyFormat(
        [this, button, on](QTextCharFormat& f) {
            if (button == SpeedButton5)
                f.setFontWeight(on ? QFont::Bold : QFont::Normal);
            else if (button == SpeedButton6)
                f.setFontItalic(on);
            else
                f.setFontUnderline(on);
        },
        true);
}

void TForm14::memo3Change()
{
    // Any character counts, also a space, since the text is not trimmed.
    Button1->setEnabled(!memo3->toPlainText().isEmpty());
}

void TForm14::memo3SelectionChange()
{
    const QTextCursor cursor = memo3->textCursor();
    if (cursor.selectedText().trimmed().isEmpty())
        return;
    const bool some = cursor.hasSelection();
    for (QAction* a : {Cut2, Copy2})
        a->setEnabled(some);
    UpdatingToolbar = true;
    const QTextCharFormat f = cursor.charFormat();
    const platform::RtfFormat rf = platform::FromCharFormat(f, FontSize);
    const int at = ComboBox1->findText(QString::number(rf.points));
    if (at >= 0)
        ComboBox1->setCurrentIndex(at);
    // setChecked does not emit clicked, so showing the format of the selection does not run
    // StyleButtonClick and alter the text.
    SpeedButton5->setChecked(rf.bold);
    SpeedButton6->setChecked(rf.italic);
    SpeedButton7->setChecked(rf.underline);
    UpdatingToolbar = false;
}

void TForm14::Memo2SelectionChange()
{
    const bool some = Memo2->textCursor().hasSelection();
    Copy2->setEnabled(some);
    // The transcript is read-only, so its selection can be copied but not cut.
    Cut2->setEnabled(false);
}

void TForm14::CopyClick()
{
    // If both boxes have a selection, the one in memo3 is copied last and is what remains on the
    // clipboard.
    if (Memo2->textCursor().hasSelection())
        Memo2->copy();
    if (memo3->textCursor().hasSelection())
        memo3->copy();
}

void TForm14::UpdatePasteItems()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // The clipboard may offer no data object at all. Otherwise plain text or RTF under either of
    // its two type names is enough.
    const bool can = data
        && (data->hasText() || data->hasFormat(QLatin1String(platform::RtfMimeType))
            || data->hasFormat(QLatin1String(platform::RtfMimeTypeAlt)));
    Paste2->setEnabled(can);
}

// ---- menus ----

void TForm14::saveTo(const QString& path)
{
    // The whole transcript is written each time, so the file mirrors Memo2: lines trimmed or
    // cleared there are gone from the file after the next save.
    orvik::WriteFileAtomically(path, Memo2->StreamOut());
}

void TForm14::SaveLog()
{
    if (!LogFile.isEmpty())
        saveTo(LogFile);
}

void TForm14::Save1Click()
{
    // Once a file is chosen, the textChanged handler keeps it current, and there is nothing left
    // to save by hand.
    if (!LogFile.isEmpty())
        return;
    const QString path = askSavePath(this, QStringLiteral("*.rtf"));
    if (path.isEmpty())
        return;
    LogFile = path;
    SaveLog();
}

void TForm14::SaveAs1Click()
{
    const QString path = askSavePath(this, LogFile);
    if (path.isEmpty())
        return;
    // Logging moves to the new file from here on; the former one keeps its last written content.
    LogFile = path;
    SaveLog();
}

void TForm14::Clear1Click()
{
    // This counts as a change of the transcript, so an active log file is rewritten as well.
    Memo2->clear();
}

void TForm14::Sound1Click()
{
    // Qt has already toggled the check mark when the action triggers. The value is stored for
    // FormShow, which reads it when a later window opens.
    orvik::IniFile(ChannelsIniPath()).writeBool(QStringLiteral("Settings"), QStringLiteral("ChatSound"), Sound1->isChecked());
}

void TForm14::RepeatText1Click()
{
    if (LastSentRtf.isEmpty())
        return;
    // The last text replaces any draft in the input box. The third argument directs AppendRtf to
    // memo3, so the text can still be edited and goes out only when the user sends it.
    memo3->clear();
    AppendRtf(this, LastSentRtf, memo3);
}

} // namespace hubdesk

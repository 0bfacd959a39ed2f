/*
 * Runs one player's chess window and carries the game over a line connection to the main client.
 * The first show reads the settings and connects; after that, host lines and board events do the
 * work. A legal local move is sent to the opponent, and an opponent's move is applied through the
 * same board under a flag that keeps it from being sent back. The command line settles the roles:
 * "/c" marks the invited side, and "/s" puts the own name on White's panel. OpponentName decides
 * whose lines count, and panel 2 only informs: no decision reads it.
 */
#include "unit1.h"

#include "boardview.h"

#include "ansi.h"
#include "folders.h"
#include "inifile.h"
#include "linesocket.h"
#include "messagebox.h"
#include "windowhelpers.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

namespace chess {

namespace {

// Shared by the whole process and read when a window is first shown, so a later change does not
// move an open connection.
quint16 hostPort = 8090;

// Marks the menu entries that stand for a buddy.
constexpr int InviteTag = 55000;
constexpr char MoveMarker = char(0xFB);
const QByteArray PluginMsgTag = "<plugin.msg>";
const QString YourMove = QStringLiteral("Your Move");
const QString CheckPrefix = QStringLiteral("[CHECK] ");

QByteArray Wire(const QString& text)
{
    return orvik::Ansi::encode(text);
}

QString Text(const QByteArray& bytes)
{
    return orvik::Ansi::decode(bytes);
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The name after the first ">" of a presence line, trimmed.
QString NameAfterTag(const QByteArray& line)
{
    // Without a ">" indexOf gives -1, and mid(0) then takes the whole line.
    return Text(line.mid(line.indexOf('>') + 1)).trimmed();
}

// The first word after the tag: who sent a plug-in line.
QString SenderOf(const QByteArray& line)
{
    // "<plugin.msg>bob orvikchess ready" gives "bob", and "<command.error>SendPluginMsg bob" gives
    // "SendPluginMsg". A name containing a blank would be cut at it.
    const QByteArray rest = line.mid(line.indexOf('>') + 1).trimmed();
    const qsizetype space = rest.indexOf(' ');
    return Text(space < 0 ? rest : rest.left(space)).trimmed();
}

} // namespace

quint16 PluginHostPort()
{
    return hostPort;
}

void SetPluginHostPort(quint16 port)
{
    hostPort = port;
}

// --- TFlash ---

TFlash::TFlash(QWidget* window)
    : QObject(window), m_window(window), m_timer(new QTimer(this))
{
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, [this] {
        platform::FlashWindow(m_window);
        emit OnFlash();
    });
}

bool TFlash::Enabled() const
{
    return m_timer->isActive();
}

void TFlash::SetEnabled(bool on)
{
    // Starting a running QTimer begins its interval anew, so a repeated switch-on must not reach
    // it.
    if (on == Enabled())
        return;
    if (on)
        m_timer->start();
    else
        m_timer->stop();
}

int TFlash::Interval() const
{
    return m_timer->interval();
}

void TFlash::SetInterval(int ms)
{
    m_timer->setInterval(ms);
}

// --- TForm1 ---

TForm1::TForm1(const QString& firstParameter, QWidget* parent)
    : QMainWindow(parent), m_parameter(firstParameter)
{
    setWindowTitle(ChessCaption);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(QStringLiteral("MS Sans Serif")));

    auto* client = new QWidget(this);
    client->setFixedSize(461, 452);
    setCentralWidget(client);

    ChessBrd1 = new ChessBoardView(client);
    ChessBrd1->SetSizeOfBorder(10);
    // Eight squares of 49 and two borders of 10 make the 412 set below; the three values have to
    // change together.
    ChessBrd1->SetSizeOfSquare(49);
    ChessBrd1->setGeometry(24, 16, 412, 412);
    QFont coords(QStringLiteral("Arial"));
    coords.setPixelSize(9);
    ChessBrd1->SetCoordFont(coords);
    ChessBrd1->SetAnimateMoves(true);
    ChessBrd1->SetAnimationDelay(0);
    // The computer never plays in this window.
    TChessBrd& board = ChessBrd1->Board();
    board.SetComputerPlaysWhite(false);
    board.SetComputerPlaysBlack(false);
    board.SetCustomEngine(false);
    board.SetSearchDepth(1);
    // Off until the host's lines or the command line provide an opponent.
    ChessBrd1->setEnabled(false);
    // Asked when a piece is dropped, so an enabled board still refuses moves out of turn and moves
    // of the other colour.
    ChessBrd1->SetDropRule([this](Square from, Square to) { return LocalMayDrop(from, to); });
    connect(&board, &TChessBrd::OnLegalMove, this, &TForm1::ChessBrd1LegalMove);
    connect(&board, &TChessBrd::OnCheck, this, &TForm1::ChessBrd1Check);
    connect(&board, &TChessBrd::OnMate, this, &TForm1::ChessBrd1Mate);

    for (int i = 0; i < 3; ++i) {
        Panels[i] = new QLabel(this);
        Panels[i]->setAlignment(Qt::AlignCenter);
        // The panels show names that come from other users. A label's automatic format would
        // render markup in them.
        Panels[i]->setTextFormat(Qt::PlainText);
        Panels[i]->setMinimumWidth(100);
        if (i < 2)
            Panels[i]->setFixedWidth(100);
        // The third panel has the stretch factor and takes the width the two fixed ones leave.
        statusBar()->addWidget(Panels[i], i == 2 ? 1 : 0);
    }
    statusBar()->setSizeGripEnabled(false);
    SetPanel(2, QStringLiteral("Invite opponent from the menu above."));

    Game1 = menuBar()->addMenu(QStringLiteral("&Game"));
    New1 = Game1->addAction(QStringLiteral("&New Game"), this, &TForm1::New1Click);
    Game1->addSeparator();
    About1 = Game1->addAction(QStringLiteral("&About"), this, &TForm1::About1Click);
    Game1->addSeparator();
    Exit1 = Game1->addAction(QStringLiteral("E&xit"), this, &TForm1::Exit1Click);
    Invite1 = menuBar()->addMenu(QStringLiteral("&Invite"));
    Invite1->setEnabled(false);
    // One handler on the menu serves entries that come and go with the buddies' presence.
    connect(Invite1, &QMenu::triggered, this, [this](QAction* item) {
        if (item->data().toInt() == InviteTag)
            InviteOpponentClick(item);
    });

    TextClient1 = new platform::LineClient(this);
    // The host's own line limit, so no long line from a buddy can cut the window off.
    TextClient1->setBufferSize(4096);
    TextClient1->setConnectTimeoutMs(10000);
    connect(TextClient1, &platform::LineClient::connected, this, &TForm1::TextClient1Connect);
    connect(TextClient1, &platform::LineClient::lineReceived, this,
            [this](platform::LineSocket*, const QByteArray& line) { TextClient1LineReceived(line); });
    // A failed and a timed-out attempt share one text; losing an established connection has its
    // own.
    connect(TextClient1, &platform::LineClient::connectFailed, this, [this] { ConnectionDown(NotConnectedText); });
    connect(TextClient1, &platform::LineClient::timedOut, this, [this] { ConnectionDown(NotConnectedText); });
    connect(TextClient1, &platform::LineClient::disconnected, this, [this] { ConnectionDown(ConnectionLostText); });

    Flash1 = new TFlash(this);
    Flash1->SetInterval(500);
    connect(Flash1, &TFlash::OnFlash, this, &TForm1::Flash1Flash);
    Timer2 = new QTimer(this);
    Timer2->setInterval(500);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
    // Runs as long as the window exists and is cheap when nothing flashes.
    Timer2->start();

    statusBar()->setFixedHeight(19);
    adjustSize();
    setFixedSize(sizeHint());
}

TForm1::~TForm1() = default;

QString TForm1::Panel(int index) const
{
    // An index outside 0 to 2 gives an empty text here, while SetPanel does not check and needs a
    // valid one.
    return index >= 0 && index < 3 ? Panels[index]->text() : QString();
}

void TForm1::SetPanel(int index, const QString& text)
{
    Panels[index]->setText(text);
}

QStringList TForm1::InviteNames() const
{
    QStringList names;
    // The tool tip holds the bare name; the entry's text has an "&" in front.
    for (QAction* item : Invite1->actions())
        names << item->toolTip();
    return names;
}

QAction* TForm1::InviteItem(const QString& name) const
{
    for (QAction* item : Invite1->actions())
        if (SameName(item->toolTip(), name))
            return item;
    return nullptr;
}

bool TForm1::IsInvitee() const
{
    // A plain search, so "/c" counts wherever it stands in the parameter.
    return m_parameter.contains(QLatin1String("/c"));
}

// --- start and connection ---

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window is shown again after being hidden, and that must neither move it nor connect a
    // second time.
    if (m_shown)
        return;
    m_shown = true;
    // Centred on the screen.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TForm1::ReadPluginKey()
{
    PluginKey = orvik::IniFile(orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("plugin.inf")))
                    .readString(QStringLiteral("Orvik.Plugin"), QStringLiteral("PIDKey"));
}

void TForm1::ReadLoginName()
{
    OwnLogin = orvik::IniFile(QStringLiteral("hubdesk.ini"))
                   .readString(QStringLiteral("Main"), QStringLiteral("UserLoginName"), QStringLiteral("Unknown"));
}

void TForm1::FormShow()
{
    const QString address = orvik::IniFile(QStringLiteral("hubdesk.ini"))
                                .readString(QStringLiteral("Main"), QStringLiteral("localAddress"),
                                            QStringLiteral("127.0.0.1"))
                                .left(255);
    // Both are read before connecting, because the handler of the connection sends the key and
    // shows the name.
    ReadPluginKey();
    ReadLoginName();
    // The host takes "register" only from its own local address, so connect to that.
    TextClient1->connectToHost(address, PluginHostPort());
}

void TForm1::ConnectionDown(const QString& text)
{
    ChessBrd1->setEnabled(false);
    Invite1->setEnabled(false);
    SetPanel(2, text);
}

void TForm1::SendServerLine(const QByteArray& line)
{
    TextClient1->writeLine(line);
}

QByteArray TForm1::PluginMessage(const QByteArray& data) const
{
    // For bob and the key OrvikChess, "ready" becomes "SendPluginMsg bob OrvikChess ready".
    return "SendPluginMsg " + Wire(OpponentName) + ' ' + Wire(PluginKey) + ' ' + data;
}

void TForm1::TextClient1Connect()
{
    // Registration goes out first; the "ready" an invitee sends from UpdatePlayerPanels comes
    // after both lines.
    SendServerLine("register " + Wire(PluginKey));
    SendServerLine("getonlinelist");
    UpdatePlayerPanels();
}

void TForm1::UpdatePlayerPanels()
{
    // "/sender:" contains "/s" too, so an invitee gets the own name on White's panel for a moment,
    // until the lines below overwrite both panels.
    if (m_parameter.contains(QLatin1String("/s")))
        SetPanel(0, OwnLogin + QStringLiteral(" (w)"));
    else
        SetPanel(1, OwnLogin + QStringLiteral(" (b)"));
    if (!IsInvitee())
        return;
    const QString marker = QStringLiteral("/sender:");
    const qsizetype at = m_parameter.indexOf(marker);
    // Everything after the marker is the name, so it has to come last: in "/ext /c /sender:bob"
    // the marker is at 8 and the name starts at 16.
    OpponentName = at < 0 ? QString() : m_parameter.mid(at + marker.size()).trimmed();
    ChessBrd1->SetWhiteOnTop(true);
    SetPanel(0, OpponentName + QStringLiteral(" (w)"));
    SetPanel(1, OwnLogin + QStringLiteral(" (b)"));
    SetPanel(2, OpponentName + QStringLiteral(" moves first."));
    if (OpponentName.isEmpty())
        return;
    // This also runs for each new game, and a new game must not enable the board after the
    // connection was lost.
    ChessBrd1->setEnabled(TextClient1->isConnected());
    SendServerLine(PluginMessage("ready"));
}

// --- the lines of the host ---

bool TForm1::FromOpponent(const QString& sender) const
{
    return !OpponentName.isEmpty() && SameName(sender, OpponentName);
}

void TForm1::TextClient1LineReceived(const QByteArray& line)
{
    if (line.startsWith("<away>")) {
        if (IsInvitee())
            return;
        // Taken off the menu and then deleted, since removeAction alone does not free the entry.
        if (QAction* item = InviteItem(NameAfterTag(line))) {
            Invite1->removeAction(item);
            delete item;
        }
        return;
    }
    if (line.startsWith("<online>") || line.startsWith("<notaway>")) {
        if (IsInvitee())
            return;
        Invite1->setEnabled(true);
        const QString name = NameAfterTag(line);
        // The own name and a name already listed add nothing, so a buddy has one entry however
        // often presence is reported.
        if (name.isEmpty() || InviteItem(name) || SameName(name, OwnLogin))
            return;
        QAction* item = Invite1->addAction(QStringLiteral("&") + name);
        item->setToolTip(name);
        item->setData(InviteTag);
        return;
    }
    if (line.startsWith("<offline>")) {
        // sizeof counts the closing zero, hence the minus one. The name is not trimmed here,
        // unlike the other presence lines.
        const QString name = Text(line.mid(int(sizeof("<offline>")) - 1));
        const QList<QAction*> items = Invite1->actions();
        for (qsizetype i = items.size() - 1; i >= 0; --i) {
            if (SameName(items[i]->toolTip(), name)) {
                Invite1->removeAction(items[i]);
                delete items[i];
                break;
            }
        }
        return;
    }
    const bool pluginMsg = line.startsWith(PluginMsgTag);
    const QString sender = SenderOf(line);
    // The tests from here on look for words anywhere in the line, so their order decides: a line
    // with " ready" ends here even if it also holds a move marker.
    if (line.contains(" ready")) {
        // Only the buddy this window invited may start the game, and only an inviter waits.
        if (!pluginMsg || IsInvitee() || m_invited.isEmpty() || !SameName(sender, m_invited))
            return;
        // Takes the sender's own spelling, which later messages then use.
        OpponentName = sender;
        SetPanel(1, OpponentName + QStringLiteral(" (b)"));
        SetPanel(2, YourMove);
        ChessBrd1->setEnabled(true);
        return;
    }
    if (line.contains(MoveMarker)) {
        if (pluginMsg && FromOpponent(sender))
            OpponentMove(line);
        return;
    }
    if (line.startsWith("<plugin.reject>")) {
        if (!FromOpponent(sender))
            return;
        SetPanel(2, QStringLiteral("Sorry, player declined to play."));
        ChessBrd1->setEnabled(false);
        return;
    }
    if (line.contains(" newgame")) {
        if (pluginMsg && FromOpponent(sender))
            NewGame(false);
        return;
    }
    // The host may write the key in lower case, so case is ignored.
    if (line.startsWith("<plugin.close>") && Text(line).contains(PluginKey, Qt::CaseInsensitive)) {
        if (!FromOpponent(sender))
            return;
        SetPanel(1, QString());
        SetPanel(2, QStringLiteral("remote player disconnected from game."));
        ChessBrd1->setEnabled(false);
    }
}

void TForm1::OpponentMove(const QByteArray& line)
{
    // "13,29" gives two parts and goes on; "13" gives one and "13,29,1" three, and both are
    // dropped.
    const QList<QByteArray> parts = line.mid(line.indexOf(MoveMarker) + 1).split(',');
    if (parts.size() != 2)
        return;
    bool fromOk = false, toOk = false;
    const int from = parts[0].toInt(&fromOk), to = parts[1].toInt(&toOk);
    if (!fromOk || !toOk)
        return;
    TChessBrd& board = ChessBrd1->Board();
    // Only on the opponent's turn: a move for the local colour would make the boards differ.
    if (board.WhiteToMove() == LocalPlaysWhite())
        return;
    // The board reports the move while ApplyRemoteMove is still running. The flag has to be up for
    // exactly that time, or the move would be sent back to the opponent.
    m_opponentMoving = true;
    const bool made = board.ApplyRemoteMove(ToSquare(from), ToSquare(to));
    m_opponentMoving = false;
    if (made && (isMinimized() || WindowInactive))
        Flash1->SetEnabled(true);
}

// --- the board's events ---

bool TForm1::LocalMayDrop(Square from, Square) const
{
    const TChessBrd& board = ChessBrd1->Board();
    const int own = LocalPlaysWhite() ? 1 : 0;
    // All three must hold: an opponent, the local turn, and a piece of the own colour, which
    // PieceColour gives as 1 for White and 0 for Black.
    return !OpponentName.isEmpty() && board.WhiteToMove() == LocalPlaysWhite() && board.PieceColour(from) == own;
}

void TForm1::ChessBrd1LegalMove(Square from, Square to)
{
    // Whose move it was is decided by where it came from, never by the status text.
    if (m_opponentMoving) {
        SetPanel(2, YourMove);
        return;
    }
    SendServerLine(PluginMessage(MoveData(from, to)));
    SetPanel(2, QStringLiteral("Waiting for ") + OpponentName + QStringLiteral(" to move..."));
}

void TForm1::ChessBrd1Check(Square, Square)
{
    // Adds to the text ChessBrd1LegalMove has just set, so the check has to be reported after the
    // move. The next text drops the mark.
    SetPanel(2, CheckPrefix + Panel(2));
}

void TForm1::ChessBrd1Mate(Square, Square)
{
    // The box waits until the move is complete; a new game started meanwhile is left alone.
    const quint64 game = m_game;
    QTimer::singleShot(0, this, [this, game] {
        platform::MessageBox(QStringLiteral("\rCheckmate!"), ChessTitle, platform::BoxKind::Information,
                             platform::BoxButtons::Ok, this);
        if (game == m_game && m_parameter.contains(QLatin1String("/s")))
            New1Click();
    });
}

// --- menus ---

void TForm1::NewBoard()
{
    ++m_game;
    ChessBrd1->Board().ResetAndPaint();
    // A text that matches no square: all 64 are drawn again.
    ChessBrd1->RedrawChanged(QString());
}

void TForm1::NewGame(bool announce)
{
    NewBoard();
    // For an invitee this also sends "ready", which is how it answers the opponent's new game.
    UpdatePlayerPanels();
    if (announce)
        SendServerLine(PluginMessage("newgame"));
}

void TForm1::New1Click()
{
    NewGame(true);
}

void TForm1::InviteOpponentClick(QAction* item)
{
    NewBoard();
    UpdatePlayerPanels();
    // Set after UpdatePlayerPanels, which on an invited window takes OpponentName from the command
    // line again.
    OpponentName = item->toolTip();
    m_invited = OpponentName;
    // Nothing is played before the invited buddy is ready: a move made now would reach no board.
    ChessBrd1->setEnabled(false);
    SetPanel(2, QStringLiteral("Inviting ") + OpponentName + QStringLiteral(", Waiting for reply..."));
    SendServerLine("pluginStart " + Wire(OpponentName) + ' ' + Wire(PluginKey));
}

void TForm1::About1Click()
{
    const QString version = orvik::IniFile(orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("plugin.inf")))
                                .readString(QStringLiteral("Orvik.Plugin"), QStringLiteral("version"));
    platform::MessageBox(QStringLiteral("Chess Plugin for Orvik\u00A9\rVersion: ") + version, ChessTitle,
                         platform::BoxKind::Information, platform::BoxButtons::Ok, this);
}

void TForm1::Exit1Click()
{
    close();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // A refused close leaves the window in use, so the connection has to stay.
    if (!event->isAccepted())
        return;
    Flash1->SetEnabled(false);
    TextClient1->close();
    emit closed();
}

// --- flashing ---

void TForm1::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow()) {
        Flash1->SetEnabled(false);
        WindowInactive = false;
    } else {
        WindowInactive = true;
    }
}

void TForm1::Flash1Flash()
{
    // Corrects the flag at each flash if the window is active after all; Timer2Timer then ends the
    // flashing.
    if (QApplication::activeWindow() == this)
        WindowInactive = false;
}

void TForm1::Timer2Timer()
{
    if (!WindowInactive && Flash1->Enabled())
        Flash1->SetEnabled(false);
}

} // namespace chess

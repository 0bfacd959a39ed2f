/*
 * Drives the chess window from both of its ends: a scripted line server plays the main client, and
 * synthetic mouse events play the local user. Most window tests start through open(), which points
 * the global host port at the server, shows the window and takes its first lines. After that they
 * alternate between sending host lines, dragging pieces and comparing what the window wrote with
 * its panels and board. Taking the recorded lines empties the record, so each comparison covers
 * just the lines since the previous take. Message boxes have to be scripted before the step that
 * raises them.
 */
#include "boardview.h"
#include "chesstestutil.h"
#include "entry.h"
#include "unit1.h"

#include "linesocket.h"
#include "printers.h"
#include "rendezvous.h"
#include "scriptedboxes.h"
#include "suitedirs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace chess;
using chesstest::Sq;
using chesstest::WaitFor;
using platform::BoxButtons;
using platform::BoxKind;
using platform::BoxResult;

namespace {

const QString Initial = QString::fromLatin1(InitialPlacement);

// Builds a move's data with the same MoveData the window uses, so these tests follow a change of
// format. The bytes spelled out in MovesGoOutAsTheyAreMadeAndComeInOnTheOpponentsTurn are what
// pins the format itself.
QByteArray Move(const char* from, const char* to)
{
    return MoveData(Sq(from), Sq(to));
}

// The main client's plug-in host as the window sees it: a line server on loopback that
// records what the window writes and sends what the test scripts.
class ScriptedHost {
public:
    ScriptedHost()
    {
        m_server.setBufferSize(4096);
        // Keeps the connection that arrived last; send() and connected() work on that one.
        QObject::connect(&m_server, &platform::LineServer::newConnection,
                         [this](platform::LineSocket* s) { m_connection = s; });
        QObject::connect(&m_server, &platform::LineServer::lineReceived,
                         [this](platform::LineSocket*, const QByteArray& line) { m_lines << line; });
        // EXPECT rather than ASSERT, because a failing ASSERT returns and a constructor cannot
        // hold it.
        EXPECT_TRUE(m_server.listen("127.0.0.1"));
    }
    quint16 port() const { return m_server.port(); }
    // The guarded pointer turns null when the socket object is deleted, so both the pointer and
    // the open state are asked.
    bool connected() const { return m_connection && m_connection->isOpen(); }
    void send(const QByteArray& line)
    {
        // A failing ASSERT leaves this function but not the calling test, which goes on without
        // the line having been sent.
        ASSERT_TRUE(connected());
        m_connection->writeLine(line);
        // The window reads it before the test looks.
        QTest::qWait(30);
    }
    void drop() { m_server.close(); }
    // Every line the window has written so far, taken.
    QList<QByteArray> take()
    {
        // The event loop has to run here, or lines still on their way over the socket would turn
        // up in the next take.
        QTest::qWait(30);
        // Leaves an empty list behind, so a line is reported once and the next take starts from
        // nothing.
        return std::exchange(m_lines, {});
    }
    // Waits for at least that many lines. Surplus ones are not noticed here but by the caller that
    // compares the taken list.
    bool waitForLines(int count) { return WaitFor([&] { return m_lines.size() >= count; }); }

private:
    platform::LineServer m_server;
    QPointer<platform::LineSocket> m_connection;
    QList<QByteArray> m_lines;
};

// Holds one window and its host per test. The login name is ann and the key is OrvikChess unless a
// test rewrites the files before it opens the window.
class ChessWindowTest : public ::testing::Test {
protected:
    SuiteDirs dirs;
    platform::ScriptedBoxes boxes;
    std::unique_ptr<ScriptedHost> host = std::make_unique<ScriptedHost>();
    // Declared last, so it is destroyed before the host, the boxes and the directories it works
    // with.
    std::unique_ptr<TForm1> form;

    void SetUp() override
    {
        // Written before any window exists, since the window reads its login name and address when
        // it is first shown.
        dirs.writeWindowsFile("hubdesk.ini", "[Main]\r\nUserLoginName=ann\r\nlocalAddress=127.0.0.1\r\n");
        dirs.writeProgramFile("plugin.inf", "[Orvik.Plugin]\r\nPIDKey=OrvikChess\r\nversion=2.5\r\n");
    }
    void TearDown() override
    {
        // The window goes first, while the host it is connected to still stands.
        form.reset();
        // The port is a process-wide variable and would otherwise carry this test's port into the
        // next one.
        SetPluginHostPort(8090);
    }

    // The window started with that parameter, connected, its first lines taken.
    QList<QByteArray> open(const QString& parameter, int firstLines = 2)
    {
        // Has to come before show(), because the first show reads the port and connects.
        SetPluginHostPort(host->port());
        form = std::make_unique<TForm1>(parameter);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Two lines are the least a connected window writes: "register" and "getonlinelist". An
        // invitee with a sender adds "ready" as a third, and its tests pass 3.
        EXPECT_TRUE(host->waitForLines(firstLines));
        return host->take();
    }

    // This and the helpers below dereference the form, so they are usable only after a window has
    // been created.
    ChessBoardView& view() const { return *form->ChessBrd1; }
    TChessBrd& board() const { return form->ChessBrd1->Board(); }
    QStringList panels() const { return {form->Panel(0), form->Panel(1), form->Panel(2)}; }

    // Ann invites bob, and bob's chess is ready.
    void startGameWithBob()
    {
        open(QStringLiteral("/ext /s"));
        // Bob must be online first: InviteItem finds nobody otherwise, and the click handler reads
        // the item it is given.
        host->send("<online>bob");
        form->InviteOpponentClick(form->InviteItem("bob"));
        host->send("<plugin.msg>bob orvikchess ready");
        // The reply has to have enabled the board by now, or the drags of the calling test would
        // move nothing.
        ASSERT_EQ(form->Panel(2), "Your Move");
        ASSERT_TRUE(view().isEnabled());
        // Drops the "pluginStart" line, so that a test sees only what it causes itself.
        host->take();
    }

    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons)
    {
        // The left button is the one that changed in every event, while buttons tells what is held
        // down afterwards: the left one on press and move, none on release.
        QMouseEvent event(type, at, view().mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        // sendEvent delivers at once, so the view has handled the event when this returns and no
        // waiting is needed.
        QApplication::sendEvent(&view(), &event);
    }
    void lift(const char* from, const char* over)
    {
        // The view is asked where a square lies, so the same square names also work on the
        // invitee's turned board.
        const QPoint a = view().SquareRect(Sq(from)).center(), b = view().SquareRect(Sq(over)).center();
        mouse(QEvent::MouseButtonPress, a, Qt::LeftButton);
        // A stop halfway makes the view see the piece on its way before it arrives over the
        // target.
        mouse(QEvent::MouseMove, (a + b) / 2, Qt::LeftButton);
        mouse(QEvent::MouseMove, b, Qt::LeftButton);
    }
    void releaseOn(const char* to)
    {
        // Apart from lift(), so that a test can let something happen while the piece is still in
        // the air.
        mouse(QEvent::MouseButtonRelease, view().SquareRect(Sq(to)).center(), Qt::NoButton);
    }
    void drag(const char* from, const char* to)
    {
        lift(from, to);
        releaseOn(to);
    }
};

// Goes through the three answers of DecideStart without opening a chess window. Each inner block
// has its own box script, so an expected box of one start cannot stand in for that of the next.
TEST(ChessStart, OnlyAPluginStartRunsAndOnlyOnce)
{
    {
        platform::ScriptedBoxes boxes;
        // The text is written out here, which pins the wording; the next block uses the constant
        // instead.
        boxes.expect(QStringLiteral("\rOrvik\u00A9 plugin extension file. Unable to execute externally."),
                     BoxKind::Error, BoxButtons::Ok, BoxResult::Ok);
        EXPECT_EQ(DecideStart(QString()), StartDecision::NotAPlugin);
    }
    {
        platform::ScriptedBoxes boxes;
        boxes.expect(ExternalStartError, BoxKind::Error, BoxButtons::Ok, BoxResult::Ok);
        // The test is case-sensitive.
        EXPECT_EQ(DecideStart(QStringLiteral("/EXT /s")), StartDecision::NotAPlugin);
    }
    // Nothing is expected from here on: neither a proper start nor one beside a running chess
    // shows a box.
    platform::ScriptedBoxes none;
    EXPECT_EQ(DecideStart(QStringLiteral("/ext /s")), StartDecision::Run);
    // "/ext" may stand anywhere in the parameter, even inside a longer word.
    EXPECT_EQ(DecideStart(QStringLiteral("x/exty")), StartDecision::Run);
    // Only an endpoint with this title is needed to look like a running chess. It lives to the end
    // of the test, so both starts below find it.
    platform::WindowEndpoint running(QStringLiteral("Chess for Orvik\u00A9"), platform::RankApplicationWindow);
    // A running chess ends a second start without a word, even a wrong one.
    EXPECT_EQ(DecideStart(QStringLiteral("/ext /s")), StartDecision::AlreadyRunning);
    // An empty parameter would bring up the error box if the running window were not looked for
    // first.
    EXPECT_EQ(DecideStart(QString()), StartDecision::AlreadyRunning);
}

TEST_F(ChessWindowTest, TheWindowAsItOpens)
{
    open(QStringLiteral("/ext /s"));
    // The caption ends in a different sign from the title that DecideStart searches for, so the
    // two texts are not interchangeable.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Chess for Orvik\u00AE"));
    EXPECT_EQ(form->centralWidget()->width(), 461);
    // The side of 412 is eight squares of 49 and two borders of 10: 392 + 20.
    EXPECT_EQ(view().geometry(), QRect(24, 16, 412, 412));
    EXPECT_EQ(view().SizeOfSquare(), 49);
    EXPECT_EQ(view().SizeOfBorder(), 10);
    EXPECT_EQ(view().CoordFont().pixelSize(), 9);
    // The board stays off until an invitation is answered or the window was itself invited.
    EXPECT_FALSE(view().isEnabled());
    EXPECT_FALSE(view().WhiteOnTop());
    EXPECT_FALSE(board().ComputerPlaysWhite());
    EXPECT_FALSE(board().ComputerPlaysBlack());
    EXPECT_FALSE(board().CustomEngine());
    EXPECT_EQ(board().Position(), Initial);
    QStringList game;
    // Separators have no text of their own, so they are written as "-" to check their places too.
    for (QAction* a : form->Game1->actions())
        game << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(game, (QStringList{"&New Game", "-", "&About", "-", "E&xit"}));
    EXPECT_FALSE(form->Invite1->isEnabled());
    EXPECT_TRUE(form->Invite1->actions().isEmpty());
    EXPECT_FALSE(form->Flash1->Enabled());
    EXPECT_EQ(form->Flash1->Interval(), 500);
}

TEST_F(ChessWindowTest, FirstLinesAndPanelsByCommandLine)
{
    // The parameter alone decides the roles. "/s" puts the own name on White's panel and its
    // absence puts it on Black's, while "/c" with a sender fills both panels, turns the board and
    // sends "ready" straight away.
    const struct {
        const char* parameter;
        QList<QByteArray> lines;
        QStringList panels;
        bool enabled;
        bool turned;
    } cases[] = {
        {"/ext /s", {"register OrvikChess", "getonlinelist"}, {"ann (w)", "", "Invite opponent from the menu above."},
         false, false},
        {"/ext", {"register OrvikChess", "getonlinelist"}, {"", "ann (b)", "Invite opponent from the menu above."},
         false, false},
        {"/ext /c /sender:bob",
         {"register OrvikChess", "getonlinelist", "SendPluginMsg bob OrvikChess ready"},
         {"bob (w)", "ann (b)", "bob moves first."},
         true, true},
    };
    for (const auto& c : cases) {
        // A fresh host for each case starts with no recorded lines; open() then replaces the
        // window of the case before.
        host = std::make_unique<ScriptedHost>();
        EXPECT_EQ(open(QString::fromLatin1(c.parameter), int(c.lines.size())), c.lines) << c.parameter;
        EXPECT_EQ(panels(), c.panels) << c.parameter;
        EXPECT_EQ(view().isEnabled(), c.enabled) << c.parameter;
        EXPECT_EQ(view().WhiteOnTop(), c.turned) << c.parameter;
        EXPECT_EQ(form->IsInvitee(), c.turned) << c.parameter;
    }
}

// An absent login name falls back to "Unknown", but an absent key stays empty and leaves "register
// " with its trailing blank.
TEST_F(ChessWindowTest, MissingSettingsGiveUnknownAndAnEmptyKey)
{
    dirs.writeWindowsFile("hubdesk.ini", "[Main]\r\n");
    dirs.writeProgramFile("plugin.inf", "");
    EXPECT_EQ(open(QStringLiteral("/ext /s")), (QList<QByteArray>{"register ", "getonlinelist"}));
    EXPECT_EQ(form->Panel(0), "Unknown (w)");
}

// The eight lines leave four names: " carl " is trimmed, "ANN" is the own name in other case,
// "Bob" repeats bob, and dave comes in through "<notaway>". The last two lines concern nobody and
// change nothing.
TEST_F(ChessWindowTest, InviteMenuFollowsPresence)
{
    open(QStringLiteral("/ext /s"));
    for (const char* line : {"<online>bob", "<online> carl ", "<online>ANN", "<online>Bob", "<notaway>dave",
                                  "<online>erin", "<listdone>", "<registered>orvikchess"})
        host->send(line);
    EXPECT_TRUE(form->Invite1->isEnabled());
    EXPECT_EQ(form->InviteNames(), (QStringList{"bob", "carl", "dave", "erin"}));
    // The text carries the menu's access mark, so the bare name is kept elsewhere in the item and
    // looked up there.
    EXPECT_EQ(form->InviteItem("carl")->text(), "&carl");
    // The menu's click handler acts only on entries that carry this number.
    EXPECT_EQ(form->InviteItem("carl")->data().toInt(), 55000);
    // Going away takes a buddy off the menu just as going offline does, and case is ignored.
    host->send("<away>CARL");
    host->send("<offline>dave");
    host->send("<offline> erin");  // not trimmed: no such item
    EXPECT_EQ(form->InviteNames(), (QStringList{"bob", "erin"}));
    EXPECT_TRUE(host->take().isEmpty());
}

// The menu is enabled before the name is looked at, so even a line that adds no entry switches it
// on.
TEST_F(ChessWindowTest, OwnNameAloneEnablesTheMenuWithoutAnItem)
{
    open(QStringLiteral("/ext /s"));
    host->send("<online>ann");
    EXPECT_TRUE(form->Invite1->isEnabled());
    EXPECT_TRUE(form->InviteNames().isEmpty());
}

// A window that was invited already has its opponent, so presence lines neither fill the menu nor
// disturb the panels, even when they name that opponent.
TEST_F(ChessWindowTest, TheInviteeIgnoresPresence)
{
    open(QStringLiteral("/ext /c /sender:bob"), 3);
    for (const char* line : {"<online>carl", "<notaway>dave", "<away>bob", "<offline>bob"})
        host->send(line);
    EXPECT_FALSE(form->Invite1->isEnabled());
    EXPECT_TRUE(form->InviteNames().isEmpty());
    EXPECT_EQ(form->Panel(2), "bob moves first.");
}

TEST_F(ChessWindowTest, InvitingAndTheReadyOfTheInvitedBuddy)
{
    open(QStringLiteral("/ext /s"));
    host->send("<online>bob");
    host->send("<online>carl");
    form->InviteOpponentClick(form->InviteItem("bob"));
    EXPECT_EQ(host->take(), (QList<QByteArray>{"pluginStart bob OrvikChess"}));
    EXPECT_EQ(form->Panel(2), "Inviting bob, Waiting for reply...");
    // The name is set with the invitation, before any reply. That is what lets a refusal from bob
    // be recognised as the opponent's.
    EXPECT_EQ(form->OpponentName, "bob");
    EXPECT_FALSE(view().isEnabled());
    // Someone else's "ready" starts nothing.
    host->send("<plugin.msg>carl orvikchess ready");
    EXPECT_EQ(form->Panel(2), "Inviting bob, Waiting for reply...");
    EXPECT_FALSE(view().isEnabled());
    // Case does not matter for the match, but the panel then shows the name as the sender spelled
    // it.
    host->send("<plugin.msg>BOB orvikchess ready");
    EXPECT_EQ(panels(), (QStringList{"ann (w)", "BOB (b)", "Your Move"}));
    EXPECT_TRUE(view().isEnabled());
    // The inviter answers "ready" with nothing; its next line is its first move.
    EXPECT_TRUE(host->take().isEmpty());
}

// Only a window that sent an invitation waits for "ready". Here the line would otherwise give the
// invitee the first move and the text "Your Move".
TEST_F(ChessWindowTest, TheInviteeTakesNoReady)
{
    open(QStringLiteral("/ext /c /sender:bob"), 3);
    host->send("<plugin.msg>bob orvikchess ready");
    EXPECT_EQ(panels(), (QStringList{"bob (w)", "ann (b)", "bob moves first."}));
}

TEST_F(ChessWindowTest, MovesGoOutAsTheyAreMadeAndComeInOnTheOpponentsTurn)
{
    startGameWithBob();
    drag("e2", "e4");
    // Squares count from 1 at a8, row by row towards a1. So e2 is six full rows plus five, 53, and
    // e4 is four full rows plus five, 37.
    EXPECT_EQ(host->take(), (QList<QByteArray>{QByteArray("SendPluginMsg bob OrvikChess ") + char(0xFB) + "53,37"}));
    EXPECT_EQ(form->Panel(2), "Waiting for bob to move...");
    // The host sends the key in lower case, and the move is still taken.
    host->send("<plugin.msg>bob orvikchess " + Move("e7", "e5"));
    EXPECT_EQ(board().SquareContent(Sq("e5")), 'p');
    EXPECT_EQ(form->Panel(2), "Your Move");
    // The opponent's move goes nowhere.
    EXPECT_TRUE(host->take().isEmpty());
    EXPECT_TRUE(board().WhiteToMove());
}

TEST_F(ChessWindowTest, CheckIsShownAndTheReplyStillSent)
{
    startGameWithBob();
    drag("d2", "d4");
    host->send("<plugin.msg>bob orvikchess " + Move("e7", "e6"));
    drag("g1", "f3");
    // The pawn's move to d4 opened d2, so the bishop on b4 now attacks the king on e1 through c3
    // and d2.
    host->send("<plugin.msg>bob orvikchess " + Move("f8", "b4"));
    EXPECT_EQ(form->Panel(2), "[CHECK] Your Move");
    host->take();
    // Blocks the diagonal, which makes it a legal answer to the check. It also clears c2 for the
    // queen's way to a4 below.
    drag("c2", "c3");
    EXPECT_EQ(host->take(), (QList<QByteArray>{"SendPluginMsg bob OrvikChess " + Move("c2", "c3")}));
    EXPECT_EQ(form->Panel(2), "Waiting for bob to move...");
    // Giving check on the own move marks the waiting text.
    host->send("<plugin.msg>bob orvikchess " + Move("d7", "d6"));
    // Black's d-pawn has left d7, so from a4 the queen reaches the king on e8 through b5, c6 and
    // d7.
    drag("d1", "a4");
    EXPECT_EQ(form->Panel(2), "[CHECK] Waiting for bob to move...");
}

TEST_F(ChessWindowTest, MateShowsTheBoxAndTheStarterBeginsANewGame)
{
    startGameWithBob();
    // Scripted before the first move, because the box comes up by itself once the fourth half-move
    // has mated.
    boxes.expect(QStringLiteral("\rCheckmate!"), BoxKind::Information, BoxButtons::Ok, BoxResult::Ok);
    drag("f2", "f3");
    host->send("<plugin.msg>bob orvikchess " + Move("e7", "e5"));
    drag("g2", "g4");
    host->send("<plugin.msg>bob orvikchess " + Move("d8", "h4"));
    // The box is raised from the event loop after the move has been handled, so it has to be
    // waited for.
    ASSERT_TRUE(WaitFor([&] { return boxes.pending() == 0; }));
    // The new game begins only after the box has been answered, so the loop gets a little more
    // time.
    QTest::qWait(20);
    EXPECT_EQ(board().Position(), Initial);
    const QList<QByteArray> lines = host->take();
    ASSERT_FALSE(lines.isEmpty());
    // The record also holds ann's two moves, so only its last line is compared.
    EXPECT_EQ(lines.last(), "SendPluginMsg bob OrvikChess newgame");
}

TEST_F(ChessWindowTest, AMatedInviteeWithoutStartSwitchKeepsTheBoard)
{
    // The invitee's "/sender:" holds "/s", so it starts a new game too; "/ext /c" alone does not.
    const struct {
        const char* parameter;
        bool newGame;
    } cases[] = {{"/ext /c /sender:bob", true}, {"/ext /c", false}};
    for (const auto& c : cases) {
        host = std::make_unique<ScriptedHost>();
        // Two lines are enough for both cases, since "/ext /c" has no sender and therefore sends
        // no "ready"; the take below clears the third line of the other case.
        open(QString::fromLatin1(c.parameter), 2);
        // Without a sender there is no opponent: play the opponent's half through the board.
        form->OpponentName = "bob";
        host->take();
        boxes.expect(QStringLiteral("\rCheckmate!"), BoxKind::Information, BoxButtons::Ok, BoxResult::Ok);
        host->send("<plugin.msg>bob orvikchess " + Move("e2", "e4"));
        // Without a sender nothing has enabled the board, and a disabled widget ignores the mouse,
        // so the drags below would do nothing.
        view().setEnabled(true);
        drag("f7", "f6");
        host->send("<plugin.msg>bob orvikchess " + Move("d2", "d4"));
        drag("g7", "g5");
        // With Black's f- and g-pawns gone from f7 and g7, the queen on h5 mates the king on e8.
        host->send("<plugin.msg>bob orvikchess " + Move("d1", "h5"));
        ASSERT_TRUE(WaitFor([&] { return boxes.pending() == 0; })) << c.parameter;
        QTest::qWait(20);
        // Both cases see the same box; only the one whose parameter contains "/s" is back at the
        // starting position afterwards.
        EXPECT_EQ(board().Position() == Initial, c.newGame) << c.parameter;
    }
}

// A refusal answers an invitation, while a close ends a running game. Both leave the second panel
// empty: it was never filled in the first case and is cleared in the second.
TEST_F(ChessWindowTest, PanelTextsOfRefusalAndClose)
{
    const struct {
        QByteArray line;
        QStringList panels;
    } cases[] = {
        {"<plugin.reject>bob orvikchess", {"ann (w)", "", "Sorry, player declined to play."}},
        // plugin.inf spells the key with capitals; the host writes it in lower case.
        {"<plugin.close>bob orvikchess", {"ann (w)", "", "remote player disconnected from game."}},
    };
    for (const auto& c : cases) {
        host = std::make_unique<ScriptedHost>();
        open(QStringLiteral("/ext /s"));
        host->send("<online>bob");
        form->InviteOpponentClick(form->InviteItem("bob"));
        // Only the close needs a started game, which also proves that the line switched an enabled
        // board off.
        if (c.line.startsWith("<plugin.close>")) {
            host->send("<plugin.msg>bob orvikchess ready");
            ASSERT_TRUE(view().isEnabled());
        }
        host->send(c.line);
        EXPECT_EQ(panels(), c.panels) << c.line.constData();
        EXPECT_FALSE(view().isEnabled()) << c.line.constData();
    }
}

// It is Black's turn after e2-e4, so e7-e5 would be accepted from bob. What stops these lines is
// therefore the sender or the tag, not the move.
TEST_F(ChessWindowTest, OnlyTheOpponentSpeaks)
{
    startGameWithBob();
    drag("e2", "e4");
    host->take();
    const QStringList before = panels();
    const QString position = board().Position();
    // "bobby" checks that the whole name is compared and not just its beginning.
    for (const QByteArray& line : {
             QByteArray("<plugin.close>carl orvikchess"),
             QByteArray("<plugin.reject>carl orvikchess"),
             QByteArray("<plugin.msg>carl orvikchess newgame"),
             QByteArray("<plugin.msg>carl orvikchess ") + Move("e7", "e5"),
             QByteArray("<plugin.msg>bobby orvikchess ") + Move("e7", "e5"),
             // The host's echo of a refused line is no move and no new game.
             QByteArray("<command.error>SendPluginMsg bob orvikchess ") + Move("e7", "e5"),
             QByteArray("<command.error>SendPluginMsg bob orvikchess newgame"),
         }) {
        host->send(line);
        EXPECT_EQ(board().Position(), position) << line.constData();
        EXPECT_EQ(panels(), before) << line.constData();
        EXPECT_TRUE(view().isEnabled()) << line.constData();
    }
    EXPECT_TRUE(host->take().isEmpty());
    // The opponent himself is heard.
    host->send("<plugin.msg>Bob orvikchess newgame");
    EXPECT_EQ(board().Position(), Initial);
    host->send("<plugin.close>bob orvikchess");
    EXPECT_FALSE(view().isEnabled());
}

TEST_F(ChessWindowTest, BadOrOutOfTurnMovesFromTheOpponentChangeNothing)
{
    startGameWithBob();
    // White's move from bob while White (ann) is to move: not his to make.
    const QString position = board().Position();
    // The literal is split after \xFB because a hex escape takes in every hex digit that follows,
    // and the 1 and 3 would become part of it.
    for (const QByteArray& data : {Move("e2", "e4"), QByteArray("\xFB" "13,29")}) {
        host->send("<plugin.msg>bob orvikchess " + data);
        EXPECT_EQ(board().Position(), position) << data.toHex().constData();
        EXPECT_EQ(form->Panel(2), "Your Move");
    }
    drag("e2", "e4");
    host->take();
    const QString afterE4 = board().Position();
    // In turn: a square beyond 64, no numbers, one number, three numbers, e7 to d5 with nothing to
    // capture, no data at all, and a wrong separator. It is bob's turn here, so none is turned
    // away for being out of turn.
    for (const QByteArray& data : {QByteArray("\xFB" "13,99"), QByteArray("\xFB" "ab,cd"), QByteArray("\xFB" "13"),
                                  QByteArray("\xFB" "13,29,1"), QByteArray("\xFB" "13,28"), QByteArray("\xFB"),
                                  QByteArray("\xFB" "13;29")}) {
        host->send("<plugin.msg>bob orvikchess " + data);
        EXPECT_EQ(board().Position(), afterE4) << data.toHex().constData();
        EXPECT_EQ(form->Panel(2), "Waiting for bob to move...");
    }
    EXPECT_TRUE(host->take().isEmpty());
}

TEST_F(ChessWindowTest, TheLocalUserMovesOnlyTheOwnColourOnTheOwnTurn)
{
    startGameWithBob();
    QSignalSpy illegal(&view(), &ChessBoardView::OnIllegalMove);
    drag("e2", "e4");
    host->take();
    // Waiting for bob: the board stays enabled, but Black's move is his, not ann's.
    ASSERT_TRUE(view().isEnabled());
    drag("e7", "e5");
    // The refused drop is reported as an illegal move, which shows that the drag did reach the
    // board.
    EXPECT_EQ(illegal.count(), 1);
    EXPECT_EQ(board().SquareContent(Sq("e7")), 'p');
    EXPECT_FALSE(board().WhiteToMove());
    EXPECT_TRUE(host->take().isEmpty());
    EXPECT_EQ(form->Panel(2), "Waiting for bob to move...");
}

TEST_F(ChessWindowTest, TheInviteePlaysBlackOnATurnedBoard)
{
    // Replaces the file from SetUp; this works because open() creates the window afterwards.
    dirs.writeWindowsFile("hubdesk.ini", "[Main]\r\nUserLoginName=bob\r\nlocalAddress=127.0.0.1\r\n");
    open(QStringLiteral("/ext /c /sender:ann"), 3);
    QSignalSpy illegal(&view(), &ChessBoardView::OnIllegalMove);
    drag("e7", "e5");  // White moves first
    // Black's piece is the invitee's own, so here the turn alone refuses the drop.
    EXPECT_EQ(illegal.count(), 1);
    host->send("<plugin.msg>ann orvikchess " + Move("e2", "e4"));
    EXPECT_EQ(form->Panel(2), "Your Move");
    host->take();
    drag("e7", "e5");
    EXPECT_EQ(host->take(), (QList<QByteArray>{"SendPluginMsg ann OrvikChess " + Move("e7", "e5")}));
    // ann's new game: bob's board starts again and he says he is ready.
    host->send("<plugin.msg>ann orvikchess newgame");
    EXPECT_EQ(board().Position(), Initial);
    // The announcement is answered with "ready" and not with another "newgame", so the two windows
    // do not restart each other endlessly.
    EXPECT_EQ(host->take(), (QList<QByteArray>{"SendPluginMsg ann OrvikChess ready"}));
    EXPECT_EQ(form->Panel(2), "ann moves first.");
}

TEST_F(ChessWindowTest, NewGameResetsAndAnnounces)
{
    startGameWithBob();
    drag("e2", "e4");
    host->take();
    form->New1->trigger();
    EXPECT_EQ(board().Position(), Initial);
    EXPECT_EQ(host->take(), (QList<QByteArray>{"SendPluginMsg bob OrvikChess newgame"}));
    EXPECT_EQ(form->Panel(0), "ann (w)");
    // Panel 2 still reads as before, yet ann's first move of the new game is hers and is sent.
    EXPECT_EQ(form->Panel(2), "Waiting for bob to move...");
    // Goes through although the panel says to wait, because the turn is read from the board and
    // not from the text.
    drag("d2", "d4");
    EXPECT_EQ(host->take(), (QList<QByteArray>{"SendPluginMsg bob OrvikChess " + Move("d2", "d4")}));
}

TEST_F(ChessWindowTest, NothingOfAnOldGameTouchesTheNewOne)
{
    startGameWithBob();
    QSignalSpy illegal(&view(), &ChessBoardView::OnIllegalMove);
    // The piece is picked up in the old game and let go only after bob's "newgame" has reset the
    // board.
    lift("e2", "e4");
    ASSERT_TRUE(view().Dragging());
    host->send("<plugin.msg>bob orvikchess newgame");
    releaseOn("e4");
    EXPECT_EQ(board().Position(), Initial);
    // The late release is neither a move nor an illegal move: the drag ended with the old game.
    EXPECT_EQ(illegal.count(), 0);
    EXPECT_TRUE(host->take().isEmpty());
    EXPECT_EQ(view().Overlay(), nullptr);
}

TEST_F(ChessWindowTest, ALongLineFromABuddyKeepsTheConnection)
{
    startGameWithBob();
    // The line has 28 characters before the filler, 4028 in all, just under the 4096 both ends are
    // set to.
    host->send("<plugin.msg>carl orvikchess " + QByteArray(4000, 'a'));
    ASSERT_TRUE(host->connected());
    host->send("<plugin.msg>bob orvikchess newgame");
    // A new menu entry proves that lines after the long one are still split and read correctly.
    host->send("<online>zed");
    EXPECT_TRUE(form->InviteItem("zed"));
    EXPECT_NE(form->Panel(2), ConnectionLostText);
}

TEST_F(ChessWindowTest, AboutShowsTheVersion)
{
    open(QStringLiteral("/ext /s"));
    // The version comes from the plugin.inf that SetUp wrote.
    boxes.expect(QStringLiteral("Chess Plugin for Orvik\u00A9\rVersion: 2.5"), BoxKind::Information, BoxButtons::Ok,
                 BoxResult::Ok);
    form->About1->trigger();
    // No wait as after a mate: the box is shown and answered inside the click itself.
    EXPECT_EQ(boxes.pending(), 0);
}

TEST_F(ChessWindowTest, ExitClosesTheConnection)
{
    startGameWithBob();
    QSignalSpy closed(form.get(), &TForm1::closed);
    form->Exit1->trigger();
    // The signal is sent while the window closes, so it is there as soon as the trigger returns.
    EXPECT_EQ(closed.count(), 1);
    // The server learns of the close over the socket, so this end needs the event loop.
    EXPECT_TRUE(WaitFor([&] { return !host->connected(); }));
}

TEST_F(ChessWindowTest, WithoutTheHostTheBoardIsOffAndPanelTwoSaysSo)
{
    // Closed before the window starts, so there is nobody to connect to. open() is not used
    // because it expects first lines that cannot come.
    host->drop();
    SetPluginHostPort(host->port());
    form = std::make_unique<TForm1>(QStringLiteral("/ext /c /sender:bob"));
    form->show();
    ASSERT_TRUE(WaitFor([&] { return form->Panel(2) == NotConnectedText; }));
    EXPECT_FALSE(view().isEnabled());
}

// Differs from the test above in that the connection did exist, which gives another text; the
// invite menu, enabled by bob's presence, goes off too.
TEST_F(ChessWindowTest, ALostConnectionDisablesTheBoard)
{
    startGameWithBob();
    host->drop();
    ASSERT_TRUE(WaitFor([&] { return form->Panel(2) == ConnectionLostText; }));
    EXPECT_FALSE(view().isEnabled());
    EXPECT_FALSE(form->Invite1->isEnabled());
}

TEST_F(ChessWindowTest, AnOpponentsMoveFlashesAnInactiveWindowUntilItIsActiveAgain)
{
    startGameWithBob();
    drag("e2", "e4");
    // The flag is set by hand, so the test does not depend on which window really has the focus.
    form->WindowInactive = true;
    host->send("<plugin.msg>bob orvikchess " + Move("e7", "e5"));
    EXPECT_TRUE(form->Flash1->Enabled());
    // Called directly to avoid waiting for its interval; while the window is inactive it must
    // leave the flashing on.
    form->Timer2Timer();
    EXPECT_TRUE(form->Flash1->Enabled());
    form->WindowInactive = false;
    form->Timer2Timer();
    EXPECT_FALSE(form->Flash1->Enabled());
    // An active window is not flashed.
    drag("d2", "d4");
    host->send("<plugin.msg>bob orvikchess " + Move("d7", "d5"));
    EXPECT_FALSE(form->Flash1->Enabled());
}

} // namespace

/*
 * Drives a ChessBoardView in a shown window with synthetic mouse and key events, then checks the
 * outcome in four places: the signals, the board model behind the view, the view's log of drawing
 * work, and the pixels on show. The fixture opens a fresh window before each of its tests, and its
 * drag helpers all end in one function that delivers events synchronously, so signals and model
 * can be checked straight after a drag. Repaints may still be queued at that point, so many tests
 * let the event loop run briefly before they compare pixels. Tests that count drawing work usually
 * clear the log first, since it adds up from call to call.
 */
#include "boardview.h"
#include "chesstestutil.h"
#include "printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <set>

using namespace chess;
using chesstest::LoadFen;
using chesstest::Sq;
using chesstest::WaitFor;

namespace {

// The placement string that Board().Position() must equal whenever a test claims that nothing has
// moved.
const QString Initial = QString::fromLatin1(InitialPlacement);

// The board as the chess window has it: 412 x 412 with a border of 10, in a parent window
// that carries the overlay.
class BoardViewTest : public ::testing::Test {
protected:
    // Owns the view as well, through Qt's parent-child deletion, so the raw pointer below must not
    // be deleted here and is valid only as long as this window is.
    std::unique_ptr<QWidget> window;
    ChessBoardView* view = nullptr;

    void SetUp() override { open(412, 412, 10); }

    // May be called again within a test: the assignment destroys the previous window together with
    // its view, and view is then set to the new one. Pointers, references or spies taken from the
    // old view must not be used after that.
    void open(int w, int h, int border)
    {
        window = std::make_unique<QWidget>();
        window->resize(460, 470);
        view = new ChessBoardView(window.get());
        view->SetSizeOfBorder(border);
        view->setGeometry(24, 16, w, h);
        window->show();
        // ASSERT_TRUE returns from the enclosing function, so it compiles only in one that returns
        // void. A failure here during SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Lets the paints queued by showing the window run now, so they don't turn up later in a
        // test's draw counts.
        QTest::qWait(20);
    }

    QPoint centre(Square s) const { return view->SquareRect(s).center(); }

    // The point is in view coordinates. sendEvent calls the handler before it returns, so the
    // effects can be checked on the next line. The buttons argument is the state after the event,
    // which is why a release passes NoButton.
    void send(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    void press(Square s) { send(QEvent::MouseButtonPress, centre(s), Qt::LeftButton); }
    void moveTo(const QPoint& at) { send(QEvent::MouseMove, at, Qt::LeftButton); }
    void release(const QPoint& at) { send(QEvent::MouseButtonRelease, at, Qt::NoButton); }
    // A whole drag with a few moves in between, released at a point of the board.
    void dragTo(Square from, const QPoint& at)
    {
        // The moves go a quarter of the way at a time. From e2 to e4 with 49-pixel squares the
        // distance is 98 pixels upwards, so the second move is 49 pixels up and the fourth lands
        // exactly on the release point, because multiplying by i comes before dividing by 4.
        press(from);
        const QPoint start = centre(from);
        for (int i = 1; i <= 4; ++i)
            moveTo(start + (at - start) * i / 4);
        release(at);
    }
    void drag(Square from, Square to) { dragTo(from, centre(to)); }

    // What a square must look like: its colour with the piece at the corner plus d.
    QImage expectedSquare(Square s) const
    {
        // Built from the view's own colours and piece pictures, so a comparison tests where and on
        // what a piece is drawn, not how the piece looks. With a square of 49 and a piece of 40, d
        // is 9 / 2 = 4 in whole numbers. An empty square stays plain colour.
        QImage image(view->SizeOfSquare(), view->SizeOfSquare(), QImage::Format_RGB32);
        image.fill(view->IsLightSquare(s) ? view->SquareColorLight() : view->SquareColorDark());
        QPainter p(&image);
        const int d = (view->SizeOfSquare() - view->PieceSize()) / 2;
        p.drawPixmap(d, d, view->PieceImage(QChar::fromLatin1(view->Board().SquareContent(s))));
        return image;
    }
    QImage shownSquare(Square s) const
    {
        // Converted to the same format as the expected image, so that the two can be compared with
        // ==.
        return view->grab(view->SquareRect(s)).toImage().convertToFormat(QImage::Format_RGB32);
    }
};

TEST(BoardViewDefaults, NewBoardHasTheDocumentedProperties)
{
    ChessBoardView view;
    // The default side follows from the values checked below: 8 squares of 40 plus two borders of
    // 24 make 368.
    EXPECT_EQ(view.size(), QSize(368, 368));
    EXPECT_TRUE(view.AnimateMoves());
    EXPECT_EQ(view.AnimationDelay(), 0);
    EXPECT_FALSE(view.BoardLines());
    EXPECT_EQ(view.BorderColor(), QColor(Qt::black));
    EXPECT_EQ(view.CoordColor(), QColor(Qt::white));
    EXPECT_EQ(view.CoordFont().family(), "Arial");
    EXPECT_EQ(view.CoordFont().pointSize(), 7);
    EXPECT_FALSE(view.DisplayCoords());
    EXPECT_EQ(view.SizeOfBorder(), 24);
    EXPECT_EQ(view.SizeOfSquare(), 40);
    EXPECT_EQ(view.SquareColorDark(), QColor(128, 128, 128));
    EXPECT_EQ(view.SquareColorLight(), QColor(192, 192, 192));
    EXPECT_FALSE(view.WhiteOnTop());
    EXPECT_EQ(view.DragFrom(), Square::None);
    EXPECT_EQ(view.Board().Position(), Initial);
    // Changing the square size must resize the widget at once, here to 440, with the border kept
    // at 24.
    view.SetSizeOfSquare(49);
    EXPECT_EQ(view.size(), QSize(8 * 49 + 48, 8 * 49 + 48));
}

TEST(BoardViewPieces, SetHasTwelveMaskedPiecesInPlaceOrder)
{
    ChessBoardView view;
    EXPECT_EQ(view.PieceSize(), 40);
    // Capitals are the white pieces, and black ones follow six places later. Whatever is not a
    // piece letter, the blank of an empty square included, gives -1.
    const struct {
        char letter;
        int index;
    } cases[] = {{'P', 0}, {'N', 1}, {'B', 2}, {'R', 3}, {'Q', 4}, {'K', 5},
                 {'p', 6}, {'n', 7}, {'b', 8}, {'r', 9}, {'q', 10}, {'k', 11},
                 {' ', -1}, {'x', -1}, {'_', -1}, {'\0', -1}};
    for (const auto& c : cases)
        EXPECT_EQ(ChessBoardView::PieceImageIndex(QChar::fromLatin1(c.letter)), c.index) << c.letter;
    std::set<qint64> seen;
    for (const char* l = PieceLetters; *l; ++l) {
        const QImage image = view.PieceImage(QChar::fromLatin1(*l)).toImage();
        ASSERT_EQ(image.size(), QSize(40, 40)) << *l;
        // The mask leaves the cell's corner clear and the piece's middle solid.
        EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << *l;
        EXPECT_EQ(qAlpha(image.pixel(20, 28)), 255) << *l;
        seen.insert(image.cacheKey());
        const bool white = *l >= 'A' && *l <= 'Z';
        // White pieces are light inside, black ones dark.
        EXPECT_EQ(qGray(image.pixel(20, 26)) > 128, white) << *l;
    }
    EXPECT_EQ(view.PieceImage(QChar('x')).isNull(), true);
}

TEST_F(BoardViewTest, GeometryMakesTheBoardSquare)
{
    // The side is always 8 squares plus two borders. For 400 x 420 the smaller side leaves 380
    // pixels, or 47.5 a square; 48 is expected, so the board grows to 8 * 48 + 20 = 404, wider
    // than was asked for.
    const struct {
        int w, h, border, square, side;
    } cases[] = {{412, 412, 10, 49, 412}, {400, 420, 10, 48, 404}, {368, 368, 24, 40, 368}};
    for (const auto& c : cases) {
        open(c.w, c.h, c.border);
        QTest::qWait(20);
        EXPECT_EQ(view->SizeOfSquare(), c.square) << c.w << "x" << c.h;
        EXPECT_EQ(view->size(), QSize(c.side, c.side)) << c.w << "x" << c.h;
    }
}

TEST_F(BoardViewTest, PiecesSitAtTheCornerPlusFourOnTheirSquareColour)
{
    ASSERT_EQ(view->SizeOfSquare(), 49);
    // With White at the bottom a8 is the top left square, so its corner is just the border width;
    // h1 lies seven squares further both ways, at 353.
    EXPECT_EQ(view->SquareCorner(Sq("a8")), QPoint(10, 10));
    EXPECT_EQ(view->SquareCorner(Sq("h1")), QPoint(10 + 7 * 49, 10 + 7 * 49));
    EXPECT_TRUE(view->IsLightSquare(Sq("a8")));
    EXPECT_TRUE(view->IsLightSquare(Sq("h1")));
    EXPECT_FALSE(view->IsLightSquare(Sq("a1")));
    for (const char* name : {"a1", "e1", "d8", "h7", "e4"})
        EXPECT_EQ(shownSquare(Sq(name)), expectedSquare(Sq(name))) << name;
    // The border is drawn in its colour.
    EXPECT_EQ(view->grab().toImage().pixelColor(4, 200), QColor(Qt::black));
}

TEST_F(BoardViewTest, SquareFromPointNormalAndTurned)
{
    // The squares cover the pixels 10 to 401 in each direction: b + 8 * s = 402 is already border,
    // as is b - 1 = 9. Turning the board swaps both files and ranks, so the bottom left pixel
    // changes from a1 to h8 and the top left one from a8 to h1.
    const int b = 10, s = 49;
    const struct {
        bool turned;
        QPoint at;
        const char* square; // null: None
    } cases[] = {
        {false, {b, b}, "a8"},
        {false, {b + 1, b + 8 * s - 1}, "a1"},
        {false, {b + 8 * s - 1, b + 8 * s - 1}, "h1"},
        {false, {b + 4 * s + 2, b + 4 * s + 2}, "e4"},
        {true, {b + 1, b + 8 * s - 1}, "h8"},
        {true, {b, b}, "h1"},
        {true, {b + 8 * s - 1, b}, "a1"},
        {false, {2, 2}, nullptr},
        {false, {b - 1, b + 20}, nullptr},
        {false, {b + 8 * s, b + 20}, nullptr},
        {true, {b + 20, b + 8 * s}, nullptr},
    };
    for (const auto& c : cases) {
        view->SetWhiteOnTop(c.turned);
        const Square expected = c.square ? Sq(c.square) : Square::None;
        EXPECT_EQ(view->SquareFromPoint(c.at.x(), c.at.y()), expected)
            << c.at.x() << "," << c.at.y() << (c.turned ? " turned" : "");
    }
    view->SetWhiteOnTop(true);
    // Ordinals start at 1 and h8 has 8, so a string index into the position is the ordinal minus
    // one.
    EXPECT_EQ(Ord(view->SquareFromPoint(b + 1, b + 8 * s - 1)), 8);
    EXPECT_EQ(view->SquareCorner(Sq("a1")), QPoint(b + 7 * s, b));
    QTest::qWait(20);
    EXPECT_EQ(shownSquare(Sq("h8")), expectedSquare(Sq("h8")));
}

TEST_F(BoardViewTest, ABorderClickStartsNoDrag)
{
    QSignalSpy illegal(view, &ChessBoardView::OnIllegalMove);
    // The point (3, 3) lies in the 10-pixel border. The moves after it cross real squares with the
    // button held, yet must not pick up a piece on the way.
    send(QEvent::MouseButtonPress, {3, 3}, Qt::LeftButton);
    moveTo({60, 60});
    moveTo({100, 200});
    EXPECT_FALSE(view->Dragging());
    release({100, 200});
    EXPECT_EQ(view->DragFrom(), Square::None);
    EXPECT_EQ(illegal.count(), 0);
    EXPECT_EQ(view->Board().Position(), Initial);
}

TEST_F(BoardViewTest, RefusedDropsFireOnIllegalMoveWithTheStartAndChangeNothing)
{
    // Each refusal leaves the initial position with White to move, so the cases don't depend on
    // one another. The spies are made anew in the loop, which lets every case expect a count of
    // exactly 1.
    const struct {
        const char* name;
        const char* from;
        const char* to; // null: into the border
    } cases[] = {
        {"side not to move", "e7", "e5"},
        {"illegal square", "e2", "e5"},
        {"onto own piece", "g1", "e2"},
        {"into the border", "d2", nullptr},
    };
    for (const auto& c : cases) {
        QSignalSpy illegal(view, &ChessBoardView::OnIllegalMove);
        QSignalSpy legal(&view->Board(), &TChessBrd::OnLegalMove);
        // At x = 3 the release is left of the first file, where no square can be found.
        dragTo(Sq(c.from), c.to ? centre(Sq(c.to)) : QPoint(3, 200));
        ASSERT_EQ(illegal.count(), 1) << c.name;
        // The signal's first argument is the square the drag started from, not the one it was
        // dropped on.
        EXPECT_EQ(illegal.at(0).at(0).value<Square>(), Sq(c.from)) << c.name;
        EXPECT_EQ(legal.count(), 0) << c.name;
        EXPECT_EQ(view->Board().Position(), Initial) << c.name;
        EXPECT_TRUE(view->Board().WhiteToMove()) << c.name;
        EXPECT_EQ(view->Overlay(), nullptr) << c.name;
        QTest::qWait(10);
        EXPECT_EQ(shownSquare(Sq(c.from)), expectedSquare(Sq(c.from))) << c.name;
    }
}

TEST_F(BoardViewTest, DropOnItsOwnSquareFiresNothing)
{
    QSignalSpy illegal(view, &ChessBoardView::OnIllegalMove);
    QSignalSpy legal(&view->Board(), &TChessBrd::OnLegalMove);
    press(Sq("b1"));
    // On the way the knight passes over c3, which would be a legal move; only the point of release
    // may count. That point is 5 pixels off the centre, still well inside the 49-pixel square.
    moveTo(centre(Sq("c3")));
    ASSERT_TRUE(view->Dragging());
    release(centre(Sq("b1")) + QPoint(5, 5));
    EXPECT_EQ(illegal.count(), 0);
    EXPECT_EQ(legal.count(), 0);
    EXPECT_EQ(view->DragTo(), Sq("b1"));
    EXPECT_EQ(view->Board().Position(), Initial);
    QTest::qWait(10);
    EXPECT_EQ(shownSquare(Sq("b1")), expectedSquare(Sq("b1")));
}

TEST_F(BoardViewTest, ALegalDropMovesWithoutAnimationAndRedrawsOnlyItsSquares)
{
    QSignalSpy illegal(view, &ChessBoardView::OnIllegalMove);
    QSignalSpy legal(&view->Board(), &TChessBrd::OnLegalMove);
    view->ClearDrawLog();
    drag(Sq("e2"), Sq("e4"));
    EXPECT_EQ(illegal.count(), 0);
    ASSERT_EQ(legal.count(), 1);
    EXPECT_EQ(view->DragFrom(), Sq("e2"));
    EXPECT_EQ(view->DragTo(), Sq("e4"));
    EXPECT_FALSE(view->Board().WhiteToMove());
    // A copy taken before the event loop runs again, so it holds just the work done during the
    // drag itself. The full paint count is checked once more after the wait, in case the drop had
    // queued a repaint of the whole board.
    const ChessBoardView::DrawLog log = view->Drawn();
    EXPECT_EQ(log.animations, 0);
    EXPECT_EQ(log.fullPaints, 0);
    // A set merges both lists and drops repeats, so the test fixes which squares are touched but
    // not how often or in what order.
    std::set<Square> touched(log.erased.begin(), log.erased.end());
    touched.insert(log.drawn.begin(), log.drawn.end());
    EXPECT_EQ(touched, (std::set<Square>{Sq("e2"), Sq("e4")}));
    QTest::qWait(20);
    EXPECT_EQ(view->Drawn().fullPaints, 0);
    EXPECT_EQ(shownSquare(Sq("e4")), expectedSquare(Sq("e4")));
    EXPECT_EQ(shownSquare(Sq("e2")), expectedSquare(Sq("e2")));
}

TEST_F(BoardViewTest, MovesFromOutsideAreAnimatedAndDelayZeroNeverWaits)
{
    view->ClearDrawLog();
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(view->Board().ApplyRemoteMove(Sq("g1"), Sq("f3")));
    // The animation runs to its end inside ApplyRemoteMove, so the time measured around the call
    // includes it. A delay of 0 must mean no wait per step at all.
    EXPECT_LT(timer.elapsed(), 150);
    EXPECT_EQ(view->Drawn().animations, 1);
    EXPECT_EQ(view->Overlay(), nullptr);

    // A move with the same squares as the last drop, but not the drop itself, is animated.
    drag(Sq("e7"), Sq("e5"));
    EXPECT_EQ(view->Drawn().animations, 1);
    ASSERT_TRUE(view->Board().ApplyRemoteMove(Sq("f3"), Sq("e5")));
    EXPECT_EQ(view->Drawn().animations, 2);

    // From b8 to c6 there are 49 + 98 = 147 steps, so 2 ms each make at least 294 ms. Only a lower
    // bound is checked, as waits can overrun.
    view->SetAnimationDelay(2);
    timer.restart();
    ASSERT_TRUE(view->Board().ApplyRemoteMove(Sq("b8"), Sq("c6")));
    // A knight travels 49 + 98 pixels, one step each.
    EXPECT_GE(timer.elapsed(), 147 * 2);
    EXPECT_EQ(view->Drawn().animations, 3);

    // With animation off the counter must stay at 3, while the captured square still shows the new
    // piece.
    view->SetAnimateMoves(false);
    ASSERT_TRUE(view->Board().ApplyRemoteMove(Sq("e5"), Sq("c6")));
    EXPECT_EQ(view->Drawn().animations, 3);
    QTest::qWait(20);
    EXPECT_EQ(shownSquare(Sq("c6")), expectedSquare(Sq("c6")));
}

TEST_F(BoardViewTest, RedrawChangedDrawsOnlyDifferingSquares)
{
    view->ClearDrawLog();
    // The argument is the placement to compare with the current one; where they agree nothing is
    // drawn.
    view->RedrawChanged(view->Board().Position());
    EXPECT_TRUE(view->Drawn().erased.isEmpty());
    QString one = view->Board().Position();
    // Blanks e2 in the copy only. The board still has its pawn there, so that one square is both
    // erased and drawn again.
    one[Ord(Sq("e2")) - 1] = ' ';
    view->RedrawChanged(one);
    EXPECT_EQ(view->Drawn().erased, QList<Square>{Sq("e2")});
    EXPECT_EQ(view->Drawn().drawn, QList<Square>{Sq("e2")});
    view->ClearDrawLog();
    // A string that isn't a full placement can't be compared square by square, so all 64 squares
    // are erased, and the 32 that hold a piece in the initial position are drawn.
    view->RedrawChanged(QStringLiteral("x"));
    EXPECT_EQ(view->Drawn().erased.size(), 64);
    EXPECT_EQ(view->Drawn().drawn.size(), 32);
}

// OnPaint comes first in every paint: one that only shows a square drawn before as much as
// one that draws the whole board anew.
TEST_F(BoardViewTest, OnPaintFiresAtTheStartOfEveryPaint)
{
    QList<int> fullPaintsAtSignal;
    // Stores the full paint count as it stands when the signal fires. A later total of 1 with a
    // stored 0 proves that the signal came before the drawing.
    QObject::connect(view, &ChessBoardView::OnPaint, view, [&] { fullPaintsAtSignal << view->Drawn().fullPaints; });
    view->ClearDrawLog();
    // repaint paints before it returns, unlike update, so the counts can be checked without a
    // wait.
    view->repaint(view->SquareRect(Sq("e2")));
    EXPECT_EQ(view->Drawn().fullPaints, 0);
    EXPECT_EQ(fullPaintsAtSignal, QList<int>{0});

    // Switching the lines on makes the stored picture of the board out of date, so the next paint
    // has to be a full one.
    view->SetBoardLines(true);
    view->repaint();
    EXPECT_EQ(view->Drawn().fullPaints, 1);
    // Before the board was drawn.
    EXPECT_EQ(fullPaintsAtSignal, (QList<int>{0, 0}));
}

TEST_F(BoardViewTest, ADisabledBoardTakesNoMouseInput)
{
    // QWidget discards mouse events while it is disabled, so the press never starts a drag and
    // there is no refusal to report either.
    view->setEnabled(false);
    QSignalSpy illegal(view, &ChessBoardView::OnIllegalMove);
    QTest::mousePress(view, Qt::LeftButton, {}, centre(Sq("e2")));
    QTest::mouseMove(view, centre(Sq("e4")));
    QTest::mouseRelease(view, Qt::LeftButton, {}, centre(Sq("e4")));
    EXPECT_FALSE(view->Dragging());
    EXPECT_EQ(view->DragFrom(), Square::None);
    EXPECT_EQ(view->Board().Position(), Initial);
    EXPECT_EQ(illegal.count(), 0);
}

TEST_F(BoardViewTest, TheDropRuleRefusesAMoveTheRulesAllow)
{
    // The rule is asked in addition to the rules of chess: d2 to d4 is legal but refused, and is
    // reported like an illegal move. White is then still to move, so c2 to c4 goes through and the
    // count stays at 1.
    view->SetDropRule([](Square from, Square) { return from != Sq("d2"); });
    QSignalSpy illegal(view, &ChessBoardView::OnIllegalMove);
    drag(Sq("d2"), Sq("d4"));
    EXPECT_EQ(illegal.count(), 1);
    EXPECT_EQ(view->Board().Position(), Initial);
    drag(Sq("c2"), Sq("c4"));
    EXPECT_EQ(illegal.count(), 1);
    EXPECT_FALSE(view->Board().WhiteToMove());
}

TEST_F(BoardViewTest, EscapeCancelsADragAndReportsIt)
{
    QSignalSpy illegal(view, &ChessBoardView::OnIllegalMove);
    press(Sq("g1"));
    moveTo(centre(Sq("f3")));
    ASSERT_TRUE(view->Dragging());
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(view->Dragging());
    ASSERT_EQ(illegal.count(), 1);
    // The button is still down when Escape ends the drag, so a release follows. It must not report
    // the same drag a second time.
    release(centre(Sq("f3")));
    EXPECT_EQ(illegal.count(), 1);
    EXPECT_EQ(view->Board().Position(), Initial);
}

TEST_F(BoardViewTest, ANewGameOrAMoveFromOutsideEndsADragWithoutATrace)
{
    // New game while a piece is lifted: the release changes nothing of the new board.
    drag(Sq("e2"), Sq("e4"));
    press(Sq("e7"));
    moveTo(centre(Sq("e6")));
    ASSERT_TRUE(view->Dragging());
    view->Board().ResetAndPaint();
    EXPECT_EQ(view->Overlay(), nullptr);
    // Made only after the reset, so it counts what the late release causes and nothing else.
    QSignalSpy illegal(view, &ChessBoardView::OnIllegalMove);
    release(centre(Sq("e5")));
    EXPECT_EQ(view->Board().Position(), Initial);
    EXPECT_TRUE(view->Board().WhiteToMove());
    EXPECT_EQ(illegal.count(), 0);

    // A move arriving while a piece is lifted: the lifted piece goes back as the model has it.
    LoadFen(view->Board(), "4k3/8/8/8/8/8/3p4/4K3 w - -");
    QTest::qWait(20);
    press(Sq("e1"));
    moveTo(centre(Sq("f2")));
    ASSERT_TRUE(view->Dragging());
    // The position was loaded with White to move, but the move about to arrive is Black's.
    view->Board().SetWhiteToMove(false);
    // The pawn captures on e1, the very square the lifted king came from, and becomes a queen.
    // Putting the king back from what the drag remembered would show the wrong piece, so e1 must
    // be drawn from the model.
    ASSERT_TRUE(view->Board().ApplyRemoteMove(Sq("d2"), Sq("e1")));
    EXPECT_FALSE(view->Dragging());
    release(centre(Sq("f2")));
    EXPECT_EQ(view->Board().SquareContent(Sq("e1")), 'q');
    EXPECT_EQ(view->Board().SquareContent(Sq("f2")), ' ');
    QTest::qWait(20);
    EXPECT_EQ(shownSquare(Sq("e1")), expectedSquare(Sq("e1")));
}

TEST_F(BoardViewTest, NoDropIsAcceptedWhileTheEngineThinks)
{
    // A depth of 8 keeps the search busy long enough for the drop to arrive during it. Handing
    // White to the computer starts the search at once, since White is to move.
    view->Board().SetSearchDepth(8);
    view->Board().SetComputerPlaysWhite(true);
    ASSERT_TRUE(view->Board().Thinking());
    QSignalSpy illegal(view, &ChessBoardView::OnIllegalMove);
    drag(Sq("e2"), Sq("e4"));
    EXPECT_EQ(illegal.count(), 1);
    // Ends the search before the fixture takes the window down.
    view->Board().ResetAndPaint();
}

TEST_F(BoardViewTest, TheEngineAnswersEveryDroppedMoveAtOnce)
{
    // Depth 1 makes the replies quick. Giving Black to the computer starts nothing yet; each drop
    // hands it the turn.
    view->Board().SetSearchDepth(1);
    view->Board().SetComputerPlaysBlack(true);
    view->ClearDrawLog();
    const std::pair<const char*, const char*> moves[] = {{"e2", "e4"}, {"g1", "f3"}, {"f1", "c4"}};
    int answered = 0;
    for (const auto& [from, to] : moves) {
        const QString before = view->Board().Position();
        drag(Sq(from), Sq(to));
        ASSERT_NE(view->Board().Position(), before) << from << to;
        // The reply needs the event loop, which WaitFor keeps running until White is to move again
        // or 3 seconds have passed.
        ASSERT_TRUE(WaitFor([&] { return view->Board().WhiteToMove(); }, 3000)) << from << to;
        ++answered;
        // The engine's move is animated, the drops are not.
        EXPECT_EQ(view->Drawn().animations, answered);
    }
}

TEST_F(BoardViewTest, NewGameWhileTheEngineThinksLeavesTheNewBoardAlone)
{
    view->Board().SetSearchDepth(8);
    view->Board().SetComputerPlaysWhite(true);
    ASSERT_TRUE(view->Board().Thinking());
    // Lets the search get under way, so that the reset interrupts real work.
    QTest::qWait(50);
    view->ClearDrawLog();
    view->Board().ResetAndPaint();
    EXPECT_FALSE(view->Board().Thinking());
    // Time for a result of the abandoned search to arrive, if one were still delivered. It would
    // show up as a changed position, a changed turn or an animation.
    QTest::qWait(600);
    EXPECT_EQ(view->Board().Position(), Initial);
    EXPECT_TRUE(view->Board().WhiteToMove());
    EXPECT_EQ(view->Drawn().animations, 0);
}

TEST_F(BoardViewTest, CoordinatesAppearOnlyOnTheChosenEdges)
{
    // Looks for any pixel that differs from the border's default black, so it needs a strip that
    // holds border alone. The bounds use <= because QRect's right and bottom are the last pixels
    // inside.
    auto lit = [&](const QRect& area) {
        const QImage image = view->grab().toImage();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixelColor(x, y) != QColor(Qt::black))
                    return true;
        return false;
    };
    view->SetSizeOfBorder(24);
    view->SetSizeOfSquare(40);
    QTest::qWait(20);
    // With a border of 24 and squares of 40 the squares run from 24 to 343. The west strip covers
    // x 1 to 22 and y 25 to 342, which keeps it clear of the widget's edge and of the squares; the
    // north strip is the same with the axes swapped.
    const QRect west(1, 25, 22, 318), north(25, 1, 318, 22);
    EXPECT_FALSE(lit(west));
    view->SetDisplayCoords(West);
    QTest::qWait(20);
    EXPECT_TRUE(lit(west));
    EXPECT_FALSE(lit(north));
    view->SetDisplayCoords(West | North);
    QTest::qWait(20);
    EXPECT_TRUE(lit(north));
}

} // namespace

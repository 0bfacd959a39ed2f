/*
 * Exercises the chess engine at three levels: SearchEngine called directly, TChessThread running a
 * search in the background, and TChessBrd playing computer moves. The direct tests load a FEN
 * position, search or evaluate it, and compare the move, score, node count or castling bits. The
 * thread and board tests depend on Qt's event loop, because a background answer only arrives while
 * events are processed. They therefore wait with WaitFor for something that must happen, and with
 * a short qWait to show that something does not.
 */
#include "chessbrd.h"
#include "chessthread.h"
#include "chesstestutil.h"
#include "engine.h"
#include "printers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <array>
#include <memory>

using namespace chess;
using chesstest::LoadFen;
using chesstest::Play;
using chesstest::Sq;
using chesstest::StateFromFen;

namespace {

const char* const StartPosition = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const char* const MiddleGame = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";

// Hands out a new engine per call, so one test position cannot influence the search of another.
std::unique_ptr<SearchEngine> EngineAt(const std::string& fen)
{
    auto engine = std::make_unique<SearchEngine>();
    engine->LoadBoard(StateFromFen(fen));
    return engine;
}

// SearchRoot is expected to return true even when there is no legal move; that outcome shows up
// only in BestMove returning false, which becomes "(none)" here so that callers can compare plain
// strings.
std::string BestAfterSearch(SearchEngine& engine, int depth)
{
    EXPECT_TRUE(engine.SearchRoot(depth));
    SearchEngine::Move best;
    if (!engine.BestMove(best))
        return "(none)";
    return SearchEngine::MoveName(best);
}

// The same position seen from the other side: ranks mirrored, colours swapped.
BoardState Mirrored(const BoardState& s)
{
    BoardState m = s;
    for (int sq = 1; sq <= 64; ++sq) {
        // Squares count from 1 at a8 in rows of eight, so flipping the three rank bits of the
        // zero-based index mirrors the rank and keeps the file. For e2, 53 - 1 = 52, 52 ^ 56 = 12,
        // and 12 + 1 = 13, which is e7.
        char c = s.at(((sq - 1) ^ 56) + 1);
        // Upper and lower case lie 32 apart in ASCII, so this swaps the colour of a piece letter
        // and leaves blanks alone.
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        m.set(sq, c);
    }
    m.whiteToMove = !s.whiteToMove;
    // The copy still holds the original rights. They must be cleared first, or the swapped ones
    // would be added to them.
    m.castling = {};
    if (s.castling.testFlag(WhiteKingSide)) m.castling |= BlackKingSide;
    if (s.castling.testFlag(WhiteQueenSide)) m.castling |= BlackQueenSide;
    if (s.castling.testFlag(BlackKingSide)) m.castling |= WhiteKingSide;
    if (s.castling.testFlag(BlackQueenSide)) m.castling |= WhiteQueenSide;
    // None is passed through, as it has no rank to mirror. A real square flips like the pieces: d6
    // is 20, 19 ^ 56 = 43, giving 44, which is d3.
    m.enPassant = s.enPassant == Square::None ? Square::None : ToSquare(((Ord(s.enPassant) - 1) ^ 56) + 1);
    return m;
}

// Processes events while polling, so queued signals are delivered during the wait. It returns as
// soon as the condition holds, and false once ms milliseconds have passed.
bool WaitFor(const std::function<bool()>& condition, int ms = 10000)
{
    return QTest::qWaitFor(condition, ms);
}

} // namespace

TEST(ChessEngine, FindsMateAndMaterial)
{
    struct Case {
        const char* why;
        const char* fen;
        int depth;
        const char* best;
    };
    // Depth counts single moves by either side, and each line gets only what it needs: one for the
    // en passant capture, three for the back-rank mates. A promotion carries its piece letter at
    // the end of the name, as in c7c8q.
    const Case cases[] = {
        {"back-rank mate", "6k1/5ppp/8/8/8/8/8/R5K1 w - -", 3, "a1a8"},
        {"black mates too", "r5k1/8/8/8/8/8/5PPP/6K1 b - -", 3, "a8a1"},
        {"hanging queen", "4k3/8/8/3q4/8/8/8/3RK3 w - -", 2, "d1d5"},
        {"promotion that mates", "k7/2P5/1K6/8/8/8/8/8 w - -", 2, "c7c8q"},
        {"en passant wins the pawn that attacks", "4k3/8/8/3pP3/8/8/8/4K3 w - d6", 1, "e5d6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto engine = EngineAt(c.fen);
        EXPECT_EQ(BestAfterSearch(*engine, c.depth), c.best);
    }
    auto mate = EngineAt("6k1/5ppp/8/8/8/8/8/R5K1 w - -");
    BestAfterSearch(*mate, 3);
    // A whole rook evaluates to about 500, so a score above 9000 can only come from a mate that
    // was found, not from material.
    EXPECT_GT(mate->LastScore(), 9000);
}

TEST(ChessEngine, NoLegalMoveGivesNoMove)
{
    // The first position is stalemate and the second is checkmate; both must end without a move.
    for (const char* fen : {"k7/8/1Q6/8/8/8/8/4K3 b - -", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -"}) {
        SCOPED_TRACE(fen);
        auto engine = EngineAt(fen);
        EXPECT_EQ(BestAfterSearch(*engine, 3), "(none)");
    }
}

TEST(ChessEngine, SearchIsDeterministic)
{
    auto first = EngineAt(MiddleGame);
    auto second = EngineAt(MiddleGame);
    const std::string a = BestAfterSearch(*first, 3);
    // The second engine searches another position first: nothing of it may carry over.
    second->LoadBoard(StateFromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"));
    second->SearchRoot(3);
    second->LoadBoard(StateFromFen(MiddleGame));
    EXPECT_EQ(BestAfterSearch(*second, 3), a);
    // Node counts are a stricter test than the best move: anything left from the other position
    // that changed move ordering or cut-offs would alter the count even if the same move won.
    EXPECT_EQ(second->Nodes(), first->Nodes());
    EXPECT_EQ(second->LastScore(), first->LastScore());
    // Guards against a trivial pass in which both engines barely searched.
    EXPECT_GT(first->Nodes(), 1000u);
}

// Each depth searches the previous depth's variation first, ply by ply, as far as that
// variation reaches and this depth searches with full moves.
TEST(ChessEngine, EachDepthSearchesThePreviousVariationFirst)
{
    struct Case {
        const char* fen;
        int depth;
    };
    const Case cases[] = {
        {StartPosition, 2},
        {StartPosition, 3},
        {StartPosition, 5},
        {MiddleGame, 4},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 4},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", 3},
    };
    for (const Case& c : cases) {
        const std::string fen = c.fen;
        SCOPED_TRACE(fen + " depth " + std::to_string(c.depth));
        // The shallower search runs in an engine of its own, so the deeper one has to arrive at
        // that variation by itself.
        auto before = EngineAt(fen);
        ASSERT_TRUE(before->SearchRoot(c.depth - 1));
        int previousLength = 0;
        const SearchEngine::Move* previous = before->PrincipalVariation(previousLength);
        ASSERT_GT(previousLength, 0);

        auto engine = EngineAt(fen);
        ASSERT_TRUE(engine->SearchRoot(c.depth));
        int firstLength = 0;
        const SearchEngine::Move* first = engine->FirstLine(firstLength);
        // A variation can be longer than the nominal depth of its search, so the comparison stops
        // at the depth now being searched.
        const int followed = std::min(previousLength, c.depth);
        ASSERT_GE(firstLength, followed);
        for (int ply = 0; ply < followed; ++ply) {
            EXPECT_EQ(SearchEngine::MoveName(first[ply]), SearchEngine::MoveName(previous[ply]))
                << "ply " << ply;
        }
    }
}

TEST(ChessEngine, EvaluationByHand)
{
    struct Case {
        const char* fen;
        // Seen from the side to move: the same extra pawn is worth 294 with White to move and -294
        // with Black to move.
        int score;
    };
    // In the last case White has 10 + 360 + 720 = 1090 and Black -5 + 515 + 900 + 510 = 1920, so
    // the expected score is -830.
    const Case cases[] = {
        // King end-game table -5 each; pawn e4 100 + 8, isolated -20, on a file the enemy lacks
        // -10, passed + 2 x 108.
        {"6k1/8/8/8/4P3/8/8/6K1 w - -", 294},
        {"6k1/8/8/8/4P3/8/8/6K1 b - -", -294},
        // Rook 500 on a file without pawns +10 +5; both kings on the end-game table.
        {"6k1/8/8/8/8/8/8/R5K1 w - -", 515},
        // Black's queen and rooks keep White's king on the middle-game table (g1: 10), so its
        // pawns get the king-side shield: f2, g2, h2 are 100 + 20 each and passed (+ 240
        // each). Black's king is on the end-game table (-5); the rooks get 515 on the a-file
        // and 510 on the h-file, where White has a pawn.
        {"r2qk2r/8/8/8/8/8/5PPP/6K1 w - -", (10 + 3 * 120 + 3 * 240) - (-5 + 515 + 900 + 510)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        auto engine = EngineAt(c.fen);
        EXPECT_EQ(engine->Evaluate(), c.score);
    }
}

TEST(ChessEngine, EvaluationIsTheSameFromEitherSide)
{
    for (const auto& p : chesstest::PerftPositions) {
        SCOPED_TRACE(p.name);
        SearchEngine engine;
        const BoardState s = StateFromFen(p.fen);
        engine.LoadBoard(s);
        const int score = engine.Evaluate();
        // Mirroring also swaps the side to move, and the score is relative to that side, so it
        // must stay equal rather than change sign. A difference points to a table or term that
        // treats the colours unequally.
        engine.LoadBoard(Mirrored(s));
        EXPECT_EQ(engine.Evaluate(), score);
    }
    SearchEngine engine;
    // A default BoardState is the starting position; its symmetry must cancel to exactly 0, which
    // leaves no room for a bonus for having the move.
    engine.LoadBoard(BoardState());
    EXPECT_EQ(engine.Evaluate(), 0);
}

TEST(ChessEngine, DropsCastlingRightsWithoutKingOrRook)
{
    BoardState s = StateFromFen("r3k3/8/8/8/8/8/8/4K2R w Kq -");
    // Set after parsing, because ParseFen refuses a right whose rook is missing. LoadBoard has to
    // drop White's queen side and Black's king side, since a1 and h8 are empty.
    s.castling = AllCastling;
    SearchEngine engine;
    engine.LoadBoard(s);
    EXPECT_EQ(engine.CastleBits(), 1 | 8);
}

// Where the board keeps a right after its rook was taken on the corner, the engine's own rules
// drop it, as standard chess does.
TEST(ChessEngine, DeviationCastlingRightAfterRookTakenOnCorner)
{
    const char* fen = "4k3/8/8/8/7R/8/6b1/4K2R b K -";
    auto engine = EngineAt(fen);
    // Plays a move given by name. Moves have to be generated again on each call because the ply
    // has advanced; those of the current ply lie between FirstMove(ply) and FirstMove(ply + 1). A
    // fatal assertion in here leaves only the lambda, so the test itself carries on.
    auto play = [&engine](const char* name) {
        engine->GenerateMoves();
        for (int i = engine->FirstMove(engine->Ply()); i < engine->FirstMove(engine->Ply() + 1); ++i) {
            if (SearchEngine::MoveName(engine->MoveAt(i)) == name) {
                ASSERT_TRUE(engine->MakeMove(engine->MoveAt(i))) << name;
                return;
            }
        }
        FAIL() << "no move " << name;
    };
    play("g2h1");
    play("h4h1");
    play("e8d8");
    EXPECT_EQ(engine->CastleBits(), 0);

    TChessBrd board;
    LoadFen(board, fen);
    Play(board, "g2h1 h4h1 e8d8");
    // The rook from h4 now stands on h1, so the corner holds the right letter, and the board,
    // having kept the right, still allows castling.
    EXPECT_TRUE(board.IsLegalMove(Sq("e1"), Sq("g1")));
}

TEST(ChessEngine, ThreadAnswersWithItsTicket)
{
    TChessThread thread;
    // The answer crosses to this thread queued, as it does for the board.
    QObject receiver;
    std::vector<std::array<qulonglong, 3>> answers;
    // Queued to an object of this thread, the lambda runs here while events are processed, so
    // answers is never touched by the search thread and needs no lock.
    QObject::connect(&thread, &TChessThread::SearchDone, &receiver,
                     [&](quint64 ticket, int from, int to) { answers.push_back({ticket, qulonglong(from), qulonglong(to)}); },
                     Qt::QueuedConnection);
    thread.BeginSearch(StateFromFen("6k1/5ppp/8/8/8/8/8/R5K1 w - -"), 3, 7, QThread::NormalPriority);
    ASSERT_TRUE(WaitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], (std::array<qulonglong, 3>{7, qulonglong(Ord(Sq("a1"))), qulonglong(Ord(Sq("a8")))}));

    thread.BeginSearch(StateFromFen("k7/8/1Q6/8/8/8/8/4K3 b - -"), 3, 8, QThread::NormalPriority);
    ASSERT_TRUE(WaitFor([&] { return answers.size() == 2; }));
    // A stalemated side still gets an answer under its ticket, with 0 for both squares, so the
    // caller is not left waiting.
    EXPECT_EQ(answers[1], (std::array<qulonglong, 3>{8, 0, 0}));

    // A stopped search answers nothing.
    thread.BeginSearch(StateFromFen(MiddleGame), 8, 9, QThread::NormalPriority);
    thread.StopAndWait();
    EXPECT_FALSE(thread.Busy());
    // Runs the event loop once more, so an answer already queued before the stop would be caught
    // here.
    QTest::qWait(20);
    EXPECT_EQ(answers.size(), 2u);
}

TEST(ChessEngine, SearchDepthHeldWithinOneToEight)
{
    TChessBrd board;
    struct Case {
        int set, stored;
    };
    // Values outside the range are moved to the nearer end, so 12 becomes 8 and -5 becomes 1,
    // while 1, 7 and 8 stay as they are.
    const Case cases[] = {{12, 8}, {0, 1}, {-5, 1}, {1, 1}, {7, 7}, {8, 8}, {9, 8}};
    for (const Case& c : cases) {
        board.SetSearchDepth(c.set);
        EXPECT_EQ(board.SearchDepth(), c.stored) << c.set;
    }
}

TEST(ChessEngine, ComputerAnswersEveryMove)
{
    TChessBrd board;
    board.SetComputerPlaysBlack(true);
    EXPECT_FALSE(board.Thinking()) << "White is to move";
    QSignalSpy moves(&board, &TChessBrd::OnLegalMove);
    ASSERT_TRUE(board.ApplyRemoteMove(Sq("e2"), Sq("e4")));
    // The search starts within ApplyRemoteMove itself; its result can only arrive later, through
    // the event loop.
    EXPECT_TRUE(board.Thinking());
    ASSERT_TRUE(WaitFor([&] { return board.WhiteToMove(); }));
    EXPECT_FALSE(board.Thinking());
    EXPECT_EQ(board.CurrentMove(), 2);
    ASSERT_EQ(moves.size(), 2);
    const Square blackFrom = moves.at(1).at(0).value<Square>();
    // Signal 1 is Black's reply, signal 0 being White's e2-e4. The square it left still holds a
    // black piece in this slot, so the slot keeps the position before the reply. The array counts
    // from 0, hence the - 1.
    EXPECT_EQ(PieceColour(board.HistorySlot(1, true)->position[Ord(blackFrom) - 1]), 0);

    ASSERT_TRUE(board.ApplyRemoteMove(Sq("d2"), Sq("d4")));
    ASSERT_TRUE(WaitFor([&] { return board.WhiteToMove(); }));
    EXPECT_EQ(board.CurrentMove(), 3);
}

TEST(ChessEngine, ComputerPlaysBothSides)
{
    TChessBrd board;
    board.SetComputerPlaysBlack(true);
    board.SetComputerPlaysWhite(true);
    // No move is made by the test: reaching move 4 means each computer move set off the other
    // side's search.
    ASSERT_TRUE(WaitFor([&] { return board.CurrentMove() >= 4; }));
    board.SetComputerPlaysWhite(false);
    board.SetComputerPlaysBlack(false);
    EXPECT_FALSE(board.Thinking());
    // Taken after both sides are switched off; a late answer would change it during the wait
    // below.
    const QString position = board.Position();
    QTest::qWait(50);
    EXPECT_EQ(board.Position(), position);
}

TEST(ChessEngine, ComputerWithNoLegalMoveMakesNone)
{
    TChessBrd board;
    QSignalSpy moves(&board, &TChessBrd::OnLegalMove);
    LoadFen(board, "k7/8/1Q6/8/8/8/8/4K3 b - -");
    board.SetComputerPlaysBlack(true);
    board.FirstPaint();
    QTest::qWait(100);
    EXPECT_FALSE(board.Thinking());
    EXPECT_EQ(moves.size(), 0);
    // Black is still to move, so the stalemated side was not skipped either.
    EXPECT_FALSE(board.WhiteToMove());
}

TEST(ChessEngine, StopDropsTheSearch)
{
    TChessBrd board;
    QSignalSpy moves(&board, &TChessBrd::OnLegalMove);
    LoadFen(board, MiddleGame);
    // Depth 8 from a middle game is meant to outlast the waits, so the stop hits a search in
    // progress.
    board.SetSearchDepth(8);
    board.SetComputerPlaysWhite(true);
    ASSERT_TRUE(board.Thinking());
    QTest::qWait(20);
    QElapsedTimer timer;
    timer.start();
    board.StopEngine();
    // The limit shows that stopping interrupts the search instead of waiting for it to finish.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(board.Thinking()) << "a stopped engine must not keep the board from taking drops";
    EXPECT_TRUE(board.EngineStopped());
    QTest::qWait(50);
    EXPECT_EQ(moves.size(), 0);

    // A new game while the engine thinks: its answer never reaches the new game.
    board.StartEngine();
    ASSERT_TRUE(board.Thinking());
    board.ResetBoard();
    QTest::qWait(50);
    EXPECT_EQ(moves.size(), 0);
    EXPECT_EQ(board.Position(), QString::fromLatin1(InitialPlacement));
}

TEST(ChessEngine, EnginePromotesToTheBoardsLetter)
{
    TChessBrd board;
    LoadFen(board, "k7/2P5/1K6/8/8/8/8/8 w - -");
    // At this depth the engine itself picks c7c8q, as tested above, yet the board applies its own
    // letter, and the knight appears as 'N' because White moved.
    board.SetPromotionLetter('n');
    board.SetSearchDepth(2);
    board.SetComputerPlaysWhite(true);
    ASSERT_TRUE(WaitFor([&] { return !board.WhiteToMove(); }));
    EXPECT_EQ(board.SquareContent(Sq("c8")), 'N');
}

TEST(ChessEngine, BoardWithASearchingEngineCanBeDestroyed)
{
    auto board = std::make_unique<TChessBrd>();
    LoadFen(*board, MiddleGame);
    board->SetSearchDepth(8);
    board->SetComputerPlaysWhite(true);
    ASSERT_TRUE(board->Thinking());
    QElapsedTimer timer;
    timer.start();
    // The destructor has to end the running search and wait for its thread within the limit; a
    // thread outliving the board would answer to a destroyed object.
    board.reset();
    EXPECT_LT(timer.elapsed(), 1000);
}

TEST(ChessEngine, CustomEngineMovesThroughTheEvent)
{
    {
        SCOPED_TRACE("playing White, it moves as soon as it is switched on");
        TChessBrd board;
        board.SetCustomEngine(true);
        // The handler must be connected before the computer is switched on, since the event is
        // raised inside SetComputerPlaysWhite. It is called directly and answers by writing to its
        // reference parameters.
        QObject::connect(&board, &TChessBrd::OnCalculateMove, [](Square& from, Square& to) {
            from = Square::D2;
            to = Square::D4;
        });
        board.SetComputerPlaysWhite(true);
        EXPECT_EQ(board.SquareContent(Sq("d4")), 'P');
        EXPECT_FALSE(board.WhiteToMove());
    }

    TChessBrd board;
    board.SetCustomEngine(true);
    board.SetComputerPlaysBlack(true);
    // The first answer is legal. The second moves the king two squares up the file, which is not,
    // and so leads to OnCalculationFailed.
    std::vector<std::pair<Square, Square>> answers = {{Sq("e7"), Sq("e5")}, {Sq("e8"), Sq("e6")}};
    size_t asked = 0;
    QObject::connect(&board, &TChessBrd::OnCalculateMove, [&](Square& from, Square& to) {
        EXPECT_EQ(from, Square::None);
        EXPECT_EQ(to, Square::None);
        if (asked < answers.size()) {
            from = answers[asked].first;
            to = answers[asked].second;
        }
        ++asked;
    });
    QSignalSpy failed(&board, &TChessBrd::OnCalculationFailed);
    ASSERT_TRUE(board.ApplyRemoteMove(Sq("e2"), Sq("e4")));
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(board.SquareContent(Sq("e5")), 'p');
    EXPECT_TRUE(board.WhiteToMove());

    ASSERT_TRUE(board.ApplyRemoteMove(Sq("d2"), Sq("d4")));
    // Asked once per turn: a refused answer is reported with its squares and the turn stays with
    // Black, but the handler is not called again.
    EXPECT_EQ(asked, 2u);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).value<Square>(), Sq("e8"));
    EXPECT_EQ(failed.at(0).at(1).value<Square>(), Sq("e6"));
    EXPECT_FALSE(board.WhiteToMove());
}

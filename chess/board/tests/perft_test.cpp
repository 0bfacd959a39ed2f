/*
 * Counts the positions reachable to a given depth and compares them with published numbers, once
 * for the engine's move generator and once for the board's rules. Further tests set the two
 * against each other move by move, check the moves the board component offers, and play random
 * games to show that PlayMove and the board's own execution leave the same state. A wrong count
 * only says that something differs, so the move-by-move test is the one that narrows it down.
 */
#include "chessbrd.h"
#include "chesstestutil.h"
#include "engine.h"
#include "perft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

using namespace chess;
using chesstest::PerftPositions;
using chesstest::StateFromFen;

namespace {

// Leaves up to this many are counted here; deeper counts run in chess-perft.
constexpr std::uint64_t EngineQuickLimit = 500000;
constexpr std::uint64_t BoardQuickLimit = 100000;

} // namespace

TEST(ChessPerft, EngineGeneratorGivesPublishedCounts)
{
    for (const auto& p : PerftPositions) {
        auto engine = std::make_unique<SearchEngine>();
        engine->LoadBoard(StateFromFen(p.fen));
        // A count of 0 marks a depth without a number, and the depth <= 6 test must come first
        // because it guards the index. The loop ends at the first count over the limit. With the
        // starting position's 20, 400, 8902, 197281 and 4865609, the engine would go to depth 4,
        // while the board's lower limit would end at depth 3.
        for (int depth = 1; depth <= 6 && p.counts[depth - 1] != 0 && p.counts[depth - 1] <= EngineQuickLimit; ++depth) {
            SCOPED_TRACE(std::string(p.name) + " depth " + std::to_string(depth));
            EXPECT_EQ(engine->Perft(depth), p.counts[depth - 1]);
        }
    }
}

TEST(ChessPerft, BoardRulesGivePublishedCounts)
{
    for (const auto& p : PerftPositions) {
        const BoardState s = StateFromFen(p.fen);
        for (int depth = 1; depth <= 6 && p.counts[depth - 1] != 0 && p.counts[depth - 1] <= BoardQuickLimit; ++depth) {
            SCOPED_TRACE(std::string(p.name) + " depth " + std::to_string(depth));
            EXPECT_EQ(BoardPerft(s, depth), p.counts[depth - 1]);
        }
    }
}

TEST(ChessPerft, BoardAndEngineAgreeMoveByMove)
{
    for (const auto& p : PerftPositions) {
        SCOPED_TRACE(p.name);
        const BoardState s = StateFromFen(p.fen);
        auto engine = std::make_unique<SearchEngine>();
        engine->LoadBoard(s);
        auto board = BoardDivide(s, 2);
        auto fromEngine = engine->Divide(2);
        // The two generators need not list moves in the same order, so both lists are sorted
        // before they are compared.
        std::sort(board.begin(), board.end());
        std::sort(fromEngine.begin(), fromEngine.end());
        EXPECT_EQ(board, fromEngine);
    }
}

// The board component itself (with its history) offers exactly the rules' moves.
TEST(ChessPerft, BoardComponentOffersTheSameMoves)
{
    for (const auto& p : PerftPositions) {
        SCOPED_TRACE(p.name);
        TChessBrd board;
        chesstest::LoadFen(board, p.fen);
        const BoardState s = StateFromFen(p.fen);
        std::uint64_t moves = 0;
        for (int from = 1; from <= 64; ++from) {
            for (int to = 1; to <= 64; ++to) {
                const bool legal = board.IsLegalMove(ToSquare(from), ToSquare(to));
                EXPECT_EQ(legal, IsLegalByRules(s, from, to)) << from << "-" << to;
                // IsLegalMove knows only the two squares, while the published count has one move
                // for each promotion piece, so a pawn reaching the last rank counts as four.
                if (legal)
                    moves += IsPawn(s.at(from)) && (SquareRank(to) == 8 || SquareRank(to) == 1) ? 4 : 1;
            }
        }
        EXPECT_EQ(moves, p.counts[0]);
    }
}

// The perft's move steps and the board's ExecuteMove must leave the same game behind, for
// every kind of move: random games from each position, the board's promotion letter varied.
TEST(ChessPerft, PlayMoveMatchesExecuteMove)
{
    // A constant seed makes the games the same on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    const char letters[] = "qrbn";
    int promotions = 0, castlings = 0, enPassants = 0;
    for (const auto& p : PerftPositions) {
        for (int game = 0; game < 8; ++game) {
            SCOPED_TRACE(std::string(p.name) + " game " + std::to_string(game));
            TChessBrd board;
            chesstest::LoadFen(board, p.fen);
            BoardState model = board.State();
            for (int ply = 0; ply < 80; ++ply) {
                std::vector<std::pair<int, int>> legal;
                // A game ends at a threefold repetition, when no move is legal, or after 80 plies.
                if (board.IsThreefold())
                    break;
                for (int from = 1; from <= 64; ++from)
                    for (int to = 1; to <= 64; ++to)
                        if (IsLegalByRules(board.State(), from, to))
                            legal.emplace_back(from, to);
                if (legal.empty())
                    break;
                const auto [from, to] = legal[random() % legal.size()];
                const char letter = letters[random() % 4];
                board.SetPromotionLetter(QChar::fromLatin1(letter));
                // These three counts read the model before PlayMove changes it; afterwards the
                // moved piece and the old en passant square would be gone.
                promotions += IsPawn(model.at(from)) && (SquareRank(to) == 8 || SquareRank(to) == 1);
                // Ordinals along a rank are consecutive, so castling is the king move with a
                // difference of 2, such as e1 (61) to g1 (63).
                castlings += IsKing(model.at(from)) && std::abs(from - to) == 2;
                enPassants += IsPawn(model.at(from)) && to == Ord(model.enPassant);
                PlayMove(model, from, to, letter);
                ASSERT_TRUE(board.ApplyRemoteMove(ToSquare(from), ToSquare(to)));
                const BoardState& real = board.State();
                // Compared after each ply and fatal, so the message names the first move at which
                // the two diverge instead of later consequences.
                ASSERT_EQ(real.squares, model.squares) << "after " << from << "-" << to;
                ASSERT_EQ(real.whiteToMove, model.whiteToMove);
                ASSERT_EQ(real.currentMove, model.currentMove);
                ASSERT_EQ(real.enPassant, model.enPassant);
                ASSERT_EQ(real.castling, model.castling);
            }
        }
    }
    // The games must have met the special moves, or the comparison proves little.
    EXPECT_GT(promotions, 0);
    EXPECT_GT(castlings, 0);
    EXPECT_GT(enPassants, 0);
}

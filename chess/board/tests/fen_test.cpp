/*
 * Checks the FEN reader from both directions: good positions must parse into the expected state
 * and, for the shared perft positions, write back to the same text, while bad ones must be refused
 * with a message. ParseFen returns an optional, so each test looks at has_value before reading the
 * state. The refusals cover more than syntax, since they include positions that could not be
 * played on.
 */
#include "chesstestutil.h"
#include "fen.h"

#include <gtest/gtest.h>

using namespace chess;
using chesstest::Sq;

TEST(ChessFen, ReadsStandardPositions)
{
    for (const auto& p : chesstest::PerftPositions) {
        SCOPED_TRACE(p.name);
        std::string error;
        const auto parsed = ParseFen(p.fen, &error);
        ASSERT_TRUE(parsed.has_value()) << error;
        // Written back, the fields that were given come out as they went in.
        const std::string written = ToFen(parsed->state, parsed->halfMoves);
        const std::string given = p.fen;
        EXPECT_EQ(written.substr(0, given.size()), given);
    }
    const auto start = ParseFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->state.squares, BoardState().squares);
    EXPECT_EQ(start->state.castling, AllCastling);

    const auto five = ParseFen("rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8");
    ASSERT_TRUE(five.has_value());
    EXPECT_EQ(five->halfMoves, 1);
    EXPECT_EQ(five->state.currentMove, 8);
    // Black's king has moved to f8 here, and the position carries White's two rights only.
    EXPECT_EQ(five->state.castling, CastleSet(WhiteKingSide | WhiteQueenSide));

    const auto ep = ParseFen("rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3");
    ASSERT_TRUE(ep.has_value());
    EXPECT_EQ(ep->state.enPassant, Sq("d6"));
    EXPECT_TRUE(ep->state.whiteToMove);
}

TEST(ChessFen, RefusesWhatIsNoPlayablePosition)
{
    // The first entries break the field count, the ranks or the letters. Later ones read well but
    // contradict the board: a right without its rook, an en passant square on the wrong rank (e3
    // with White to move) or without a pawn that has just passed it (e6), a missing or second
    // king, a pawn on the last rank. In the final entry Black is in check although White is to
    // move. The move number starts at 1, so "0 0" is refused too.
    const char* const bad[] = {
        "",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 extra",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq -",
        "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkx -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KKkq -",
        "rnbqkbn1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e6",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq z9",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - x 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - -1 1",
        "rnbqqbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBKR w KQkq -",
        "Pnbqkbnr/1ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Kkq -",
        "4k3/8/8/8/8/8/8/R3K3 w K -",
        "4k2R/8/8/8/8/8/8/4K3 w - -",
    };
    for (const char* fen : bad) {
        SCOPED_TRACE(fen);
        std::string error;
        EXPECT_FALSE(ParseFen(fen, &error).has_value());
        // The reason must be filled in for each refusal, so a caller has something to show.
        EXPECT_FALSE(error.empty());
    }
}

TEST(ChessFen, ClocksMayBeLeftOut)
{
    // The second text gives only the half-move clock and the third has stray blanks before,
    // between and after the fields; neither may upset the parse.
    for (const char* fen : {"4k3/8/8/8/8/8/8/4K3 b - -", "4k3/8/8/8/8/8/8/4K3 b - - 12", "  4k3/8/8/8/8/8/8/4K3   b - -  "}) {
        SCOPED_TRACE(fen);
        const auto parsed = ParseFen(fen);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_FALSE(parsed->state.whiteToMove);
        // A missing move number counts as 1.
        EXPECT_EQ(parsed->state.currentMove, 1);
    }
}

/*
 * Tests the square helpers and the rule functions that work on a plain BoardState, without a board
 * component or an engine. Square numbers, names and colours come first, because the later tests
 * translate names such as "e1" into the ordinals that the rule functions take. Legality, king
 * attacks and material are then checked on small positions, each built to isolate one rule. Most
 * are read from FEN; those that FEN parsing would refuse are made by altering or building the
 * state directly.
 */
#include "chesstestutil.h"
#include "rules.h"

#include <gtest/gtest.h>

using namespace chess;
using chesstest::Sq;
using chesstest::StateFromFen;

TEST(ChessSquares, NumberingRunsFromA8ToH1)
{
    struct Case {
        const char* name;
        int ordinal, file, rank;
    };
    // The ordinal is (8 - rank) * 8 + file: e2 gives 6 * 8 + 5 = 53 and d6 gives 2 * 8 + 4 = 20.
    const Case cases[] = {
        {"a8", 1, 1, 8}, {"h8", 8, 8, 8}, {"a7", 9, 1, 7}, {"e2", 53, 5, 2}, {"e4", 37, 5, 4},
        {"e3", 45, 5, 3}, {"a1", 57, 1, 1}, {"h1", 64, 8, 1}, {"d6", 20, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Square s = SquareFromName(c.name);
        EXPECT_EQ(Ord(s), c.ordinal);
        EXPECT_EQ(SquareFile(s), c.file);
        EXPECT_EQ(SquareRank(s), c.rank);
        EXPECT_EQ(SquareAt(c.file, c.rank), s);
        EXPECT_EQ(SquareName(s), QByteArray(c.name));
    }
    // One step outside the board on either side gives None instead of wrapping onto a neighbouring
    // rank.
    EXPECT_EQ(SquareAt(0, 4), Square::None);
    EXPECT_EQ(SquareAt(9, 4), Square::None);
    EXPECT_EQ(SquareAt(4, 0), Square::None);
    EXPECT_EQ(SquareAt(4, 9), Square::None);
    EXPECT_EQ(SquareFromName("i1"), Square::None);
    EXPECT_EQ(SquareFromName("a9"), Square::None);
}

TEST(ChessSquares, MoveDataIsMarkerAndDecimalOrdinals)
{
    // The literal is split after \xFB because a hex escape takes in as many hex digits as follow,
    // and would swallow the 5 and 3. The ordinals are not padded, as the 8 below shows.
    EXPECT_EQ(MoveData(Sq("e2"), Sq("e4")), QByteArray("\xFB" "53,37"));
    EXPECT_EQ(MoveData(Sq("h7"), Sq("h8")), QByteArray("\xFB" "16,8"));
}

TEST(ChessSquares, PieceColourByLetterRange)
{
    for (char c : std::string("PNBRQK"))
        EXPECT_EQ(PieceColour(c), 1) << c;
    for (char c : std::string("pnbrqk"))
        EXPECT_EQ(PieceColour(c), 0) << c;
    // The length is passed explicitly because the text contains a zero byte, which would otherwise
    // end it after three characters. 'A', 'a' and 'z' are letters but not pieces, so they have no
    // colour.
    for (char c : std::string(" _A\0az", 6))
        EXPECT_EQ(PieceColour(c), -1) << int(c);
}

TEST(ChessRules, LegalityOfMoves)
{
    struct Case {
        const char* why;
        const char* fen;
        const char* from;
        const char* to;
        bool legal;
    };
    // Several cases come in pairs that differ in one detail. An attacked b1 does not prevent
    // queen-side castling, since only the rook crosses it, but a piece on b1 does, and so does an
    // attack on d1, which the king crosses. In the en passant case that uncovers the king, both
    // pawns leave the fifth rank at once and open the line from the rook on h5 to the king on a5.
    const Case cases[] = {
        {"castling king side", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1", "g1", true},
        {"castling queen side", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1", "c1", true},
        {"black castles king side", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8", "g8", true},
        {"black castles queen side", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8", "c8", true},
        {"castling through check", "4kr2/8/8/8/8/8/8/4K2R w K -", "e1", "g1", false},
        {"castling into check", "4k1r1/8/8/8/8/8/8/4K2R w K -", "e1", "g1", false},
        {"castling out of check", "4k3/8/8/8/8/8/8/r3K2R w K -", "e1", "g1", false},
        {"queen side with b1 attacked", "1r2k3/8/8/8/8/8/8/R3K3 w Q -", "e1", "c1", true},
        {"queen side through attacked d1", "3rk3/8/8/8/8/8/8/R3K3 w Q -", "e1", "c1", false},
        {"queen side with b1 occupied", "4k3/8/8/8/8/8/8/RN2K3 w Q -", "e1", "c1", false},
        {"castling without the right", "4k3/8/8/8/8/8/8/4K2R w - -", "e1", "g1", false},
        {"en passant right after the double step", "4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5", "d6", true},
        {"en passant without the double step", "4k3/8/8/3pP3/8/8/8/4K3 w - -", "e5", "d6", false},
        {"en passant that uncovers the king", "8/8/8/K2pP2r/8/8/8/4k3 w - d6", "e5", "d6", false},
        {"black takes en passant", "4k3/8/8/8/3pP3/8/8/4K3 b - e3", "d4", "e3", true},
        {"pinned knight", "4k3/4r3/8/8/8/8/4N3/4K3 w - -", "e2", "c3", false},
        {"king beside a pinned knight", "4k3/4r3/8/8/8/8/4N3/4K3 w - -", "e1", "d1", true},
        {"double step over a piece", "4k3/8/8/8/8/4n3/4P3/4K3 w - -", "e2", "e4", false},
        {"single step onto a piece", "4k3/8/8/8/8/4n3/4P3/4K3 w - -", "e2", "e3", false},
        {"pawn takes diagonally", "4k3/8/8/8/8/3n4/4P3/4K3 w - -", "e2", "d3", true},
        {"pawn moves diagonally onto nothing", "4k3/8/8/8/8/8/4P3/4K3 w - -", "e2", "d3", false},
        {"double step from the wrong rank", "4k3/8/8/8/8/4P3/8/4K3 w - -", "e3", "e5", false},
        {"king beside the other king", "8/8/8/3k4/8/3K4/8/8 w - -", "d3", "d4", false},
        {"king away from the other king", "8/8/8/3k4/8/3K4/8/8 w - -", "d3", "c3", true},
        {"taking one's own piece", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "a1", "a2", false},
        {"moving onto its own square", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e2", "e2", false},
        {"moving the other side's piece", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e7", "e5", false},
        {"moving from an empty square", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e4", "e5", false},
        {"bishop through a piece", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "f1", "c4", false},
        {"knight jumps", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "g1", "f3", true},
        {"queen along a rank and a file", "4k3/8/8/8/8/8/8/Q3K3 w - -", "a1", "a8", true},
        {"queen like a knight", "4k3/8/8/8/8/8/8/Q3K3 w - -", "a1", "b3", false},
        {"rook diagonally", "4k3/8/8/8/8/8/8/R3K3 w - -", "a1", "b2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const BoardState s = StateFromFen(c.fen);
        EXPECT_EQ(IsLegalByRules(s, Ord(Sq(c.from)), Ord(Sq(c.to))), c.legal);
    }
}

TEST(ChessRules, CastlingNeedsItsOwnRookOnTheCorner)
{
    // The right alone is not enough: the rook letter on the corner decides.
    BoardState s = StateFromFen("r3k2r/8/8/8/8/8/8/R3K3 w Qkq -");
    // Added to the state directly, because ParseFen refuses a right whose rook is missing.
    s.castling |= WhiteKingSide;
    EXPECT_FALSE(IsLegalByRules(s, Ord(Sq("e1")), Ord(Sq("g1")))) << "no rook on h1";
    s.set(Ord(Sq("h1")), 'B');
    EXPECT_FALSE(IsLegalByRules(s, Ord(Sq("e1")), Ord(Sq("g1")))) << "a bishop does not castle";
    s.set(Ord(Sq("h1")), 'R');
    EXPECT_TRUE(IsLegalByRules(s, Ord(Sq("e1")), Ord(Sq("g1"))));
}

TEST(ChessRules, MissingKingCountsAsAttacked)
{
    // The fifth character is square 5, e8, so the board holds only a black king. FEN parsing would
    // refuse this, hence the direct construction.
    const BoardState s = MakeBoardState("    k                                                           ");
    EXPECT_TRUE(KingAttackedOn(s.squares.data(), true));
    EXPECT_FALSE(KingAttackedOn(s.squares.data(), false));
    // With no king to keep safe, no white move is legal.
    BoardState withRook = s;
    withRook.set(Ord(Sq("a1")), 'R');
    // A move is legal only if the mover's king is not attacked afterwards, and a missing king
    // always counts as attacked, so even the free rook on a1 cannot move.
    EXPECT_FALSE(HasLegalMoveByRules(withRook));
}

TEST(ChessRules, MaterialCountsForMating)
{
    struct Case {
        const char* fen;
        int white, black;
        bool noMatingMaterial;
    };
    // The sums follow from a knight counting 2, a bishop 3, and a pawn, rook or queen 5, with
    // kings at 0. Two knights make 4 and still lack mating material, while bishop and knight reach
    // 5. The sides are judged separately: 3 against 3 is not added up to 6, and the result is true
    // only where neither side has 5.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - -", 0, 0, true},
        {"4k3/8/8/8/8/8/8/3NKN2 w - -", 4, 0, true},
        {"4k3/8/8/8/8/8/8/3BKN2 w - -", 5, 0, false},
        {"3bk3/8/8/8/8/8/8/3BK3 w - -", 3, 3, true},
        {"4k3/8/8/8/8/8/4P3/4K3 w - -", 5, 0, false},
        {"4k3/8/8/8/8/8/8/R3K3 w - -", 5, 0, false},
        {"3qk3/8/8/8/8/8/8/4K3 w - -", 0, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        const BoardState s = StateFromFen(c.fen);
        EXPECT_EQ(MaterialOf(s, true), c.white);
        EXPECT_EQ(MaterialOf(s, false), c.black);
        EXPECT_EQ(NoMatingMaterial(s), c.noMatingMaterial);
    }
}

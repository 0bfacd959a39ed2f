/*
 * Chooses a chess move by playing out positions and scoring them. LoadBoard fills the square
 * arrays; a generator then lists the moves of the current ply, MakeMove plays one and TakeBack
 * reverses it, and the searches and move counts recurse through that cycle. Move lists share one
 * array, each starting where the list of the ply above ends, so a ply must be generated before
 * moves are made below it. Put and Clear keep material sums and pawn and rook bit sets in step
 * with the squares, which Evaluate relies on. SearchRoot rebuilds the value tables once, then
 * deepens.
 */
#include "engine.h"

#include <algorithm>
#include <cstring>

namespace chess {

namespace {

// 10 x 12 mailbox: two rows of guard cells above and below and one column either side, so that
// any knight or king step off the board lands on -1.
struct Mailbox {
    int cell[120];
    int ofSquare[64];
    Mailbox()
    {
        for (int& c : cell)
            c = -1;
        for (int sq = 0; sq < 64; ++sq) {
            // Square 0 goes to cell 21 and square 63 to 21 + 70 + 7 = 98. One guard column on each
            // side is enough even for knights, because the right guard of one row touches the left
            // guard of the next: cell 21 plus 8 is 29, still a guard.
            ofSquare[sq] = 21 + (sq / 8) * 10 + sq % 8;
            cell[ofSquare[sq]] = sq;
        }
    }
};
const Mailbox mailbox;

// Called in every inner loop: kept inline even where the build does not inline on its own.
#define CHESS_HOT [[gnu::always_inline]] inline

// The square must be 0 to 63. A result of -1 must not be passed back in, so every ray walk tests
// for it before the next step.
CHESS_HOT int Next(int square, int offset) { return mailbox.cell[mailbox.ofSquare[square] + offset]; }

// This table and the next two are indexed by piece code. Offsets count mailbox cells, so -10 is
// one rank towards Black's side and 1 is one file to the right. Pawns have none, because their
// steps depend on colour.
const bool Slides[6] = {false, false, true, true, true, false};
const int OffsetCount[6] = {0, 8, 4, 4, 8, 8};
const int Offsets[6][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {-21, -19, -12, -8, 8, 12, 19, 21},
    {-11, -9, 9, 11, 0, 0, 0, 0},
    {-10, -1, 1, 10, 0, 0, 0, 0},
    {-11, -10, -9, -1, 1, 9, 10, 11},
    {-11, -10, -9, -1, 1, 9, 10, 11},
};

// ANDed with the castling bits for both squares of every move.
const int CastleMask[64] = {
    7,  15, 15, 15, 3,  15, 15, 11,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    13, 15, 15, 15, 12, 15, 15, 14,
};

const int PieceValue[6] = {100, 300, 300, 500, 900, 10000};

// Square tables seen from White, a8 first; Black reads them mirrored top to bottom.
const int PawnTable[64] = {
    0,  0,  0,  0,   0,   0,  0,  0,
    5,  10, 15, 20,  20,  15, 10, 5,
    4,  8,  12, 16,  16,  12, 8,  4,
    3,  6,  9,  12,  12,  9,  6,  3,
    2,  4,  6,  8,   8,   6,  4,  2,
    1,  2,  3,  4,   4,   3,  2,  1,
    0,  0,  0,  -20, -20, 0,  0,  0,
    0,  0,  0,  0,   0,   0,  0,  0,
};

// Shared by knights and bishops. A white knight on e4 is worth 300 + 10, and on its home rank 300
// - 20.
const int MinorTable[64] = {
    -10, -10, -10, -10, -10, -10, -10, -10,
    -10, 0,   0,   0,   0,   0,   0,   -10,
    -10, 0,   5,   5,   5,   5,   0,   -10,
    -10, 0,   5,   10,  10,  5,   0,   -10,
    -10, 0,   5,   10,  10,  5,   0,   -10,
    -10, 0,   5,   5,   5,   5,   0,   -10,
    -10, 0,   0,   0,   0,   0,   0,   -10,
    -20, -20, -20, -20, -20, -20, -20, -20,
};

const int KingMiddleTable[64] = {
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -20, -20, -20, -20, -20, -20, -20, -20,
    -10, 0,   10,  -20, 0,   -20, 10,  0,
};

// Replaces the middle-game king table once the opponent has few pieces left, so that the king is
// drawn to the centre instead of its home rank.
const int KingEndTable[64] = {
    -5, -5, -5, -5, -5, -5, -5, -5,
    -5, 0,  0,  0,  0,  0,  0,  -5,
    -5, 0,  5,  5,  5,  5,  0,  -5,
    -5, 0,  5,  10, 10, 5,  0,  -5,
    -5, 0,  5,  10, 10, 5,  0,  -5,
    -5, 0,  5,  5,  5,  5,  0,  -5,
    -5, 0,  0,  0,  0,  0,  0,  -5,
    -5, -5, -5, -5, -5, -5, -5, -5,
};

// Added to pawn values only, while the king stands on the f, g or h file. A pawn on its second
// rank earns 20, one step forward 10, two steps 5, so advancing the cover costs points.
const int KingSideShield[64] = {
    0, 0, 0, 0, 0, 0,  0,  0,
    0, 0, 0, 0, 0, 0,  0,  0,
    0, 0, 0, 0, 0, 0,  0,  0,
    0, 0, 0, 0, 0, 0,  0,  0,
    0, 0, 0, 0, 0, 5,  5,  5,
    0, 0, 0, 0, 0, 10, 10, 10,
    0, 0, 0, 0, 0, 20, 20, 20,
    0, 0, 0, 0, 0, 0,  0,  0,
};

const int QueenSideShield[64] = {
    0,  0,  0,  0, 0, 0, 0, 0,
    0,  0,  0,  0, 0, 0, 0, 0,
    0,  0,  0,  0, 0, 0, 0, 0,
    0,  0,  0,  0, 0, 0, 0, 0,
    5,  5,  5,  0, 0, 0, 0, 0,
    10, 10, 10, 0, 0, 0, 0, 0,
    20, 20, 20, 0, 0, 0, 0, 0,
    0,  0,  0,  0, 0, 0, 0, 0,
};

int PieceOfLetter(char c)
{
    // Setting bit 0x20 folds capitals onto small letters, so both colours share the cases. A blank
    // matches none and becomes Empty.
    switch (c | 0x20) {
    case 'p': return SearchEngine::Pawn;
    case 'n': return SearchEngine::Knight;
    case 'b': return SearchEngine::Bishop;
    case 'r': return SearchEngine::Rook;
    case 'q': return SearchEngine::Queen;
    case 'k': return SearchEngine::King;
    default: return SearchEngine::Empty;
    }
}

// The one is widened before the shift, since squares above 31 would not fit a 32-bit value.
constexpr std::uint64_t Bit(int square) { return std::uint64_t(1) << square; }
constexpr std::uint64_t FileA = 0x0101010101010101ull;

} // namespace

// The square must be empty beforehand: Put adds the new piece's value but does not subtract that
// of a piece already there.
CHESS_HOT void SearchEngine::Put(int square, int colour, int piece)
{
    color_[square] = colour;
    piece_[square] = piece;
    material_[colour] += evalTable_[colour][piece][square];
    if (piece == Pawn)
        pawns_[colour] |= Bit(square);
    else if (piece == Rook)
        rooks_[colour] |= Bit(square);
}

// The square must be occupied, because its colour indexes material_ and evalTable_, and Empty (6)
// lies outside both.
CHESS_HOT void SearchEngine::Clear(int square)
{
    const int colour = color_[square];
    material_[colour] -= evalTable_[colour][piece_[square]][square];
    // Both sets are masked without looking at the piece, as clearing a bit that is not set changes
    // nothing.
    pawns_[colour] &= ~Bit(square);
    rooks_[colour] &= ~Bit(square);
    color_[square] = Empty;
    piece_[square] = Empty;
}

// Sums from scratch what Put and Clear otherwise maintain step by step. It is needed whenever
// evalTable_ changes, or later subtractions would use other values than those that were added.
void SearchEngine::RecountMaterial()
{
    for (int c = White; c <= Black; ++c) {
        material_[c] = 0;
        pawns_[c] = 0;
        rooks_[c] = 0;
    }
    for (int sq = 0; sq < 64; ++sq) {
        if (color_[sq] != Empty)
            Put(sq, color_[sq], piece_[sq]);
    }
}

SearchEngine::SearchEngine()
{
    LoadBoard(BoardState());
    std::memset(history_, 0, sizeof history_);
    std::memset(pvLength_, 0, sizeof pvLength_);
    std::memset(evalTable_, 0, sizeof evalTable_);
}

// Writes the square arrays directly instead of through Put, because the value tables depend on the
// finished position. BuildEvalTables at the end makes the tables and then the sums and bit sets.
void SearchEngine::LoadBoard(const BoardState& state, int halfMoves)
{
    kingSquare_[White] = kingSquare_[Black] = -1;
    for (int sq = 0; sq < 64; ++sq) {
        // The board numbers its squares from 1, the engine from 0.
        const char c = state.at(sq + 1);
        const int piece = PieceOfLetter(c);
        const int colour = PieceColour(c);
        if (piece == Empty || colour < 0) {
            color_[sq] = Empty;
            piece_[sq] = Empty;
            continue;
        }
        color_[sq] = colour == 1 ? White : Black;
        piece_[sq] = piece;
        // With several kings of one colour, the first one counted from a8 is the one tracked for
        // check.
        if (piece == King && kingSquare_[color_[sq]] < 0)
            kingSquare_[color_[sq]] = sq;
    }
    side_ = state.whiteToMove ? White : Black;
    xside_ = side_ ^ 1;

    auto holds = [this](int sq, int colour, int piece) { return color_[sq] == colour && piece_[sq] == piece; };
    // Bits 1 and 2 are White's king and queen side, 4 and 8 Black's. GenerateMoves and CastleMask
    // use the same bits.
    castle_ = 0;
    if (state.castling.testFlag(WhiteKingSide) && holds(60, White, King) && holds(63, White, Rook))
        castle_ |= 1;
    if (state.castling.testFlag(WhiteQueenSide) && holds(60, White, King) && holds(56, White, Rook))
        castle_ |= 2;
    if (state.castling.testFlag(BlackKingSide) && holds(4, Black, King) && holds(7, Black, Rook))
        castle_ |= 4;
    if (state.castling.testFlag(BlackQueenSide) && holds(4, Black, King) && holds(0, Black, Rook))
        castle_ |= 8;

    // Only a square the side to move can take en passant on: rank 6 for White, rank 3 for Black.
    ep_ = -1;
    if (state.enPassant != Square::None) {
        const int sq = Ord(state.enPassant) - 1;
        if ((side_ == White && sq >= 16 && sq < 24) || (side_ == Black && sq >= 40 && sq < 48))
            ep_ = sq;
    }
    fifty_ = halfMoves;
    ply_ = 0;
    // Only ply 0 gets its list start here. Each generator sets the start for the ply below it.
    firstMove_[0] = 0;
    pvLength_[0] = 0;
    BuildEvalTables();
}

// Looks outward from the square for a piece of bySide that could reach it, so it needs no move
// list. The square itself may be empty, which is how castling tests the cells the king crosses.
bool SearchEngine::Attacked(int square, int bySide) const
{
    // Pawns of that side that would take on the square stand one rank behind it, seen from
    // them: cells +9 and +11 for White, -11 and -9 for Black.
    const int pawnCell = bySide == White ? 9 : -11;
    for (int offset = pawnCell; offset != pawnCell + 4; offset += 2) {
        const int n = Next(square, offset);
        if (n != -1 && color_[n] == bySide && piece_[n] == Pawn)
            return true;
    }
    for (int i = 0; i < 8; ++i) {
        const int n = Next(square, Offsets[Knight][i]);
        if (n != -1 && color_[n] == bySide && piece_[n] == Knight)
            return true;
    }
    for (int i = 0; i < 8; ++i) {
        const int offset = Offsets[King][i];
        // The eight king directions double as slider rays: bishops count on the diagonal ones,
        // rooks on the straight ones, queens on both.
        const bool diagonal = offset == -11 || offset == -9 || offset == 9 || offset == 11;
        int n = Next(square, offset);
        if (n == -1)
            continue;
        // A king attacks only the adjacent cell, so it is tested once, before the walk along the
        // ray.
        if (color_[n] == bySide && piece_[n] == King)
            return true;
        while (n != -1) {
            if (color_[n] != Empty) {
                if (color_[n] == bySide &&
                    (piece_[n] == Queen || piece_[n] == (diagonal ? Bishop : Rook)))
                    return true;
                // The first piece met blocks the ray, whatever stands behind it.
                break;
            }
            n = Next(n, offset);
        }
    }
    return false;
}

// A side without a king counts as in check, so MakeMove rejects every move it tries.
bool SearchEngine::InCheck(int side) const
{
    const int k = kingSquare_[side];
    return k < 0 || Attacked(k, side ^ 1);
}

// Appends to the current ply's list by advancing firstMove_[ply_ + 1], which is both the end of
// this list and the start of the next. The score serves only for move ordering.
void SearchEngine::AddMove(int from, int to, int bits)
{
    int& last = firstMove_[ply_ + 1];
    if ((bits & PawnMove) && (to <= 7 || to >= 56)) {
        // A pawn reaching the last rank becomes four moves. Queen promotion scores 1000040 and
        // knight 1000010, and a promotion that also captures gets no extra.
        for (int p = Knight; p <= Queen; ++p) {
            Move& m = moves_[last++];
            m.from = static_cast<std::uint8_t>(from);
            m.to = static_cast<std::uint8_t>(to);
            m.promote = static_cast<std::uint8_t>(p);
            m.bits = static_cast<std::uint8_t>(bits | Promotion);
            m.score = 1000000 + 10 * p;
        }
        return;
    }
    Move& m = moves_[last++];
    m.from = static_cast<std::uint8_t>(from);
    m.to = static_cast<std::uint8_t>(to);
    m.promote = 0;
    m.bits = static_cast<std::uint8_t>(bits);
    if (bits & Capture) {
        // The en-passant target square is empty, so the victim has to be named as a pawn.
        const int captured = (bits & EnPassantCapture) ? Pawn : piece_[to];
        // The most valuable victim comes first, then the least valuable attacker: pawn takes queen
        // gives 1000000 + 40 - 0, queen takes pawn 1000000 + 0 - 4. Quiet moves take their history
        // score instead.
        m.score = 1000000 + 10 * captured - piece_[from];
    } else {
        m.score = history_[from][to];
    }
}

// Adds ordinary captures only. An en-passant target is empty and fails the colour test, so the
// generators add that capture themselves.
void SearchEngine::AddPawnCaptures(int from)
{
    const int left = side_ == White ? -11 : 9;
    for (int offset = left; offset != left + 4; offset += 2) {
        const int n = Next(from, offset);
        if (n != -1 && color_[n] == xside_)
            AddMove(from, n, Capture | PawnMove);
    }
}

// Lists pseudo-legal moves: a move may leave the own king in check, and MakeMove sorts those out.
// firstMove_[ply_] must already be set, by LoadBoard for the root or by generating the ply above.
void SearchEngine::GenerateMoves()
{
    firstMove_[ply_ + 1] = firstMove_[ply_];
    for (int sq = 0; sq < 64; ++sq) {
        if (color_[sq] != side_)
            continue;
        const int p = piece_[sq];
        if (p == Pawn) {
            // A pawn on its last rank (only from a hand-set board) has no move.
            if (side_ == White) {
                if (sq < 8)
                    continue;
                AddPawnCaptures(sq);
                if (color_[sq - 8] == Empty) {
                    AddMove(sq, sq - 8, PawnMove);
                    // The two-square step is tried only inside the single-step branch, so a
                    // blocked first square rules out both.
                    if (sq >= 48 && sq < 56 && color_[sq - 16] == Empty)
                        AddMove(sq, sq - 16, PawnMove | DoubleStep);
                }
            } else {
                if (sq >= 56)
                    continue;
                AddPawnCaptures(sq);
                if (color_[sq + 8] == Empty) {
                    AddMove(sq, sq + 8, PawnMove);
                    if (sq >= 8 && sq <= 15 && color_[sq + 16] == Empty)
                        AddMove(sq, sq + 16, PawnMove | DoubleStep);
                }
            }
            continue;
        }
        for (int i = 0; i < OffsetCount[p]; ++i) {
            const int offset = Offsets[p][i];
            for (int n = Next(sq, offset); n != -1; n = Next(n, offset)) {
                if (color_[n] != Empty) {
                    if (color_[n] == xside_)
                        AddMove(sq, n, Capture);
                    break;
                }
                AddMove(sq, n, 0);
                if (!Slides[p])
                    break;
            }
        }
    }
    // Castling is offered on the strength of the right alone. MakeMove checks for empty and
    // attacked squares, so the cost falls only on moves actually tried.
    if (side_ == White) {
        if (castle_ & 1)
            AddMove(60, 62, Castle);
        if (castle_ & 2)
            AddMove(60, 58, Castle);
    } else {
        if (castle_ & 4)
            AddMove(4, 6, Castle);
        if (castle_ & 8)
            AddMove(4, 2, Castle);
    }
    if (ep_ != -1) {
        // Searches backwards from the target for pawns able to take. For White with a target on e6
        // (square 20), 9 leads to d5 (27) and 11 to f5 (29).
        const int behind[2] = {side_ == White ? 9 : -9, side_ == White ? 11 : -11};
        for (int offset : behind) {
            const int n = Next(ep_, offset);
            if (n != -1 && color_[n] == side_ && piece_[n] == Pawn)
                AddMove(n, ep_, Capture | EnPassantCapture | PawnMove);
        }
    }
}

// Same walk as GenerateMoves, but quiet moves and castling are left out, so an empty list does not
// mean that the side has no moves.
void SearchEngine::GenerateCaptures()
{
    firstMove_[ply_ + 1] = firstMove_[ply_];
    for (int sq = 0; sq < 64; ++sq) {
        if (color_[sq] != side_)
            continue;
        const int p = piece_[sq];
        if (p == Pawn) {
            if (side_ == White) {
                if (sq < 8)
                    continue;
                AddPawnCaptures(sq);
                // Promotion without capture is kept, since it changes material as much as a
                // capture does. Squares 8 to 15 are the white pawns one step from the last rank.
                if (sq < 16 && color_[sq - 8] == Empty)
                    AddMove(sq, sq - 8, PawnMove);
            } else {
                if (sq >= 56)
                    continue;
                AddPawnCaptures(sq);
                if (sq >= 48 && color_[sq + 8] == Empty)
                    AddMove(sq, sq + 8, PawnMove);
            }
            continue;
        }
        for (int i = 0; i < OffsetCount[p]; ++i) {
            const int offset = Offsets[p][i];
            for (int n = Next(sq, offset); n != -1; n = Next(n, offset)) {
                if (color_[n] != Empty) {
                    if (color_[n] == xside_)
                        AddMove(sq, n, Capture);
                    break;
                }
                if (!Slides[p])
                    break;
            }
        }
    }
    if (ep_ != -1) {
        const int behind[2] = {side_ == White ? 9 : -9, side_ == White ? 11 : -11};
        for (int offset : behind) {
            const int n = Next(ep_, offset);
            if (n != -1 && color_[n] == side_ && piece_[n] == Pawn)
                AddMove(n, ep_, Capture | EnPassantCapture | PawnMove);
        }
    }
}

// Returns false with the position unchanged when the move is illegal. After true, the caller owes
// exactly one TakeBack, in reverse order of the moves made.
bool SearchEngine::MakeMove(const Move& m)
{
    const int from = m.from;
    const int to = m.to;
    if (m.bits & Castle) {
        // All castling tests come before the first change to the board, so these early returns
        // have nothing to undo.
        if (InCheck(side_))
            return false;
        int rookFrom, rookTo;
        switch (to) {
        case 62:
            if (color_[61] != Empty || color_[62] != Empty || Attacked(61, xside_) || Attacked(62, xside_))
                return false;
            rookFrom = 63;
            rookTo = 61;
            break;
        case 58:
            // On the queen side three squares must be empty but only two are tested for attack:
            // the king does not cross the b file.
            if (color_[57] != Empty || color_[58] != Empty || color_[59] != Empty || Attacked(58, xside_) ||
                Attacked(59, xside_))
                return false;
            rookFrom = 56;
            rookTo = 59;
            break;
        case 6:
            if (color_[5] != Empty || color_[6] != Empty || Attacked(5, xside_) || Attacked(6, xside_))
                return false;
            rookFrom = 7;
            rookTo = 5;
            break;
        case 2:
            if (color_[1] != Empty || color_[2] != Empty || color_[3] != Empty || Attacked(2, xside_) ||
                Attacked(3, xside_))
                return false;
            rookFrom = 0;
            rookTo = 3;
            break;
        default:
            return false;
        }
        Clear(rookFrom);
        Put(rookTo, side_, Rook);
    }

    Undo& u = undo_[ply_];
    u.move = m;
    // Holds Empty for an en-passant capture, whose victim is not on the target square. TakeBack
    // restores that pawn from the move's flag.
    u.capture = piece_[to];
    u.castle = castle_;
    u.ep = ep_;
    u.fifty = fifty_;
    ++ply_;

    // Masking with both squares covers moving and being captured. A king leaving e1 applies 12 and
    // loses both white rights; any capture on h8 applies 11 and removes Black's king-side right.
    castle_ &= CastleMask[from] & CastleMask[to];
    // The target is the square passed over: e2 to e4 is 52 to 36, giving 36 + 8 = 44, which is e3.
    // Any other move ends the chance.
    if (m.bits & DoubleStep)
        ep_ = side_ == White ? to + 8 : to - 8;
    else
        ep_ = -1;
    if (m.bits & (Capture | PawnMove))
        fifty_ = 0;
    else
        ++fifty_;

    // Read before Clear empties the square. The victim is removed before Put, so that its value
    // leaves the opponent's sum.
    const int moving = piece_[from];
    if (color_[to] != Empty)
        Clear(to);
    Clear(from);
    Put(to, side_, (m.bits & Promotion) ? m.promote : moving);
    if (m.bits & EnPassantCapture)
        Clear(side_ == White ? to + 8 : to - 8);
    if (moving == King)
        kingSquare_[side_] = to;

    side_ ^= 1;
    xside_ ^= 1;
    // The sides have just been swapped, so xside_ is the one that moved. TakeBack also reverses
    // the rook's step and the undo record, which is why the record must be complete by now.
    if (InCheck(xside_)) {
        TakeBack();
        return false;
    }
    return true;
}

// Reverses the last successful MakeMove. Rights, en-passant square and move counter are restored
// from the record, because they cannot be worked out from the board.
void SearchEngine::TakeBack()
{
    side_ ^= 1;
    xside_ ^= 1;
    --ply_;
    const Undo& u = undo_[ply_];
    const Move& m = u.move;
    const int from = m.from;
    const int to = m.to;
    castle_ = u.castle;
    ep_ = u.ep;
    fifty_ = u.fifty;

    // A promoted piece goes back as a pawn. For other moves the piece is read from the target
    // square before that is cleared.
    const int moved = (m.bits & Promotion) ? Pawn : piece_[to];
    Clear(to);
    Put(from, side_, moved);
    if (moved == King)
        kingSquare_[side_] = from;
    if (u.capture != Empty)
        Put(to, xside_, u.capture);
    if (m.bits & Castle) {
        int rookFrom, rookTo;
        switch (to) {
        case 62: rookFrom = 63; rookTo = 61; break;
        case 58: rookFrom = 56; rookTo = 59; break;
        case 6: rookFrom = 7; rookTo = 5; break;
        default: rookFrom = 0; rookTo = 3; break;
        }
        Clear(rookTo);
        Put(rookFrom, side_, Rook);
    }
    if (m.bits & EnPassantCapture)
        Put(side_ == White ? to + 8 : to - 8, xside_, Pawn);
}

// Builds a value for each colour, piece and square from the current position. The phase and the
// pawn shield are thus decided by where the kings and pieces stand now, and are not revised by
// MakeMove.
void SearchEngine::BuildEvalTables()
{
    for (int c = White; c <= Black; ++c) {
        int otherPieces = 0;
        for (int sq = 0; sq < 64; ++sq) {
            if (color_[sq] == (c ^ 1) && piece_[sq] != Pawn && piece_[sq] != King)
                otherPieces += PieceValue[piece_[sq]];
        }
        // A side's phase depends on the opponent's pieces, pawns and king excluded. A full set is
        // 3100; queen and rook make 1400 and count as an end game, queen and two minor pieces make
        // 1500 and do not.
        const bool endGame = otherPieces < 1401;
        const int kingFile = kingSquare_[c] < 0 ? -1 : kingSquare_[c] % 8;
        const int* shield = nullptr;
        if (!endGame && kingFile >= 5)
            shield = KingSideShield;
        else if (!endGame && kingFile >= 0 && kingFile <= 2)
            shield = QueenSideShield;
        for (int sq = 0; sq < 64; ++sq) {
            // XOR with 56 flips the rank and keeps the file: Black's e7 (12) reads the entry of e2
            // (52).
            const int t = c == White ? sq : sq ^ 56;
            // With the white king on g1 in the middle game, a pawn on g2 gets 100 + 0 + 20 = 120.
            evalTable_[c][Pawn][sq] = PieceValue[Pawn] + PawnTable[t] + (shield ? shield[t] : 0);
            evalTable_[c][Knight][sq] = PieceValue[Knight] + MinorTable[t];
            evalTable_[c][Bishop][sq] = PieceValue[Bishop] + MinorTable[t];
            evalTable_[c][Rook][sq] = PieceValue[Rook];
            evalTable_[c][Queen][sq] = PieceValue[Queen];
            evalTable_[c][King][sq] = endGame ? KingEndTable[t] : KingMiddleTable[t];
        }
    }
    // Must follow the loop, as the sums have to match the new tables.
    RecountMaterial();
}

// Starts from the running sums and adds only what depends on pawn files and rooks. The result is
// from the side to move's view, as the negated recursion in Search expects.
int SearchEngine::Evaluate()
{
    int score[2] = {material_[White], material_[Black]};
    // Pawns per file (0, 1, or 2 for two or more), with an empty file either side of the board.
    int pawnFiles[2][10] = {};
    for (int c = White; c <= Black; ++c) {
        for (int f = 0; f < 8; ++f) {
            const std::uint64_t onFile = pawns_[c] & (FileA << f);
            // Clearing the lowest bit leaves something only when a second pawn is there, so the
            // two tests add up to 0, 1 or 2.
            pawnFiles[c][f + 1] = (onFile != 0) + ((onFile & (onFile - 1)) != 0);
        }
    }
    for (int c = White; c <= Black; ++c) {
        const int e = c ^ 1;
        for (std::uint64_t rest = pawns_[c]; rest; rest &= rest - 1) {
            const int sq = __builtin_ctzll(rest);
            const int f = sq % 8 + 1;
            // Charged for each pawn on the file, so a doubled pair costs 10.
            if (pawnFiles[c][f] > 1)
                score[c] -= 5;
            // No own pawn on either neighbouring file. The empty outer columns let a and h pawns
            // use the same test. The cost is 20, or 30 when the enemy has no pawn on the file.
            if (pawnFiles[c][f - 1] == 0 && pawnFiles[c][f + 1] == 0) {
                score[c] -= 20;
                if (pawnFiles[e][f] == 0)
                    score[c] -= 10;
            }
            if (pawnFiles[e][f - 1] == 0 && pawnFiles[e][f] == 0 && pawnFiles[e][f + 1] == 0)
                score[c] += 2 * evalTable_[c][Pawn][sq];
        }
        for (std::uint64_t rest = rooks_[c]; rest; rest &= rest - 1) {
            const int f = __builtin_ctzll(rest) % 8 + 1;
            // A rook gains 10 on a file without own pawns, 15 when the enemy has none there
            // either.
            if (pawnFiles[c][f] == 0) {
                score[c] += 10;
                if (pawnFiles[e][f] == 0)
                    score[c] += 5;
            }
        }
    }
    return score[side_] - score[xside_];
}

// Does one step of a selection sort, moving the best remaining move to index. After a cutoff the
// rest of the list is never sorted.
void SearchEngine::PickBestMove(int index)
{
    const int last = firstMove_[ply_ + 1];
    int best = index;
    for (int j = index + 1; j < last; ++j) {
        if (moves_[j].score > moves_[best].score)
            best = j;
    }
    if (best != index)
        std::swap(moves_[index], moves_[best]);
}

// Lifts the previous depth's move for this ply to the front. followPV_ stays set only if that move
// is in the list, so the children know whether they are still on the old line.
void SearchEngine::SortPVMove()
{
    followPV_ = false;
    if (ply_ >= followPvLength_)
        return;
    const Move& want = followPv_[ply_];
    for (int i = firstMove_[ply_]; i < firstMove_[ply_ + 1]; ++i) {
        if (moves_[i].from == want.from && moves_[i].to == want.to) {
            followPV_ = true;
            // Larger than the capture and promotion scores, so this move is picked before them.
            moves_[i].score += 10000000;
            return;
        }
    }
}

// Puts the move in front of the child's line. Rows are indexed by absolute ply, so the row for ply
// 2 starts at entry 2 and its length counts from the root.
void SearchEngine::UpdatePV(const Move& m)
{
    pv_[ply_][ply_] = m;
    const int childLength = pvLength_[ply_ + 1];
    for (int j = ply_ + 1; j < childLength; ++j)
        pv_[ply_][j] = pv_[ply_ + 1][j];
    pvLength_[ply_] = childLength > ply_ ? childLength : ply_ + 1;
}

// Negamax with alpha-beta: the result is held within alpha and beta, seen from the side to move. A
// return caused by a stop carries no meaning as a score.
int SearchEngine::Search(int alpha, int beta, int depth)
{
    if (StopRequested())
        return 0;
    if (depth <= 0)
        return Quiesce(alpha, beta);
    ++nodes_;
    // Empties this ply's line before any return below, or the parent's UpdatePV would copy moves
    // left by a sibling.
    pvLength_[ply_] = ply_;
    // Fixed arrays end here; a line this long is scored as it stands.
    if (ply_ >= MaxPly - 1)
        return Evaluate();

    const bool check = InCheck(side_);
    // A check does not use up depth, so the search does not drop into Quiesce while the side to
    // move is in check.
    if (check)
        ++depth;
    GenerateMoves();
    if (followPV_)
        SortPVMove();

    bool legal = false;
    const int last = firstMove_[ply_ + 1];
    for (int i = firstMove_[ply_]; i < last && !StopRequested(); ++i) {
        PickBestMove(i);
        const Move m = moves_[i];
        if (!MakeMove(m))
            continue;
        legal = true;
        // Records each legal move on the way down, until the first return clears the flag for the
        // rest of this depth.
        if (onFirstLine_)
            firstLine_[firstLineLength_++] = m;
        const int score = -Search(-beta, -alpha, depth - 1);
        TakeBack();
        onFirstLine_ = false;
        if (score > alpha) {
            // Moves that raise alpha gain weight by remaining depth, which AddMove uses to order
            // quiet moves in later nodes.
            history_[m.from][m.to] += depth;
            if (score >= beta)
                return beta;
            alpha = score;
            UpdatePV(m);
        }
    }
    // Without a legal move it is mate or stalemate. Adding the ply prefers quicker mates: mated at
    // ply 1 is -9999, at ply 3 -9997.
    if (!legal)
        return check ? ply_ - 10000 : 0;
    if (fifty_ > 100)
        return 0;
    return alpha;
}

// Extends a line until it is quiet, so that Evaluate is not applied in the middle of an exchange.
int SearchEngine::Quiesce(int alpha, int beta)
{
    ++nodes_;
    pvLength_[ply_] = ply_;
    if (ply_ >= MaxPly - 1)
        return Evaluate();

    const bool check = InCheck(side_);
    // In check every reply is searched and standing pat is not allowed, since the side cannot
    // simply decline to move.
    if (check) {
        GenerateMoves();
    } else {
        // The side to move may decline all captures, so the static score is a lower bound.
        const int standPat = Evaluate();
        if (standPat >= beta)
            return beta;
        if (standPat > alpha)
            alpha = standPat;
        GenerateCaptures();
    }

    bool legal = false;
    const int last = firstMove_[ply_ + 1];
    for (int i = firstMove_[ply_]; i < last; ++i) {
        PickBestMove(i);
        const Move m = moves_[i];
        if (!MakeMove(m))
            continue;
        legal = true;
        const int score = -Quiesce(-beta, -alpha);
        TakeBack();
        if (score > alpha) {
            if (score >= beta)
                return beta;
            alpha = score;
            UpdatePV(m);
        }
    }
    // Mate can be claimed only after full generation. Without check, an empty capture list just
    // means that the position is quiet.
    if (!legal && check)
        return ply_ - 10000;
    return alpha;
}

// Takes the current position as the root. Resetting ply_ gives up the undo records, so moves made
// by hand before this call can no longer be taken back.
bool SearchEngine::SearchRoot(int depth)
{
    ply_ = 0;
    firstMove_[0] = 0;
    BuildEvalTables();
    std::memset(history_, 0, sizeof history_);
    nodes_ = 0;
    pvLength_[0] = 0;
    lastScore_ = 0;
    firstLineLength_ = 0;
    // Each depth leaves a best line and history scores that order the next one, which makes
    // cutoffs come earlier. The bound keeps depth within the fixed arrays.
    for (int d = 1; d <= depth && d < MaxPly - 1; ++d) {
        if (StopRequested())
            break;
        // Search sets out this depth's variation at once, so the one to follow is kept apart.
        followPvLength_ = pvLength_[0];
        std::copy(pv_[0], pv_[0] + followPvLength_, followPv_);
        firstLineLength_ = 0;
        onFirstLine_ = true;
        followPV_ = true;
        lastScore_ = Search(-10000, 10000, d);
    }
    return !StopRequested();
}

bool SearchEngine::BestMove(Move& move) const
{
    if (pvLength_[0] <= 0)
        return false;
    move = pv_[0][0];
    return true;
}

// Points into the engine's own array, so the line changes with the next search. The same holds for
// FirstLine.
const SearchEngine::Move* SearchEngine::PrincipalVariation(int& length) const
{
    length = pvLength_[0];
    return pv_[0];
}

const SearchEngine::Move* SearchEngine::FirstLine(int& length) const
{
    length = firstLineLength_;
    return firstLine_;
}

// The current ply plus depth must not exceed MaxPly, as each level uses one undo record and one
// list start.
std::uint64_t SearchEngine::Perft(int depth)
{
    if (depth <= 0)
        return 1;
    GenerateMoves();
    std::uint64_t count = 0;
    const int last = firstMove_[ply_ + 1];
    for (int i = firstMove_[ply_]; i < last; ++i) {
        if (!MakeMove(moves_[i]))
            continue;
        // At depth 1 each legal move is itself a leaf, which saves a call per move.
        count += depth == 1 ? 1 : Perft(depth - 1);
        TakeBack();
    }
    return count;
}

std::vector<std::pair<std::string, std::uint64_t>> SearchEngine::Divide(int depth)
{
    std::vector<std::pair<std::string, std::uint64_t>> result;
    if (depth <= 0)
        return result;
    GenerateMoves();
    const int last = firstMove_[ply_ + 1];
    for (int i = firstMove_[ply_]; i < last; ++i) {
        const Move m = moves_[i];
        if (!MakeMove(m))
            continue;
        result.emplace_back(MoveName(m), depth == 1 ? 1 : Perft(depth - 1));
        TakeBack();
    }
    return result;
}

// Ranks count down from 8 because square 0 is a8: square 52 has column 4 and row 6, giving e2. The
// promotion letter is appended only for promotions, as promote is 0 otherwise.
std::string SearchEngine::MoveName(const Move& m)
{
    std::string name;
    name += static_cast<char>('a' + m.from % 8);
    name += static_cast<char>('8' - m.from / 8);
    name += static_cast<char>('a' + m.to % 8);
    name += static_cast<char>('8' - m.to / 8);
    if (m.bits & Promotion)
        name += "nbrq"[m.promote - 1];
    return name;
}

} // namespace chess

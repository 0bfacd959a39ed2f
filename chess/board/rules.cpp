/*
 * Decides which moves are legal and carries them out on a plain board text. IsLegalByRules filters
 * a move by range, colour and piece movement, then makes it on a copy and refuses it when the
 * mover's king stands attacked. PlayMove repeats none of these tests, so callers ask first. Its
 * steps work on one BoardState in a fixed order: the piece moves first, because promotion, en
 * passant and castling recognise the move by the letter now on the target square. One castling
 * table serves both the test and the rook's move.
 */
#include "rules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace chess {

const char InitialPlacement[65] =
    "rnbqkbnrpppppppp                                PPPPPPPPRNBQKBNR";

namespace {

// The square number is the index into b: file 5, rank 4 gives (8 - 4) * 8 + 5 = 37, which is e4.
// The range is not checked, so callers ask OnBoard first or stay between two valid squares.
inline char At(const char* b, int file, int rank) { return b[(8 - rank) * 8 + file]; }
inline bool OnBoard(int file, int rank) { return file >= 1 && file <= 8 && rank >= 1 && rank <= 8; }

inline char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Letter of that kind for the enemy of the given colour.
inline char Enemy(char upper, bool white) { return white ? static_cast<char>(upper + 32) : upper; }

// Looks only at the squares between the two, leaving the target's content to the caller: c1 to f4
// has three steps and tests d2 and e3. The squares must share a rank, file or diagonal, which the
// callers test first.
bool PathClear(const BoardState& s, int from, int to)
{
    const int df = SquareFile(to) - SquareFile(from);
    const int dr = SquareRank(to) - SquareRank(from);
    const int sf = (df > 0) - (df < 0);
    const int sr = (dr > 0) - (dr < 0);
    const int steps = std::max(std::abs(df), std::abs(dr));
    int f = SquareFile(from), r = SquareRank(from);
    for (int i = 1; i < steps; ++i) {
        f += sf;
        r += sr;
        if (At(s.squares.data(), f, r) != ' ')
            return false;
    }
    return true;
}

struct CastlingRule {
    int kingFrom, kingTo;
    char king;
    CanStillCastle right;
    int rookSquare, rookTo;
    char rook;
    int blank[3];
    int safe[3];
};

// A 0 in blank fills an unused place. On the queen side b1 (58) must be empty but may be attacked,
// so it is missing from safe. The king's own square is in safe, which rules out castling out of
// check.
const CastlingRule CastlingRules[4] = {
    {61, 63, 'K', WhiteKingSide, 64, 62, 'R', {62, 63, 0}, {61, 62, 63}},
    {61, 59, 'K', WhiteQueenSide, 57, 60, 'R', {58, 59, 60}, {61, 60, 59}},
    {5, 7, 'k', BlackKingSide, 8, 6, 'r', {6, 7, 0}, {5, 6, 7}},
    {5, 3, 'k', BlackQueenSide, 1, 4, 'r', {2, 3, 4}, {5, 4, 3}},
};

const CastlingRule* FindCastling(int from, int to, char piece)
{
    for (const CastlingRule& rule : CastlingRules) {
        if (rule.kingFrom == from && rule.kingTo == to && rule.king == piece)
            return &rule;
    }
    return nullptr;
}

bool CastlingAllowedNow(const BoardState& s, const CastlingRule& rule)
{
    // A right outlives the capture of its rook on the corner, so the rook letter is tested as
    // well.
    if (!s.castling.testFlag(rule.right) || s.at(rule.rookSquare) != rule.rook)
        return false;
    for (int b : rule.blank) {
        if (b != 0 && s.at(b) != ' ')
            return false;
    }
    // A square is safe when the king, standing there instead, would not be attacked.
    const bool white = rule.king == 'K';
    for (int sq : rule.safe) {
        std::array<char, 66> copy = s.squares;
        // Clearing comes before placing: when sq is the king's own square, the next line puts the
        // king back.
        copy[static_cast<size_t>(rule.kingFrom)] = ' ';
        copy[static_cast<size_t>(sq)] = rule.king;
        if (KingAttackedOn(copy.data(), white))
            return false;
    }
    return true;
}

} // namespace

BoardState::BoardState()
{
    ClearSquares(*this);
    std::memcpy(squares.data() + 1, InitialPlacement, 64);
}

void ClearSquares(BoardState& state)
{
    state.squares.fill(' ');
    state.squares[0] = '_';
    state.squares[65] = '\0';
}

// Exactly 64 characters are copied, so placement64 must hold that many and needs no closing zero.
// The marks at 0 and 65 set by ClearSquares stay as they are.
BoardState MakeBoardState(const char* placement64)
{
    BoardState s;
    ClearSquares(s);
    std::memcpy(s.squares.data() + 1, placement64, 64);
    s.whiteToMove = true;
    s.currentMove = 1;
    s.enPassant = Square::None;
    s.castling = AllCastling;
    return s;
}

void SetInitialPosition(BoardState& state)
{
    state = MakeBoardState(InitialPlacement);
}

bool IsPawn(char c) { return c == 'P' || c == 'p'; }
bool IsKing(char c) { return c == 'K' || c == 'k'; }

// Looks outward from the king: a square from which an enemy piece could reach him is tested for
// that piece's letter. This costs one search for the king and a few short walks, however many
// pieces stand on the board.
bool KingAttackedOn(const char* b, bool white)
{
    const char king = white ? 'K' : 'k';
    int k = 0;
    for (int s = 1; s <= 64; ++s) {
        if (b[s] == king) {
            k = s;
            break;
        }
    }
    if (k == 0)
        return true;

    const int f = SquareFile(k), r = SquareRank(k);
    const char pawn = Enemy('P', white), knight = Enemy('N', white), bishop = Enemy('B', white),
               rook = Enemy('R', white), queen = Enemy('Q', white), enemyKing = Enemy('K', white);

    // Pawns take towards the other side: a white king fears black pawns one rank above it.
    const int pr = white ? r + 1 : r - 1;
    for (int df : {-1, 1}) {
        if (OnBoard(f + df, pr) && At(b, f + df, pr) == pawn)
            return true;
    }

    static const int knightSteps[8][2] = {{1, 2}, {2, 1}, {-1, 2}, {-2, 1}, {1, -2}, {2, -1}, {-1, -2}, {-2, -1}};
    for (const auto& st : knightSteps) {
        if (OnBoard(f + st[0], r + st[1]) && At(b, f + st[0], r + st[1]) == knight)
            return true;
    }

    static const int lines[8][3] = {
        // file step, rank step, diagonal
        {1, 1, 1}, {1, -1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0},
    };
    // The nearest piece on each line decides: it either attacks or shields the king from
    // everything behind it. The enemy king counts at the first step only.
    for (const auto& line : lines) {
        const char slider = line[2] ? bishop : rook;
        int nf = f, nr = r;
        for (int step = 1; step <= 7; ++step) {
            nf += line[0];
            nr += line[1];
            if (!OnBoard(nf, nr))
                break;
            const char c = At(b, nf, nr);
            if (c == ' ')
                continue;
            if (c == slider || c == queen || (step == 1 && c == enemyKing))
                return true;
            break;
        }
    }
    return false;
}

bool KingAttackedAfter(const BoardState& state, int from, int to, bool white)
{
    if (from == to)
        return KingAttackedOn(state.squares.data(), white);
    BoardState copy = state;
    const char piece = copy.at(from);
    copy.set(to, piece);
    copy.set(from, ' ');
    // Both steps read the letter on the target, so the piece must already stand there. A pawn
    // reaching its last rank stays a pawn on the copy, since any piece there shields its own king
    // equally well.
    TakeEnPassant(copy, to, state.enPassant);
    MoveCastlingRook(copy, from, to);
    return KingAttackedOn(copy.squares.data(), white);
}

bool MovementAllowed(const BoardState& s, int from, int to)
{
    const char piece = s.at(from);
    const char target = s.at(to);
    const int df = std::abs(SquareFile(to) - SquareFile(from));
    const int dr = std::abs(SquareRank(to) - SquareRank(from));
    switch (Upper(piece)) {
    case 'P': {
        const bool white = piece == 'P';
        const int up = white ? 1 : -1;
        const int rankStep = SquareRank(to) - SquareRank(from);
        if (rankStep == up) {
            if (df == 0)
                return target == ' ';
            // An unset enPassant is 0 and so matches no valid target.
            if (df == 1)
                return PieceColour(target) == (white ? 0 : 1) || to == Ord(s.enPassant);
            return false;
        }
        if (rankStep == 2 * up) {
            const int startRank = white ? 2 : 7;
            // The average is the square jumped over: e2 to e4 gives (53 + 37) / 2 = 45, e3.
            return SquareRank(from) == startRank && df == 0 && target == ' ' && s.at((from + to) / 2) == ' ';
        }
        return false;
    }
    case 'N':
        return (df == 1 && dr == 2) || (df == 2 && dr == 1);
    case 'B':
        return df == dr && df > 0 && PathClear(s, from, to);
    case 'R':
        return (df == 0) != (dr == 0) && PathClear(s, from, to);
    case 'Q':
        return ((df == dr && df > 0) || ((df == 0) != (dr == 0))) && PathClear(s, from, to);
    case 'K': {
        if (df <= 1 && dr <= 1)
            return true;
        const CastlingRule* rule = FindCastling(from, to, piece);
        return rule != nullptr && CastlingAllowedNow(s, *rule);
    }
    default:
        return false;
    }
}

bool IsLegalByRules(const BoardState& s, int from, int to)
{
    // The range comes first because at() indexes the array without a check.
    if (from < 1 || from > 64 || to < 1 || to > 64)
        return false;
    const int colour = PieceColour(s.at(from));
    // A blank gives -1, which is neither side, so an empty from square is refused here too.
    if (colour != (s.whiteToMove ? 1 : 0))
        return false;
    if (PieceColour(s.at(to)) == colour)
        return false;
    if (!MovementAllowed(s, from, to))
        return false;
    return !KingAttackedAfter(s, from, to, colour == 1);
}

// Stops at the first legal move. False covers mate and stalemate alike; whether the king is
// attacked tells them apart.
bool HasLegalMoveByRules(const BoardState& s)
{
    const int side = s.whiteToMove ? 1 : 0;
    for (int from = 1; from <= 64; ++from) {
        if (PieceColour(s.at(from)) != side)
            continue;
        for (int to = 1; to <= 64; ++to) {
            if (IsLegalByRules(s, from, to))
                return true;
        }
    }
    return false;
}

bool PromotionDue(const BoardState& s, int to)
{
    const char c = s.at(to);
    return (c == 'P' && SquareRank(to) == 8) || (c == 'p' && SquareRank(to) == 1);
}

char NormalisedPromotionLetter(char c)
{
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    switch (lower) {
    case 'n': case 'b': case 'r': case 'q':
        return lower;
    default:
        return 0;
    }
}

char MovePiece(BoardState& s, int from, int to)
{
    const char captured = s.at(to);
    s.set(to, s.at(from));
    s.set(from, ' ');
    // The move number rises after Black's move, so the turn is read before it is flipped.
    if (!s.whiteToMove)
        ++s.currentMove;
    s.whiteToMove = !s.whiteToMove;
    return captured;
}

void Promote(BoardState& s, int to, char letter)
{
    char piece = NormalisedPromotionLetter(letter);
    if (piece == 0)
        piece = 'q';
    // The pawn still standing on the square gives the colour; the case of the letter passed in has
    // no effect.
    if (s.at(to) == 'P')
        piece = Upper(piece);
    s.set(to, piece);
}

int EnPassantVictim(const BoardState& s, int to, Square enPassantBefore)
{
    if (to != Ord(enPassantBefore))
        return 0;
    const char c = s.at(to);
    // A white pawn landing on d6 (20) takes the one on d5 (28). The victim's letter is tested too,
    // so an en-passant square without a passed pawn takes nothing.
    if (c == 'P' && SquareRank(to) == 6 && s.at(to + 8) == 'p')
        return to + 8;
    if (c == 'p' && SquareRank(to) == 3 && s.at(to - 8) == 'P')
        return to - 8;
    return 0;
}

int TakeEnPassant(BoardState& s, int to, Square enPassantBefore, char* taken)
{
    const int victim = EnPassantVictim(s, to, enPassantBefore);
    if (victim == 0)
        return 0;
    if (taken)
        *taken = s.at(victim);
    s.set(victim, ' ');
    return victim;
}

int TakeEnPassant(BoardState& s, int to, Square enPassantBefore)
{
    return TakeEnPassant(s, to, enPassantBefore, nullptr);
}

// Set after every double step, whether or not an enemy pawn could take, and cleared by any other
// move.
void UpdateEnPassant(BoardState& s, int from, int to)
{
    const char c = s.at(to);
    const bool whiteDouble = c == 'P' && SquareRank(from) == 2 && SquareRank(to) == 4;
    const bool blackDouble = c == 'p' && SquareRank(from) == 7 && SquareRank(to) == 5;
    s.enPassant = (whiteDouble || blackDouble) ? ToSquare((from + to) / 2) : Square::None;
}

int MoveCastlingRook(BoardState& s, int from, int to, int* rookTo)
{
    // The king already stands on the target. Rights are not looked at, since a king's two-square
    // move is legal only as castling.
    const CastlingRule* rule = FindCastling(from, to, s.at(to));
    if (rule == nullptr)
        return 0;
    s.set(rule->rookTo, s.at(rule->rookSquare));
    s.set(rule->rookSquare, ' ');
    if (rookTo)
        *rookTo = rule->rookTo;
    return rule->rookSquare;
}

void UpdateCastlingRights(BoardState& s, int from)
{
    // By the from square alone, whatever piece left it.
    switch (from) {
    case 1: s.castling &= ~CastleSet(BlackQueenSide); break;
    case 5: s.castling &= ~CastleSet(BlackQueenSide | BlackKingSide); break;
    case 8: s.castling &= ~CastleSet(BlackKingSide); break;
    case 57: s.castling &= ~CastleSet(WhiteQueenSide); break;
    case 61: s.castling &= ~CastleSet(WhiteQueenSide | WhiteKingSide); break;
    case 64: s.castling &= ~CastleSet(WhiteKingSide); break;
    default: break;
    }
}

bool AnyKingAttacked(const BoardState& s)
{
    return KingAttackedOn(s.squares.data(), true) || KingAttackedOn(s.squares.data(), false);
}

int MaterialOf(const BoardState& s, bool white)
{
    int total = 0;
    for (int sq = 1; sq <= 64; ++sq) {
        const char c = s.at(sq);
        if (PieceColour(c) != (white ? 1 : 0))
            continue;
        switch (Upper(c)) {
        case 'P': case 'R': case 'Q': total += 5; break;
        case 'B': total += 3; break;
        case 'N': total += 2; break;
        default: break;
        }
    }
    return total;
}

bool NoMatingMaterial(const BoardState& s)
{
    // Each side is judged alone: two knights make 4 and fall short, bishop and knight make 5 and
    // suffice.
    return MaterialOf(s, true) < 5 && MaterialOf(s, false) < 5;
}

void PlayMove(BoardState& s, int from, int to, char promotionLetter)
{
    const Square enPassantBefore = s.enPassant;
    MovePiece(s, from, to);
    if (PromotionDue(s, to))
        Promote(s, to, promotionLetter);
    // Works from the square saved before the move; the next step sets the one that holds for the
    // reply.
    TakeEnPassant(s, to, enPassantBefore);
    UpdateEnPassant(s, from, to);
    MoveCastlingRook(s, from, to);
    UpdateCastlingRights(s, from);
}

} // namespace chess

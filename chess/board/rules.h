#pragma once
// The board's rules on a plain game state, free of events and history, so that the board
// component, the perft counter and the tests all play by exactly the same code.
#include "squares.h"

#include <array>

namespace chess {

// Squares 1..64 in a text of 66 characters: "_" at 0 (the content of None) and a zero at 65.
struct BoardState {
    BoardState();

    std::array<char, 66> squares{};
    bool whiteToMove = true;
    int currentMove = 1;
    Square enPassant = Square::None;
    CastleSet castling = AllCastling;

    char at(int s) const { return squares[static_cast<size_t>(s)]; }
    char at(Square s) const { return at(Ord(s)); }
    void set(int s, char c) { squares[static_cast<size_t>(s)] = c; }
    const char* placement() const { return squares.data() + 1; }
};

extern const char InitialPlacement[65];

// The given placement (64 characters); White to move, move 1, no en passant, all rights.
BoardState MakeBoardState(const char* placement64);
// Initial placement, White to move, move 1, no en passant, all rights.
void SetInitialPosition(BoardState& state);
void ClearSquares(BoardState& state);

bool IsPawn(char c);
bool IsKing(char c);

// King of that colour attacked on the board text (1..64); a missing king counts as attacked.
bool KingAttackedOn(const char* squares66, bool white);
// The same after the move has been made completely on a copy (castling rook, pawn taken
// en passant); with from == to, the position itself.
bool KingAttackedAfter(const BoardState& state, int from, int to, bool white);
inline bool WhiteKingAttackedAfter(const BoardState& s, int from, int to) { return KingAttackedAfter(s, from, to, true); }
inline bool BlackKingAttackedAfter(const BoardState& s, int from, int to) { return KingAttackedAfter(s, from, to, false); }

// The piece's own movement rule, castling included.
bool MovementAllowed(const BoardState& state, int from, int to);
// Every test of a legal move except the repetition, which needs the game's history.
bool IsLegalByRules(const BoardState& state, int from, int to);
bool HasLegalMoveByRules(const BoardState& state);

// A pawn that stands on its last rank and must be promoted.
bool PromotionDue(const BoardState& state, int to);
// n, b, r or q in lower case for a usable promotion letter, else 0.
char NormalisedPromotionLetter(char c);

// The steps of a move, in the order the board carries them out.
// Moves the piece; returns what stood on the target (blank when nothing). Counts the move
// and hands the turn over.
char MovePiece(BoardState& state, int from, int to);
void Promote(BoardState& state, int to, char letter);
// Square of the pawn that a pawn landing on the en-passant square (as it stood before the
// move) takes; 0 when the move takes nothing en passant.
int EnPassantVictim(const BoardState& state, int to, Square enPassantBefore);
// Takes the pawn passed by a double step when a pawn lands on the en-passant square that held
// before the move; returns the taken pawn's square, 0 when none.
int TakeEnPassant(BoardState& state, int to, Square enPassantBefore);
int TakeEnPassant(BoardState& state, int to, Square enPassantBefore, char* taken);
void UpdateEnPassant(BoardState& state, int from, int to);
// Moves the rook of a castling king move; returns the rook's from square, 0 when none.
int MoveCastlingRook(BoardState& state, int from, int to, int* rookTo = nullptr);
void UpdateCastlingRights(BoardState& state, int from);
bool AnyKingAttacked(const BoardState& state);
// Pawn, rook and queen count 5, bishop 3, knight 2; both sides below 5 cannot mate.
int MaterialOf(const BoardState& state, bool white);
bool NoMatingMaterial(const BoardState& state);

// All the steps in order, without events; promotion to the given letter.
void PlayMove(BoardState& state, int from, int to, char promotionLetter);

} // namespace chess

#pragma once
// Square numbering shared by the board, the engine and the move data the two chess programs
// exchange: 1 is a8, 8 is h8, 57 is a1 and 64 is h1; 0 is no square at all.
#include <QByteArray>
#include <QFlags>
#include <QObject>

namespace chess {
Q_NAMESPACE

enum class Square : int {
    None = 0,
    A8, B8, C8, D8, E8, F8, G8, H8,
    A7, B7, C7, D7, E7, F7, G7, H7,
    A6, B6, C6, D6, E6, F6, G6, H6,
    A5, B5, C5, D5, E5, F5, G5, H5,
    A4, B4, C4, D4, E4, F4, G4, H4,
    A3, B3, C3, D3, E3, F3, G3, H3,
    A2, B2, C2, D2, E2, F2, G2, H2,
    A1, B1, C1, D1, E1, F1, G1, H1,
};
Q_ENUM_NS(Square)

// Castling rights, bits 0 to 3 in this order.
enum CanStillCastle : unsigned {
    WhiteKingSide = 1,
    WhiteQueenSide = 2,
    BlackKingSide = 4,
    BlackQueenSide = 8,
};
Q_DECLARE_FLAGS(CastleSet, CanStillCastle)
Q_DECLARE_OPERATORS_FOR_FLAGS(CastleSet)
Q_FLAG_NS(CastleSet)

constexpr CastleSet AllCastling = CastleSet(WhiteKingSide | WhiteQueenSide | BlackKingSide | BlackQueenSide);

constexpr int Ord(Square s) { return static_cast<int>(s); }
constexpr Square ToSquare(int ordinal)
{
    return ordinal >= 1 && ordinal <= 64 ? static_cast<Square>(ordinal) : Square::None;
}

// File a..h as 1..8 and rank 1..8 of a square 1..64.
constexpr int SquareFile(int s) { return (s - 1) % 8 + 1; }
constexpr int SquareRank(int s) { return 8 - (s - 1) / 8; }
constexpr int SquareFile(Square s) { return SquareFile(Ord(s)); }
constexpr int SquareRank(Square s) { return SquareRank(Ord(s)); }
constexpr Square SquareAt(int file, int rank)
{
    if (file < 1 || file > 8 || rank < 1 || rank > 8)
        return Square::None;
    return static_cast<Square>((8 - rank) * 8 + file);
}

// 1 for a white piece letter, 0 for a black one, -1 for a blank or anything else.
constexpr int PieceColour(char c)
{
    if (c >= 'B' && c <= 'R')
        return 1;
    if (c >= 'b' && c <= 'r')
        return 0;
    return -1;
}

// "e2" for square 53; empty for None.
QByteArray SquareName(Square s);
// Square for "e2" (either case); None when the text names no square.
Square SquareFromName(QByteArrayView name);

// The move as the chess programs exchange it: 0xFB, from, ",", to, in decimal.
QByteArray MoveData(Square from, Square to);

} // namespace chess

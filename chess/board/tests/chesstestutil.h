#pragma once
// Small helpers shared by the chess tests: squares by name, positions from FEN, waiting
// while the event loop runs.
#include "chessbrd.h"
#include "fen.h"

#include "waitfor.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <cstdint>
#include <functional>
#include <string>

namespace chesstest {

using testsupport::WaitFor;

inline chess::Square Sq(const char* name)
{
    const chess::Square s = chess::SquareFromName(name);
    EXPECT_NE(s, chess::Square::None) << name;
    return s;
}

inline chess::BoardState StateFromFen(const std::string& fen)
{
    std::string error;
    const auto parsed = chess::ParseFen(fen, &error);
    EXPECT_TRUE(parsed.has_value()) << fen << ": " << error;
    return parsed ? parsed->state : chess::BoardState();
}

// A new game from that position, set through the board's published properties.
inline void LoadFen(chess::TChessBrd& board, const std::string& fen)
{
    const chess::BoardState s = StateFromFen(fen);
    board.ResetBoard();
    board.SetPosition(QString::fromLatin1(s.placement(), 64));
    board.SetWhiteToMove(s.whiteToMove);
    board.SetCastlingAllowed(s.castling);
    if (s.enPassant != chess::Square::None)
        board.SetEnPassant(s.enPassant);
}

// Plays moves given as "e2e4 e7e5 ..." through the board's move entry; every one must be taken.
inline void Play(chess::TChessBrd& board, const std::string& moves)
{
    size_t i = 0;
    while (i + 4 <= moves.size()) {
        if (moves[i] == ' ') {
            ++i;
            continue;
        }
        const std::string from = moves.substr(i, 2), to = moves.substr(i + 2, 2);
        ASSERT_TRUE(board.ApplyRemoteMove(Sq(from.c_str()), Sq(to.c_str()))) << from << to;
        i += 4;
    }
}

struct PerftPosition {
    const char* name;
    const char* fen;
    std::uint64_t counts[6];  // depths 1 to 6, 0 where unpublished here
};

inline const PerftPosition PerftPositions[] = {
    {"initial", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     {20, 400, 8902, 197281, 4865609, 119060324}},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
     {48, 2039, 97862, 4085603, 0, 0}},
    {"position3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", {14, 191, 2812, 43238, 674624, 0}},
    {"position4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467, 422333, 0, 0}},
    {"position5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379, 2103487, 0, 0}},
    {"position6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
     {46, 2079, 89890, 3894594, 0, 0}},
};

} // namespace chesstest

/*
 * Counts move sequences of a given length by putting every pair of squares to the board's legality
 * test and playing the legal moves on copies, so no move has to be taken back. BoardDivide splits
 * the same count by root move; for depths of 1 and more its entries add up to BoardPerft.
 */
#include "perft.h"

namespace chess {

namespace {

const char PromotionPieces[] = "nbrq";

template <typename Visit>
void ForEachLegalMove(const BoardState& s, Visit&& visit)
{
    const int side = s.whiteToMove ? 1 : 0;
    for (int from = 1; from <= 64; ++from) {
        if (PieceColour(s.at(from)) != side)
            continue;
        for (int to = 1; to <= 64; ++to) {
            if (!IsLegalByRules(s, from, to))
                continue;
            const bool promotes = IsPawn(s.at(from)) && (SquareRank(to) == 8 || SquareRank(to) == 1);
            if (!promotes) {
                // The letter is a filler here, as PlayMove reads it only when a pawn has reached
                // its last rank.
                visit(from, to, 'q', false);
                continue;
            }
            for (const char* p = PromotionPieces; *p; ++p)
                visit(from, to, *p, true);
        }
    }
}

} // namespace

std::uint64_t BoardPerft(const BoardState& state, int depth)
{
    if (depth <= 0)
        return 1;
    std::uint64_t count = 0;
    ForEachLegalMove(state, [&](int from, int to, char letter, bool) {
        // Moves of the last half-move are counted without being played, which saves a board copy
        // for each.
        if (depth == 1) {
            ++count;
            return;
        }
        BoardState next = state;
        PlayMove(next, from, to, letter);
        count += BoardPerft(next, depth - 1);
    });
    return count;
}

std::vector<std::pair<std::string, std::uint64_t>> BoardDivide(const BoardState& state, int depth)
{
    std::vector<std::pair<std::string, std::uint64_t>> result;
    if (depth <= 0)
        return result;
    ForEachLegalMove(state, [&](int from, int to, char letter, bool promotes) {
        BoardState next = state;
        PlayMove(next, from, to, letter);
        std::string name = (SquareName(ToSquare(from)) + SquareName(ToSquare(to))).toStdString();
        if (promotes)
            name += letter;
        result.emplace_back(name, BoardPerft(next, depth - 1));
    });
    return result;
}

} // namespace chess

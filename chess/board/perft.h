#pragma once
// Perft through the board's own rules: every pair of squares put to the legality test that
// players' moves go through, each legal move played with the board's move steps. A promotion
// is one move on the board whose piece the promotion handler chooses, so it counts once for
// each of the four pieces it may become.
#include "rules.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace chess {

std::uint64_t BoardPerft(const BoardState& state, int depth);
// Per root move: "e2e4", "e7e8q".
std::vector<std::pair<std::string, std::uint64_t>> BoardDivide(const BoardState& state, int depth);

} // namespace chess

#pragma once
// Positions in Forsyth-Edwards Notation, for the perft and bench programs and the tests.
#include "rules.h"

#include <optional>
#include <string>
#include <string_view>

namespace chess {

struct FenPosition {
    BoardState state;
    int halfMoves = 0;
};

// The four placement, side, castling and en-passant fields are required; the half-move and
// full-move numbers may be left out. Anything that is not a playable position is refused,
// with the reason in error.
std::optional<FenPosition> ParseFen(std::string_view fen, std::string* error = nullptr);

std::string ToFen(const BoardState& state, int halfMoves = 0);

} // namespace chess

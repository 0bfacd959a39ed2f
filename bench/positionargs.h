#pragma once
// The FEN and DEPTH arguments both chess programs take ("startpos" names the initial position).
#include "fen.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace bench {

struct PositionArgs {
    chess::FenPosition position;
    int depth = 0;
};

// Prints what is wrong, with the program's name, and gives nothing when an argument is bad.
inline std::optional<PositionArgs> ReadPositionArgs(const char* program, const char* fenArg,
                                                    const char* depthArg, int maxDepth)
{
    std::string fenText = fenArg;
    if (fenText == "startpos")
        fenText = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    std::string error;
    auto fen = chess::ParseFen(fenText, &error);
    if (!fen) {
        std::fprintf(stderr, "%s: bad FEN: %s\n", program, error.c_str());
        return std::nullopt;
    }
    char* end = nullptr;
    const long depth = std::strtol(depthArg, &end, 10);
    if (*depthArg == '\0' || *end != '\0' || depth < 1 || depth > maxDepth) {
        std::fprintf(stderr, "%s: DEPTH must be a number from 1 to %d\n", program, maxDepth);
        return std::nullopt;
    }
    return PositionArgs{*fen, static_cast<int>(depth)};
}

} // namespace bench

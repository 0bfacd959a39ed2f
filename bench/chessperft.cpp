// chess-perft FEN DEPTH [--engine] [--divide] [--compare]
// Counts the leaves of the legal move tree: by default through the board's own rules (the
// legality test players' moves go through), with --engine through the engine's generator.
// --divide lists the count under each root move; --compare runs both and lists where they part.
#include "engine.h"
#include "perft.h"
#include "positionargs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

using Divide = std::vector<std::pair<std::string, std::uint64_t>>;

// Returns 2 so main can return the call directly; 1 is kept for a --compare run that found a
// difference.
int Usage()
{
    std::fprintf(stderr, "usage: chess-perft FEN DEPTH [--engine] [--divide] [--compare]\n"
                         "       FEN may be \"startpos\"\n");
    return 2;
}

std::uint64_t Total(const Divide& d)
{
    std::uint64_t n = 0;
    for (const auto& [move, count] : d)
        n += count;
    return n;
}

// Takes its own copy to sort. Pairs compare by move name first, so the printed order does not
// depend on the order in which a generator found the moves.
Divide Sorted(Divide d)
{
    std::sort(d.begin(), d.end());
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    bool useEngine = false, divide = false, compare = false;
    // Options may come in any order after the two positions. When several are given, --compare
    // wins over --divide, and --engine then has no effect.
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--engine") == 0)
            useEngine = true;
        else if (std::strcmp(argv[i], "--divide") == 0)
            divide = true;
        else if (std::strcmp(argv[i], "--compare") == 0)
            compare = true;
        else
            return Usage();
    }
    const auto args = bench::ReadPositionArgs("chess-perft", argv[1], argv[2], 20);
    if (!args)
        return 2;
    const chess::FenPosition* fen = &args->position;
    const int depth = args->depth;

    // The clock starts before the engine is built and loaded, so the reported time includes that
    // set-up as well as the printing of the counts.
    const auto started = std::chrono::steady_clock::now();
    auto engine = std::make_unique<chess::SearchEngine>();
    engine->LoadBoard(fen->state, fen->halfMoves);
    int status = 0;
    std::uint64_t nodes = 0;

    if (compare) {
        const Divide board = Sorted(chess::BoardDivide(fen->state, int(depth)));
        const Divide fromEngine = Sorted(engine->Divide(int(depth)));
        // Merges both lists by move name. A new entry starts as 0 and 0, so a move only one side
        // generates keeps 0 for the other: 20 leaves against none prints as "board 20 engine 0".
        std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> both;
        for (const auto& [move, count] : board)
            both[move].first = count;
        for (const auto& [move, count] : fromEngine)
            both[move].second = count;
        int differing = 0;
        for (const auto& [move, counts] : both) {
            if (counts.first != counts.second) {
                std::printf("%s: board %llu engine %llu\n", move.c_str(), (unsigned long long)counts.first,
                            (unsigned long long)counts.second);
                ++differing;
            }
        }
        std::printf("board %llu, engine %llu, %zu root moves, %d differ\n", (unsigned long long)Total(board),
                    (unsigned long long)Total(fromEngine), both.size(), differing);
        // The totals are compared too because the map holds one count per name. If one side listed
        // a move of 20 leaves twice, the map would show 20 against 20, but the totals would be 20
        // apart.
        status = differing == 0 && Total(board) == Total(fromEngine) ? 0 : 1;
        // In this mode the rate below sets the board's leaves alone against the time of both runs.
        nodes = Total(board);
    } else if (divide) {
        const Divide d = Sorted(useEngine ? engine->Divide(int(depth)) : chess::BoardDivide(fen->state, int(depth)));
        for (const auto& [move, count] : d)
            std::printf("%s: %llu\n", move.c_str(), (unsigned long long)count);
        nodes = Total(d);
        std::printf("\nNodes searched: %llu\n", (unsigned long long)nodes);
    } else {
        nodes = useEngine ? engine->Perft(int(depth)) : chess::BoardPerft(fen->state, int(depth));
        std::printf("%llu\n", (unsigned long long)nodes);
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Timing goes to stderr, so stdout holds only the counts and stays the same from run to run.
    std::fprintf(stderr, "%s, %.3f s, %.0f nodes/s\n", compare ? "board and engine" : useEngine ? "engine" : "board",
                 seconds, seconds > 0 ? double(nodes) / seconds : 0.0);
    return status;
}

// chess-bench FEN DEPTH
// Searches the position to a fixed depth with the board's engine and prints the nodes
// searched, the time and the nodes per second. The node count depends on the search alone,
// so a change in it is a change in the search.
#include "engine.h"
#include "positionargs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: chess-bench FEN DEPTH\n       FEN may be \"startpos\"\n");
        return 2;
    }
    const auto args = bench::ReadPositionArgs("chess-bench", argv[1], argv[2], 30);
    if (!args)
        return 2;
    const chess::FenPosition* fen = &args->position;
    const int depth = args->depth;

    auto engine = std::make_unique<chess::SearchEngine>();
    engine->LoadBoard(fen->state);
    const auto started = std::chrono::steady_clock::now();
    engine->SearchRoot(int(depth));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    int length = 0;
    const chess::SearchEngine::Move* pv = engine->PrincipalVariation(length);
    std::string line;
    for (int i = 0; i < length; ++i) {
        if (i)
            line += ' ';
        line += chess::SearchEngine::MoveName(pv[i]);
    }
    std::printf("Best move: %s\n", length > 0 ? chess::SearchEngine::MoveName(pv[0]).c_str() : "(none)");
    std::printf("Score: %d\n", engine->LastScore());
    std::printf("Principal variation: %s\n", line.c_str());
    std::printf("Nodes searched: %llu\n", (unsigned long long)engine->Nodes());
    std::printf("Time: %.0f ms\n", seconds * 1000.0);
    std::printf("Nodes per second: %.0f\n", seconds > 0 ? double(engine->Nodes()) / seconds : 0.0);
    return 0;
}

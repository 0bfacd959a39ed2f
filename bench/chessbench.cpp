// chess-bench FEN DEPTH
// Searches the position to a fixed depth with the board's engine and prints the nodes
// searched, the time and the nodes per second. The node count depends on the search alone,
// so a change in it is a change in the search.
#include "engine.h"
#include "fen.h"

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
    std::string fenText = argv[1];
    if (fenText == "startpos")
        fenText = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    std::string error;
    const auto fen = chess::ParseFen(fenText, &error);
    if (!fen) {
        std::fprintf(stderr, "chess-bench: bad FEN: %s\n", error.c_str());
        return 2;
    }
    char* end = nullptr;
    const long depth = std::strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || depth < 1 || depth > 30) {
        std::fprintf(stderr, "chess-bench: DEPTH must be a number from 1 to 30\n");
        return 2;
    }

    auto engine = std::make_unique<chess::SearchEngine>();
    engine->LoadBoard(fen->state);
    const auto started = std::chrono::steady_clock::now();
    engine->SearchRoot(int(depth));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    int length = 0;
    const chess::SearchEngine::Move* pv = engine->PrincipalVariation(length);
    std::string line;
    for (int i = 0; i < length; ++i)
        line += (i ? " " : "") + chess::SearchEngine::MoveName(pv[i]);
    std::printf("Best move: %s\n", length > 0 ? chess::SearchEngine::MoveName(pv[0]).c_str() : "(none)");
    std::printf("Score: %d\n", engine->LastScore());
    std::printf("Principal variation: %s\n", line.c_str());
    std::printf("Nodes searched: %llu\n", (unsigned long long)engine->Nodes());
    std::printf("Time: %.0f ms\n", seconds * 1000.0);
    std::printf("Nodes per second: %.0f\n", seconds > 0 ? double(engine->Nodes()) / seconds : 0.0);
    return 0;
}

#pragma once
// The search engine: a 10 x 12 mailbox board with its own move generator, make and take
// back, alpha-beta with iterative deepening, a capture search at the leaves and an evaluation
// by material, square tables and pawn structure. Plain data, fixed arrays, no allocation
// during a search, so that it can run on a thread of its own.
#include "rules.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace chess {

class SearchEngine {
public:
    // Colours and pieces as the engine board holds them.
    enum : int { White = 0, Black = 1, Empty = 6 };
    enum : int { Pawn = 0, Knight = 1, Bishop = 2, Rook = 3, Queen = 4, King = 5 };
    // Move flag bits.
    enum : int { Capture = 1, Castle = 2, EnPassantCapture = 4, DoubleStep = 8, PawnMove = 16, Promotion = 32 };

    static constexpr int MaxPly = 64;
    static constexpr int MovesPerPly = 512;  // above any position's pseudo-legal move count

    struct Move {
        std::uint8_t from = 0;     // 0 is a8, 63 is h1
        std::uint8_t to = 0;
        std::uint8_t promote = 0;  // 1 to 4, knight to queen
        std::uint8_t bits = 0;
        int score = 0;
    };

    SearchEngine();

    // Takes the board's position. Half-move count and ply start at 0. A castling right whose
    // king or rook is not in place is dropped: the board may keep such a right, the engine
    // would otherwise castle with a piece that is not there.
    void LoadBoard(const BoardState& state, int halfMoves = 0);
    // Iterative deepening to the given depth. Returns false when stopped.
    bool SearchRoot(int depth);
    // First move of the principal variation after SearchRoot; false when there is none.
    bool BestMove(Move& move) const;
    const Move* PrincipalVariation(int& length) const;
    // The line the last depth searched first, from the root down to its first leaf: what move
    // ordering put first at each ply.
    const Move* FirstLine(int& length) const;
    int LastScore() const { return lastScore_; }
    std::uint64_t Nodes() const { return nodes_; }

    void RequestStop() { stop_.store(true, std::memory_order_relaxed); }
    void ClearStop() { stop_.store(false, std::memory_order_relaxed); }
    bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }

    // Counts the leaves of the legal move tree, through GenerateMoves, MakeMove and TakeBack.
    std::uint64_t Perft(int depth);
    // Per root move, in the engine's generation order: "e2e4", "e7e8q".
    std::vector<std::pair<std::string, std::uint64_t>> Divide(int depth);

    // Exposed for tests.
    int Evaluate();
    bool InCheck(int side) const;
    bool Attacked(int square, int bySide) const;
    int SideToMove() const { return side_; }
    int PieceAt(int square) const { return piece_[square]; }
    int ColourAt(int square) const { return color_[square]; }
    int CastleBits() const { return castle_; }
    int EnPassantSquare() const { return ep_; }
    static std::string MoveName(const Move& m);

    void GenerateMoves();
    void GenerateCaptures();
    bool MakeMove(const Move& m);
    void TakeBack();
    int FirstMove(int ply) const { return firstMove_[ply]; }
    const Move& MoveAt(int index) const { return moves_[index]; }
    int Ply() const { return ply_; }

private:
    struct Undo {
        Move move;
        int capture;
        int castle;
        int ep;
        int fifty;
    };

    void Put(int square, int colour, int piece);
    void Clear(int square);
    void RecountMaterial();
    int Search(int alpha, int beta, int depth);
    int Quiesce(int alpha, int beta);
    void BuildEvalTables();
    void AddMove(int from, int to, int bits);
    void AddPawnCaptures(int from);
    void PickBestMove(int index);
    void SortPVMove();
    void UpdatePV(const Move& m);

    int color_[64];
    int piece_[64];
    int side_ = White;
    int xside_ = Black;
    int castle_ = 0;
    int ep_ = -1;
    int fifty_ = 0;
    int ply_ = 0;
    int kingSquare_[2] = {60, 4};

    Move moves_[MaxPly * MovesPerPly];
    int firstMove_[MaxPly + 1];
    Undo undo_[MaxPly];
    Move pv_[MaxPly][MaxPly];
    int pvLength_[MaxPly];
    // The previous depth's variation, which the next depth searches first.
    Move followPv_[MaxPly];
    int followPvLength_ = 0;
    Move firstLine_[MaxPly];
    int firstLineLength_ = 0;
    bool onFirstLine_ = false;
    int history_[64][64];
    int evalTable_[2][6][64];
    // Kept up to date by every move: the sum of each side's table values, and where its pawns
    // and rooks stand (bit n for square n).
    int material_[2] = {0, 0};
    std::uint64_t pawns_[2] = {0, 0};
    std::uint64_t rooks_[2] = {0, 0};

    std::uint64_t nodes_ = 0;
    std::atomic<bool> stop_{false};
    bool followPV_ = false;
    int lastScore_ = 0;
};

} // namespace chess

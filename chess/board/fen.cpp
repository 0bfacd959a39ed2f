/*
 * Converts between FEN text and a board position. ParseFen splits the text and reads placement,
 * side to move, castling rights, en-passant square and counters in that order, since later checks
 * need the pieces and side already set. The first fault ends parsing through Fail, so a caller
 * gets either a fully checked position or nothing. ToFen writes the same fields back from a state
 * and a separately held half-move count.
 */
#include "fen.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace chess {

namespace {

// Lets each check report and return in one statement. The error pointer may be null when the
// caller does not want the reason.
std::optional<FenPosition> Fail(std::string* error, std::string reason)
{
    if (error)
        *error = std::move(reason);
    return std::nullopt;
}

// Runs of spaces and tabs count as one separator, and blanks at either end give no field. The
// views point into the text, which must outlive them.
std::vector<std::string_view> SplitFields(std::string_view text)
{
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        if (i > start)
            fields.push_back(text.substr(start, i - start));
    }
    return fields;
}

// Accepts only a whole field of digits: trailing characters, an empty field, a negative number or
// one too large for int all fail.
bool ReadNumber(std::string_view field, int& value)
{
    const char* end = field.data() + field.size();
    auto [ptr, ec] = std::from_chars(field.data(), end, value);
    return ec == std::errc() && ptr == end && value >= 0;
}

} // namespace

// Fields five and six may be left out. Squares are numbered 1 to 64 from a8, so adding 8 goes one
// rank towards White.
std::optional<FenPosition> ParseFen(std::string_view fen, std::string* error)
{
    const std::vector<std::string_view> fields = SplitFields(fen);
    if (fields.size() < 4 || fields.size() > 6)
        return Fail(error, "a FEN has 4 to 6 fields, this one has " + std::to_string(fields.size()));

    FenPosition result;
    BoardState& s = result.state;
    ClearSquares(s);

    // file is the next square to fill, so 9 means that the rank is full. For "3p4" it goes from 1
    // to 4, 5 and 9.
    int rank = 8, file = 1;
    for (char c : fields[0]) {
        if (c == '/') {
            if (file != 9)
                return Fail(error, "rank " + std::to_string(rank) + " does not hold 8 squares");
            if (--rank < 1)
                return Fail(error, "the placement has more than 8 ranks");
            file = 1;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 9)
                return Fail(error, "rank " + std::to_string(rank) + " holds more than 8 squares");
        } else if (std::strchr("pnbrqkPNBRQK", c) != nullptr && c != '\0') {
            if (file > 8)
                return Fail(error, "rank " + std::to_string(rank) + " holds more than 8 squares");
            s.set(Ord(SquareAt(file, rank)), c);
            ++file;
        } else {
            return Fail(error, std::string("unknown character '") + c + "' in the placement");
        }
    }
    // The last rank has no slash after it, so its length is checked here, together with too few
    // ranks.
    if (rank != 1 || file != 9)
        return Fail(error, "the placement does not hold 8 ranks of 8 squares");

    int whiteKings = 0, blackKings = 0;
    for (int sq = 1; sq <= 64; ++sq) {
        const char c = s.at(sq);
        whiteKings += c == 'K';
        blackKings += c == 'k';
        if (IsPawn(c) && (SquareRank(sq) == 1 || SquareRank(sq) == 8))
            return Fail(error, "a pawn stands on the first or last rank");
    }
    // Ensures that the attack test at the end has exactly one king to look at.
    if (whiteKings != 1 || blackKings != 1)
        return Fail(error, "each side needs exactly one king");

    if (fields[1] == "w")
        s.whiteToMove = true;
    else if (fields[1] == "b")
        s.whiteToMove = false;
    else
        return Fail(error, "the side to move must be w or b");

    s.castling = {};
    if (fields[2] != "-") {
        for (char c : fields[2]) {
            CanStillCastle right;
            int king, rook;
            char kingLetter, rookLetter;
            switch (c) {
            case 'K': right = WhiteKingSide; king = 61; rook = 64; kingLetter = 'K'; rookLetter = 'R'; break;
            case 'Q': right = WhiteQueenSide; king = 61; rook = 57; kingLetter = 'K'; rookLetter = 'R'; break;
            case 'k': right = BlackKingSide; king = 5; rook = 8; kingLetter = 'k'; rookLetter = 'r'; break;
            case 'q': right = BlackQueenSide; king = 5; rook = 1; kingLetter = 'k'; rookLetter = 'r'; break;
            default: return Fail(error, std::string("unknown castling right '") + c + "'");
            }
            if (s.castling.testFlag(right))
                return Fail(error, std::string("castling right '") + c + "' given twice");
            // Squares 61 and 5 are e1 and e8, the others the rook corners. A right without its
            // pieces is refused here, not silently dropped.
            if (s.at(king) != kingLetter || s.at(rook) != rookLetter)
                return Fail(error, std::string("castling right '") + c + "' without its king and rook in place");
            s.castling |= right;
        }
    }

    s.enPassant = Square::None;
    if (fields[3] != "-") {
        const Square ep = SquareFromName(QByteArrayView(fields[3].data(), qsizetype(fields[3].size())));
        if (ep == Square::None)
            return Fail(error, "the en-passant field names no square");
        const int sq = Ord(ep);
        // The square a pawn of the side that just moved passed over, with that pawn beyond it.
        const bool fits = s.whiteToMove ? (SquareRank(sq) == 6 && s.at(sq + 8) == 'p')
                                        : (SquareRank(sq) == 3 && s.at(sq - 8) == 'P');
        if (!fits || s.at(sq) != ' ')
            return Fail(error, "the en-passant square does not follow a double pawn step");
        s.enPassant = ep;
    }

    if (fields.size() >= 5 && !ReadNumber(fields[4], result.halfMoves))
        return Fail(error, "the half-move clock is not a number");
    s.currentMove = 1;
    if (fields.size() >= 6) {
        // ReadNumber lets zero through, which suits the half-move clock, but moves are counted
        // from 1.
        if (!ReadNumber(fields[5], s.currentMove) || s.currentMove < 1)
            return Fail(error, "the move number is not a positive number");
    }

    // Such a position could only arise if the side that just moved had left its king attacked.
    if (KingAttackedOn(s.squares.data(), !s.whiteToMove))
        return Fail(error, "the side that is not to move is in check");
    return result;
}

// Walks the ranks from 8 down to 1, as FEN orders them. The half-move count is passed in because
// FenPosition keeps it beside the state.
std::string ToFen(const BoardState& s, int halfMoves)
{
    std::string fen;
    for (int rank = 8; rank >= 1; --rank) {
        int blanks = 0;
        for (int file = 1; file <= 8; ++file) {
            const char c = s.at(SquareAt(file, rank));
            if (PieceColour(c) < 0) {
                ++blanks;
                continue;
            }
            // A run of empty squares is written just before the piece that ends it, or after the
            // loop if it reaches the edge. A pawn alone on the d file gives "3p4" or "3P4".
            if (blanks)
                fen += static_cast<char>('0' + blanks);
            blanks = 0;
            fen += c;
        }
        if (blanks)
            fen += static_cast<char>('0' + blanks);
        if (rank > 1)
            fen += '/';
    }
    fen += s.whiteToMove ? " w " : " b ";
    std::string rights;
    if (s.castling.testFlag(WhiteKingSide)) rights += 'K';
    if (s.castling.testFlag(WhiteQueenSide)) rights += 'Q';
    if (s.castling.testFlag(BlackKingSide)) rights += 'k';
    if (s.castling.testFlag(BlackQueenSide)) rights += 'q';
    // The field may not be empty, so a dash stands for no rights.
    fen += rights.empty() ? "-" : rights;
    fen += ' ';
    fen += s.enPassant == Square::None ? std::string("-") : SquareName(s.enPassant).toStdString();
    fen += ' ' + std::to_string(halfMoves) + ' ' + std::to_string(s.currentMove);
    return fen;
}

} // namespace chess

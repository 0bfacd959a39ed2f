/*
 * Plays short games on a TChessBrd and compares the events it fires, what it tells its display and
 * the state it ends in. Positions come from LoadFen, SetPosition or the initial board, moves from
 * Play or ApplyRemoteMove. EventLog turns each signal into a text line, so one list comparison
 * checks both which events fired and in what order. Squares appear in the expectations as ordinals
 * counted from a8 = 1 to h1 = 64, such as 53 37 for e2 to e4.
 */
#include "chessbrd.h"
#include "chesstestutil.h"
#include "printers.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

using namespace chess;
using chesstest::LoadFen;
using chesstest::Play;
using chesstest::Sq;

namespace {

// Records every event of the board as one line each, in the order they fire.
class EventLog {
public:
    // The handlers keep the log's address, so the log must stay alive and in place while the board
    // can fire. Connecting them also gives the board receivers, which GameFinished depends on.
    explicit EventLog(TChessBrd& board)
    {
        // Makes one handler for each event that carries just two squares; the name is captured so
        // that it can head the line.
        auto move = [this](const char* name) {
            return [this, name](Square a, Square b) { lines << QString("%1 %2 %3").arg(name).arg(Ord(a)).arg(Ord(b)); };
        };
        QObject::connect(&board, &TChessBrd::OnLegalMove, move("LegalMove"));
        QObject::connect(&board, &TChessBrd::OnCastle, move("Castle"));
        QObject::connect(&board, &TChessBrd::OnCheck, move("Check"));
        QObject::connect(&board, &TChessBrd::OnMate, move("Mate"));
        QObject::connect(&board, &TChessBrd::OnStaleMate, move("StaleMate"));
        QObject::connect(&board, &TChessBrd::OnCapture, [this](Square a, Square b, QChar piece) {
            lines << QString("Capture %1 %2 %3").arg(Ord(a)).arg(Ord(b)).arg(piece);
        });
        QObject::connect(&board, &TChessBrd::OnDraw, [this] { lines << "Draw"; });
        QObject::connect(&board, &TChessBrd::OnNoMatingMaterial, [this] { lines << "NoMatingMaterial"; });
        QObject::connect(&board, &TChessBrd::OnThreefoldPosition, [this] { lines << "Threefold"; });
        QObject::connect(&board, &TChessBrd::OnPaint, [this] { lines << "Paint"; });
    }
    // Returns the lines so far and empties the log, so that the next comparison sees later events
    // only.
    QStringList take()
    {
        QStringList out = lines;
        lines.clear();
        return out;
    }
    QStringList lines;
};

// The display side as the board sees it, to check what it is told to draw.
class RecordingDisplay : public BoardDisplay {
public:
    void MoveStarting(Square from, Square to) override { calls << QString("start %1 %2").arg(Ord(from)).arg(Ord(to)); }
    void SquareChanged(Square s) override { calls << QString("square %1").arg(Ord(s)); }
    void Repaint() override { calls << "repaint"; }
    QStringList calls;
};

// Plain ordinal of a named square, for tables that also hold numbers which name no square, such as
// 65 or -3.
int O(const char* name) { return Ord(Sq(name)); }

} // namespace

TEST(ChessBoard, NewBoardIsResetWithDefaults)
{
    TChessBrd board;
    EXPECT_EQ(board.Position(), QString::fromLatin1(InitialPlacement));
    EXPECT_TRUE(board.WhiteToMove());
    EXPECT_EQ(board.CurrentMove(), 1);
    EXPECT_EQ(board.EnPassant(), Square::None);
    EXPECT_EQ(board.CastlingAllowed(), AllCastling);
    EXPECT_EQ(board.PromotionLetter(), QChar('q'));
    EXPECT_EQ(board.SearchDepth(), 1);
    EXPECT_FALSE(board.Thinking());
    EXPECT_FALSE(board.ComputerPlaysWhite());
    EXPECT_FALSE(board.ComputerPlaysBlack());
    EXPECT_FALSE(board.CustomEngine());
    // No square reads as "_" and not as a blank, which keeps it apart from an empty square.
    EXPECT_EQ(board.SquareContent(Square::None), '_');
    EXPECT_EQ(board.State().squares[65], '\0');
    EXPECT_EQ(board.HistorySlot(1, false), nullptr);
}

TEST(ChessBoard, FirstMovesCountAndRecord)
{
    TChessBrd board;
    EventLog log(board);
    ASSERT_TRUE(board.ApplyRemoteMove(Sq("e2"), Sq("e4")));
    EXPECT_EQ(log.take(), QStringList({"LegalMove 53 37", "Paint"}));
    // The double step sets the en-passant square though no black pawn could take.
    EXPECT_EQ(board.EnPassant(), Sq("e3"));
    EXPECT_EQ(board.CurrentMove(), 1);
    EXPECT_FALSE(board.WhiteToMove());

    // A history slot is found by move number and by whether Black is to move. It holds the
    // position before that side's move together with the move that left it, so slot 1 for White
    // shows the initial placement and e2 to e4.
    const MoveInfo* before = board.HistorySlot(1, false);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(QByteArray(before->position.data(), 64), QByteArray(InitialPlacement));
    EXPECT_EQ(before->fromSquare, Sq("e2"));
    EXPECT_EQ(before->toSquare, Sq("e4"));
    EXPECT_EQ(before->enPassant, Square::None);
    // This slot is filled as soon as White has moved, before Black replies, and already carries
    // the new en-passant square.
    const MoveInfo* after = board.HistorySlot(1, true);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(QByteArray(after->position.data(), 64), board.Position().toLatin1());
    EXPECT_EQ(after->enPassant, Sq("e3"));

    ASSERT_TRUE(board.ApplyRemoteMove(Sq("g8"), Sq("f6")));
    // The number rises only once Black has answered, as the 1 after White's move above shows.
    EXPECT_EQ(board.CurrentMove(), 2);
    EXPECT_TRUE(board.WhiteToMove());
    EXPECT_EQ(board.EnPassant(), Square::None);
}

// The cases cover a pawn going too far, a piece of the side not to move, no square at all, numbers
// outside 1 to 64 and a target held by the mover's own piece. A refusal must leave no trace in the
// position, turn, history or events.
TEST(ChessBoard, RefusedMoveChangesNothing)
{
    TChessBrd board;
    EventLog log(board);
    const QString before = board.Position();
    struct Case {
        int from, to;
    };
    const Case cases[] = {{O("e2"), O("e5")}, {O("e7"), O("e5")}, {0, O("e4")}, {O("e2"), 0},
                          {O("e2"), 65},      {-3, 10},           {99, 37},     {O("e1"), O("e2")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // Square has int as its fixed underlying type, so casting numbers such as -3 or 99 is well
        // defined and they reach the board unchanged.
        EXPECT_FALSE(board.IsLegalMove(static_cast<Square>(c.from), static_cast<Square>(c.to)));
        EXPECT_FALSE(board.ApplyRemoteMove(static_cast<Square>(c.from), static_cast<Square>(c.to)));
    }
    EXPECT_EQ(board.Position(), before);
    EXPECT_TRUE(board.WhiteToMove());
    EXPECT_EQ(board.CurrentMove(), 1);
    EXPECT_EQ(board.HistorySlot(1, false), nullptr);
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(", ").toStdString();
}

TEST(ChessBoard, DisplayIsToldWhatChanged)
{
    TChessBrd board;
    RecordingDisplay display;
    board.SetDisplay(&display);
    LoadFen(board, "4k3/8/8/3pP3/8/8/8/R3K3 w Q d6");
    // Drops whatever loading the position told the display, so only the move's own calls are
    // compared.
    display.calls.clear();
    Play(board, "e5d6");
    // The from square 29 is named by the start call alone. The changes are the target d6 (20) and
    // then d5 (28), where the passed pawn disappears.
    EXPECT_EQ(display.calls, QStringList({"start 29 20", "square 20", "square 28"}));
    display.calls.clear();
    Play(board, "e8f8 e1c1");
    // The king's target comes first, then the corner the rook leaves (57) and the square it lands
    // on (60).
    EXPECT_EQ(display.calls, QStringList({"start 5 6", "square 6", "start 61 59", "square 59", "square 57", "square 60"}));
    display.calls.clear();
    board.ResetAndPaint();
    EXPECT_EQ(display.calls, QStringList({"repaint"}));
}

TEST(ChessBoard, EnPassantOnlyRightAfterTheDoubleStep)
{
    TChessBrd board;
    EventLog log(board);
    LoadFen(board, "4k3/3p4/8/4P3/8/8/8/4K3 b - -");
    Play(board, "d7d5");
    EXPECT_EQ(board.EnPassant(), Sq("d6"));
    log.take();
    ASSERT_TRUE(board.IsLegalMove(Sq("e5"), Sq("d6")));
    Play(board, "e5d6");
    // The capture names d6 (20), where the taking pawn lands, although the taken pawn stood on d5
    // (28).
    EXPECT_EQ(log.take(), QStringList({"LegalMove 29 20", "Capture 29 20 p", "Paint"}));
    EXPECT_EQ(board.SquareContent(Sq("d5")), ' ');
    EXPECT_EQ(board.SquareContent(Sq("d6")), 'P');

    // One move later the chance is gone.
    LoadFen(board, "4k3/3p4/8/4P3/8/8/8/4K3 b - -");
    // The two king moves use up the chance and give White the turn again, so the refusal below is
    // due to the en-passant square and not to the side to move.
    Play(board, "d7d5 e1e2 e8e7");
    EXPECT_FALSE(board.IsLegalMove(Sq("e5"), Sq("d6")));
}

TEST(ChessBoard, CastlingMovesTheRookAndClearsRights)
{
    TChessBrd board;
    EventLog log(board);
    LoadFen(board, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    Play(board, "e1g1");
    EXPECT_EQ(log.take(), QStringList({"LegalMove 61 63", "Castle 61 63", "Paint"}));
    EXPECT_EQ(board.SquareContent(Sq("g1")), 'K');
    EXPECT_EQ(board.SquareContent(Sq("f1")), 'R');
    EXPECT_EQ(board.SquareContent(Sq("h1")), ' ');
    // The king leaving e1 clears both white rights at once; Black's are untouched until its own
    // king moves.
    EXPECT_EQ(board.CastlingAllowed(), CastleSet(BlackKingSide | BlackQueenSide));

    Play(board, "e8c8");
    EXPECT_EQ(board.SquareContent(Sq("c8")), 'k');
    EXPECT_EQ(board.SquareContent(Sq("d8")), 'r');
    EXPECT_EQ(board.SquareContent(Sq("a8")), ' ');
    EXPECT_EQ(board.CastlingAllowed(), CastleSet());
}

// The rook on f8 attacks f1, which the king would cross on the king side. The queen-side path over
// d1 to c1 is free of attack, so the same position allows castling there.
TEST(ChessBoard, CastlingThroughCheckRefused)
{
    TChessBrd board;
    LoadFen(board, "4kr2/8/8/8/8/8/8/R3K2R w KQ -");
    EXPECT_FALSE(board.ApplyRemoteMove(Sq("e1"), Sq("g1")));
    EXPECT_EQ(board.SquareContent(Sq("e1")), 'K');
    EXPECT_TRUE(board.ApplyRemoteMove(Sq("e1"), Sq("c1")));
}

// The rook gives the check from f1 down the open file to f8, so the board must have moved it
// before it looks for check. The event still names the king's squares.
TEST(ChessBoard, CastlingGivingCheckFiresCheck)
{
    TChessBrd board;
    EventLog log(board);
    LoadFen(board, "5k2/8/8/8/8/8/8/4K2R w K -");
    Play(board, "e1g1");
    EXPECT_EQ(log.take(), QStringList({"LegalMove 61 63", "Castle 61 63", "Check 61 63", "Paint"}));
}

TEST(ChessBoard, RightsFollowTheFromSquareAlone)
{
    TChessBrd board;
    // A queen that went to a1 clears the queen-side right when it leaves again.
    LoadFen(board, "4k3/8/8/8/8/8/8/Q3K2R w K -");
    // All four rights are set by hand, so the move has a queen-side right to clear even though no
    // rook stands on a1.
    board.SetCastlingAllowed(AllCastling);
    Play(board, "a1a4");
    EXPECT_EQ(board.CastlingAllowed(), CastleSet(WhiteKingSide | BlackKingSide | BlackQueenSide));

    // Taking the rook on its corner clears nothing, but castling needs the rook letter there.
    LoadFen(board, "r3k2r/8/8/8/8/8/6B1/R3K2R w KQkq -");
    // The bishop starts from g2, which is tied to no right, so the right for a8 stays although its
    // rook is gone.
    Play(board, "g2a8");
    EXPECT_TRUE(board.CastlingAllowed().testFlag(BlackQueenSide));
    Play(board, "h8h7");
    EXPECT_FALSE(board.CastlingAllowed().testFlag(BlackKingSide));
    LoadFen(board, "r3k2r/6B1/8/8/8/8/8/R3K2R w KQkq -");
    Play(board, "g7h8");
    EXPECT_TRUE(board.CastlingAllowed().testFlag(BlackKingSide));
    // The right is still set and the path is empty; the refusal comes from the bishop on h8, where
    // castling wants an "r".
    EXPECT_FALSE(board.IsLegalMove(Sq("e8"), Sq("g8")));
}

// The board keeps a right when its rook is taken on the corner; a rook of the same colour that
// later stands there may castle. In standard chess the right would be gone. The engine follows
// the standard rule inside its search (see the engine tests).
TEST(ChessBoard, DeviationRookReturnedToCornerMayCastle)
{
    TChessBrd board;
    LoadFen(board, "4k3/8/8/8/7R/8/6b1/4K2R b K -");
    // Black's bishop takes the rook on h1, the other white rook takes back, and the king's move
    // gives White the turn. Neither capture starts from e1 or h1, so the right stays set
    // throughout.
    Play(board, "g2h1 h4h1 e8d8");
    EXPECT_EQ(board.SquareContent(Sq("h1")), 'R');
    EXPECT_TRUE(board.CastlingAllowed().testFlag(WhiteKingSide));
    EXPECT_TRUE(board.IsLegalMove(Sq("e1"), Sq("g1")));
}

TEST(ChessBoard, PromotionFollowsThePromotionLetter)
{
    TChessBrd board;
    EventLog log(board);
    LoadFen(board, "1n2k3/P7/8/8/8/8/7p/4K3 w - -");
    Play(board, "a7a8");
    // The stored letter is lower case for both sides; the pawn's colour decides the case on the
    // board, as Q here and q on h1 below.
    EXPECT_EQ(board.SquareContent(Sq("a8")), 'Q');
    Play(board, "h2h1");
    EXPECT_EQ(board.SquareContent(Sq("h1")), 'q');

    // A handler's choice holds for that promotion and every later one.
    LoadFen(board, "1n2k3/P7/8/8/8/8/7p/4K3 w - -");
    QStringList seen;
    QMetaObject::Connection handler =
        QObject::connect(&board, &TChessBrd::OnPromotion, [&](Square a, Square b, QChar& piece) {
            seen << QString("%1 %2 %3").arg(Ord(a)).arg(Ord(b)).arg(piece);
            piece = 'n';
        });
    log.take();
    Play(board, "a7b8");
    // The "n" in the capture line is the black knight taken on b8, not the letter the handler
    // chose.
    EXPECT_EQ(log.take(), QStringList({"LegalMove 9 2", "Capture 9 2 n", "Paint"}));
    // The handler is offered the current choice, here the default q, and changes it through the
    // reference.
    EXPECT_EQ(seen, QStringList({"9 2 q"}));
    EXPECT_EQ(board.SquareContent(Sq("b8")), 'N');
    EXPECT_EQ(board.PromotionLetter(), QChar('n'));
    // With the handler gone, the next promotion shows that its choice was stored in the board.
    QObject::disconnect(handler);
    Play(board, "h2h1");
    EXPECT_EQ(board.SquareContent(Sq("h1")), 'n');

    // A letter no pawn may become leaves the current choice in place.
    board.SetPromotionLetter('k');
    EXPECT_EQ(board.PromotionLetter(), QChar('n'));
    board.SetPromotionLetter('R');
    EXPECT_EQ(board.PromotionLetter(), QChar('r'));
    LoadFen(board, "4k3/P7/8/8/8/8/8/4K3 w - -");
    // A handler's unusable letter is dropped just as the setter drops it, so the r set above still
    // holds and White gets a rook.
    QObject::connect(&board, &TChessBrd::OnPromotion, [](Square, Square, QChar& piece) { piece = 'k'; });
    Play(board, "a7a8");
    EXPECT_EQ(board.SquareContent(Sq("a8")), 'R');
}

TEST(ChessBoard, MateEndsTheGame)
{
    TChessBrd board;
    EventLog log(board);
    Play(board, "f2f3 e7e5 g2g4");
    log.take();
    Play(board, "d8h4");
    // Check comes before mate, and the paint comes last, after every finding about the new
    // position.
    EXPECT_EQ(log.take(), QStringList({"LegalMove 4 40", "Check 4 40", "Mate 4 40", "Paint"}));
    EXPECT_FALSE(board.HasLegalMove());
    EXPECT_FALSE(board.ApplyRemoteMove(Sq("e1"), Sq("f2")));
}

// The same mate is played twice, first with nothing connected and then with an empty handler on
// OnMate. The board reports a finished game only in the second, so code that relies on
// GameFinished has to connect to the event.
TEST(ChessBoard, GameFinishedOnlyWhenAHandlerWasCalled)
{
    TChessBrd board;
    Play(board, "f2f3 e7e5 g2g4 d8h4");
    EXPECT_FALSE(board.GameFinished());
    board.ResetBoard();
    QObject::connect(&board, &TChessBrd::OnMate, [] {});
    Play(board, "f2f3 e7e5 g2g4 d8h4");
    EXPECT_TRUE(board.GameFinished());
}

TEST(ChessBoard, StalemateIsADraw)
{
    TChessBrd board;
    EventLog log(board);
    LoadFen(board, "k7/8/8/2Q5/8/8/8/4K3 w - -");
    // From b6 the queen covers a7, b7 and b8 but not a8 itself, so Black is not in check and yet
    // has no move.
    Play(board, "c5b6");
    EXPECT_EQ(log.take(), QStringList({"LegalMove 27 18", "StaleMate 27 18", "Draw", "Paint"}));
    EXPECT_FALSE(board.HasLegalMove());
}

// Checks the limit of 5 points a side from below, exactly on it and after a capture. Running short
// is reported as a draw but, unlike mate or repetition, does not stop further moves.
TEST(ChessBoard, InsufficientMaterial)
{
    TChessBrd board;
    EventLog log(board);
    // King and two knights against a king: 4 and 0.
    LoadFen(board, "4k3/8/8/8/8/8/8/2N1K1N1 w - -");
    Play(board, "g1f3");
    EXPECT_EQ(log.take(), QStringList({"LegalMove 63 46", "NoMatingMaterial", "Draw", "Paint"}));
    // Play goes on, and every move reports it again.
    Play(board, "e8e7");
    EXPECT_EQ(log.take(), QStringList({"LegalMove 5 13", "NoMatingMaterial", "Draw", "Paint"}));

    // King, bishop and knight: 5, enough.
    LoadFen(board, "4k3/8/8/8/8/8/8/2B1K1N1 w - -");
    Play(board, "g1f3");
    EXPECT_EQ(log.take(), QStringList({"LegalMove 63 46", "Paint"}));

    // Taking the last pawn leaves bishop against bishop.
    LoadFen(board, "4k3/8/8/8/8/8/3p4/2B1K3 w - -");
    // Black's pawn counts 5 until it is taken; afterwards the sides stand at 3 and 0. The event in
    // this very move shows that material is counted after the capture.
    Play(board, "c1d2");
    EXPECT_EQ(log.take(), QStringList({"LegalMove 59 52", "Capture 59 52 p", "NoMatingMaterial", "Draw", "Paint"}));
}

// Two knights and the king give mate here although 4 points count as too little. Neither finding
// hides the other, and the mate is reported first.
TEST(ChessBoard, MateWithTooLittleMaterialReportsBoth)
{
    TChessBrd board;
    EventLog log(board);
    LoadFen(board, "7k/8/5NK1/4N3/8/8/8/8 w - -");
    Play(board, "e5f7");
    EXPECT_EQ(log.take(), QStringList({"LegalMove 29 14", "Check 29 14", "Mate 29 14", "NoMatingMaterial", "Draw",
                                       "Paint"}));
}

TEST(ChessBoard, ThreefoldRepetition)
{
    TChessBrd board;
    EventLog log(board);
    Play(board, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1");
    EXPECT_FALSE(log.lines.contains("Threefold"));
    EXPECT_FALSE(board.IsThreefold());
    log.take();
    // The initial placement counts as the first occurrence; it returned after four half-moves and
    // now returns after eight, which makes three. The placements in between have occurred twice at
    // the most.
    Play(board, "f6g8");
    EXPECT_EQ(log.take(), QStringList({"LegalMove 22 7", "Threefold", "Draw", "Paint"}));
    EXPECT_TRUE(board.IsThreefold());
    // No move at all is legal any more.
    EXPECT_FALSE(board.HasLegalMove());
    EXPECT_FALSE(board.IsLegalMove(Sq("e2"), Sq("e4")));
    EXPECT_FALSE(board.ApplyRemoteMove(Sq("g1"), Sq("f3")));
}

// The repetition compares the placement alone: castling rights and the side to move do not count.
TEST(ChessBoard, DeviationRepetitionByPlacementOnly)
{
    {
        SCOPED_TRACE("castling rights differ");
        TChessBrd board;
        EventLog log(board);
        // The kings' walk costs all rights: in standard chess the first of the three positions
        // differs from the other two.
        Play(board, "e2e3 e7e6 e1e2 e8e7 e2e1 e7e8 g1f3 g8f6 f3g1");
        EXPECT_FALSE(log.lines.contains("Threefold"));
        // The placement repeated is the one after e7e6: it stood there after 2 half-moves, after 6
        // when the kings were back, and now after 10.
        Play(board, "f6g8");
        EXPECT_TRUE(log.lines.contains("Threefold"));
    }
    {
        SCOPED_TRACE("side to move differs");
        TChessBrd board;
        EventLog log(board);
        LoadFen(board, "6k1/p7/8/8/8/8/P7/6K1 w - -");
        // The white king's triangle brings the start placement back with Black to move.
        Play(board, "g1h1 g8h8 h1h2 h8g8 h2g1");
        EXPECT_FALSE(log.lines.contains("Threefold"));
        Play(board, "g8h8 g1f1 h8g8");
        EXPECT_FALSE(log.lines.contains("Threefold"));
        // The start placement stood first with White to move, then after 5 half-moves and now
        // after 9 with Black to move, and still counts as three.
        Play(board, "f1g1");
        EXPECT_TRUE(log.lines.contains("Threefold"));
        EXPECT_FALSE(board.WhiteToMove());
    }
}

// A game that ended must leave nothing behind: the second game repeats the first one's
// placements at the same move numbers, which with a history carried over would make the
// move after them look like a repetition, and with it like a stalemate.
TEST(ChessBoard, NewGameSeesNoPositionOfTheLastOne)
{
    TChessBrd board;
    Play(board, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8");
    ASSERT_TRUE(board.IsThreefold());
    board.ResetBoard();
    EXPECT_FALSE(board.IsThreefold());
    EXPECT_TRUE(board.HasLegalMove());
    EXPECT_EQ(board.HistorySlot(1, false), nullptr);

    EventLog log(board);
    Play(board, "b1c3 b8c6 c3b1 c6b8 e2e4 e7e5 d2d4 d7d5");
    // Each accepted move paints once, so eight paints show that none of the eight was refused.
    EXPECT_EQ(log.lines.filter("Paint").size(), 8);
    EXPECT_TRUE(log.lines.filter(QRegularExpression("StaleMate|Mate|Draw|Threefold")).isEmpty())
        << log.lines.join(", ").toStdString();
    EXPECT_TRUE(board.HasLegalMove());
}

TEST(ChessBoard, ResetBoardKeepsOnlyThePromotionLetter)
{
    TChessBrd board;
    board.SetPromotionLetter('b');
    LoadFen(board, "4k3/8/8/8/8/8/8/4K3 b - -");
    // These moves take the game away from its defaults, so that the reset has a turn, a count and
    // a position to restore.
    Play(board, "e8e7 e1e2");
    board.ResetBoard();
    EXPECT_EQ(board.Position(), QString::fromLatin1(InitialPlacement));
    EXPECT_TRUE(board.WhiteToMove());
    EXPECT_EQ(board.CurrentMove(), 1);
    EXPECT_EQ(board.EnPassant(), Square::None);
    EXPECT_EQ(board.CastlingAllowed(), AllCastling);
    EXPECT_EQ(board.PromotionLetter(), QChar('b'));
}

TEST(ChessBoard, SettingThePosition)
{
    struct Case {
        QString text;
        QByteArray placement;
    };
    const QByteArray empty(64, ' ');
    QByteArray bishopOnB8 = empty;
    bishopOnB8[1] = 'b';
    QByteArray stopsAtZero = empty;
    stopsAtZero[0] = 'K';
    // Two words stand for the initial placement. Any other text fills the squares from a8 on:
    // letters that are no piece become blanks but still use up a square, so "abc" puts its b on
    // b8. A zero ends the text, missing squares stay blank, and whatever follows the 64th
    // character is ignored.
    const Case cases[] = {
        {"NewGame", QByteArray(InitialPlacement)},
        {"INIT", QByteArray(InitialPlacement)},
        {"abc", bishopOnB8},
        {QString("K") + QChar(0) + "Q", stopsAtZero},
        {QString(70, 'x') , empty},
        {QString(64, ' ') + "QQQQ", empty},
        {QString::fromUtf8("\u00e9b"), bishopOnB8},
    };
    TChessBrd board;
    RecordingDisplay display;
    board.SetDisplay(&display);
    // A move first, so that turn, en-passant square and history differ from a new game and the
    // checks after the loop can show that they survive.
    Play(board, "e2e4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        display.calls.clear();
        board.SetPosition(c.text);
        EXPECT_EQ(board.Position().toLatin1(), c.placement);
        EXPECT_EQ(display.calls, QStringList({"repaint"}));
    }
    // Nothing else about the game changes.
    EXPECT_FALSE(board.WhiteToMove());
    EXPECT_EQ(board.EnPassant(), Sq("e3"));
    EXPECT_EQ(board.CurrentMove(), 1);
    EXPECT_NE(board.HistorySlot(1, true), nullptr);
}

TEST(ChessBoard, EnPassantPropertyTakesOnlyRanksThreeAndSix)
{
    TChessBrd board;
    Play(board, "e2e4");
    struct Case {
        int value;
        int expected;
    };
    // Rank 6 is 17 to 24 and rank 3 is 41 to 48. The cases take both ends of each range and the
    // numbers just outside, and a refused value leaves e3 (45) in place.
    const Case cases[] = {{0, 45}, {16, 45}, {25, 45}, {40, 45}, {49, 45}, {70, 45},
                          {17, 17}, {24, 24}, {41, 41}, {48, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        board.SetEnPassant(static_cast<Square>(c.value));
        EXPECT_EQ(Ord(board.EnPassant()), c.expected);
        // Puts e3 back after an accepted value, so that each case starts from 45 again.
        board.SetEnPassant(Sq("e3"));
    }
    board.SetCurrentMove(40);
    EXPECT_EQ(board.CurrentMove(), 1);
}

// Past move 256 the history simply grows, and repetitions are still seen.
TEST(ChessBoard, LongGameKeepsItsHistory)
{
    TChessBrd board;
    // Each position differs in a pattern of pawns, so nothing repeats until the end.
    auto placement = [](int i) {
        QByteArray p(64, ' ');
        p[Ord(Square::A1) - 1] = 'K';
        p[Ord(Square::H8) - 1] = 'k';
        // The twelve bits of i become pawns on a4 to h4 and a3 to d3, so every i below 4096 gives
        // its own placement.
        for (int bit = 0; bit < 12; ++bit) {
            if (i & (1 << bit))
                p[Ord(Square::A4) - 1 + bit] = 'P';
        }
        return QString::fromLatin1(p);
    };
    // SetPosition leaves the turn alone, so one pass plays a white and a black king move from the
    // same pattern. Each pass adds one to the move number: 300 passes take it from 1 to 301.
    for (int i = 0; i < 300; ++i) {
        board.SetPosition(placement(i));
        ASSERT_TRUE(board.ApplyRemoteMove(Sq("a1"), Sq("b1"))) << i;
        board.SetPosition(placement(i));
        ASSERT_TRUE(board.ApplyRemoteMove(Sq("h8"), Sq("g8"))) << i;
    }
    EXPECT_EQ(board.CurrentMove(), 301);
    ASSERT_NE(board.HistorySlot(290, true), nullptr);
    EXPECT_EQ(board.HistorySlot(290, true)->fromSquare, Sq("h8"));
    EXPECT_FALSE(board.IsThreefold());
    // 4000 lies beyond the patterns of the loop, so all three occurrences have to come from the
    // king moves that follow: at the start, after four half-moves and after eight.
    board.SetPosition(placement(4000));
    Play(board, "a1b1 h8g8 b1a1 g8h8 a1b1 h8g8 b1a1");
    EXPECT_FALSE(board.IsThreefold());
    Play(board, "g8h8");
    EXPECT_TRUE(board.IsThreefold());
}

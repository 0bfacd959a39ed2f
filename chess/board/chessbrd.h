#pragma once
// The chess board component: one game with its rules, its history of positions, the events
// that report what a move did, and an engine that can play either side. Drawing and mouse
// handling live in the display, which sits on this object through BoardDisplay.
#include "rules.h"

#include <QChar>
#include <QObject>
#include <QString>
#include <QThread>

#include <array>
#include <vector>

class QTimer;

namespace chess {

class TChessThread;

// What the board asks of its display while a move is carried out.
class BoardDisplay {
public:
    virtual ~BoardDisplay() = default;
    // A move begins: clear the from square and, unless the move is the drop just made, animate.
    virtual void MoveStarting(Square from, Square to) = 0;
    virtual void SquareChanged(Square square) = 0;
    virtual void Repaint() = 0;
};

// One history record: a position and the move made from it.
struct MoveInfo {
    std::array<char, 64> position{};
    CastleSet castlingRights;
    Square fromSquare = Square::None;
    Square toSquare = Square::None;
    Square enPassant = Square::None;
    bool recorded = false;
};

class TChessBrd : public QObject {
    Q_OBJECT
    Q_PROPERTY(chess::CastleSet CastlingAllowed READ CastlingAllowed WRITE SetCastlingAllowed)
    Q_PROPERTY(int CurrentMove READ CurrentMove WRITE SetCurrentMove)
    Q_PROPERTY(chess::Square EnPassant READ EnPassant WRITE SetEnPassant)
    Q_PROPERTY(QString Position READ Position WRITE SetPosition)
    Q_PROPERTY(bool WhiteToMove READ WhiteToMove WRITE SetWhiteToMove)
    Q_PROPERTY(QChar PromotionLetter READ PromotionLetter WRITE SetPromotionLetter)
    Q_PROPERTY(bool ComputerPlaysWhite READ ComputerPlaysWhite WRITE SetComputerPlaysWhite)
    Q_PROPERTY(bool ComputerPlaysBlack READ ComputerPlaysBlack WRITE SetComputerPlaysBlack)
    Q_PROPERTY(bool CustomEngine READ CustomEngine WRITE SetCustomEngine)
    Q_PROPERTY(int SearchDepth READ SearchDepth WRITE SetSearchDepth)
    Q_PROPERTY(bool Thinking READ Thinking WRITE SetThinking)

public:
    explicit TChessBrd(QObject* parent = nullptr);
    ~TChessBrd() override;

    void SetDisplay(BoardDisplay* display) { display_ = display; }

    // Game.
    void ResetBoard();
    void ResetAndPaint();
    // The one entry for a move, from a drop or from the opponent: true when it was made.
    bool ApplyRemoteMove(Square from, Square to);
    bool IsLegalMove(Square from, Square to) const;
    bool HasLegalMove() const;
    bool IsThreefold() const;
    bool WhiteKingAttackedAfter(Square from, Square to) const;
    bool BlackKingAttackedAfter(Square from, Square to) const;

    char SquareContent(Square s) const { return state_.at(s); }
    int PieceColour(Square s) const { return chess::PieceColour(state_.at(s)); }
    const BoardState& State() const { return state_; }
    // The record for that move number and side (false: White to move), or null when none.
    const MoveInfo* HistorySlot(int move, bool blackToMove) const;

    // Properties.
    CastleSet CastlingAllowed() const { return state_.castling; }
    void SetCastlingAllowed(CastleSet rights) { state_.castling = rights; }
    int CurrentMove() const { return state_.currentMove; }
    void SetCurrentMove(int) {}
    Square EnPassant() const { return state_.enPassant; }
    void SetEnPassant(Square square);
    QString Position() const;
    void SetPosition(const QString& text);
    bool WhiteToMove() const { return state_.whiteToMove; }
    void SetWhiteToMove(bool white);
    QChar PromotionLetter() const { return QChar::fromLatin1(promotionLetter_); }
    void SetPromotionLetter(QChar letter);

    // Engine.
    void StartEngine();
    void StopEngine();
    // The display's first paint: the engine may begin, and a custom engine is asked regularly.
    void FirstPaint();
    bool ComputerPlaysWhite() const { return computerPlaysWhite_; }
    void SetComputerPlaysWhite(bool on);
    bool ComputerPlaysBlack() const { return computerPlaysBlack_; }
    void SetComputerPlaysBlack(bool on);
    bool CustomEngine() const { return customEngine_; }
    void SetCustomEngine(bool on) { customEngine_ = on; }
    int SearchDepth() const { return searchDepth_; }
    void SetSearchDepth(int depth);
    bool Thinking() const { return thinking_; }
    void SetThinking(bool) {}
    QThread::Priority ThinkingPriority() const { return thinkingPriority_; }
    void SetThinkingPriority(QThread::Priority priority);
    bool EngineStopped() const { return engineStopped_; }
    bool GameFinished() const { return gameFinished_; }

signals:
    void OnCapture(chess::Square oldSq, chess::Square newSq, QChar capturedPiece);
    void OnCastle(chess::Square oldSq, chess::Square newSq);
    void OnCheck(chess::Square oldSq, chess::Square newSq);
    void OnDraw();
    void OnLegalMove(chess::Square oldSq, chess::Square newSq);
    void OnMate(chess::Square oldSq, chess::Square newSq);
    void OnNoMatingMaterial();
    // The handler may change newPiece; the choice stays for later promotions.
    void OnPromotion(chess::Square oldSq, chess::Square newSq, QChar& newPiece);
    void OnStaleMate(chess::Square oldSq, chess::Square newSq);
    void OnThreefoldPosition();
    void OnPaint();
    // Custom engine: fill in the computer's move.
    void OnCalculateMove(chess::Square& oldsq, chess::Square& newsq);
    void OnCalculationFailed(chess::Square oldSq, chess::Square newSq);

protected:
    bool ExecuteMove(Square from, Square to);

private:
    void RecordSlot(Square from, Square to);
    int CurrentSlot() const;
    bool ComputerPlaysSideToMove() const;
    void KickEngine();
    void EngineMoveFound(quint64 ticket, int from, int to);
    void CustomEngineTick();
    template <typename Signal>
    bool Handled(Signal signal) const;

    BoardState state_;
    char promotionLetter_ = 'q';
    // Slot (move m, side s) is index 2m + s; only this game's slots are ever present.
    std::vector<MoveInfo> history_;
    BoardDisplay* display_ = nullptr;

    bool computerPlaysWhite_ = false;
    bool computerPlaysBlack_ = false;
    bool customEngine_ = false;
    int searchDepth_ = 1;
    bool thinking_ = false;
    QThread::Priority thinkingPriority_ = QThread::NormalPriority;
    bool engineStopped_ = false;
    bool gameFinished_ = false;
    quint64 ticket_ = 0;
    TChessThread* thread_ = nullptr;
    QTimer* customTimer_ = nullptr;
};

} // namespace chess

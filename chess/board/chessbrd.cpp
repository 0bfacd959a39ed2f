/*
 * Plays one game of chess: it checks each move, changes the position, tells the display and the
 * signal handlers what happened, and lets an engine answer. Moves from a person and from either
 * kind of engine all end in ExecuteMove, which works on state_ and history_. The built-in engine
 * searches on another thread and its answer returns through the event loop, whereas a custom
 * engine answers inside a signal. StopEngine raises ticket_, which tells a current answer from an
 * outdated one.
 */
#include "chessbrd.h"

#include "chessthread.h"

#include <QMetaMethod>
#include <QTimer>

#include <cstring>

namespace chess {

TChessBrd::TChessBrd(QObject* parent)
    : QObject(parent), thread_(new TChessThread(this))
{
    connect(thread_, &TChessThread::SearchDone, this, &TChessBrd::EngineMoveFound, Qt::QueuedConnection);
    ResetBoard();
}

TChessBrd::~TChessBrd()
{
    // The thread's destructor stops a search and ends the thread before the board goes.
    delete thread_;
    thread_ = nullptr;
}

// ExecuteMove sets gameFinished_ through this, so a mate or draw that nothing is connected to
// leaves the flag false.
template <typename Signal>
bool TChessBrd::Handled(Signal signal) const
{
    return isSignalConnected(QMetaMethod::fromSignal(signal));
}

void TChessBrd::ResetBoard()
{
    StopEngine();
    SetInitialPosition(state_);
    // A new game starts with an empty history, so no position of an earlier game can count
    // towards a repetition (and through it towards a false mate or stalemate).
    history_.clear();
}

void TChessBrd::ResetAndPaint()
{
    ResetBoard();
    if (display_)
        display_->Repaint();
}

// The engine starts again even after a refused move, because the stop may have cut off its
// thinking. A custom engine may already have replied when this returns.
bool TChessBrd::ApplyRemoteMove(Square from, Square to)
{
    StopEngine();
    const bool made = ExecuteMove(from, to);
    engineStopped_ = false;
    StartEngine();
    return made;
}

int TChessBrd::CurrentSlot() const
{
    return state_.currentMove * 2 + (state_.whiteToMove ? 0 : 1);
}

// The index is computed in long long so that a huge move number can't overflow. The pointer may go
// stale when RecordSlot resizes history_.
const MoveInfo* TChessBrd::HistorySlot(int move, bool blackToMove) const
{
    const long long slot = static_cast<long long>(move) * 2 + (blackToMove ? 1 : 0);
    if (move < 0 || slot >= static_cast<long long>(history_.size()) || !history_[static_cast<size_t>(slot)].recorded)
        return nullptr;
    return &history_[static_cast<size_t>(slot)];
}

// ExecuteMove calls this twice: before the move with its squares, and after it with None for the
// position reached. The next move then overwrites that second record with its own squares.
void TChessBrd::RecordSlot(Square from, Square to)
{
    // Writing a slot drops every later one: they belong to a line that is no longer played.
    const size_t slot = static_cast<size_t>(CurrentSlot());
    history_.resize(slot + 1);
    MoveInfo& info = history_[slot];
    std::memcpy(info.position.data(), state_.placement(), 64);
    info.castlingRights = state_.castling;
    info.fromSquare = from;
    info.toSquare = to;
    info.enPassant = state_.enPassant;
    info.recorded = true;
}

// The current position must already be recorded, otherwise the answer is false. Two equal earlier
// placements plus the current one make three: with the same placement in slots 2, 6 and 10 only,
// the call at slot 10 counts 2 and returns true.
bool TChessBrd::IsThreefold() const
{
    const int current = CurrentSlot();
    if (current >= static_cast<int>(history_.size()) || !history_[static_cast<size_t>(current)].recorded)
        return false;
    const auto& position = history_[static_cast<size_t>(current)].position;
    int seen = 0;
    // Back to move 1 with White to move; only the placement counts.
    for (int slot = current - 1; slot >= 2; --slot) {
        const MoveInfo& info = history_[static_cast<size_t>(slot)];
        if (info.recorded && info.position == position)
            ++seen;
    }
    return seen >= 2;
}

bool TChessBrd::IsLegalMove(Square from, Square to) const
{
    const int f = Ord(from), t = Ord(to);
    if (f < 1 || f > 64 || t < 1 || t > 64)
        return false;
    // Once a position has occurred three times every move is refused, so play can't go on from
    // there.
    if (IsThreefold())
        return false;
    return IsLegalByRules(state_, f, t);
}

bool TChessBrd::HasLegalMove() const
{
    if (IsThreefold())
        return false;
    return HasLegalMoveByRules(state_);
}

bool TChessBrd::WhiteKingAttackedAfter(Square from, Square to) const
{
    return KingAttackedAfter(state_, Ord(from), Ord(to), true);
}

bool TChessBrd::BlackKingAttackedAfter(Square from, Square to) const
{
    return KingAttackedAfter(state_, Ord(from), Ord(to), false);
}

bool TChessBrd::ExecuteMove(Square fromSq, Square toSq)
{
    if (!IsLegalMove(fromSq, toSq))
        return false;
    const int from = Ord(fromSq), to = Ord(toSq);
    gameFinished_ = false;

    // Done while the piece still stands on its from square, so the history keeps the position
    // before the move and the display can still read the piece.
    RecordSlot(fromSq, toSq);
    if (display_)
        display_->MoveStarting(fromSq, toSq);

    const Square enPassantBefore = state_.enPassant;
    const char captured = MovePiece(state_, from, to);
    if (display_)
        display_->SquareChanged(toSq);

    emit OnLegalMove(fromSq, toSq);
    if (captured != ' ')
        emit OnCapture(fromSq, toSq, QChar::fromLatin1(captured));

    // The handler edits piece by reference. A letter that NormalisedPromotionLetter rejects leaves
    // promotionLetter_ as it was, and the pawn becomes that piece.
    if (PromotionDue(state_, to)) {
        QChar piece = QChar::fromLatin1(promotionLetter_);
        emit OnPromotion(fromSq, toSq, piece);
        if (const char chosen = NormalisedPromotionLetter(piece.toLatin1()))
            promotionLetter_ = chosen;
        Promote(state_, to, promotionLetter_);
        if (display_)
            display_->SquareChanged(toSq);
    }

    // An en passant capture ends on an empty square, so captured was blank and OnCapture has not
    // gone out yet. The victim's letter must be read before its square is cleared.
    if (const int victim = EnPassantVictim(state_, to, enPassantBefore)) {
        emit OnCapture(fromSq, toSq, QChar::fromLatin1(state_.at(victim)));
        state_.set(victim, ' ');
        if (display_)
            display_->SquareChanged(ToSquare(victim));
    }

    UpdateEnPassant(state_, from, to);

    int rookTo = 0;
    if (const int rookFrom = MoveCastlingRook(state_, from, to, &rookTo)) {
        if (display_) {
            display_->SquareChanged(ToSquare(rookFrom));
            display_->SquareChanged(ToSquare(rookTo));
        }
        emit OnCastle(fromSq, toSq);
    }

    UpdateCastlingRights(state_, from);

    // The new position is not recorded yet, so the repetition test inside HasLegalMove doesn't
    // make a third occurrence look like mate or stalemate. The RecordSlot call for it must stay
    // below this.
    const bool check = AnyKingAttacked(state_);
    const bool canMove = HasLegalMove();
    bool draw = false;
    if (check) {
        emit OnCheck(fromSq, toSq);
        if (!canMove) {
            gameFinished_ = gameFinished_ || Handled(&TChessBrd::OnMate);
            emit OnMate(fromSq, toSq);
        }
    } else if (!canMove) {
        emit OnStaleMate(fromSq, toSq);
        draw = true;
    }

    if (NoMatingMaterial(state_)) {
        emit OnNoMatingMaterial();
        draw = true;
    }

    RecordSlot(Square::None, Square::None);

    if (IsThreefold()) {
        emit OnThreefoldPosition();
        draw = true;
    }
    if (draw) {
        gameFinished_ = gameFinished_ || Handled(&TChessBrd::OnDraw);
        emit OnDraw();
    }
    emit OnPaint();
    return true;
}

QString TChessBrd::Position() const
{
    return QString::fromLatin1(state_.placement(), 64);
}

// Replaces the placement only; side to move, castling rights, en passant square and history stay.
// In ordinary text, character i lands on square i + 1, and short text or a character outside the
// allowed set leaves blanks.
void TChessBrd::SetPosition(const QString& text)
{
    StopEngine();
    const QString lowered = text.toLower();
    if (lowered == QLatin1String("init") || lowered == QLatin1String("newgame")) {
        std::memcpy(state_.squares.data() + 1, InitialPlacement, 64);
    } else {
        for (int s = 1; s <= 64; ++s)
            state_.set(s, ' ');
        static const char allowed[] = " PNBRQKpnbrqk";
        const int count = std::min<int>(static_cast<int>(text.size()), 64);
        for (int i = 0; i < count; ++i) {
            const char16_t u = text.at(i).unicode();
            // strchr also finds the terminating zero of allowed, so without this break a null
            // character would be stored on the board.
            if (u == 0)
                break;
            if (u < 0x80 && std::strchr(allowed, static_cast<char>(u)) != nullptr)
                state_.set(i + 1, static_cast<char>(u));
        }
    }
    if (display_)
        display_->Repaint();
}

void TChessBrd::SetEnPassant(Square square)
{
    const int s = Ord(square);
    if (!((s >= 17 && s <= 24) || (s >= 41 && s <= 48)))
        return;
    StopEngine();
    state_.enPassant = square;
}

void TChessBrd::SetWhiteToMove(bool white)
{
    StopEngine();
    state_.whiteToMove = white;
}

void TChessBrd::SetPromotionLetter(QChar letter)
{
    // Only a piece a pawn may become; anything else would put a second king or a stray
    // character on the board.
    if (const char chosen = NormalisedPromotionLetter(letter.toLatin1()))
        promotionLetter_ = chosen;
}

void TChessBrd::SetSearchDepth(int depth)
{
    // Keeps the depth within 1 to 8: 0 becomes 1, 7 stays 7, and 12 becomes 8.
    searchDepth_ = depth < 1 ? 1 : depth > 7 ? 8 : depth;
}

void TChessBrd::SetThinkingPriority(QThread::Priority priority)
{
    thinkingPriority_ = priority;
    if (thread_ && thread_->isRunning())
        thread_->setPriority(priority);
}

void TChessBrd::SetComputerPlaysWhite(bool on)
{
    StopEngine();
    computerPlaysWhite_ = on;
    engineStopped_ = false;
    StartEngine();
}

void TChessBrd::SetComputerPlaysBlack(bool on)
{
    StopEngine();
    computerPlaysBlack_ = on;
    engineStopped_ = false;
    StartEngine();
}

bool TChessBrd::ComputerPlaysSideToMove() const
{
    return state_.whiteToMove ? computerPlaysWhite_ : computerPlaysBlack_;
}

void TChessBrd::StartEngine()
{
    if (!customEngine_) {
        KickEngine();
        return;
    }
    if (!ComputerPlaysSideToMove() || engineStopped_ || !Handled(&TChessBrd::OnCalculateMove))
        return;
    Square oldsq = Square::None, newsq = Square::None;
    emit OnCalculateMove(oldsq, newsq);
    // The handler may itself have stopped the engine, for example by resetting the board, and its
    // move then no longer belongs to the position.
    if (engineStopped_)
        return;
    if (!ExecuteMove(oldsq, newsq))
        emit OnCalculationFailed(oldsq, newsq);
}

void TChessBrd::KickEngine()
{
    if (thinking_ || !thread_ || !ComputerPlaysSideToMove() || !HasLegalMove())
        return;
    thinking_ = true;
    thread_->BeginSearch(state_, searchDepth_, ++ticket_, thinkingPriority_);
}

void TChessBrd::StopEngine()
{
    // The ticket moves on, so an answer already on its way is dropped.
    ++ticket_;
    if (thread_)
        thread_->StopAndWait();
    thinking_ = false;
    engineStopped_ = true;
}

// A queued answer can still arrive after StopEngine: if search 5 was stopped, ticket_ is at least
// 6 and the answer is dropped. The ticket is compared again after ExecuteMove because a signal
// handler may have stopped or restarted the engine meanwhile. If not, KickEngine goes on, so the
// computer can play both sides.
void TChessBrd::EngineMoveFound(quint64 ticket, int from, int to)
{
    if (ticket != ticket_ || !thinking_)
        return;
    thinking_ = false;
    if (from == 0)
        return;
    // The promotion piece is the board's own letter; ExecuteMove uses it.
    if (ExecuteMove(ToSquare(from), ToSquare(to)) && ticket == ticket_)
        KickEngine();
}

void TChessBrd::FirstPaint()
{
    StartEngine();
    if (customTimer_)
        return;
    customTimer_ = new QTimer(this);
    customTimer_->setInterval(500);
    connect(customTimer_, &QTimer::timeout, this, &TChessBrd::CustomEngineTick);
    customTimer_->start();
}

// StartEngine asks a custom engine for one move per call, so this tick keeps a game going in which
// it plays both sides, and asks again after a failed answer.
void TChessBrd::CustomEngineTick()
{
    if (customEngine_ && !engineStopped_ && ComputerPlaysSideToMove())
        StartEngine();
}

} // namespace chess

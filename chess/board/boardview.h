#pragma once
// The visible chess board: draws a TChessBrd from the built-in piece set, animates the moves
// that do not come from a drop, and lets the user move pieces by dragging them. It owns its
// model; everything the rules decide stays there.
//
// Drawing goes into a backing picture and only the changed rectangles are shown again, so a
// move or a drag redraws the squares it touched and never the whole board.
#include "chessbrd.h"

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QList>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace chess {

// Edges of the board that show coordinates.
enum CoordEdge : unsigned { West = 1, North = 2, East = 4, South = 8 };
Q_DECLARE_FLAGS(CoordSet, CoordEdge)
Q_DECLARE_OPERATORS_FOR_FLAGS(CoordSet)

// The letters in image-list order: white pawn to king, then black.
inline constexpr char PieceLetters[] = "PNBRQKpnbrqk";

class ChessBoardView : public QWidget, public BoardDisplay {
    Q_OBJECT
public:
    explicit ChessBoardView(QWidget* parent = nullptr);
    ~ChessBoardView() override;

    TChessBrd& Board() { return m_board; }
    const TChessBrd& Board() const { return m_board; }

    // --- display properties ---
    bool AnimateMoves() const { return m_animateMoves; }
    void SetAnimateMoves(bool on) { m_animateMoves = on; }
    int AnimationDelay() const { return m_animationDelay; }
    void SetAnimationDelay(int ms) { m_animationDelay = ms; }
    bool BoardLines() const { return m_boardLines; }
    void SetBoardLines(bool on);
    QColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(const QColor& colour);
    QFont CoordFont() const { return m_coordFont; }
    void SetCoordFont(const QFont& font);
    QColor CoordColor() const { return m_coordColor; }
    void SetCoordColor(const QColor& colour);
    CoordSet DisplayCoords() const { return m_displayCoords; }
    void SetDisplayCoords(CoordSet edges);
    QPen LineStyle() const { return m_lineStyle; }
    void SetLineStyle(const QPen& pen);
    int SizeOfBorder() const { return m_border; }
    void SetSizeOfBorder(int pixels);
    int SizeOfSquare() const { return m_square; }
    void SetSizeOfSquare(int pixels);
    QColor SquareColorDark() const { return m_dark; }
    void SetSquareColorDark(const QColor& colour);
    QColor SquareColorLight() const { return m_light; }
    void SetSquareColorLight(const QColor& colour);
    bool WhiteOnTop() const { return m_whiteOnTop; }
    void SetWhiteOnTop(bool on);

    // --- geometry ---
    Square SquareFromPoint(int x, int y) const;
    // Top-left corner of the square in the board's own coordinates.
    QPoint SquareCorner(Square square) const;
    QRect SquareRect(Square square) const;
    bool IsLightSquare(Square square) const;

    // --- piece set ---
    void BuildPieceImages();
    int PieceSize() const { return m_pieceSize; }
    // Index of the letter's image, -1 for a letter with none.
    static int PieceImageIndex(QChar letter);
    QPixmap PieceImage(QChar letter) const;

    // --- drawing; each shows only what it drew ---
    void EraseSquare(Square square);
    void DrawPiece(Square square, QChar letter);
    // Redraws every square whose content differs from text (64 characters, one per square).
    void RedrawChanged(const QString& text);
    void AnimateMove(Square from, Square to, int delay);

    // --- drag and drop ---
    Square DragFrom() const { return m_dragFrom; }
    Square DragTo() const { return m_dragTo; }
    bool Dragging() const { return m_dragging; }
    // A further rule for drops the owner decides (whose turn it is on this screen); a drop it
    // refuses counts as illegal. Without one, the rules alone decide.
    using DropRule = std::function<bool(Square from, Square to)>;
    void SetDropRule(DropRule rule) { m_dropRule = std::move(rule); }

    // What was drawn since the last ClearDrawLog: for checking that a change draws only the
    // squares it touched.
    struct DrawLog {
        int fullPaints = 0;
        int animations = 0;
        QList<Square> erased;
        QList<Square> drawn;
    };
    const DrawLog& Drawn() const { return m_log; }
    void ClearDrawLog() { m_log = {}; }

    // The overlay of the animation or drag, null when none is shown.
    QWidget* Overlay() const { return m_overlay; }

    // BoardDisplay
    void MoveStarting(Square from, Square to) override;
    void SquareChanged(Square square) override;
    void Repaint() override;

signals:
    void OnPaint();
    void OnIllegalMove(chess::Square square);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The paint steps, into the backing picture.
    void PaintBoard();
    void MakeSquare();
    void DrawBorder(QPainter& p);
    void DrawCoords(QPainter& p);
    void DrawSquares(QPainter& p);
    void DrawBoardLines(QPainter& p, const QColor& colour);
    void DrawPieces(QPainter& p);
    void DrawPieceOn(QPainter& p, Square square, QChar letter);
    void FullRepaintLater();

    // The overlay lives on the parent window, above the board.
    QWidget* OverlayHost();
    void ShowOverlay(QChar letter, const QPoint& boardPos);
    void MoveOverlay(const QPoint& boardPos);
    void HideOverlay();

    void BeginDrag();
    void EndDrag(const QPoint& at);
    // The drag ends without a drop: the piece goes back, and OnIllegalMove when reported.
    void CancelDrag(bool report);
    bool DropAccepted(Square square) const;

    TChessBrd m_board;

    bool m_animateMoves = true;
    int m_animationDelay = 0;
    bool m_boardLines = false;
    QColor m_borderColor = Qt::black;
    QFont m_coordFont;
    QColor m_coordColor = Qt::white;
    CoordSet m_displayCoords;
    QPen m_lineStyle;
    int m_border = 24;
    int m_square = 40;
    QColor m_dark = QColor(128, 128, 128);
    QColor m_light = QColor(192, 192, 192);
    bool m_whiteOnTop = false;

    QList<QPixmap> m_pieces;
    int m_pieceSize = 0;

    QPixmap m_canvas;
    bool m_fullPaintDue = true;
    bool m_firstPaintDone = false;
    DrawLog m_log;

    QPointer<QWidget> m_overlay;
    Square m_dragFrom = Square::None;
    Square m_dragTo = Square::None;
    Square m_pressed = Square::None;
    QPoint m_pressPos;
    bool m_dragging = false;
    // The move being made is the drop just done: it is not animated.
    bool m_dropping = false;
    DropRule m_dropRule;
};

} // namespace chess

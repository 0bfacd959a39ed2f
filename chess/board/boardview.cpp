/*
 * Shows the model's position on a canvas pixmap, from which paint events copy the part they need.
 * Changed settings and new positions mark the whole canvas for PaintBoard, while single-square
 * changes go straight into it through EraseSquare and then DrawPiece. A piece in motion, dragged
 * or animated, is not on the canvas but on one floating overlay label, so its square is erased
 * first. The model calls MoveStarting before a move and SquareChanged or Repaint for what follows;
 * a drop takes the opposite way, from the mouse handlers to the model.
 */
#include "boardview.h"

#include <QApplication>
#include <QBitmap>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace chess {

ChessBoardView::ChessBoardView(QWidget* parent)
    : QWidget(parent)
{
    m_coordFont = QFont(QStringLiteral("Arial"));
    m_coordFont.setPointSize(7);
    m_lineStyle = QPen(Qt::black, 1);
    m_board.SetDisplay(this);
    connect(&m_board, &TChessBrd::OnPaint, this, &ChessBoardView::OnPaint);
    // The canvas covers the whole widget, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without focus from a click, Escape would not reach keyPressEvent during a drag.
    setFocusPolicy(Qt::ClickFocus);
    BuildPieceImages();
    resize(368, 368);
}

ChessBoardView::~ChessBoardView()
{
    // The model outlives nothing of ours: it must not call back into a half-destroyed view.
    m_board.StopEngine();
    m_board.SetDisplay(nullptr);
    // With a parent widget the label is that widget's child, so it would outlive the view if it
    // were not deleted here.
    delete m_overlay.data();
}

// --- properties ---

void ChessBoardView::SetBoardLines(bool on)
{
    m_boardLines = on;
    FullRepaintLater();
}

void ChessBoardView::SetBorderColor(const QColor& colour)
{
    m_borderColor = colour;
    FullRepaintLater();
}

void ChessBoardView::SetCoordFont(const QFont& font)
{
    m_coordFont = font;
    FullRepaintLater();
}

void ChessBoardView::SetCoordColor(const QColor& colour)
{
    m_coordColor = colour;
    FullRepaintLater();
}

void ChessBoardView::SetDisplayCoords(CoordSet edges)
{
    m_displayCoords = edges;
    FullRepaintLater();
}

void ChessBoardView::SetLineStyle(const QPen& pen)
{
    m_lineStyle = pen;
    FullRepaintLater();
}

void ChessBoardView::SetSizeOfBorder(int pixels)
{
    m_border = std::max(0, pixels);
    // The size has to fit border and square exactly, because resizeEvent works the square out
    // again from it: square 40 and border 20 give 360, and (360 - 40) / 8 is 40 again.
    resize(8 * m_square + 2 * m_border, 8 * m_square + 2 * m_border);
    FullRepaintLater();
}

void ChessBoardView::SetSizeOfSquare(int pixels)
{
    // At least 1, since SquareFromPoint and IsLightSquare divide by it.
    m_square = std::max(1, pixels);
    resize(8 * m_square + 2 * m_border, 8 * m_square + 2 * m_border);
    FullRepaintLater();
}

void ChessBoardView::SetSquareColorDark(const QColor& colour)
{
    m_dark = colour;
    FullRepaintLater();
}

void ChessBoardView::SetSquareColorLight(const QColor& colour)
{
    m_light = colour;
    FullRepaintLater();
}

void ChessBoardView::SetWhiteOnTop(bool on)
{
    m_whiteOnTop = on;
    FullRepaintLater();
}

// --- geometry ---

Square ChessBoardView::SquareFromPoint(int x, int y) const
{
    x -= m_border;
    y -= m_border;
    const int side = 8 * m_square;
    // Tested before the division, which rounds towards zero and would put a point just left of or
    // above the squares into the first column or row.
    if (x < 0 || y < 0 || x >= side || y >= side)
        return Square::None;
    int column = std::min(x / m_square, 7);
    int row = std::min(y / m_square, 7);
    if (m_whiteOnTop) {
        column = 7 - column;
        row = 7 - row;
    }
    // Numbers run row by row from 1. With border 20 and square 40, point (105, 65) lies in column
    // 2, row 1, which is 11; with White on top it becomes column 5, row 6, which is 54.
    return ToSquare(row * 8 + column + 1);
}

QPoint ChessBoardView::SquareCorner(Square square) const
{
    // The inverse of SquareFromPoint. File 3, rank 7 with border 20 and square 40 lies at (100,
    // 60), or at (220, 260) with White on top.
    const int f = SquareFile(square), r = SquareRank(square);
    const int column = m_whiteOnTop ? 8 - f : f - 1;
    const int row = m_whiteOnTop ? r - 1 : 8 - r;
    return {m_border + column * m_square, m_border + row * m_square};
}

QRect ChessBoardView::SquareRect(Square square) const
{
    return QRect(SquareCorner(square), QSize(m_square, m_square));
}

bool ChessBoardView::IsLightSquare(Square square) const
{
    // The colour follows from the place on screen. Turning the board changes column plus row from
    // n to 14 - n, which keeps its parity, so a square keeps its colour and the top left one is
    // light both ways.
    const QPoint corner = SquareCorner(square) - QPoint(m_border, m_border);
    return (corner.x() / m_square + corner.y() / m_square) % 2 == 0;
}

// --- piece set ---

void ChessBoardView::BuildPieceImages()
{
    const QImage set = QImage(QStringLiteral(":/chess/SETKELMOR40")).convertToFormat(QImage::Format_RGB32);
    m_pieces.clear();
    // A picture that failed to load has height 0. The list then stays empty, PieceImage returns
    // null pixmaps and the board is drawn without pieces.
    m_pieceSize = set.height() / 4;
    if (set.isNull() || m_pieceSize <= 0)
        return;
    for (int place = 0; place < 12; ++place) {
        const int colourRow = place / 6, column = place % 6;
        // The sheet has six columns and four rows: for each colour a row of pictures with a row of
        // masks beneath. Place 7 is column 1 of the second colour, so its picture is in row 2 and
        // its mask in row 3.
        const QRect cell(column * m_pieceSize, colourRow * 2 * m_pieceSize, m_pieceSize, m_pieceSize);
        QImage piece = set.copy(cell).convertToFormat(QImage::Format_ARGB32);
        const QImage mask = set.copy(cell.translated(0, m_pieceSize));
        // The mask is black where the piece is; the rest shows the square beneath.
        for (int y = 0; y < m_pieceSize; ++y)
            for (int x = 0; x < m_pieceSize; ++x)
                if (qGray(mask.pixel(x, y)) >= 128)
                    piece.setPixel(x, y, qRgba(0, 0, 0, 0));
        m_pieces << QPixmap::fromImage(piece);
    }
}

int ChessBoardView::PieceImageIndex(QChar letter)
{
    // strchr also finds the terminating zero, so a zero letter would get an index past the last
    // piece. Letters outside Latin-1 turn into zero in toLatin1 and are stopped here as well.
    if (letter.unicode() == 0 || letter.unicode() > 0x7F)
        return -1;
    const char* at = std::strchr(PieceLetters, letter.toLatin1());
    return at ? int(at - PieceLetters) : -1;
}

QPixmap ChessBoardView::PieceImage(QChar letter) const
{
    const int index = PieceImageIndex(letter);
    return index >= 0 && index < m_pieces.size() ? m_pieces[index] : QPixmap();
}

// --- painting ---

void ChessBoardView::FullRepaintLater()
{
    m_fullPaintDue = true;
    update();
}

void ChessBoardView::MakeSquare()
{
    // Takes the mean of both sides: 400x360 with border 20 gives (380 - 40) / 8 = 42, so the
    // widget becomes 376x376.
    const int s = ((width() + height()) / 2 - 2 * m_border) / 8;
    m_square = std::max(1, s);
    const int side = 8 * m_square + 2 * m_border;
    // The resize leads back here through resizeEvent. The new side yields the same square size, so
    // this test ends the round.
    if (width() != side || height() != side)
        resize(side, side);
}

void ChessBoardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    MakeSquare();
    FullRepaintLater();
}

void ChessBoardView::paintEvent(QPaintEvent* event)
{
    // Every paint announces itself first, also one that only shows squares drawn before.
    emit OnPaint();
    if (m_fullPaintDue || m_canvas.size() != size())
        PaintBoard();
    QPainter p(this);
    p.drawPixmap(event->rect(), m_canvas, event->rect());
}

void ChessBoardView::PaintBoard()
{
    const bool first = !m_firstPaintDone;
    if (first) {
        m_firstPaintDone = true;
        BuildPieceImages();
    }
    // Before the canvas is sized, since this may still change the widget's size. The flag is
    // cleared afterwards because that resize can set it again.
    MakeSquare();
    m_fullPaintDue = false;
    ++m_log.fullPaints;
    if (m_canvas.size() != size())
        m_canvas = QPixmap(size());
    {
        QPainter p(&m_canvas);
        DrawBorder(p);
        DrawSquares(p);
        DrawPieces(p);
    }
    // The paint event under way may cover just a part of the widget; this asks for the rest of the
    // new canvas.
    update();
    // The engine may move at once; let it do so outside this paint.
    if (first)
        QTimer::singleShot(0, this, [this] { m_board.FirstPaint(); });
}

void ChessBoardView::DrawBorder(QPainter& p)
{
    const int w = width(), b = m_border;
    const int inner = 8 * m_square;
    p.fillRect(QRect(0, 0, w, b), m_borderColor);
    p.fillRect(QRect(0, b + inner, w, height() - b - inner), m_borderColor);
    p.fillRect(QRect(0, b, b, inner), m_borderColor);
    p.fillRect(QRect(b + inner, b, w - b - inner, inner), m_borderColor);
    DrawCoords(p);
    p.setPen(m_lineStyle);
    p.setBrush(Qt::NoBrush);
    // Both outlines keep clear of the squares. With width 376 and border 20 the squares take
    // pixels 20 to 355 and the inner frame runs along 19 and 356.
    const QPoint outer[] = {{0, 0}, {w - 1, 0}, {w - 1, w - 1}, {0, w - 1}};
    p.drawPolygon(outer, 4);
    const QPoint frame[] = {{b - 1, b - 1}, {w - b, b - 1}, {w - b, w - b}, {b - 1, w - b}};
    p.drawPolygon(frame, 4);
}

void ChessBoardView::DrawCoords(QPainter& p)
{
    if (!m_displayCoords)
        return;
    p.setFont(m_coordFont);
    p.setPen(m_coordColor);
    // pixelSize() is -1 for a font set in points, in which case the point size stands in.
    const int f = m_coordFont.pixelSize() > 0 ? m_coordFont.pixelSize() : m_coordFont.pointSize();
    const int b = m_border, s = m_square, w = width();
    // Insets that centre the text: border 20 and size 7 give a = 7 across the border, and square
    // 42 gives o = 17 along the edge.
    const int a = (b - f) / 2 + 1;
    const int o = (s - f) / 2;
    const int h = p.fontMetrics().height() / 4;
    const QString letters = m_whiteOnTop ? QStringLiteral("HGFEDCBA") : QStringLiteral("ABCDEFGH");
    auto text = [&](int x, int y, const QString& t) {
        // The box is far larger than the text so that nothing is clipped; its top left corner
        // alone sets the position.
        p.drawText(QRect(x, y, 4 * s, 4 * s), Qt::AlignLeft | Qt::AlignTop, t);
    };
    for (int i = 0; i < 8; ++i) {
        const QString number = QString::number(m_whiteOnTop ? i + 1 : 8 - i);
        const QString letter = letters.mid(i, 1);
        if (m_displayCoords & West)
            text(a, i * s + b + o, number);
        if (m_displayCoords & East)
            text(w + a - b, i * s + b + o, number);
        if (m_displayCoords & North)
            text(i * s + b + o, a - h, letter);
        if (m_displayCoords & South)
            text(i * s + b + o, height() + a - b - h, letter);
    }
}

void ChessBoardView::DrawSquares(QPainter& p)
{
    for (int s = 1; s <= 64; ++s) {
        const Square square = ToSquare(s);
        p.fillRect(SquareRect(square), IsLightSquare(square) ? m_light : m_dark);
    }
    // Lines go over the filled squares and, in PaintBoard, under the pieces.
    DrawBoardLines(p, m_lineStyle.color());
}

void ChessBoardView::DrawBoardLines(QPainter& p, const QColor& colour)
{
    if (!m_boardLines)
        return;
    QPen pen = m_lineStyle;
    pen.setColor(colour);
    p.setPen(pen);
    const int b = m_border, s = m_square;
    for (int i = 1; i <= 7; ++i) {
        p.drawLine(b + i * s, b, b + i * s, height() - b);
        p.drawLine(b, b + i * s, width() - b, b + i * s);
    }
}

void ChessBoardView::DrawPieces(QPainter& p)
{
    for (int s = 1; s <= 64; ++s) {
        const char c = m_board.SquareContent(ToSquare(s));
        if (c != ' ')
            DrawPieceOn(p, ToSquare(s), QChar::fromLatin1(c));
    }
}

void ChessBoardView::DrawPieceOn(QPainter& p, Square square, QChar letter)
{
    const QPixmap image = PieceImage(letter);
    if (image.isNull())
        return;
    const int d = (m_square - m_pieceSize) / 2;
    p.drawPixmap(SquareCorner(square) + QPoint(d, d), image);
}

void ChessBoardView::EraseSquare(Square square)
{
    if (square == Square::None)
        return;
    m_log.erased << square;
    // A full paint still due will draw this square from the model, so only the log entry is made.
    if (m_fullPaintDue || m_canvas.isNull())
        return;
    const QRect rect = SquareRect(square);
    QPainter p(&m_canvas);
    p.fillRect(rect, IsLightSquare(square) ? m_light : m_dark);
    if (m_boardLines) {
        // A line at b + i * s is the first pixel of the next square, so a square's right and
        // bottom lines lie one pixel outside its rectangle. The clip lets them be redrawn while
        // keeping the rest of the board untouched.
        p.setClipRect(rect.adjusted(-1, -1, 1, 1));
        DrawBoardLines(p, Qt::black);
    }
    update(rect.adjusted(-1, -1, 1, 1));
}

void ChessBoardView::DrawPiece(Square square, QChar letter)
{
    if (square == Square::None)
        return;
    m_log.drawn << square;
    if (m_fullPaintDue || m_canvas.isNull())
        return;
    QPainter p(&m_canvas);
    // The picture is transparent around the piece, so callers erase the square first or the old
    // piece would show through.
    DrawPieceOn(p, square, letter);
    update(SquareRect(square));
}

void ChessBoardView::RedrawChanged(const QString& text)
{
    for (int s = 1; s <= 64; ++s) {
        const Square square = ToSquare(s);
        const char c = m_board.SquareContent(square);
        // text holds the position drawn before, one character per square from index 0. Squares
        // beyond its end count as changed, so an empty text redraws all 64.
        if (s - 1 < text.size() && text.at(s - 1) == QChar::fromLatin1(c))
            continue;
        EraseSquare(square);
        if (c != ' ')
            DrawPiece(square, QChar::fromLatin1(c));
    }
    // EraseSquare draws its lines in black; this puts the pen's own colour back across the board.
    if (m_boardLines && !m_fullPaintDue && !m_canvas.isNull()) {
        QPainter p(&m_canvas);
        DrawBoardLines(p, m_lineStyle.color());
        update();
    }
}

// --- the overlay ---

QWidget* ChessBoardView::OverlayHost()
{
    // A child widget is clipped to its parent, so hosting the label one level up lets a dragged
    // piece pass the edge of the view.
    return parentWidget() ? parentWidget() : this;
}

void ChessBoardView::ShowOverlay(QChar letter, const QPoint& boardPos)
{
    HideOverlay();
    // A square's worth of picture with the piece where DrawPiece puts it.
    QPixmap picture(m_square, m_square);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        const int d = (m_square - m_pieceSize) / 2;
        p.drawPixmap(d, d, PieceImage(letter));
    }
    auto* label = new QLabel(OverlayHost());
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setPixmap(picture);
    label->resize(picture.size());
    m_overlay = label;
    // Works on m_overlay, so it must follow the assignment; placing the label before show() keeps
    // it from appearing at the host's corner.
    MoveOverlay(boardPos);
    m_overlay->show();
    m_overlay->raise();
}

void ChessBoardView::MoveOverlay(const QPoint& boardPos)
{
    if (!m_overlay)
        return;
    QWidget* host = OverlayHost();
    m_overlay->move(host == this ? boardPos : mapTo(host, boardPos));
}

void ChessBoardView::HideOverlay()
{
    if (!m_overlay)
        return;
    m_overlay->hide();
    // Hiding takes effect at once, while the deletion waits for the event loop. With the pointer
    // cleared, later calls to MoveOverlay or HideOverlay do nothing.
    m_overlay->deleteLater();
    m_overlay = nullptr;
}

void ChessBoardView::AnimateMove(Square from, Square to, int delay)
{
    // The piece is read from the model, so this must run while from still holds it.
    const char c = m_board.SquareContent(from);
    if (c == ' ' || from == to)
        return;
    ++m_log.animations;
    const QPoint a = SquareCorner(from), b = SquareCorner(to);
    ShowOverlay(QChar::fromLatin1(c), a);
    QWidget* host = OverlayHost();
    auto step = [&](const QPoint& at) {
        QElapsedTimer began;
        began.start();
        MoveOverlay(at);
        if (delay <= 0)
            return;
        // The animation blocks until it ends and no event loop runs meanwhile, so a mere update()
        // would show nothing.
        if (m_overlay && host->isVisible())
            host->repaint();
        // delay is in milliseconds per pixel step. With delay 1 the wait ends when the timer reads
        // 2, so 80 pixels take at least 160 ms.
        while (began.elapsed() <= delay)
            QThread::usleep(200);
    };
    const int dx = b.x() - a.x(), dy = b.y() - a.y();
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    // A knight goes along its row first and then along the file, not in a slanting line.
    if (std::tolower(static_cast<unsigned char>(c)) == 'n') {
        for (int x = a.x(); x != b.x(); x += sx)
            step({x + sx, a.y()});
        for (int y = a.y(); y != b.y(); y += sy)
            step({b.x(), y + sy});
    } else if (std::abs(dx) >= std::abs(dy)) {
        // One pixel per step on the longer axis, the other in proportion: with dx 80 and dy -40,
        // step 10 is at (+10, -5). Multiplying before dividing keeps the fraction from being lost.
        for (int i = 1; i <= std::abs(dx); ++i)
            step({a.x() + sx * i, a.y() + dy * i / std::abs(dx)});
    } else {
        for (int i = 1; i <= std::abs(dy); ++i)
            step({a.x() + dx * i / std::abs(dy), a.y() + sy * i});
    }
    HideOverlay();
}

// --- what the model asks ---

void ChessBoardView::MoveStarting(Square from, Square to)
{
    // The board changes under a drag still held: the lifted piece may no longer be there.
    if (m_dragging && !m_dropping)
        CancelDrag(false);
    EraseSquare(from);
    // The user has already carried this piece across, so it is not animated again. A move between
    // other squares made while the drop is being applied still is.
    const bool fromDrop = m_dropping && from == m_dragFrom && to == m_dragTo;
    if (m_animateMoves && !fromDrop)
        AnimateMove(from, to, m_animationDelay);
}

void ChessBoardView::SquareChanged(Square square)
{
    EraseSquare(square);
    const char c = m_board.SquareContent(square);
    if (c != ' ')
        DrawPiece(square, QChar::fromLatin1(c));
}

void ChessBoardView::Repaint()
{
    // A new position: a drag of the old one ends without a trace.
    if (m_dragging) {
        m_dragging = false;
        HideOverlay();
    }
    m_pressed = Square::None;
    FullRepaintLater();
}

// --- drag and drop ---

void ChessBoardView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || m_dragging)
        return;
    const QPoint pos = event->position().toPoint();
    const Square square = SquareFromPoint(pos.x(), pos.y());
    m_pressed = Square::None;
    // Only a square with a piece arms a drag. The press itself lifts nothing; mouseMoveEvent does
    // so after the platform's drag distance, so a plain click leaves the board alone.
    if (square == Square::None || m_board.PieceColour(square) < 0)
        return;
    m_pressed = square;
    m_dragFrom = square;
    m_pressPos = pos;
}

void ChessBoardView::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    if (!m_dragging && m_pressed != Square::None && (event->buttons() & Qt::LeftButton)
        && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
        BeginDrag();
    if (m_dragging)
        MoveOverlay(pos - QPoint(m_square / 2, m_square / 2));
}

void ChessBoardView::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = Square::None;
    if (m_dragging)
        EndDrag(event->position().toPoint());
}

void ChessBoardView::keyPressEvent(QKeyEvent* event)
{
    if (m_dragging && event->key() == Qt::Key_Escape) {
        CancelDrag(true);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChessBoardView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A disabled widget gets no mouse release, so a drag under way would stay open without this.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        m_pressed = Square::None;
        if (m_dragging)
            CancelDrag(true);
    }
}

void ChessBoardView::BeginDrag()
{
    m_dragging = true;
    const char c = m_board.SquareContent(m_dragFrom);
    // Only the canvas loses the piece. The model keeps it on its square during the drag, which is
    // what lets CancelDrag draw it back.
    EraseSquare(m_dragFrom);
    ShowOverlay(QChar::fromLatin1(c), m_pressPos - QPoint(m_square / 2, m_square / 2));
}

bool ChessBoardView::DropAccepted(Square square) const
{
    if (square == Square::None || m_board.Thinking())
        return false;
    // Putting the piece back where it was counts as accepted, so EndDrag redraws it without
    // reporting an illegal move.
    if (square == m_dragFrom)
        return true;
    // The extra rule is asked about legal moves only; when none is set, legality decides.
    return m_board.IsLegalMove(m_dragFrom, square) && (!m_dropRule || m_dropRule(m_dragFrom, square));
}

void ChessBoardView::EndDrag(const QPoint& at)
{
    const Square square = SquareFromPoint(at.x(), at.y());
    if (!DropAccepted(square)) {
        CancelDrag(true);
        return;
    }
    // The drag is closed before the model is told, so MoveStarting does not take it for one still
    // held and cancel it.
    m_dragging = false;
    HideOverlay();
    m_dragTo = square;
    if (square == m_dragFrom) {
        SquareChanged(m_dragFrom);
        return;
    }
    // MoveStarting compares this flag and the two squares to recognise the drop, so m_dragTo must
    // be set before the call.
    m_dropping = true;
    m_board.ApplyRemoteMove(m_dragFrom, m_dragTo);
    m_dropping = false;
}

void ChessBoardView::CancelDrag(bool report)
{
    m_dragging = false;
    HideOverlay();
    // Back from the model, which is what the square holds now.
    SquareChanged(m_dragFrom);
    if (report)
        emit OnIllegalMove(m_dragFrom);
}

} // namespace chess

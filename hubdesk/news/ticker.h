#pragma once
// The ticker: the slowly scrolling column of news headlines and sponsor pictures in the main
// window's channel view. Everything is drawn once into an offscreen picture at load; each
// 25 ms step only moves the window onto it. It pauses 3 s whenever a source's name or a
// sponsor picture reaches the top, can be dragged, and opens a clicked item's link.
#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;
class QTimer;
class QWidget;

namespace hubdesk {

// The picture never grows past this many rows while it is filled.
inline constexpr int TickerMaxRows = 16000;
inline constexpr int TickerStepMs = 25;
inline constexpr int TickerPauseMs = 3000;
// The item's text colour when highlighted.
inline constexpr QRgb TickerHotColor = 0x00FF00;

// One drawn item: a source name, a headline or a sponsor picture.
struct TTickerObj {
    quint16 Left = 2;
    QString FontName = QStringLiteral("Verdana");
    QString Text;
    QColor Color = QColor(0xFF, 0xFF, 0xFF);
    quint8 Spacing = 10;
    bool IsHeader = false;
    bool Hot = false;
    quint16 FontSize = 8;
    bool Bold = false; // the font style: bold for a source name
    QRect Bounds;
    QString Url;
};

class TScroller : public QObject {
    Q_OBJECT
public:
    explicit TScroller(QWidget* paintBox, QObject* parent = nullptr);
    ~TScroller() override;

    int Height = 3;
    int ScrollTop = 0;
    int LastY = 0;
    QImage Bitmap;
    QWidget* PaintBox = nullptr;
    // The clickable items (those with a URL), owned.
    QList<TTickerObj*> Items;
    // Picture rows where scrolling pauses: " n " each.
    QString Stops;
    int AdIndex = 0;
    TTickerObj* Hot = nullptr;
    bool Busy = false;
    int DownX = 0;
    int DownY = 0;
    bool MouseIsDown = false;
    bool Loading = false;
    QTimer* ScrollTimer = nullptr;
    QTimer* PauseTimer = nullptr;
    qint8 Direction = 1;

    void Init();
    void Load();
    void Fill();
    // Draws the item below the content so far; returns the new content height.
    int AddItem(TTickerObj* item);
    void AddAd();
    void Step();
    void Pause();
    void Resume();
    void Paint();
    void Highlight(TTickerObj* item);
    void TrackMouse(int x, int y, bool released);
    void Clear();
    // Frees everything; the scroller deletes itself later.
    void Dispose();

    // The paint box's handlers.
    void PaintBoxPaint(QPainter& painter);
    void PaintBoxMouseDown(QPoint point);
    void PaintBoxMouseUp(Qt::MouseButton button, QPoint point);

    bool IsStop(int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DrawItem(TTickerObj* item, const QColor& color);
};

// The ticker of the signed-on session, or null.
extern QPointer<TScroller> Ticker;

// At sign-on: the ticker on the paint box (Init); ReloadTicker at sign-on and after updates:
// Clear, then Load; at exit DisposeTicker.
void CreateTicker(QWidget* paintBox);
void ReloadTicker();
void DisposeTicker();
// button.scrollup (-1) and button.scrolldown (+1): one step in that direction.
void TickerStep(int direction);

} // namespace hubdesk

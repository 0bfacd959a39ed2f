/*
 * Draws headlines and sponsor pictures into one tall image and scrolls a paint box over it. Load
 * lays everything out once, noting the clickable items and the rows to stop at; scrolling then
 * only changes ScrollTop and repaints. Two timers take turns: Step moves one row per tick until it
 * reaches a stop, Pause hands over to the second timer, and Resume starts the scrolling again.
 * Clear must run before each further Load, since Load makes new timers and adds to the lists.
 */
#include "ticker.h"

#include "news.h"
#include "common/newsparse.h"

#include "session/servicerequests.h"
#include "session/sessionstate.h"

#include "folders.h"
#include "inifile.h"
#include "messagebox.h"
#include "titles.h"

#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace hubdesk {

QPointer<TScroller> Ticker;

namespace {

constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

QFont ItemFont(const TTickerObj& item)
{
    // "Verdana" where it is installed, else the system's sans font.
    QFont font(item.FontName);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(item.FontSize);
    font.setBold(item.Bold);
    return font;
}

int ScreenHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 768;
}

QString AdPicturePath(int index)
{
    return orvik::FindIgnoringCase(
        orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("ads"), QString::number(index) + QStringLiteral(".gif")));
}

} // namespace

TScroller::TScroller(QWidget* paintBox, QObject* parent)
    : QObject(parent)
    , PaintBox(paintBox)
{
    if (PaintBox) {
        PaintBox->installEventFilter(this);
        PaintBox->setMouseTracking(true);
    }
}

TScroller::~TScroller()
{
    Clear();
}

void TScroller::Init()
{
    ScrollTop = 0;
    Bitmap = QImage(std::max(PaintBox ? PaintBox->width() : 0, 1), ScreenHeight(), QImage::Format_RGB32);
    Bitmap.fill(Qt::black);
}

void TScroller::Load()
{
    Height = 3;
    AdIndex = 0;
    // While this is set, mouse tracking and resizing leave the half-built picture alone.
    Loading = true;
    // The paint box takes the skin's width once the skin is loaded: the picture follows it.
    const int width = PaintBox && PaintBox->width() > 0 ? PaintBox->width() : std::max(Bitmap.width(), 1);
    // Drawn at full height first, because the length is known only after the layout; the copy
    // below cuts it to Height + 100 rows, which is 103 for empty news.
    Bitmap = QImage(width, TickerMaxRows, QImage::Format_RGB32);
    Bitmap.fill(Qt::black);
    Fill();
    Bitmap = Bitmap.copy(0, 0, width, Height + 100);
    LastY = 0;
    // One row above the picture: the first name, at row 3, has its stop at row 2, which the third
    // step reaches.
    ScrollTop = -1;
    Direction = 1;
    ScrollTimer = new QTimer(this);
    ScrollTimer->setInterval(TickerStepMs);
    connect(ScrollTimer, &QTimer::timeout, this, &TScroller::Step);
    ScrollTimer->start();
    PauseTimer = new QTimer(this);
    PauseTimer->setInterval(TickerPauseMs);
    connect(PauseTimer, &QTimer::timeout, this, &TScroller::Resume);
    PauseTimer->start();
    Loading = false;
}

void TScroller::Fill()
{
    const orvik::IniFile news(NewsIniFilePath());
    const QStringList sections = news.readSections();
    if (sections.isEmpty())
        return;
    // Each source's keys read once: key (lower case) -> value, the first one winning.
    QList<QHash<QString, QString>> values;
    for (const QString& section : sections) {
        QHash<QString, QString> keys;
        for (const auto& [key, value] : news.readSectionPairs(section))
            if (!keys.contains(key.toLower()))
                keys.insert(key.toLower(), value);
        values.append(keys);
    }
    // Pass 0 takes key 0 of each source, pass 1 key 1, up to 5: World 0, Tech 0, picture, World 1,
    // Tech 1, picture. A source lacking the key is skipped, yet the pass still tries for its
    // picture.
    for (int pass = 0; pass <= 5; ++pass) {
        for (qsizetype s = 0; s < sections.size(); ++s) {
            const QString value = values.at(s).value(QString::number(pass));
            if (value.isEmpty())
                continue;
            const auto [headline, url] = SplitHeadline(value);
            auto* name = new TTickerObj;
            name->Text = sections.at(s);
            name->Spacing = 0;
            name->IsHeader = true;
            name->Bold = true;
            Height = AddItem(name);
            auto* item = new TTickerObj;
            item->Text = headline;
            item->Url = url;
            Height = AddItem(item);
        }
        AddAd();
    }
}

// Takes ownership of the item, which is kept only if it has a link, and returns the row where the
// next one starts. When the item doesn't fit, that is the unchanged Height.
int TScroller::AddItem(TTickerObj* item)
{
    const QRect area(item->Left, Height, std::max(Bitmap.width() - item->Left, 1), 150);
    QRect bounds;
    {
        QPainter painter(&Bitmap);
        painter.setFont(ItemFont(*item));
        bounds = painter.boundingRect(area, TextFlags, item->Text);
        // An item that would end below the picture is left out, with its stop.
        if (bounds.top() + bounds.height() > Bitmap.height()) {
            delete item;
            return Height;
        }
        painter.setPen(item->Color);
        painter.drawText(bounds, TextFlags, item->Text);
    }
    item->Bounds = bounds;
    const int next = bounds.top() + bounds.height() + item->Spacing;
    // A name at row 3 gives the stop " 2 ", so the ticker halts with one row free above it.
    if (item->IsHeader)
        Stops += u' ' + QString::number(bounds.top() - 1) + u' ';
    if (!item->Url.isEmpty())
        Items.append(item);
    else
        delete item;
    return next;
}

void TScroller::AddAd()
{
    const QString path = AdPicturePath(AdIndex);
    if (!QFileInfo::exists(path))
        return;
    QImageReader reader(path);
    const QSize size = reader.size();
    // A picture that would end below the picture's last row is left out, with its stop; it is
    // not read at all, so a huge one costs nothing.
    if (size.isValid() && Height + size.height() > Bitmap.height()) {
        // Wraps at the list's end: with three sponsors 0, 1, 2, then 0 again. With an empty list
        // it stays 0.
        AdIndex = AdIndex + 1 > AdsList.size() - 1 ? 0 : AdIndex + 1;
        return;
    }
    const QImage picture = reader.read();
    if (picture.isNull() || Height + picture.height() > Bitmap.height())
        return;
    auto* item = new TTickerObj;
    item->Left = 0;
    item->IsHeader = true;
    item->Url = ParseAdEntry(AdsList.value(AdIndex)).link;
    item->Bounds = QRect(0, Height, picture.width(), picture.height());
    if (!item->Url.isEmpty())
        Items.append(item);
    else
        delete item;
    Stops += u' ' + QString::number(Height) + u' ';
    {
        QPainter painter(&Bitmap);
        painter.drawImage(QPoint(0, Height), picture);
    }
    Height += picture.height() + 10;
    AdIndex = AdIndex + 1 > AdsList.size() - 1 ? 0 : AdIndex + 1;
}

// The blanks on both sides make only whole numbers match: row 2 isn't found inside " 12 " or " 25
// ".
bool TScroller::IsStop(int row) const
{
    return Stops.contains(u' ' + QString::number(row) + u' ');
}

void TScroller::Step()
{
    // Runs on past the last row until the box is all black, then starts over: with 103 rows, 104
    // is still reached and the next step goes to 1.
    if (Direction == 1 && ScrollTop > Bitmap.height())
        ScrollTop = 0;
    // Going up, row -1 is still reached; the step after it goes back to 0, turns the direction
    // round and pauses.
    if (Direction == -1 && ScrollTop < 0) {
        ScrollTop = 0;
        Direction = 1;
        Pause();
        return;
    }
    ScrollTop += Direction;
    if (IsStop(ScrollTop))
        Pause();
    Paint();
}

// Starting a running QTimer begins its interval anew, so each further drag move prolongs the
// pause.
void TScroller::Pause()
{
    if (ScrollTimer)
        ScrollTimer->stop();
    if (PauseTimer)
        PauseTimer->start();
}

void TScroller::Resume()
{
    if (ScrollTimer)
        ScrollTimer->start(TickerStepMs);
    if (PauseTimer) {
        PauseTimer->stop();
        PauseTimer->setInterval(TickerPauseMs);
    }
    // The headlines are about to move under the mouse, so the highlight goes; the next mouse move
    // can set it again.
    Highlight(nullptr);
}

void TScroller::Paint()
{
    if (PaintBox)
        PaintBox->update();
}

void TScroller::PaintBoxPaint(QPainter& painter)
{
    const QRect box(0, 0, PaintBox->width(), PaintBox->height());
    // ScrollTop may lie outside the picture: at -1 the source begins at row 0 and is drawn at y 1,
    // with black above; past the end nothing is left to draw.
    const QRect source = QRect(0, ScrollTop, box.width(), box.height()).intersected(Bitmap.rect());
    if (source.height() < box.height())
        painter.fillRect(box, Qt::black);
    if (!source.isEmpty())
        painter.drawImage(QPoint(0, source.top() - ScrollTop), Bitmap, source);
}

void TScroller::DrawItem(TTickerObj* item, const QColor& color)
{
    // A sponsor picture has no text to colour.
    if (item->Text.isEmpty())
        return;
    QPainter painter(&Bitmap);
    painter.fillRect(item->Bounds, Qt::black);
    painter.setFont(ItemFont(*item));
    painter.setPen(color);
    painter.drawText(item->Bounds, TextFlags, item->Text);
}

// At most one item is highlighted, and Hot points to it; null takes the highlight away. Repeated
// moves over the same item return early and redraw nothing.
void TScroller::Highlight(TTickerObj* item)
{
    if (item && item->Hot)
        return;
    if (Hot && Hot != item) {
        DrawItem(Hot, Hot->Color);
        Hot->Hot = false;
        Paint();
    }
    if (item) {
        DrawItem(item, QColor::fromRgb(TickerHotColor));
        item->Hot = true;
        Paint();
    }
    Hot = item;
}

void TScroller::TrackMouse(int x, int y, bool released)
{
    if (Loading)
        return;
    // Up to 2 pixels in either direction still count as a click. The release itself doesn't
    // scroll, as PaintBoxMouseUp clears MouseIsDown before calling here.
    if (MouseIsDown && (std::abs(x - DownX) > 2 || std::abs(y - DownY) > 2)) {
        Pause();
        ScrollTop += LastY - y;
        if (ScrollTop < 0)
            ScrollTop = 0;
        else
            PlaySoundNo(2);
        Paint();
    }
    LastY = y;
    if (Busy)
        return;
    // Keeps a nested call from searching and opening again while this one is at work.
    Busy = true;
    TTickerObj* found = nullptr;
    for (TTickerObj* item : Items) {
        // Item bounds are in picture rows: with ScrollTop 57, y 20 is row 77.
        if (item->Bounds.contains(x, ScrollTop + y)) {
            found = item;
            break;
        }
    }
    if (found) {
        Highlight(found);
        if (PaintBox)
            PaintBox->setCursor(Qt::PointingHandCursor);
        // A link from outside: http and https only, never with the user's credentials.
        if (released && std::abs(x - DownX) < 3 && std::abs(y - DownY) < 3)
            OpenUrlInBrowser(found->Url, false);
    } else {
        if (PaintBox)
            PaintBox->unsetCursor();
        Highlight(nullptr);
    }
    Busy = false;
}

void TScroller::Clear()
{
    delete ScrollTimer;
    ScrollTimer = nullptr;
    delete PauseTimer;
    PauseTimer = nullptr;
    qDeleteAll(Items);
    Items.clear();
    Hot = nullptr;
    Stops.clear();
}

void TScroller::Dispose()
{
    Clear();
    Bitmap = QImage();
    if (PaintBox)
        PaintBox->removeEventFilter(this);
    PaintBox = nullptr;
    // Deletion waits for the event loop, so a handler of this object still on the stack can
    // finish.
    deleteLater();
}

void TScroller::PaintBoxMouseDown(QPoint point)
{
    DownX = point.x();
    DownY = point.y();
    MouseIsDown = true;
}

void TScroller::PaintBoxMouseUp(Qt::MouseButton button, QPoint point)
{
    MouseIsDown = false;
    if (button != Qt::RightButton) {
        TrackMouse(point.x(), point.y(), true);
        return;
    }
    Highlight(nullptr);
    if (NewsRunning)
        return;
    if (platform::MessageBox(QStringLiteral("\rYou have requested to update your current News "
                                            "Headlines. Proceed Now?"),
                             orvik::ClientTitle, platform::BoxKind::Confirmation,
                             platform::BoxButtons::YesNo, PaintBox)
        == platform::BoxResult::Yes)
        StartNewsUpdate();
}

bool TScroller::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != PaintBox)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(PaintBox);
        PaintBoxPaint(painter);
        // Returning true keeps the paint box from handling the event itself and painting over
        // this.
        return true;
    }
    case QEvent::MouseButtonPress:
        PaintBoxMouseDown(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    case QEvent::MouseMove: {
        const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
        TrackMouse(point.x(), point.y(), false);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        PaintBoxMouseUp(mouse->button(), mouse->position().toPoint());
        return true;
    }
    // ScrollTimer is null until the first Load, so a resize before it draws nothing. A change of
    // height alone needs no new layout.
    case QEvent::Resize:
        // Laid out for another width (the skin has been loaded): drawn again for this one.
        if (!Loading && ScrollTimer && PaintBox->width() > 0 && PaintBox->width() != Bitmap.width()) {
            Clear();
            Load();
        }
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}

void CreateTicker(QWidget* paintBox)
{
    DisposeTicker();
    Ticker = new TScroller(paintBox, paintBox);
    Ticker->Init();
}

void ReloadTicker()
{
    if (!Ticker)
        return;
    Ticker->Clear();
    Ticker->Load();
}

void DisposeTicker()
{
    if (Ticker)
        Ticker->Dispose();
    Ticker = nullptr;
}

// The direction stays for the timer's steps too: after -1 the ticker keeps going up until Step
// turns it at the top. Zero counts as +1.
void TickerStep(int direction)
{
    if (!Ticker)
        return;
    Ticker->Direction = static_cast<qint8>(direction < 0 ? -1 : 1);
    Ticker->Step();
}

} // namespace hubdesk

#pragma once
// The buddy view: the paint box frCanvas1 that fills the main window's Panel2. Every change lays
// out the whole list (online buddies first, then the offline buddies and the groups, each an icon
// and a coloured name) and paints the rows into the offscreen BuddyImage; the view only copies
// the part from BuddyScrollTop. A short list is painted whole; a long one only in a band of rows
// around the visible part, moved when scrolling leaves it, so the picture's memory and the cost
// of one change stay bounded however long the list is. Moving the pointer over a row chooses that buddy
// (SelectedBuddy) and underlines him, dragging scrolls, a right click asks for the buddy menu,
// a double click for an eNote, and Shift with a click copies the buddy's address.
#include "tbuddy.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

namespace hubdesk {

class BuddyModel;

// Geometry of the painted list.
inline constexpr int BuddyImageWidth = 102;
inline constexpr int BuddyRowHeight = 21;
// The fewest rows of a painted band; a list this short is painted whole.
inline constexpr int BuddyBandRows = 64;
// The paint box's size before the skin places it.
inline constexpr int BuddyViewDefaultWidth = 103;
inline constexpr int BuddyViewDefaultHeight = 190;
// The buddy menu opens this far left of the main window, the width it was made for.
inline constexpr int BuddyMenuWidth = 123;
inline constexpr const char* BuddyFontName = "Ms Sans Serif";
inline constexpr quint8 BuddyFontSize = 8;
// What an empty list shows: the byte 0xB7, two blanks, the words.
inline const QString NoBuddiesText = QStringLiteral("\u00B7  No buddies");

// Colours of the rows, $00BBGGRR.
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clWhite = 0xFFFFFF;

QColor ToQColor(TColor color);
// The name's colour for an entry's state: of base, away, group and blocked the last that
// applies wins (a group counts only offline).
TColor BuddyRowColor(const Tbuddy& entry);
// The image-list pictures drawn for an entry, in drawing order.
QList<int> BuddyRowIcons(const Tbuddy& entry);
// The font a row is written in: the entry's FontName, FontSize (points) and FontStyle.
QFont BuddyRowFont(const QString& name, int pointSize, quint8 style);

// A drag's new scroll offset: moved by the pointer's travel and kept inside the image.
int DragScrollTop(int top, int delta, int imageHeight, int viewHeight);

// The away-message pop-up as the view drives it; the pop-up window itself belongs to the
// presence strip and away message.
class AwayHintPopup {
public:
    virtual ~AwayHintPopup() = default;
    // TAwayMessageHint.BuddyName: whose message the pop-up is prepared for.
    virtual QString BuddyName() const = 0;
    virtual void SetBuddyName(const QString& name) = 0;
    virtual int Width() const = 0;
    // The labels buddy and awaymessage, the place, and its timer Timer1 switched on (the
    // pop-up shows itself when the timer fires).
    virtual void Prepare(const QString& caption, const QString& awayText, QPoint topLeft) = 0;
    // Timer1 switched off and a visible pop-up hidden.
    virtual void Cancel() = 0;
};

// What later parts of the client do for the view and its menu. Every entry may stay empty:
// the action then does nothing.
struct BuddyExtensions {
    // Chat window: OpenChatWindow(buddy, text).
    std::function<void(const QString& name, const QString& text)> OpenChatWindow;
    // Note window: ComposeENote to a buddy (a group: to all its members), placed near a screen
    // point, with a text and a link.
    std::function<void(const QString& to, QPoint near, const QString& text, const QString& link)>
        ComposeENote;
    // File transfer: the file-send request to a buddy.
    std::function<void(const QString& name)> SendFileRequest;
    // Create wizard: opened on its buddy page with the name and e-mail filled in.
    std::function<void(const QString& name, const QString& email)> OpenCreateWizard;
    // Alerts and tips: ShowQuickTip(key).
    std::function<void(const QString& key)> ShowQuickTip;
    // About box, help page (the main window's Help1Click).
    std::function<void()> ShowAboutBox;
    std::function<void()> OpenHelpPage;
    // Guide side bar: closed when it is visible.
    std::function<void()> CloseGuide;
    // The away-message pop-up; none yet.
    AwayHintPopup* AwayHint = nullptr;
};

class BuddyView : public QWidget {
    Q_OBJECT
public:
    // image is the main window's BuddyImage; without one the view keeps its own. A null image
    // means the window is closing: nothing is painted or shown any more.
    explicit BuddyView(BuddyModel& model, QImage* image = nullptr, QWidget* parent = nullptr);

    BuddyModel& model() const { return m_model; }
    QImage& BuddyImage() const { return *m_image; }
    BuddyExtensions& extensions() { return m_extensions; }

    // Points the model's repaint at ScheduleRefresh and its clearSelection at ClearSelection.
    void AttachToModel();

    // Lays out the whole list, paints its rows around BuddyScrollTop into BuddyImage and sets
    // LastBuddyIndex.
    void PaintBuddyList();
    // The height of the whole painted list, which bounds the scrolling: the image's own height
    // unless the image holds only a band of the list.
    int ListHeight() const;
    // Where BuddyImage's first line lies in the list (0 unless it holds a band).
    int BandTop() const { return m_banded ? m_bandTop : 0; }
    // Shows the image from the offset top (the view clips it).
    void ShowBuddyView(int top);
    // PaintBuddyList, then ShowBuddyView(BuddyScrollTop): every change of the list ends here.
    void RefreshBuddyList();
    // The model's changes: LastBuddyIndex at once, the painting when the event loop next
    // turns, so a burst of changes (every buddy going offline at once) paints the list once.
    // Whatever reads the painted rows (the mouse, the paint, BuddyAt) paints first.
    void ScheduleRefresh();
    // Paints now when a scheduled refresh is still due.
    void EnsurePainted();
    bool RefreshPending() const { return m_refreshPending; }
    // SelectedBuddy becomes none (its record is about to be freed).
    void ClearSelection();

    // The mouse, in view coordinates; globalY is the pointer's screen y.
    void frCanvas1MouseDown(QPoint pos);
    void frCanvas1MouseMove(QPoint pos, int globalY);
    // held: the buttons still held after this release.
    void frCanvas1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                          Qt::MouseButtons held, QPoint pos);
    void frCanvas1DblClick();

    // The entry whose row holds the view's y (hit-tested as a mouse move does), or null.
    Tbuddy* BuddyAt(int y);
    // Where the buddy menu opens for a right click at the view's y.
    QPoint MenuPlace(int y) const;

    // The name of the row under the pointer at the last mouse move; empty over no row.
    QString SelectedBuddyName;
    // The mouse-down position, the last pointer y, and whether a button is held in the view.
    QPoint DownPoint;
    int LastMouseY = 0;
    bool BuddyDragging = false;

signals:
    // A right click asks for the buddy menu at this screen point.
    void menuRequested(QPoint globalPos);
    // A double click on the view with a buddy chosen: the action of "Send e&Note".
    void sendENoteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct RowFont {
        QFont font;
        QFontMetrics metrics;
    };
    const RowFont& FontFor(const QString& name, int size, quint8 style);
    // Writes the entry's name at its place in its colour and style, optionally underlined.
    void WriteName(QPainter& painter, const Tbuddy& entry, bool underline);
    // Places the entry's row at y and sets its row fields; draws it when painter is given.
    void PaintEntry(QPainter* painter, Tbuddy& entry, int y, int lineHeight);
    // The line height of every row's font.
    int RowLineHeight();
    // The rows between the list's lines top and bottom drawn into the band's image.
    void PaintBand(int top);
    // Moves the band when the visible part of the list is not inside it.
    void CoverVisibleRows();
    int BandHeight() const;
    // The band's top for a scroll offset: the visible part in its middle, inside the list.
    int BandTopAround(int scrollTop) const;
    bool OnRow(const Tbuddy& entry, int yy) const;
    void CancelAwayHint();

    BuddyModel& m_model;
    QImage m_ownImage;
    QImage* m_image;
    BuddyExtensions m_extensions;
    QHash<QString, RowFont> m_fonts;
    bool m_refreshPending = false;
    // Whether BuddyImage holds a band of a longer list: its place in the list and the list's
    // height.
    bool m_banded = false;
    int m_bandTop = 0;
    int m_listHeight = 0;
    // The rows underlined in the image, redrawn so when the band moves.
    QStringList m_underlined;
};

} // namespace hubdesk

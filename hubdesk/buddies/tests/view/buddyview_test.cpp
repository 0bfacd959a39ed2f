/*
 * Checks how the buddy list is painted into a shared image and how mouse input is turned into a
 * choice, a scroll, a copied address or a menu request. load and RefreshBuddyList lay out the rows
 * and store each buddy's position and colour in his record, and the tests then compare those
 * fields and the pixels. Mouse handlers are called directly where exact coordinates matter, and
 * through Qt events where the window's wiring matters. Model changes only queue a repaint, so
 * tests deliver posted events before they look at the image.
 */
#include "viewfixture.h"

#include "buddyicons.h"
#include "recorders.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <set>

using namespace hubdesk;
using hubdesk::viewtest::ViewFixture;

namespace {

using BuddyViewTest = ViewFixture;

// The pictures expected at a row, drawn on the black ground as the image list draws them.
QImage iconsOnBlack(const QList<int>& icons)
{
    // QImage comparison also compares formats, so the expected picture is built in RGB32 like the
    // image it is held against.
    QImage out(BuddyIconSize, BuddyIconSize, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    // Later icons are drawn over earlier ones, so the order of the list matters: away followed by
    // blocked puts the sign on top.
    for (int icon : icons)
        p.drawImage(0, 0, BuddyIconImage(icon));
    return out;
}

// The distinct colours of a rectangle of the image.
std::set<QRgb> colours(const QImage& image, const QRect& rect)
{
    // The alpha byte is forced to opaque, so only red, green and blue decide whether two pixels
    // differ. QRect's right and bottom are inclusive, hence the <= in the loops, and the rectangle
    // must lie inside the image.
    std::set<QRgb> out;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            out.insert(image.pixel(x, y) | 0xFF000000u);
    return out;
}

int countColour(const QImage& image, const QRect& rect, QRgb colour)
{
    // Both sides are made opaque before comparing, so a colour may be passed with or without its
    // alpha byte.
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += (image.pixel(x, y) | 0xFF000000u) == (colour | 0xFF000000u);
    return n;
}

QRect iconRect(const Tbuddy& b)
{
    // The icon starts one pixel above the text: for the first row, with TextTop 5, it begins at y
    // = 4.
    return QRect(0, b.TextTop - 1, BuddyIconSize, BuddyIconSize);
}

QRect nameRect(const Tbuddy& b)
{
    // Covers everything right of the icon on the text line, so an underline within the line height
    // is counted as well.
    return QRect(b.TextLeft, b.TextTop, BuddyImageWidth - b.TextLeft, b.LineHeight);
}

const QRgb Black = qRgb(0, 0, 0);

TEST_F(BuddyViewTest, OnlineBuddiesComeFirstThenOfflineInListOrder)
{
    load({"ann", "bea", "carl", "dora", "eve"});
    for (const char* name : {"bea", "dora", "eve"})
        buddy(name)->Online = true;
    view->RefreshBuddyList();

    EXPECT_EQ(image.width(), 102);
    // Each row takes 21 pixels and 2 are added: 5 * 21 + 2 = 107.
    EXPECT_EQ(image.height(), 107);
    // This is the index of the last entry and not the number of entries: 4 for five buddies, -1
    // for an empty list.
    EXPECT_EQ(LastBuddyIndex, 4);
    const QStringList painted = {"bea", "dora", "eve", "ann", "carl"};
    for (int row = 0; row < painted.size(); ++row) {
        SCOPED_TRACE(painted[row].toStdString());
        const Tbuddy* b = buddy(painted[row]);
        EXPECT_EQ(b->TextLeft, 16);
        EXPECT_EQ(b->TextTop, 5 + 21 * row);
        EXPECT_EQ(b->FontName, "Ms Sans Serif");
        EXPECT_EQ(b->FontSize, 8);
        EXPECT_GT(b->LineHeight, 8);
        EXPECT_LE(b->LineHeight, 16); // a row keeps its 21 pixels
    }
}

// A buddy's state and how his row must look. The icons are listed in drawing order, bottom first.
struct RowCase {
    const char* label;
    bool online, away, blocked, group;
    TColor colour;
    QList<int> icons;
};

TEST_F(BuddyViewTest, EachStatePaintsItsColourAndIcons)
{
    // For the name's colour a block outranks everything, then away gives yellow, and only then do
    // online and offline count. The icons follow other rules: an offline buddy marked away has a
    // yellow name beside the offline icon, and only an online one shows the away icon under the
    // blocked sign.
    const RowCase cases[] = {
        {"online", true, false, false, false, clLime, {IconOnline}},
        {"online away", true, true, false, false, clYellow, {IconAway}},
        {"online blocked", true, false, true, false, clRed, {IconBlocked}},
        {"online away blocked", true, true, true, false, clRed, {IconAway, IconBlocked}},
        {"offline", false, false, false, false, clGray, {IconOffline}},
        {"offline away", false, true, false, false, clYellow, {IconOffline}},
        {"offline blocked", false, false, true, false, clRed, {IconBlocked}},
        {"group", false, false, false, true, clWhite, {IconGroup}},
        {"blocked group", false, false, true, true, clRed, {IconBlockedGroup}},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.label);
        load({c.group ? "_grp" : "wendy"});
        Tbuddy* b = buddy(c.group ? "_grp" : "wendy");
        b->Online = c.online;
        b->Away = c.away;
        b->Blocked = c.blocked;
        view->RefreshBuddyList();

        EXPECT_EQ(b->TextColor, c.colour);
        EXPECT_EQ(image.copy(iconRect(*b)), iconsOnBlack(c.icons));
        // The name's pixels are all in its colour on black, and there are enough of them to
        // be the name.
        const QRgb colour = ToQColor(c.colour).rgb();
        EXPECT_EQ(colours(image, nameRect(*b)), (std::set<QRgb>{Black, colour | 0xFF000000u}));
        EXPECT_GT(countColour(image, nameRect(*b), colour), 20);
        // Removes the contact file so that the entry of one case is not there when the next one
        // loads its own.
        QFile::remove(path(c.group ? "_grp" : "wendy"));
    }
}

TEST_F(BuddyViewTest, IconsDifferAndAreNotEmpty)
{
    for (int i = 0; i < BuddyIconCount; ++i) {
        SCOPED_TRACE(i);
        const QImage icon = iconsOnBlack({i});
        EXPECT_GT(int(colours(icon, icon.rect()).size()), 4);
        // Comparing only with lower indices tests each pair of icons once.
        for (int j = 0; j < i; ++j)
            EXPECT_NE(icon, iconsOnBlack({j}));
    }
    // The blocked sign leaves its middle clear, so the away picture shows under it.
    const QImage both = iconsOnBlack({IconAway, IconBlocked});
    EXPECT_NE(both, iconsOnBlack({IconBlocked}));
    const QRgb away = iconsOnBlack({IconAway}).pixel(10, 5);
    // Without this check the comparison below could succeed on two black pixels and prove nothing
    // about the away picture showing through.
    EXPECT_NE(away, Black);
    EXPECT_EQ(both.pixel(10, 5), away);
}

TEST_F(BuddyViewTest, EmptyListSaysSoAndScrollsToTop)
{
    // Set before loading, so that the 0 expected below can only come from a reset.
    BuddyScrollTop = 40;
    load({});
    EXPECT_EQ(LastBuddyIndex, -1);
    EXPECT_EQ(BuddyScrollTop, 0);
    // Without rows the image takes the height of the view instead of a height worked out from the
    // entries.
    EXPECT_EQ(image.size(), QSize(102, view->height()));
    const QRgb yellow = ToQColor(clYellow).rgb();
    // The dot and the words, from (5, 5) on.
    EXPECT_GT(countColour(image, QRect(5, 5, 6, 14), yellow), 0);
    EXPECT_GT(countColour(image, QRect(14, 5, 80, 14), yellow), 30);
    // The five pixel rows above the text must stay free of it.
    EXPECT_EQ(countColour(image, QRect(0, 0, 102, 5), yellow), 0);
    EXPECT_EQ(NoBuddiesText.at(0).unicode(), 0xB7);
}

TEST_F(BuddyViewTest, PaintingForgetsTheAddressOfOfflineEntries)
{
    load({"ann", "carl"});
    buddy("ann")->Online = true;
    buddy("ann")->Address = "10.0.0.2";
    buddy("carl")->Address = "10.0.0.3"; // left over from a connect
    // Painting is what clears the address: ann is online and keeps hers, carl is offline and loses
    // his.
    view->RefreshBuddyList();
    EXPECT_EQ(buddy("ann")->Address, "10.0.0.2");
    EXPECT_EQ(buddy("carl")->Address, "");
}

TEST_F(BuddyViewTest, HitTestingFollowsRowsAndScrollOffset)
{
    load({"ann", "bea", "carl"});
    // The row font's line is 13 pixels, as the system font's was: each row's hit range of
    // LineHeight + 8 pixels then meets the next with neither gap nor overlap.
    ASSERT_EQ(buddy("ann")->LineHeight, 13);
    struct Hit {
        int y;
        const char* who;
    };
    // Row k covers (TextTop - 3, TextTop + 18]; names are written at 5, 26, 47.
    const Hit hits[] = {
        {0, nullptr}, {2, nullptr}, {3, "ann"}, {23, "ann"}, {24, "bea"}, {44, "bea"},
        {45, "carl"}, {65, "carl"}, {66, nullptr}, {500, nullptr}, {-5, nullptr},
    };
    for (const Hit& hit : hits) {
        SCOPED_TRACE(hit.y);
        Tbuddy* found = view->BuddyAt(hit.y);
        EXPECT_EQ(found ? found->Name : QString(), hit.who ? QString(hit.who) : QString());
    }
    // The argument is a y in the view, and the scroll offset is added to it. With 21, y = 3
    // becomes 24 and falls in bea's row, 26 becomes 47 in carl's, and 45 becomes 66, just past the
    // last row.
    BuddyScrollTop = 21;
    EXPECT_EQ(view->BuddyAt(3)->Name, "bea");
    EXPECT_EQ(view->BuddyAt(26)->Name, "carl");
    EXPECT_EQ(view->BuddyAt(45), nullptr);
}

TEST_F(BuddyViewTest, MovingThePointerChoosesAndUnderlines)
{
    load({"ann", "bea"});
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    // A deep copy, because the moves below repaint the image itself.
    const QImage pristine = image.copy();
    const Tbuddy* ann = buddy("ann");

    QTest::mouseMove(view, QPoint(40, rowY("ann")));
    EXPECT_EQ(SelectedBuddy, buddy("ann"));
    EXPECT_EQ(view->SelectedBuddyName, "ann");
    // Only ann's name changed: the underline adds pixels in her colour.
    const QRgb grey = ToQColor(clGray).rgb();
    EXPECT_GT(countColour(image, nameRect(*ann), grey), countColour(pristine, nameRect(*ann), grey));
    // The underline must not disturb other rows, so bea's pixels are compared one by one with the
    // first painting.
    EXPECT_EQ(image.copy(nameRect(*buddy("bea"))), pristine.copy(nameRect(*buddy("bea"))));

    QTest::mouseMove(view, QPoint(40, rowY("bea")));
    EXPECT_EQ(SelectedBuddy, buddy("bea"));
    // Moving on to bea has to take ann's underline away completely.
    EXPECT_EQ(image.copy(nameRect(*ann)), pristine.copy(nameRect(*ann)));

    // Beside the rows the pointer names no one, but the chosen buddy stays.
    QTest::mouseMove(view, QPoint(40, 150));
    EXPECT_EQ(view->SelectedBuddyName, "");
    EXPECT_EQ(SelectedBuddy, buddy("bea"));
    // With no name under the pointer the whole image is back to its first state, although bea is
    // still the chosen buddy.
    EXPECT_EQ(image, pristine);
}

TEST_F(BuddyViewTest, TheViewShowsTheImageFromTheScrollOffset)
{
    QStringList names;
    for (int i = 0; i < 20; ++i)
        names << QString("user%1").arg(i, 2, 10, QChar('0'));
    load(names);
    // Three rows of 21 pixels are scrolled out at the top.
    BuddyScrollTop = 63;
    // The grab is converted to RGB32 so that its format cannot make the comparisons fail.
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.copy(0, 0, 102, 150), image.copy(0, 63, 102, 150));
    // Right of the image the panel is black.
    EXPECT_EQ(colours(shown, QRect(102, 0, 12, 230)), std::set<QRgb>{Black});

    // An offset past the end of a shortened list shows black below the image.
    BuddyScrollTop = 400;
    const QImage past = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Twenty rows give 20 * 21 + 2 = 422 pixels, so from offset 400 only 22 are left to show. The
    // offset is not corrected by painting.
    EXPECT_EQ(past.copy(0, 0, 102, 22), image.copy(0, 400, 102, 22));
    EXPECT_EQ(colours(past, QRect(0, 22, 114, 200)), std::set<QRgb>{Black});
}

// A move of the held mouse to toY, the scroll offset expected after it, and whether the beep is
// heard.
struct DragStep {
    int toY;
    int top;
    bool sound;
};

TEST_F(BuddyViewTest, DraggingScrollsWithinTheImage)
{
    // The beep is only counted if sound is switched on and its file exists.
    dirs.writeProgramFile("assets/sounds/beep.wav", "RIFF");
    SoundOn = true;
    platform::SoundRecorder sounds;
    QStringList names;
    for (int i = 0; i < 20; ++i)
        names << QString("user%1").arg(i, 2, 10, QChar('0'));
    load(names); // 422 pixels high, the view 230: offsets 0 to 192
    ASSERT_EQ(image.height(), 422);

    view->frCanvas1MouseDown(QPoint(50, 200));
    // Set by hand to match the press, since travel is measured from the last y and the press
    // handler is given only the point in the view.
    view->LastMouseY = 200;
    // Each step builds on the one before. From 199 to 160 the offset grows by 39, and to 100 by 60
    // more, giving 99. Going to 0 would give 199, which is held at 422 - 230 = 192. Back to 100
    // gives 92, and 300 would give -108, held at 0.
    const DragStep steps[] = {
        {199, 0, false},  // within 2 pixels of the press: no scrolling
        {160, 39, true},  // by the travel from the last y, 199
        {100, 99, true},
        {0, 192, false},  // held at the end, no sound there
        {100, 92, true},
        {300, 0, false},  // held at the top
    };
    for (const DragStep& s : steps) {
        SCOPED_TRACE(s.toY);
        sounds.clear();
        view->frCanvas1MouseMove(QPoint(50, s.toY), s.toY);
        EXPECT_EQ(BuddyScrollTop, s.top);
        EXPECT_EQ(sounds.played().size(), s.sound ? 1 : 0);
    }
    view->frCanvas1MouseUp(Qt::LeftButton, Qt::NoModifier, Qt::NoButton, QPoint(50, 300));
    EXPECT_FALSE(view->BuddyDragging);
    sounds.clear();
    // The button is up. If dragging went on, the travel from 300 to 100 would scroll to 192 and
    // play the beep.
    view->frCanvas1MouseMove(QPoint(50, 100), 100);
    EXPECT_EQ(BuddyScrollTop, 0);
    EXPECT_TRUE(sounds.played().isEmpty());
}

TEST_F(BuddyViewTest, DragScrollLimits)
{
    struct Case {
        int top, delta, image, view, want;
    };
    // The result is kept between 0 and the part of the image that does not fit: 180 + 20 = 200
    // becomes 422 - 230 = 192. An image shorter than the view, such as 107 in 230, stays at 0
    // whichever way it is dragged.
    const Case cases[] = {
        {0, 10, 422, 230, 10},  {10, -20, 422, 230, 0}, {180, 20, 422, 230, 192},
        {0, 50, 107, 230, 0},   {0, -5, 107, 230, 0},   {192, 0, 422, 230, 192},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DragScrollTop(c.top, c.delta, c.image, c.view), c.want)
            << c.top << " " << c.delta << " " << c.image << " " << c.view;
}

TEST_F(BuddyViewTest, ShiftClickCopiesTheAddressAndOpensNoMenu)
{
    load({"ann", "carl"});
    buddy("ann")->Online = true;
    buddy("ann")->Address = "10.0.0.7";
    view->RefreshBuddyList();
    // Counts the menu requests, since a copying click must not ask for the menu as well.
    QSignalSpy menus(view, &BuddyView::menuRequested);
    QClipboard* clipboard = QGuiApplication::clipboard();

    // No buddy chosen: nothing is copied.
    clipboard->setText("before");
    view->frCanvas1MouseDown(QPoint(20, 10));
    view->frCanvas1MouseUp(Qt::LeftButton, Qt::ShiftModifier, Qt::NoButton, QPoint(20, 10));
    EXPECT_EQ(clipboard->text(), "before");

    view->frCanvas1MouseMove(QPoint(20, rowY("ann")), 0);
    view->frCanvas1MouseDown(QPoint(20, 10));
    // Either mouse button copies as long as Shift alone is held and the click is far enough right;
    // here the right button does so without opening the menu.
    view->frCanvas1MouseUp(Qt::RightButton, Qt::ShiftModifier, Qt::NoButton, QPoint(20, 10));
    EXPECT_EQ(clipboard->text(), "10.0.0.7");
    EXPECT_EQ(menus.count(), 0);

    // At x = 14 or with another key held it is a plain right click.
    clipboard->setText("before");
    view->frCanvas1MouseDown(QPoint(14, 10));
    view->frCanvas1MouseUp(Qt::RightButton, Qt::ShiftModifier, Qt::NoButton, QPoint(14, 10));
    view->frCanvas1MouseDown(QPoint(30, 10));
    view->frCanvas1MouseUp(Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier, Qt::NoButton, QPoint(30, 10));
    view->frCanvas1MouseDown(QPoint(30, 10));
    // The fourth variation: Shift alone, but with the left button still down during the right
    // button's release. It also counts as a plain right click.
    view->frCanvas1MouseUp(Qt::RightButton, Qt::ShiftModifier, Qt::LeftButton, QPoint(30, 10));
    EXPECT_EQ(clipboard->text(), "before");
    EXPECT_EQ(menus.count(), 3);

    // An offline buddy has no address to copy.
    view->frCanvas1MouseMove(QPoint(20, rowY("carl")), 0);
    view->frCanvas1MouseUp(Qt::LeftButton, Qt::ShiftModifier, Qt::NoButton, QPoint(20, 10));
    // The copy does take place, so the empty address replaces the earlier "before".
    EXPECT_EQ(clipboard->text(), "");
}

TEST_F(BuddyViewTest, OnlyAStillRightClickAsksForTheMenu)
{
    load({"ann"});
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    QSignalSpy menus(view, &BuddyView::menuRequested);

    // The single row ends above y = 40, so this click is on no buddy and still asks for the menu.
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(30, 40));
    // Asserted because takeFirst needs an element. It also removes that element, so the counts
    // below start again from zero.
    ASSERT_EQ(menus.count(), 1);
    // Left of the main window, at its top + y + the view's top + 32.
    EXPECT_EQ(menus.takeFirst().at(0).toPoint(), QPoint(host->x() - 123, host->y() + 40 + 182 + 32));

    view->frCanvas1MouseDown(QPoint(30, 40));
    // A shift of 2 pixels in both directions still counts as a click. The two releases further
    // down are 3 pixels off, one vertically and one horizontally, and ask for nothing.
    view->frCanvas1MouseUp(Qt::RightButton, Qt::NoModifier, Qt::NoButton, QPoint(32, 42));
    EXPECT_EQ(menus.count(), 1);
    view->frCanvas1MouseDown(QPoint(30, 40));
    view->frCanvas1MouseUp(Qt::RightButton, Qt::NoModifier, Qt::NoButton, QPoint(30, 43));
    view->frCanvas1MouseDown(QPoint(30, 40));
    view->frCanvas1MouseUp(Qt::RightButton, Qt::NoModifier, Qt::NoButton, QPoint(27, 40));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    EXPECT_EQ(menus.count(), 1);
}

TEST_F(BuddyViewTest, DoubleClickSendsAnENoteOnlyWithABuddyChosen)
{
    load({"ann"});
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    QSignalSpy notes(view, &BuddyView::sendENoteRequested);

    // The pointer has not been over a row yet, so nobody is chosen and no note may be requested.
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(30, 150));
    EXPECT_EQ(notes.count(), 0);
    QTest::mouseMove(view, QPoint(30, rowY("ann")));
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(30, rowY("ann")));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(30, rowY("ann")));
    EXPECT_EQ(notes.count(), 1);
    // The presses within the double click must not leave the view in a drag once the button is
    // released.
    EXPECT_FALSE(view->BuddyDragging);
}

// The away-message pop-up as the view drives it.
class RecordingHint : public AwayHintPopup {
public:
    // The view sets and reads this name, which makes it visible here which buddy the pop-up
    // belongs to.
    QString BuddyName() const override { return name; }
    void SetBuddyName(const QString& n) override { name = n; }
    int Width() const override { return 150; }
    void Prepare(const QString& caption, const QString& text, QPoint place) override
    {
        // The two strings fill %1 and %2 in one call, then the coordinates take %3 and %4. One
        // entry thus records the whole request.
        calls << QString("prepare %1|%2|%3,%4").arg(caption, text).arg(place.x()).arg(place.y());
    }
    void Cancel() override { calls << "cancel"; }
    QString name;
    QStringList calls;
};

TEST_F(BuddyViewTest, AnAwayBuddyUnderThePointerPreparesHisMessage)
{
    load({"ann", "carl"});
    buddy("ann")->Online = true;
    buddy("ann")->Away = true;
    buddy("ann")->AwayText = "at lunch";
    view->RefreshBuddyList();
    RecordingHint hint;
    view->extensions().AwayHint = &hint;

    view->frCanvas1MouseMove(QPoint(30, rowY("ann")), 700);
    view->frCanvas1MouseMove(QPoint(31, rowY("ann")), 701); // the same buddy: prepared once
    // The y of the place is 15 above the second argument of the first move: 700 - 15 = 685. The
    // second move, still on ann, adds nothing.
    EXPECT_EQ(hint.calls, QStringList{"prepare ann's message|at lunch|346,685"});
    EXPECT_EQ(hint.name, "ann");

    hint.calls.clear();
    // carl is not away, so moving to him cancels the pop-up and clears its name.
    view->frCanvas1MouseMove(QPoint(30, rowY("carl")), 720);
    EXPECT_EQ(hint.calls, QStringList{"cancel"});
    EXPECT_EQ(hint.name, "");

    // A held button names the buddy but leaves the pop-up unprepared; a press cancels it.
    hint.calls.clear();
    view->frCanvas1MouseDown(QPoint(30, rowY("carl")));
    view->frCanvas1MouseMove(QPoint(30, rowY("ann")), 700);
    EXPECT_EQ(hint.calls, QStringList{"cancel"});
    EXPECT_EQ(hint.name, "ann");
}

TEST_F(BuddyViewTest, MovesShowTheQuickTipUnlessTheListIsEmpty)
{
    QStringList tips;
    view->extensions().ShowQuickTip = [&tips](const QString& key) { tips << key; };
    load({});
    // With no buddies loaded the same move as below must stay silent.
    view->frCanvas1MouseMove(QPoint(30, 10), 0);
    EXPECT_TRUE(tips.isEmpty());
    load({"ann"});
    view->frCanvas1MouseMove(QPoint(30, 10), 0);
    EXPECT_EQ(tips, QStringList{"qtip1006"});
}

TEST_F(BuddyViewTest, DeletingTheChosenBuddyLetsGoOfHim)
{
    load({"ann", "carl"});
    view->frCanvas1MouseMove(QPoint(30, rowY("ann")), 0);
    ASSERT_EQ(SelectedBuddy, buddy("ann"));
    model->DeleteBuddy("ann", false);
    // The pointer is let go at once, before any repaint, because the record it refers to has been
    // deleted.
    EXPECT_EQ(SelectedBuddy, nullptr);
    EXPECT_EQ(LastBuddyIndex, 0);
    // The shorter image appears only when the queued repaint is delivered: one row, 21 + 2 = 23
    // pixels.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(image.height(), 23);
    // Moving on works with nobody chosen.
    view->frCanvas1MouseMove(QPoint(30, rowY("carl")), 0);
    EXPECT_EQ(SelectedBuddy, buddy("carl"));
}

TEST_F(BuddyViewTest, ModelChangesArePaintedOnceBeforeAnythingReadsTheRows)
{
    load({"ann", "bea", "carl"});
    const QImage before = image.copy();
    // A burst of changes in one turn of the event loop: the index follows at once, the
    // painting once the loop turns.
    model->SetBuddyPresence("carl", QString(), nullptr, true);
    model->SetBuddyPresence("bea", QString(), nullptr, true);
    // Two changes share one pending refresh, and the image is still the old one.
    EXPECT_TRUE(view->RefreshPending());
    EXPECT_EQ(image, before);
    // Deleting while a refresh is pending must leave a consistent list: two entries remain, so the
    // last index is 1 and the later painting is 2 * 21 + 2 = 44 pixels high.
    model->DeleteBuddy("ann", false);
    EXPECT_EQ(LastBuddyIndex, 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(view->RefreshPending());
    EXPECT_EQ(image.height(), 44);
    EXPECT_EQ(buddy("bea")->TextTop, 5);
    EXPECT_EQ(buddy("carl")->TextColor, clLime);

    // The mouse finds the rows as they are now, even before the loop turns.
    model->SetBuddyPresence("carl", QString(), nullptr, false);
    view->frCanvas1MouseMove(QPoint(30, 10), 0);
    EXPECT_EQ(view->SelectedBuddyName, "bea");
    // Nothing has turned the event loop since the change, so the grey shows that the mouse move
    // itself carried out the pending painting.
    EXPECT_EQ(buddy("carl")->TextColor, clGray);
}

TEST_F(BuddyViewTest, NothingIsPaintedOnceTheImageIsGone)
{
    load({"ann"});
    image = QImage(); // the main window is closing
    // Refreshing and moving the mouse must both cope with a null image and must not create a new
    // one.
    view->RefreshBuddyList();
    view->frCanvas1MouseMove(QPoint(30, 10), 0);
    EXPECT_TRUE(image.isNull());
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // With no image to show, the view still fills its whole area with black.
    EXPECT_EQ(colours(shown, shown.rect()), std::set<QRgb>{Black});
}

// With ORVIK_BUDDYVIEW_PNG set, the painted view of a small list is saved there to look at.
TEST_F(BuddyViewTest, PaintedViewPicture)
{
    load({"ann", "bea", "carl", "dora", "_family", "_work", "eve", "frank", "gina"});
    buddy("ann")->Online = true;
    buddy("bea")->Online = true;
    buddy("bea")->Away = true;
    buddy("dora")->Online = true;
    buddy("dora")->Blocked = true;
    buddy("dora")->Away = true;
    buddy("frank")->Blocked = true;
    buddy("_work")->Blocked = true;
    view->RefreshBuddyList();
    // Choosing carl puts an underlined name into the picture too.
    view->frCanvas1MouseMove(QPoint(30, rowY("carl")), 0);
    const QImage shown = view->grab().toImage();
    EXPECT_EQ(shown.size(), QSize(114, 230));
    // Unless the variable is set to a path, only the size is checked. The picture is tripled to
    // 342 by 690 without smoothing, so single pixels stay visible.
    if (const QByteArray out = qgetenv("ORVIK_BUDDYVIEW_PNG"); !out.isEmpty()) {
        EXPECT_TRUE(shown.scaled(shown.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                        .save(QString::fromLocal8Bit(out)));
    }
}

} // namespace

/*
 * Drives a set of skin buttons with simulated presses and releases, then checks the pixels of the
 * face bitmap, the log of sounds and actions, and the rectangles reported for redrawing. The
 * fixture writes a small skin to a temporary folder, gives the buttons actions that append to the
 * log, and builds the set from skin.inf. Each face is one solid colour, so a single pixel tells
 * which state was drawn last. Tests swap single actions or rebuild the set to reach special cases,
 * and the scroll tests use a recorder in place of the buddy view and the ticker.
 */
#include "skinbuttons.h"
#include "skinfixtures.h"

#include "inifile.h"
#include "printers.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hubdesk;
using skintest::Disabled;
using skintest::Normal;
using skintest::Pressed;

namespace {

// button.guide and button.exit overlap in (30..39, 60..69); button.find has no section.
const QByteArray TestSkin = "[button.guide]\nLeft=10\nTop=50\nRight=40\nBottom=70\n"
                            "[button.exit]\nLeft=30\nTop=60\nRight=60\nBottom=80\n"
                            "[button.away]\nLeft=10\nTop=100\nRight=60\nBottom=120\nstate=1\n"
                            "[button.web.buddies]\nLeft=70\nTop=100\nRight=120\nBottom=120\nstate=1\n"
                            "[button.scrollup]\nLeft=10\nTop=130\nRight=120\nBottom=140\n"
                            "[button.scrolldown]\nLeft=10\nTop=400\nRight=120\nBottom=410\n"
                            "[button.setup]\nLeft=10\nTop=200\nRight=60\nBottom=220\nstate=2\n"
                            "[button.help]\nLeft=70\nTop=200\nRight=120\nBottom=220\n";

// The set holds a pointer to canvas, and canvas one to faces, so both members are declared before
// buttons and destroyed after it.
class SkinButtonsTest : public ::testing::Test {
protected:
    void SetUp() override { Load(TestSkin); }

    void Load(const QByteArray& skinInf)
    {
        skintest::WriteSkin(m_dir.path(), skinInf);
        auto skin = ReadSkin(m_dir.path());
        ASSERT_TRUE(skin.has_value());
        // The skin read here is local to this method, so its faces are copied into the member that
        // the canvas points to.
        faces = skin->Faces;
        canvas.Faces = &faces;
        canvas.Invalidate = [this](const QRect& r) { invalidated.append(r); };
        // The set calls this while it draws a press or release. The hook lets a test act in the
        // middle of that, for instance by loading another skin; an unset std::function would throw
        // when called, hence the check.
        canvas.ProcessMessages = [this] {
            if (onProcess)
                onProcess();
        };
        buttons = std::make_unique<SkinButtonSet>(&canvas);
        buttons->SetPressSound([this] { events << "sound"; });
        // Actions are registered by name, before any button exists. They belong to the name and
        // not to the button object, so they still work after a later Rebuild has replaced the
        // buttons.
        for (const char* n : SkinButtonNames) {
            const QString name = QString::fromLatin1(n);
            buttons->SetPressAction(name, [this, name](Qt::MouseButton b) {
                events << QStringLiteral("press %1 %2").arg(name).arg(int(b));
            });
            buttons->SetReleaseAction(name, [this, name](Qt::MouseButton b) {
                events << QStringLiteral("release %1 %2").arg(name).arg(int(b));
            });
        }
        buttons->Rebuild(Ini());
        // Drops whatever the first build reported, so that a test sees only the rectangles its own
        // steps caused.
        invalidated.clear();
    }

    // Opens the file anew on each call, so a skin.inf that a test has rewritten is picked up by
    // its next Rebuild.
    orvik::IniFile Ini() const { return orvik::IniFile(m_dir.filePath("skin.inf")); }
    TOrvikButton* Find(const char* name) const { return buttons->FindSkinButton(name); }
    // Reads the top left pixel of the button. For button.exit that is (30,60), which also lies in
    // button.guide, so checks that concern button.exit alone read (45,75) instead.
    QColor FaceOf(const char* name) const
    {
        const TOrvikButton* b = Find(name);
        return faces.FaceBitmap.pixelColor(b->Left, b->Top);
    }
    // Reads the last pixel inside, one less than the exclusive Right and Bottom. Together with
    // FaceOf it shows that a drawing covered the rectangle from corner to corner.
    QColor CornerOf(const char* name) const
    {
        const TOrvikButton* b = Find(name);
        return faces.FaceBitmap.pixelColor(b->Right - 1, b->Bottom - 1);
    }
    void Press(int x, int y, Qt::MouseButton b = Qt::LeftButton) { buttons->SkinMouseDown(b, x, y); }
    void Release(int x, int y, Qt::MouseButton b = Qt::LeftButton) { buttons->SkinMouseUp(b, x, y); }
    void Click(int x, int y, Qt::MouseButton b = Qt::LeftButton)
    {
        Press(x, y, b);
        Release(x, y, b);
    }

    QTemporaryDir m_dir;
    SkinFaces faces;
    SkinCanvas canvas;
    std::unique_ptr<SkinButtonSet> buttons;
    QStringList events;
    QList<QRect> invalidated;
    std::function<void()> onProcess;
};

} // namespace

TEST_F(SkinButtonsTest, CreatesAllEighteenInOrderFromTheirSections)
{
    ASSERT_EQ(buttons->SkinButtons().size(), 18u);
    // The order is part of the behaviour: where buttons overlap, the one created earlier gets the
    // press.
    for (size_t i = 0; i < SkinButtonNames.size(); ++i)
        EXPECT_EQ(buttons->SkinButtons()[i]->Name, QLatin1String(SkinButtonNames[i]));

    // The name is spelled in other letter case on purpose: the lookup ignores case.
    const TOrvikButton* guide = Find("BUTTON.Guide");
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->Bounds(), (SkinRect{10, 50, 40, 70}));
    EXPECT_FALSE(guide->Toggle);
    EXPECT_TRUE(guide->Enabled);
    EXPECT_FALSE(guide->Down);
    EXPECT_TRUE(Find("button.away")->Toggle);
    EXPECT_FALSE(Find("button.setup")->Toggle) << "only state=1 makes a toggle";
    // A name without a section still gets its button, with an empty rectangle, which is why the
    // count stays at eighteen.
    EXPECT_EQ(Find("button.find")->Bounds(), SkinRect{});
    EXPECT_EQ(Find("button.nothing"), nullptr);
}

TEST_F(SkinButtonsTest, PressDrawsDownAndReleaseInsideRunsTheAction)
{
    Press(15, 55);
    EXPECT_EQ(FaceOf("button.guide"), Pressed);
    EXPECT_EQ(CornerOf("button.guide"), Pressed);
    EXPECT_EQ(faces.FaceBitmap.pixelColor(9, 55), Normal) << "only the button's rectangle changes";
    EXPECT_EQ(buttons->PressedButton(), Find("button.guide"));
    // Left 10 to Right 40 is 30 wide, and Top 50 to Bottom 70 is 20 high.
    EXPECT_TRUE(invalidated.contains(QRect(10, 50, 30, 20)));
    // The sound comes before the press action. The 1 is the value of Qt::LeftButton.
    EXPECT_EQ(events, QStringList({"sound", "press button.guide 1"}));

    // The last pixel inside the rectangle. The release need not be where the press was, only
    // within the same button.
    Release(39, 69);
    EXPECT_EQ(FaceOf("button.guide"), Normal);
    EXPECT_EQ(events, QStringList({"sound", "press button.guide 1", "release button.guide 1"}));
}

TEST_F(SkinButtonsTest, ReleaseOutsideDrawsUpWithoutAction)
{
    Press(15, 55);
    Release(40, 55);  // the right edge lies outside
    // The release goes to the button that was pressed, not to what lies under the pointer;
    // otherwise the button would stay drawn down.
    EXPECT_EQ(FaceOf("button.guide"), Normal);
    EXPECT_EQ(events, QStringList({"sound", "press button.guide 1"}));
}

TEST_F(SkinButtonsTest, DisabledButtonIgnoresPressAndRelease)
{
    Find("button.guide")->DrawDisabled();
    EXPECT_EQ(FaceOf("button.guide"), Disabled);
    EXPECT_FALSE(Find("button.guide")->Enabled);

    Click(15, 55);
    EXPECT_TRUE(events.isEmpty()) << events.join(", ").toStdString();
    EXPECT_EQ(FaceOf("button.guide"), Disabled);
    // A refused press leaves no button pressed, so the release that follows has nothing to act on.
    EXPECT_EQ(buttons->PressedButton(), nullptr);

    // A disabled button under the point hides any later button there.
    Click(35, 65);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(faces.FaceBitmap.pixelColor(45, 75), Normal);

    Find("button.guide")->DrawEnabled();
    EXPECT_EQ(FaceOf("button.guide"), Normal);
    Click(15, 55);
    EXPECT_EQ(events, QStringList({"sound", "press button.guide 1", "release button.guide 1"}));
}

// A toggle changes Down on the press, not on the release. The first click sets it and the release
// leaves the face pressed, without a release action. The second press clears Down at once, but the
// face stays pressed until the release, which draws it up and runs the release action.
TEST_F(SkinButtonsTest, ToggleStaysDownUntilTheNextPress)
{
    TOrvikButton* away = Find("button.away");
    Click(20, 110);
    EXPECT_TRUE(away->Down);
    EXPECT_EQ(FaceOf("button.away"), Pressed) << "the release leaves a toggled button pressed";
    EXPECT_EQ(events, QStringList({"sound", "press button.away 1"}));

    events.clear();
    Press(20, 110);
    EXPECT_FALSE(away->Down);
    EXPECT_EQ(FaceOf("button.away"), Pressed);
    EXPECT_EQ(events, QStringList({"sound", "press button.away 1"}));
    Release(20, 110);
    EXPECT_EQ(FaceOf("button.away"), Normal);
    EXPECT_EQ(events, QStringList({"sound", "press button.away 1", "release button.away 1"}));
}

TEST_F(SkinButtonsTest, OverlappingButtonsTheEarlierCreatedWins)
{
    // This point lies in both rectangles, 30 to 39 across and 60 to 69 down; the next one,
    // (45,75), lies in button.exit alone.
    Click(35, 65);
    EXPECT_EQ(events, QStringList({"sound", "press button.guide 1", "release button.guide 1"}));
    EXPECT_EQ(FaceOf("button.exit"), Normal);
    events.clear();
    Click(45, 75);
    EXPECT_EQ(events, QStringList({"sound", "press button.exit 1", "release button.exit 1"}));
}

TEST_F(SkinButtonsTest, PressOutsideEveryButtonDoesNothing)
{
    // With Left equal to Right no point is inside, so an empty rectangle at the origin must not
    // take a press at (0,0).
    Click(0, 0);   // where the buttons without a section have their empty rectangle
    Click(65, 55);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(buttons->PressedButton(), nullptr);
    Release(15, 55);  // a release with nothing pressed
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(SkinButtonsTest, EveryMouseButtonPressesAndTheActionsLearnWhichOne)
{
    Click(80, 210, Qt::RightButton);
    Click(80, 210, Qt::MiddleButton);
    // The numbers are Qt's own values: 2 for the right button, 4 for the middle one.
    EXPECT_EQ(events, QStringList({"sound", "press button.help 2", "release button.help 2", "sound",
                                   "press button.help 4", "release button.help 4"}));
}

TEST_F(SkinButtonsTest, RebuildKeepsAwayAndBuddiesDownOnly)
{
    Click(20, 110);   // away down
    Click(80, 110);   // buddies down
    Find("button.guide")->DrawDisabled();
    ASSERT_TRUE(buttons->BuddyViewDown());

    // A new skin load starts from a fresh face.
    faces.FaceBitmap = faces.NormalFaces.copy();
    // Rebuild replaces the button objects but carries the down state of these two toggles over and
    // draws them pressed on the fresh face. Other state is lost, so button.guide, disabled above,
    // comes back enabled.
    buttons->Rebuild(Ini());
    EXPECT_TRUE(Find("button.away")->Down);
    EXPECT_TRUE(Find("button.web.buddies")->Down);
    EXPECT_TRUE(buttons->BuddyViewDown());
    EXPECT_EQ(FaceOf("button.away"), Pressed);
    EXPECT_EQ(FaceOf("button.web.buddies"), Pressed);
    EXPECT_TRUE(Find("button.guide")->Enabled);
    EXPECT_EQ(FaceOf("button.guide"), Normal);
    // After this rebuild button.setup counts as the pressed button, although button.web.buddies
    // was pressed last.
    EXPECT_EQ(buttons->PressedButton(), Find("button.setup"));

    // Pressing them once more brings them up, as before the rebuild.
    Click(20, 110);
    // Shows that Down itself was carried over and not just the look: had it been reset, this press
    // would have set it again.
    EXPECT_FALSE(Find("button.away")->Down);
}

TEST_F(SkinButtonsTest, RebuildForgetsAToggleThatWasUp)
{
    Click(20, 110);
    // The second click brings the toggle up, so the rebuild finds nothing to carry over, even
    // though the button had been down before.
    Click(20, 110);
    buttons->Rebuild(Ini());
    EXPECT_FALSE(Find("button.away")->Down);
}

TEST_F(SkinButtonsTest, SkinLoadedDuringAClickLeavesNoFreedButtonInUse)
{
    // The Properties dialog behind button.setup can install a skin while its release runs.
    buttons->SetReleaseAction("button.setup", [this](Qt::MouseButton) {
        events << "setup";
        // Replaces the very button whose release action is running, so after the action returns
        // the set must not touch the old object.
        buttons->Rebuild(Ini());
    });
    Click(20, 210);
    EXPECT_EQ(events, QStringList({"sound", "press button.setup 1", "setup"}));
    EXPECT_EQ(buttons->PressedButton(), Find("button.setup"));
    // The button now in the set is a new one, and it must not be left drawn down by the click that
    // began on the old one.
    EXPECT_EQ(FaceOf("button.setup"), Normal);

    // A skin loaded while the pressed face is being drawn up: the freed button runs nothing.
    events.clear();
    Press(15, 55);
    onProcess = [this] {
        onProcess = nullptr;
        buttons->Rebuild(Ini());
    };
    // Drawing the face up runs the hook, which rebuilds the set before the release action is due.
    // The log therefore ends with the press.
    Release(15, 55);
    EXPECT_EQ(events, QStringList({"sound", "press button.guide 1"}));
    EXPECT_EQ(buttons->SkinButtons().size(), 18u);

    // ... and while it is being drawn down: the press still sounds and acts.
    events.clear();
    onProcess = [this] {
        onProcess = nullptr;
        buttons->Rebuild(Ini());
    };
    Press(15, 55);
    EXPECT_EQ(events, QStringList({"sound", "press button.guide 1"}));
    // The press began on button.guide, but the rebuild in its middle made button.setup the pressed
    // one. The release below, at (15,55), lies outside button.setup, which starts at Top 200, and
    // so runs no action.
    EXPECT_EQ(buttons->PressedButton(), Find("button.setup"));
    Release(15, 55);
    EXPECT_EQ(events, QStringList({"sound", "press button.guide 1"}));
}

TEST_F(SkinButtonsTest, LockDisablesAllButExitAndUnlockEnablesAll)
{
    buttons->DrawAllDisabledButExit();
    for (const auto& b : buttons->SkinButtons()) {
        const bool exit = b->Name == "button.exit";
        EXPECT_EQ(b->Enabled, exit) << b->Name.toStdString();
    }
    EXPECT_EQ(FaceOf("button.help"), Disabled);
    EXPECT_EQ(faces.FaceBitmap.pixelColor(45, 75), Normal) << "button.exit keeps its face";
    Click(80, 210);
    // The point has to avoid the overlap: at (35,65) the disabled button.guide would swallow the
    // click.
    Click(45, 75);
    EXPECT_EQ(events, QStringList({"sound", "press button.exit 1", "release button.exit 1"}));

    buttons->DrawAllEnabled();
    for (const auto& b : buttons->SkinButtons())
        EXPECT_TRUE(b->Enabled) << b->Name.toStdString();
    EXPECT_EQ(FaceOf("button.help"), Normal);
}

namespace {

// Plays the part of the buddy view and the ticker for the scroll actions, keeping each call in
// order so that a test can count the steps as well as see the final offset.
struct ScrollRecorder {
    int top = 0;
    int imageHeight = 0;
    int viewHeight = 100;
    QList<int> tops;     // every offset the view was redrawn at
    QList<int> ticker;   // every ticker step
    int processed = 0;

    // The functions capture this recorder by pointer, so it has to stay in place and outlive every
    // click on a button that uses them.
    ScrollTargets Targets()
    {
        ScrollTargets t;
        t.BuddyScrollTop = [this] { return top; };
        t.SetBuddyScrollTop = [this](int v) {
            top = v;
            tops.append(v);
        };
        t.BuddyImageHeight = [this] { return imageHeight; };
        t.BuddyViewHeight = [this] { return viewHeight; };
        t.TickerStep = [this](int d) { ticker.append(d); };
        t.ProcessMessages = [this] { ++processed; };
        return t;
    }
};

} // namespace

TEST_F(SkinButtonsTest, ScrollButtonsMoveTheBuddyViewWithinItsImage)
{
    ScrollRecorder rec;
    // This replaces the logging press action of the fixture, so clicks on these two buttons log
    // the sound and the release but no press.
    buttons->SetPressAction("button.scrollup", MakeScrollAction(*buttons, -1, rec.Targets()));
    buttons->SetPressAction("button.scrolldown", MakeScrollAction(*buttons, +1, rec.Targets()));
    Click(80, 110);  // buddy view shown
    events.clear();

    // At the top: the press sounds, the view does not move.
    Click(20, 135);
    EXPECT_EQ(events, QStringList({"sound", "release button.scrollup 1"}));
    // One press makes 101 steps, and each sets the offset even when it cannot change: this is a
    // list of 101 zeros. Messages are processed once a step.
    EXPECT_EQ(rec.tops, QList<int>(101, 0));
    EXPECT_EQ(rec.processed, 101);
    EXPECT_TRUE(rec.ticker.isEmpty());

    struct Case {
        int start;
        int imageHeight;
        int direction;
        int end;
    };
    // The view is 100 high and each step moves one pixel. From 0 with an image of 150 the offset
    // stops at 150 - 100 = 50, while an image of 500 leaves room for all 101 steps. Upwards, 120 -
    // 101 = 19, but from 60 the offset stops at 0.
    const Case cases[] = {
        {0, 150, +1, 50},    // stops at image height - view height
        {0, 500, +1, 101},
        {0, 80, +1, 0},      // an image lower than the view does not scroll
        {120, 500, -1, 19},
        {60, 500, -1, 0},
    };
    for (const Case& c : cases) {
        rec.top = c.start;
        rec.imageHeight = c.imageHeight;
        rec.tops.clear();
        // Row 135 falls in button.scrollup (130 to 139) and row 405 in button.scrolldown (400 to
        // 409).
        Click(20, c.direction < 0 ? 135 : 405);
        EXPECT_EQ(rec.top, c.end) << c.start << " " << c.imageHeight << " " << c.direction;
        // Reaching the limit does not end the loop: the remaining steps set the same offset again.
        EXPECT_EQ(rec.tops.size(), 101);
    }
    EXPECT_TRUE(rec.ticker.isEmpty());
}

TEST_F(SkinButtonsTest, ScrollButtonsStepTheTickerWhileTheBuddyViewIsHidden)
{
    ScrollRecorder rec;
    buttons->SetPressAction("button.scrollup", MakeScrollAction(*buttons, -1, rec.Targets()));
    buttons->SetPressAction("button.scrolldown", MakeScrollAction(*buttons, +1, rec.Targets()));
    Click(20, 135);
    // button.web.buddies has not been pressed here, so the same actions go to the ticker: 101
    // steps, each passing on the direction, -1 for up and +1 for down.
    EXPECT_EQ(rec.ticker, QList<int>(101, -1));
    rec.ticker.clear();
    Click(20, 405);
    EXPECT_EQ(rec.ticker, QList<int>(101, +1));
    EXPECT_TRUE(rec.tops.isEmpty());
}

TEST_F(SkinButtonsTest, SkinWithoutBuddiesButtonTreatsTheBuddyViewAsHidden)
{
    Click(80, 110);
    ASSERT_TRUE(buttons->BuddyViewDown());

    // The next skin has no such section: the button has no place and is not a toggle, so
    // pressing it again after the rebuild cannot keep it down.
    QByteArray skin = TestSkin;
    // Renaming the section is enough to take the button's place and its state=1 away. The button
    // itself is still made, because the names come from a fixed list and not from the file.
    skin.replace("[button.web.buddies]", "[button.other]");
    skintest::WriteFile(m_dir.filePath("skin.inf"), skin);
    buttons->Rebuild(Ini());
    ASSERT_NE(Find("button.web.buddies"), nullptr);
    EXPECT_EQ(Find("button.web.buddies")->Bounds(), SkinRect{});
    // The button was down before the rebuild, but a button that is no toggle does not get that
    // state back. If it did, the scroll buttons would move a view the user has no way to hide.
    EXPECT_FALSE(buttons->BuddyViewDown());

    ScrollRecorder rec;
    buttons->SetPressAction("button.scrolldown", MakeScrollAction(*buttons, +1, rec.Targets()));
    Click(20, 405);
    EXPECT_EQ(rec.ticker.size(), 101);
    EXPECT_TRUE(rec.tops.isEmpty());

    // A set that has no such button at all.
    buttons->FreeSkinButtons();
    // With the set emptied the lookup finds no button, and that has to read as hidden too.
    EXPECT_FALSE(buttons->BuddyViewDown());
    buttons->Rebuild(Ini());
    // The set was empty before this rebuild, so there was no earlier state to carry over.
    EXPECT_FALSE(buttons->BuddyViewDown());
}

/*
 * Writes skin folders into temporary directories, reads them back and compares the result with
 * expected values. The text of skin.inf becomes a SkinInfo of name, colours and rectangles, while
 * the bitmaps are loaded separately by LoadSkinFaces. ReadSkin joins both and adds the window
 * size, drag area and clickable outline. The two sides fail differently: a missing or unreadable
 * setting falls back to a default, but a missing bitmap refuses the whole skin.
 */
#include "skinfixtures.h"
#include "skininfo.h"

#include "printers.h"
#include "suitedirs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hubdesk;

namespace {

// The temporary folder is deleted on return, so the SkinInfo handed back has to hold its values
// itself and not go back to the file.
SkinInfo InfoOf(const QByteArray& content)
{
    QTemporaryDir dir;
    skintest::WriteFile(dir.filePath("skin.inf"), content);
    return ReadSkinInfo(dir.filePath("skin.inf"));
}

} // namespace

TEST(SkinInfo, MissingFileGivesTheDefaults)
{
    QTemporaryDir dir;
    const SkinInfo info = ReadSkinInfo(dir.filePath("skin.inf"));
    EXPECT_EQ(info.SkinName, QString());
    EXPECT_EQ(info.TransparentColor, QColor(255, 0, 255));
    EXPECT_EQ(info.NameCaptionColor, QColor(0, 0, 255));
    EXPECT_EQ(info.DisplayBkgrdColor, QColor(0, 128, 0));
    EXPECT_EQ(info.DisplayTextColor, QColor(0, 255, 0));
    EXPECT_EQ(info.Screen, SkinRect{});
    EXPECT_EQ(info.FilterBox, SkinRect{});
    EXPECT_EQ(info.StatusBar, SkinRect{});
    // No [Drag.area]: the top 40 pixels over the whole width.
    EXPECT_EQ(info.DragArea(130), (SkinRect{0, 0, 130, 40}));
}

// The lowest byte is red, the middle one green and the next blue, the reverse of the usual RRGGBB.
// $00123456 therefore gives red 0x56, green 0x34, blue 0x12, and decimal 65280, which is 0xFF00,
// gives pure green. Spaces around the number are ignored.
TEST(SkinInfo, ColoursAreBlueGreenRedInDecimalOrHex)
{
    struct Case {
        const char* written;
        QColor expected;
    };
    const Case cases[] = {
        {"16711935", QColor(255, 0, 255)},
        {"$00FF0000", QColor(0, 0, 255)},
        {"$0000FF", QColor(255, 0, 0)},
        {"255", QColor(255, 0, 0)},
        {"$00123456", QColor(0x56, 0x34, 0x12)},
        {"$ab12cd", QColor(0xcd, 0x12, 0xab)},
        {"  65280 ", QColor(0, 255, 0)},
        {"0", QColor(0, 0, 0)},
        {"lime", QColor(0, 0, 255)},  // not a number: the default stays
        {"", QColor(0, 0, 255)},
    };
    for (const Case& c : cases) {
        const SkinInfo info =
            InfoOf(QByteArray("[skin.data]\nNameCaptionColor=") + c.written + "\n");
        EXPECT_EQ(info.NameCaptionColor, c.expected) << "written as \"" << c.written << "\"";
    }
}

TEST(SkinInfo, ReadsEverySectionWhateverItsCase)
{
    const SkinInfo info = InfoOf("[HEADER]\nskinname=Night Blue\n"
                                 "[Skin.Data]\ntransparentcolor=$00FFFF\n"
                                 "DisplayBkgrdColor=$102030\nDISPLAYTEXTCOLOR=8421504\n"
                                 "[drag.area]\nLeft=3\nTop=4\nRight=90\nBottom=30\n"
                                 "[Window.Screen]\nLeft=8\nTop=130\nRight=122\nBottom=350\n"
                                 "[window.filterbox]\nLeft=10\nTop=370\nRight=98\nBottom=386\n"
                                 "[WINDOW.STATUSBAR]\nLeft=10\nTop=460\nRight=120\nBottom=476\n");
    EXPECT_EQ(info.SkinName, "Night Blue");
    EXPECT_EQ(info.TransparentColor, QColor(255, 255, 0));
    EXPECT_EQ(info.DisplayBkgrdColor, QColor(0x30, 0x20, 0x10));
    EXPECT_EQ(info.DisplayTextColor, QColor(128, 128, 128));
    // The width passed in plays no part here, because Right is set and positive: the area ends at
    // 90, not at 130.
    EXPECT_EQ(info.DragArea(130), (SkinRect{3, 4, 90, 30}));
    EXPECT_EQ(info.Screen, (SkinRect{8, 130, 122, 350}));
    // Right and Bottom lie just outside the rectangle, so the width is 122 - 8 = 114 and the
    // height 350 - 130 = 220, with no 1 added.
    EXPECT_EQ(info.Screen.ToQRect(), QRect(8, 130, 114, 220));
    EXPECT_EQ(info.FilterBox.ToQRect(), QRect(10, 370, 88, 16));
    EXPECT_EQ(info.StatusBar.ToQRect(), QRect(10, 460, 110, 16));
}

// A Right of zero or less becomes the width passed in, here 200, and such a Bottom becomes 40. A
// missing key behaves like zero, while 1 is already kept as written. Left and Top stay as given.
TEST(SkinInfo, DragAreaDefaultsApplyToRightAndBottomOfZeroOrLess)
{
    struct Case {
        const char* keys;
        SkinRect expected;
    };
    const Case cases[] = {
        {"Left=5\nTop=6\n", {5, 6, 200, 40}},
        {"Right=-1\nBottom=-7\n", {0, 0, 200, 40}},
        {"Right=1\nBottom=1\n", {0, 0, 1, 1}},
        {"Left=10\nRight=60\nBottom=25\n", {10, 0, 60, 25}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InfoOf(QByteArray("[Drag.area]\n") + c.keys).DragArea(200), c.expected)
            << c.keys;
}

TEST(SkinInfo, RectanglesHoldTheirLeftAndTopEdgesOnly)
{
    // Columns 10 to 29 and rows 20 to 24 are inside, so each point tested below sits on an edge or
    // one step past it.
    const SkinRect r{10, 20, 30, 25};
    EXPECT_TRUE(r.Contains({10, 20}));
    EXPECT_TRUE(r.Contains({29, 24}));
    EXPECT_FALSE(r.Contains({30, 24}));
    EXPECT_FALSE(r.Contains({29, 25}));
    EXPECT_FALSE(r.Contains({9, 20}));
    EXPECT_FALSE(SkinRect{}.Contains({0, 0}));
    // Right of Left: no point, and no negative widget size.
    EXPECT_FALSE((SkinRect{50, 0, 40, 10}).Contains({45, 5}));
    // The width would be 40 - 50 = -10 and is held at 0, while the height keeps its 10.
    EXPECT_EQ((SkinRect{50, 0, 40, 10}).ToQRect().size(), QSize(0, 10));
}

TEST(SkinFacesLoad, AllThreeBitmapsOrNothing)
{
    // Each round starts from a complete new skin, so exactly one bitmap is absent when it is read.
    for (const char* missing : {"main.bmp", "main_click.bmp", "main_disabled.bmp"}) {
        QTemporaryDir dir;
        skintest::WriteSkin(dir.path(), "", 60, 70);
        ASSERT_TRUE(QFile::remove(dir.filePath(missing)));
        EXPECT_FALSE(LoadSkinFaces(dir.path()).has_value()) << "without " << missing;
        EXPECT_FALSE(ReadSkin(dir.path()).has_value()) << "without " << missing;
    }
    QTemporaryDir dir;
    skintest::WriteSkin(dir.path(), "", 60, 70);
    // A file that exists but cannot be decoded counts the same as an absent one.
    skintest::WriteFile(dir.filePath("main_click.bmp"), "not a bitmap");
    EXPECT_FALSE(LoadSkinFaces(dir.path()).has_value()) << "with a broken main_click.bmp";
}

TEST(SkinFacesLoad, FindsFilesWrittenInAnotherCase)
{
    QTemporaryDir dir;
    skintest::WriteSkin(dir.path(), "", 60, 70);
    ASSERT_TRUE(QFile::rename(dir.filePath("main.bmp"), dir.filePath("Main.BMP")));
    ASSERT_TRUE(QFile::rename(dir.filePath("skin.inf"), dir.filePath("SKIN.INF")));
    // Written after the rename, so the folder holds a single settings file and the name can only
    // come from the upper-case one.
    skintest::WriteFile(dir.filePath("SKIN.INF"), "[Header]\nSkinName=upper\n");
    const auto skin = ReadSkin(dir.path());
    ASSERT_TRUE(skin.has_value());
    EXPECT_EQ(skin->Info.SkinName, "upper");
    EXPECT_EQ(skin->Faces.FaceBitmap.pixelColor(0, 0), skintest::Normal);
    EXPECT_EQ(skin->Faces.NormalFaces.pixelColor(0, 0), skintest::Normal);
    EXPECT_EQ(skin->Faces.PressedFaces.pixelColor(0, 0), skintest::Pressed);
    EXPECT_EQ(skin->Faces.DisabledFaces.pixelColor(0, 0), skintest::Disabled);
}

TEST(SkinFacesLoad, SmallFaceGivesTheSideBarSizeAndTheOutlineFollowsTheFace)
{
    QTemporaryDir dir;
    skintest::WriteSkin(dir.path(), "[skin.data]\nTransparentColor=$000000\n", 20, 20);
    QImage face = skintest::Solid(20, 20, skintest::Normal);
    // One corner pixel takes the transparent colour set above, so it alone should drop out of the
    // outline.
    face.setPixelColor(0, 0, Qt::black);
    ASSERT_TRUE(face.save(dir.filePath("main.bmp"), "BMP"));

    const auto skin = ReadSkin(dir.path());
    ASSERT_TRUE(skin.has_value());
    EXPECT_EQ(skin->WindowSize, QSize(130, 486));
    // The drag area spans the window's 130 pixels, not the 20 of the face.
    EXPECT_EQ(skin->DragArea, (SkinRect{0, 0, 130, 40}));
    ASSERT_TRUE(skin->Region.has_value());
    EXPECT_FALSE(skin->Region->contains(QPoint(0, 0)));
    EXPECT_TRUE(skin->Region->contains(QPoint(1, 0)));
    // The bounds stay at the full 20 by 20, since the rest of row 0 and column 0 is still opaque.
    EXPECT_EQ(skin->Region->boundingRect(), QRect(0, 0, 20, 20));
}

TEST(SkinFolders, ActiveSkinAndPackageLieUnderTheProgramFolder)
{
    SuiteDirs dirs;
    // The folder is made with a capital A, and the path returned must carry that spelling.
    QDir().mkpath(dirs.programFile("skins/Active"));
    EXPECT_EQ(QDir::cleanPath(ActiveSkinFolder()), QDir::cleanPath(dirs.programFile("skins/Active")));
    EXPECT_EQ(QDir::cleanPath(SixteenColorSkinPackage()),
              QDir::cleanPath(dirs.programFile("skins/default16color.skn")));
}

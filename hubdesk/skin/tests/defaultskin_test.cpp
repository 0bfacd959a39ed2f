// The default skin as the installer lays it down, and its 16-colour package.
#include "skinbuttons.h"
#include "skingeometry.h"
#include "skininfo.h"

#include "inifile.h"
#include "printers.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

using namespace hubdesk;

namespace {

const QString Assets = QStringLiteral(ORVIK_SKIN_ASSETS);

QString Describe(const SkinRect& r)
{
    return QStringLiteral("(%1,%2,%3,%4)").arg(r.Left).arg(r.Top).arg(r.Right).arg(r.Bottom);
}

// Right and Bottom are exclusive, so neighbours that share an edge do not overlap: (0,0,10,10) and
// (10,0,20,10) give false.
bool Overlap(const SkinRect& a, const SkinRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// Shared edges count as inside, so an area may reach right to the border of the window.
bool Inside(const SkinRect& inner, const SkinRect& outer)
{
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
           inner.Bottom <= outer.Bottom;
}

int ColourCount(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

bool SameInside(const QImage& a, const QImage& b, const SkinRect& r)
{
    const QRect rect = r.ToQRect();
    return a.copy(rect) == b.copy(rect);
}

// Checks one skin folder: every button and area placed sensibly on the window.
void CheckSkinFolder(const QString& folder, bool sixteenColours)
{
    const auto skin = ReadSkin(folder);
    // An ASSERT that fails in this helper ends only the helper; the calling test goes on with its
    // next line.
    ASSERT_TRUE(skin.has_value()) << folder.toStdString();
    EXPECT_EQ(skin->WindowSize, QSize(130, 486));
    EXPECT_EQ(skin->Faces.FaceBitmap.size(), QSize(130, 486));
    EXPECT_EQ(skin->Faces.PressedFaces.size(), QSize(130, 486));
    EXPECT_EQ(skin->Faces.DisabledFaces.size(), QSize(130, 486));
    EXPECT_EQ(skin->Info.TransparentColor, QColor(255, 0, 255));

    // Shaped: the corners are outside, the middle inside, and the outline fills its box.
    ASSERT_TRUE(skin->Region.has_value());
    // The box equals the whole window only if the outline touches all four edges, even though its
    // corners are cut away.
    EXPECT_EQ(skin->Region->boundingRect(), QRect(0, 0, 130, 486));
    for (const QPoint corner : {QPoint(0, 0), QPoint(129, 0), QPoint(0, 485), QPoint(129, 485)})
        EXPECT_FALSE(skin->Region->contains(corner)) << corner.x() << "," << corner.y();
    EXPECT_TRUE(skin->Region->contains(QPoint(65, 243)));
    // Docked, the window's four left-most columns stay on screen; they must be there.
    EXPECT_TRUE(skin->Region->contains(QPoint(0, 243)));

    const SkinRect window{0, 0, 130, 486};
    const SkinRect areas[] = {skin->Info.Screen, skin->Info.FilterBox, skin->Info.StatusBar};
    for (const SkinRect& area : areas) {
        EXPECT_FALSE(area.IsEmpty()) << Describe(area).toStdString();
        EXPECT_TRUE(Inside(area, window)) << Describe(area).toStdString();
        EXPECT_FALSE(Overlap(area, skin->DragArea)) << Describe(area).toStdString();
    }
    EXPECT_FALSE(skin->DragArea.IsEmpty());

    // Drawing a button changes the face bitmap, so the set works on a copy. The faces and the
    // canvas are declared before the set, which is given a pointer to the canvas, and so they
    // outlive it.
    SkinFaces faces = skin->Faces;
    SkinCanvas canvas{&faces, {}, [] {}};
    SkinButtonSet buttons(&canvas);
    buttons.Rebuild(orvik::IniFile(SkinFilePath(folder, "skin.inf")));
    ASSERT_EQ(buttons.SkinButtons().size(), 18u);
    for (const auto& button : buttons.SkinButtons()) {
        const SkinRect b = button->Bounds();
        SCOPED_TRACE(button->Name.toStdString() + " " + Describe(b).toStdString());
        EXPECT_FALSE(b.IsEmpty());
        EXPECT_TRUE(Inside(b, window));
        // The window takes presses in the drag area for moving, so a button there is dead.
        EXPECT_FALSE(Overlap(b, skin->DragArea));
        for (const SkinRect& area : areas)
            EXPECT_FALSE(Overlap(b, area));
        for (const auto& other : buttons.SkinButtons()) {
            // Buttons are told apart by pointer, not by place, so two buttons with the same
            // rectangle are still caught as overlapping.
            if (other != button) {
                EXPECT_FALSE(Overlap(b, other->Bounds())) << other->Name.toStdString();
            }
        }
        // All of it is on the window, and each state looks different.
        const QRect r = b.ToQRect();
        // The intersection equals the full rectangle only when every pixel of the button belongs
        // to the outline. A single transparent pixel under the button would make it smaller and
        // fail the check.
        EXPECT_EQ(skin->Region->intersected(r), QRegion(r));
        // The three states are compared pair by pair, because two of them could look alike while
        // both differ from the third.
        EXPECT_FALSE(SameInside(faces.NormalFaces, faces.PressedFaces, b));
        EXPECT_FALSE(SameInside(faces.NormalFaces, faces.DisabledFaces, b));
        EXPECT_FALSE(SameInside(faces.PressedFaces, faces.DisabledFaces, b));
    }
    EXPECT_TRUE(buttons.FindSkinButton("button.away")->Toggle);
    EXPECT_TRUE(buttons.FindSkinButton("button.web.buddies")->Toggle);

    if (sixteenColours) {
        EXPECT_LE(ColourCount(faces.NormalFaces), 16);
        EXPECT_LE(ColourCount(faces.PressedFaces), 16);
        EXPECT_LE(ColourCount(faces.DisabledFaces), 16);
    }
}

// Reads one entry whole. An entry that cannot be opened, or that gives fewer bytes than its
// recorded size, comes back as an empty array, just as an empty entry does.
QByteArray ReadEntry(zip_t* archive, zip_uint64_t index)
{
    zip_stat_t st;
    zip_stat_index(archive, index, 0, &st);
    QByteArray data(qsizetype(st.size), '\0');
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file)
        return {};
    const zip_int64_t n = zip_fread(file, data.data(), st.size);
    zip_fclose(file);
    return n == zip_int64_t(st.size) ? data : QByteArray();
}

} // namespace

TEST(DefaultSkin, ActiveSkinHasAllEighteenButtonsOnTheSideBar)
{
    CheckSkinFolder(Assets + "/active", false);
    // At 32 bits a screen shows the active skin as it is, so its name must not call for the
    // 16-colour one.
    EXPECT_FALSE(NeedsSixteenColorSkin(
        32, ReadSkinName(SkinFilePath(Assets + "/active", "skin.inf"))));
}

TEST(DefaultSkin, SixteenColourPackageHoldsAWholeSkinOfSixteenColours)
{
    int error = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(Assets + "/default16color.skn").constData(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr) << "zip error " << error;
    // The package is unpacked here because the skin is read from a folder; the folder goes away
    // with this object at the end of the test.
    QTemporaryDir dir;
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
        // Lower case serves only the comparison of the list below; the file itself is written
        // under the name exactly as the package spells it.
        names << name.toLower();
        // Flat names: the installer extracts into the skin folder itself.
        EXPECT_FALSE(name.contains('/') || name.contains('\\') || name.contains(".."))
            << name.toStdString();
        QFile out(dir.filePath(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(ReadEntry(archive, zip_uint64_t(i)));
    }
    zip_close(archive);
    // The order of entries in the package does not matter, but a missing, extra or repeated entry
    // makes the sorted lists differ.
    names.sort();
    EXPECT_EQ(names, QStringList({"main.bmp", "main_click.bmp", "main_disabled.bmp", "skin.inf"}));

    const QString name = ReadSkinName(dir.filePath("skin.inf"));
    EXPECT_EQ(name.toLower(), "default16color");
    // At 8 bits a skin of another name would be replaced, so the name stored in the package has to
    // be the one the check recognises. The name is passed as it was read, without lowering its
    // case.
    EXPECT_FALSE(NeedsSixteenColorSkin(8, name)) << "the package must not replace itself";
    // The package has to meet the same rules of layout as the active skin, and each of its faces
    // may use at most 16 colours.
    CheckSkinFolder(dir.path(), true);
}

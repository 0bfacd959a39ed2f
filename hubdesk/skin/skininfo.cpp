/*
 * Turns a skin folder into one LoadedSkin value. ReadSkin drives the work: it loads the three
 * bitmaps first, then the colours and rectangles of skin.inf, and from both derives the window
 * size, the drag area and the outline. File paths go through SkinFilePath, so names match whatever
 * their case. Nothing is kept between calls, and a bitmap that fails to load ends the read with an
 * empty optional.
 */
#include "skininfo.h"

#include "folders.h"
#include "inifile.h"
#include "skingeometry.h"
#include "skinregion.h"

#include <QFileInfo>

namespace hubdesk {

QRect SkinRect::ToQRect() const
{
    // QRect takes a width and a height here, not a second corner. Edges in the wrong order give 0:
    // Left 10 and Right 4 make a width of 0, not -6.
    return QRect(Left, Top, std::max(0, Right - Left), std::max(0, Bottom - Top));
}

QColor SkinColor(quint32 value)
{
    // Red comes from the low byte, the reverse of the usual RRGGBB: 0xFF0000 yields (0, 0, 255),
    // which is blue. Bits above the lowest 24 are dropped.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QColor ReadSkinColor(const orvik::IniFile& ini, const QString& section, const QString& key,
                     quint32 def)
{
    return SkinColor(quint32(ini.readInteger(section, key, int(def))));
}

SkinRect ReadSkinRect(const orvik::IniFile& ini, const QString& section)
{
    return {ini.readInteger(section, QStringLiteral("Left"), 0),
            ini.readInteger(section, QStringLiteral("Top"), 0),
            ini.readInteger(section, QStringLiteral("Right"), 0),
            ini.readInteger(section, QStringLiteral("Bottom"), 0)};
}

SkinRect SkinInfo::DragArea(int windowWidth) const
{
    // Works on a copy, so DragAreaKeys stays as written and the defaults can be worked out again
    // for another width. With all four keys 0 and a window 130 wide, the result is 0, 0, 130, 40.
    SkinRect area = DragAreaKeys;
    if (area.Right <= 0)
        area.Right = windowWidth;
    if (area.Bottom <= 0)
        area.Bottom = 40;
    return area;
}

QString ReadSkinName(const QString& skinInfPath)
{
    return orvik::IniFile(skinInfPath).readString(QStringLiteral("Header"), QStringLiteral("SkinName"));
}

SkinInfo ReadSkinInfo(const QString& skinInfPath)
{
    const orvik::IniFile ini(skinInfPath);
    const QString data = QStringLiteral("skin.data");
    SkinInfo info;
    info.SkinName = ini.readString(QStringLiteral("Header"), QStringLiteral("SkinName"));
    // These four defaults repeat the initialisers in SkinInfo; change both together, or a
    // default-made SkinInfo will differ from one read from a file without the keys.
    info.TransparentColor = ReadSkinColor(ini, data, QStringLiteral("TransparentColor"), 0xFF00FF);
    info.NameCaptionColor = ReadSkinColor(ini, data, QStringLiteral("NameCaptionColor"), 0xFF0000);
    info.DisplayBkgrdColor = ReadSkinColor(ini, data, QStringLiteral("DisplayBkgrdColor"), 0x008000);
    info.DisplayTextColor = ReadSkinColor(ini, data, QStringLiteral("DisplayTextColor"), 0x00FF00);
    info.DragAreaKeys = ReadSkinRect(ini, QStringLiteral("Drag.area"));
    info.Screen = ReadSkinRect(ini, QStringLiteral("Window.screen"));
    info.FilterBox = ReadSkinRect(ini, QStringLiteral("Window.filterBox"));
    info.StatusBar = ReadSkinRect(ini, QStringLiteral("Window.statusbar"));
    return info;
}

namespace {

std::optional<QImage> LoadFace(const QString& skinFolder, const QString& fileName)
{
    const QString path = SkinFilePath(skinFolder, fileName);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QImage image(path, "BMP");
    if (image.isNull())
        return std::nullopt;
    // One pixel format for all faces, so copying between them never converts colours.
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

std::optional<SkinFaces> LoadSkinFaces(const QString& skinFolder)
{
    const auto face = LoadFace(skinFolder, QStringLiteral("main.bmp"));
    if (!face)
        return std::nullopt;
    const auto pressed = LoadFace(skinFolder, QStringLiteral("main_click.bmp"));
    if (!pressed)
        return std::nullopt;
    const auto disabled = LoadFace(skinFolder, QStringLiteral("main_disabled.bmp"));
    if (!disabled)
        return std::nullopt;
    SkinFaces faces;
    faces.FaceBitmap = *face;
    faces.NormalFaces = *face;
    faces.PressedFaces = *pressed;
    faces.DisabledFaces = *disabled;
    // The face is drawn on by the buttons; it must not share pixels with the normal faces.
    faces.FaceBitmap.detach();
    return faces;
}

QString SkinFilePath(const QString& skinFolder, const QString& fileName)
{
    return orvik::FindIgnoringCase(orvik::JoinPath(skinFolder, fileName));
}

QString ActiveSkinFolder()
{
    return orvik::FindIgnoringCase(
        orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("skins"), QStringLiteral("active")));
}

QString SixteenColorSkinPackage()
{
    return orvik::FindIgnoringCase(orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("skins"),
                                                   QStringLiteral("default16color.skn")));
}

std::optional<LoadedSkin> ReadSkin(const QString& skinFolder)
{
    // Faces come first because they alone can fail the load; skin.inf is not read when one is
    // missing.
    auto faces = LoadSkinFaces(skinFolder);
    if (!faces)
        return std::nullopt;
    LoadedSkin skin;
    skin.Info = ReadSkinInfo(SkinFilePath(skinFolder, QStringLiteral("skin.inf")));
    skin.Faces = std::move(*faces);
    // The size must be known before the drag area, whose default Right is the window's width after
    // the size rule: a main.bmp 40 pixels wide gives a window of 130 and a Right of 130.
    skin.WindowSize = SkinWindowSize(skin.Faces.FaceBitmap.size());
    skin.DragArea = skin.Info.DragArea(skin.WindowSize.width());
    skin.Region = CreateSkinRegion(skin.Faces.FaceBitmap, skin.Info.TransparentColor, 0);
    return skin;
}

} // namespace hubdesk

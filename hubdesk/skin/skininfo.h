#pragma once
// The active skin as files: skin.inf with its defaults, and the three face bitmaps.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

#include <optional>

namespace orvik {
class IniFile;
}

namespace hubdesk {

// A rectangle as skin.inf writes it. Right and Bottom lie just outside it, so a rectangle of
// zeros holds no point.
struct SkinRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    bool Contains(QPoint p) const
    {
        return p.x() >= Left && p.x() < Right && p.y() >= Top && p.y() < Bottom;
    }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    // Widget bounds: width Right - Left, height Bottom - Top (never below 0).
    QRect ToQRect() const;
    bool operator==(const SkinRect&) const = default;
};

// Skin colours are written $00BBGGRR (red in the low byte), in decimal or as "$" hexadecimal.
QColor SkinColor(quint32 value);
QColor ReadSkinColor(const orvik::IniFile& ini, const QString& section, const QString& key,
                     quint32 def);
// Left, Top, Right and Bottom of a section, each 0 when missing.
SkinRect ReadSkinRect(const orvik::IniFile& ini, const QString& section);

struct SkinInfo {
    QString SkinName;                               // [Header]
    QColor TransparentColor = SkinColor(0xFF00FF);  // [skin.data]
    QColor NameCaptionColor = SkinColor(0xFF0000);
    QColor DisplayBkgrdColor = SkinColor(0x008000);
    QColor DisplayTextColor = SkinColor(0x00FF00);
    SkinRect DragAreaKeys;                          // [Drag.area] as written
    SkinRect Screen;                                // [Window.screen]: Panel1 and Panel2
    SkinRect FilterBox;                             // [Window.filterBox]: the search box
    SkinRect StatusBar;                             // [Window.statusbar]: the status line

    // The drag area: a Right of 0 or less means the window's width, a Bottom of 0 or less 40.
    SkinRect DragArea(int windowWidth) const;
};

SkinInfo ReadSkinInfo(const QString& skinInfPath);
// [Header] SkinName alone: the colour-depth rule needs it before anything else is loaded.
QString ReadSkinName(const QString& skinInfPath);

// The form face and the three faces the buttons copy from, all 32 bits per pixel.
struct SkinFaces {
    QImage FaceBitmap;     // main.bmp, changed by the buttons as they are drawn
    QImage NormalFaces;    // main.bmp
    QImage PressedFaces;   // main_click.bmp
    QImage DisabledFaces;  // main_disabled.bmp
};

// All three bitmaps or nothing: a skin with a missing or broken bitmap leaves the window as
// it was rather than half changed.
std::optional<SkinFaces> LoadSkinFaces(const QString& skinFolder);

// <program folder>skins/active, whichever case it is spelt in on disk.
QString ActiveSkinFolder();
// <program folder>skins/default16color.skn, the package for screens of 256 colours or fewer.
QString SixteenColorSkinPackage();
// A file of a skin folder, found whatever its case (skins come from Windows).
QString SkinFilePath(const QString& skinFolder, const QString& fileName);

// Everything a skin load reads from a skin folder, ready for the window to apply.
struct LoadedSkin {
    SkinInfo Info;
    SkinFaces Faces;
    QSize WindowSize;               // main.bmp's size after the size rule
    SkinRect DragArea;              // with its defaults applied
    std::optional<QRegion> Region;  // the window's outline; none means rectangular
};

// Reads skin.inf, the faces and the outline; none when a face bitmap is missing.
std::optional<LoadedSkin> ReadSkin(const QString& skinFolder);

} // namespace hubdesk

#pragma once
// Small skin folders for the tests: solid faces in distinct colours and a skin.inf.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include "skininstall.h"

#include <utility>
#include <vector>

namespace skintest {

inline const QColor Normal(200, 200, 200);
inline const QColor Pressed(200, 0, 0);
inline const QColor Disabled(0, 0, 200);

QImage Solid(int width, int height, const QColor& colour);
// Writes main.bmp, main_click.bmp and main_disabled.bmp (solid in the three colours above)
// and skin.inf into the folder.
void WriteSkin(const QString& folder, const QByteArray& skinInf, int width = 130,
               int height = 486);
void WriteFile(const QString& path, const QByteArray& content);

// A zip file holding these entries (name, content), names exactly as given.
using ZipEntries = std::vector<std::pair<QByteArray, QByteArray>>;
void WriteZip(const QString& path, const ZipEntries& entries);
// A skin package of the files directly in folder.
void ZipFolder(const QString& folder, const QString& package);

// Renames a file or folder; 0 or the errno it failed with.
int RealRename(const QString& from, const QString& to);
// A file system without the one-step exchange, where the new tree cannot take the place of
// skinFolder nor the old one come back: an install sets the active skin aside.
hubdesk::SkinInstallSeam SwapSetsSkinAside(const QString& skinFolder);

} // namespace skintest

#pragma once
// Installing a skin package (.skn, a zip file) into the active skin folder.
#include <QString>
#include <QtGlobal>

namespace hubdesk {

// A skin is a few hundred kilobytes: a package that unpacks to more than this in all is no
// skin. Downloads of packages are bounded by it too.
inline constexpr qint64 MaxSkinPackageBytes = 64ll * 1024 * 1024;
inline constexpr qint64 MaxSkinPackageEntries = 1000;

// Extracts every file of the package into skinFolder, overwriting files of the same name
// (whatever their case); of two entries whose names differ only in case the last counts. An
// entry whose path would leave the folder (absolute, "..", a drive letter) is skipped. All or
// nothing otherwise: a package that cannot be read, that unpacks to more than
// MaxSkinPackageBytes, or whose files cannot all take their places (a folder where a file
// goes, or a file where a folder goes) leaves the folder as it was. error (when given) says
// why on failure.
bool ExtractSkinPackage(const QString& package, const QString& skinFolder, QString* error = nullptr);

} // namespace hubdesk

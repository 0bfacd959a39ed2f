#pragma once
// Installing a skin package (.skn, a zip file) into the active skin folder.
#include <QString>
#include <QtGlobal>

#include <functional>

namespace hubdesk {

// A skin is a few hundred kilobytes: a package that unpacks to more than this in all is no
// skin. Downloads of packages are bounded by it too.
inline constexpr qint64 MaxSkinPackageBytes = 64ll * 1024 * 1024;
inline constexpr qint64 MaxSkinPackageEntries = 1000;

// Extracts every file of the package into skinFolder, overwriting files of the same name
// (whatever their case); of two entries whose names differ only in case the last counts. An
// entry whose path would leave the folder (absolute, "..", a drive letter) is skipped. All or
// nothing otherwise: a package that cannot be read, that unpacks to more than
// MaxSkinPackageBytes, whose files cannot all take their places (a folder where a file goes,
// or a file where a folder goes), or that holds no file to install leaves the folder as it
// was. error (when given) says why on failure, in a few words for the user. What an earlier
// install left beside the folder goes first (RecoverSkinInstalls).
bool ExtractSkinPackage(const QString& package, const QString& skinFolder, QString* error = nullptr);

// The new skin is made in a folder ".skin-install-XXXXXX" beside skinFolder, locked while the
// install uses it. An install that was killed leaves it there, unlocked: when skinFolder
// (ignoring case) is missing and such a folder holds the skin that was set aside, that skin is
// put back under the name its folder had; then every such folder is removed. A locked one
// belongs to an install under way, here or in another process, and is left alone. False when
// the skin set aside could not be put back (it is then kept where it is, for the next try).
bool RecoverSkinInstalls(const QString& skinFolder);

// The seam between an install and the file system, for tests: while a member is set, the calls
// go through it. exchange swaps two folders in one step (the system's renameat2 with
// RENAME_EXCHANGE), rename moves a file or folder; each returns 0 or the errno it failed with.
// listed is told of every folder an install lists.
struct SkinInstallSeam {
    std::function<int(const QString& from, const QString& to)> exchange;
    std::function<int(const QString& from, const QString& to)> rename;
    std::function<void(const QString& folder)> listed;
};
// Returns the previous seam; an empty one means the file system itself.
SkinInstallSeam SetSkinInstallSeam(SkinInstallSeam seam);

} // namespace hubdesk

#pragma once
// Installing a skin package (.skn, a zip file) into the active skin folder.
#include <QString>

namespace hubdesk {

// Extracts every file of the package into skinFolder, overwriting files of the same name
// (whatever their case). All or nothing: a package that cannot be read, or that holds an entry
// whose path would leave the folder (absolute, "..", a drive letter) or an implausibly large
// one, changes nothing. error (when given) says why on failure.
bool ExtractSkinPackage(const QString& package, const QString& skinFolder, QString* error = nullptr);

} // namespace hubdesk

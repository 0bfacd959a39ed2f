#pragma once
// Skin packages into the active skin folder, with or without the main window.
#include <QString>

#include <functional>

namespace hubdesk {

// Unpacks the package into <program folder>skins/active; when the main window exists it then
// reloads its skin. A package that cannot be read, or that names a file outside the folder,
// changes nothing and reloads nothing. False then.
bool InstallSkin(const QString& package);

// What reloads the main window's skin after a package is unpacked; empty when there is no window
// to reload. Returns the previous one.
using SkinReloadHook = std::function<void()>;
SkinReloadHook SetSkinReloadHook(SkinReloadHook hook);

} // namespace hubdesk

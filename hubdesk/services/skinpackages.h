#pragma once
// Skin packages into the active skin folder, with or without the main window.
#include <QString>

#include <functional>

namespace hubdesk {

// Unpacks the package into <program folder>skins/active; when the main window exists it then
// reloads its skin. A package that cannot be installed whole changes nothing and reloads
// nothing: false then, and error (when given) says why in a sentence for the window that
// started the install.
bool InstallSkin(const QString& package, QString* error = nullptr);

// What reloads the main window's skin after a package is unpacked; empty when there is no window
// to reload. Returns the previous one.
using SkinReloadHook = std::function<void()>;
SkinReloadHook SetSkinReloadHook(SkinReloadHook hook);

} // namespace hubdesk

#include "skinpackages.h"

#include "mainwindow/mainwindow.h"
#include "skin/skininfo.h"
#include "skin/skininstall.h"

namespace hubdesk {

bool InstallSkin(const QString& package)
{
    // The window's own install reloads its skin; without it only the files change.
    if (Form1)
        return Form1->InstallSkin(package);
    return ExtractSkinPackage(package, ActiveSkinFolder());
}

} // namespace hubdesk

#include "skinpackages.h"

#include "skin/skininfo.h"
#include "skin/skininstall.h"

#include <utility>

namespace hubdesk {

namespace {

SkinReloadHook& ReloadHook()
{
    static SkinReloadHook hook;
    return hook;
}

} // namespace

bool InstallSkin(const QString& package, QString* error)
{
    QString why;
    if (!ExtractSkinPackage(package, ActiveSkinFolder(), &why)) {
        if (error) {
            if (!why.isEmpty())
                why[0] = why.at(0).toUpper();
            *error = why + u'.';
        }
        return false;
    }
    // With the main window its skin is loaded again; without it only the files change.
    if (ReloadHook())
        ReloadHook()();
    return true;
}

SkinReloadHook SetSkinReloadHook(SkinReloadHook hook)
{
    std::swap(ReloadHook(), hook);
    return hook;
}

} // namespace hubdesk

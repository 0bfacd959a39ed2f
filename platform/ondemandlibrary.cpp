/*
 * Finds functions by name in libraries opened while the program runs, through dlopen for a soname
 * and QLibrary for the suite's own modules.
 */
#include "ondemandlibrary.h"

#include <QCoreApplication>
#include <QLibrary>

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace platform {

void* OnDemandSymbol(const char* soname, const char* function)
{
    static std::mutex mutex;
    static std::map<std::string, void*> opened;
    std::lock_guard lock(mutex);
    auto it = opened.find(soname);
    if (it == opened.end()) {
        // RTLD_LOCAL keeps the library's symbols out of the global scope; they are reached through
        // this handle.
        void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            std::fprintf(stderr, "cannot load %s: %s\n", soname, ::dlerror());
        // A failed open is stored as null too, so it is reported once and not tried again.
        it = opened.emplace(soname, handle).first;
    }
    return it->second ? ::dlsym(it->second, function) : nullptr;
}

QFunctionPointer OwnModuleFunction(const QString& name, const QString& built, const char* function)
{
    QStringList places = {QCoreApplication::applicationDirPath() + QStringLiteral("/orvik_") + name};
    if (!built.isEmpty())
        places << built;
    for (const QString& place : places) {
        QLibrary library(place);
        if (const QFunctionPointer found = library.resolve(function))
            return found;
    }
    return nullptr;
}

} // namespace platform

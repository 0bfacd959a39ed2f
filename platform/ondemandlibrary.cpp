#include "ondemandlibrary.h"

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
        void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            std::fprintf(stderr, "cannot load %s: %s\n", soname, ::dlerror());
        it = opened.emplace(soname, handle).first;
    }
    return it->second ? ::dlsym(it->second, function) : nullptr;
}

} // namespace platform

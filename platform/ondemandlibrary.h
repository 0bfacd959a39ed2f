#pragma once
// A shared library opened at the first call of one of its functions, not at start-up: a program
// that may never transfer a file or unpack a package starts without that library and everything
// it pulls in. The forwarding functions are defined in place of the library's own (the linker
// takes ours); each looks its target up once.
#include <QString>

namespace platform {

// A function of one of our own modules (liborvik_NAME.so): beside the program, else at built,
// where the build made it (empty: nowhere else). Null when neither has it. The module stays
// loaded once opened.
QFunctionPointer OwnModuleFunction(const QString& name, const QString& built, const char* function);

// The function of that name in the library of that soname, or null when the library or the
// function is missing (then the forwarder reports the failure its caller already handles). The
// library stays loaded once opened.
void* OnDemandSymbol(const char* soname, const char* function);

} // namespace platform

// Defines NAME(PARAMS) forwarding ARGS to the library's own NAME, found once; FAIL is returned
// when it is missing (empty for a function returning nothing).
#define ORVIK_ON_DEMAND(soname, ret, name, params, args, fail)                                     \
    extern "C" ret name params                                                                      \
    {                                                                                               \
        static const auto target = reinterpret_cast<decltype(&name)>(platform::OnDemandSymbol(soname, #name)); \
        if (target)                                                                                 \
            return target args;                                                                     \
        return fail;                                                                                \
    }

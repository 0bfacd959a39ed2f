#include "fontwarmup.h"

#include <fontconfig/fontconfig.h>

namespace platform {

// The configuration read here is the process's current one, which Qt's font database then
// uses; fontconfig sets it up once even when two threads ask.
FontConfigWarmup::FontConfigWarmup() : m_thread([] { FcInit(); }) {}

FontConfigWarmup::~FontConfigWarmup()
{
    finish();
}

void FontConfigWarmup::finish()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace platform

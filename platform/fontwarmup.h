#pragma once
// Reading the system's font configuration takes several milliseconds, and the first text a
// window draws waits for it. A program that shows text at once starts that reading on a thread
// of its own before it makes the application object, which takes longer still.
#include <thread>

namespace platform {

class FontConfigWarmup {
public:
    FontConfigWarmup();
    // Waits for the reading; call it once the application object exists, before the first text.
    ~FontConfigWarmup();
    void finish();

    FontConfigWarmup(const FontConfigWarmup&) = delete;
    FontConfigWarmup& operator=(const FontConfigWarmup&) = delete;

private:
    std::thread m_thread;
};

} // namespace platform

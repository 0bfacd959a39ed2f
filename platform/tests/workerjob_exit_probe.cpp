// Started by the worker-job tests: leaves jobs running when the application object goes away
// and reports what became of them after it has.
#include "workerjob.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

std::atomic<bool> g_loopingStopped{false};
std::atomic<int> g_blockedResult{-1}; // -1: still blocked, else what Synchronize returned
std::atomic<int> g_handlers{0};

// Calls into the UI thread again and again until told to stop.
class LoopingJob : public platform::WorkerJob {
protected:
    void Execute() override
    {
        while (!stopRequested()) {
            Synchronize([] {});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        g_loopingStopped = true;
    }
    void OnTerminate() override { ++g_handlers; }
};

// Calls Synchronize once the UI thread has left its event loop, so nobody serves it.
class BlockedJob : public platform::WorkerJob {
protected:
    void Execute() override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        g_blockedResult = Synchronize([] { ++g_handlers; }) ? 1 : 0;
    }
    void OnTerminate() override { ++g_handlers; }
};

} // namespace

int main(int argc, char** argv)
{
    {
        QCoreApplication app(argc, argv);
        (new LoopingJob)->start();
        auto* blocked = new BlockedJob;
        blocked->setFreeOnTerminate(true);
        blocked->start();
        QTimer::singleShot(100, &app, &QCoreApplication::quit);
        app.exec();
        // The event loop is over; the blocked job now waits for a UI thread that never serves.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    std::printf("looping=%s blocked=%s handlers=%d\n", g_loopingStopped ? "stopped" : "running",
                g_blockedResult < 0 ? "stuck" : (g_blockedResult ? "released:1" : "released:0"),
                g_handlers.load());
    return 0;
}

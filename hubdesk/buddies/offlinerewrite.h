#pragma once
// Contact files a fresh load found still saying online=1 (the last session ended without
// signing off): the list has these buddies offline at once, and their files are set to
// online=0 here. A few are written before the load returns; the rest on a thread of their own,
// so a sign-on with thousands of such files does not wait for them. Every file is replaced
// whole (IniFile), so one cut off midway is the old or the new file; what is not yet written
// when the program ends still says online=1 and is done again at the next sign-on.
#include <QSet>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace hubdesk {

class OfflineRewrite {
public:
    // How many files are written before the load returns: a handful costs sign-on little
    // (each replacement is flushed to disk) and leaves the usual short list done at once.
    static constexpr int InLine = 8;

    OfflineRewrite() = default;
    // Stops after the file being written, if any.
    ~OfflineRewrite();
    OfflineRewrite(const OfflineRewrite&) = delete;
    OfflineRewrite& operator=(const OfflineRewrite&) = delete;

    // Sets online=0 in each file: the first InLine now, the rest in the background.
    void rewrite(const QStringList& paths);
    // Before the session writes a file's online key or removes the file: the background
    // leaves it alone from now on (waiting for it if it is being written).
    void claim(const QString& path);
    // Waits at most ms for the background to finish; true when nothing is left.
    bool wait(int ms);
    int pending() const;

private:
    struct Shared {
        mutable std::mutex mutex;
        std::condition_variable idle;
        std::deque<QString> queue;
        QSet<QString> queued; // keys of the queued paths not claimed
        bool running = false;
        bool stop = false;
    };
    static void run(std::shared_ptr<Shared> shared);
    static void writeOffline(const QString& path);
    static QString key(const QString& path);
    void join();

    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::thread m_thread;
};

} // namespace hubdesk

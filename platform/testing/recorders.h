#pragma once
// Recorders for tests: while one lives, the seam it stands in for does nothing real and
// records what the program asked for.
#include "clock.h"
#include "programrunner.h"
#include "shellopen.h"
#include "sound.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <ostream>

namespace platform {

// Every program start: the resolved program and its arguments. Nothing is really started.
class ProgramRecorder {
public:
    struct Start {
        QString program;   // as StartProgram resolved it (".exe" dropped, folder added)
        QStringList arguments;
        bool operator==(const Start&) const = default;
    };

    explicit ProgramRecorder(bool result = true);
    ~ProgramRecorder();
    ProgramRecorder(const ProgramRecorder&) = delete;
    ProgramRecorder& operator=(const ProgramRecorder&) = delete;

    // What each start answers from now on.
    void setResult(bool result) { m_result = result; }
    const QList<Start>& starts() const { return m_starts; }
    // The file names of the programs started (no folder), for short checks.
    QStringList programNames() const;
    void clear() { m_starts.clear(); }

private:
    QList<Start> m_starts;
    bool m_result;
    ProgramStarter m_previous;
};

// Every URL or path opened. Refused URLs never arrive here. Openers run on worker threads, several
// at once: the lists are filled under a lock, and are read once the openers are done.
class ShellRecorder {
public:
    explicit ShellRecorder(bool result = true);
    ~ShellRecorder();
    ShellRecorder(const ShellRecorder&) = delete;
    ShellRecorder& operator=(const ShellRecorder&) = delete;

    void setResult(bool result) { m_result = result; }
    const QStringList& urls() const { return m_urls; }
    const QStringList& paths() const { return m_paths; }
    // URLs and paths in the order opened.
    const QStringList& opened() const { return m_opened; }
    void clear();

private:
    QStringList m_urls;
    QStringList m_paths;
    QStringList m_opened;
    bool m_result;
    QMutex m_lock;
    ShellOpener m_previous;
};

// Every wav requested, with its no-stop flag. Nothing is heard.
class SoundRecorder {
public:
    struct Play {
        QString path;
        bool noStop;
        bool operator==(const Play&) const = default;
    };

    SoundRecorder();
    ~SoundRecorder();
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    const QList<Play>& played() const { return m_played; }
    QStringList paths() const;
    // The looping requests in order: "loop <path>" and "stop".
    const QStringList& loops() const { return m_loops; }
    void clear()
    {
        m_played.clear();
        m_loops.clear();
    }

private:
    QList<Play> m_played;
    QStringList m_loops;
    SoundPlayer m_previous;
    LoopPlayer m_previousLoop;
};

// The time seen through clock.h, set and moved by the test. Starts at the given moment (or
// the real time now) with the tick count at a fixed value.
class FakeClock {
public:
    explicit FakeClock(const QDateTime& start = QDateTime::currentDateTime(), qint64 ticks = 1000000);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void setNow(const QDateTime& now) { m_now = now; }
    void setTicks(qint64 ticks) { m_ticks = ticks; }
    // Moves both the date and the tick count forward.
    void advance(qint64 ms);
    QDateTime now() const { return m_now; }
    qint64 ticks() const { return m_ticks; }

private:
    QDateTime m_now;
    qint64 m_ticks;
    ClockSource m_previous;
};

} // namespace platform

// Readable test output.
void PrintTo(const platform::ProgramRecorder::Start& start, std::ostream* os);
void PrintTo(const platform::SoundRecorder::Play& play, std::ostream* os);

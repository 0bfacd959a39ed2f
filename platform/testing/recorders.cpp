/*
 * Swaps the hooks for programs, shell opening, sound and time for lambdas that record or answer
 * from members, and puts the earlier hooks back on destruction. The lambdas hold this, so a
 * recorder must outlive the calls it receives. Two recorders of one kind must end in reverse order
 * of their making, or the hook of a dead one is put back.
 */
#include "recorders.h"

#include <QFileInfo>

namespace platform {

ProgramRecorder::ProgramRecorder(bool result)
    : m_result(result)
{
    m_previous = SetProgramStarter([this](const QString& program, const QStringList& arguments) {
        m_starts.append(Start{program, arguments});
        return m_result;
    });
}

ProgramRecorder::~ProgramRecorder()
{
    SetProgramStarter(std::move(m_previous));
}

QStringList ProgramRecorder::programNames() const
{
    QStringList names;
    for (const Start& s : m_starts)
        names << QFileInfo(s.program).fileName();
    return names;
}

ShellRecorder::ShellRecorder(bool result)
    : m_result(result)
{
    m_previous = SetShellOpener([this](const QString& target, bool isUrl) {
        // One lock covers both appends, so opened() keeps the same order as the separate lists.
        const QMutexLocker locked(&m_lock);
        (isUrl ? m_urls : m_paths).append(target);
        m_opened.append(target);
        return m_result;
    });
}

ShellRecorder::~ShellRecorder()
{
    SetShellOpener(std::move(m_previous));
}

void ShellRecorder::clear()
{
    const QMutexLocker locked(&m_lock);
    m_urls.clear();
    m_paths.clear();
    m_opened.clear();
}

SoundRecorder::SoundRecorder()
{
    m_previous = SetSoundPlayer([this](const QString& path, bool noStop) {
        m_played.append(Play{path, noStop});
    });
    m_previousLoop = SetLoopPlayer([this](const QString& path) {
        // An empty path is the request to stop: a.wav and then an empty path record "loop a.wav"
        // and "stop".
        m_loops.append(path.isEmpty() ? QStringLiteral("stop") : QStringLiteral("loop ") + path);
    });
}

SoundRecorder::~SoundRecorder()
{
    SetSoundPlayer(std::move(m_previous));
    SetLoopPlayer(std::move(m_previousLoop));
}

QStringList SoundRecorder::paths() const
{
    QStringList result;
    for (const Play& p : m_played)
        result << p.path;
    return result;
}

FakeClock::FakeClock(const QDateTime& start, qint64 ticks)
    : m_now(start)
    , m_ticks(ticks)
{
    // Both lambdas read the members at each call, so setNow, setTicks and advance show at the next
    // look.
    m_previous = SetClockSource(ClockSource{[this] { return m_now; }, [this] { return m_ticks; }});
}

FakeClock::~FakeClock()
{
    SetClockSource(std::move(m_previous));
}

void FakeClock::advance(qint64 ms)
{
    // From 12:00:00 and 1000000 ticks, advance(1500) gives 12:00:01.500 and 1001500.
    m_now = m_now.addMSecs(ms);
    m_ticks += ms;
}

} // namespace platform

void PrintTo(const platform::ProgramRecorder::Start& start, std::ostream* os)
{
    *os << '"' << start.program.toStdString() << '"';
    // Brackets keep empty arguments and those with spaces apart.
    for (const QString& a : start.arguments)
        *os << " [" << a.toStdString() << ']';
}

void PrintTo(const platform::SoundRecorder::Play& play, std::ostream* os)
{
    *os << '"' << play.path.toStdString() << '"' << (play.noStop ? " no-stop" : "");
}

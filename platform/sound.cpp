/*
 * Plays wav files through an output module loaded on demand, with one slot for single sounds and a
 * separate one for a loop. A request goes to an installed replacement player if there is one;
 * otherwise the wav header is read for validity and, for single sounds, for the duration. That
 * duration sets an end tick, and the clock, not the output, then decides whether a sound still
 * counts as playing. Effects are created and dropped on the application's thread.
 */
#include "sound.h"

#include "clock.h"
#include "ondemandlibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtEndian>

namespace platform {

namespace {
SoundPlayer& player()
{
    static SoundPlayer p;
    return p;
}

struct Playing {
    QString path;
    qint64 endTick = 0;
    QPointer<QObject> effect; // a QSoundEffect of the sound module
};

Playing& playing()
{
    static Playing p;
    return p;
}

bool stillPlaying()
{
    return !playing().path.isEmpty() && TickCount() < playing().endTick;
}

void stopCurrent()
{
    // The effect is known here only as a QObject, so stop is called by name. The QPointer is null
    // once the effect has been deleted elsewhere.
    if (playing().effect) {
        QMetaObject::invokeMethod(playing().effect, "stop");
        playing().effect->deleteLater();
    }
    playing() = Playing{};
}

using StartSound = QObject* (*)(const QString& absolutePath);

SoundOutputWatcher& outputWatcher()
{
    static SoundOutputWatcher w;
    return w;
}

struct SoundModule {
    StartSound once = nullptr;
    StartSound looping = nullptr;
};

// The sound module, loaded at the first sound: beside the program, else where the build made
// it. Empty when there is none (then nothing is heard, as without a device).
const SoundModule& soundModule()
{
    // The static runs the lookup once, so a failed lookup is remembered too and not tried again.
    static const SoundModule module = [] {
#ifdef ORVIK_SOUND_MODULE_BUILT
        const QString built = QStringLiteral(ORVIK_SOUND_MODULE_BUILT);
#else
        const QString built;
#endif
        const auto find = [&](const char* function) {
            return reinterpret_cast<StartSound>(OwnModuleFunction(QStringLiteral("sound"), built, function));
        };
        return SoundModule{find("orvik_start_sound"), find("orvik_start_looping_sound")};
    }();
    return module;
}

void startEffect(const QString& path, qint64 durationMs)
{
    stopCurrent();
    // Path and end tick are recorded before the module is asked for, so the no-stop rule and
    // PlayingSound work even where nothing can be heard.
    playing().path = path;
    playing().endTick = TickCount() + durationMs;
    const StartSound start = soundModule().once;
    if (!start)
        return;
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    QObject* effect = start(absolutePath);
    if (outputWatcher())
        outputWatcher()(absolutePath, effect);
    if (!effect)
        return;
    // Without a device the effect never reports its end, so it goes after its duration.
    QTimer::singleShot(durationMs + 500, effect, [effect] {
        // Only this effect's own entry is cleared; a newer sound may hold the slot by now. As the
        // timer's context is the effect, the timer is dropped if the effect is deleted first.
        if (playing().effect == effect)
            playing().effect = nullptr;
        effect->deleteLater();
    });
    playing().effect = effect;
}
} // namespace

// Walks the RIFF chunks until "data" and divides its length by the byte rate from "fmt ", which
// must come first. At 176400 bytes per second, 88200 bytes of data give 500 ms; fractions of a
// millisecond are cut off.
qint64 WavDurationMs(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return -1;
    quint32 byteRate = 0;
    const qint64 fileSize = file.size();
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            return -1;
        const quint32 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        const qint64 bodyStart = file.pos();
        if (chunk.startsWith("fmt ")) {
            const QByteArray fmt = file.read(16);
            if (fmt.size() < 16)
                return -1;
            // The byte rate follows the format tag, the channel count and the sample rate, 2 + 2 +
            // 4 bytes into the chunk.
            byteRate = qFromLittleEndian<quint32>(fmt.constData() + 8);
        } else if (chunk.startsWith("data")) {
            if (byteRate == 0)
                return -1;
            // A streamed file may state a size past its end; what is there is what plays.
            const qint64 available = qMin<qint64>(size, fileSize - bodyStart);
            return available * 1000 / byteRate;
        }
        // Chunks are padded to an even length that the stated size leaves out: a body at 20 of
        // size 5 is followed by the next chunk at 26. The sum is 64-bit, so a large size does not
        // wrap.
        if (!file.seek(bodyStart + size + (size & 1)))
            return -1;
    }
    return -1;
}

QString PlayingSound()
{
    return stillPlaying() ? playing().path : QString();
}

void PlayWav(const QString& path, bool noStop)
{
    if (player()) {
        player()(path, noStop);
        return;
    }
    if (noStop && stillPlaying())
        return;
    const qint64 duration = WavDurationMs(path);
    if (duration < 0)
        return; // missing or no wav: silence, and what plays goes on
    if (!QCoreApplication::instance())
        return;
    // The queued call runs the whole function again on the application's thread, so the no-stop
    // rule is applied to what is playing by then.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        QMetaObject::invokeMethod(QCoreApplication::instance(),
                                  [path, noStop] { PlayWav(path, noStop); }, Qt::QueuedConnection);
        return;
    }
    startEffect(path, duration);
}

namespace {
LoopPlayer& loopPlayer()
{
    static LoopPlayer p;
    return p;
}

QPointer<QObject>& loopEffect()
{
    static QPointer<QObject> effect; // a looping QSoundEffect of the sound module
    return effect;
}
} // namespace

void StopLoopingWav()
{
    if (loopPlayer()) {
        loopPlayer()(QString());
        return;
    }
    if (QObject* effect = loopEffect()) {
        QMetaObject::invokeMethod(effect, "stop");
        effect->deleteLater();
    }
    // deleteLater leaves the object alive until the event loop runs, so the pointer is cleared by
    // hand.
    loopEffect() = nullptr;
}

void PlayWavLooping(const QString& path)
{
    if (loopPlayer()) {
        loopPlayer()(path);
        return;
    }
    // A loop request from another thread is dropped, not queued as in PlayWav.
    if (!QCoreApplication::instance()
        || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    // The old loop stops before the new file is checked, so a missing file ends in silence;
    // PlayWav checks first and leaves the current sound alone.
    StopLoopingWav();
    if (WavDurationMs(path) < 0)
        return;
    if (const StartSound start = soundModule().looping)
        loopEffect() = start(QFileInfo(path).absoluteFilePath());
}

LoopPlayer SetLoopPlayer(LoopPlayer p)
{
    LoopPlayer previous = std::move(loopPlayer());
    loopPlayer() = std::move(p);
    return previous;
}

SoundOutputWatcher SetSoundOutputWatcher(SoundOutputWatcher w)
{
    SoundOutputWatcher previous = std::move(outputWatcher());
    outputWatcher() = std::move(w);
    return previous;
}

SoundPlayer SetSoundPlayer(SoundPlayer p)
{
    SoundPlayer previous = std::move(player());
    player() = std::move(p);
    return previous;
}

} // namespace platform

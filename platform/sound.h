#pragma once
// Playing wav files.
#include <QString>
#include <functional>

class QObject;

namespace platform {

// Plays the file asynchronously. With noStop a request while a sound plays is dropped;
// otherwise the new sound replaces the one playing. A missing or unreadable file plays nothing;
// without an audio device nothing is heard and nothing waits.
void PlayWav(const QString& path, bool noStop);

// How long a wav file plays, from its header; -1 when it is no readable wav file.
qint64 WavDurationMs(const QString& path);

// The sound the player holds as playing (by its duration, as no device reports the end
// reliably), or empty text. For tests of the no-stop rule.
QString PlayingSound();

// The seam: while installed, every request goes to it instead (before the no-stop rule).
using SoundPlayer = std::function<void(const QString& path, bool noStop)>;
SoundPlayer SetSoundPlayer(SoundPlayer player);

// The seam behind the no-stop rule, for tests of the sound output itself: while installed it
// is told of every sound handed to the output (the module loaded at the first sound), with its
// absolute path and the effect the output made of it, null where the machine has no audio
// output. It only watches; the sound plays as ever.
using SoundOutputWatcher = std::function<void(const QString& absolutePath, QObject* effect)>;
SoundOutputWatcher SetSoundOutputWatcher(SoundOutputWatcher watcher);

// Plays the file over and over until StopLoopingWav; a new loop replaces the one playing. It
// runs beside the sounds of PlayWav. A missing or unreadable file plays nothing.
void PlayWavLooping(const QString& path);
void StopLoopingWav();

// The seam for loops: while installed, a loop request goes to it with the file's path, and a
// stop with empty text.
using LoopPlayer = std::function<void(const QString& path)>;
LoopPlayer SetLoopPlayer(LoopPlayer player);

} // namespace platform

// The sound output, kept out of the programs: Qt Multimedia and the audio libraries under it
// load with this module at the first sound, not at start-up (sound.cpp loads it).
#include <QCoreApplication>
#include <QSoundEffect>
#include <QString>
#include <QUrl>

namespace {
QObject* startSound(const QString& absolutePath, int loops)
{
    if (!QCoreApplication::instance())
        return nullptr;
    auto* effect = new QSoundEffect(QCoreApplication::instance());
    effect->setSource(QUrl::fromLocalFile(absolutePath));
    effect->setLoopCount(loops);
    effect->play();
    return effect;
}
} // namespace

// Starts the wav file at absolutePath playing once; the effect belongs to the application
// object and answers the stop() slot. Null without an application object.
extern "C" Q_DECL_EXPORT QObject* orvik_start_sound(const QString& absolutePath)
{
    return startSound(absolutePath, 1);
}

// The same, playing over and over until stopped.
extern "C" Q_DECL_EXPORT QObject* orvik_start_looping_sound(const QString& absolutePath)
{
    return startSound(absolutePath, QSoundEffect::Infinite);
}

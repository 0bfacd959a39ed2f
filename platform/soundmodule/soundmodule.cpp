// The sound output, kept out of the programs: Qt Multimedia and the audio libraries under it
// load with this module at the first sound, not at start-up (sound.cpp loads it).
#include <QCoreApplication>
#include <QSoundEffect>
#include <QString>
#include <QUrl>

// Starts the wav file at absolutePath playing; the effect belongs to the application object
// and answers the stop() slot. Null without an application object.
extern "C" Q_DECL_EXPORT QObject* orvik_start_sound(const QString& absolutePath)
{
    if (!QCoreApplication::instance())
        return nullptr;
    auto* effect = new QSoundEffect(QCoreApplication::instance());
    effect->setSource(QUrl::fromLocalFile(absolutePath));
    effect->play();
    return effect;
}

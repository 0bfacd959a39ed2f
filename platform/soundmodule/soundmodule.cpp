// The sound output, kept out of the programs: Qt Multimedia and the audio libraries under it
// load with this module at the first sound, not at start-up (sound.cpp loads it).
#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QString>
#include <QUrl>

namespace {
// Qt Multimedia writes its complaints about a missing sound server or device to the terminal
// while it looks the devices up; a machine without one is silent, and says nothing about it.
QtMessageHandler previousHandler = nullptr;

void dropDuringProbe(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg && previousHandler)
        previousHandler(type, context, message);
}

// Whether there is an audio output at all, looked up once.
bool haveAudioOutput()
{
    static const bool have = [] {
        previousHandler = qInstallMessageHandler(dropDuringProbe);
        const bool any = !QMediaDevices::audioOutputs().isEmpty();
        qInstallMessageHandler(previousHandler);
        return any;
    }();
    return have;
}

QObject* startSound(const QString& absolutePath, int loops)
{
    if (!QCoreApplication::instance() || !haveAudioOutput())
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

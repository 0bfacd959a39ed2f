#include "sound.h"

#include "printers.h"
#include "recorders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace platform;

namespace {
// An 8 kHz, 8-bit mono wav of the given length. statedBytes overrides the data size written
// in the header (a streamed file may claim more than it holds).
QByteArray wav(int ms, qint64 statedBytes = -1, bool extraChunk = false)
{
    const int bytes = 8 * ms;
    auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    auto le16 = [](quint16 v) {
        QByteArray b(2, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    QByteArray fmt = le16(1) + le16(1) + le32(8000) + le32(8000) + le16(1) + le16(8);
    QByteArray body = "WAVE" + QByteArray("fmt ") + le32(16) + fmt;
    if (extraChunk)
        body += "LIST" + le32(3) + "abc" + '\0'; // odd size: padded
    body += "data" + le32(quint32(statedBytes < 0 ? bytes : statedBytes)) + QByteArray(bytes, char(0x80));
    return "RIFF" + le32(quint32(body.size())) + body;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return f.fileName();
}
} // namespace

TEST(Sound, DurationComesFromTheHeader)
{
    QTemporaryDir dir;
    EXPECT_EQ(WavDurationMs(writeFile(dir, "a.wav", wav(500))), 500);
    EXPECT_EQ(WavDurationMs(writeFile(dir, "b.wav", wav(250, -1, true))), 250);
    EXPECT_EQ(WavDurationMs(writeFile(dir, "c.wav", wav(100, 0x7fffffff))), 100);
    EXPECT_EQ(WavDurationMs(writeFile(dir, "d.wav", "not a wav file at all")), -1);
    EXPECT_EQ(WavDurationMs(writeFile(dir, "e.wav", wav(100).left(30))), -1);
    EXPECT_EQ(WavDurationMs(dir.filePath("missing.wav")), -1);
}

// The real player, with the clock moved by the test: nothing is awaited, whatever the device.
TEST(Sound, NoStopDropsARequestWhileASoundPlays)
{
    QTemporaryDir dir;
    const QString a = writeFile(dir, "a.wav", wav(500));
    const QString b = writeFile(dir, "b.wav", wav(300));
    const QString c = writeFile(dir, "c.wav", wav(300));
    FakeClock clock;
    QElapsedTimer t;
    t.start();

    PlayWav(a, false);
    EXPECT_EQ(PlayingSound(), a);
    PlayWav(b, true); // dropped: a plays
    EXPECT_EQ(PlayingSound(), a);
    PlayWav(dir.filePath("missing.wav"), false); // plays nothing, stops nothing
    EXPECT_EQ(PlayingSound(), a);
    PlayWav(c, false); // without no-stop the new sound takes over
    EXPECT_EQ(PlayingSound(), c);
    clock.advance(299);
    PlayWav(b, true);
    EXPECT_EQ(PlayingSound(), c);
    clock.advance(2);
    EXPECT_EQ(PlayingSound(), QString());
    PlayWav(b, true); // nothing plays: no-stop plays it
    EXPECT_EQ(PlayingSound(), b);
    EXPECT_LT(t.elapsed(), 2000) << "playing waited for the device";
    clock.advance(1000);
}

TEST(Sound, RecorderHearsEveryRequest)
{
    SoundRecorder recorder;
    PlayWav("/x/assets/sounds/filein.wav", false);
    PlayWav("/x/assets/sounds/mail.wav", true);
    PlayWav("/x/assets/sounds/mail.wav", true); // the seam takes it before the no-stop rule
    EXPECT_EQ(recorder.played(), (QList<SoundRecorder::Play>{{"/x/assets/sounds/filein.wav", false},
                                                             {"/x/assets/sounds/mail.wav", true},
                                                             {"/x/assets/sounds/mail.wav", true}}));
}

// A program linked with the platform layer starts without the sound output; the first sound
// loads it, and the sound then plays through it: the output takes that sound (the one asked
// for while it plays is dropped), and where the machine has an audio output it makes an effect
// of that file.
TEST(Sound, TheSoundOutputLoadsAtTheFirstSoundOnly)
{
    QProcess ldd;
    ldd.start("ldd", {QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QByteArray needed = ldd.readAllStandardOutput();
    ASSERT_TRUE(needed.contains("libQt6Core")) << needed.constData();
    EXPECT_FALSE(needed.contains("Multimedia")) << needed.constData();

    QTemporaryDir dir;
    FakeClock clock;
    // Whether or not this machine has a sound server and a device, the terminal hears nothing
    // of the audio libraries: a machine without them is silent.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { logged << message; });
    QStringList taken;
    QList<QUrl> effectSources; // an empty URL for no effect: no device
    const SoundOutputWatcher watcher = SetSoundOutputWatcher([&](const QString& path, QObject* effect) {
        taken << path;
        effectSources << (effect ? effect->property("source").toUrl() : QUrl());
    });
    const QString first = writeFile(dir, "a.wav", wav(200));
    PlayWav(first, false);
    PlayWav(writeFile(dir, "b.wav", wav(200)), true);
    SetSoundOutputWatcher(watcher);
    EXPECT_EQ(taken, QStringList{QFileInfo(first).absoluteFilePath()});
    // Until every effect made has loaded its file and so started (or failed to start) playing.
    const auto loading = [] {
        for (QObject* child : QCoreApplication::instance()->children())
            if (qstrcmp(child->metaObject()->className(), "QSoundEffect") == 0
                && child->property("status").toInt() <= 1) // Null or Loading
                return true;
        return false;
    };
    QElapsedTimer waited;
    waited.start();
    while (loading() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(logged.isEmpty()) << logged.join(u'\n').toStdString();
    QFile maps("/proc/self/maps");
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_TRUE(maps.readAll().contains("libQt6Multimedia"));
    if (!effectSources.isEmpty() && !effectSources.first().isEmpty()) {
        EXPECT_EQ(effectSources.first(), QUrl::fromLocalFile(taken.first()));
    }
    clock.advance(1000);
}

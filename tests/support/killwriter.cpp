#include "killwriter.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>

namespace testsupport {

namespace {
const char* const ReadyLine = "killwriter: first save done";
// How long a writer may take to start and make its first save.
constexpr int StartBoundMs = 30000;
} // namespace

int RunKillWriter(const std::function<bool(int n)>& save)
{
    for (int n = 0; n < KillWriterMaxSaves; ++n) {
        if (!save(n)) {
            std::fprintf(stderr, "killwriter: save %d failed\n", n);
            return 1;
        }
        if (n == 0) {
            std::printf("%s\n", ReadyLine);
            std::fflush(stdout);
        }
    }
    return 0;
}

QString KillWriterRuns(const QString& program, const QStringList& arguments, int runs,
                       const std::function<QString()>& check)
{
    for (int run = 0; run < runs; ++run) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        writer.start(program, arguments);
        const auto fail = [&](const QString& what) {
            writer.kill();
            writer.waitForFinished(StartBoundMs);
            return QStringLiteral("run %1: %2 (%3)").arg(run).arg(what, QString::fromLocal8Bit(writer.readAllStandardError()));
        };
        if (!writer.waitForStarted(StartBoundMs))
            return fail(QStringLiteral("the writer did not start"));
        // Wait for the state, not for a time: the first save is done.
        QByteArray said;
        while (!(said += writer.readAllStandardOutput()).contains(ReadyLine)) {
            if (writer.state() != QProcess::Running || !writer.waitForReadyRead(StartBoundMs))
                return fail(QStringLiteral("the writer ended or made no first save"));
        }
        QThread::usleep(QRandomGenerator::global()->bounded(KillWriterMaxDelayMs * 1000));
        if (writer.state() != QProcess::Running)
            return fail(QStringLiteral("the writer ended before it was killed"));
        writer.kill();
        writer.waitForFinished(StartBoundMs);
        const QString wrong = check();
        if (!wrong.isEmpty())
            return QStringLiteral("run %1: %2").arg(run).arg(wrong);
    }
    return {};
}

} // namespace testsupport

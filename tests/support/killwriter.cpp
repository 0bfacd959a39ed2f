/*
 * Holds both sides of a kill test, joined by the writer's standard output: the writer announces
 * its first saves there, and the test waits for such a line before it kills the process. A whole
 * save comes first and gives the folder listing that the last one is compared with. In between,
 * each kill is followed by a check of the file, and the versions found are recorded until both
 * have turned up.
 */
#include "killwriter.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace testsupport {

namespace {
const char* const SavedLine = "killwriter: saved ";
// How long a writer may take to start and make a save.
constexpr int StartBoundMs = 30000;

QString describe(int version)
{
    return version == 0 ? QStringLiteral("the old version (save 0's)") : QStringLiteral("the new version (save 1's)");
}

QSet<QString> folderEntries(const QString& file)
{
    const QStringList names = QFileInfo(file).absoluteDir().entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return QSet<QString>(names.cbegin(), names.cend());
}

// Runs the writer for exactly one save, to its end.
QString saveOnce(const KillWriterTest& test)
{
    QProcess writer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KILLWRITER_SAVES"), QStringLiteral("1"));
    writer.setProcessEnvironment(env);
    writer.start(test.program, test.arguments);
    // waitForFinished also returns false when the program could not be started, so that case ends
    // here too.
    if (!writer.waitForFinished(StartBoundMs) || writer.exitStatus() != QProcess::NormalExit || writer.exitCode() != 0)
        return QStringLiteral("a whole save failed (%1)").arg(QString::fromLocal8Bit(writer.readAllStandardError()));
    const KillWriterFile found = test.check();
    if (!found.wrong.isEmpty())
        return QStringLiteral("after a whole save: ") + found.wrong;
    return {};
}
} // namespace

int RunKillWriter(const std::function<bool(int n)>& save)
{
    int saves = KillWriterMaxSaves;
    // saveOnce sets this to 1 for its writer, while the writers to be killed get no count from the
    // test. Text that is not a number gives 0, so no save is made.
    if (const char* count = std::getenv("KILLWRITER_SAVES"))
        saves = std::atoi(count);
    for (int n = 0; n < saves; ++n) {
        if (!save(n)) {
            std::fprintf(stderr, "killwriter: save %d failed\n", n);
            return 1;
        }
        if (n < KillWriterAnnouncedSaves) {
            std::printf("%s%d\n", SavedLine, n);
            // Output to a pipe is buffered in blocks; without the flush the line would stay in the
            // writer while the test waits for it.
            std::fflush(stdout);
        }
    }
    return 0;
}

QString KillWriterRuns(const KillWriterTest& test)
{
    if (const QString wrong = saveOnce(test); !wrong.isEmpty())
        return wrong;
    // Taken after a whole save, so the saved file and whatever else a finished save leaves belong
    // to the standard.
    const QSet<QString> standard = folderEntries(test.file);

    bool seen[2] = {false, false};
    int run = 0;
    // With the defaults, 20 kills are enough if both versions were seen by then; otherwise the
    // loop goes on until they are, or until 200.
    for (; run < test.maxKills && (run < test.minKills || !seen[0] || !seen[1]); ++run) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        writer.start(test.program, test.arguments);
        // Ends the writer before reading its errors, so the text is complete and no process
        // outlives a failed run.
        const auto fail = [&](const QString& what) {
            writer.kill();
            writer.waitForFinished(StartBoundMs);
            return QStringLiteral("run %1: %2 (%3)").arg(run).arg(what, QString::fromLocal8Bit(writer.readAllStandardError()));
        };
        if (!writer.waitForStarted(StartBoundMs))
            return fail(QStringLiteral("the writer did not start"));
        // Wait for the state, not for a time: so many saves are done. Runs of either parity
        // catch either version on the disk even where a save takes longer than the delay.
        const QByteArray awaited = SavedLine + QByteArray::number(run % KillWriterAnnouncedSaves) + '\n';
        // Output can arrive in pieces, so it is collected until the whole line is there. Run 6,
        // for example, waits for save 6 % 4 = 2.
        QByteArray said;
        while (!(said += writer.readAllStandardOutput()).contains(awaited)) {
            if (writer.state() != QProcess::Running || !writer.waitForReadyRead(StartBoundMs))
                return fail(QStringLiteral("the writer ended or did not save"));
        }
        // The delay is drawn in microseconds, from 0 to just under 30 ms, so the kills land at
        // different points of a save.
        QThread::usleep(QRandomGenerator::global()->bounded(KillWriterMaxDelayMs * 1000));
        if (writer.state() != QProcess::Running)
            return fail(QStringLiteral("the writer ended before it was killed"));
        writer.kill();
        writer.waitForFinished(StartBoundMs);
        const KillWriterFile found = test.check();
        if (!found.wrong.isEmpty())
            return QStringLiteral("run %1: %2").arg(run).arg(found.wrong);
        if (found.version != 0 && found.version != 1)
            return QStringLiteral("run %1: the check named no version").arg(run);
        // The check above guarantees that the version is a valid index here.
        seen[found.version] = true;
    }
    for (int version = 0; version < 2; ++version)
        if (!seen[version])
            return QStringLiteral("%1 kills never found %2 in the file: the kills did not catch the saves at work")
                .arg(run)
                .arg(describe(version));

    if (const QString wrong = saveOnce(test); !wrong.isEmpty())
        return wrong;
    // Only names that are new since the standard count; sorting makes the message the same each
    // time, as a set has no fixed order.
    QStringList left = (folderEntries(test.file) - standard).values();
    left.sort();
    if (!left.isEmpty())
        return QStringLiteral("after the kills and a whole save, beside the file: ") + left.join(QStringLiteral(", "));
    return {};
}

} // namespace testsupport

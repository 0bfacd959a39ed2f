// The download job: progress in whole blocks on the UI thread, the three outcomes, the bound.
#include "downloadjob.h"
#include "loopback_helpers.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

using namespace platform;
using loopback::Pattern;

namespace {

// The HTTP server lives on the test's own thread, so its routes answer only while that thread runs
// its event loop, which happens in the waits of run().
class DownloadJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server.route("/file/<arg>", [](qint64 size) {
            return QHttpServerResponse("application/octet-stream", Pattern(size));
        });
        m_server.route("/missing", [] { return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound); });
        m_port = m_server.listen(QHostAddress::LocalHost);
        ASSERT_NE(m_port, 0);
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }

    // The outcome starts as Running, so a run whose OnDone was not called cannot be taken for one
    // that completed, failed or stopped.
    struct Ran {
        DownloadOutcome outcome = DownloadOutcome::Running;
        QList<qint64> steps;
        bool onUiThread = true;
        qint64 received = 0;
    };
    // Runs one job to its end and returns what its callbacks saw. A negative stopAfter means no
    // stop is asked for; otherwise the stop is requested from inside the first progress step that
    // reaches it.
    Ran run(const QString& path, qint64 maxBytes = 0, qint64 stopAfter = -1)
    {
        Ran ran;
        bool done = false;
        auto* job = new DownloadJob;
        job->Url = url(path);
        job->DestFile = target();
        job->MaxBytes = maxBytes;
        job->OnProgress = [&, job](qint64 received) {
            ran.steps << received;
            ran.onUiThread = ran.onUiThread && QThread::currentThread() == qApp->thread();
            if (stopAfter >= 0 && received >= stopAfter)
                job->requestStop();
        };
        // The job frees itself once it ends, so its results are copied out here, while the pointer
        // is certainly valid. Nothing after the wait may touch the job.
        job->OnDone = [&](DownloadJob* j) {
            ran.outcome = j->Outcome();
            ran.received = j->BytesReceived();
            done = true;
        };
        job->setFreeOnTerminate(true);
        job->start();
        // The wait keeps the event loop turning, which both serves the file and lets the callbacks
        // reach this thread.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
        return ran;
    }
    QString target() const { return m_dir.filePath("got.bin"); }

    QTemporaryDir m_dir;
    QHttpServer m_server;
    quint16 m_port = 0;
};

// Steps are running totals, not block sizes: 2500 bytes give 1024, 2048 and then the rest at 2500.
// 2048 ends on a block edge and gets no extra step, and an empty file reports none.
TEST_F(DownloadJobTest, ReportsEveryWholeBlockAndTheLastPart)
{
    const struct {
        qint64 size;
        QList<qint64> steps;
    } cases[] = {
        {2500, {1024, 2048, 2500}},
        {2048, {1024, 2048}},
        {10, {10}},
        {0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const Ran ran = run(QStringLiteral("/file/%1").arg(c.size));
        EXPECT_EQ(ran.outcome, DownloadOutcome::Complete);
        EXPECT_EQ(ran.steps, c.steps);
        EXPECT_TRUE(ran.onUiThread);
        QFile f(target());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), Pattern(c.size));
    }
}

TEST_F(DownloadJobTest, FailedAndStoppedDownloadsLeaveNoFile)
{
    const struct {
        const char* name;
        QString path;
        qint64 maxBytes;
        qint64 stopAfter;
        DownloadOutcome outcome;
    } cases[] = {
        {"error status", "/missing", 0, -1, DownloadOutcome::Failed},
        {"larger than the bound", "/file/300000", 200000, -1, DownloadOutcome::Failed},
        {"stopped after a step", "/file/300000", 0, 4096, DownloadOutcome::Stopped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With an old file in place, the check below proves that a failed or stopped run removes
        // it, not merely that nothing new was written.
        QFile old(target());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an old answer");
        old.close();
        const Ran ran = run(c.path, c.maxBytes, c.stopAfter);
        EXPECT_EQ(ran.outcome, c.outcome);
        EXPECT_FALSE(QFile::exists(target()));
        // Hidden files are listed too, so a leftover temporary file whose name starts with a dot
        // would show up.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        if (c.stopAfter >= 0) {
            // The stop is seen after the step that asked for it: no step follows.
            ASSERT_FALSE(ran.steps.isEmpty());
            EXPECT_EQ(ran.steps.last(), c.stopAfter);
        }
    }
}

TEST_F(DownloadJobTest, AJobWhoseOwnerIsGoneStopsWithoutCallingBack)
{
    auto* owner = new QObject;
    bool progressed = false;
    bool ended = false;
    // Neither callback may run here, so the guarded pointer turning null when the job deletes
    // itself is the one sign that it has ended.
    QPointer<DownloadJob> job = new DownloadJob;
    job->Url = url("/file/3000000");
    job->DestFile = target();
    job->OnProgress = [&](qint64) { progressed = true; };
    job->OnDone = [&](DownloadJob*) { ended = true; };
    job->bindTo(owner);
    job->setFreeOnTerminate(true);
    // The owner goes after bindTo but before start, so the job has lost it before the first byte
    // arrives.
    delete owner;
    job->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !job; }, 15000));
    EXPECT_FALSE(progressed);
    EXPECT_FALSE(ended);
    EXPECT_FALSE(QFile::exists(target()));
}

} // namespace

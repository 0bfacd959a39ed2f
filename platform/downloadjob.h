#pragma once
// The download job both the main client's download window and the updater use: one URL into
// one file on the job's own thread, the progress handed to the UI thread and waited for after
// every 1024 bytes, the stop request tested after each such step. Its result tells a complete
// download from a failed and from a stopped one; only a complete one leaves the file behind
// (the get-to-file writes it only for a whole, good answer).
#include "httpget.h"
#include "workerjob.h"

#include <QString>

#include <functional>

namespace platform {

enum class DownloadOutcome {
    Running,   // not ended yet
    Complete,  // the whole answer is in the destination file
    Failed,    // no connection, an error status, a broken transfer, an unwritable file, too big
    Stopped,   // requestStop() before the end; nothing is left behind
};

class DownloadJob : public WorkerJob {
    Q_OBJECT
public:
    static constexpr qint64 BlockSize = 1024;

    // Before start().
    QString Url;
    QString DestFile;
    qint64 TotalBytes = 0;   // expected size, for the caller's progress; not a bound
    QString UserAgent;
    // The download fails once more than this has arrived, or when it has not ended within
    // TotalTimeoutMs (0: the platform's default bounds, DefaultHttpBounds()).
    qint64 MaxBytes = 0;
    int TotalTimeoutMs = 0;
    int ConnectTimeoutMs = 30000;

    // Called on the UI thread while the job waits, with the bytes received so far: after every
    // whole block and once more for the last part block.
    std::function<void(qint64 received)> OnProgress;
    // The end-of-job handler, on the UI thread (skipped once the job's guard has ended).
    std::function<void(DownloadJob* job)> OnDone;

    // Final once the job has ended.
    DownloadOutcome Outcome() const { return m_outcome; }
    qint64 BytesReceived() const { return m_received; }
    const QString& Error() const { return m_error; }

protected:
    void Execute() override;
    void OnTerminate() override;

private:
    bool report(qint64 received);

    std::atomic<DownloadOutcome> m_outcome{DownloadOutcome::Running};
    std::atomic<qint64> m_received{0};
    QString m_error;
};

} // namespace platform

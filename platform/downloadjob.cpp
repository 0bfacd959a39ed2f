#include "downloadjob.h"

namespace platform {

bool DownloadJob::report(qint64 received)
{
    m_received = received;
    if (OnProgress && !Synchronize([this, received] { OnProgress(received); }))
        return false; // the window that waits for it is gone
    return !stopRequested();
}

void DownloadJob::Execute()
{
    qint64 reported = 0;
    HttpOptions options;
    options.connectTimeoutMs = ConnectTimeoutMs;
    options.userAgent = UserAgent;
    options.stop = &stopFlag();
    options.maxBytes = MaxBytes;
    options.totalTimeoutMs = TotalTimeoutMs;
    // libcurl hands over whatever the socket gave; the window sees it block by block.
    options.progress = [&](qint64 received, qint64) {
        while (received - reported >= BlockSize) {
            reported += BlockSize;
            if (!report(reported))
                return false;
        }
        return true;
    };
    StreamingDownload download(Url, DestFile, options);
    const HttpResult result = download.run();

    if (result.tooLarge) {
        m_error = result.error;
        m_outcome = DownloadOutcome::Failed;
        return;
    }
    if (result.cancelled || stopRequested()) {
        m_error = QStringLiteral("Download stopped");
        m_outcome = DownloadOutcome::Stopped;
        return;
    }
    if (!result.ok) {
        m_received = result.bytes;
        m_error = result.error;
        m_outcome = DownloadOutcome::Failed;
        return;
    }
    if (result.bytes > reported)
        report(result.bytes);
    m_received = result.bytes;
    // A stop that came with the last step is too late: the file is whole and stays.
    m_outcome = DownloadOutcome::Complete;
}

void DownloadJob::OnTerminate()
{
    if (OnDone)
        OnDone(this);
}

} // namespace platform

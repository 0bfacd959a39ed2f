#include "addressjob.h"

#include "agentsettings.h"
#include "httpget.h"

#include <QFile>

namespace traywatch {
namespace {

// Bounds of one request, so a dead host never keeps a check running for long.
constexpr int kConnectTimeoutMs = 15000;
constexpr int kTotalTimeoutMs = 30000;
// Enough of the reply for its first line.
constexpr qint64 kReplyReadLimit = 4096;

} // namespace

TGetIPThread::TGetIPThread(const QString& installFolder, const QString& serviceHost)
    : m_replyFile(InstallFile(installFolder, "address.inf"))
    , m_url(AddressRequestUrl(serviceHost))
{
}

void TGetIPThread::Execute()
{
    // Without an install folder there is no place for the reply, and no request is made.
    if (m_replyFile.isEmpty())
        return;
    QFile::remove(m_replyFile);
    if (!DownloadAddress(m_url, m_replyFile, &stopFlag()))
        return;
    QFile reply(m_replyFile);
    if (!reply.open(QIODevice::ReadOnly))
        return;
    m_address = AddressFromReply(reply.read(kReplyReadLimit));
}

bool DownloadAddress(const QString& url, const QString& file, const std::atomic<bool>* stop)
{
    QFile::remove(file);
    platform::HttpOptions options;
    options.connectTimeoutMs = kConnectTimeoutMs;
    options.totalTimeoutMs = kTotalTimeoutMs;
    options.stop = stop;
    // The download never answers from a cache and leaves a file only for a successful reply.
    const platform::HttpResult result = platform::DownloadToFile(url, file, options);
    return result.ok && QFile::exists(file);
}

} // namespace traywatch

/*
 * Downloads one http or https URL into a file, blocking the calling thread, so that the target
 * appears only after a complete answer with a 2xx status. run() deletes the old target, lets
 * libcurl's multi interface feed WriteBody(), which fills a temporary file in the same folder, and
 * finally renames that file into place. WriteBody() leaves its reason for stopping in a Transfer,
 * from which run() fills the HttpResult. cancel() may come from another thread; it shares a State
 * with run(), whose mutex guards the multi handle.
 */
#include "httpget.h"

#include "ansi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "curlglobal.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>

namespace platform {

void EnsureCurl()
{
    // Concurrent first callers wait here until the set-up has finished, so none of them goes on to
    // make a handle too early.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

// run() reads these once, before its transfer starts, so a change reaches only later downloads.
std::atomic<qint64> g_defaultMaxBytes{HttpBounds{}.maxBytes};
std::atomic<int> g_defaultTotalTimeoutMs{HttpBounds{}.totalTimeoutMs};

// Loopback never goes through a proxy, whatever the environment names; other hosts follow the
// user's proxy settings (http_proxy, no_proxy).
QByteArray NoProxyList()
{
    QByteArray list = qgetenv("no_proxy");
    if (list.isEmpty())
        list = qgetenv("NO_PROXY");
    if (!list.isEmpty())
        list += ',';
    list += "localhost,127.0.0.0/8,::1";
    return list;
}

// Handed to WriteBody() through CURLOPT_WRITEDATA. libcurl reports the same write error whenever a
// block is refused, so the three flags keep the actual reason for run().
struct Transfer {
    QFile* file = nullptr;
    CURL* easy = nullptr;
    const HttpOptions* options = nullptr;
    qint64 maxBytes = 0;
    qint64 received = 0;
    bool writeFailed = false;
    bool progressStopped = false;
    bool tooLarge = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const qint64 n = static_cast<qint64>(size * count);
    if (n == 0)
        return 0;
    // Counts what really arrives, since a server may announce no length. With a limit of 1000 and
    // 900 received, a block of 100 is written and one of 101 is refused whole.
    if (t->received + n > t->maxBytes) {
        t->tooLarge = true;
        return 0;
    }
    if (t->file->write(data, n) != n) {
        t->writeFailed = true;
        return 0; // libcurl ends the transfer with a write error
    }
    t->received += n;
    if (t->options->progress) {
        curl_off_t total = -1;
        if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) != CURLE_OK)
            total = -1;
        if (!t->options->progress(t->received, total < 0 ? -1 : static_cast<qint64>(total))) {
            t->progressStopped = true;
            return 0;
        }
    }
    return static_cast<size_t>(n);
}

} // namespace

HttpBounds DefaultHttpBounds()
{
    return {g_defaultMaxBytes.load(), g_defaultTotalTimeoutMs.load()};
}

HttpBounds SetDefaultHttpBounds(const HttpBounds& bounds)
{
    const HttpBounds old = DefaultHttpBounds();
    g_defaultMaxBytes = bounds.maxBytes;
    g_defaultTotalTimeoutMs = bounds.totalTimeoutMs;
    return old;
}

// The mutex guards multi; cancelled is atomic because the transfer loop and isCancelled() read it
// without the lock.
struct StreamingDownload::State {
    std::mutex mutex;
    CURLM* multi = nullptr; // set while run() is in its transfer loop
    std::atomic<bool> cancelled{false};
};

StreamingDownload::StreamingDownload(const QString& url, const QString& path, const HttpOptions& options)
    : m_url(url), m_path(path), m_options(options), m_state(std::make_unique<State>())
{
}

StreamingDownload::~StreamingDownload() = default;

void StreamingDownload::cancel()
{
    // Holding the lock across the wake-up keeps run() from destroying the handle meanwhile, as
    // run() must take it to clear multi first. A cancel that comes before run() is remembered and
    // keeps its loop from starting.
    std::lock_guard lock(m_state->mutex);
    m_state->cancelled = true;
    if (m_state->multi)
        curl_multi_wakeup(m_state->multi);
}

bool StreamingDownload::isCancelled() const
{
    return m_state->cancelled;
}

QByteArray StreamingDownload::wireUrl(const QString& url)
{
    const QByteArray bytes = orvik::Ansi::encode(url);
    QByteArray out;
    out.reserve(bytes.size());
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xE9 would be negative and index outside hex; as
        // unsigned it becomes %E9. "%" itself passes unchanged, so escapes already in the URL are
        // not encoded twice.
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

HttpResult StreamingDownload::run()
{
    HttpResult result;
    EnsureCurl();

    // exists() follows links and is false for a dangling one, hence the second test. remove()
    // deletes the link, not what it points to.
    if (QFileInfo::exists(m_path) || QFileInfo(m_path).isSymLink()) {
        if (!QFile::remove(m_path)) {
            result.error = QStringLiteral("Cannot delete %1").arg(m_path);
            return result;
        }
    }
    const QFileInfo target(m_path);
    // The body goes into the target's own folder because rename() cannot move a file across file
    // systems.
    QTemporaryFile body(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                        + QStringLiteral(".XXXXXX.part"));
    if (!body.open()) {
        result.error = QStringLiteral("Cannot create a file in %1: %2")
                           .arg(QDir::toNativeSeparators(target.absolutePath()), body.errorString());
        return result;
    }

    const QByteArray url = wireUrl(m_url);
    const QByteArray userAgent = m_options.userAgent.toUtf8();
    const QByteArray noProxy = NoProxyList();
    // libcurl may write here until the easy handle is cleaned up, so the buffer must outlive it.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");

    const HttpBounds defaults = DefaultHttpBounds();
    const qint64 maxBytes = m_options.maxBytes > 0 ? m_options.maxBytes : defaults.maxBytes;
    const int totalTimeoutMs = m_options.totalTimeoutMs > 0 ? m_options.totalTimeoutMs : defaults.totalTimeoutMs;

    Transfer transfer;
    transfer.file = &body;
    transfer.easy = easy;
    transfer.options = &m_options;
    transfer.maxBytes = maxBytes;

    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for its time-outs, which do not suit a program that
    // downloads on several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.constData());
    // Option values travel as variadic arguments, which are not converted: the casts to long and
    // curl_off_t give libcurl the type it reads.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_options.connectTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    if (!userAgent.isEmpty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);

    curl_multi_add_handle(multi, easy);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->multi = multi;
    }
    const auto stopWanted = [&] {
        return m_state->cancelled || transfer.progressStopped
               || (m_options.stop && m_options.stop->load());
    };
    CURLcode code = CURLE_OK;
    bool done = false;
    while (!stopWanted()) {
        int running = 0;
        const CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) {
            // Counts as done so that the error chain below reports this text instead of a missing
            // result.
            code = CURLE_FAILED_INIT;
            snprintf(errorBuffer, sizeof errorBuffer, "%s", curl_multi_strerror(mc));
            done = true;
            break;
        }
        int pending = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &pending)) {
            if (msg->msg == CURLMSG_DONE) {
                code = msg->data.result;
                done = true;
            }
        }
        if (done || running == 0)
            break;
        // Wakes for socket activity, libcurl's own time-outs, cancel(), or the stop-flag poll.
        curl_multi_poll(multi, nullptr, 0, m_options.stop ? 100 : 1000, nullptr);
    }
    {
        std::lock_guard lock(m_state->mutex);
        m_state->multi = nullptr;
    }

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t connectedAfter = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectedAfter);
    result.status = static_cast<int>(status);
    result.bytes = transfer.received;
    // Asked again after the loop, so a stop that arrives with the last block still counts as
    // cancelled and no target is made.
    result.cancelled = stopWanted();
    result.curlCode = result.cancelled ? static_cast<int>(CURLE_ABORTED_BY_CALLBACK)
                                       : static_cast<int>(code);

    // The easy handle is detached before either handle is freed. The header list goes last because
    // the easy handle only refers to it.
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);

    // The order of these cases matters: a refusal by WriteBody() also shows as a plain write error
    // in code, so the specific reasons are tested before the general one.
    if (result.cancelled) {
        result.error = QStringLiteral("Download cancelled");
    } else if (!done) {
        result.error = QStringLiteral("Download ended without a result");
    } else if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.tooLarge = true;
        result.error = QStringLiteral("The download is larger than %1 bytes").arg(maxBytes);
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        result.timedOut = true;
        // A server that answers too slowly, not one that cannot be reached.
        result.error = connectedAfter > 0
                           ? QStringLiteral("The download did not end within %1 s").arg(totalTimeoutMs / 1000.0)
                           : QString::fromLocal8Bit(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    } else if (transfer.writeFailed) {
        result.error = QStringLiteral("Cannot write %1: %2").arg(m_path, body.errorString());
    } else if (code != CURLE_OK) {
        result.error = QString::fromLocal8Bit(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    } else if (status < 200 || status > 299) {
        // CURLOPT_FAILONERROR lets answers below 400 through, so a 304, for example, ends here.
        result.error = QStringLiteral("The server answered %1").arg(status);
    } else if (!body.flush()) {
        result.error = QStringLiteral("Cannot write %1: %2").arg(m_path, body.errorString());
    } else {
        // QTemporaryFile creates its file for the owner alone; this lets group and others read the
        // finished download.
        body.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                            | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // On Linux the body may be an unnamed file until now: asking its name links it into
        // the folder under the temp name; rename(2) then puts it in place atomically.
        const QString bodyPath = body.fileName();
        body.close();
        if (std::rename(QFile::encodeName(bodyPath).constData(),
                        QFile::encodeName(m_path).constData())
            != 0) {
            result.error = QStringLiteral("Cannot create %1").arg(m_path);
        } else {
            // After the rename the file belongs to the caller and its temp name is gone, so
            // automatic removal is switched off only here.
            body.setAutoRemove(false);
            result.ok = true;
        }
    }
    return result; // on failure the temp file is removed with `body`
}

HttpResult DownloadToFile(const QString& url, const QString& path, const HttpOptions& options)
{
    StreamingDownload download(url, path, options);
    return download.run();
}

} // namespace platform

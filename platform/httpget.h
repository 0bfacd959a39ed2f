#pragma once
// HTTP GET into a file (libcurl). Blocking: call it from a worker job (or, where a blocking
// call on the UI thread is the intended behaviour, from there).
//
// What callers rely on: the target file is deleted first, and afterwards it exists exactly
// when the server answered 2xx and the whole body was written. The body goes to a temp file in
// the same folder (unnamed while it is written, where the file system allows) that is renamed
// to the target only then, so an old answer never survives a failed request and a reader never
// sees half a file. Every request reaches the
// server (no cache; "Cache-Control: no-cache" and "Pragma: no-cache" are sent). Redirects are
// followed (at most 10). Only http and https are fetched, also after a redirect.
//
// The URL is taken as it stands, except that it travels in the suite's code page and bytes
// that cannot stand in a URL (controls, blanks, 0x7F and above) are sent %-encoded.
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace platform {

struct HttpResult {
    bool ok = false;
    int status = 0;         // HTTP status of the last answer, 0 when none came
    int curlCode = 0;       // libcurl's result code, 0 when the transfer itself succeeded
    bool cancelled = false;  // stopped by cancel(), the progress callback or the stop flag
    bool tooLarge = false;   // the answer passed the size bound
    bool timedOut = false;   // the connect or the whole-transfer time bound passed
    qint64 bytes = 0;        // body bytes received
    QString error;           // empty exactly when ok
};

// Every download is bounded in size and in time, whoever asks: service replies are a few
// lines, and a plug-in's or a server's endless or trickling answer must end. A caller that
// needs more (the updater's installer) sets a larger bound in its options.
struct HttpBounds {
    qint64 maxBytes = 16ll * 1024 * 1024;
    int totalTimeoutMs = 60000;
};
// The bounds a download gets where its options leave them 0.
HttpBounds DefaultHttpBounds();
// Test seam: replaces the defaults (for downloads that start afterwards) and returns the old ones.
HttpBounds SetDefaultHttpBounds(const HttpBounds& bounds);

// Called on the downloading thread after each block with the bytes so far and the size the
// server announced (-1 when it announced none). Returning false cancels the download.
using DownloadProgress = std::function<bool(qint64 received, qint64 total)>;

struct HttpOptions {
    int connectTimeoutMs = 30000;
    // The whole transfer, connect included; 0 (or less): DefaultHttpBounds().totalTimeoutMs.
    int totalTimeoutMs = 0;
    // 0 (or less): DefaultHttpBounds().maxBytes. Past it (announced or arriving) the download
    // fails; no more than this is ever written.
    qint64 maxBytes = 0;
    QString userAgent;        // empty: no User-Agent header
    DownloadProgress progress;
    // When set, the download is cancelled once *stop becomes true (checked at least every
    // 100 ms); a worker job passes its stop flag here.
    const std::atomic<bool>* stop = nullptr;
};

// The plain form: GET url into path.
HttpResult DownloadToFile(const QString& url, const QString& path, const HttpOptions& options = {});

// The streaming form: run() blocks like DownloadToFile and reports progress through
// options.progress; cancel() may be called from any thread and stops it within moments. A
// cancelled download leaves no file (neither the target nor the partial body).
class StreamingDownload {
public:
    StreamingDownload(const QString& url, const QString& path, const HttpOptions& options = {});
    ~StreamingDownload();
    StreamingDownload(const StreamingDownload&) = delete;
    StreamingDownload& operator=(const StreamingDownload&) = delete;

    HttpResult run();
    void cancel();
    bool isCancelled() const;

    // The URL as it goes on the wire (see above); exposed for tests.
    static QByteArray wireUrl(const QString& url);

private:
    struct State;
    QString m_url;
    QString m_path;
    HttpOptions m_options;
    std::unique_ptr<State> m_state;
};

} // namespace platform

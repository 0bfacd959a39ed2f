#pragma once
// The GET of every request to the service's web servers: the URL encoding and the download
// into a reply file. The main client and joinwiz both send their requests through it.
#include "httpget.h"

#include <QString>

#include <atomic>

namespace platform {

// Encodes the 14 characters blank < > " # { } | \ ^ ~ [ ] ' as "%XX"; everything else,
// "%", "&", "=", "?", "+" and characters above 127 included, stays as it is.
QString PercentEncode(const QString& text);

// GETs url (encoded with PercentEncode) into file. Blocks the calling thread. The file is
// deleted first, so afterwards it exists exactly when this download wrote it. A set stop flag
// ends the download early. True when the server's answer was written.
bool DownloadToFileEncoded(const QString& url, const QString& file,
                           const std::atomic<bool>* stop = nullptr);
// The same with the caller's bounds and stop flag.
bool DownloadToFileEncoded(const QString& url, const QString& file, const HttpOptions& options);

} // namespace platform

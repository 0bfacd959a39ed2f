#pragma once
// The three routines every request to the service's web servers goes through: the URL
// encoding, the GET into a file, and opening a URL in the user's browser.
#include "httpget.h"
#include "shellopen.h"
#include "workerjob.h"

#include <QString>

#include <atomic>

namespace hubdesk {

// Encodes the 14 characters blank < > " # { } | \ ^ ~ [ ] ' as "%XX"; everything else,
// "%", "&", "=", "?", "+" and characters above 127 included, stays as it is.
QString PercentEncode(const QString& text);

// GETs url (encoded with PercentEncode) into file. Blocks the calling thread. The file is
// deleted first, so afterwards it exists exactly when this download wrote it. A set stop flag
// ends the download early. True when the server's answer was written.
bool DownloadToFileEncoded(const QString& url, const QString& file,
                           const std::atomic<bool>* stop = nullptr);
// The same with the download's own bounds (time, progress that may stop it, stop flag).
bool DownloadToFileEncoded(const QString& url, const QString& file,
                           const platform::HttpOptions& options);

// Opens url in the user's browser through a TNavigate job. withCredentials replaces the
// tokens "<user>" and "<pass>" (in any case) by the login name and the scrambled password:
// pass it only for URLs from the service's own catalogues and settings, never for a link that
// came from a buddy, a web page, a news source, an eNote or a file. Nothing happens while four
// openers are at work. Only the schemes that use allows reach the browser.
void OpenUrlInBrowser(const QString& url, bool withCredentials,
                      platform::UrlUse use = platform::UrlUse::Link);

// The token replacement of OpenUrlInBrowser, without the encoding.
QString InsertCredentials(const QString& url, const QString& loginName, const QString& password);

// The browser opener job: hands one URL to the shell and frees itself. OpenUrlInBrowser
// counts it in NavigateCount from its start to its end.
class TNavigate : public platform::WorkerJob {
    Q_OBJECT
public:
    QString Url;
    platform::UrlUse Use = platform::UrlUse::Link;

protected:
    void Execute() override;
    void OnTerminate() override;
};

} // namespace hubdesk

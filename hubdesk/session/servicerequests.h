#pragma once
// The three routines every request to the service's web servers goes through: the URL
// encoding, the GET into a file, and opening a URL in the user's browser.
#include "encodedget.h"
#include "shellopen.h"
#include "workerjob.h"

#include <QString>

#include <atomic>

namespace hubdesk {

// The URL encoding and the GET into a reply file live in platform/encodedget.h, shared with
// joinwiz.
using platform::DownloadToFileEncoded;
using platform::PercentEncode;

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

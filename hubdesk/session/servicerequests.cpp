#include "servicerequests.h"

#include "sessionstate.h"

#include "folders.h"
#include "httpget.h"

namespace hubdesk {

namespace {

// Four openers at once at most.
constexpr int MaxOpeners = 4;

bool NeedsEncoding(QChar c)
{
    switch (c.unicode()) {
    case ' ': case '<': case '>': case '"': case '#': case '{': case '}':
    case '|': case '\\': case '^': case '~': case '[': case ']': case '\'':
        return true;
    default:
        return false;
    }
}

} // namespace

QString PercentEncode(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (NeedsEncoding(c)) {
            const ushort code = c.unicode();
            out += '%';
            out += QLatin1Char(hex[code >> 4]);
            out += QLatin1Char(hex[code & 0x0F]);
        } else {
            out += c;
        }
    }
    return out;
}

bool DownloadToFileEncoded(const QString& url, const QString& file, const std::atomic<bool>* stop)
{
    platform::HttpOptions options;
    options.stop = stop;
    return DownloadToFileEncoded(url, file, options);
}

bool DownloadToFileEncoded(const QString& url, const QString& file,
                           const platform::HttpOptions& options)
{
    // A file of the same name in another case is the same file, as on Windows.
    const QString target = orvik::FindIgnoringCase(file);
    // DownloadToFile deletes the target first and writes it only for a whole, good answer.
    return platform::DownloadToFile(PercentEncode(url), target, options).ok;
}

QString InsertCredentials(const QString& url, const QString& loginName, const QString& password)
{
    const QLatin1String userToken("<user>");
    const QLatin1String passToken("<pass>");
    QString out;
    out.reserve(url.size());
    // One pass from left to right, so a name or password that itself holds a token is not
    // replaced again.
    for (qsizetype i = 0; i < url.size();) {
        if (url.at(i) == '<') {
            const QStringView six = QStringView(url).mid(i, 6);
            if (six.compare(userToken, Qt::CaseInsensitive) == 0) {
                out += loginName;
                i += 6;
                continue;
            }
            if (six.compare(passToken, Qt::CaseInsensitive) == 0) {
                out += password;
                i += 6;
                continue;
            }
        }
        out += url.at(i);
        ++i;
    }
    return out;
}

void OpenUrlInBrowser(const QString& url, bool withCredentials, platform::UrlUse use)
{
    if (NavigateCount >= MaxOpeners)
        return;
    const QString target = withCredentials ? InsertCredentials(url, LoginName, LoginPassword) : url;
    auto* job = new TNavigate;
    job->Url = PercentEncode(target);
    job->Use = use;
    job->setFreeOnTerminate(true);
    // Counted here, on the user-interface thread, so a burst of clicks cannot start more than
    // four openers before the first one runs.
    ++NavigateCount;
    job->start();
}

void TNavigate::Execute()
{
    platform::OpenUrl(Url, Use);
}

void TNavigate::OnTerminate()
{
    // A new sign-on may have set the count to 0 meanwhile.
    if (NavigateCount > 0)
        --NavigateCount;
}

} // namespace hubdesk

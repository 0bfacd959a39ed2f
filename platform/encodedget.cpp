#include "encodedget.h"

#include "folders.h"

namespace platform {
namespace {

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
    HttpOptions options;
    options.stop = stop;
    return DownloadToFileEncoded(url, file, options);
}

bool DownloadToFileEncoded(const QString& url, const QString& file, const HttpOptions& options)
{
    // A file of the same name in another case is the same file, as on Windows.
    const QString target = orvik::FindIgnoringCase(file);
    // DownloadToFile deletes the target first and writes it only for a whole, good answer.
    return DownloadToFile(PercentEncode(url), target, options).ok;
}

} // namespace platform

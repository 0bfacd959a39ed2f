/*
 * Checks a URL or path first and then hands it to the installed opener or, without one, to the
 * desktop. The opener is one function shared by the whole process.
 */
#include "shellopen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace platform {

namespace {
ShellOpener& opener()
{
    static ShellOpener o;
    return o;
}
} // namespace

bool UrlAllowed(const QString& url, UrlUse use)
{
    // Strict mode rejects malformed text instead of repairing it.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return !parsed.host().isEmpty();
    // A bare "mailto:" has an empty path and is refused.
    if (scheme == u"mailto")
        return use == UrlUse::Mail && !parsed.path().isEmpty();
    return false;
}

bool OpenUrl(const QString& url, UrlUse use)
{
    if (!UrlAllowed(url, use))
        return false;
    if (opener())
        return opener()(url, true);
    return QDesktopServices::openUrl(QUrl(url.trimmed(), QUrl::StrictMode));
}

bool OpenPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    // The opener gets the path as given, while the desktop gets it made absolute.
    if (opener())
        return opener()(path, false);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

ShellOpener SetShellOpener(ShellOpener o)
{
    // Returning the previous opener lets a caller restore it; installing an empty one brings the
    // desktop back.
    ShellOpener previous = std::move(opener());
    opener() = std::move(o);
    return previous;
}

} // namespace platform

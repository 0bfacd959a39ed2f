#pragma once
// Opening URLs and files with the user's desktop handlers.
#include <QString>
#include <functional>

namespace platform {

enum class UrlUse {
    Link, // http and https only: links that came from outside
    Mail, // http, https and mailto
};

// Opens the URL in the user's browser (or mail program) when its scheme is allowed for the use;
// refuses anything else and returns false.
bool OpenUrl(const QString& url, UrlUse use);
// Opens a file or folder with the desktop's handler; false when it does not exist or nothing
// could open it.
bool OpenPath(const QString& path);

// Whether OpenUrl would pass this URL on for that use.
bool UrlAllowed(const QString& url, UrlUse use);

// The seam: while installed, called with the URL (as given) or the local path instead of the
// desktop; its answer is returned. A refused URL never reaches it.
using ShellOpener = std::function<bool(const QString& target, bool isUrl)>;
ShellOpener SetShellOpener(ShellOpener opener);

} // namespace platform

#include "username.h"

namespace orvik {
namespace {

const char* const ForbiddenCharsError =
    "\rSpaces or  \\/:*?\"'<>|= characters are not permitted in your user name. Please retry.";
const char* const CommaError =
    "\rCommas are not permitted in your user name. Please retry.";
const char* const DotsError =
    "\rA user name cannot be made of dots only. Please retry.";

bool onlyDots(const QString& name)
{
    for (QChar c : name)
        if (c != '.')
            return false;
    return true;
}

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

} // namespace

bool IsValidUserName(const QString& name)
{
    if (!IsSafeFileName(name))
        return false;
    static const QString refused = QStringLiteral(" \\/:*?\"'<>|=,");
    for (QChar c : name)
        if (refused.contains(c))
            return false;
    return true;
}

bool IsSafeFileName(const QString& name)
{
    if (name.isEmpty() || onlyDots(name))
        return false;
    for (QChar c : name)
        if (c == '/' || c == '\\' || isControl(c))
            return false;
    return true;
}

QString UserNameError(const QString& name)
{
    static const QString forbidden = QStringLiteral(" \"\\/:*?'<>|=");
    for (const QChar c : name) {
        if (forbidden.contains(c))
            return QString::fromLatin1(ForbiddenCharsError);
    }
    // A name becomes a folder name and a field of the peer line: "," would split that line,
    // and a name of dots only would name "my friends" itself or the Windows folder.
    if (name.contains(','))
        return QString::fromLatin1(CommaError);
    if (!name.isEmpty() && onlyDots(name))
        return QString::fromLatin1(DotsError);
    return {};
}

} // namespace orvik

/*
 * Decides which names can serve as file names and, more strictly, as user names. The user-name
 * rule starts from the file-name rule, then refuses further characters, the blank among them.
 */
#include "buddyname.h"

namespace hubdesk {
namespace {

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
    // Names such as . and .. would mean directories.
    if (name.isEmpty() || onlyDots(name))
        return false;
    for (QChar c : name)
        if (c == '/' || c == '\\' || isControl(c))
            return false;
    return true;
}

} // namespace hubdesk

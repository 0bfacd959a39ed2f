/*
 * Takes the owner's name from an installed source or, without one, from the user database entry of
 * the real user id.
 */
#include "owner.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace platform {
namespace {

OwnerSource& ownerSource()
{
    static OwnerSource source;
    return source;
}

} // namespace

QString OwnerFromComment(const QByteArray& comment)
{
    // "Full Name,Room 5" gives "Full Name"; without a comma the whole field is the name.
    const qsizetype comma = comment.indexOf(',');
    return QString::fromLocal8Bit(comma < 0 ? comment : comment.left(comma));
}

QString RegisteredOwner()
{
    if (ownerSource())
        return ownerSource()();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no figure. The entry's strings point into this buffer, so it
    // must outlive their use.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found
        || !found->pw_gecos)
        return {};
    return OwnerFromComment(QByteArray(found->pw_gecos));
}

OwnerSource SetOwnerSource(OwnerSource source)
{
    OwnerSource previous = std::move(ownerSource());
    ownerSource() = std::move(source);
    return previous;
}

} // namespace platform

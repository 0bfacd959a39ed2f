#include "removetree.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvik {

namespace {

// Everything goes through descriptors of folders opened without following links, so a link
// swapped in for a folder of the tree is removed, never entered, and a change of mode is only
// ever made on a folder of the tree itself.

constexpr int OpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool Refused(int error)
{
    return error == EACCES || error == EPERM;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Gives the owner every right on the folder open at fd; false when it had them already or
// cannot be given them.
bool MakeUsable(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IRWXU) == S_IRWXU)
        return false;
    return ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU) == 0;
}

// Removes name from the folder at parent; a folder of the tree refusing it for its own mode is
// made writable once.
bool Unlink(int parent, bool parentInTree, const char* name, int flags)
{
    if (::unlinkat(parent, name, flags) == 0 || errno == ENOENT)
        return true;
    if (!parentInTree || !Refused(errno) || !MakeUsable(parent))
        return false;
    return ::unlinkat(parent, name, flags) == 0 || errno == ENOENT;
}

// The folder name in parent, known by st, opened without following a link; when its own mode
// keeps it from being opened, it is made usable first. -1 when it cannot be, or
// when something else now stands at name.
int OpenFolder(int parent, const char* name, const struct stat& st)
{
    int fd = ::openat(parent, name, OpenFolderFlags);
    if (fd < 0 && Refused(errno)) {
        // Never through a link: with AT_SYMLINK_NOFOLLOW the system refuses to change one.
        if (::fchmodat(parent, name, (st.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0)
            fd = ::openat(parent, name, OpenFolderFlags);
    }
    if (fd < 0)
        return -1;
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !SameFile(opened, st)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::vector<std::string> Names(int fd, bool& complete)
{
    std::vector<std::string> names;
    const int listing = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        complete = false;
        return names;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    if (errno != 0)
        complete = false;
    ::closedir(dir);
    return names;
}

bool RemoveEntry(int parent, bool parentInTree, const char* name, int depth);

bool RemoveContents(int fd, int depth)
{
    bool complete = true;
    std::vector<std::string> names = Names(fd, complete);
    // A folder listed only in part for its own mode is listed again once it is usable.
    if (!complete && MakeUsable(fd)) {
        complete = true;
        names = Names(fd, complete);
    }
    bool removed = complete;
    for (const std::string& name : names)
        removed = RemoveEntry(fd, true, name.c_str(), depth + 1) && removed;
    return removed;
}

bool RemoveEntry(int parent, bool parentInTree, const char* name, int depth)
{
    struct stat st;
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true;
        if (!parentInTree || !Refused(errno) || !MakeUsable(parent)
            || ::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT;
    }
    if (!S_ISDIR(st.st_mode))
        return Unlink(parent, parentInTree, name, 0);
    if (depth >= MaxRemovedTreeDepth)
        return false;
    const int fd = OpenFolder(parent, name, st);
    if (fd < 0)
        return false;
    const bool emptied = RemoveContents(fd, depth);
    ::close(fd);
    return emptied && Unlink(parent, parentInTree, name, AT_REMOVEDIR);
}

} // namespace

bool RemoveTree(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    // The folder the tree stands in is the caller's: it is neither changed nor needed readable.
    const int parent = ::open(QFile::encodeName(info.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return errno == ENOENT;
    const bool removed = RemoveEntry(parent, false, name.constData(), 0);
    ::close(parent);
    return removed;
}

} // namespace orvik

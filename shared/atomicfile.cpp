#include "atomicfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvik {

std::function<void(const QString&)> BeforeAtomicRenameForTests;

namespace {

// A temporary's name: "." + the file's name + "." + six letters or digits + ".saving". Where
// that would pass the folder's name limit, the file's name is shortened to its head (whole
// characters), "~" and eight hex digits of a hash of the whole name, so every name the file
// system takes can be saved and its leftovers still be told from other files'.
constexpr int kRandomChars = 6;
const QByteArray kSuffix = QByteArrayLiteral(".saving");
constexpr int kHashChars = 8;
// Links followed to the file that is replaced, as the system itself allows.
constexpr int kMaxLinks = 40;

int nameLimit(const QByteArray& folder)
{
    const long limit = ::pathconf(folder.constData(), _PC_NAME_MAX);
    return limit > 0 && limit < NAME_MAX ? int(limit) : NAME_MAX;
}

QByteArray temporaryPrefix(const QByteArray& folder, const QByteArray& fileName)
{
    const int fixed = 2 + kRandomChars + int(kSuffix.size()); // the two dots, the letters, the end
    const int limit = nameLimit(folder);
    if (fileName.size() + fixed <= limit)
        return '.' + fileName + '.';
    qsizetype head = qMax(0, limit - fixed - 1 - kHashChars);
    // Not inside a UTF-8 sequence, so the shortened name still reads as text.
    while (head > 0 && (uchar(fileName[head]) & 0xC0) == 0x80)
        --head;
    const QByteArray hash = QCryptographicHash::hash(fileName, QCryptographicHash::Sha256).toHex().left(kHashChars);
    return '.' + fileName.left(head) + '~' + hash + '.';
}

bool isTemporaryName(const QByteArray& name, const QByteArray& prefix)
{
    if (name.size() != prefix.size() + kRandomChars + kSuffix.size() || !name.startsWith(prefix)
        || !name.endsWith(kSuffix))
        return false;
    for (qsizetype i = prefix.size(); i < prefix.size() + kRandomChars; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the temporaries that killed writers of fileName left in folder. A writer holds its
// temporary's lock from before it writes until after its rename, so one whose lock is free
// has no writer any more.
void removeLeftovers(const QByteArray& folder, const QByteArray& fileName)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const QByteArray prefix = temporaryPrefix(folder, fileName);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!isTemporaryName(name, prefix))
            continue;
        const QByteArray path = folder + '/' + name;
        struct stat named {};
        if (::lstat(path.constData(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != ::getuid()
            || named.st_nlink != 1)
            continue;
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && sameFile(opened, named) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat again {};
            // Still the same file under that name: nothing was renamed in between.
            if (::lstat(path.constData(), &again) == 0 && sameFile(again, opened))
                ::unlink(path.constData());
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// The file a path leads to, links followed; empty past too many links.
QString resolveLinks(const QString& path)
{
    QFileInfo info(path);
    for (int links = 0; info.isSymLink(); ++links) {
        if (links == kMaxLinks)
            return {};
        info.setFile(info.symLinkTarget());
    }
    return info.absoluteFilePath();
}

QByteArray randomChars()
{
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray out(kRandomChars, '\0');
    for (char& c : out)
        c = kAlphabet[QRandomGenerator::global()->bounded(int(sizeof(kAlphabet) - 1))];
    return out;
}

} // namespace

AtomicFile::AtomicFile(const QString& path, FileAccess access)
    : m_path(path)
    , m_access(access)
{
}

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::fail(const QString& what, int error)
{
    m_error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
    m_failed = true;
    return false;
}

bool AtomicFile::open()
{
    if (m_fd >= 0)
        return true;
    m_failed = false;
    m_error.clear();

    // The file a link leads to is replaced, not the link.
    m_target = resolveLinks(m_path);
    if (m_target.isEmpty())
        return fail(m_path, ELOOP);
    const QFileInfo info(m_target);
    const QByteArray target = QFile::encodeName(m_target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray fileName = QFile::encodeName(info.fileName());

    struct stat existing {};
    const bool exists = ::stat(target.constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return fail(m_target, S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
    if (!exists && errno != ENOENT)
        return fail(m_target, errno);
    // A file its owner made read-only stays as it is, though the folder would let us replace it;
    // judged by the owner's write bit too, as root may write any file.
    if (exists && !(existing.st_mode & S_IWUSR))
        return fail(m_target, EACCES);
    if (exists && ::access(target.constData(), W_OK) != 0)
        return fail(m_target, errno);

    removeLeftovers(folder, fileName);

    // A new shared file is made as any file is (the umask applies); otherwise the temporary is
    // owner-only from the start and takes the old file's mode before a byte is written.
    const mode_t createMode = m_access == FileAccess::Shared && !exists ? 0666 : 0600;
    const QByteArray prefix = temporaryPrefix(folder, fileName);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temp = folder + '/' + prefix + randomChars() + kSuffix;
        const int fd = ::open(temp.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fail(QStringLiteral("Cannot create a file in %1").arg(QFile::decodeName(folder)), errno);
        }
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        // Another writer may have taken it for a leftover before we held its lock.
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) != 0 || ::lstat(temp.constData(), &named) != 0 || !sameFile(opened, named)) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_temp = QFile::decodeName(temp);
        const mode_t mode = m_access == FileAccess::OwnerOnly ? 0600 : exists ? existing.st_mode & 07777 : 0;
        if (mode != 0 && ::fchmod(fd, mode) != 0) {
            const int error = errno;
            discard();
            return fail(m_target, error);
        }
        return true;
    }
    return fail(QStringLiteral("Cannot create a file in %1").arg(QFile::decodeName(folder)), EEXIST);
}

bool AtomicFile::write(QByteArrayView bytes)
{
    if (m_fd < 0 || m_failed)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(m_target, n < 0 ? errno : ENOSPC);
        done += n;
    }
    return true;
}

bool AtomicFile::commit()
{
    if (m_fd < 0 || m_failed) {
        discard();
        return false;
    }
    // On the disk before it takes the file's place, so a crash cannot leave an empty file.
    if (::fsync(m_fd) != 0) {
        const int error = errno;
        discard();
        return fail(m_target, error);
    }
    if (BeforeAtomicRenameForTests)
        BeforeAtomicRenameForTests(m_temp);
    if (::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) != 0) {
        const int error = errno;
        discard();
        return fail(m_target, error);
    }
    ::close(m_fd); // releases the lock, after the rename
    m_fd = -1;
    m_temp.clear();
    return true;
}

void AtomicFile::discard()
{
    if (m_fd < 0)
        return;
    ::unlink(QFile::encodeName(m_temp).constData());
    ::close(m_fd);
    m_fd = -1;
    m_temp.clear();
}

bool WriteFileAtomically(const QString& path, QByteArrayView bytes, FileAccess access, QString* error)
{
    AtomicFile file(path, access);
    const bool ok = file.open() && file.write(bytes) && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

void RemoveAtomicLeftovers(const QString& path)
{
    const QString target = resolveLinks(path);
    if (!target.isEmpty())
        removeLeftovers(QFile::encodeName(QFileInfo(target).absolutePath()), QFile::encodeName(QFileInfo(target).fileName()));
}

} // namespace orvik

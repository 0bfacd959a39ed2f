/*
 * Produces the leftovers of an interrupted save by forking a child that kills itself from the hook
 * called just before the rename. SIGKILL cannot be caught, so no cleanup runs and the temporary
 * stays. Folder listings taken before and after the kill confirm that it is there. Failures are
 * returned as text, and an empty text means success.
 */
#include "killedsave.h"

#include "atomicfile.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

QString KillBeforeRename(const std::function<void()>& save)
{
    const pid_t child = ::fork();
    if (child < 0)
        return QStringLiteral("cannot start a child process");
    if (child == 0) {
        // Set after the fork, so only the child's copy of the hook changes and the parent's own
        // saves still complete.
        orvik::BeforeAtomicRenameForTests = [](const QString&) { ::raise(SIGKILL); };
        save();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return QStringLiteral("lost the child process");
    // A child that got through save without reaching the hook leaves by _exit(0) and is caught
    // here.
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        return QStringLiteral("the save never came to its rename");
    return {};
}

QString LeaveKilledSave(const QString& path)
{
    const QStringList before = FolderEntries(QFileInfo(path).absolutePath());
    if (const QString wrong = KillBeforeRename([&] { orvik::WriteFileAtomically(path, "killed"); }); !wrong.isEmpty())
        return wrong;
    // Exactly one new name is expected; path itself may or may not have existed before.
    if (FolderEntries(QFileInfo(path).absolutePath()).size() != before.size() + 1)
        return QStringLiteral("the killed save left no temporary");
    return {};
}

QStringList FolderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace testsupport

#pragma once
// What a save killed right before its rename leaves: the temporary beside the file, whole but
// never renamed. A test plants it with a child process that saves through the one atomic-write
// routine and is killed at that moment, then shows that a writer's next save removes it.
#include <QString>
#include <QStringList>

#include <functional>

namespace testsupport {

// Runs save in a child process that is killed right before its rename; an empty text, or what
// went wrong (the child ended otherwise: the save never came to its rename).
QString KillBeforeRename(const std::function<void()>& save);

// Leaves beside path the temporary of a save of it that was killed before its rename.
QString LeaveKilledSave(const QString& path);

// Every name in a folder, hidden ones too, sorted.
QStringList FolderEntries(const QString& folder);

} // namespace testsupport

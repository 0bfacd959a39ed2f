#pragma once
// Replacing a file's content in one step. The new bytes go to a temporary file beside the file,
// which is renamed over it only once it is whole, so a reader (and a file left by a kill at any
// moment) holds the old bytes or the new, never part of either, also on the file's first write.
//
// A writer killed before its rename leaves its temporary behind; the next write of that file
// removes it. Only provable leftovers go: a regular file of ours with the temporary's exact name
// form, one link, and no live writer holding its lock (each writer keeps its temporary locked
// until the rename), so another program's file and a concurrent writer's temporary stay.
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace orvik {

// Who may read the file a write makes. A file holding a password in the suite's scramble (which
// is reversible, and is itself the log-in credential) is the owner's only.
enum class FileAccess {
    Shared,    // an existing file keeps its mode; a new one gets the usual mode (0666 less umask)
    OwnerOnly, // 0600, set before a byte is written
};

class AtomicFile {
public:
    // path may be a link: the file it leads to is replaced, as an editor would.
    explicit AtomicFile(const QString& path, FileAccess access = FileAccess::Shared);
    // A write not committed is discarded.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Removes leftovers of killed writers of this file, then makes the temporary.
    bool open();
    bool write(QByteArrayView bytes);
    // Replaces the file with what was written; false (the file untouched) on any failure.
    bool commit();
    void discard();

    // The file that is replaced (links followed) and the last failure's reason.
    QString fileName() const { return m_target; }
    QString errorString() const { return m_error; }

private:
    bool fail(const QString& what, int error);

    QString m_path;
    QString m_target;
    QString m_temp;
    FileAccess m_access;
    int m_fd = -1;
    bool m_failed = false;
    QString m_error;
};

// The whole write in one call.
bool WriteFileAtomically(const QString& path, QByteArrayView bytes, FileAccess access = FileAccess::Shared,
                         QString* error = nullptr);

// Removes what killed writes of the file left, for a writer that finds nothing to change.
void RemoveAtomicLeftovers(const QString& path);

// Called with the temporary's path right before it is renamed over the file; tests stop a
// writer there, as a kill at that moment would.
extern std::function<void(const QString& temporary)> BeforeAtomicRenameForTests;

} // namespace orvik

#pragma once
// Settings files read and written as the Windows profile functions do: section and key names
// compared without case, the first match wins, values trimmed and unquoted on reading, the
// file's other lines kept byte for byte on writing. Every call goes to the file itself, since
// other programs read and write the same files; a write locks the folder and replaces the file
// atomically, so two writers lose nothing and a reader never sees a torn file.
#include "atomicfile.h"

#include <QByteArrayView>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace orvik {

// A setting's text as readInteger reads it: decimal with an optional sign, or hexadecimal after
// "$" or "0x" (wrapping to 32 bits). False when the text is no number.
bool ParseIniInteger(const QString& text, int* value);

// Every key=value of every section of that name, in order, from a settings file's bytes (what
// IniFile::readSectionPairs reads), for a caller that has read the file itself.
QList<QPair<QString, QString>> IniSectionPairs(QByteArrayView data, const QString& section);

// One section header of a settings file and the key=value pairs under it, in file order.
struct IniSectionRead {
    QString name;
    QList<QPair<QString, QString>> pairs;
};
// Every section header of a settings file's bytes, read in one pass (keys before the first
// header belong to none), for a caller that reads many sections of one file.
QList<IniSectionRead> IniAllSections(QByteArrayView data);

// Takes group and other permissions off an existing file; false when that failed.
bool RestrictToOwner(const QString& path);
// One step of a batch write: a key's value, or the removal of a key or of a whole section, so
// a record can be rewritten (its section erased, then refilled) in one replace of the file.
struct IniEntry {
    enum class Op { Set, DeleteKey, EraseSection };
    QString section;
    QString key;
    QString value;
    Op op = Op::Set;

    static IniEntry eraseSection(const QString& section) { return {section, {}, {}, Op::EraseSection}; }
    static IniEntry deleteKey(const QString& section, const QString& key) { return {section, key, {}, Op::DeleteKey}; }
};

// Whether a section and key name read back as written: a section name without "]" or a line
// break, a key that is not empty, holds no "=" or line break and does not start as a section
// header or a comment does; neither with blanks at its ends (the reader trims them) nor with a
// character the files' code page cannot hold. Writers refuse other names rather than write
// what reads back as another section or key.
bool IniSectionNameWritable(const QString& section);
bool IniKeyNameWritable(const QString& key);

// The text a program shows when a write to a settings file failed.
QString IniWriteErrorText(const QString& path);

class IniFile {
public:
    // A bare file name (no separator) names a file in the Windows folder. An owner-only file is
    // created with mode 0600, and one found looser is tightened when it is opened here.
    explicit IniFile(const QString& fileName, FileAccess access = FileAccess::Shared);

    // The path in use: an existing file whose name differs only in case is found.
    QString fileName() const;

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    // Decimal, or hexadecimal with "0x" or "$"; anything else gives the default.
    int readInteger(const QString& section, const QString& key, int def) const;
    // Any number but 0 is true; a value that is no number gives the default.
    bool readBool(const QString& section, const QString& key, bool def) const;

    // Return false when the file could not be written, or a name could not be read back.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value);
    // Applies every entry in one replace of the file, in order: readers see all of them or none.
    // A name that could not be read back refuses the whole batch.
    bool writeEntries(const QList<IniEntry>& entries);
    // The same with a second write, of another file, that must succeed for this one to count:
    // alongside() is called while the new content waits whole beside the file, which is
    // replaced only when it returned true. False when either write failed; alongside's write
    // then stands only when it returned true and this file could not be replaced after it.
    bool writeEntries(const QList<IniEntry>& entries, const std::function<bool()>& alongside);
    bool deleteKey(const QString& section, const QString& key);
    // Removes every section of that name with all its lines.
    bool eraseSection(const QString& section);

    QStringList readSections() const;
    // The keys of a section in file order.
    QStringList readSection(const QString& section) const;
    // "key=value" lines of a section in file order.
    QStringList readSectionValues(const QString& section) const;
    QList<QPair<QString, QString>> readSectionPairs(const QString& section) const;
    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;

private:
    QString m_path;
    FileAccess m_access = FileAccess::Shared;
};

} // namespace orvik

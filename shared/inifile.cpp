#include "inifile.h"

#include "ansi.h"
#include "folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <climits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvik {
namespace {

struct Line {
    QByteArray text; // without its line end
    QByteArray eol;  // "\r\n", "\n", "\r" or empty for a last line without one
};

enum class Kind { Other, Section, Key };

// One line as the profile functions read it: a section header (name set), a key line (name and,
// when asked for, value set, both trimmed and the value unquoted once) or anything else.
Kind classifyView(QByteArrayView text, QByteArrayView* name, QByteArrayView* value = nullptr)
{
    const QByteArrayView t = text.trimmed();
    if (t.startsWith('[')) {
        qsizetype close = 1;
        while (close < t.size() && t[close] != ']')
            ++close;
        *name = t.sliced(1, close - 1).trimmed();
        return Kind::Section;
    }
    if (t.isEmpty() || t.startsWith(';'))
        return Kind::Other;
    qsizetype eq = 0;
    while (eq < t.size() && t[eq] != '=')
        ++eq;
    if (eq == 0 || eq == t.size())
        return Kind::Other;
    *name = t.first(eq).trimmed();
    if (value) {
        QByteArrayView v = t.sliced(eq + 1).trimmed();
        // One pair of surrounding quotes is taken off, as the profile functions do.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.sliced(1, v.size() - 2);
        *value = v;
    }
    return Kind::Key;
}

Kind classify(const QByteArray& text, QString* name, QByteArray* value = nullptr)
{
    QByteArrayView n, v;
    const Kind kind = classifyView(text, &n, value ? &v : nullptr);
    if (kind != Kind::Other)
        *name = Ansi::decode(n.data(), n.size());
    if (kind == Kind::Key && value)
        *value = v.toByteArray();
    return kind;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QList<Line> splitLines(const QByteArray& data)
{
    QList<Line> lines;
    qsizetype pos = 0;
    while (pos < data.size()) {
        qsizetype end = pos;
        while (end < data.size() && data[end] != '\n' && data[end] != '\r')
            ++end;
        Line line{data.mid(pos, end - pos), {}};
        if (end < data.size()) {
            if (data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n')
                line.eol = "\r\n";
            else
                line.eol = data.mid(end, 1);
        }
        pos = end + line.eol.size();
        lines.append(line);
    }
    return lines;
}

QByteArray joinLines(const QList<Line>& lines)
{
    QByteArray out;
    for (const Line& l : lines)
        out += l.text + l.eol;
    return out;
}

QByteArray fileEol(const QList<Line>& lines)
{
    for (const Line& l : lines)
        if (!l.eol.isEmpty())
            return l.eol;
    return "\r\n";
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// [first, last) line range of the first section of that name; first is the header line.
struct Range {
    qsizetype header = -1;
    qsizetype end = -1;
};

Range findSection(const QList<Line>& lines, const QString& section, qsizetype from = 0)
{
    Range r;
    QString name;
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (classify(lines[i].text, &name) != Kind::Section)
            continue;
        if (r.header >= 0) {
            r.end = i;
            return r;
        }
        if (sameName(name, section))
            r.header = i;
    }
    if (r.header >= 0)
        r.end = lines.size();
    return r;
}

qsizetype findKey(const QList<Line>& lines, const Range& r, const QString& key)
{
    QString name;
    for (qsizetype i = r.header + 1; i < r.end; ++i)
        if (classify(lines[i].text, &name) == Kind::Key && sameName(name, key))
            return i;
    return -1;
}

// Sections of one name written twice count as one: the key is looked for in each in turn.
qsizetype findKeyInSections(const QList<Line>& lines, const QString& section, const QString& key)
{
    for (Range r = findSection(lines, section); r.header >= 0; r = findSection(lines, section, r.end)) {
        const qsizetype i = findKey(lines, r, key);
        if (i >= 0)
            return i;
    }
    return -1;
}

// Serialises writers of every settings file in one folder. The lock sits on the folder itself,
// so it survives the file's replacement and leaves nothing behind. A write made while this
// thread holds the folder already (a second write beside a first) counts as held: a second
// lock of it would wait for the first for ever.
class FolderLock {
public:
    explicit FolderLock(const QString& folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        struct stat st {};
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
            return;
        m_folder = {st.st_dev, st.st_ino};
        if (std::find(s_held.cbegin(), s_held.cend(), m_folder) != s_held.cend()) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        s_held.push_back(m_folder);
    }
    ~FolderLock()
    {
        if (m_fd < 0)
            return;
        s_held.erase(std::find(s_held.begin(), s_held.end(), m_folder));
        ::close(m_fd); // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    using Folder = std::pair<dev_t, ino_t>;
    static thread_local std::vector<Folder> s_held;
    int m_fd;
    Folder m_folder;
};
thread_local std::vector<FolderLock::Folder> FolderLock::s_held;

// Values are single lines: a line break in a value would add lines of its own to the file.
QByteArray valueBytes(const QString& value)
{
    QByteArray v = Ansi::encode(value);
    v.replace('\r', ' ');
    v.replace('\n', ' ');
    return v;
}

template <typename Edit>
bool modify(const QString& path, FileAccess access, Edit edit, const std::function<bool()>& alongside = {})
{
    const QString folder = QFileInfo(path).absolutePath();
    FolderLock lock(folder);
    const QString target = FindIgnoringCase(path);
    const QByteArray before = readAll(target);
    QList<Line> lines = splitLines(before);
    if (!edit(lines)) {
        RemoveAtomicLeftovers(target); // a write all the same
        return !alongside || alongside(); // with nothing to change
    }
    // An owner-only replacement is owner-only before a byte is written.
    AtomicFile file(target, access);
    if (!file.open() || !file.write(joinLines(lines)))
        return false;
    // The new file waits whole beside the old one while the second write is made.
    if (alongside && !alongside())
        return false;
    return file.commit();
}

} // namespace

bool ParseIniInteger(const QString& raw, int* out)
{
    QString t = raw.trimmed();
    bool negative = false;
    if (t.startsWith('-') || t.startsWith('+')) {
        negative = t.startsWith('-');
        t.remove(0, 1);
    }
    bool hex = false;
    if (t.startsWith('$')) {
        hex = true;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        hex = true;
        t.remove(0, 2);
    }
    if (t.isEmpty() || !isxdigit(t[0].toLatin1()) || !isxdigit(t.back().toLatin1()))
        return false;
    bool ok = false;
    const qulonglong v = t.toULongLong(&ok, hex ? 16 : 10);
    if (!ok)
        return false;
    qint64 value = 0;
    if (hex) {
        if (v > 0xFFFFFFFFULL)
            return false;
        value = static_cast<qint32>(static_cast<quint32>(v));
    } else {
        if (v > 0x80000000ULL)
            return false;
        value = static_cast<qint64>(v);
    }
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return false;
    *out = static_cast<int>(value);
    return true;
}

QString IniWriteErrorText(const QString& path)
{
    return QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(path);
}

bool RestrictToOwner(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return true;
    const QFileDevice::Permissions wide = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions now = file.permissions();
    if (!(now & wide))
        return true;
    return file.setPermissions(now & ~wide);
}

IniFile::IniFile(const QString& fileName, FileAccess access)
    : m_path(fileName.contains('/') ? fileName : JoinPath(GetWindowsFolder(), fileName))
    , m_access(access)
{
    if (access == FileAccess::OwnerOnly)
        RestrictToOwner(FindIgnoringCase(m_path));
}

QString IniFile::fileName() const
{
    return FindIgnoringCase(m_path);
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const QList<Line> lines = splitLines(readAll(fileName()));
    const qsizetype i = findKeyInSections(lines, section, key);
    if (i < 0)
        return def;
    QString name;
    QByteArray value;
    classify(lines[i].text, &name, &value);
    return Ansi::decode(value);
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    int v = 0;
    return ParseIniInteger(readString(section, key), &v) ? v : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

namespace {
// Sets one key in the lines; false when the line already holds that value.
bool setValue(QList<Line>& lines, const IniEntry& entry)
{
    const QByteArray v = valueBytes(entry.value);
    const QByteArray eol = fileEol(lines);
    const Range r = findSection(lines, entry.section);
    if (r.header < 0) {
        if (!lines.isEmpty() && lines.back().eol.isEmpty())
            lines.back().eol = eol;
        lines.append({"[" + Ansi::encode(entry.section) + "]", eol});
        lines.append({Ansi::encode(entry.key) + "=" + v, eol});
        return true;
    }
    const qsizetype i = findKeyInSections(lines, entry.section, entry.key);
    if (i >= 0) {
        // Keep the key as the file spells it, and its leading indentation.
        const QByteArray& text = lines[i].text;
        const qsizetype eq = text.indexOf('=');
        if (text.mid(eq + 1).trimmed() == v)
            return false; // the same value: the line stays as it is
        const QByteArray name = text.left(eq).trimmed();
        lines[i].text = text.left(text.indexOf(name)) + name + "=" + v;
        return true;
    }
    // After the section's last non-blank line, so blank lines before the next section stay.
    qsizetype at = r.header;
    for (qsizetype j = r.header + 1; j < r.end; ++j)
        if (!lines[j].text.trimmed().isEmpty())
            at = j;
    if (lines[at].eol.isEmpty())
        lines[at].eol = eol;
    lines.insert(at + 1, {Ansi::encode(entry.key) + "=" + v, eol});
    return true;
}
bool removeKey(QList<Line>& lines, const QString& section, const QString& key)
{
    const qsizetype i = findKeyInSections(lines, section, key);
    if (i < 0)
        return false;
    lines.removeAt(i);
    return true;
}

bool removeSection(QList<Line>& lines, const QString& section)
{
    bool changed = false;
    for (Range r = findSection(lines, section); r.header >= 0; r = findSection(lines, section)) {
        lines.remove(r.header, r.end - r.header);
        changed = true;
    }
    return changed;
}
} // namespace

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    return writeEntries({{section, key, value}});
}

namespace {
// The reader decodes the file's bytes and trims blanks around a name, so a name reads back only
// when the code page holds each of its characters and no blank stands at either end.
bool storedAsWritten(const QString& name)
{
    const QByteArray bytes = Ansi::encode(name);
    return bytes.trimmed().size() == bytes.size() && Ansi::decode(bytes) == name;
}
} // namespace

bool IniSectionNameWritable(const QString& section)
{
    return !section.contains(']') && !section.contains('\r') && !section.contains('\n')
        && storedAsWritten(section);
}

bool IniKeyNameWritable(const QString& key)
{
    return !key.isEmpty() && !key.startsWith('[') && !key.startsWith(';') && !key.contains('=')
        && !key.contains('\r') && !key.contains('\n') && storedAsWritten(key);
}

bool IniFile::writeEntries(const QList<IniEntry>& entries)
{
    return writeEntries(entries, {});
}

bool IniFile::writeEntries(const QList<IniEntry>& entries, const std::function<bool()>& alongside)
{
    for (const IniEntry& entry : entries)
        if (!IniSectionNameWritable(entry.section)
            || (entry.op != IniEntry::Op::EraseSection && !IniKeyNameWritable(entry.key)))
            return false;
    return modify(m_path, m_access, [&](QList<Line>& lines) {
        bool changed = false;
        for (const IniEntry& entry : entries) {
            switch (entry.op) {
            case IniEntry::Op::Set:
                changed = setValue(lines, entry) || changed;
                break;
            case IniEntry::Op::DeleteKey:
                changed = removeKey(lines, entry.section, entry.key) || changed;
                break;
            case IniEntry::Op::EraseSection:
                changed = removeSection(lines, entry.section) || changed;
                break;
            }
        }
        return changed;
    }, alongside);
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::deleteKey(const QString& section, const QString& key)
{
    return writeEntries({IniEntry::deleteKey(section, key)});
}

bool IniFile::eraseSection(const QString& section)
{
    return writeEntries({IniEntry::eraseSection(section)});
}

QStringList IniFile::readSections() const
{
    QStringList names;
    QString name;
    for (const Line& l : splitLines(readAll(fileName())))
        if (classify(l.text, &name) == Kind::Section)
            names.append(name);
    return names;
}

QList<QPair<QString, QString>> IniFile::readSectionPairs(const QString& section) const
{
    return IniSectionPairs(readAll(fileName()), section);
}

namespace {
// One pass over the bytes, no copy of a line: calls section(name) at each header and
// key(name, value) at each key line, value set only while wantValue() holds.
template <typename OnSection, typename OnKey, typename WantValue>
void walkLines(QByteArrayView data, OnSection section, OnKey key, WantValue wantValue)
{
    QByteArrayView name, value;
    const char* const bytes = data.data();
    const qsizetype size = data.size();
    qsizetype pos = 0;
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        const QByteArrayView line(bytes + pos, end - pos);
        pos = end < size && bytes[end] == '\r' && end + 1 < size && bytes[end + 1] == '\n' ? end + 2 : end + 1;
        const bool withValue = wantValue();
        switch (classifyView(line, &name, withValue ? &value : nullptr)) {
        case Kind::Section:
            section(Ansi::decode(name.data(), name.size()));
            break;
        case Kind::Key:
            if (withValue)
                key(Ansi::decode(name.data(), name.size()), Ansi::decode(value.data(), value.size()));
            break;
        case Kind::Other:
            break;
        }
    }
}
} // namespace

QList<QPair<QString, QString>> IniSectionPairs(QByteArrayView data, const QString& section)
{
    // A key line belongs to the section whose header came last, and sections of one name
    // written twice count as one.
    QList<QPair<QString, QString>> pairs;
    bool inSection = false;
    walkLines(
        data, [&](const QString& name) { inSection = sameName(name, section); },
        [&](const QString& key, const QString& value) { pairs.append({key, value}); },
        [&] { return inSection; });
    return pairs;
}

QList<IniSectionRead> IniAllSections(QByteArrayView data)
{
    QList<IniSectionRead> sections;
    walkLines(
        data, [&](const QString& name) { sections.append({name, {}}); },
        [&](const QString& key, const QString& value) { sections.back().pairs.append({key, value}); },
        [&] { return !sections.isEmpty(); });
    return sections;
}

QStringList IniFile::readSection(const QString& section) const
{
    QStringList keys;
    for (const auto& [key, value] : readSectionPairs(section))
        keys.append(key);
    return keys;
}

QStringList IniFile::readSectionValues(const QString& section) const
{
    QStringList lines;
    for (const auto& [key, value] : readSectionPairs(section))
        lines.append(key + '=' + value);
    return lines;
}

bool IniFile::sectionExists(const QString& section) const
{
    return findSection(splitLines(readAll(fileName())), section).header >= 0;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    return findKeyInSections(splitLines(readAll(fileName())), section, key) >= 0;
}

} // namespace orvik

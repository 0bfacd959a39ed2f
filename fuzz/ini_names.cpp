// A section and a key name from the input, written into a settings file whose earlier content
// is the rest of the input: the write either is refused and leaves the file alone, or succeeds
// and the value reads back under the same names.
#include "inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        abort();
    return f.readAll();
}

} // namespace

// Input: section NUL key NUL content. The names are UTF-8, so characters the files' single-byte
// code page cannot hold come up too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype first = input.indexOf('\0');
    const qsizetype second = first < 0 ? -1 : input.indexOf('\0', first + 1);
    if (second < 0)
        return 0;
    const QString section = QString::fromUtf8(input.first(first));
    const QString key = QString::fromUtf8(input.sliced(first + 1, second - first - 1));
    const QByteArray content = input.sliced(second + 1);

    const QString path = dir.path() + "/names.ini";
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
            abort();
    }
    orvik::IniFile ini(path);
    const bool writable = orvik::IniSectionNameWritable(section) && orvik::IniKeyNameWritable(key);
    const bool written = ini.writeString(section, key, "fuzzed value");
    if (written != writable)
        abort();
    if (!written) {
        if (ReadFile(path) != content)
            abort();
        return 0;
    }
    if (ini.readString(section, key) != "fuzzed value" || !ini.sectionExists(section) || !ini.valueExists(section, key))
        abort();
    // Written again, the same line is found: the file does not grow.
    const QByteArray once = ReadFile(path);
    if (!ini.writeString(section, key, "fuzzed value") || ReadFile(path) != once)
        abort();
    return 0;
}

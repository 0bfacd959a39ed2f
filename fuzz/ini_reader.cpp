// Arbitrary bytes as a settings file: reading never fails, and writing one key keeps every
// other line and makes the key read back.
#include "folders.h"
#include "inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + "/fuzz.ini";
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        f.write(content);
    }
    orvik::IniFile ini(path);
    for (const QString& section : ini.readSections()) {
        for (const auto& [key, value] : ini.readSectionPairs(section))
            (void)ini.readString(section, key);
        (void)ini.readInteger(section, "x", 0);
    }
    const bool hadSection = ini.sectionExists("Fuzz");
    if (!ini.writeString("Fuzz", "Key", "value"))
        abort();
    if (ini.readString("fuzz", "key") != "value")
        abort();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        abort();
    const QByteArray after = f.readAll();
    // A new section is appended: the old content stays a prefix of the file.
    if (!hadSection && !after.startsWith(content))
        abort();
    return 0;
}

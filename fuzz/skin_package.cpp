// A skin package built in memory from arbitrary entries (name NUL content NUL ...; input that
// begins like a zip file is taken as the package itself), installed over a small active skin.
// Whatever the package: nothing is written beside or outside the skin folder, a refused
// package leaves the folder exactly as it was, and an accepted one leaves only old files
// unchanged or files holding the content of one of its entries.
#include "skininstall.h"
#include "storedzip.h"

#include <QByteArrayList>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

QMap<QString, QByteArray> Snapshot(const QString& folder)
{
    QMap<QString, QByteArray> all;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QByteArray content = "<folder>";
        if (!it.fileInfo().isDir()) {
            QFile file(path);
            content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        }
        all.insert(QDir(folder).relativeFilePath(path), content);
    }
    return all;
}

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir root;
    const QString active = root.filePath(QStringLiteral("skins/active"));
    const QString package = root.filePath(QStringLiteral("skins/new.skn"));
    QDir(root.filePath(QStringLiteral("skins"))).removeRecursively();
    Write(active + QStringLiteral("/skin.inf"), "[Header]\r\nSkinName=old\r\n");
    Write(active + QStringLiteral("/Main.BMP"), "old face");
    Write(active + QStringLiteral("/Sub/note.txt"), "old note");

    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArrayList contents;
    if (input.startsWith("PK")) {
        Write(package, input);
    } else {
        std::vector<std::pair<QByteArray, QByteArray>> entries;
        const QByteArrayList fields = input.split('\0');
        for (qsizetype i = 0; i + 1 < fields.size() && entries.size() < 64; i += 2)
            entries.emplace_back(fields[i].left(200), fields[i + 1]);
        for (const auto& entry : entries)
            contents << entry.second;
        Write(package, skintest::StoredZip(entries));
    }

    const QMap<QString, QByteArray> before = Snapshot(active);
    const bool installed = hubdesk::ExtractSkinPackage(package, active);
    const QMap<QString, QByteArray> after = Snapshot(active);

    // Beside the folder only the package itself; nothing escaped above it either.
    if (QDir(root.filePath(QStringLiteral("skins"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
        != QStringList({QStringLiteral("active"), QStringLiteral("new.skn")}))
        std::abort();
    if (QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
        != QStringList({QStringLiteral("skins")}))
        std::abort();
    if (!installed && after != before)
        std::abort();
    if (installed && !input.startsWith("PK")) {
        for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
            const bool old = before.value(it.key()) == it.value();
            if (!old && it.value() != "<folder>" && !contents.contains(it.value()))
                std::abort();
        }
    }
    return 0;
}

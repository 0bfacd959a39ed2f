/*
 * Unpacks a zip package into a skin folder in two passes. The first vets each entry's name and
 * size and writes the files into a temporary folder, noting their relative paths. The second moves
 * the noted files over the installed ones. Each refusal goes through one helper that fills the
 * caller's error text and yields false, while the archive, the open entry and the temporary folder
 * are released by their owners on whichever return is taken.
 */
#include "skininstall.h"

#include "folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <memory>

namespace hubdesk {

namespace {

// A skin's bitmaps are a few hundred kilobytes; anything near this is no skin.
constexpr zip_uint64_t MaxEntrySize = 64ull * 1024 * 1024;
// Folder entries count towards this limit too, since the number is checked before a name is read.
constexpr zip_int64_t MaxEntries = 1000;

// Discarding closes the archive without writing anything back, which suits one opened read-only.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Returns false in every case, so a caller can report and leave in one statement; a null error
// only drops the text.
bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The entry's path inside the skin folder, or empty when it must not be written: packages come
// from the web and from other users, so an entry may not climb out of the folder.
QString SafeRelativePath(const QString& entryName)
{
    QString name = entryName;
    // Must come before the checks below: "..\x.bmp" has to become "../x.bmp" for the split to find
    // its "..".
    name.replace(u'\\', u'/');
    if (name.startsWith(u'/') || (name.size() >= 2 && name.at(1) == u':'))
        return {};
    // Rebuilding from the parts drops empty and "." steps: "./images//a.bmp" becomes
    // "images/a.bmp". A ".." is refused wherever it stands, even in "a/../b".
    QStringList parts;
    for (const QString& part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..") || part.contains(QChar(0)))
            return {};
        parts << part;
    }
    return parts.join(u'/');
}

} // namespace

bool ExtractSkinPackage(const QString& package, const QString& skinFolder, QString* error)
{
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open(QFile::encodeName(package).constData(), ZIP_RDONLY, &code));
    if (!archive)
        return Fail(error, QStringLiteral("cannot open the skin package %1").arg(package));
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || count > MaxEntries)
        return Fail(error, QStringLiteral("the skin package holds too many files"));

    // Everything is unpacked beside the folder first, so a bad entry found late leaves the
    // active skin untouched.
    orvik::ForceFolders(skinFolder);
    const QString parent = QFileInfo(skinFolder).absolutePath();
    // A sibling of the skin folder normally shares its file system, so the renames at the end need
    // not copy data. The folder and whatever is left in it go when this object does.
    QTemporaryDir staging(orvik::JoinPath(parent, QStringLiteral(".skin-install-XXXXXX")));
    if (!staging.isValid())
        return Fail(error, QStringLiteral("cannot unpack beside %1").arg(skinFolder));

    QStringList files;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return Fail(error, QStringLiteral("a damaged entry in the skin package"));
        const QString rawName = QString::fromUtf8(st.name);
        if (rawName.endsWith(u'/') || rawName.endsWith(u'\\'))
            continue; // a folder entry; its files make their folders
        const QString relative = SafeRelativePath(rawName);
        if (relative.isEmpty())
            return Fail(error, QStringLiteral("the skin package names a file outside its folder: %1").arg(rawName));
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > MaxEntrySize)
            return Fail(error, QStringLiteral("the skin package holds an oversized file: %1").arg(rawName));

        std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive.get(), zip_uint64_t(i), 0));
        if (!in)
            return Fail(error, QStringLiteral("cannot read %1 from the skin package").arg(rawName));
        const QString target = staging.filePath(relative);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return Fail(error, QStringLiteral("cannot write %1").arg(target));
        char buffer[65536];
        // The size checked above is only what the archive states, so the bytes really unpacked are
        // counted against the same limit.
        zip_uint64_t total = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
            if (n < 0)
                return Fail(error, QStringLiteral("cannot read %1 from the skin package").arg(rawName));
            if (n == 0)
                break;
            total += zip_uint64_t(n);
            if (total > MaxEntrySize || out.write(buffer, n) != n)
                return Fail(error, QStringLiteral("cannot unpack %1").arg(rawName));
        }
        out.close();
        files << relative;
    }

    for (const QString& relative : std::as_const(files)) {
        // Skins come from Windows: "Main.BMP" on disk is the file "main.bmp" replaces.
        const QString wanted = orvik::JoinPath(skinFolder, relative);
        const QString existing = orvik::FindIgnoringCase(wanted);
        if (QFileInfo(existing).isDir())
            return Fail(error, QStringLiteral("a folder stands where %1 goes").arg(relative));
        // QFile::rename does not overwrite, so the old file has to go first.
        if (QFileInfo::exists(existing))
            QFile::remove(existing);
        QDir().mkpath(QFileInfo(wanted).absolutePath());
        if (!QFile::rename(staging.filePath(relative), wanted))
            return Fail(error, QStringLiteral("cannot install %1").arg(relative));
    }
    return true;
}

} // namespace hubdesk

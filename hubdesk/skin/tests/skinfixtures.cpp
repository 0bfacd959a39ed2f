/*
 * Builds what the skin tests run on: solid faces, skin folders, zip packages with exact entry
 * names, and a set of file system calls that fail in a chosen way. Folders and packages pass
 * through the same few helpers, which create missing parent folders. The helpers check their own
 * steps with ASSERT, which marks the test as failed but returns only from the helper, so the
 * caller carries on.
 */
#include "skinfixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>

namespace skintest {

QImage Solid(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

void WriteSkin(const QString& folder, const QByteArray& skinInf, int width, int height)
{
    QDir().mkpath(folder);
    ASSERT_TRUE(Solid(width, height, Normal).save(folder + "/main.bmp", "BMP"));
    ASSERT_TRUE(Solid(width, height, Pressed).save(folder + "/main_click.bmp", "BMP"));
    ASSERT_TRUE(Solid(width, height, Disabled).save(folder + "/main_disabled.bmp", "BMP"));
    WriteFile(folder + "/skin.inf", skinInf);
}

// An existing package at this path is replaced, not added to.
void WriteZip(const QString& path, const ZipEntries& entries)
{
    QDir().mkpath(QFileInfo(path).path());
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << path.toStdString();
    for (const auto& [name, content] : entries) {
        // The buffers must live until zip_close writes them.
        zip_source_t* source = zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
        ASSERT_NE(source, nullptr);
        // The raw flag stores the name bytes unchanged, so a test can use a name such as "../x".
        // Without an overwrite flag an exact repeat of a name is refused, while names that differ
        // only in case are both kept.
        ASSERT_GE(zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_RAW), 0) << name.constData();
    }
    // libzip reads the buffers and writes the package only here, so errors in writing show up at
    // this call.
    ASSERT_EQ(zip_close(archive), 0);
}

void ZipFolder(const QString& folder, const QString& package)
{
    ZipEntries entries;
    // Files in subfolders are left out; sorting by name gives the entries a fixed order.
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        QFile file(info.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        entries.emplace_back(QFile::encodeName(info.fileName()), file.readAll());
    }
    WriteZip(package, entries);
}

int RealRename(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

hubdesk::SkinInstallSeam SwapSetsSkinAside(const QString& skinFolder)
{
    // A trailing slash would make the comparison below miss: "a/skin/" becomes "a/skin".
    const QString folder = QDir::cleanPath(skinFolder);
    // EINVAL is what renameat2 gives on a file system that does not know the exchange flag.
    return {[](const QString&, const QString&) { return EINVAL; },
            [folder](const QString& from, const QString& to) {
                // Only a move onto the skin folder fails. Moving the active skin away really
                // happens, but then neither the new tree nor the old one can take its place.
                return to == folder ? EACCES : RealRename(from, to);
            },
            {}};
}

} // namespace skintest

/*
 * Decodes a picture with the reader its suffix names and leaves detection by content to QPixmap
 * when that read fails.
 */
#include "picturefile.h"

#include <QFileInfo>
#include <QImageReader>

namespace platform {

QPixmap LoadPicture(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    QImageReader reader(path, info.suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (!image.isNull())
        return QPixmap::fromImage(image);
    return QPixmap(path);
}

} // namespace platform

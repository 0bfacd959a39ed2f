#pragma once
// Pictures read at start-up without loading every image plug-in.
#include <QPixmap>
#include <QString>

namespace platform {

// The picture file read by the format its name ends in, with Qt's own reader for it. Qt would
// first ask every image plug-in whether it reads the file, which loads them all (and the
// libraries they need); only a file whose content is not what its name says is read that way.
// A null pixmap when the file is missing or no picture.
QPixmap LoadPicture(const QString& path);

} // namespace platform

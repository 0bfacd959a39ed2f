#pragma once
// The suite's files and wires are in the Windows single-byte code page 1252. This codec maps
// every one of the 256 bytes to a character and back, including the five bytes the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D), which map to U+0081 and so on.
#include <QByteArray>
#include <QString>

namespace orvik::Ansi {

QString decode(const QByteArray& bytes);
QString decode(const char* bytes, qsizetype size);
// Characters the code page cannot hold become '?'.
QByteArray encode(const QString& text);
// The byte for one character, or -1 when the code page cannot hold it.
int byteFor(QChar c);

} // namespace orvik::Ansi

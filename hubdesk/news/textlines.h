#pragma once
// Text files of lines in the suite's code page, as the news and the search bar keep them.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace hubdesk {

// The lines of a text file (CR, LF or CR LF end a line; no empty line for the last break);
// none when the file cannot be read.
QStringList ReadTextLines(const QString& path);
// Writes the lines with CR LF, whole or not at all (a reader never sees half a file). False
// when it could not be written.
bool WriteTextLines(const QString& path, const QStringList& lines);
bool WriteWholeFile(const QString& path, const QByteArray& bytes);
// A text as one line: every line break becomes a blank.
QString OneLine(const QString& text);

} // namespace hubdesk

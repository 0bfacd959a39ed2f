#pragma once
// Text files of lines in the suite's code page, as the news and the search bar keep them.
#include "common/newsparse.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace hubdesk {

// The lines of a text file (CR, LF or CR LF end a line; no empty line for the last break);
// none when the file cannot be read.
QStringList ReadTextLines(const QString& path);
// Writes the lines with CR LF, whole or not at all (a reader never sees half a file, a kill
// leaves the old file or the new). False when it could not be written.
bool WriteTextLines(const QString& path, const QStringList& lines);
// Writes News.ini of these sections, as whole.
bool WriteNewsIni(const QString& path, const QList<NewsSection>& sections);
// A text as one line: every line break becomes a blank.
QString OneLine(const QString& text);

} // namespace hubdesk

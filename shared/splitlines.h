#pragma once
// Text files and replies as lines, the way a string list reads and writes a file.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvik {

// The lines of BYTES: a CR, an LF or a CR LF ends one; a last line without its end counts, and
// nothing after the last end is no line.
QList<QByteArray> SplitLines(const QByteArray& bytes);

// The lines of a text file in the suite's code page (as SplitLines splits them); none when the
// file cannot be read.
QStringList ReadTextLines(const QString& path);
// Writes the lines in the suite's code page, each with CR LF, whole or not at all (a reader
// never sees half a file, a kill leaves the old file or the new). False when it could not be
// written.
bool WriteTextLines(const QString& path, const QStringList& lines);

} // namespace orvik

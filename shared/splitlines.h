#pragma once
// Text files and replies as lines, the way a string list reads a file.
#include <QByteArray>
#include <QList>

namespace orvik {

// The lines of BYTES: a CR, an LF or a CR LF ends one; a last line without its end counts, and
// nothing after the last end is no line.
QList<QByteArray> SplitLines(const QByteArray& bytes);

} // namespace orvik

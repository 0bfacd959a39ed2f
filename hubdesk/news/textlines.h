#pragma once
// The news's own text files: News.ini, and texts made one line. Files of plain lines are
// read and written with orvik::ReadTextLines and orvik::WriteTextLines (splitlines.h).
#include "common/newsparse.h"
#include "splitlines.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace hubdesk {

// Writes News.ini of these sections, as whole.
bool WriteNewsIni(const QString& path, const QList<NewsSection>& sections);
// A text as one line: every line break becomes a blank.
QString OneLine(const QString& text);

} // namespace hubdesk

/*
 * Writes the news sections to an ini file and flattens texts to one line.
 */
#include "textlines.h"

#include "atomicfile.h"

namespace hubdesk {

bool WriteNewsIni(const QString& path, const QList<NewsSection>& sections)
{
    return orvik::WriteFileAtomically(path, BuildNewsIni(sections));
}

QString OneLine(const QString& text)
{
    QString line = text;
    // The pair goes first, else one CRLF would become two blanks.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    line.replace(QChar(0x2028), u' ');
    line.replace(QChar(0x2029), u' ');
    return line;
}

} // namespace hubdesk

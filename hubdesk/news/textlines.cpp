#include "textlines.h"

#include "ansi.h"
#include "atomicfile.h"
#include "splitlines.h"

#include <QFile>

namespace hubdesk {

QStringList ReadTextLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& line : orvik::SplitLines(file.readAll()))
        lines.append(orvik::Ansi::decode(line));
    return lines;
}

bool WriteTextLines(const QString& path, const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return orvik::WriteFileAtomically(path, orvik::Ansi::encode(text));
}

bool WriteNewsIni(const QString& path, const QList<NewsSection>& sections)
{
    return orvik::WriteFileAtomically(path, BuildNewsIni(sections));
}

QString OneLine(const QString& text)
{
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    line.replace(QChar(0x2028), u' ');
    line.replace(QChar(0x2029), u' ');
    return line;
}

} // namespace hubdesk

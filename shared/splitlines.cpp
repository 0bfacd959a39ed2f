/*
 * Splits bytes into lines at CR, LF or CRLF, and reads and writes whole text files as lists of
 * lines in the Ansi code page.
 */
#include "splitlines.h"

#include "ansi.h"
#include "atomicfile.h"

#include <QFile>

namespace orvik {

QList<QByteArray> SplitLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines.append(bytes.mid(start, i - start));
        // CRLF is one break; without this skip "a\r\nb" would gain an empty line.
        if (c == '\r' && i + 1 < size && bytes.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    // A final break adds no empty line: "a\n" gives one line, "a\n\n" two.
    if (start < size)
        lines.append(bytes.mid(start));
    return lines;
}

QStringList ReadTextLines(const QString& path)
{
    QFile file(path);
    // An unopened file gives the same empty list as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& line : SplitLines(file.readAll()))
        lines.append(Ansi::decode(line));
    return lines;
}

bool WriteTextLines(const QString& path, const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return WriteFileAtomically(path, Ansi::encode(text));
}

} // namespace orvik

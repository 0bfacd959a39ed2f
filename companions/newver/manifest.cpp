/*
 * Turns a downloaded manifest's bytes into the installer's address, size and version by plain
 * substring search. ManifestLines cuts the bytes into lines, ReadManifest walks them while
 * tracking the win32 block, and XmlElementText takes the value out of each line that counts. No
 * state is kept between calls, and bad input shows only as empty or zero fields.
 */
#include "manifest.h"

#include "ansi.h"

namespace newver {

namespace {

bool IsTrimmed(QChar c)
{
    // DEL (0x7F) lies above the blank and needs its own test; a no-break space is kept.
    return c.unicode() <= 0x20 || c.unicode() == 0x7F;
}

} // namespace

QString TrimLine(const QString& line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && IsTrimmed(line.at(begin)))
        ++begin;
    while (end > begin && IsTrimmed(line.at(end - 1)))
        --end;
    return line.mid(begin, end - begin);
}

QString XmlElementText(const QString& line)
{
    QString text = TrimLine(line);
    const qsizetype close = text.indexOf(u'>');
    if (close >= 0)
        text = text.mid(close + 1);
    const qsizetype open = text.indexOf(u'<');
    if (open >= 0)
        text.truncate(open);
    return TrimLine(text);
}

UpdateManifest ReadManifest(const QStringList& lines)
{
    UpdateManifest manifest;
    bool inside = false;
    for (const QString& raw : lines) {
        const QString line = TrimLine(raw);
        // The block's first line counts, its last does not; a line holding both is outside.
        if (line.contains(QLatin1String("\"win32\"")))
            inside = true;
        if (line.contains(QLatin1String("</platform>")))
            inside = false;
        if (!inside)
            continue;
        manifest.InBlock = true;
        if (line.contains(QLatin1String("<url>"))) {
            manifest.Url = XmlElementText(line);
        }
        if (line.contains(QLatin1String("<size>"))) {
            manifest.SizeText = XmlElementText(line);
            bool ok = false;
            const qint64 size = manifest.SizeText.toLongLong(&ok);
            // "12k" fails the conversion and "-5" is not positive, so both give 0.
            manifest.Size = ok && size > 0 ? size : 0;
        }
        if (line.contains(QLatin1String("<version>"))) {
            manifest.Version = XmlElementText(line);
        }
    }
    return manifest;
}

QStringList ManifestLines(const QByteArray& bytes)
{
    if (bytes.size() > MaxManifestBytes)
        return {};
    QString text = orvik::Ansi::decode(bytes);
    // Pairs go first: otherwise each "\r\n" would become two breaks with an empty line between.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text.split(u'\n');
}

} // namespace newver

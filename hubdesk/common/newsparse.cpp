#include "newsparse.h"

#include "ansi.h"
#include "splitlines.h"

#include <QSet>

#include <cstdlib>

namespace hubdesk {

namespace {

const QChar Mark(HeadlineMarkChar);

// Blanks and control characters off both ends, as the settings and page readers trim; a
// no-break space is text.
QString TrimLine(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && text.at(to - 1).unicode() <= 0x20)
        --to;
    return from == 0 && to == text.size() ? text : text.mid(from, to - from);
}

} // namespace

NewsPage ParseNewsPage(const QByteArray& page, const QString& prefix, const QString& filter,
                       const QStringList& keywords, bool alertsOn, const QStringList& alreadyAlerted)
{
    static const QString anchor = QStringLiteral("<a href=");
    static const QString bold = QStringLiteral("<b>");
    static const QString closing = QStringLiteral("</");
    static const QString image = QStringLiteral("<img src=\"");
    static const QString font = QStringLiteral("<font face=\"");

    NewsPage result;
    const bool alerting = alertsOn && !keywords.isEmpty();
    // The alerted list is compared without case, as its sorted list finds entries.
    QSet<QString> seen;
    if (alerting)
        for (const QString& old : alreadyAlerted)
            seen.insert(old.toLower());

    const QList<QByteArray> lines = orvik::SplitLines(page);
    for (qsizetype i = 0; i < lines.size() && result.headlines.size() < MaxHeadlinesPerSource; ++i) {
        // Most lines of a page hold no closing tag at all and cannot give a headline; they are
        // passed over before they are decoded.
        if (!lines.at(i).contains("</"))
            continue;
        QString line = TrimLine(orvik::Ansi::decode(lines.at(i)));
        QString url;
        const qsizetype at = line.indexOf(anchor);
        line.remove(0, at >= 0 ? at + anchor.size() : 7);
        const qsizetype end = line.indexOf(u'>');
        if (end >= 0) {
            url = TrimLine(prefix + line.left(end));
            line.remove(0, end + 1);
        }
        if (line.startsWith(bold))
            line.remove(0, bold.size());
        // A quoted URL followed by attributes: up to the blank, less the closing quote.
        const qsizetype blank = url.indexOf(u' ');
        if (blank >= 0)
            url = url.left(blank > 0 ? blank - 1 : 0);
        url.remove(u'"');
        const qsizetype close = line.indexOf(closing);
        QString headline = close >= 0 ? line.left(close) : QString();
        // The mark separates headline and URL in News.ini: one in the headline would move the
        // split.
        headline.replace(Mark, u' ');

        if (headline.isEmpty() || headline.contains(image) || headline.contains(font)
            || filter.isEmpty() || !url.contains(filter))
            continue;
        const QString value = headline + Mark + url;
        result.headlines.append(value);
        if (alerting && HeadlineMatches(headline, keywords) && !seen.contains(headline.toLower())) {
            seen.insert(headline.toLower());
            result.alerts.append(value);
            result.alerted.append(headline);
        }
    }
    return result;
}

QStringList ParseKeywords(const QStringList& lines)
{
    QStringList keywords;
    if (TrimLine(lines.join(u'\n')).isEmpty())
        return keywords;
    for (const QString& line : lines) {
        for (const QString& piece : line.split(u',')) {
            const QString keyword = TrimLine(piece).left(KeywordLength);
            if (!keyword.isEmpty())
                keywords.append(keyword);
        }
    }
    return keywords;
}

bool HeadlineMatches(const QString& headline, const QStringList& keywords)
{
    const QString lower = headline.toLower();
    for (const QString& keyword : keywords)
        if (lower.contains(keyword.toLower()))
            return true;
    return false;
}

bool NewsUpdateDueAt(const QDateTime& last, const QDateTime& now)
{
    if (!last.isValid())
        return true;
    const qint64 seconds = std::llabs(last.secsTo(now));
    return (seconds / 3600) % 24 >= 2;
}

QPair<QString, QString> SplitHeadline(const QString& value)
{
    const qsizetype mark = value.indexOf(Mark);
    if (mark < 0)
        return {value, QString()};
    return {value.left(mark), value.mid(mark + 1)};
}

QByteArray BuildNewsIni(const QList<NewsSection>& sections)
{
    QString text;
    for (const NewsSection& section : sections) {
        if (section.values.isEmpty())
            continue;
        text += u'[' + section.name + QStringLiteral("]\r\n");
        for (qsizetype k = 0; k < section.values.size(); ++k)
            text += QString::number(k) + u'=' + section.values.at(k) + QStringLiteral("\r\n");
    }
    return orvik::Ansi::encode(text);
}

AdEntry ParseAdEntry(const QString& line)
{
    AdEntry entry;
    const qsizetype first = line.indexOf(u';');
    // Without a ";" there is no picture URL and no link.
    if (first < 0)
        return entry;
    entry.picture = TrimLine(line.left(first));
    const qsizetype second = line.indexOf(u';', first + 1);
    if (second < 0) {
        entry.link = TrimLine(line.mid(first + 1));
        return entry;
    }
    entry.link = TrimLine(line.mid(first + 1, second - first - 1));
    entry.third = TrimLine(line.mid(second + 1));
    return entry;
}

} // namespace hubdesk

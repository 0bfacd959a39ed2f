#pragma once
// The news update's pure parts, over bytes and texts only (no files, no windows), so the fuzz
// target and the benchmark build them alone: the headline picker for a source page, the
// keywords, the due test and the News.ini writer; and the sponsor list's entries, which come
// from the ad server.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace hubdesk {

// Between a headline and its URL in News.ini values and alert lines.
inline constexpr char16_t HeadlineMarkChar = 0xB6;
// At most this many headlines per source (keys "0" to "30").
inline constexpr int MaxHeadlinesPerSource = 31;
// Keywords are cut to this many characters.
inline constexpr int KeywordLength = 25;

struct NewsPage {
    // headline + 0xB6 + URL, in page order: News.ini's "0", "1" ...
    QStringList headlines;
    // The lines of headlines that match a keyword and have not alerted yet (same form).
    QStringList alerts;
    // The headlines of those lines, for the alerted list.
    QStringList alerted;
};

// Picks the headline links out of a page (code page 1252 bytes). Markers and the filter are
// compared with exact case; an empty filter admits nothing. With alertsOn and keywords, a
// headline that holds a keyword (case ignored) and is not in alreadyAlerted (nor alerted
// earlier on this page) becomes an alert. alreadyAlerted is searched as given; sorted or not.
NewsPage ParseNewsPage(const QByteArray& page, const QString& prefix, const QString& filter,
                       const QStringList& keywords = {}, bool alertsOn = false,
                       const QStringList& alreadyAlerted = {});

// The keywords of keywords.txt's lines: comma separated, each trimmed and cut to 25
// characters, empty ones dropped; none when the whole text is blank.
QStringList ParseKeywords(const QStringList& lines);
// Whether a headline holds one of the keywords, case ignored.
bool HeadlineMatches(const QString& headline, const QStringList& keywords);

// Whether the hour part (0 to 23) of the time since the last update is 2 or more; true also
// when the last update's text is not a date and time (last invalid).
bool NewsUpdateDueAt(const QDateTime& last, const QDateTime& now);

// Splits a News.ini value or an alert line at its first 0xB6: headline and URL. A value
// without the mark is all headline.
QPair<QString, QString> SplitHeadline(const QString& value);

// One source's section of News.ini.
struct NewsSection {
    QString name;
    QStringList values; // keys "0", "1" ... in this order
};
// The whole News.ini as bytes (code page 1252, CR LF). Sections without values are left out,
// as a section erased and never written to is gone.
QByteArray BuildNewsIni(const QList<NewsSection>& sections);

// A sponsor list entry (a line of ads.inf): picture URL; link; third field; each trimmed.
// Missing fields are empty.
struct AdEntry {
    QString picture;
    QString link;
    QString third;
};
AdEntry ParseAdEntry(const QString& line);

} // namespace hubdesk

// A source page as the news update reads it: the first three lines of the input are the
// prefix, the filter and the keywords (comma separated), the rest is the page. The picker
// never fails and keeps its promises: at most 31 headlines, each a non-empty headline without
// a closing tag, the mark, and a URL holding the filter without quotes; an empty filter admits
// nothing; the alerts are headlines of this page that hold a keyword, each once.
#include "../hubdesk/common/newsparse.h"

#include "ansi.h"

#include <QSet>

#include <cstdlib>

using namespace hubdesk;

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> head;
    for (int i = 0; i < 3; ++i) {
        const qsizetype end = input.indexOf('\n');
        // Settings values are single lines.
        head.append((end < 0 ? input : input.left(end)).replace('\r', QByteArray()));
        input = end < 0 ? QByteArray() : input.mid(end + 1);
    }
    const QString prefix = orvik::Ansi::decode(head.at(0));
    const QString filter = orvik::Ansi::decode(head.at(1));
    const QStringList keywords = ParseKeywords({orvik::Ansi::decode(head.at(2))});
    for (const QString& keyword : keywords)
        check(!keyword.isEmpty() && keyword.size() <= KeywordLength);

    const NewsPage page = ParseNewsPage(input, prefix, filter, keywords, true, {});
    check(page.headlines.size() <= MaxHeadlinesPerSource);
    if (filter.isEmpty())
        check(page.headlines.isEmpty());
    for (const QString& value : page.headlines) {
        const auto [headline, url] = SplitHeadline(value);
        check(value == headline + QChar(HeadlineMarkChar) + url);
        check(!headline.isEmpty() && !headline.contains(QLatin1String("</")));
        check(url.contains(filter) && !url.contains(u'"'));
        check(!value.contains(u'\r') && !value.contains(u'\n'));
    }
    check(page.alerts.size() == page.alerted.size());
    QSet<QString> once;
    for (qsizetype i = 0; i < page.alerts.size(); ++i) {
        check(page.headlines.contains(page.alerts.at(i)));
        check(SplitHeadline(page.alerts.at(i)).first == page.alerted.at(i));
        check(HeadlineMatches(page.alerted.at(i), keywords));
        check(!once.contains(page.alerted.at(i).toLower()));
        once.insert(page.alerted.at(i).toLower());
    }
    // Already alerted, nothing alerts again; alerts off, nothing alerts at all.
    check(ParseNewsPage(input, prefix, filter, keywords, true, page.alerted).alerts.isEmpty());
    const NewsPage off = ParseNewsPage(input, prefix, filter, keywords, false, {});
    check(off.alerts.isEmpty() && off.headlines == page.headlines);
    return 0;
}

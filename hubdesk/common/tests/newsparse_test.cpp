// The pure parts of the news: the headline picker, keywords, the due test, News.ini and the
// sponsor list's entries.
#include "common/newsparse.h"
#include "printers.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace hubdesk;

namespace {

// A separate literal, not HeadlineMarkChar, so a change to that constant makes the expected values
// here fail instead of moving along with it.
const QChar Mark(0xB6);

QString Value(const QString& headline, const QString& url)
{
    return headline + Mark + url;
}

// A file that cannot be opened gives an empty array, the same as an empty page, so the caller has
// to assert on that before comparing headlines. ORVIK_TEST_SOURCE_DIR must be a string literal,
// because it is joined to the path by literal concatenation.
QByteArray ContentFile(const char* relative)
{
    QFile file(QStringLiteral(ORVIK_TEST_SOURCE_DIR "/assets/content/") + QLatin1String(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The name becomes the last part of the test's name through the lambda that ends the suite, so it
// must be unique and hold only letters and digits.
struct PageCase {
    const char* name;
    QByteArray page;
    QString prefix;
    QString filter;
    QStringList headlines;
};

class PageCases : public ::testing::TestWithParam<PageCase> {};

// Keywords and alertsOn keep their defaults here, so these cases exercise the headline picker
// alone.
TEST_P(PageCases, PickTheHeadlines)
{
    const PageCase& c = GetParam();
    EXPECT_EQ(ParseNewsPage(c.page, c.prefix, c.filter).headlines, c.headlines);
}

// In ListItem the text after the anchor marker runs up to ">", which gives news/"story.htm"
// target="_top"; the cut at the blank drops the closing quote as well, and removing the remaining
// quote leaves news/story.htm. The same cut takes the "m" in UnquotedWithAttribute, where the
// blank is at 9 and only 8 characters stay. In ShortLines only the last line holds a closing tag,
// and taking seven characters off it leaves nothing. The literal in MarkInHeadline is split after
// \xb6 because the B would otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageCases,
    ::testing::Values(
        PageCase{"ListItem", "<li><a href=\"story.htm\" target=\"_top\"><b>Title</b></a></li>\r\n",
                 "news/", "story", {Value("Title", "news/story.htm")}},
        PageCase{"EmptyFilterAdmitsNothing",
                 "<li><a href=\"story.htm\" target=\"_top\"><b>Title</b></a></li>\r\n", "news/", "", {}},
        // Markers and the filter are compared with exact case.
        PageCase{"FilterHasCase", "<li><a href=\"Story.htm\">Title</a></li>\n", "", "story", {}},
        // An anchor in capitals is no anchor: the line loses its first seven characters.
        PageCase{"AnchorHasCase", "<li><A HREF=\"story.htm\">Title</A></li>\n", "", "story",
                 {Value("Title", "HREF=story.htm")}},
        // An image or a font tag in the text is no headline.
        PageCase{"ImageLinks",
                 "<a href=\"story.htm\"><img src=\"p.gif\"></a>\n<a href=\"story2.htm\"><font face=\"x\">F</font></a>\n",
                 "", "story", {}},
        // A line without an anchor loses its first seven characters instead.
        PageCase{"NoAnchor", "1234567story>Text</p>\n", "x/", "story", {Value("Text", "x/story")}},
        PageCase{"ShortLines", "a\rb\n\n<\r\n</", "", "a", {}},
        // An unquoted URL followed by an attribute loses one more character.
        PageCase{"UnquotedWithAttribute", "<a href=story.htm target=x>T</a>\n", "", "story",
                 {Value("T", "story.ht")}},
        // The mark between headline and URL cannot come from the page's headline.
        PageCase{"MarkInHeadline", "<a href=\"s\xb6x\">A\xb6" "B</a>\n", "", "s",
                 {Value("A B", QStringLiteral("s\u00b6x"))}},
        PageCase{"NoClosingTag", "<a href=\"story.htm\">Text\n", "", "story", {}},
        PageCase{"BytesAbove127", "<a href=\"story.htm\">Caf\xe9 \x80</a>\n", "", "story",
                 {Value(QStringLiteral("Caf\u00e9 \u20ac"), "story.htm")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NewsPageParse, FortyLinksGiveKeysZeroToThirty)
{
    QByteArray page;
    // Each link carries its own number in both the URL and the text, so the first and last results
    // show which links were kept.
    for (int i = 0; i < 40; ++i)
        page += "<li><a href=\"story" + QByteArray::number(i) + ".htm\">H" + QByteArray::number(i) + "</a></li>\r\n";
    const QStringList headlines = ParseNewsPage(page, "p/", "story").headlines;
    // Stops the test here on a wrong count, since first() and last() must not be called on an
    // empty list.
    ASSERT_EQ(headlines.size(), 31);
    EXPECT_EQ(headlines.first(), Value("H0", "p/story0.htm"));
    EXPECT_EQ(headlines.last(), Value("H30", "p/story30.htm"));
}

TEST(NewsPageParse, TheContentHostsWorldPage)
{
    const QByteArray page = ContentFile("news/world.htm");
    ASSERT_FALSE(page.isEmpty());
    // The order matters beyond the first check: mid(1, 4) below picks the four stories by
    // position, so a new entry before or among them shifts that range.
    const QStringList expected{
        Value("World News", "http://h/news/title"),
        Value("Leaders meet for climate talks", "http://h/news/stories/world1.htm"),
        Value("River levels fall after week of rain", "http://h/news/stories/world2.htm"),
        Value("New bridge opens to traffic", "http://h/news/stories/world3.htm"),
        Value("Museum returns ancient coins", "http://h/news/stories/world4.htm"),
        Value("All news desks", "http://h/news//news/"),
    };
    // The filter is tested on the URL with its prefix already in front, so "news" admits every
    // link of this page. The prefix is joined as it stands, hence the double slash in the last
    // entry.
    EXPECT_EQ(ParseNewsPage(page, "http://h/news/", "news").headlines, expected);
    // The installer's filter keeps the stories only.
    EXPECT_EQ(ParseNewsPage(page, "http://h/news/", "stories/").headlines, expected.mid(1, 4));
}

TEST(NewsPageParse, AlertsForKeywordsOnceAndOnlyWhenOn)
{
    // Three of the four headlines hold the keyword: s1, s3 and s4. s3 repeats s1 in another case
    // and s4 is in the alerted list passed in, which leaves s1 as the single alert.
    const QByteArray page = "<a href=\"s1\">Chess club opens</a>\n<a href=\"s2\">Rain</a>\n"
                            "<a href=\"s3\">CHESS club opens</a>\n<a href=\"s4\">Old chess</a>\n";
    const QStringList keywords{"chess"};

    const NewsPage on = ParseNewsPage(page, "", "s", keywords, true, {"old CHESS"});
    // Repeats are held back from the alerts only; the headline list keeps all four lines.
    EXPECT_EQ(on.headlines.size(), 4);
    // The same headline in another case is the same headline; one alerted before stays quiet.
    EXPECT_EQ(on.alerts, QStringList{Value("Chess club opens", "s1")});
    // This list holds the bare headline without mark and URL, the form in which alreadyAlerted is
    // compared on a later call.
    EXPECT_EQ(on.alerted, QStringList{"Chess club opens"});

    const NewsPage off = ParseNewsPage(page, "", "s", keywords, false, {});
    EXPECT_EQ(off.headlines, on.headlines);
    EXPECT_TRUE(off.alerts.isEmpty());
    EXPECT_TRUE(off.alerted.isEmpty());
    // Alerts switched on without any keyword give none.
    EXPECT_TRUE(ParseNewsPage(page, "", "s", {}, true, {}).alerts.isEmpty());
}

TEST(NewsKeywords, AreCommaSeparatedTrimmedAndCut)
{
    struct Case {
        QStringList lines;
        QStringList keywords;
    };
    // The first case splits into seven pieces, of which three are not blank. The last one depends
    // on trimming before cutting: cut first, its two leading blanks would count towards the 25 and
    // the keyword would end at "w" instead of "y".
    const Case cases[] = {
        {{"chess, rain ,", " ", ",,mail"}, {"chess", "rain", "mail"}},
        {{"  ", ""}, {}},
        {{}, {}},
        {{"abcdefghijklmnopqrstuvwxyz0123"}, {"abcdefghijklmnopqrstuvwxy"}},
        {{"  abcdefghijklmnopqrstuvwxyz  "}, {"abcdefghijklmnopqrstuvwxy"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseKeywords(c.lines), c.keywords) << c.lines.join('|').toStdString();
    EXPECT_TRUE(HeadlineMatches("Big CHESS news", {"rain", "chess"}));
    EXPECT_FALSE(HeadlineMatches("Big news", {"rain", "chess"}));
}

// Whole days drop out of the count: 24 hours give hour part 0 and 25 hours give 1, neither due,
// while 26 hours give 2 and are due. At 119 minutes the division still yields 1. A last update
// three hours in the future counts by its absolute distance, so it is due.
TEST(NewsDue, CountsTheHourPartOnly)
{
    const QDateTime last(QDate(2026, 12, 17), QTime(9, 0));
    struct Case {
        qint64 minutes;
        bool due;
    };
    const Case cases[] = {{0, false}, {60, false}, {119, false}, {120, true}, {23 * 60 + 59, true},
                          {24 * 60, false}, {25 * 60, false}, {26 * 60, true}, {-3 * 60, true}};
    for (const Case& c : cases)
        EXPECT_EQ(NewsUpdateDueAt(last, last.addSecs(c.minutes * 60)), c.due) << c.minutes;
    EXPECT_TRUE(NewsUpdateDueAt(QDateTime(), last));
}

TEST(NewsIni, IsWrittenInPageOrderWithoutEmptySections)
{
    // Keys restart at 0 in each section, and the section without values leaves no header behind.
    const QByteArray bytes = BuildNewsIni({{"World", {Value("A", "u1"), Value("B\u00e9", "u2")}},
                                           {"Empty", {}},
                                           {"Tech", {Value("C", "u3")}}});
    EXPECT_EQ(bytes, "[World]\r\n0=A\xb6u1\r\n1=B\xe9\xb6u2\r\n[Tech]\r\n0=C\xb6u3\r\n");
    EXPECT_EQ(SplitHeadline(Value("A", "u")), (QPair<QString, QString>("A", "u")));
    EXPECT_EQ(SplitHeadline("no mark"), (QPair<QString, QString>("no mark", "")));
}

TEST(SponsorEntries, ThreeTrimmedFields)
{
    struct Case {
        QString line;
        QString picture, link, third;
    };
    // Only the first two semicolons separate, so in "p;l;x;y" the third field keeps "x;y". Without
    // a semicolon even the text itself is dropped, not taken as the picture.
    const Case cases[] = {
        {" http://h/a.gif ; http://h/a.htm ; Orvik Chess", "http://h/a.gif", "http://h/a.htm", "Orvik Chess"},
        {"p;l;x;y", "p", "l", "x;y"},
        {"p;l", "p", "l", ""},
        {"no separator", "", "", ""},
        {"", "", "", ""},
    };
    // Fields that were not set are null strings, which QString compares as equal to the empty ones
    // expected here.
    for (const Case& c : cases) {
        const AdEntry entry = ParseAdEntry(c.line);
        EXPECT_EQ(entry.picture, c.picture) << c.line.toStdString();
        EXPECT_EQ(entry.link, c.link) << c.line.toStdString();
        EXPECT_EQ(entry.third, c.third) << c.line.toStdString();
    }
}

} // namespace

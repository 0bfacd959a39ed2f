// The manifest reader as a pure function over lines.
#include "manifest.h"

#include <gtest/gtest.h>

using namespace newver;

namespace {

// Each row gives whole lines and the fields they must yield. Rows differ in where the block opens
// and closes, because a value counts only on lines inside it. SizeText is not compared, so a size
// of 0 stands alike for a missing size and for "12k".
TEST(Manifest, ReadsTheWin32Block)
{
    const struct {
        const char* name;
        QStringList lines;
        bool inBlock;
        const char* url;
        qint64 size;
        const char* version;
    } cases[] = {
        {"the usual form",
         {"<update>", "  <platform name=\"win32\">", "    <version>1.1</version>",
          "    <url>http://h/update.exe</url>", "    <size>2048</size>", "  </platform>", "</update>"},
         true, "http://h/update.exe", 2048, "1.1"},
        {"url before size over several lines",
         {"<platform name=\"win32\">", "<url>http://h/u.exe</url>", "<other/>", "<size>5</size>", "</platform>"},
         true, "http://h/u.exe", 5, ""},
        {"a url outside the block is ignored",
         {"<url>http://evil/x.exe</url>", "<platform name=\"win32\">", "<size>7</size>", "</platform>",
          "<url>http://evil/y.exe</url>"},
         true, "", 7, ""},
        {"another platform's block is ignored",
         {"<platform name=\"mac\">", "<url>http://h/mac</url>", "</platform>"}, false, "", 0, ""},
        {"values are trimmed, tabs and control characters too",
         {"\t<platform name=\"win32\">\r", "\t<url>  http://h/a b.exe \t</url>\r", "<size>  42  </size>", "</platform>"},
         true, "http://h/a b.exe", 42, ""},
        {"the last line of a kind counts",
         {"<platform name=\"win32\">", "<url>http://h/1</url>", "<url>http://h/2</url>", "</platform>"},
         true, "http://h/2", 0, ""},
        {"a size that is no number gives none",
         {"<platform name=\"win32\">", "<url>http://h/1</url>", "<size>12k</size>", "</platform>"},
         true, "http://h/1", 0, ""},
        {"a block opened and closed on one line holds nothing",
         {"<platform name=\"win32\"><url>http://h/1</url></platform>"}, false, "", 0, ""},
        {"the opening line is inside; its value is what follows its first tag",
         {"<platform name=\"win32\"><url>http://h/1</url>", "</platform>"}, true, "", 0, ""},
        {"the closing line does not",
         {"<platform name=\"win32\">", "<url>http://h/1</url></platform>"}, true, "", 0, ""},
        {"an unclosed block runs to the end",
         {"<platform name=\"win32\">", "<url>http://h/1</url>"}, true, "http://h/1", 0, ""},
        {"win32 without its quotes opens nothing",
         {"<platform name=win32>", "<url>http://h/1</url>", "</platform>"}, false, "", 0, ""},
        {"empty", {}, false, "", 0, ""},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since all rows share the same four checks.
        SCOPED_TRACE(c.name);
        const UpdateManifest m = ReadManifest(c.lines);
        EXPECT_EQ(m.InBlock, c.inBlock);
        EXPECT_EQ(m.Url, c.url);
        EXPECT_EQ(m.Size, c.size);
        EXPECT_EQ(m.Version, c.version);
    }
}

// Only the text between the first ">" and the next "<" survives. In "text</close>" the first ">"
// is the last character, so nothing is left; in "<a><b>inner</b></a>" the rest begins with "<b>",
// so the cut falls at once. A line without tags comes back whole.
TEST(Manifest, XmlElementText)
{
    const struct {
        const char* line;
        const char* text;
    } cases[] = {
        {"<url>http://h/x</url>", "http://h/x"},
        {"  <size> 12 </size>  ", "12"},
        {"no tags at all", "no tags at all"},
        {"<open>only", "only"},
        {"text</close>", ""},
        {"<a><b>inner</b></a>", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XmlElementText(c.line), c.text) << c.line;
}

TEST(Manifest, LinesOfAFileAndItsBound)
{
    // All three kinds of line end split once: four letters give four lines, with no empty one from
    // the "\r\n" pair.
    EXPECT_EQ(ManifestLines("a\r\nb\rc\nd"), QStringList({"a", "b", "c", "d"}));
    // Byte E9 is é in code page 1252 but no complete UTF-8 sequence, so a UTF-8 decoder would fail
    // here.
    EXPECT_EQ(ManifestLines("caf\xE9"), QStringList({QString::fromUtf8("café")}));
    // The bound is inclusive. 65537 bytes give an empty list, while 65536 bytes without a line
    // break give one long line.
    EXPECT_TRUE(ManifestLines(QByteArray(MaxManifestBytes + 1, 'x')).isEmpty());
    EXPECT_EQ(ManifestLines(QByteArray(MaxManifestBytes, 'x')).size(), 1);
}

} // namespace

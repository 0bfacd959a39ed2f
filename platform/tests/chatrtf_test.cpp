/*
 * Checks the chat's RTF in both directions and the edit box built on it. ReadChatRtf is given
 * small texts and its plain text, runs and formats are compared; WriteChatRtf is held to exact
 * bytes; a round trip then joins the two. The RichEdit tests go through StreamIn, Content,
 * StreamOut, paste and key presses. Runs are compared whole, so font, size, colour and the three
 * style flags must all match.
 */
#include "chatrtf.h"
#include "richedit.h"

#include "printers.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace platform;

namespace platform {
// googletest finds this through the argument's namespace, so it must stay in platform beside
// RtfRun. The casts to int print the colour parts as numbers even where their type is a character
// type.
void PrintTo(const RtfRun& r, std::ostream* os)
{
    const RtfFormat& f = r.format;
    *os << '"' << r.text.toStdString() << "\" " << f.font.toStdString() << ' ' << f.points << "pt rgb("
        << int(f.color.red) << ',' << int(f.color.green) << ',' << int(f.color.blue) << ')'
        << (f.bold ? " b" : "") << (f.italic ? " i" : "") << (f.underline ? " ul" : "");
}
} // namespace platform

namespace {

// The text runs use \f2, the first of the two Arial entries. The last byte closes the colour
// table, which matters where a test compares just the start.
const QByteArray kHeader = "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fswiss MS Sans Serif;}"
                           "{\\f1\\froman\\fcharset2 Symbol;}{\\f2\\fswiss Arial;}"
                           "{\\f3\\fswiss Arial;}}{\\colortbl\\red0\\green0\\blue0;}";

// Sizes here are in points while \fs counts half points, so fmt(10) pairs with \fs20. The defaults
// stand for plain black Arial.
RtfFormat fmt(int points, RtfColor color = {}, bool b = false, bool i = false, bool u = false,
              QString font = QStringLiteral("Arial"))
{
    RtfFormat f;
    f.font = font;
    f.points = points;
    f.color = color;
    f.bold = b;
    f.italic = i;
    f.underline = u;
    return f;
}

} // namespace

TEST(ChatRtf, ReadsTheSubset)
{
    struct Case {
        const char* name;
        QByteArray rtf;
        QString plain;
    };
    const Case cases[] = {
        {"composed text", kHeader + "\\deflang1033\\pard\\plain\\f2\\fs20\\cf0\\b ann \\plain\\f2\\fs20\\cf0 invites you\\par }",
         "ann invites you"},
        {"escapes", "{\\rtf1\\ansi a\\\\b\\{c\\}d\\~e\\'e9\\'80}", QString("a\\b{c}d") + QChar(0xA0) + "e" + QChar(0xE9) + QChar(0x20AC)},
        {"raw high byte is code page 1252", "{\\rtf1 \x80\xe9}", QString(QChar(0x20AC)) + QChar(0xE9)},
        {"unicode with fallback skipped", "{\\rtf1 a\\u8364?b\\uc2\\u-3913\\'3f\\'3fc\\uc0\\u65 d}",
         QString("a") + QChar(0x20AC) + "b" + QChar(char16_t(65536 - 3913)) + "cAd"},
        {"tab and line", "{\\rtf1 a\\tab b\\line c}", QString("a\tb") + QChar(0x2028) + "c"},
        {"paragraphs, closing par opens none", "{\\rtf1 a\\par b\\par }", "a\nb"},
        {"empty paragraph kept between", "{\\rtf1 a\\par \\par b\\par }", "a\n\nb"},
        {"CR and LF ignored", "{\\rtf1 a\r\nb\\par\r\nc}", "ab\nc"},
        {"unknown words ignored", "{\\rtf1\\ansi\\deff0\\deflang1033\\fnil\\wibble12 x}", "x"},
        {"star groups skipped", "{\\rtf1 a{\\*\\generator secret;}{\\*\\unknown {nested} x}b}", "ab"},
        {"stylesheet and info skipped", "{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}x}", "x"},
        {"surplus brace ends the text", "{\\rtf1 a\\par }}tail", "a"},
        {"text after the outer group is not read", "{\\rtf1 a}{\\rtf1 b}", "a"},
        {"missing brace supplied", "{\\rtf1 a{\\b b", "ab"},
        {"blank ends a word and is not text", "{\\rtf1\\b x\\b0  y}", "x y"},
        {"word ends at backslash", "{\\rtf1\\b\\i x}", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadChatRtf(c.rtf).plainText(), c.plain) << c.name;
}

TEST(ChatRtf, ReadsFormats)
{
    // The colour table opens with an empty entry, so \cf1 is the red one. \fs28 is 14 points, \fs2
    // is 1 point and is raised to 6, and \fs400 is 200 points and is lowered to 72.
    const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss MS Sans Serif;}{\\f1\\fnil Courier New;}}"
                           "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}"
                           "\\pard\\plain\\f1\\fs28\\cf1\\b\\i\\ul A\\b0\\i0\\ulnone B\\cf2\\ul C\\ul0\\cf9 D"
                           "\\plain E\\fs2 F\\fs400 G\\cf1 H\\cf0 I}";
    const RtfDocument doc = ReadChatRtf(rtf);
    // A fatal check, because first() below must not be called on an empty list.
    ASSERT_EQ(doc.paragraphs.size(), 1);
    const QList<RtfRun> expected = {
        {"A", fmt(14, {255, 0, 0}, true, true, true, "Courier New")},
        {"B", fmt(14, {255, 0, 0}, false, false, false, "Courier New")},
        {"C", fmt(14, {0, 128, 255}, false, false, true, "Courier New")},
        {"D", fmt(14, {}, false, false, false, "Courier New")}, // colour past the table: black
        {"E", fmt(12, {}, false, false, false, "MS Sans Serif")}, // \plain: default font, 12 pt
        {"F", fmt(6, {}, false, false, false, "MS Sans Serif")},  // held to 6..72
        {"G", fmt(72, {}, false, false, false, "MS Sans Serif")},
        {"H", fmt(72, {255, 0, 0}, false, false, false, "MS Sans Serif")},
        {"I", fmt(72, {}, false, false, false, "MS Sans Serif")}, // cf0: the "auto" entry, black
    };
    EXPECT_EQ(doc.paragraphs.first().runs, expected);
}

TEST(ChatRtf, GroupsKeepTheirFormatToThemselves)
{
    // A group starts with the format around it and gives that format back when it closes: c is
    // bold and italic, d is bold again without italic, and e is plain.
    const RtfDocument doc = ReadChatRtf("{\\rtf1 a{\\b b{\\i c}d}e}");
    ASSERT_EQ(doc.paragraphs.size(), 1);
    QList<bool> bold, italic;
    QString text;
    for (const RtfRun& r : doc.paragraphs.first().runs) {
        // The bars mark where runs end, which the joined text alone would hide.
        text += r.text + "|";
        bold << r.format.bold;
        italic << r.format.italic;
    }
    EXPECT_EQ(text, "a|b|c|d|e|");
    EXPECT_EQ(bold, (QList<bool>{false, true, true, true, false}));
    EXPECT_EQ(italic, (QList<bool>{false, false, true, false, false}));
}

TEST(ChatRtf, HostileTextIsInert)
{
    // Builds 5000 nested groups with one x in each. The outer group counts as the first level, so
    // ChatRtfMaxDepth - 1 of the x are kept and deeper text is dropped. The dropped groups' braces
    // still count, or " after" would not be read back in the outer group.
    QByteArray deep = "{\\rtf1 top";
    for (int i = 0; i < 5000; ++i)
        deep += "{\\b x";
    deep += "deep";
    for (int i = 0; i < 5000; ++i)
        deep += "}";
    deep += " after}";

    struct Case {
        const char* name;
        QByteArray rtf;
        QString plain;
    };
    // \bin skips raw bytes after the blank that ends the word: \bin3 passes over }{} without
    // closing a group, so the b behind it is text. The same holds inside a skipped picture, where
    // \bin2 hides two braces and the third one ends the group. A count past the end stops there,
    // and a negative one skips nothing.
    const Case cases[] = {
        {"object with its data", "{\\rtf1 a{\\object\\objemb{\\*\\objclass Package}{\\*\\objdata 01050000}{\\result b}}c}", "ac"},
        {"picture", "{\\rtf1 a{\\pict\\pngblip 89504e470d0a1a0a}c}", "ac"},
        {"link field shows its result only",
         "{\\rtf1 see {\\field{\\*\\fldinst{HYPERLINK \"file:///etc/passwd\"}}{\\fldrslt{\\ul here}}} now}", "see here now"},
        {"field instruction without star", "{\\rtf1 {\\field{\\fldinst HYPERLINK file:x}{\\fldrslt r}}}", "r"},
        {"bin never reads past the end", "{\\rtf1 a\\bin1000000 xyz}", "a"},
        {"bin skips its bytes, braces included", "{\\rtf1 a\\bin3 }{}b}", "ab"},
        {"bin inside a skipped group", "{\\rtf1 a{\\pict\\bin2 }}b}c}", "ac"},
        {"negative bin", "{\\rtf1 a\\bin-5 b}", "ab"},
        {"stray closing braces", "}}}{\\rtf1 a}", ""},
        {"stray braces inside", "{\\rtf1 a}}}b", "a"},
        {"unclosed skipped group", "{\\rtf1 a{\\pict 0102", "a"},
        {"backslash at the end", "{\\rtf1 a\\", "a"},
        {"hex cut short", "{\\rtf1 a\\'4", "a"},
        {"huge numbers", "{\\rtf1\\fs99999999999999999999\\cf-99999999999 a\\u99999999?b}", "ab"},
        {"deep nesting dropped", deep, QString("top") + QString(ChatRtfMaxDepth - 1, QChar('x')) + " after"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadChatRtf(c.rtf).plainText(), c.plain) << c.name;
}

TEST(ChatRtf, WritesTheFrame)
{
    RtfDocument doc;
    doc.paragraphs = {
        RtfParagraph{{{"Hi \"you\"", fmt(10)}, {"bold", fmt(11, {}, true)}}},
        RtfParagraph{{{"red{}\\", fmt(12, {255, 0, 0}, false, true, true)}, {QString("\t") + QChar(0xE9) + QChar(0x20AC) + QChar(0x263A), fmt(10, {0, 0, 255})}}},
    };
    const QByteArray expected =
        "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fswiss MS Sans Serif;}"
        "{\\f1\\froman\\fcharset2 Symbol;}{\\f2\\fswiss Arial;}"
        "{\\f3\\fswiss Arial;}}{\\colortbl\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
        "\\deflang1033\\pard"
        "\\plain\\f2\\fs20\\cf0 Hi \"you\""
        "\\plain\\f2\\fs22\\cf0\\b bold"
        "\\par "
        "\\plain\\f2\\fs24\\cf1\\i\\ul red\\{\\}\\\\"
        "\\plain\\f2\\fs20\\cf2 \\tab \\'e9\\'80\\u9786?"
        "\\par }";
    const QByteArray written = WriteChatRtf(doc);
    EXPECT_EQ(written, expected);
    EXPECT_FALSE(written.contains('\r'));
    EXPECT_FALSE(written.contains('\n'));
    // char may be signed, and without the cast a byte of 0x80 or more would be negative and pass
    // the check.
    for (char c : written)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "bytes above 0x7F travel as \\'hh";
}

TEST(ChatRtf, RoundTripKeepsColourSizeAndStyles)
{
    RtfDocument doc;
    doc.paragraphs = {
        RtfParagraph{{{"plain ", fmt(9)}, {"big bold", fmt(36, {}, true)}, {" it", fmt(9, {}, false, true)}}},
        RtfParagraph{},
        RtfParagraph{{{QString("ul ") + QChar(0xFC) + QChar(0x2028) + "next\t{x}", fmt(14, {10, 200, 30}, false, false, true)},
                      {QString(QChar(0x4E2D)), fmt(72, {10, 200, 30}, true, true, true)}}},
    };
    const RtfDocument back = ReadChatRtf(WriteChatRtf(doc));
    EXPECT_EQ(back, doc);
}

TEST(ChatRtf, EscapingAndUnescapingText)
{
    const struct {
        QString text;
        QByteArray escaped;
    } cases[] = {
        {"ann", "ann"},
        {"a{b}\\c", "a\\{b\\}\\\\c"},
        {QString("x") + QChar(0xEF) + "y", "x\\'efy"}, // 0xEF never travels raw: no double quote
        {QString("cr\r\nlf"), "crlf"},
        {QString(QChar(0x263A)), "\\u9786?"},
        {QString(QChar(0xFFFD)), "\\u-3?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeRtfText(c.text), c.escaped) << c.text.toStdString();
        // Escaping drops CR and LF, so they cannot come back and are taken out of the expected
        // text too.
        EXPECT_EQ(UnescapeRtfText(c.escaped), QString(c.text).remove('\r').remove('\n'));
    }
}

TEST(RichEdit, StreamsInAndOutThroughTheBox)
{
    RichEdit box;
    box.setFont(QFont(QStringLiteral("Arial"), 11));
    // \fs30 and \fs22 come back from Content as 15 and 11 points. The closing \par opens no third
    // paragraph.
    box.StreamIn("{\\rtf1{\\colortbl;\\red0\\green0\\blue255;}\\b\\cf1\\fs30 ann: \\plain\\fs22 hi\\par second\\par }");
    EXPECT_EQ(box.toPlainText(), "ann: hi\nsecond");
    const RtfDocument out = box.Content();
    ASSERT_EQ(out.paragraphs.size(), 2);
    ASSERT_EQ(out.paragraphs[0].runs.size(), 2);
    EXPECT_EQ(out.paragraphs[0].runs[0].format.color, (RtfColor{0, 0, 255}));
    EXPECT_TRUE(out.paragraphs[0].runs[0].format.bold);
    EXPECT_EQ(out.paragraphs[0].runs[0].format.points, 15);
    EXPECT_EQ(out.paragraphs[0].runs[1].format.points, 11);
    EXPECT_FALSE(out.paragraphs[0].runs[1].format.bold);
    // The header is compared without its last brace, because the blue entry follows black before
    // the colour table closes.
    EXPECT_TRUE(box.StreamOut().startsWith(kHeader.left(kHeader.size() - 1)));
}

// The paste path, as the clipboard calls it.
struct PasteBox : RichEdit {
    using RichEdit::insertFromMimeData;
};

TEST(RichEdit, PasteTakesOnlyTheSubset)
{
    PasteBox box;
    QMimeData rtf;
    // RTF and HTML are both on offer and the RTF is taken: the object vanishes and the field
    // leaves its result, which gives "alink" and no link target.
    rtf.setData(QLatin1String(RtfMimeType), "{\\rtf1 a{\\object{\\*\\objdata 00}}{\\field{\\*\\fldinst HYPERLINK \"file:///x\"}{\\fldrslt link}}}");
    rtf.setHtml("<a href='file:///x'>html</a><img src='file:///y'>");
    box.insertFromMimeData(&rtf);
    EXPECT_EQ(box.toPlainText(), "alink");
    EXPECT_FALSE(box.toHtml().contains("href"));

    PasteBox plain;
    // Without RTF the plain text is taken and the HTML ignored, so neither the bold nor the link
    // gets in.
    QMimeData html;
    html.setHtml("<b>bold</b> <a href='http://x'>x</a>");
    html.setText("bold x");
    plain.insertFromMimeData(&html);
    EXPECT_EQ(plain.toPlainText(), "bold x");
    EXPECT_FALSE(plain.toHtml().contains("href"));
    EXPECT_FALSE(plain.Content().paragraphs.first().runs.first().format.bold);
}

TEST(RichEdit, MaxLengthAndEnter)
{
    RichEdit box;
    box.setMaxLength(5);
    box.setWantReturns(false);
    int enters = 0;
    QObject::connect(&box, &RichEdit::enterPressed, [&] { ++enters; });
    box.show();
    // Eight keys are typed against a limit of five, so the last three change nothing.
    QTest::keyClicks(&box, "abcdefgh");
    EXPECT_EQ(box.toPlainText(), "abcde");
    // With setWantReturns(false) Return is reported through enterPressed and adds no line to the
    // text.
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(box.toPlainText(), "abcde");
}

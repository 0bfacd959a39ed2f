/*
 * Checks the code page mapping in both directions, for the full byte range and for chosen pairs,
 * and what becomes of characters that have no byte.
 */
#include "ansi.h"
#include "printers.h"

#include <gtest/gtest.h>

using namespace orvik;

TEST(Ansi, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const QString text = Ansi::decode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(Ansi::encode(text), all);
}

TEST(Ansi, MapsAsTheWindowsCodePage)
{
    struct Case {
        unsigned char byte;
        char16_t unicode;
    };
    // Bytes such as 0x81 and 0x9D stand for the control characters of the same number, which is
    // what lets the round trip above lose nothing.
    const Case cases[] = {
        {0x41, u'A'},     {0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F},
        {0x90, 0x0090},   {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xAE, 0x00AE},
        {0xB6, 0x00B6},   {0xFB, 0x00FB}, {0xFF, 0x00FF}, {0x99, 0x2122}, {0x00, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(Ansi::decode(QByteArray(1, static_cast<char>(c.byte))), QString(QChar(c.unicode)));
        EXPECT_EQ(Ansi::byteFor(QChar(c.unicode)), c.byte);
    }
}

TEST(Ansi, UnmappableCharacterBecomesQuestionMark)
{
    EXPECT_EQ(Ansi::encode(QString::fromUtf8("a\u4e2db\u0100")), QByteArray("a?b?"));
    // byteFor answers -1 here, so a caller can tell a missing character from a real question mark.
    EXPECT_EQ(Ansi::byteFor(QChar(0x4e2d)), -1);
}

#include "ansi.h"
#include "printers.h"
#include "scramble.h"

#include <gtest/gtest.h>

#include <random>

using namespace orvik;

namespace {

QString bytesText(const QByteArray& bytes) { return Ansi::decode(bytes); }

QString repeated(char c, int n) { return QString(n, QChar(c)); }

} // namespace

TEST(Scramble, KnownAnswers)
{
    // Worked by hand from the recurrence, so a change to the algorithm cannot pass unnoticed.
    EXPECT_EQ(EncodePassword("secret", 158, 52845, 22719), "115-31-30-178-123-169-");
    EXPECT_EQ(EncodePassword(bytesText("Ab\xe9"), 0, 1, 0), "65-98-233-");
    EXPECT_EQ(EncodePassword("password", 200, 12345, 6789), "112-190-71-228-142-48-12-59-");
    EXPECT_EQ(DecodePassword("112-190-71-228-142-48-12-59-", 200, 12345, 6789), "password");
}

TEST(Scramble, RoundTripsEveryPasswordWhoseStoredFormFits)
{
    std::mt19937 random(7);
    for (int length = 0; length <= 255; ++length) {
        for (int round = 0; round < 4; ++round) {
            QByteArray plain;
            for (int i = 0; i < length; ++i)
                plain += static_cast<char>(round == 0 ? (i + length) % 256 : random() % 256);
            const QString text = bytesText(plain);
            const QString stored = EncodePassword(text);
            ASSERT_EQ(stored.count('-'), length);
            // A longer stored form is read within its first (length mod 256) characters only.
            if (stored.size() < 256) {
                ASSERT_EQ(DecodePassword(stored), text) << "length " << length;
            }
        }
    }
    // Up to 63 characters the stored form always fits (at most four characters a byte).
    for (int length = 0; length <= 63; ++length) {
        QByteArray plain;
        for (int i = 0; i < length; ++i)
            plain += static_cast<char>(200 + (i * 7) % 56);
        ASSERT_EQ(DecodePassword(EncodePassword(bytesText(plain))), bytesText(plain));
    }
    // Every byte value, in passwords short enough to store whole.
    for (int first = 0; first < 256; first += 16) {
        QByteArray plain;
        for (int b = first; b < first + 16; ++b)
            plain += static_cast<char>(b);
        EXPECT_EQ(DecodePassword(EncodePassword(bytesText(plain))), bytesText(plain));
    }
}

TEST(Scramble, LengthsCountInOneByte)
{
    EXPECT_EQ(EncodePassword(""), "");
    EXPECT_EQ(DecodePassword(""), "");
    EXPECT_EQ(EncodePassword(repeated('a', 256)), "");
    const QString first = EncodePassword("b");
    EXPECT_EQ(EncodePassword("b" + repeated('a', 256)), first);
    // A stored form of 256 + n characters is split within its first n only.
    const QString stored = EncodePassword("xy");
    const QString longForm = stored + repeated('9', 256 - stored.size()) + stored;
    ASSERT_EQ(longForm.size(), 256 + stored.size());
    EXPECT_EQ(DecodePassword(longForm), "xy");
}

TEST(Scramble, DecodingReadsPiecesLeniently)
{
    const QString stored = EncodePassword("pa");
    // Digits after the last "-" are ignored.
    EXPECT_EQ(DecodePassword(stored + "123"), "pa");
    // Numbers above 255 keep their low eight bits.
    const QStringList pieces = stored.split('-', Qt::SkipEmptyParts);
    const QString widened = QString::number(pieces[0].toInt() + 256) + "-" +
                            QString::number(pieces[1].toInt() + 512) + "-";
    EXPECT_EQ(DecodePassword(widened), "pa");
}

TEST(Scramble, BadPieceRaisesConversionError)
{
    const struct {
        const char* stored;
        const char* message;
    } cases[] = {
        {"--", "'' is not a valid integer value"},
        {"12-ab-", "'ab' is not a valid integer value"},
        {"1 -", "'1 ' is not a valid integer value"},
        {"99999999999-", "'99999999999' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        try {
            DecodePassword(c.stored);
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(Scramble, SuiteConstantsComeFromTheBuild)
{
    EXPECT_EQ(SuiteScrambleKey().start, SCRAMBLE_START_KEY);
    const ScrambleKey k = SuiteScrambleKey();
    EXPECT_EQ(EncodePassword("Secret "), EncodePassword("Secret ", k.start, k.multiplier, k.addend));
    // Case matters to the routine itself; callers lower-case service passwords first.
    EXPECT_NE(EncodePassword("Secret"), EncodePassword("secret"));
}

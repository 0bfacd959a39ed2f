/*
 * Turns a password into decimal numbers and back with a running key. Each byte is XORed with bits
 * of the key, and the key then advances by the cipher byte, so encoding and decoding step through
 * the same keys. The overloads without key arguments take them from the build's constants. Text
 * passes through the Ansi code page both ways.
 */
#include "scramble.h"

#include "ansi.h"

namespace orvik {
namespace {

// Only bits 8 to 15 of the running key mix into a byte.
inline std::uint8_t mixByte(std::uint32_t key) { return static_cast<std::uint8_t>(key >> 8); }

inline std::uint32_t nextKey(std::uint32_t key, std::uint8_t cipher, std::uint16_t multiplier,
                             std::uint16_t addend)
{
    // Unsigned 32-bit arithmetic wraps on overflow; both directions rely on the same wrap.
    return (key + cipher) * multiplier + addend;
}

// Lengths are counted in one byte: only the first (length mod 256) characters take part.
inline qsizetype byteLength(qsizetype length) { return length % 256; }

// A whole piece of decimal digits that fits in 32 signed bits, as the platform's text to
// integer conversion accepts it.
bool parsePiece(const QByteArray& piece, std::int64_t& value)
{
    // Ten digits are enough for 2147483647 and keep the sum far inside 64 bits; the last check
    // then refuses 2147483648.
    if (piece.isEmpty() || piece.size() > 10)
        return false;
    value = 0;
    for (const char c : piece) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value <= 0x7FFFFFFF;
}

} // namespace

ScrambleKey SuiteScrambleKey()
{
    // A build constant outside its field's range stops compilation here rather than being cut down
    // to another key.
    static_assert(ORVIK_SCRAMBLE_START_KEY >= 0 && ORVIK_SCRAMBLE_START_KEY < 256);
    static_assert(ORVIK_SCRAMBLE_MULTIPLIER >= 0 && ORVIK_SCRAMBLE_MULTIPLIER < 65536);
    static_assert(ORVIK_SCRAMBLE_ADDEND >= 0 && ORVIK_SCRAMBLE_ADDEND < 65536);
    return {ORVIK_SCRAMBLE_START_KEY, ORVIK_SCRAMBLE_MULTIPLIER, ORVIK_SCRAMBLE_ADDEND};
}

QString EncodePassword(const QString& text, std::uint8_t startKey, std::uint16_t multiplier,
                       std::uint16_t addend)
{
    // A text of 300 characters keeps its first 44, and one of 256 keeps none.
    const QByteArray plain = Ansi::encode(text.left(byteLength(text.size())));
    std::uint32_t key = startKey;
    QString stored;
    stored.reserve(plain.size() * 4);
    for (const char p : plain) {
        // With a start key below 256 the first byte is mixed with 0, so "A" is stored as "65-".
        const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(p) ^ mixByte(key));
        key = nextKey(key, c, multiplier, addend);
        stored += QString::number(c);
        stored += QLatin1Char('-');
    }
    return stored;
}

QString DecodePassword(const QString& stored, std::uint8_t startKey, std::uint16_t multiplier,
                       std::uint16_t addend)
{
    const QByteArray form = Ansi::encode(stored.left(byteLength(stored.size())));
    QByteArray cipher;
    qsizetype start = 0;
    for (qsizetype i = 0; i < form.size(); ++i) {
        // A piece counts only once its "-" is reached: "65-66" yields the single byte 65, while
        // the empty piece in "65--" throws.
        if (form[i] != '-')
            continue;
        const QByteArray piece = form.mid(start, i - start);
        std::int64_t value = 0;
        if (!parsePiece(piece, value))
            throw ConversionError("'" + Ansi::decode(piece).toStdString() +
                                  "' is not a valid integer value");
        // Numbers above 255 keep their low byte, so 321 reads as 65.
        cipher += static_cast<char>(value & 0xFF);
        start = i + 1;
    }
    std::uint32_t key = startKey;
    QByteArray plain;
    plain.reserve(cipher.size());
    for (qsizetype i = 0; i < byteLength(cipher.size()); ++i) {
        const auto c = static_cast<std::uint8_t>(cipher[i]);
        plain += static_cast<char>(c ^ mixByte(key));
        // The key advances by the cipher byte, not the decoded one, as in encoding.
        key = nextKey(key, c, multiplier, addend);
    }
    return Ansi::decode(plain);
}

QString EncodePassword(const QString& text)
{
    const ScrambleKey k = SuiteScrambleKey();
    return EncodePassword(text, k.start, k.multiplier, k.addend);
}

QString DecodePassword(const QString& stored)
{
    const ScrambleKey k = SuiteScrambleKey();
    return DecodePassword(stored, k.start, k.multiplier, k.addend);
}

} // namespace orvik

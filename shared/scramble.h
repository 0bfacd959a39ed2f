#pragma once
// The reversible password scramble: the stored and sent form of every password of the suite.
// Each cipher byte is written as a decimal number followed by "-".
#include <QString>
#include <cstdint>
#include <stdexcept>

namespace orvik {

struct ScrambleKey {
    std::uint8_t start;
    std::uint16_t multiplier;
    std::uint16_t addend;
};

// The suite's constants, fixed by the build (every program and the service share them).
ScrambleKey SuiteScrambleKey();

// A stored form whose pieces are not decimal numbers. what() is the text shown to the user.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString EncodePassword(const QString& text, std::uint8_t startKey, std::uint16_t multiplier,
                       std::uint16_t addend);
// Throws ConversionError.
QString DecodePassword(const QString& stored, std::uint8_t startKey, std::uint16_t multiplier,
                       std::uint16_t addend);

QString EncodePassword(const QString& text);
QString DecodePassword(const QString& stored);

} // namespace orvik

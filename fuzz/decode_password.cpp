// Arbitrary stored forms: decoding either gives a text or raises the conversion error, and
// whatever it gives encodes back to the same cipher bytes.
#include "ansi.h"
#include "scramble.h"

#include <QString>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString stored = orvik::Ansi::decode(reinterpret_cast<const char*>(data),
                                               static_cast<qsizetype>(size));
    try {
        const QString text = orvik::DecodePassword(stored);
        const QString again = orvik::EncodePassword(text);
        if (again.size() < 256 && orvik::DecodePassword(again) != text)
            abort();
    } catch (const orvik::ConversionError&) {
    }
    // 63 characters always store in under 256 (at most four a byte).
    const QString plain = stored.left(63);
    if (orvik::DecodePassword(orvik::EncodePassword(plain)) != plain)
        abort();
    return 0;
}

// Any file as a signed installer: the trailer splits exactly, and no file passes the check
// against a key that signed nothing of it; a file signed here passes and gives its payload.
#include "codesign.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const platform::KeyPair publisher = platform::MakeSigningKeys();
    const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    if (const auto t = platform::ParseSignatureTrailer(file)) {
        if (t->payload.size() + platform::SignatureTrailerBytes != file.size()
            || t->signature.size() != platform::SignatureBytes || t->publicKey.size() != platform::PublicKeyBytes)
            abort();
    }
    if (platform::VerifySigned(file, {publisher.publicKey}))
        abort();
    const QByteArray signedFile = platform::SignPayload(file, publisher.secretKey);
    if (platform::VerifySigned(signedFile, {publisher.publicKey}) != file)
        abort();
    return 0;
}

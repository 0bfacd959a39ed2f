/*
 * Signs byte arrays with Ed25519 through libsodium and gives back a signed file's payload only
 * after one of the caller's keys has verified it. Signing appends the signature, the public key
 * and the mark; verification cuts these off the end again, looks for the named key among those it
 * was given and checks the signature over the payload alone. LoadPublisherKeys() supplies such
 * keys from a folder of hexadecimal text files.
 */
#include "codesign.h"

#include <QDir>
#include <QFile>

#include <sodium.h>

#include <cctype>
#include <mutex>

namespace platform {

namespace {

bool SodiumReady()
{
    static std::once_flag once;
    static bool ready = false;
    // sodium_init() returns 0 on first success, 1 when it was already initialised and -1 on
    // failure, so 1 counts as ready too. The outcome is kept: a failure is not retried.
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    return ready;
}

const auto* Bytes(const QByteArray& a)
{
    return reinterpret_cast<const unsigned char*>(a.constData());
}

} // namespace

std::optional<SignatureTrailer> ParseSignatureTrailer(const QByteArray& file)
{
    if (file.size() < SignatureTrailerBytes)
        return std::nullopt;
    // Offsets count back from the end; the size test above keeps them from going negative. In a
    // 1000-byte file the mark starts at 984 and the trailer at 888, so the signature is bytes 888
    // to 951, the key 952 to 983 and the payload the first 888 bytes.
    const qsizetype markAt = file.size() - SignatureMarkBytes;
    if (QByteArrayView(file).sliced(markAt) != QByteArrayView(SignatureMark, SignatureMarkBytes))
        return std::nullopt;
    const qsizetype trailerAt = file.size() - SignatureTrailerBytes;
    SignatureTrailer t;
    t.payload = file.left(trailerAt);
    t.signature = file.mid(trailerAt, SignatureBytes);
    t.publicKey = file.mid(trailerAt + SignatureBytes, PublicKeyBytes);
    return t;
}

KeyPair MakeSigningKeys()
{
    KeyPair keys;
    if (!SodiumReady())
        return keys;
    keys.publicKey.resize(PublicKeyBytes);
    keys.secretKey.resize(SecretKeyBytes);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(keys.publicKey.data()),
                        reinterpret_cast<unsigned char*>(keys.secretKey.data()));
    return keys;
}

QByteArray SignPayload(const QByteArray& payload, const QByteArray& secretKey)
{
    if (!SodiumReady() || secretKey.size() != SecretKeyBytes)
        return {};
    QByteArray signature(SignatureBytes, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, Bytes(payload),
                         static_cast<unsigned long long>(payload.size()), Bytes(secretKey));
    QByteArray publicKey(PublicKeyBytes, '\0');
    // Taken from the secret key, so the trailer names the key that matches the signature.
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(publicKey.data()), Bytes(secretKey));
    return payload + signature + publicKey + QByteArray(SignatureMark, SignatureMarkBytes);
}

std::optional<QByteArray> VerifySigned(const QByteArray& file, const QList<QByteArray>& trustedKeys)
{
    if (!SodiumReady())
        return std::nullopt;
    std::optional<SignatureTrailer> t = ParseSignatureTrailer(file);
    if (!t)
        return std::nullopt;
    // The key named in the trailer only picks which trusted key to try; it earns no trust.
    for (const QByteArray& key : trustedKeys) {
        if (key.size() != PublicKeyBytes || key != t->publicKey)
            continue;
        if (crypto_sign_verify_detached(Bytes(t->signature), Bytes(t->payload),
                                        static_cast<unsigned long long>(t->payload.size()), Bytes(key))
            == 0)
            return t->payload;
    }
    return std::nullopt;
}

QByteArray KeyToText(const QByteArray& key)
{
    return key.toHex() + '\n';
}

std::optional<QByteArray> KeyFromText(const QByteArray& text, int bytes)
{
    const QByteArray hex = text.trimmed();
    if (hex.size() != 2 * bytes)
        return std::nullopt;
    // fromHex() skips characters that are not hexadecimal, so without this test a damaged line
    // would yield a shorter key instead of nothing.
    for (const char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    return QByteArray::fromHex(hex);
}

QString PublisherKeyFolder(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("keys"));
}

QList<QByteArray> LoadPublisherKeys(const QString& programFolder)
{
    return LoadKeyFolder(PublisherKeyFolder(programFolder));
}

QList<QByteArray> LoadKeyFolder(const QString& folder)
{
    QList<QByteArray> keys;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.pub")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.size() > 4096 || !f.open(QIODevice::ReadOnly))
            continue;
        // Each line stands alone: a blank or malformed one gives no key, and one file may hold
        // several.
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (std::optional<QByteArray> key = KeyFromText(line, PublicKeyBytes))
                keys << *key;
        }
    }
    return keys;
}

std::optional<QByteArray> VerifySignedFile(const QString& path, const QList<QByteArray>& trustedKeys,
                                           qint64 maxBytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > maxBytes)
        return std::nullopt;
    // Asking for one byte more than allowed reveals a file that grew after the size test: with a
    // limit of 100, reading 101 bytes means refusal.
    const QByteArray bytes = f.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        return std::nullopt;
    return VerifySigned(bytes, trustedKeys);
}

} // namespace platform

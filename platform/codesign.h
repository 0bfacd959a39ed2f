#pragma once
// Code signatures: a publisher's Ed25519 signature over a whole file, appended to it, checked
// against the publisher keys installed with the suite. The signed file is the payload followed
// by a trailer of 112 bytes: the 64-byte signature, the signer's 32-byte public key and the
// 16-byte mark "ORVIK-SIGNED-v1\n". Nothing that fails the check is ever run.
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace platform {

inline constexpr int SignatureBytes = 64;
inline constexpr int PublicKeyBytes = 32;
inline constexpr int SecretKeyBytes = 64;
inline constexpr char SignatureMark[] = "ORVIK-SIGNED-v1\n";
inline constexpr int SignatureMarkBytes = 16;
inline constexpr int SignatureTrailerBytes = SignatureBytes + PublicKeyBytes + SignatureMarkBytes;

struct SignatureTrailer {
    QByteArray payload;    // everything before the trailer
    QByteArray signature;  // 64 bytes
    QByteArray publicKey;  // 32 bytes
};

// Splits a signed file; nothing when it carries no well-formed trailer.
std::optional<SignatureTrailer> ParseSignatureTrailer(const QByteArray& file);

struct KeyPair {
    QByteArray publicKey;  // 32 bytes
    QByteArray secretKey;  // 64 bytes
};
KeyPair MakeSigningKeys();

// The payload with its trailer; empty when the secret key is not one.
QByteArray SignPayload(const QByteArray& payload, const QByteArray& secretKey);

// The payload of a signed file whose signature one of the trusted keys made; nothing for an
// unsigned, altered or foreign file.
std::optional<QByteArray> VerifySigned(const QByteArray& file, const QList<QByteArray>& trustedKeys);

// The publisher keys of a program folder: every "*.pub" file in <folder>/keys, each holding one
// key as 64 hexadecimal digits (other lines and malformed files are skipped).
QList<QByteArray> LoadPublisherKeys(const QString& programFolder);
// The keys of the "*.pub" files of one folder.
QList<QByteArray> LoadKeyFolder(const QString& folder);
// The folder LoadPublisherKeys reads.
QString PublisherKeyFolder(const QString& programFolder);

// Key files as the tools write them: hexadecimal text, one line.
QByteArray KeyToText(const QByteArray& key);
std::optional<QByteArray> KeyFromText(const QByteArray& text, int bytes);

// Reads at most maxBytes of path and checks it; nothing when it is larger, unreadable or fails.
std::optional<QByteArray> VerifySignedFile(const QString& path, const QList<QByteArray>& trustedKeys,
                                           qint64 maxBytes);

} // namespace platform

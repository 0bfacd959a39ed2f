/*
 * Turns a typed password into the scrambled text that clients send, checks that received text has
 * that shape, and makes and compares the digests of it. MakeDigest and MatchesDigest both go
 * through derive, so a password matches only when the same bytes, salt and round count go in
 * again. Scrambled text is digested as given, so callers must trim it the same way each time.
 */
#include "password.h"

#include "ansi.h"
#include "scramble.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace service {
namespace {

// Used for new digests only: each digest carries its own count, so stored ones still match after a
// change here.
constexpr int kIterations = 4000;
constexpr int kDigestLength = 32;
constexpr int kMaxScrambledLength = 255;

QByteArray derive(const QByteArray& scrambled, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, scrambled, salt,
                                              iterations, kDigestLength);
}

} // namespace

QByteArray ScrambleTypedPassword(const QString& typed)
{
    return orvik::Ansi::encode(orvik::EncodePassword(typed.toLower().trimmed()));
}

bool IsScrambledForm(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > kMaxScrambledLength || !text.endsWith('-'))
        return false;
    // Digits since the last "-": "12-345-" passes, "1234-" fails at the fourth digit and "1--2-"
    // at the second dash.
    int digits = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            if (++digits > 3)
                return false;
        } else if (c == '-' && digits > 0) {
            digits = 0;
        } else {
            return false;
        }
    }
    return true;
}

PasswordDigest MakeDigest(const QByteArray& scrambled)
{
    PasswordDigest out;
    out.salt.resize(16);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(out.salt.data()),
                                          out.salt.size() / 4);
    out.iterations = kIterations;
    out.digest = derive(scrambled, out.salt, out.iterations);
    return out;
}

bool MatchesDigest(const QByteArray& scrambled, const PasswordDigest& stored)
{
    // The length check also keeps the loop below inside stored.digest.
    if (stored.iterations <= 0 || stored.digest.size() != kDigestLength)
        return false;
    const QByteArray candidate = derive(scrambled, stored.salt, stored.iterations);
    // Compare every byte, so the time taken tells nothing about where they differ.
    unsigned char diff = 0;
    for (int i = 0; i < kDigestLength; ++i)
        diff |= static_cast<unsigned char>(candidate[i] ^ stored.digest[i]);
    return diff == 0;
}

} // namespace service

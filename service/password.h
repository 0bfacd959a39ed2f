#pragma once
// How the service keeps passwords. Clients only ever send the scrambled form of the lower-cased,
// trimmed password, and the scramble can be reversed, so the scrambled form is as good as the
// password itself: the store keeps only a salted PBKDF2 digest of it.
#include <QByteArray>
#include <QString>

namespace service {

// The form a client sends for a typed password (lower-cased, trimmed, scrambled).
QByteArray ScrambleTypedPassword(const QString& typed);

// A scrambled form is one or more decimal numbers of up to three digits, each followed by "-".
bool IsScrambledForm(const QByteArray& text);

struct PasswordDigest {
    QByteArray salt;
    QByteArray digest;
    int iterations = 0;
};

PasswordDigest MakeDigest(const QByteArray& scrambled);
bool MatchesDigest(const QByteArray& scrambled, const PasswordDigest& stored);

} // namespace service

// Code signatures: what passes, what is refused, and the key files.
#include "codesign.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(CodeSignature, OnlyAnUnchangedFileSignedByATrustedKeyPasses)
{
    const KeyPair publisher = MakeSigningKeys();
    const KeyPair foreign = MakeSigningKeys();
    ASSERT_EQ(publisher.publicKey.size(), PublicKeyBytes);
    const QByteArray payload = "#!/bin/sh\necho update\n";
    // The trailer holds the signature first and the signer's public key right after it. The
    // replacement further down relies on that layout when it overwrites PublicKeyBytes bytes at
    // payload.size() + SignatureBytes.
    const QByteArray good = SignPayload(payload, publisher.secretKey);
    ASSERT_EQ(good.size(), payload.size() + SignatureTrailerBytes);

    QByteArray altered = good;
    // Index 3 is the "b" of "/bin", well inside the payload. The length and the trailer stay the
    // same, so only checking the signature against the content can catch the change.
    altered[3] = 'X';
    QByteArray otherKeyInTrailer = good;
    // The publisher's signature stays in place while the key beside it becomes the foreign one.
    // The case that uses this file trusts just that foreign key, so finding a listed key in the
    // trailer must not be enough to pass.
    otherKeyInTrailer.replace(payload.size() + SignatureBytes, PublicKeyBytes, foreign.publicKey);
    const struct {
        const char* name;
        QByteArray file;
        QList<QByteArray> trusted;
        bool passes;
    } cases[] = {
        {"signed by the publisher", good, {publisher.publicKey}, true},
        {"among several keys", good, {foreign.publicKey, publisher.publicKey}, true},
        {"payload altered", altered, {publisher.publicKey}, false},
        {"signed by a foreign key", SignPayload(payload, foreign.secretKey), {publisher.publicKey}, false},
        {"trailer names a trusted key", otherKeyInTrailer, {foreign.publicKey}, false},
        {"unsigned", payload, {publisher.publicKey}, false},
        {"trailer cut short", good.left(good.size() - 1), {publisher.publicKey}, false},
        {"no trusted key", good, {}, false},
        {"empty file", QByteArray(), {publisher.publicKey}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QByteArray> verified = VerifySigned(c.file, c.trusted);
        EXPECT_EQ(verified.has_value(), c.passes);
        if (verified) {
            EXPECT_EQ(*verified, payload);
        }
    }
}

TEST(CodeSignature, KeysAreReadFromTheProgramFolder)
{
    QTemporaryDir program;
    const KeyPair a = MakeSigningKeys();
    const KeyPair b = MakeSigningKeys();
    QDir().mkpath(PublisherKeyFolder(program.path()));
    // ASSERT_TRUE returns from the lambda alone, so the test would go on after a failed open. The
    // QFile closes at the end of each call, which puts the text on disk before the keys are
    // loaded.
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(QDir(PublisherKeyFolder(program.path())).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("publisher.pub", KeyToText(a.publicKey));
    write("second.pub", "# comment\n" + KeyToText(b.publicKey));
    write("broken.pub", "00ff");
    write("secret.sec", KeyToText(a.secretKey));
    // Of the four files two count: "00ff" is too short for a key, and the ".sec" file is passed
    // over. The comparison also fixes the order, publisher.pub before second.pub.
    const QList<QByteArray> keys = LoadPublisherKeys(program.path());
    EXPECT_EQ(keys, QList<QByteArray>({a.publicKey, b.publicKey}));

    const QString signedFile = program.filePath("update.exe");
    QFile f(signedFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Signed with the second key of the list, so a check that stopped at the first key would fail
    // here.
    f.write(SignPayload("payload", b.secretKey));
    f.close();
    EXPECT_EQ(VerifySignedFile(signedFile, keys, 1024), QByteArray("payload"));
    // Larger than the bound: not even read.
    EXPECT_FALSE(VerifySignedFile(signedFile, keys, 50));
    EXPECT_FALSE(VerifySignedFile(program.filePath("missing"), keys, 1024));
}

TEST(CodeSignature, KeyTextRoundTripsAndRejectsMalformedText)
{
    const KeyPair k = MakeSigningKeys();
    EXPECT_EQ(KeyFromText(KeyToText(k.secretKey), SecretKeyBytes), k.secretKey);
    // The text itself is well formed; it is refused because its length is not the one asked for.
    EXPECT_FALSE(KeyFromText(KeyToText(k.secretKey), PublicKeyBytes));
    EXPECT_FALSE(KeyFromText(QByteArray(64, 'g'), PublicKeyBytes));
    EXPECT_TRUE(SignPayload("x", k.publicKey).isEmpty());
}

} // namespace

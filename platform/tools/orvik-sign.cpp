// orvik-sign: the publisher's signing tool.
//   orvik-sign keygen NAME          writes NAME.pub (public key) and NAME.sec (secret, mode 0600)
//   orvik-sign sign NAME.sec IN OUT  writes IN with its signature appended to OUT
//   orvik-sign verify KEYFOLDER FILE checks FILE against the *.pub keys of KEYFOLDER
#include "codesign.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

int Usage()
{
    // Goes to stderr with exit code 2, while Fail returns 1, so a script can tell a wrong command
    // line from a failed job.
    std::fputs("usage: orvik-sign keygen NAME | sign SECRETFILE IN OUT | verify KEYFOLDER FILE\n", stderr);
    return 2;
}

int Fail(const QString& text)
{
    // The text is passed as an argument, not as the format, so a percent sign in a file name is
    // printed as it stands.
    std::fprintf(stderr, "orvik-sign: %s\n", qPrintable(text));
    return 1;
}

bool WriteFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions mode)
{
    // QSaveFile writes to a temporary file and puts it in place of the target only in commit(). A
    // failed or short write returns before that, and an existing file at path keeps its old
    // content.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The mode is set before anything secret is written.
    f.setPermissions(mode);
    return f.write(bytes) == bytes.size() && f.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The program name is dropped, so the sizes tested below count the command word itself:
    // "keygen NAME" is 2, "sign" with its three paths is 4.
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return Usage();
    const QString command = args.at(0);
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    if (command == QLatin1String("keygen") && args.size() == 2) {
        const platform::KeyPair keys = platform::MakeSigningKeys();
        if (keys.publicKey.isEmpty())
            return Fail(QStringLiteral("cannot make keys"));
        // The secret key goes first: if it cannot be written, no public key appears whose secret
        // was lost.
        if (!WriteFile(args.at(1) + QStringLiteral(".sec"), platform::KeyToText(keys.secretKey), owner))
            return Fail(QStringLiteral("cannot write %1.sec").arg(args.at(1)));
        if (!WriteFile(args.at(1) + QStringLiteral(".pub"), platform::KeyToText(keys.publicKey),
                       owner | QFileDevice::ReadGroup | QFileDevice::ReadOther))
            return Fail(QStringLiteral("cannot write %1.pub").arg(args.at(1)));
        return 0;
    }
    if (command == QLatin1String("sign") && args.size() == 4) {
        QFile secretFile(args.at(1));
        if (!secretFile.open(QIODevice::ReadOnly))
            return Fail(QStringLiteral("cannot read %1").arg(args.at(1)));
        // At most 4096 bytes are read, so naming a huge file by mistake does not load it whole.
        const auto secret = platform::KeyFromText(secretFile.read(4096), platform::SecretKeyBytes);
        if (!secret)
            return Fail(QStringLiteral("%1 holds no secret key").arg(args.at(1)));
        QFile in(args.at(2));
        if (!in.open(QIODevice::ReadOnly))
            return Fail(QStringLiteral("cannot read %1").arg(args.at(2)));
        const QByteArray signedBytes = platform::SignPayload(in.readAll(), *secret);
        if (signedBytes.isEmpty())
            return Fail(QStringLiteral("cannot sign"));
        // OUT gets the permissions of IN, so an executable is still executable once signed.
        const auto mode = QFileInfo(args.at(2)).permissions();
        if (!WriteFile(args.at(3), signedBytes, mode))
            return Fail(QStringLiteral("cannot write %1").arg(args.at(3)));
        return 0;
    }
    if (command == QLatin1String("verify") && args.size() == 3) {
        const QList<QByteArray> all = platform::LoadKeyFolder(args.at(1));
        // The cast comes before the shift: 1 << 31 does not fit a 32-bit int, while the qint64
        // gives 2147483648.
        if (!platform::VerifySignedFile(args.at(2), all, qint64(1) << 31))
            return Fail(QStringLiteral("%1: signature not accepted").arg(args.at(2)));
        std::puts("signature accepted");
        return 0;
    }
    // Reached by an unknown command and also by a known one with the wrong number of arguments,
    // since each branch tests both.
    return Usage();
}

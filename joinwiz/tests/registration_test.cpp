// The request's encoding and the reading of the reply file.
#include "registration.h"

#include "printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace joinwiz;

// Only "&", "=", "%" and "+" are replaced. The percent sign must not be encoded after the others:
// "&" would become "%26" and then "%2526". Blanks, "#" and non-ASCII letters pass through
// unchanged.
TEST(RegistrationRequest, SignsThatWouldAddKeysAreEncoded)
{
    const struct {
        QString in, out;
    } cases[] = {
        {"", ""},
        {"Ann", "Ann"},
        {"x&username=eve", "x%26username%3Deve"},
        {"50%", "50%25"},
        {"%41", "%2541"}, // never decoded into "A" by the service
        {"a+b", "a%2Bb"},
        // Everything else is left to the GET's own encoding, byte for byte as before.
        {"1 Main St #2", "1 Main St #2"},
        {"J\u00F6rg?/'", "J\u00F6rg?/'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeFieldValue(c.in), c.out) << c.in.toStdString();
}

// The values are trimmed at both ends only, so "1 Main St" keeps its inner blanks while Burundi
// loses its 28. The partner value is sent twice, as publickey and as partner; keys without a
// matching field carry a fixed 0 or nothing.
TEST(RegistrationRequest, NineteenKeysInOrderWithTrimmedValues)
{
    RegistrationFields f;
    f.firstName = " Ann ";
    f.lastName = "Lee";
    f.address = "1 Main St";
    f.city = "Springfield ";
    f.state = "Burundi" + QString(28, ' ');
    f.zip = "12345";
    f.userName = "ann";
    f.scrambledPassword = "12-34-";
    f.partner = "acme";
    f.email = "ann@example.test";
    f.lang = "en";
    EXPECT_EQ(RegisterUrl("svc:8080", f),
              "http://svc:8080/register.asp?firstname=Ann&lastname=Lee&address=1 Main St"
              "&city=Springfield&state=Burundi&zip=12345&username=ann&password=12-34-&publickey=acme"
              "&lastipaddress=&partner=acme&phonenumber=0&emailaddress=ann@example.test&creditcard=0"
              "&creditcardname=0&creditcardexpiration=0&creditcardnumber=0&lang=en&ocf=0");
}

// The first line ends at CR or LF, is trimmed, and must then match a known word exactly, including
// case. An empty file is a read error, whereas a blank first line is a refused registration.
TEST(RegistrationReply, OnlyTheFirstLineCounts)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray content; // "-" for no file at all
        ReplyKind kind;
    } cases[] = {
        {"missing", "-", ReplyKind::ReadError},
        {"empty", "", ReplyKind::ReadError},
        {"success", "success\r\n", ReplyKind::Success},
        {"blanks", " \tsuccess  \r\nduplicate\r\n", ReplyKind::Success},
        {"lf only", "success\nx", ReplyKind::Success},
        {"cr only", "duplicate\rsuccess", ReplyKind::Duplicate},
        {"duplicate", "duplicate", ReplyKind::Duplicate},
        {"capital", "Success\r\n", ReplyKind::Failed},
        {"word inside", "success!\r\n", ReplyKind::Failed},
        {"blank first line", "\r\nsuccess\r\n", ReplyKind::Failed},
        {"failed", "failed\r\n", ReplyKind::Failed},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".htm");
        if (c.content != "-") {
            // The block ends the file's life, which flushes and closes it before ReadReply opens
            // the same path.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        EXPECT_EQ(int(ReadReply(path)), int(c.kind)) << c.name;
    }
}

/*
 * Builds the address of the registration request from the field values and reduces the saved reply
 * to one of four outcomes. The caller fetches the address from RegisterUrl into a file and passes
 * that file to ReadReply; the time limits sit in one object shared by the whole process.
 */
#include "registration.h"

#include "ansi.h"

#include <QFile>

namespace joinwiz {

QString EncodeFieldValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        // The percent sign is escaped as well, so a typed "%26" leaves here as "%2526" and is not
        // mistaken for an escaped "&".
        case '%': out += QLatin1String("%25"); break;
        case '&': out += QLatin1String("%26"); break;
        case '=': out += QLatin1String("%3D"); break;
        case '+': out += QLatin1String("%2B"); break;
        default: out += c; break;
        }
    }
    return out;
}

QString RegisterUrl(const QString& serviceHost, const RegistrationFields& f)
{
    const QString fixed = QStringLiteral("0");
    const std::pair<const char*, QString> keys[] = {
        {"lastname", f.lastName},
        {"address", f.address},
        {"city", f.city},
        {"state", f.state},
        {"zip", f.zip},
        {"username", f.userName},
        {"password", f.scrambledPassword},
        {"publickey", f.partner},
        {"lastipaddress", QString()},
        {"partner", f.partner},
        {"phonenumber", fixed},
        {"emailaddress", f.email},
        {"creditcard", fixed},
        {"creditcardname", fixed},
        {"creditcardexpiration", fixed},
        {"creditcardnumber", fixed},
        {"lang", f.lang},
        {"ocf", fixed},
    };
    QString url = QStringLiteral("http://") + serviceHost + QStringLiteral("/register.asp?firstname=")
                  + EncodeFieldValue(f.firstName.trimmed());
    // A blank value still sends its key, as in "&zip=", so the set of keys is the same for each
    // request.
    for (const auto& [key, value] : keys)
        url += '&' + QLatin1String(key) + '=' + EncodeFieldValue(value.trimmed());
    return url;
}

ReplyKind ReadReply(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReplyKind::ReadError;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return ReplyKind::ReadError;
    // Lines end at CR LF, LF or a lone CR.
    qsizetype end = 0;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
        ++end;
    // A file that begins with a line break has an empty first line and counts as Failed, not as
    // ReadError.
    const QString first = orvik::Ansi::decode(bytes.left(end)).trimmed();
    if (first == QLatin1String("success"))
        return ReplyKind::Success;
    if (first == QLatin1String("duplicate"))
        return ReplyKind::Duplicate;
    return ReplyKind::Failed;
}

RequestBounds& RegistrationBounds()
{
    // Handed out by reference, so a changed limit holds for later requests too.
    static RequestBounds bounds;
    return bounds;
}

} // namespace joinwiz

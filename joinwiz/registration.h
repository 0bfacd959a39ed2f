#pragma once
// The registration request and its reply file, apart from the form so they are tested alone.
#include <QString>

namespace joinwiz {

// The values of one registration, as the fields hold them (trimming happens when the request
// is built).
struct RegistrationFields {
    QString firstName, lastName, address, city, state, zip, userName;
    QString scrambledPassword;
    QString partner;
    QString email;
    QString lang;
};

// "%", "&", "=" and "+" as "%XX", so a value can never add or change a key of the query; every
// other character stays for the GET's own encoding.
QString EncodeFieldValue(const QString& value);

// "http://" + host + "/register.asp?firstname=..." with the 19 keys in their order.
QString RegisterUrl(const QString& serviceHost, const RegistrationFields& fields);

enum class ReplyKind { Success, Duplicate, Failed, ReadError };

// The reply file's first line, trimmed and compared exactly: "success", "duplicate" or anything
// else. ReadError when the file is missing or empty.
ReplyKind ReadReply(const QString& path);

// How long the request may take. Tests shorten them.
struct RequestBounds {
    int connectMs = 30000;
    int totalMs = 60000;
};
RequestBounds& RegistrationBounds();

} // namespace joinwiz

/*
 * Writes Qt strings, byte arrays and lists as quoted text to the given stream; the list form hands
 * each element to the QString form.
 */
#include "printers.h"

#include <QDebug>

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toUtf8().toStdString() << '"';
}

void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    // Bytes outside printable ASCII are shown as \xNN: wire lines carry marker bytes.
    *os << "b\"";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // Quote and backslash are escaped too, so a backslash in the output starts an escape: byte
        // 0x5c prints as \x5c.
        if (u >= 0x20 && u < 0x7f && u != '\\' && u != '"')
            *os << c;
        else {
            static const char hex[] = "0123456789abcdef";
            *os << "\\x" << hex[u >> 4] << hex[u & 15];
        }
    }
    *os << '"';
}

void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i)
            *os << ", ";
        PrintTo(list[i], os);
    }
    *os << ']';
}

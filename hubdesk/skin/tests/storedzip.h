#pragma once
// A zip archive of stored (uncompressed) entries, made byte by byte in memory. Unlike a zip
// library it writes what it is given, two entries of one name included, as a package from
// elsewhere may hold them. Used by the skin tests and the skin-package fuzz target.
#include <QByteArray>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace skintest {

inline quint32 Crc32(const QByteArray& data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data)
        crc = table[(crc ^ quint8(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

inline QByteArray StoredZip(const std::vector<std::pair<QByteArray, QByteArray>>& entries)
{
    const auto put16 = [](QByteArray& out, quint32 v) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    };
    const auto put32 = [&](QByteArray& out, quint32 v) {
        put16(out, v & 0xFFFF);
        put16(out, v >> 16);
    };
    QByteArray zip;
    QByteArray directory;
    for (const auto& entry : entries) {
        const QByteArray& name = entry.first;
        const QByteArray& content = entry.second;
        const quint32 offset = quint32(zip.size());
        const quint32 crc = Crc32(content);
        const auto common = [&](QByteArray& out) {
            put16(out, 20);   // version needed
            put16(out, 0);    // flags
            put16(out, 0);    // stored
            put16(out, 0);    // time
            put16(out, 0x21); // date: 1980-01-01
            put32(out, crc);
            put32(out, quint32(content.size()));
            put32(out, quint32(content.size()));
            put16(out, quint32(name.size()));
            put16(out, 0);    // extra field
        };
        put32(zip, 0x04034b50);
        common(zip);
        zip += name;
        zip += content;
        put32(directory, 0x02014b50);
        put16(directory, 20); // made by
        common(directory);
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, offset);
        directory += name;
    }
    const quint32 directoryOffset = quint32(zip.size());
    zip += directory;
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, quint32(entries.size()));
    put16(zip, quint32(entries.size()));
    put32(zip, quint32(directory.size()));
    put32(zip, directoryOffset);
    put16(zip, 0);
    return zip;
}

} // namespace skintest

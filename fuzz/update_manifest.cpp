// Any manifest bytes: the reader takes values only from inside a win32 block, and every value
// is already trimmed and free of tags' angle brackets.
#include "manifest.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = newver::ManifestLines(bytes);
    const newver::UpdateManifest m = newver::ReadManifest(lines);
    for (const QString& value : {m.Url, m.SizeText, m.Version}) {
        if (value.contains(u'<') || newver::TrimLine(value) != value)
            abort();
    }
    if (!m.InBlock && !(m.Url.isEmpty() && m.SizeText.isEmpty() && m.Version.isEmpty()))
        abort();
    if (m.Size < 0 || (m.Size > 0 && m.SizeText.isEmpty()))
        abort();
    for (const QString& line : lines) {
        const QString text = newver::XmlElementText(line);
        if (text.contains(u'<') || newver::TrimLine(text) != text)
            abort();
    }
    return 0;
}

// Arbitrary bytes as chat RTF from outside: the reader never fails, never reads past the end,
// and what it read survives the writer and a second reading (fonts aside, as the writer names
// one font). The writer's output never holds CR, LF or a byte above 0x7F.
#include "../platform/chatrtf.h"

#include <cstdlib>

using namespace platform;

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

// Fonts set aside; runs that then look alike joined, as the reader joins them.
RtfDocument normalised(const RtfDocument& doc)
{
    RtfDocument out;
    for (const RtfParagraph& p : doc.paragraphs) {
        RtfParagraph q;
        for (RtfRun r : p.runs) {
            r.format.font.clear();
            if (!q.runs.isEmpty() && q.runs.last().format == r.format)
                q.runs.last().text += r.text;
            else
                q.runs.append(r);
        }
        out.paragraphs.append(q);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray rtf(reinterpret_cast<const char*>(data), qsizetype(size));
    const RtfDocument doc = ReadChatRtf(rtf);
    check(!doc.paragraphs.isEmpty());
    for (const RtfParagraph& p : doc.paragraphs)
        for (const RtfRun& r : p.runs) {
            check(!r.text.isEmpty());
            check(r.format.points >= ChatRtfMinPoints && r.format.points <= ChatRtfMaxPoints);
            for (QChar c : r.text)
                check((c.unicode() >= 0x20 && c.unicode() != 0x7F) || c == QChar('\t'));
        }

    const QByteArray written = WriteChatRtf(doc);
    for (char c : written)
        check(c != '\r' && c != '\n' && static_cast<unsigned char>(c) < 0x80);
    check(normalised(ReadChatRtf(written)) == normalised(doc));

    // Escaped text reads back as itself, controls aside.
    const QString text = doc.plainText();
    QString kept;
    for (QChar c : text)
        if ((c.unicode() >= 0x20 && c.unicode() != 0x7F) || c == QChar('\t'))
            kept += c;
    check(UnescapeRtfText(EscapeRtfText(text)) == kept);
    return 0;
}

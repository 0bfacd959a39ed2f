// Arbitrary bytes as the notes host's reply to a fetch: the parser never fails, yields at most
// one note per line but the last, each with a trimmed sender free of the field mark, and a
// message free of the mark and of the host's ampersand byte. The same bytes as a note text
// scramble and unscramble back to themselves.
#include "../hubdesk/notes/enoteformat.h"

#include "ansi.h"

#include <cstdlib>

using namespace hubdesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<FetchedNote> notes = ParseGetNotesReply(bytes);

    qsizetype lines = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
            ++lines;
    }
    if (!bytes.isEmpty() && bytes.back() != '\n' && bytes.back() != '\r')
        ++lines;
    if (notes.size() > qMax<qsizetype>(0, lines - 1))
        std::abort();
    for (const FetchedNote& note : notes) {
        if (note.from.isEmpty() || note.from != TrimText(note.from) || note.from.contains(QChar(NoteFieldMark)))
            std::abort();
        if (note.message.contains(QChar(NoteFieldMark)) || note.message.contains(QChar(NoteHostAmpersand)))
            std::abort();
        if (note.message != TrimText(note.message) || note.linkField != TrimText(note.linkField))
            std::abort();
    }

    const QString text = orvik::Ansi::decode(bytes);
    if (!text.startsWith(QLatin1Char('#')) && ScrambleNoteText(ScrambleNoteText(text)) != text)
        std::abort();
    return 0;
}

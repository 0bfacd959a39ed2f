#pragma once
// The eNote's own forms, as pure functions: the text escapes of the two roads, the link field,
// the request to the notes host, the reply of a fetch, the stored file's name, and the note
// text's character-shift scramble. Needs Qt Core and the suite's codec only, so the fuzz build
// compiles it on its own.
//
// Texts are QString; a character stands for its code page 1252 byte (0xB6 is U+00B6, and so
// on), so the marker bytes below are the characters of the same code.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace hubdesk {

// Between the link and the sender's time in a link field, and between the fields of a fetch's
// reply line.
inline constexpr char16_t NoteFieldMark = 0xB6;
// The ampersand of a text on its way through the notes host.
inline constexpr char16_t NoteHostAmpersand = 0xEF;
// The link of a note that carries none.
inline constexpr const char* NoLink = "x";
// A note text holds at most this many characters.
inline constexpr int NoteTextLength = 550;

// Trims control characters and blanks at both ends, and nothing else (0xA0 and 0xB7 stay).
QString TrimText(const QString& text);

// The sender's escapes: '"' -> 0xBF, '\'' -> 0xEE, a line break -> 0xB7 (the peer line's).
QString EscapeENoteText(const QString& text);
// The road through the notes host adds '&' -> 0xEF (after EscapeENoteText).
QString NotesHostText(const QString& escaped);
// What the fetch gives back: 0xEF -> '&'.
QString FromNotesHostText(const QString& text);
// For showing: 0xBF -> '"', 0xEE -> '\'', 0xB7 -> a line break ("\n").
QString UnescapeENoteText(const QString& escaped);

// link, 0xB6, the local date and time in the US forms ("3/7/2026 3:04:05 PM").
QString NoteLinkField(const QString& link, const QDateTime& now);
// The parts of a link field: before its first 0xB6, and after it (empty when there is none).
QString LinkOfField(const QString& linkField);
QString TimeOfField(const QString& linkField);
// Whether the link a field carries may be opened: http or https, without credentials.
bool IsOpenableNoteLink(const QString& link);

// The notes host's request path and query for one note: every value trimmed, with "%" and
// "&" percent-encoded so the host reads each value whole (the rest of the URL encoding is
// DownloadToFileEncoded's). text is already escaped for the notes host.
QString NoteInRequest(const QString& to, const QString& from, const QString& text, const QString& linkField);
QString GetNotesRequest(const QString& userId, const QString& scrambledPassword);

// One note of a fetch's reply, as StoreENote takes it (trimmed; the message with its '&' back).
struct FetchedNote {
    QString from;
    QString message;
    QString linkField;
    bool operator==(const FetchedNote&) const = default;
};
// The reply of /getnotes.asp: every line but the last is a note "from 0xB6 message 0xB6
// link-field"; fewer than two lines hold none. A line whose from is blank is skipped.
QList<FetchedNote> ParseGetNotesReply(const QByteArray& reply);

// The stored note's file name: sender, "_", the receiving time in the US forms without its
// '/', ' ', ':', 'A', 'P', 'M', the random number (0..999), ".txt".
QString NoteTimeStamp(const QDateTime& now);
QString NoteFileName(const QString& from, const QDateTime& now, int random);

// The note text's scramble: a text not beginning with "#" becomes "#" and every character's
// byte lowered by one (0 to 255); one beginning with "#" loses it and every byte is raised by
// one (255 to 0). Bytes of code page 1252, not UTF-16 units.
QString ScrambleNoteText(const QString& text);

} // namespace hubdesk

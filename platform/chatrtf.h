#pragma once
// The chat RTF subset: the rich text that chat windows show and send. RTF from outside is
// inert: the reader turns it into paragraphs of formatted text runs and nothing else, so no
// picture, object, link or field instruction in it can load, run or open anything.
//
// Reader: groups; the font and colour tables; \pard \par \line \tab \plain \f \fs \cf \b \i
// \ul (with their 0 forms and \ulnone); text in code page 1252, \'hh, \\ \{ \} \~, \uN with
// its \ucN fallback skipped. Skipped whole: {\*...}, \stylesheet, \info, \pict, \object,
// \objdata, \fldinst (so a field shows only its result) and the data of \bin N. Every other
// word, CR and LF are ignored. A colour past the table is black, sizes are held to 6..72
// points, the text ends where its outer group does (a surplus "}" ends it too, a missing one
// is supplied), and groups nested deeper than ChatRtfMaxDepth are dropped.
//
// Writer: the chat frame's header (its colour table extended by the colours used),
// "\deflang1033\pard", one "\plain\f2\fs<2 x size>\cf<n>" run prefix with \b \i \ul per run,
// "\par " between paragraphs and "\par }" at the end. It writes no CR or LF.
// Pure: Qt Core and the code page only.
#include <QByteArray>
#include <QList>
#include <QString>

namespace platform {

inline constexpr int ChatRtfMaxDepth = 32;
inline constexpr int ChatRtfMinPoints = 6;
inline constexpr int ChatRtfMaxPoints = 72;

struct RtfColor {
    quint8 red = 0;
    quint8 green = 0;
    quint8 blue = 0;
    bool operator==(const RtfColor&) const = default;
};

struct RtfFormat {
    QString font;          // the font table's name, empty when the text named none
    int points = 12;
    RtfColor color;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const RtfFormat&) const = default;
};

struct RtfRun {
    QString text; // a line break inside a paragraph (\line) is U+2028
    RtfFormat format;
    bool operator==(const RtfRun&) const = default;
};

struct RtfParagraph {
    QList<RtfRun> runs;
    bool operator==(const RtfParagraph&) const = default;
    QString plainText() const;
};

struct RtfDocument {
    QList<RtfParagraph> paragraphs;
    bool operator==(const RtfDocument&) const = default;
    // Paragraphs joined by "\n".
    QString plainText() const;
};

// The reader, from code page 1252 bytes. Never fails: what it cannot read it leaves out.
RtfDocument ReadChatRtf(const QByteArray& rtf);

// The writer.
QByteArray WriteChatRtf(const RtfDocument& document);

// Text escaped for RTF: \\ \{ \}, a tab as "\tab ", bytes above 0x7F as \'hh, characters the
// code page cannot hold as \uN?, control characters left out. What follows a control word a
// blank ends, so the result may be put after one only with a blank between.
QByteArray EscapeRtfText(const QString& text);
// The reverse for text without groups: \\ \{ \} \'hh \uN (with one fallback character) and
// \tab; other control words are dropped with their delimiting blank.
QString UnescapeRtfText(const QByteArray& rtf);

// The chat frame's three header pieces, byte for byte: fonts f0..f3 and the one-colour table.
QByteArray ChatRtfHeader();

} // namespace platform

/*
 * Reads a small subset of RTF into paragraphs of formatted runs and writes such a document back as
 * RTF. Reading goes through a Reader that walks the bytes once: braces push and pop a State,
 * control words change that State or fill the font and colour tables, and text lands in the last
 * paragraph with the format the State gives at that moment. The tables must therefore come before
 * the text that refers to them. Writing puts a fixed header first, then the colours the runs use,
 * then the runs, and its escaping yields forms the Reader understands.
 */
#include "chatrtf.h"

#include "ansi.h"

#include <QHash>

#include <algorithm>

namespace platform {
namespace {

constexpr const char* kHeader1 = "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fswiss MS Sans Serif;}";
constexpr const char* kHeader2 = "{\\f1\\froman\\fcharset2 Symbol;}{\\f2\\fswiss Arial;}";
// Leaves both the colour table and the outermost group open: the caller appends further colour
// entries and then the "}" of the table. The entry here is number 0, black.
constexpr const char* kHeader3 = "{\\f3\\fswiss Arial;}}{\\colortbl\\red0\\green0\\blue0;";

// Control words have at most this many letters and their numbers this many digits; longer
// ones are read as far as that and the rest is text, as a rich edit does.
constexpr int kMaxWordLetters = 32;
constexpr int kMaxDigits = 10;

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns 0 to 15, or -1 for anything that is not a hex digit. Setting bit 0x20 turns "A" to "F"
// into lower case, so both cases share one range check.
int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    const char lower = char(c | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

enum class Destination {
    Text,      // shown
    FontTable, // font entries: \fN and a name up to ";"
    ColorTable,
    Skip,      // the whole group is left out
};

// What a group inherits and gives back: "{" saves a copy, "}" restores it, so a change made inside
// a group ends with that group. The size is in half points, so 24 is 12 points.
struct State {
    Destination destination = Destination::Text;
    int font = 0;
    int halfPoints = 24;
    int color = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int unicodeSkip = 1; // \ucN
};

// Words whose group is left out whole, with everything in it.
bool skipsGroup(const QByteArray& word)
{
    static const QByteArray words[] = {"stylesheet", "info", "pict", "object", "objdata", "fldinst",
                                       "themedata", "colorschememapping", "datastore", "xmlnstbl",
                                       "listtable", "listoverridetable", "rsidtbl", "generator"};
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

class Reader {
public:
    explicit Reader(const QByteArray& rtf) : m_in(rtf) {}

    // Goes through the input once. A first paragraph is there from the start because textChar
    // appends to the last one without checking that it exists.
    RtfDocument read()
    {
        m_doc.paragraphs.append(RtfParagraph());
        const qsizetype n = m_in.size();
        while (m_pos < n) {
            // Depth 0 alone is not enough, since it also holds before the first "{". Text ahead of
            // any group is still read, while whatever follows the closed outer group is ignored.
            if (m_opened && m_depth == 0)
                break; // the outer group is over
            const char c = m_in[m_pos];
            if (c == '{') {
                ++m_pos;
                openGroup();
            } else if (c == '}') {
                ++m_pos;
                if (m_depth == 0)
                    break; // a surplus "}" ends the text
                closeGroup();
            } else if (c == '\\') {
                ++m_pos;
                controlWord();
            } else if (c == '\r' || c == '\n') {
                // Raw line breaks in the source are layout only; paragraphs come from \par.
                ++m_pos;
            } else {
                ++m_pos;
                textByte(static_cast<unsigned char>(c));
            }
        }
        finishFontName();
        // A closing \par ends the last paragraph; it does not open an empty one.
        if (m_doc.paragraphs.size() > 1 && m_doc.paragraphs.last().runs.isEmpty())
            m_doc.paragraphs.removeLast();
        return m_doc;
    }

private:
    // Called with m_pos just past the "{". The new group keeps the current State, so formatting
    // and destination carry inward. Every push onto m_stack goes with one step of m_depth, and the
    // depth limit bounds both.
    void openGroup()
    {
        if (m_depth >= ChatRtfMaxDepth) {
            skipGroupRest(false); // too deep: dropped, never pushed
            return;
        }
        m_stack.append(m_state);
        ++m_depth;
        m_opened = true;
        // "{\*" marks a destination a reader may leave out: the subset leaves all of them out.
        if (m_pos + 1 < m_in.size() && m_in[m_pos] == '\\' && m_in[m_pos + 1] == '*')
            m_state.destination = Destination::Skip;
        if (m_state.destination == Destination::Skip)
            skipGroupRest(true);
    }

    void closeGroup()
    {
        // Must run before the State is restored, because afterwards the destination may no longer
        // be the font table and a name without its ";" would stay open.
        if (m_state.destination == Destination::FontTable)
            finishFontName();
        if (!m_stack.isEmpty())
            m_state = m_stack.takeLast();
        --m_depth;
    }

    // Skips to the "}" that closes the group now open (groups nested in it included); closes it
    // when it was pushed. \bin data and escaped braces do not count.
    void skipGroupRest(bool pushed)
    {
        // Starts at 1 for the group whose "{" was already consumed. Each nested "{" adds one and
        // each "}" takes one off, so 0 means the group's own brace has been passed.
        int level = 1;
        const qsizetype n = m_in.size();
        while (m_pos < n && level > 0) {
            const char c = m_in[m_pos++];
            if (c == '{') {
                ++level;
            } else if (c == '}') {
                --level;
            } else if (c == '\\' && m_pos < n) {
                if (isLetter(m_in[m_pos])) {
                    QByteArray word;
                    qint64 value = 0;
                    bool hasValue = false;
                    readWord(word, value, hasValue);
                    // The count is first cut to the input size, so adding it to m_pos cannot
                    // overflow, and the sum is then cut to the end. Braces inside the binary data
                    // are thus not counted as groups.
                    if (word == "bin" && hasValue && value > 0)
                        m_pos = std::min<qsizetype>(n, m_pos + qsizetype(std::min<qint64>(value, n)));
                } else {
                    ++m_pos; // \{ \} \\ and the like
                }
            }
        }
        if (pushed && level == 0)
            closeGroup();
        // Unclosed, the rest of the text was the group's: m_pos is at the end.
    }

    // Reads letters, an optional signed number and one closing blank, starting at the first
    // letter. The caller passes value as 0 and hasValue as false; they stay so for a word without
    // a number. "\fs24 x" gives "fs" and 24 and leaves m_pos at "x".
    void readWord(QByteArray& word, qint64& value, bool& hasValue)
    {
        const qsizetype n = m_in.size();
        while (m_pos < n && isLetter(m_in[m_pos]) && word.size() < kMaxWordLetters)
            word += m_in[m_pos++];
        bool negative = false;
        // A minus sign counts only when a digit follows; otherwise it stays in the input and is
        // read as text.
        if (m_pos < n && m_in[m_pos] == '-' && m_pos + 1 < n && isDigit(m_in[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        // Every digit belongs to the word; past kMaxDigits they no longer count.
        while (m_pos < n && isDigit(m_in[m_pos])) {
            if (digits < kMaxDigits)
                value = value * 10 + (m_in[m_pos] - '0');
            ++m_pos;
            hasValue = true;
            ++digits;
        }
        if (negative)
            value = -value;
        if (m_pos < n && m_in[m_pos] == ' ')
            ++m_pos; // the blank ends the word and is not text
    }

    // Called with m_pos just past the backslash. A letter starts a word with an optional number;
    // any other character is a one-character symbol handled here. A backslash at the very end
    // gives nothing.
    void controlWord()
    {
        const qsizetype n = m_in.size();
        if (m_pos >= n)
            return;
        const char c = m_in[m_pos];
        if (!isLetter(c)) {
            ++m_pos;
            switch (c) {
            case '\\':
            case '{':
            case '}':
                textByte(static_cast<unsigned char>(c));
                break;
            case '~':
                textChar(QChar(0x00A0));
                break;
            case '_':
                textChar(QChar(0x2011));
                break;
            case '\'': {
                // Two hex digits make one byte: \'e9 gives 14 * 16 + 9 = 233. With one valid digit
                // that digit is dropped, with none nothing more is consumed. The byte goes through
                // textByte, so it also works inside a font name.
                const int hi = m_pos < n ? hexValue(m_in[m_pos]) : -1;
                const int lo = m_pos + 1 < n ? hexValue(m_in[m_pos + 1]) : -1;
                if (hi >= 0 && lo >= 0) {
                    m_pos += 2;
                    textByte(static_cast<unsigned char>(hi * 16 + lo));
                } else if (hi >= 0) {
                    ++m_pos;
                }
                break;
            }
            default:
                break; // \* outside a group start, \- and the rest: nothing
            }
            return;
        }
        QByteArray word;
        qint64 value = 0;
        bool hasValue = false;
        readWord(word, value, hasValue);
        apply(word, value, hasValue);
    }

    // The order of the checks matters. \bin comes first since its data must be jumped over in
    // every destination, then the words that drop or redirect a group, then the two tables, which
    // swallow all remaining words, and formatting last, for shown text.
    void apply(const QByteArray& word, qint64 value, bool hasValue)
    {
        // Narrows a parsed number to int without overflow; ten digits can exceed the int range.
        const auto clampInt = [](qint64 v) {
            return int(std::clamp<qint64>(v, -1000000, 1000000));
        };
        if (word == "bin") {
            // Binary data: never shown, never read past the end.
            if (hasValue && value > 0)
                m_pos = std::min<qsizetype>(m_in.size(), m_pos + qsizetype(std::min<qint64>(value, m_in.size())));
            return;
        }
        if (skipsGroup(word)) {
            // The group was entered as a normal one and turns out to be unwanted. skipGroupRest
            // closes it, which brings back the State from before its "{". Outside any group there
            // is no closing brace to look for, so the rest of the input is dropped.
            m_state.destination = Destination::Skip;
            if (m_depth > 0)
                skipGroupRest(true);
            else
                m_pos = m_in.size();
            return;
        }
        if (word == "fonttbl") {
            m_state.destination = Destination::FontTable;
            return;
        }
        if (word == "colortbl") {
            m_state.destination = Destination::ColorTable;
            m_red = m_green = m_blue = 0;
            return;
        }
        if (m_state.destination == Destination::FontTable) {
            // Inside the table \fN opens an entry instead of selecting a font. A previous entry
            // that had no ";" is stored first.
            if (word == "f") {
                finishFontName();
                m_fontNumber = clampInt(value);
                m_fontName.clear();
                m_inFontName = true;
            }
            return;
        }
        if (m_state.destination == Destination::ColorTable) {
            // Kept within 0 to 255 so that the later cast to quint8 does not wrap: \red300 becomes
            // 255.
            const int v = std::clamp<int>(clampInt(value), 0, 255);
            if (word == "red")
                m_red = v;
            else if (word == "green")
                m_green = v;
            else if (word == "blue")
                m_blue = v;
            return;
        }
        if (m_state.destination != Destination::Text)
            return;

        // A switch word without a number turns the format on, as does any number but 0: \b and \b1
        // are bold, \b0 is not.
        const bool on = !hasValue || value != 0;
        if (word == "par") {
            m_doc.paragraphs.append(RtfParagraph());
        } else if (word == "line") {
            textChar(QChar(0x2028));
        } else if (word == "tab") {
            textChar(QChar('\t'));
        } else if (word == "pard") {
            // Paragraph formats are not part of the subset.
        } else if (word == "plain") {
            m_state.font = m_defaultFont;
            m_state.halfPoints = 24;
            m_state.color = 0;
            m_state.bold = m_state.italic = m_state.underline = false;
        } else if (word == "f") {
            m_state.font = clampInt(value);
        } else if (word == "deff") {
            m_defaultFont = clampInt(value);
        } else if (word == "fs") {
            if (hasValue)
                m_state.halfPoints = clampInt(value);
        } else if (word == "cf") {
            m_state.color = clampInt(value);
        } else if (word == "b") {
            m_state.bold = on;
        } else if (word == "i") {
            m_state.italic = on;
        } else if (word == "ul") {
            m_state.underline = on;
        } else if (word == "ulnone") {
            m_state.underline = false;
        } else if (word == "uc") {
            m_state.unicodeSkip = std::clamp<int>(clampInt(value), 0, 10);
        } else if (word == "u") {
            qint64 code = value;
            if (code < 0)
                code += 65536;
            if (code > 0 && code < 65536)
                textChar(QChar(char16_t(code)));
            skipFallback();
        }
    }

    // The \ucN characters after \uN: bytes or \'hh, never a brace or a control word.
    void skipFallback()
    {
        const qsizetype n = m_in.size();
        // A \'hh counts as one character, like a plain byte. Stopping at a brace or another
        // control word keeps the group nesting and the formatting intact when the fallback is
        // shorter than announced.
        for (int i = 0; i < m_state.unicodeSkip && m_pos < n; ++i) {
            const char c = m_in[m_pos];
            if (c == '{' || c == '}')
                return;
            if (c == '\\') {
                if (m_pos + 1 < n && m_in[m_pos + 1] == '\'') {
                    m_pos += 2;
                    for (int k = 0; k < 2 && m_pos < n && hexValue(m_in[m_pos]) >= 0; ++k)
                        ++m_pos;
                    continue;
                }
                return;
            }
            ++m_pos;
        }
    }

    // Routes one byte by destination: shown text, part of a font name, or the ";" that ends a
    // table entry. Bytes are decoded singly, and decode must yield at least one character for
    // each.
    void textByte(unsigned char b)
    {
        switch (m_state.destination) {
        case Destination::Text:
            textChar(orvik::Ansi::decode(reinterpret_cast<const char*>(&b), 1).at(0));
            break;
        case Destination::FontTable:
            if (b == ';') {
                finishFontName();
            } else if (m_inFontName) {
                m_fontName += orvik::Ansi::decode(reinterpret_cast<const char*>(&b), 1);
            }
            break;
        case Destination::ColorTable:
            if (b == ';') {
                // Components not named since the last ";" count as 0, so a bare ";" adds a black
                // entry. Appending even those keeps the \cfN numbers in step with the table.
                m_colors.append(RtfColor{quint8(m_red), quint8(m_green), quint8(m_blue)});
                m_red = m_green = m_blue = 0;
            }
            break;
        case Destination::Skip:
            break;
        }
    }

    void textChar(QChar c)
    {
        // Needed here as well as in textByte, because \~ and \_ come straight from controlWord
        // whatever the destination is.
        if (m_state.destination != Destination::Text)
            return;
        if ((c.unicode() < 0x20 && c != QChar('\t')) || c.unicode() == 0x7F)
            return; // controls are never shown
        const RtfFormat format = currentFormat();
        RtfParagraph& p = m_doc.paragraphs.last();
        // Characters arrive one at a time; joining those of equal format makes a run as long as
        // its formatting stays the same.
        if (!p.runs.isEmpty() && p.runs.last().format == format)
            p.runs.last().text += c;
        else
            p.runs.append(RtfRun{QString(c), format});
    }

    // Stores the open entry, if there is one, and closes it, so calling it again does nothing. The
    // first definition of a font number wins.
    void finishFontName()
    {
        if (m_inFontName) {
            if (!m_fonts.contains(m_fontNumber))
                m_fonts.insert(m_fontNumber, m_fontName.trimmed());
            m_inFontName = false;
            m_fontName.clear();
        }
    }

    RtfFormat currentFormat() const
    {
        RtfFormat f;
        // A number missing from the font table gives an empty name. Halving drops the odd half
        // point, so \fs17 becomes 8 before the limits apply.
        f.font = m_fonts.value(m_state.font);
        f.points = std::clamp(m_state.halfPoints / 2, ChatRtfMinPoints, ChatRtfMaxPoints);
        // Colours past the table (and a text without one) are black.
        if (m_state.color >= 0 && m_state.color < m_colors.size())
            f.color = m_colors.at(m_state.color);
        f.bold = m_state.bold;
        f.italic = m_state.italic;
        f.underline = m_state.underline;
        return f;
    }

    // A reference, not a copy: the bytes must outlive the Reader.
    const QByteArray& m_in;
    qsizetype m_pos = 0;
    int m_depth = 0;
    // Set at the first "{" and never cleared; tells "not begun" from "outer group closed", both of
    // which have depth 0.
    bool m_opened = false;
    State m_state;
    QList<State> m_stack;
    RtfDocument m_doc;
    int m_defaultFont = 0;
    QHash<int, QString> m_fonts;
    int m_fontNumber = 0;
    QString m_fontName;
    // True from \fN until the name is stored; bytes of the table outside that span are ignored.
    bool m_inFontName = false;
    QList<RtfColor> m_colors;
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
};

QByteArray number(qint64 n)
{
    return QByteArray::number(n);
}

} // namespace

QString RtfParagraph::plainText() const
{
    QString out;
    for (const RtfRun& r : runs)
        out += r.text;
    return out;
}

// Paragraphs are joined by a line feed, while a \line inside one stays U+2028, so the two remain
// distinguishable.
QString RtfDocument::plainText() const
{
    QStringList lines;
    for (const RtfParagraph& p : paragraphs)
        lines << p.plainText();
    return lines.join('\n');
}

RtfDocument ReadChatRtf(const QByteArray& rtf)
{
    return Reader(rtf).read();
}

QByteArray ChatRtfHeader()
{
    return QByteArray(kHeader1) + kHeader2 + kHeader3 + '}';
}

// Works on one UTF-16 unit at a time and produces plain ASCII. The blank after \tab and \line ends
// the word; without it a following letter would become part of the word.
QByteArray EscapeRtfText(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == 0x2028) {
            out += "\\line ";
        } else if (u < 0x20 || u == 0x7F) {
            continue; // CR, LF and the other controls never travel
        } else if (u < 0x80) {
            out += char(u);
        } else {
            const int b = orvik::Ansi::byteFor(c);
            if (b >= 0) {
                static const char hex[] = "0123456789abcdef";
                out += "\\'";
                out += hex[(b >> 4) & 0xF];
                out += hex[b & 0xF];
            } else {
                // \uN takes a signed 16-bit number; "?" is the fallback for readers without it.
                out += "\\u" + number(qint16(u)) + '?';
            }
        }
    }
    return out;
}

QString UnescapeRtfText(const QByteArray& rtf)
{
    // The reader, on a text of one group, gives the same characters.
    const RtfDocument doc = ReadChatRtf("{" + rtf + "}");
    // Paragraph breaks come back as line feeds. An unescaped "}" in the input closes the added
    // group early: "a}b" gives "a".
    return doc.plainText();
}

// The body is built before the table is written, because walking the runs is what collects the
// colours.
QByteArray WriteChatRtf(const RtfDocument& document)
{
    // Colours other than black get table entries from 1 on, in order of first use.
    QList<RtfColor> colors;
    const auto colorIndex = [&colors](const RtfColor& c) -> int {
        if (c == RtfColor{})
            return 0;
        const qsizetype at = colors.indexOf(c);
        if (at >= 0)
            return int(at) + 1;
        // After appending, the size is the new entry's number, as entry 0 is the header's black.
        // Red, blue, red give 1, 2, 1.
        colors.append(c);
        return int(colors.size());
    };
    QByteArray body = "\\deflang1033\\pard";
    for (qsizetype p = 0; p < document.paragraphs.size(); ++p) {
        if (p > 0)
            body += "\\par ";
        for (const RtfRun& run : document.paragraphs.at(p).runs) {
            if (run.text.isEmpty())
                continue;
            const RtfFormat& f = run.format;
            const int points = std::clamp(f.points, ChatRtfMinPoints, ChatRtfMaxPoints);
            // \plain clears what the previous run set, so each run states only what it turns on.
            // The font is \f2 for every run, whatever the run's own font name is.
            body += "\\plain\\f2\\fs" + number(2 * points) + "\\cf" + number(colorIndex(f.color));
            if (f.bold)
                body += "\\b";
            if (f.italic)
                body += "\\i";
            if (f.underline)
                body += "\\ul";
            // Separates the last control word from the text: without it a run starting with "5"
            // after \cf1 would be read as \cf15. The reader takes just this one blank, so leading
            // blanks of the text survive.
            body += ' ';
            body += EscapeRtfText(run.text);
        }
    }
    // Ends the last paragraph and closes the outer group left open by the header. The reader
    // removes the one empty paragraph this \par opens, so the paragraph count survives a round
    // trip.
    body += "\\par }";

    QByteArray out = QByteArray(kHeader1) + kHeader2 + kHeader3;
    for (const RtfColor& c : colors)
        out += "\\red" + number(c.red) + "\\green" + number(c.green) + "\\blue" + number(c.blue) + ';';
    out += '}';
    out += body;
    return out;
}

} // namespace platform

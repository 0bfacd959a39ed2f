/*
 * Translates between the chat's RTF model and a Qt text document, and ties both directions to a
 * text box. Incoming RTF is read into an RtfDocument and inserted run by run; outgoing text is
 * walked block by block, with a paragraph per block and neighbouring fragments of equal format
 * joined into one run. Streaming, pasting and copying share these paths. A change of the text also
 * triggers the length limit through textChanged.
 */
#include "richedit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>

#include <cmath>

namespace platform {

// Font, size, colour, weight, italic and underline are all set explicitly, so inserted text takes
// none of them from the text around the cursor. An empty font name becomes Arial and reads back as
// Arial.
QTextCharFormat ToCharFormat(const RtfFormat& format)
{
    QTextCharFormat f;
    f.setFontFamilies({format.font.isEmpty() ? QStringLiteral("Arial") : format.font});
    f.setFontPointSize(format.points);
    f.setForeground(QColor(format.color.red, format.color.green, format.color.blue));
    f.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(format.italic);
    f.setFontUnderline(format.underline);
    return f;
}

RtfFormat FromCharFormat(const QTextCharFormat& format, int defaultPoints)
{
    RtfFormat f;
    const QStringList families = format.fontFamilies().toStringList();
    f.font = families.isEmpty() ? QString() : families.first();
    const double points = format.fontPointSize();
    // A format without a size reports 0 and gets the default; a fractional size is rounded, so
    // 10.5 becomes 11.
    f.points = points > 0 ? int(std::lround(points)) : defaultPoints;
    if (format.foreground().style() != Qt::NoBrush) {
        const QColor c = format.foreground().color();
        f.color = RtfColor{quint8(c.red()), quint8(c.green()), quint8(c.blue())};
    }
    // Weights from DemiBold (600) up count as bold, Medium (500) does not.
    f.bold = format.fontWeight() >= QFont::DemiBold;
    f.italic = format.fontItalic();
    f.underline = format.fontUnderline();
    return f;
}

void InsertChatRtf(QTextCursor& cursor, const RtfDocument& document)
{
    // The edit block makes the removal and all insertions one undo step.
    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    for (qsizetype p = 0; p < document.paragraphs.size(); ++p) {
        if (p > 0)
            cursor.insertBlock();
        for (const RtfRun& run : document.paragraphs.at(p).runs)
            cursor.insertText(run.text, ToCharFormat(run.format));
    }
    cursor.endEditBlock();
}

namespace {

void appendFragment(RtfParagraph& paragraph, const QString& text, const QTextCharFormat& format,
                    int defaultPoints)
{
    if (text.isEmpty())
        return;
    QString t = text;
    t.replace(QChar::LineSeparator, QChar(0x2028));
    const RtfFormat f = FromCharFormat(format, defaultPoints);
    // Qt also splits fragments on properties the subset drops, such as a background colour.
    // Comparing the reduced formats joins such pieces again.
    if (!paragraph.runs.isEmpty() && paragraph.runs.last().format == f)
        paragraph.runs.last().text += t;
    else
        paragraph.runs.append(RtfRun{t, f});
}

// The part of the document from start to end (positions), block by block.
RtfDocument rangeOf(const QTextDocument& document, int start, int end, int defaultPoints)
{
    RtfDocument out;
    // The test is <= so that a range ending right at a block's start still yields that block as an
    // empty paragraph. With "ab" and "cd" in two blocks, the range 1 to 3 gives "b" and an empty
    // paragraph, which keeps the line break.
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        RtfParagraph paragraph;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            // Fragment positions count from the start of the document, while mid() wants an offset
            // in the fragment. A fragment at 10 of length 5, with the range 12 to 20, is clipped
            // to 12 to 15 and read as mid(2, 3).
            const int from = std::max(fragment.position(), start);
            const int to = std::min(fragment.position() + fragment.length(), end);
            if (to <= from)
                continue;
            appendFragment(paragraph, fragment.text().mid(from - fragment.position(), to - from),
                           fragment.charFormat(), defaultPoints);
        }
        out.paragraphs.append(paragraph);
    }
    if (out.paragraphs.isEmpty())
        out.paragraphs.append(RtfParagraph());
    return out;
}

} // namespace

RtfDocument ChatRtfFromDocument(const QTextDocument& document, int defaultPoints)
{
    return rangeOf(document, 0, document.characterCount(), defaultPoints);
}

RtfDocument ChatRtfFromSelection(const QTextCursor& cursor, int defaultPoints)
{
    if (!cursor.hasSelection() || !cursor.document())
        return RtfDocument{{RtfParagraph()}};
    return rangeOf(*cursor.document(), cursor.selectionStart(), cursor.selectionEnd(), defaultPoints);
}

RichEdit::RichEdit(QWidget* parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false); // pastes go through insertFromMimeData only
    setTabChangesFocus(false);
    connect(this, &QTextEdit::textChanged, this, &RichEdit::enforceMaxLength);
}

void RichEdit::StreamIn(const QByteArray& rtf)
{
    // textCursor() returns a copy, so setTextCursor has to hand the final position back to the
    // box. Read-only mode is not checked here, unlike in insertFromMimeData.
    QTextCursor cursor = textCursor();
    InsertChatRtf(cursor, ReadChatRtf(rtf));
    setTextCursor(cursor);
}

RtfDocument RichEdit::Content() const
{
    return ChatRtfFromDocument(*document(), DefaultPoints());
}

QByteArray RichEdit::StreamOut() const
{
    return WriteChatRtf(Content());
}

int RichEdit::DefaultPoints() const
{
    // A font sized in pixels reports -1 points, which leads to the fallback of 10.
    const double points = document()->defaultFont().pointSizeF();
    return points > 0 ? int(std::lround(points)) : 10;
}

bool RichEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return source
        && (source->hasFormat(QLatin1String(RtfMimeType)) || source->hasFormat(QLatin1String(RtfMimeTypeAlt))
            || source->hasText());
}

void RichEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || isReadOnly())
        return;
    QTextCursor cursor = textCursor();
    // The first type present decides: once RTF is offered, the plain text beside it is not used,
    // even if the reader gets nothing out of the RTF.
    for (const char* type : {RtfMimeType, RtfMimeTypeAlt}) {
        if (source->hasFormat(QLatin1String(type))) {
            InsertChatRtf(cursor, ReadChatRtf(source->data(QLatin1String(type))));
            setTextCursor(cursor);
            return;
        }
    }
    if (source->hasText()) {
        cursor.insertText(source->text());
        setTextCursor(cursor);
    }
}

QMimeData* RichEdit::createMimeDataFromSelection() const
{
    // The caller takes ownership. The text form serves programs that cannot read RTF.
    auto* data = new QMimeData;
    const QTextCursor cursor = textCursor();
    data->setText(cursor.selection().toPlainText());
    data->setData(QLatin1String(RtfMimeType), WriteChatRtf(ChatRtfFromSelection(cursor, DefaultPoints())));
    return data;
}

void RichEdit::keyPressEvent(QKeyEvent* event)
{
    // Key_Return is the main key and Key_Enter the one on the keypad. Modifiers are not looked at,
    // so Shift+Enter also ends here.
    if (!m_wantReturns && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        emit enterPressed();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void RichEdit::keyReleaseEvent(QKeyEvent* event)
{
    QTextEdit::keyReleaseEvent(event);
    emit keyReleased(event->key());
}

void RichEdit::enforceMaxLength()
{
    // Removing text emits textChanged again; m_trimming keeps that nested call from trimming a
    // second time.
    if (m_trimming || m_maxLength <= 0)
        return;
    // characterCount counts the closing paragraph mark.
    const int excess = document()->characterCount() - 1 - m_maxLength;
    if (excess <= 0)
        return;
    m_trimming = true;
    QTextCursor cursor = textCursor();
    const int end = cursor.position();
    // New text normally ends at the caret, so the excess is cut just before it. With a limit of
    // 10, pasting 5 characters at position 4 of 8 gives an excess of 3 and the caret at 9; 6 to 9
    // goes, and the first two pasted characters stay.
    const int start = std::max(0, end - excess);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    if (cursor.selectedText().size() < excess) {
        // The caret was not after the new text: cut the end instead.
        cursor.movePosition(QTextCursor::End);
        // This leaves exactly m_maxLength characters: with a limit of 5, 8 characters and the
        // caret at 2, positions 5 to 8 are removed.
        cursor.setPosition(document()->characterCount() - 1 - excess, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
    m_trimming = false;
}

} // namespace platform

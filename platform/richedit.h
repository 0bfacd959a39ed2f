#pragma once
// The rich edit control: a text box that streams the chat RTF subset in and out. What the
// reader cannot carry never reaches the box, also not through the clipboard: a paste takes the
// subset's part of RTF, else plain text. Nothing in the box is a link, so nothing in it opens.
#include "chatrtf.h"

#include <QTextCharFormat>
#include <QTextEdit>

class QTextCursor;
class QTextDocument;

namespace platform {

QTextCharFormat ToCharFormat(const RtfFormat& format);
// A char format as the subset sees it; defaultPoints stands in for a format without a size.
RtfFormat FromCharFormat(const QTextCharFormat& format, int defaultPoints);

// Inserts the document at the cursor (replacing its selection): its first paragraph goes into
// the cursor's block, each further one into a new block.
void InsertChatRtf(QTextCursor& cursor, const RtfDocument& document);
// The whole document, or the cursor's selection, in the subset.
RtfDocument ChatRtfFromDocument(const QTextDocument& document, int defaultPoints);
RtfDocument ChatRtfFromSelection(const QTextCursor& cursor, int defaultPoints);

class RichEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit RichEdit(QWidget* parent = nullptr);

    // At most this many characters (0: no limit); typing and pasting stop there.
    void setMaxLength(int length) { m_maxLength = length; }
    int maxLength() const { return m_maxLength; }
    // Without returns, Enter inserts nothing and emits enterPressed.
    void setWantReturns(bool want) { m_wantReturns = want; }

    // Streams RTF in at the cursor, replacing the selection; the subset's part of it only.
    void StreamIn(const QByteArray& rtf);
    // The whole content, written by the subset's writer.
    QByteArray StreamOut() const;
    RtfDocument Content() const;
    // The size in points of text without its own (the box's font).
    int DefaultPoints() const;

signals:
    void enterPressed();
    void keyReleased(int key);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void enforceMaxLength();

    int m_maxLength = 0;
    bool m_wantReturns = true;
    bool m_trimming = false;
};

// The MIME types that carry RTF on the clipboard.
inline constexpr const char* RtfMimeType = "text/rtf";
inline constexpr const char* RtfMimeTypeAlt = "application/rtf";

} // namespace platform

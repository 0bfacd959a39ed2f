#pragma once
// Cuts a byte stream into lines, the framing of every line connection of the suite. Pure and
// Qt Core only, so the fuzz build compiles it on its own.
//
// Framing:
// - A line ends at LF. One CR directly before the LF is part of the terminator and dropped.
// - A CR anywhere else (a lone CR) is an ordinary data byte and stays in the line; so is every
//   other byte value, 0x00 and the 0x80..0xFF markers included.
// - A line, with its terminator, must fit the buffer size. A longer one is an error: the
//   splitter stops (the connection that fed it is closed) and delivers nothing further.
#include <QByteArray>
#include <QList>

namespace platform {

class LineSplitter {
public:
    explicit LineSplitter(qsizetype bufferSize = 4096);

    qsizetype bufferSize() const { return m_bufferSize; }

    // Appends the complete lines found in data to lines (without CR LF). Returns false once a
    // line has run past the buffer size; lines completed before it in data are still appended.
    bool feed(const char* data, qsizetype size, QList<QByteArray>& lines);
    bool feed(const QByteArray& data, QList<QByteArray>& lines)
    {
        return feed(data.constData(), data.size(), lines);
    }

    bool overflowed() const { return m_overflowed; }
    // The bytes of the line not yet ended.
    const QByteArray& pending() const { return m_pending; }
    void reset();

private:
    qsizetype m_bufferSize;
    QByteArray m_pending;
    bool m_overflowed = false;
};

} // namespace platform

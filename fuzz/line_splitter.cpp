// Arbitrary bytes as a line connection's input, cut into arbitrary reads: the lines never hold
// an LF, never run past the buffer, do not depend on how the input was cut, and match a plain
// reading of the framing rules.
#include "../platform/linesplitter.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The framing in its simplest form: whole input at once.
bool Reference(const QByteArray& input, qsizetype bufferSize, QList<QByteArray>& lines)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = input.indexOf('\n', start);
        const qsizetype end = lf < 0 ? input.size() : lf;
        // The line with an LF (present or to come) must fit the buffer.
        if (end - start + 1 > bufferSize)
            return false;
        if (lf < 0)
            return true;
        QByteArray line = input.mid(start, lf - start);
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
        start = lf + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // First byte: the buffer size (small, so long lines are common); second: how to cut.
    const qsizetype bufferSize = 1 + data[0] % 64;
    const unsigned cut = data[1];
    const QByteArray input(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));

    QList<QByteArray> expected;
    const bool expectedFits = Reference(input, bufferSize, expected);

    platform::LineSplitter whole(bufferSize);
    QList<QByteArray> wholeLines;
    const bool wholeFits = whole.feed(input, wholeLines);

    platform::LineSplitter pieces(bufferSize);
    QList<QByteArray> pieceLines;
    bool piecesFit = true;
    unsigned state = cut * 2654435761u + 1;
    for (qsizetype pos = 0; pos < input.size();) {
        state = state * 1103515245u + 12345u;
        const qsizetype n = std::min<qsizetype>(input.size() - pos, 1 + (state >> 16) % 17);
        piecesFit = pieces.feed(input.constData() + pos, n, pieceLines) && piecesFit;
        pos += n;
    }

    if (wholeFits != expectedFits || piecesFit != expectedFits)
        abort();
    if (wholeLines != expected || pieceLines != expected)
        abort();
    for (const QByteArray& line : wholeLines) {
        if (line.contains('\n') || line.size() + 1 > bufferSize)
            abort();
    }
    if (whole.pending() != pieces.pending())
        abort();
    if (whole.pending().size() >= bufferSize)
        abort();
    return 0;
}

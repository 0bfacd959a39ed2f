/*
 * Compares SplitLines with a table of byte strings, covering mixed line ends, empty lines and an
 * embedded NUL.
 */
#include "splitlines.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitLines, EachLineEndEndsOneLine)
{
    // An end closes a line and opens no further one, so "a\r" gives one line and empty text none.
    const struct {
        QByteArray text;
        QList<QByteArray> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        // A CR LF is one end; an LF CR is two.
        {"a\n\rb", {"a", "", "b"}},
        {"\r\n\r\n", {"", ""}},
        {"a\n\n", {"a", ""}},
        {"a\r", {"a"}},
        {QByteArray("a\0b\r\nc", 6), {QByteArray("a\0b", 3), "c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orvik::SplitLines(c.text), c.lines) << c.text.toPercentEncoding().toStdString();
}

} // namespace

// The POP3 reply parsers over raw bytes.
#include "pop3reply.h"

#include <gtest/gtest.h>

using namespace platform::pop3;

// The status must be the very first bytes of the line, in upper case, and must end there or be set
// off from what follows: "+OKAY" is Garbled although it starts with "+OK", and so is " +OK 1" with
// its leading blank. An empty line is Garbled too, not an error reply.
TEST(Pop3Reply, StatusIsReadAtTheStartOnly)
{
    const struct {
        QByteArray line;
        Status status;
    } cases[] = {
        {"+OK", Status::Ok},
        {"+OK 2 320\r\n", Status::Ok},
        {"-ERR", Status::Err},
        {"-ERR [AUTH] failed\r\n", Status::Err},
        {"+OKAY", Status::Garbled},
        {"+ok 1", Status::Garbled},
        {" +OK 1", Status::Garbled},
        {"* +OK", Status::Garbled},
        {"", Status::Garbled},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseStatus(c.line), c.status) << c.line.constData();
}

// The number must follow "+OK" and exactly one blank, so "+OK  4 12" gives nothing, and it must be
// digits up to the next blank or the line's end. The size after it may be absent. 4294967295 is
// the largest value 32 bits hold; one more is refused instead of wrapping round to 0.
TEST(Pop3Reply, ACountComesOnlyFromOkAndADecimalThatFits32Bits)
{
    const struct {
        QByteArray line;
        std::optional<quint32> count;
    } cases[] = {
        {"+OK 4 1234", 4u},
        {"+OK 0 0\r\n", 0u},
        {"+OK 4", 4u},
        {"+OK 4294967295 1", 4294967295u},
        {"+OK 4294967296 1", std::nullopt},           // past 32 bits
        {"+OK 99999999999999999999 1", std::nullopt}, // far past
        {"-ERR 7", std::nullopt},
        {"+OK x", std::nullopt},
        {"+OK 4x 12", std::nullopt},
        {"+OK -4 12", std::nullopt},
        {"+OK  4 12", std::nullopt},
        {"+OK", std::nullopt},
        {"+OK ", std::nullopt},
        {"garbage +OK 4 12", std::nullopt},  // "+OK" elsewhere in the line
        {"+OK 4 " + QByteArray(2000, '1'), std::nullopt}, // longer than a reply line
    };
    // Only the first 40 bytes go into a failure message, since one case is over 2000 bytes long.
    for (const auto& c : cases)
        EXPECT_EQ(ParseStatCount(c.line), c.count) << c.line.left(40).constData();
}

// A block without either header still gives a result with empty fields; no result at all is kept
// for a refused block. A folded line is joined with a single blank however it was indented, and a
// stray CR or control byte inside a value becomes a blank.
TEST(Pop3Reply, HeaderNamesWithoutCaseAndFoldedLinesJoined)
{
    const struct {
        const char* name;
        QByteArray block;
        QByteArray from;
        QByteArray subject;
    } cases[] = {
        {"plain", "From: \"Ann Lee\" <ann@example.test>\r\nSubject: Hello 1\r\n\r\n",
         "\"Ann Lee\" <ann@example.test>", "Hello 1"},
        {"any case, blanks around", "FROM:   bob@example.test  \r\nsUbJeCt:\tHi \r\n", "bob@example.test", "Hi"},
        {"folded", "Subject: a long\r\n  subject\r\n\tthat goes on\r\nFrom: x@y\r\n",
         "x@y", "a long subject that goes on"},
        {"the first of each wins", "From: first@x\r\nFrom: second@x\r\nSubject: one\r\nSubject: two\r\n",
         "first@x", "one"},
        {"none", "Date: today\r\nX-From: no@x\r\nResent-Subject: no\r\n", "", ""},
        {"bare LF and stray CR", "From: a\rb\nSubject: c\x01" "d\n", "a b", "c d"},
        {"the body is not read", "Date: x\r\n\r\nFrom: body@x\r\n", "", ""},
        {"a header without name", ": x\r\nSubject: s\r\n", "", "s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fields = ParseHeaderBlock(c.block);
        ASSERT_TRUE(fields);
        EXPECT_EQ(fields->From, c.from);
        EXPECT_EQ(fields->Subject, c.subject);
        EXPECT_FALSE(fields->From.contains('\n') || fields->From.contains('\r'));
    }
}

TEST(Pop3Reply, AHeaderBlockAboveItsBoundIsRefused)
{
    const QByteArray filler = "X-Filler: " + QByteArray(100, 'x') + "\r\n";
    QByteArray block = "From: a@b\r\n";
    // Each filler is 112 bytes, so the loop ends at most 111 bytes below the bound. That block
    // must still pass, and one filler more must be over.
    while (block.size() + filler.size() <= MaxHeaderBlock)
        block += filler;
    EXPECT_TRUE(ParseHeaderBlock(block));
    block += filler;
    EXPECT_FALSE(ParseHeaderBlock(block));
}

TEST(Pop3Reply, AShownReplyIsOneBoundedLine)
{
    EXPECT_EQ(ShownReply("-ERR [AUTH] Authentication failed.\r\n"), "-ERR [AUTH] Authentication failed.");
    // CR and the escape byte each become a blank, so a reply can neither break the line nor send a
    // terminal sequence.
    EXPECT_EQ(ShownReply("-ERR a\rb\x1b[31m"), "-ERR a b [31m");
    EXPECT_EQ(ShownReply(QByteArray(500, 'x')).size(), MaxShown);
}

/*
 * Checks the text forms an eNote takes on its way: escaping, the link field with its time, the
 * request strings, the parsed reply, the stored file name, scrambling and the test for links that
 * may open. Most tests run a table of rows, and SCOPED_TRACE names the failing one. Expected
 * values with bytes above 0x7F are built through Bytes.
 */
#include "notes/enoteformat.h"

#include "printers.h"

#include "ansi.h"

#include <gtest/gtest.h>

using namespace hubdesk;

namespace {

// A text of code page 1252 bytes.
QString Bytes(const QByteArray& bytes)
{
    // Converting such a literal straight to QString would read it as UTF-8, where a lone byte like
    // 0xB6 is not valid.
    return orvik::Ansi::decode(bytes);
}

// Month, day and hour have one digit in the 12-hour form while minutes and seconds need a leading
// zero, so the expected strings show which parts are padded: 15:04:05 becomes 3:04:05 PM.
const QDateTime Sent(QDate(2026, 3, 7), QTime(15, 4, 5));

} // namespace

TEST(ENoteFormat, EscapesOnBothRoads)
{
    struct Case {
        const char* typed;
        QByteArray peerRoad;  // after EscapeENoteText
        QByteArray hostRoad;  // and NotesHostText
    };
    // Quotes, apostrophes and line breaks each become one byte on both roads, and CR LF counts as
    // a single break. Only the host road also replaces '&', which would otherwise split the
    // request. Percent and plus signs pass unchanged here.
    const Case cases[] = {
        {"say \"hi\"", "say \xBFhi\xBF", "say \xBFhi\xBF"},
        {"it's", "it\xEEs", "it\xEEs"},
        {"one\r\ntwo", "one\xB7two", "one\xB7two"},
        {"one\ntwo\n", "one\xB7two\xB7", "one\xB7two\xB7"},
        {"Tom & Jerry", "Tom & Jerry", "Tom \xEF Jerry"},
        {"50%41 + 1", "50%41 + 1", "50%41 + 1"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString escaped = EscapeENoteText(QString::fromLatin1(c.typed));
        EXPECT_EQ(escaped, Bytes(c.peerRoad));
        EXPECT_EQ(NotesHostText(escaped), Bytes(c.hostRoad));
        // What the fetch gives back is the peer road's form.
        EXPECT_EQ(FromNotesHostText(NotesHostText(escaped)), escaped);
    }
    // The pop-up shows the escapes undone, a line break as this platform's.
    EXPECT_EQ(UnescapeENoteText(Bytes("say \xBFhi\xBF\xB7it\xEEs")), "say \"hi\"\nit's");
}

TEST(ENoteFormat, LinkFieldCarriesTheSendersUsTime)
{
    const QString field = NoteLinkField("http://example.org/?a=1&b=2", Sent);
    EXPECT_EQ(field, Bytes("http://example.org/?a=1&b=2\xB6") + "3/7/2026 3:04:05 PM");
    EXPECT_EQ(LinkOfField(field), "http://example.org/?a=1&b=2");
    EXPECT_EQ(TimeOfField(field), "3/7/2026 3:04:05 PM");
    // A note without a link still carries the mark "x" in front of its time.
    EXPECT_EQ(NoteLinkField(NoLink, Sent), Bytes("x\xB6") + "3/7/2026 3:04:05 PM");
    // Without the 0xB6 separator the whole field is the link and the time is empty.
    EXPECT_EQ(LinkOfField("plain"), "plain");
    EXPECT_EQ(TimeOfField("plain"), "");
}

TEST(ENoteFormat, NotesHostRequestKeepsEveryValueWhole)
{
    const QString link = NoteLinkField("http://example.org/?a=1&b=2", Sent);
    const QString text = NotesHostText(EscapeENoteText("A&B 50%41"));
    // The message's '&' has already become 0xEF, while the link's '&' is sent as %26. The typed
    // "%41" goes out as "%2541"; left alone, the receiver would decode it to "A". The blanks
    // around the name are trimmed.
    EXPECT_EQ(NoteInRequest(" ann ", "bob", text, link),
              QStringLiteral("/notein.asp?to=ann&From=bob&message=A") + QChar(0xEF)
                  + QStringLiteral("B 50%2541&Link=http://example.org/?a=1%26b=2") + QChar(0xB6)
                  + QStringLiteral("3/7/2026 3:04:05 PM"));
    EXPECT_EQ(GetNotesRequest(" ann ", "12-34-"), "/getnotes.asp?UserID=ann&Password=12-34-");
}

TEST(ENoteFormat, GetNotesReply)
{
    struct Case {
        const char* name;
        QByteArray reply;
        QList<FetchedNote> notes;
    };
    const QString link = Bytes("http://a.example/?x=1\xB6") + "3/7/2026 3:04:05 PM";
    // The last line of a reply is dropped whatever it holds, so a single note line gives no note.
    // Some literals are split in two because a hex escape would swallow a following digit or a
    // letter from A to F.
    const Case cases[] = {
        {"only the closing line", "end\r\n", {}},
        {"nothing", "", {}},
        {"one note line alone is the closing line", "ann\xB6hi\xB6x\xB6t\r\n", {}},
        {"three lines store two",
         "ann\xB6hi\xB6http://a.example/?x=1\xB6" "3/7/2026 3:04:05 PM\r\ncarl\xB6" "A\xEF" "B\xB6x\xB6t\r\nend\r\n",
         {{"ann", "hi", link}, {"carl", "A&B", Bytes("x\xB6t")}}},
        {"a line without 0xB6 has no sender", "no marks here\r\nann\xB6hi\xB6x\xB6t\r\nend", {{"ann", "hi", Bytes("x\xB6t")}}},
        {"blank from is skipped", "  \xB6hi\xB6x\xB6t\r\nend\r\n", {}},
        {"values are trimmed", " ann \xB6  hi  \xB6 x\xB6t \nend\n", {{"ann", "hi", Bytes("x\xB6t")}}},
        {"one mark: the rest is the message", "ann\xB6just text\r\nend\r\n", {{"ann", "just text", ""}}},
        {"lone CR ends a line too", "ann\xB6" "a\xB6x\xB6t\rend", {{"ann", "a", Bytes("x\xB6t")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseGetNotesReply(c.reply), c.notes);
    }
}

TEST(ENoteFormat, StoredFileNameKeepsOnlyDigitsAfterTheSender)
{
    struct Case {
        QDateTime now;
        int random;
        const char* name;
    };
    // The first row joins 3, 7, 2026, 3, 04, 05 and the random 42 into 3720263040542; slashes,
    // colons, blanks and PM are gone. Midnight appears as 12 in the second row.
    const Case cases[] = {
        {Sent, 42, "ann_3720263040542.txt"},
        {QDateTime(QDate(2026, 12, 31), QTime(0, 0, 0)), 0, "ann_123120261200000.txt"},
        {QDateTime(QDate(2026, 1, 2), QTime(9, 8, 7)), 999, "ann_12202690807999.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoteFileName("ann", c.now, c.random), QString::fromLatin1(c.name));
    }
}

TEST(ENoteFormat, ScrambleShiftsEachCodePageByte)
{
    struct Case {
        const char* name;
        QString plain;
        QString scrambled;
    };
    // Scrambling lowers each byte by one and puts '#' in front: H, 72, becomes G, 71. Byte 0 has
    // nothing below it and wraps to 255.
    const Case cases[] = {
        {"Hello", "Hello", "#Gdkkn"},
        {"empty", "", "#"},
        {"byte 0 wraps to 255", Bytes(QByteArray("a\0", 2)), "#" + Bytes("`\xFF")},
        {"byte 255 wraps to 0 on the way back", Bytes("\xFF"), "#" + Bytes("\xFE")},
        {"euro is byte 0x80", QStringLiteral("\u20AC"), "#" + Bytes("\x7F")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScrambleNoteText(c.plain), c.scrambled);
        // The same function restores the text, since the leading '#' tells it which way to go.
        EXPECT_EQ(ScrambleNoteText(c.scrambled), c.plain);
    }
    EXPECT_EQ(ScrambleNoteText("#"), "");
    // Raising 255 gives 0.
    EXPECT_EQ(ScrambleNoteText("#" + Bytes("\xFF")), Bytes(QByteArray("\0", 1)));
    const QString hello = ScrambleNoteText("Hello");
    // An assertion that stops the test, because the indexing below needs all six characters.
    ASSERT_EQ(hello.size(), 6);
    EXPECT_EQ(QList<int>({hello[0].unicode(), hello[1].unicode(), hello[2].unicode(), hello[3].unicode(),
                          hello[4].unicode(), hello[5].unicode()}),
              QList<int>({35, 71, 100, 107, 107, 110}));
}

TEST(ENoteFormat, OnlyWebLinksWithoutCredentialsOpen)
{
    struct Case {
        const char* link;
        bool opens;
    };
    // Letter case of the scheme does not matter. A web address is refused when it carries a user
    // name or has no host, and "x" is the mark for no link.
    const Case cases[] = {
        {"http://example.org/page?a=1&b=2", true},
        {"https://example.org", true},
        {"HTTP://EXAMPLE.ORG/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/", false},
        {"http://user:pw@example.org/", false},
        {"http://", false},
        {"x", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(IsOpenableNoteLink(QString::fromLatin1(c.link)), c.opens);
    }
}

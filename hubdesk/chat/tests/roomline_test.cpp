/*
 * Checks the text helpers of the chat-room client without a socket or a window. Received server
 * lines are split into their parts, names are stripped and compared, outgoing text is cut into
 * PRIVMSG lines that fit the line limit, and room links are read from a menu catalogue. Most tests
 * walk a table of inputs and print the row's name or input on failure. One test reads shipped
 * content from the source tree, so it depends on those files as well as on the code.
 */
#include "chat/roomline.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

using namespace hubdesk;

namespace {

struct ParseCase {
    const char* name;
    // The raw line as received, without its line break.
    QByteArray line;
    QByteArray prefix;
    // The prefix up to "!" or "@": "bob!~b@h" and "bob@h" both give "bob". A server prefix such as
    // "irc.test" has neither and comes out whole.
    QByteArray nick;
    QByteArray command;
    // Holds the trailing parameter too, as the last element and without its ":".
    QList<QByteArray> params;
    // True if a ":" introduced the last parameter. "JOIN :#lobby" and "JOIN #lobby" give the same
    // params and differ only here.
    bool trailing;
};

class ParseRoomLineTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseRoomLineTable, SplitsIntoItsParts)
{
    const ParseCase& c = GetParam();
    const RoomLine line = ParseRoomLine(c.line);
    EXPECT_EQ(line.prefix, c.prefix);
    EXPECT_EQ(line.nick, c.nick);
    EXPECT_EQ(line.command, c.command);
    EXPECT_EQ(line.params, c.params);
    EXPECT_EQ(line.hasTrailing, c.trailing);
    // The two shortcuts take the raw line and must agree with the full parse on every row.
    EXPECT_EQ(LinePrefix(c.line), c.prefix);
    // The last parameter counts even without a ":", so "JOIN #lobby" gives "#lobby". A line with
    // no parameters, such as ":lonely", gives an empty text.
    EXPECT_EQ(LineTrailing(c.line), c.params.isEmpty() ? QByteArray() : c.params.last());
}

// A lone ":" still yields a parameter, as in PartEmptyReason, whose params are "#lobby" and "".
// Runs of blanks between parameters collapse, while the trailing text keeps its own: in
// ExtraBlanks "welcome  here " retains both the double blank and the final one.
const ParseCase kCases[] = {
    {"EndOfMotd", ":irc.test 376 ann :End of MOTD command", "irc.test", "irc.test", "376",
     {"ann", "End of MOTD command"}, true},
    {"NoMotd", ":irc.test 422 ann :MOTD file is missing", "irc.test", "irc.test", "422",
     {"ann", "MOTD file is missing"}, true},
    {"Names", ":irc.test 353 ann = #lobby :bob @ann", "irc.test", "irc.test", "353",
     {"ann", "=", "#lobby", "bob @ann"}, true},
    {"NickInUse", ":irc.test 433 * orvik_user :Nickname already in use", "irc.test", "irc.test", "433",
     {"*", "orvik_user", "Nickname already in use"}, true},
    {"RoomMessage", ":bob!~b@10.0.0.2 PRIVMSG #lobby :hello, all of you", "bob!~b@10.0.0.2", "bob",
     "PRIVMSG", {"#lobby", "hello, all of you"}, true},
    {"PrivateMessage", ":bob!~b@h PRIVMSG ann :just you", "bob!~b@h", "bob", "PRIVMSG", {"ann", "just you"}, true},
    {"OneWordWithoutColon", ":bob!~b@h PRIVMSG #lobby hi", "bob!~b@h", "bob", "PRIVMSG", {"#lobby", "hi"}, false},
    {"Action", ":bob!~b@h PRIVMSG #lobby :\x01" "ACTION waves\x01", "bob!~b@h", "bob", "PRIVMSG",
     {"#lobby", "\x01" "ACTION waves\x01"}, true},
    {"JoinWithColon", ":ann!~a@h JOIN :#lobby", "ann!~a@h", "ann", "JOIN", {"#lobby"}, true},
    {"JoinWithoutColon", ":ann!~a@h JOIN #lobby", "ann!~a@h", "ann", "JOIN", {"#lobby"}, false},
    {"PartEmptyReason", ":bob!~b@h PART #lobby :", "bob!~b@h", "bob", "PART", {"#lobby", ""}, true},
    {"Quit", ":bob!~b@h QUIT :\"bye\"", "bob!~b@h", "bob", "QUIT", {"\"bye\""}, true},
    {"Kick", ":op!~o@h KICK #lobby bob :go away", "op!~o@h", "op", "KICK", {"#lobby", "bob", "go away"}, true},
    {"KickWithoutReason", ":op!~o@h KICK #lobby bob", "op!~o@h", "op", "KICK", {"#lobby", "bob"}, false},
    {"Ping", "PING :irc.test", "", "", "PING", {"irc.test"}, true},
    {"Error", "ERROR :Closing connection", "", "", "ERROR", {"Closing connection"}, true},
    // The host holds colons (IPv6): the text is still the trailing parameter.
    {"HostWithColons", ":bob!~b@2001:db8::1 PRIVMSG #lobby :a: b", "bob!~b@2001:db8::1", "bob", "PRIVMSG",
     {"#lobby", "a: b"}, true},
    // Numerics and words in the nickname are a nickname, not a command.
    {"NickLikeANumeric", ":x433!~x@h PRIVMSG #lobby :KICK 376", "x433!~x@h", "x433", "PRIVMSG",
     {"#lobby", "KICK 376"}, true},
    {"NickWithoutUser", ":bob@h NOTICE ann :hi", "bob@h", "bob", "NOTICE", {"ann", "hi"}, true},
    {"ExtraBlanks", ":s  001   ann  :welcome  here ", "s", "s", "001", {"ann", "welcome  here "}, true},
    {"Empty", "", "", "", "", {}, false},
    {"PrefixOnly", ":lonely", "lonely", "lonely", "", {}, false},
    {"BytesAbove7F", ":b\xef!~b@h PRIVMSG #lobby :\xef\xff", "b\xef!~b@h", "b\xef", "PRIVMSG",
     {"#lobby", "\xef\xff"}, true},
};

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Lines, ParseRoomLineTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RoomNames, CompareWithoutCaseAndDropModePrefixes)
{
    EXPECT_TRUE(SameRoomName("#Lobby", "#lobby"));
    // Neither a common beginning nor, in the next check, a common ending is enough: the whole
    // names must match.
    EXPECT_FALSE(SameRoomName("#lobby2", "#lobby"));
    EXPECT_FALSE(SameRoomName("ann", "x-ann"));
    // A whole run of leading mode signs goes, so "~&@%+op" becomes "op". An "@" further in belongs
    // to the name, and "a@b" stays as it is.
    const std::pair<QByteArray, QByteArray> bare[] = {
        {"@ann", "ann"}, {"+bob", "bob"}, {"~&@%+op", "op"}, {"plain", "plain"}, {"", ""}, {"a@b", "a@b"}};
    for (const auto& [entry, nick] : bare)
        EXPECT_EQ(BareNick(entry), nick) << entry.constData();
}

TEST(RoomOutput, LineBreaksAndNulBecomeBlanks)
{
    // The explicit length 6 carries the text past its NUL. Each byte is replaced by one blank, so
    // "\r\n" leaves two. A break left in would end the IRC line there and make the rest a line of
    // its own.
    EXPECT_EQ(OneLine(QByteArray("a\r\nb\0c", 6)), QByteArray("a  b c"));
    EXPECT_EQ(PrivmsgLines("#lobby", "one\r\ntwo"), QList<QByteArray>{"PRIVMSG #lobby :one  two"});
    // Empty text gives no line at all, not a PRIVMSG with an empty text.
    EXPECT_TRUE(PrivmsgLines("#lobby", "").isEmpty());
    // A single word keeps its ":", so a text beginning with ":" stays whole.
    EXPECT_EQ(PrivmsgLines("bob", ":)"), QList<QByteArray>{"PRIVMSG bob ::)"});
}

TEST(RoomOutput, LongTextsSplitWithinTheLimitAndJoinBackWhole)
{
    struct Case {
        const char* name;
        QByteArray text;
    };
    QByteArray words;
    while (words.size() < 1500)
        words += "word" + QByteArray::number(words.size()) + ", ";
    // The sizes work out from the limit: 512 less 2 for CR LF, 16 for "PRIVMSG #lobby :" and 100
    // for the source that the server puts in front leaves 394 bytes of text. So 394 fit one line
    // and 395 need two.
    const Case cases[] = {
        {"blanks", words},
        {"no blank at all", QByteArray(1200, 'x')},
        {"exactly one line", QByteArray(512 - 2 - 16 - 100, 'y')},
        {"one byte more", QByteArray(512 - 2 - 16 - 100 + 1, 'y')},
        {"blank first", " " + QByteArray(600, 'z')},
    };
    for (const Case& c : cases) {
        const QList<QByteArray> lines = PrivmsgLines("#lobby", c.text);
        QByteArray joined;
        for (const QByteArray& line : lines) {
            ASSERT_TRUE(line.startsWith("PRIVMSG #lobby :")) << c.name;
            // The relay with a 100-byte source still fits one line.
            EXPECT_LE(line.size() + 2 + 100, RoomLineLimit) << c.name;
            // Each piece must carry text beyond the 16-byte head. In "blank first" the sole blank
            // is at position 0, and a cut before it would give an empty piece.
            EXPECT_GT(line.size(), 16) << c.name;
            joined += line.mid(16);
        }
        // The pieces join back byte for byte, so a cut may not swallow or trim the blank it falls
        // on.
        EXPECT_EQ(joined, c.text) << c.name;
    }
    EXPECT_EQ(PrivmsgLines("#lobby", QByteArray(512 - 2 - 16 - 100, 'y')).size(), 1);
    EXPECT_EQ(PrivmsgLines("#lobby", QByteArray(512 - 2 - 16 - 100 + 1, 'y')).size(), 2);
    // Cut before a blank: the second piece begins with it.
    const QList<QByteArray> cut = PrivmsgLines("#lobby", words);
    ASSERT_GE(cut.size(), 2);
    EXPECT_TRUE(cut.at(1).mid(16).startsWith(' '));
}

} // namespace

namespace {

TEST(RoomMenu, ListsTheCataloguesRoomLinksAtAnyDepthInFileOrder)
{
    // Two links qualify. Tag and attribute names and the "orvik:chatroom?" start match in any
    // case, titles are trimmed, and hrefs keep their spelling. Passed over are an href that is no
    // room link, a link in a menu's title, an item without href, an unclosed quote, loose text,
    // and a web address with the room link in its middle.
    const QByteArray inf = "<menu title=\"Games\">\r\n"
                           "  <item title=\"Chess\" href=\"chess\">\r\n"
                           "  <menu title=\"Rooms\">\r\n"
                           "    <ITEM Title=\" Chess Corner \" HREF=\"orvik:chatroom?name=Chess&defaultRoom=chess\">\r\n"
                           "  </menu>\r\n"
                           "</menu>\r\n"
                           "<item title=\"Lobby & more\" href=\"ORVIK:CHATROOM?name=Lobby\">\n"
                           "<menu title=\"orvik:chatroom?name=NotAnItem\">\n"
                           "<item title=\"no href\">\n"
                           "<item title=\"Unclosed\" href=\"orvik:chatroom?name=x>\n"
                           "text orvik:chatroom?name=stray\n"
                           "<item title=\"Web\" href=\"http://x/?orvik:chatroom?\">\n";
    const QList<RoomMenuEntry> expected = {
        {"Chess Corner", "orvik:chatroom?name=Chess&defaultRoom=chess"},
        {"Lobby & more", "ORVIK:CHATROOM?name=Lobby"},
    };
    EXPECT_EQ(RoomMenuEntries(inf), expected);
    EXPECT_TRUE(RoomMenuEntries("").isEmpty());
}

// The stand-in content's catalogue once held its rooms only as searches, and every room window's
// Rooms menu was empty: it lists the rooms of the on-site page.
TEST(RoomMenu, TheShippedCatalogueListsTheOnsiteRooms)
{
    const auto read = [](const char* relative) {
        QFile file(QStringLiteral(ORVIK_TEST_SOURCE_DIR "/assets/content/") + QLatin1String(relative));
        // EXPECT is used because ASSERT can't return from a lambda that yields a value. After a
        // failed open the data is empty, and the emptiness check below stops the test.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative;
        return file.readAll();
    };
    QStringList onsite;
    const QRegularExpression link(QStringLiteral("href=\"(orvik:chatroom\\?[^\"]*)\""));
    for (auto m = link.globalMatch(QString::fromLatin1(read("onsite/index.htm"))); m.hasNext();)
        onsite.append(m.next().captured(1));
    // Without this, two empty lists would compare equal and the test would pass with nothing read.
    ASSERT_FALSE(onsite.isEmpty());

    QStringList listed;
    for (const RoomMenuEntry& entry : RoomMenuEntries(read("images/orvik/channels.inf"))) {
        EXPECT_FALSE(entry.title.isEmpty()) << entry.href.constData();
        listed.append(QString::fromLatin1(entry.href));
    }
    // The lists must match in order and in number, so a room added to one file has to be added to
    // the other at the same place.
    EXPECT_EQ(listed, onsite);
}

TEST(RoomMenu, ReadsAnAttributeBetweenItsQuotes)
{
    struct Case {
        QByteArray line;
        QByteArray name;
        QByteArray value;
    };
    // A missing attribute and one whose quote never closes both read as empty. The name must match
    // whole: "xhref" is not taken for "href".
    const Case cases[] = {
        {"<item title=\"A\" href=\"b\">", "href", "b"},
        {"<item TITLE=\"  spaced  \">", "title", "spaced"},
        {"<item title=\"A\">", "href", ""},
        {"<item href=\"open", "href", ""},
        {"<item xhref=\"no\" href=\"yes\">", "href", "yes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TagAttribute(c.line, c.name), c.value) << c.line.constData();
}

} // namespace

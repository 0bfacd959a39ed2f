/*
 * Pins down the byte format of the lines peers exchange and the decisions taken on them. A builder
 * puts the marker byte in front and quotes fields, and SplitPeerLine drops that byte and gives
 * back command, sender, a and b. DecidePeerLine then says whether a received line is ignored,
 * dispatched or ends the connection. Note and chat texts are escaped before building and unescaped
 * after splitting, because a quote inside a field would end it. Most tests are tables of input and
 * expected bytes, so a change in the format shows as a changed row.
 */
#include "peerline.h"
#include "printers.h"

#include <gtest/gtest.h>

using namespace hubdesk;

namespace {

// A command line: the marker byte in front of the text.
QByteArray L(const QByteArray& rest)
{
    return QByteArray(1, PeerLineMarker) + rest;
}

// The expected fields are given in the order command, sender, a, b.
struct SplitCase {
    const char* what;
    QByteArray line; // without the marker
    PeerFields expected;
};

// GoogleTest finds this function through the argument's type; without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.what; }

class PeerLineSplit : public ::testing::TestWithParam<SplitCase> {};

// The fields are compared one by one so that a failure names the one that differs.
TEST_P(PeerLineSplit, GivesTheFourFields)
{
    const SplitCase& c = GetParam();
    const PeerFields got = SplitPeerLine(L(c.line));
    EXPECT_EQ(got.command, c.expected.command);
    EXPECT_EQ(got.sender, c.expected.sender);
    EXPECT_EQ(got.a, c.expected.a);
    EXPECT_EQ(got.b, c.expected.b);
}

// The rows also fix the results for malformed lines, which peers may send. An unquoted field ends
// at its first comma: from C:\a,b.txt,"1030" field a gets C:\a, b gets b.txt and the port is lost.
// A field that opens with a quote runs to the next quote, so "x,y" keeps its comma. Fields the
// line does not reach come back empty.
INSTANTIATE_TEST_SUITE_P(Table, PeerLineSplit, ::testing::Values(
    SplitCase{"a comma inside a quoted field", R"(chat,ann,"bob","x,y")", {"chat", "ann", "bob", "x,y"}},
    SplitCase{"port line", R"(startsendfile,ann,C:\tmp\a.txt,"1030")",
              {"startsendfile", "ann", R"(C:\tmp\a.txt)", "1030"}},
    SplitCase{"port line path with a comma spills into b", R"(startsendfile,ann,C:\a,b.txt,"1030")",
              {"startsendfile", "ann", R"(C:\a)", "b.txt"}},
    SplitCase{"empty between quotes", R"(chat,ann,"bob","")", {"chat", "ann", "bob", ""}},
    SplitCase{"both fields empty", R"(decline,ann,"","")", {"decline", "ann", "", ""}},
    SplitCase{"line ends after the sender", "ping,ann", {"ping", "ann", "", ""}},
    SplitCase{"line ends after the sender's comma", "ping,ann,", {"ping", "ann", "", ""}},
    SplitCase{"command only", "ping", {"ping", "", "", ""}},
    SplitCase{"nothing after the marker", "", {"", "", "", ""}},
    // A double quote ends the field; the rest spills into b, which then starts at position 2
    // of what is left, taking the stray quote with it.
    SplitCase{"double quote inside a", R"(note,ann,"x"y","b")", {"note", "ann", "x", "\""}},
    SplitCase{"commas at the ends of fields are lost", R"(chat,ann,",x,",",y,")", {"chat", "ann", "x", "y"}},
    SplitCase{"doubled commas collapse", R"(chat,,ann,,"a",,"b")", {"chat", "ann", "a", "b"}},
    SplitCase{"unterminated quote loses its last character", R"(chat,ann,"a","bcd)", {"chat", "ann", "a", "bc"}},
    SplitCase{"a quote after a blank: the field starts at position 2", R"(chat,ann, "a","b")",
              {"chat", "ann", "\"a", "b"}},
    SplitCase{"unquoted a in a command line", R"(chat,ann,plain,"b")", {"chat", "ann", "plain", "b"}},
    SplitCase{"a lone quote is a plain field", R"(chat,ann,")", {"chat", "ann", "\"", ""}},
    SplitCase{"text after the closing quote of b is dropped", R"(chat,ann,"a","b"xyz)", {"chat", "ann", "a", "b"}},
    SplitCase{"sender keeps its blanks", R"(chat, ann ,"a","b")", {"chat", " ann ", "a", "b"}},
    SplitCase{"bytes above 0x7F and CR pass", "note,ann,\"\xE9\xB6" "1\",\"a\xB7\rb\"",
              {"note", "ann", "\xE9\xB6" "1", "a\xB7\rb"}},
    SplitCase{"unquoted b", "away,ann,\"a@x\",gone", {"away", "ann", "a@x", "gone"}}));

// The splitter does not check the marker: it removes an "X" just as readily. Whether a line is a
// command line has to be settled separately, by its first byte.
TEST(PeerLineSplit, DropsTheFirstByteWhateverItIs)
{
    EXPECT_EQ(SplitPeerLine("Xping,ann").command, QByteArray("ping"));
    EXPECT_EQ(SplitPeerLine(QByteArray()), PeerFields{});
}

TEST(PeerLineBuild, CommandLineAndPortLineBytes)
{
    EXPECT_EQ(BuildPeerLine(QByteArray("chat"), "ann", "bob", "x,y"), L(R"(chat,ann,"bob","x,y")"));
    EXPECT_EQ(BuildPeerLine(QByteArray("decline"), "ann", "", ""), L(R"(decline,ann,"","")"));
    // The path of a port line goes out without quotes, unlike field a of a command line, which is
    // why a comma in a path cannot survive the split.
    EXPECT_EQ(BuildPortLine(QByteArray("ann"), R"(C:\tmp\a.txt)", "1030"),
              L(R"(startsendfile,ann,C:\tmp\a.txt,"1030")"));
    // The answers to a hello are a single byte, with no marker and no fields.
    EXPECT_EQ(OneByteAnswer(HelloAccepted), QByteArray("\xFC"));
    EXPECT_EQ(OneByteAnswer(HelloRefusedUnknown), QByteArray("\xFD"));
    EXPECT_EQ(OneByteAnswer(HelloRefused), QByteArray("\xFE"));
}

// The QString overloads turn each of these characters into one byte: the euro sign becomes 0x80
// and "é" becomes 0xE9. UTF-8 would need three bytes and two.
TEST(PeerLineBuild, TextCrossesAsCodePage1252)
{
    EXPECT_EQ(BuildPeerLine(QStringLiteral("note"), QStringLiteral("ann"), QStringLiteral("\u20AC"),
                            QStringLiteral("caf\u00E9")),
              L("note,ann,\"\x80\",\"caf\xE9\""));
    EXPECT_EQ(BuildPortLine(QStringLiteral("ann"), QStringLiteral("/tmp/\u00E9.txt"), QStringLiteral("1030")),
              L("startsendfile,ann,/tmp/\xE9.txt,\"1030\""));
}

TEST(PeerLineBuild, ALineFeedNeverSplitsTheLine)
{
    const QByteArray line = BuildPeerLine(QByteArray("plugin.msg"), "ann", "key", "one\ntwo\r\n\xFB" "x");
    EXPECT_FALSE(line.contains('\n'));
    // Line feeds are dropped and carriage returns kept: "one", LF, "two" becomes "onetwo", and the
    // CR LF after it becomes a lone CR.
    EXPECT_EQ(line, L("plugin.msg,ann,\"key\",\"one" "two\r\xFB" "x\""));
    EXPECT_FALSE(BuildPortLine(QByteArray("ann"), "a\nb", "1").contains('\n'));
}

// The round trip holds for fields without quotes and line feeds; commas, braces, backslashes and
// high bytes pass unchanged.
TEST(PeerLineBuild, WellFormedFieldsSplitBack)
{
    // The literal is broken after \xB6 because a hex escape takes in every hex digit that follows,
    // so the 12 of the date would become part of it.
    const PeerFields cases[] = {
        {"chat", "ann", "bob", "{\\rtf1 x, y}"},
        {"note", "ann", "x\xB6" "12/05/2024 10:00", "it\xEEs \xBFok\xBF\xB7next"},
        {"plugin.msg", "bob", "{927971f5-1}", "<plugintable>nil 1.0"},
        {"ping", "ann", "ann@x.org", ""},
    };
    for (const PeerFields& f : cases)
        EXPECT_EQ(SplitPeerLine(BuildPeerLine(f.command, f.sender, f.a, f.b)), f) << f.command.constData();
    EXPECT_EQ(SplitPeerLine(BuildPortLine(QByteArray("ann"), "/home/ann/a.txt", "40001")),
              (PeerFields{"startsendfile", "ann", "/home/ann/a.txt", "40001"}));
}

TEST(PeerCommandWords, EveryWordMapsBothWaysAndExactly)
{
    // A new command word needs an entry here, or neither direction of its mapping is checked.
    const char* words[] = {PeerWord::Inf, PeerWord::Ping, PeerWord::Away, PeerWord::NotAway,
                           PeerWord::BlockMe, PeerWord::Decline, PeerWord::Note, PeerWord::Chat,
                           PeerWord::ConferenceOpen, PeerWord::Conference, PeerWord::ConferenceHost,
                           PeerWord::ChatClose, PeerWord::ConferenceLeave, PeerWord::ConferenceClose,
                           PeerWord::PluginMsg, PeerWord::PluginClose, PeerWord::PluginStart,
                           PeerWord::PluginAccept, PeerWord::PluginReject, PeerWord::PluginRunning,
                           PeerWord::PluginInvalid, PeerWord::GetPluginTable, PeerWord::RequestToSendFile,
                           PeerWord::StartSendFile, PeerWord::Rejected};
    QList<PeerCommand> seen;
    for (const char* word : words) {
        const PeerCommand command = PeerCommandFromWord(word);
        EXPECT_NE(command, PeerCommand::Unknown) << word;
        // Catches two words that map to the same command, which could not both be turned back into
        // their own word.
        EXPECT_FALSE(seen.contains(command)) << word;
        seen.append(command);
        EXPECT_EQ(PeerCommandWord(command), QByteArray(word));
    }
    // Matching is exact: another case, a blank at either end, a mere beginning such as "plugin" or
    // a trailing CR gives Unknown.
    for (const char* other : {"Ping", "PING", "ping ", " ping", "", "plugin", "chat2", "inf\r"})
        EXPECT_EQ(PeerCommandFromWord(other), PeerCommand::Unknown) << other;
    EXPECT_TRUE(PeerCommandWord(PeerCommand::Unknown).isEmpty());
}

TEST(PeerLineKind, ByTheFirstByte)
{
    EXPECT_EQ(ClassifyPeerLine({}), PeerLineKind::Empty);
    EXPECT_EQ(ClassifyPeerLine(L("ping,ann")), PeerLineKind::Command);
    EXPECT_EQ(ClassifyPeerLine("\xFC"), PeerLineKind::Accepted);
    // What follows the answer byte does not change the kind.
    EXPECT_EQ(ClassifyPeerLine("\xFC trailing"), PeerLineKind::Accepted);
    EXPECT_EQ(ClassifyPeerLine("\xFD"), PeerLineKind::RefusedUnknown);
    EXPECT_EQ(ClassifyPeerLine("\xFE"), PeerLineKind::Refused);
    EXPECT_EQ(ClassifyPeerLine("ping,ann"), PeerLineKind::Other);
    // A single zero byte is a line of length one, so it counts as Other and not as Empty.
    EXPECT_EQ(ClassifyPeerLine(QByteArray(1, '\0')), PeerLineKind::Other);
}

// A line without the marker is ignored and its command stays Unknown, even if its text reads
// "inf". With the marker, a missing sender closes the connection, whether or not the word is
// known. A sender of blanks, tabs, CR or the control byte 0x01 counts as missing, but the byte
// 0xA0 does not. An unknown word with a sender is still dispatched.
TEST(PeerLineDecision, IgnoresCloseOrDispatch)
{
    struct Case {
        QByteArray line;
        PeerAction action;
        PeerCommand command;
    } cases[] = {
        {{}, PeerAction::Ignore, PeerCommand::Unknown},
        {"\xFC", PeerAction::Ignore, PeerCommand::Unknown},
        {R"(inf,ann,"a@x","bob")", PeerAction::Ignore, PeerCommand::Unknown},
        {L(R"(inf,ann,"a@x","bob")"), PeerAction::Dispatch, PeerCommand::Inf},
        {L("Ping,ann"), PeerAction::Dispatch, PeerCommand::Unknown},
        {L("ping"), PeerAction::CloseConnection, PeerCommand::Ping},
        {L("ping,"), PeerAction::CloseConnection, PeerCommand::Ping},
        {L("ping, \t\r\x01,\"a\""), PeerAction::CloseConnection, PeerCommand::Ping},
        {L("Ping"), PeerAction::CloseConnection, PeerCommand::Unknown},
        {L("ping,\xA0"), PeerAction::Dispatch, PeerCommand::Ping},
        {L(R"(startsendfile,ann,C:\a.txt,"1030")"), PeerAction::Dispatch, PeerCommand::StartSendFile},
    };
    for (const Case& c : cases) {
        const PeerDecision d = DecidePeerLine(c.line);
        EXPECT_EQ(d.action, c.action) << c.line.toHex().constData();
        EXPECT_EQ(d.command, c.command) << c.line.toHex().constData();
        // For an ignored line the test leaves the contents of the fields open.
        if (d.action != PeerAction::Ignore) {
            EXPECT_EQ(d.fields, SplitPeerLine(c.line));
        }
    }
    // The sender's name arrives as single bytes and is decoded to text here: 0xF6 becomes "ö".
    EXPECT_EQ(PeerSenderName(SplitPeerLine(L("ping,J\xF6rg"))), QStringLiteral("J\u00F6rg"));
}

// The first check that applies decides: wrong callee, then the name "unknown", then blocked. So a
// blocked "UNKNOWN" calling "bob" gets HelloRefusedUnknown, while "unknown" calling "carl" gets
// HelloRefused. Both names are compared without case, and an empty callee counts as a wrong one.
TEST(HelloAnswer, Precedence)
{
    struct Case {
        const char* sender;
        const char* called;
        bool blocked;
        char answer;
    } cases[] = {
        {"ann", "bob", false, HelloAccepted},
        {"ann", "BOB", false, HelloAccepted},
        {"ann", "carl", false, HelloRefused},     // wrong callee, not blocked
        {"Unknown", "bob", false, HelloRefusedUnknown},
        {"UNKNOWN", "bob", true, HelloRefusedUnknown}, // "unknown" before blocked
        {"unknown", "carl", false, HelloRefused}, // wrong callee before "unknown"
        {"ann", "bob", true, HelloRefused},
        {"ann", "", false, HelloRefused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HelloAnswer(c.sender, c.called, QStringLiteral("bob"), c.blocked), c.answer)
            << c.sender << " -> " << c.called;
}

// A double quote becomes 0xBF, an apostrophe 0xEE and a line break 0xB7. A CR takes a directly
// following LF with it, so CR LF is one break, while LF CR is two.
TEST(NoteEscapes, Table)
{
    struct Case {
        QByteArray text;
        QByteArray sent;
    } cases[] = {
        {"say \"hi\"", "say \xBFhi\xBF"},
        {"it's", "it\xEEs"},
        {"one\r\ntwo", "one\xB7two"},
        {"one\r\n\r\ntwo", "one\xB7\xB7two"},
        {"one\rtwo", "one\xB7two"},
        {"one\ntwo", "one\xB7two"},      // a lone LF is a line break as well
        {"end\r", "end\xB7"},            // nothing after the CR to drop
        {"end\r\n", "end\xB7"},
        {"a\n\rb", "a\xB7\xB7" "b"},
        {"plain, text & more", "plain, text & more"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeNoteText(c.text), c.sent) << c.text.constData();
        // Neither character may reach the builder: a quote would end the field early, and a line
        // feed would be dropped and its break lost.
        EXPECT_FALSE(c.sent.contains('"') || c.sent.contains('\n'));
    }
    EXPECT_EQ(UnescapeNoteText("say \xBFhi\xBF, it\xEEs\xB7next"), QByteArray("say \"hi\", it's\rnext"));
    // The escaped form does not record which kind of line break it replaced, so CR LF comes back
    // as a lone CR.
    EXPECT_EQ(UnescapeNoteText(EscapeNoteText("a \"b\"\r\nc'd")), QByteArray("a \"b\"\rc'd"));
}

TEST(NoteEscapes, EscapedTextSurvivesTheSplit)
{
    // The text holds a quote, commas and a line break together. Unescaped, field b would end at
    // the quote in front of "no" and the rest would be dropped.
    const QByteArray text = "He said \"no, never\",\r\nthen left.";
    const PeerFields f = SplitPeerLine(BuildPeerLine(QByteArray("note"), "ann", "x\xB6now", EscapeNoteText(text)));
    EXPECT_EQ(UnescapeNoteText(f.b), QByteArray("He said \"no, never\",\rthen left."));
}

// Chat text marks a quote with 0xEF where notes use 0xBF, so a text must be unescaped by the
// function that matches its command.
TEST(ChatEscapes, QuoteBothWays)
{
    EXPECT_EQ(EscapeChatText(R"({\rtf1 {\fonttbl "Arial"} say "hi"})"),
              QByteArray("{\\rtf1 {\\fonttbl \xEF" "Arial\xEF} say \xEFhi\xEF}"));
    EXPECT_EQ(UnescapeChatText("\xEFhi\xEF"), QByteArray("\"hi\""));
    const QByteArray rtf = R"({\rtf1 "a", "b"})";
    const PeerFields f = SplitPeerLine(BuildPeerLine(QByteArray("chat"), "ann", "bob", EscapeChatText(rtf)));
    // This text has no line break and comes back byte for byte.
    EXPECT_EQ(UnescapeChatText(f.b), rtf);
}

} // namespace

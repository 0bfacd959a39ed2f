// The host's line rules from bytes alone: which command a line runs and what its arguments are.
#include "plugins/pluginline.h"

#include <gtest/gtest.h>

using namespace hubdesk;

namespace {
// Rows fill these fields by position, and four of the five share one type: reordering the members
// would still compile but swap the expectations without a word.
struct LineCase {
    const char* line;
    PluginCommand command;
    // The place of an argument depends on the command: "sendpluginmsg bob chess e2e4" puts the
    // buddy first and the key second, "getplugintable chess bob" the key first.
    const char* first;
    const char* second;
    // Holds the rest of the line where a command has three parts, so it may contain blanks: "two
    // words" keeps both of its inner ones.
    const char* third;
};
} // namespace

// Several rows hold the word of another command and must not run it: "undock", "getdockstate" and
// "sendnote bob dock" all contain "dock", and "unregister foo" contains "register ". A new command
// word needs checking against such overlaps.
TEST(PluginLine, CommandsAndArgumentsFromTheWorkingCopy)
{
    using C = PluginCommand;
    // An argument followed by another counts only once a blank ends it. In "sendpluginmsg bob x"
    // the blank after "bob" ends the first, but nothing ends "x", so the second stays empty.
    const LineCase cases[] = {
        // Capitals are lowered, arguments arrive lower-cased.
        {"REGISTER Foo", C::Register, "foo", "", ""},
        {"GetID", C::GetId, "", "", ""},
        {"SendPluginMsg Bob Chess e2E4", C::SendPluginMsg, "bob", "chess", "e2e4"},
        // A word without a trailing blank matches longer words.
        {"getidx", C::GetId, "", "", ""},
        {"dockleft", C::Dock, "", "", ""},
        {"undock", C::Undock, "", "", ""},
        {"getdockstate", C::GetDockState, "", "", ""},
        {"getversionplease", C::GetVersion, "", "", ""},
        // A word with its blank needs the blank.
        {"getaddress", C::None, "", "", ""},
        {"register", C::None, "", "", ""},
        {"getaddress  bob ", C::GetAddress, "bob", "", ""},
        // Two blanks give an empty argument.
        {"SendPluginMsg  bob x", C::SendPluginMsg, "", "bob", "x"},
        {"sendpluginmsg bob", C::SendPluginMsg, "", "", ""},
        {"sendpluginmsg bob x", C::SendPluginMsg, "bob", "", ""},
        {"sendpluginmsg bob x  two  words ", C::SendPluginMsg, "bob", "x", "two  words"},
        // The text of sendnote is the rest, untrimmed; its single word is no command.
        {"sendnote bob dock", C::SendNote, "bob", "dock", ""},
        {"sendnote bob  dock ", C::SendNote, "bob", " dock ", ""},
        {"opennote bob", C::OpenNote, "bob", "", ""},
        {"opennote bob  hello there ", C::OpenNote, "bob", "hello there", ""},
        {"opennote ", C::OpenNote, "", "", ""},
        {"geturl http://x/a /tmp/My File", C::GetUrl, "http://x/a", "/tmp/my file", ""},
        {"geturl http://x/a", C::GetUrl, "", "", ""},
        {"pluginstart bob  chess ", C::PluginStart, "bob", "chess", ""},
        {"sendfile bob /tmp/A b.txt", C::SendFile, "bob", "/tmp/a b.txt", ""},
        {"getplugintable chess Bob ", C::GetPluginTable, "chess", "bob ", ""},
        {"registerssl Ann PW r", C::RegisterSsl, "ann", "pw", "r"},
        {"register ", C::Register, "", "", ""},
        {"unregister foo", C::Unregister, "foo", "", ""},
        {"seteventsnotificationon x", C::SetEventsOn, "x", "", ""},
        {"seteventsnotificationoff x", C::SetEventsOff, "x", "", ""},
        {"createbuddy Carol", C::CreateBuddy, "carol", "", ""},
        {"getonlinelist register", C::GetOnlineList, "", "", ""},
        {"getawaylist", C::GetAwayList, "", "", ""},
        {"getofflinelist", C::GetOfflineList, "", "", ""},
        {"getblockedlist", C::GetBlockedList, "", "", ""},
        {"setsoundoff", C::SetSoundOff, "", "", ""},
        {"setawayon", C::SetAwayOn, "", "", ""},
        {"hello", C::None, "", "", ""},
        {"", C::None, "", "", ""},
        // Only A to Z are lowered: other bytes pass.
        {"SENDPLUGINMSG B\xC4R X \xFBMSG", C::SendPluginMsg, "b\xC4r", "x", "\xFBmsg"},
    };
    for (const LineCase& c : cases) {
        // Names the row in a failure, since the checks below go on to the next row instead of
        // stopping.
        SCOPED_TRACE(c.line);
        const PluginRequest r = ParsePluginLine(c.line);
        // Compared as int so that a mismatch prints as two plain numbers.
        EXPECT_EQ(int(r.command), int(c.command));
        // QByteArray holds null and empty equal, so "" in a row stands for a missing argument as
        // well as an empty one.
        EXPECT_EQ(r.first, QByteArray(c.first));
        EXPECT_EQ(r.second, QByteArray(c.second));
        EXPECT_EQ(r.third, QByteArray(c.third));
    }
}

TEST(PluginLine, GateAndTrim)
{
    // The capitals pass because the working copy lowers them before the gate sees the line.
    EXPECT_TRUE(PassesPluginGate(PluginWorkingCopy("REGISTER foo")));
    EXPECT_TRUE(PassesPluginGate("registerssl a b c"));
    EXPECT_FALSE(PassesPluginGate("register"));
    // The word has to begin the line; further along, or after a leading blank as in the next
    // check, it does not count.
    EXPECT_FALSE(PassesPluginGate("getonlinelist register"));
    EXPECT_FALSE(PassesPluginGate(" register foo"));
    // Control characters go from both ends along with blanks, while the blank between the letters
    // stays.
    EXPECT_EQ(TrimPluginText("\t\x01 a b \r\n"), "a b");
    EXPECT_EQ(TrimPluginText("   "), "");
    // 4094 bytes is the last length that fits. The window tests meet the same edge: a peer line of
    // 4094 goes out, one byte more is answered with "<command.error>".
    EXPECT_TRUE(PluginLineFits(QByteArray(4094, 'x')));
    EXPECT_FALSE(PluginLineFits(QByteArray(4095, 'x')));
}

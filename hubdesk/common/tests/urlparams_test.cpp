// The URL commands' readers: prefixes, values, the reminder's numbers, and the checks on web
// addresses and skin names; data files read from small fixtures.
#include "common/urlparams.h"

#include "suitedirs.h"

#include <gtest/gtest.h>

using namespace hubdesk;

TEST(UrlParams, CommandPrefixesIgnoreCase)
{
    const struct {
        const char* url;
        UrlCommand command;
    } cases[] = {
        {"orvik:plugin?pidkey=x", UrlCommand::Plugin},
        {"ORVIK:PLUGIN?pidkey=x", UrlCommand::Plugin},
        {"Orvik:ChatRoom?room=a", UrlCommand::ChatRoom},
        {"orvik:enote?to=bob", UrlCommand::ENote},
        {"orvik:adduser?user=bob", UrlCommand::AddUser},
        {"orvik:reminder?", UrlCommand::Reminder},
        {"orvik:reminder", UrlCommand::None},
        {"orvik:other?x=1", UrlCommand::None},
        {"http://orvik:plugin?", UrlCommand::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(UrlCommandOf(c.url)), int(c.command)) << c.url;
}

// "<default>" stands in for the caller's default, so an absent key can be told from a key with an
// empty value: "pidkey=" gives "", a URL without pidkey gives "<default>". In "A+b%20c" the
// percent sign turns into a blank and its digits stay, giving "A b 20c".
TEST(UrlParams, ValuesAsTheKeyReaderFindsThem)
{
    const struct {
        const char* url;
        const char* key;
        const char* value;
    } cases[] = {
        {"orvik:plugin?pidkey=probe&param=A+b%20c", "param", "A b 20c"},
        {"orvik:plugin?pidkey=probe&param=A+b%20c", "pidkey", "probe"},
        {"orvik:plugin?PIDKEY=Probe", "pidkey", "Probe"},
        {"orvik:plugin?pidkey=&param=x", "pidkey", ""},
        {"orvik:plugin?param=x", "pidkey", "<default>"},
        {"orvik:enote?to=two+words", "to", "two words"},
        // The first occurrence anywhere counts, also inside another key's value.
        {"orvik:enote?subject=to=x&to=bob", "to", "x"},
        {"orvik:adduser?user=bob&email=", "email", ""},
        {"orvik:x?a=1&b=2&a=3", "a", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetUrlParam(c.url, c.key, "<default>"), QString(c.value)) << c.url << " " << c.key;
}

TEST(UrlParams, ReminderValuesStopAtTheFirstThatIsNoNumber)
{
    // With no keys at all, the reader's own defaults go through the number conversion too, so this
    // also proves that they match the member defaults of ReminderFill.
    const ReminderFill defaults = ReadReminderUrl("orvik:reminder?");
    EXPECT_EQ(defaults, ReminderFill{});
    EXPECT_EQ(defaults.steps, 6);

    ReminderFill full;
    full.month = 12;
    full.day = 24;
    full.year = 2030;
    full.time = "6:30 PM";
    full.message = "Call Bob";
    full.repeat = 2;
    EXPECT_EQ(ReadReminderUrl("orvik:reminder?month=12&day=24&year=2030&time=6:30+PM&message=Call+Bob&repeat=2"), full);

    // Each row's steps value is the number of values filled before the bad one. "year=" stops at 2
    // because month and day convert from their defaults, and the empty text counts as a value that
    // is present, so 1999 is not used.
    const struct {
        const char* url;
        int steps;
        const char* error;
    } broken[] = {
        {"orvik:reminder?month=jan", 0, "'jan' is not a valid integer value"},
        {"orvik:reminder?month=2&day=x1", 1, "'x1' is not a valid integer value"},
        {"orvik:reminder?year=", 2, "'' is not a valid integer value"},
        {"orvik:reminder?repeat=once&message=hi", 5, "'once' is not a valid integer value"},
    };
    for (const auto& c : broken) {
        const ReminderFill fill = ReadReminderUrl(c.url);
        EXPECT_EQ(fill.steps, c.steps) << c.url;
        EXPECT_EQ(fill.error, QString(c.error)) << c.url;
    }
    // The message is read before repeat, so it is kept although repeat fails, and its place in the
    // URL does not matter.
    EXPECT_EQ(ReadReminderUrl("orvik:reminder?repeat=once&message=hi").message, "hi");
}

TEST(UrlParams, OnlyPlainWebAddressesAndSkinNamesInsideTheFolder)
{
    // An "@" counts only in the part between the scheme and the first slash, question mark, hash
    // or backslash. The address with port 8443 therefore passes with "a@b" in its query, while
    // "user:pw@" before the host is refused.
    const struct {
        const char* url;
        bool plain;
    } urls[] = {
        {"http://content.example/skins/blue.skn", true},
        {"HTTPS://content.example:8443/x?u=a@b", true},
        {"http://user:pw@content.example/x", false},
        {"http://content.example@evil.example/", false},
        {"ftp://content.example/x", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"http://", false},
        {"content.example/x", false},
    };
    for (const auto& c : urls)
        EXPECT_EQ(IsPlainWebUrl(c.url), c.plain) << c.url;

    for (const char* good : {"blue", "my skin", "a.b"})
        EXPECT_TRUE(IsUsableSkinName(good)) << good;
    // Besides both kinds of slash, a colon and a double dot are refused; the single dot in "a.b"
    // above is allowed.
    for (const char* bad : {"../blue", "a/b", "a\\b", "c:x", ".."})
        EXPECT_FALSE(IsUsableSkinName(bad)) << bad;
}

// Section and key names match in any case, a missing number or flag falls back to 0 or false, and
// a file without the section gives the same values as an empty one.
TEST(UrlParams, DataFileKeysAreLowerCasedWhereTheyAreTextsOfTheFile)
{
    SuiteDirs dirs;
    const struct {
        const char* content;
        DataFileValues values;
    } cases[] = {
        {"[Orvik.Data.File]\r\naction=Skin\r\nurl=HTTP://X/Blue.SKN\r\nname=Blue\r\nSize=1234\r\n",
         {"skin", "http://x/blue.skn", "blue", false, 1234}},
        {"[orvik.data.file]\r\nACTION=plugin\r\nNAME=Probe\r\n", {"plugin", "", "probe", false, 0}},
        {"[Orvik.Data.File]\r\nonsite=1\r\nurl=orvik:enote?to=Bob\r\n", {"", "orvik:enote?to=bob", "", true, 0}},
        {"[Other]\r\naction=skin\r\n", {}},
        {"", {}},
    };
    // The cases share one file name, so each must be written and read before the next one replaces
    // its content.
    for (const auto& c : cases) {
        const QString path = dirs.programFile("data.odf");
        SuiteDirs::writeFile(path, c.content);
        EXPECT_EQ(ReadDataFile(path), c.values) << c.content;
    }
}

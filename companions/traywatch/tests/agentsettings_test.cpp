/*
 * Checks how the agent works out its settings and its own address: which strings count as usable,
 * how a service reply is cut down to an address, how the request URL is built and what the ini
 * files yield. The address and URL tests compare fixed inputs with exact results and touch no
 * files. The settings tests go through SuiteDirs, where hubdesk.ini must name the install folder
 * before the other files there can be found. The last test replaces the host address look-up for
 * the whole process and puts the old one back.
 */
#include "agentsettings.h"

#include "inifile.h"
#include "printers.h"
#include "suitedirs.h"

#include <gtest/gtest.h>

using namespace traywatch;

namespace {

TEST(UsableAddress, RefusesOnlyTheNoAddressesAndBlank)
{
    struct Case {
        QString address;
        bool usable;
    };
    const Case cases[] = {
        {"10.77.0.11", true},
        {"0.0.0.0", false},
        {"127.0.0.1", false},
        {"", false},
        {"   ", false},
        {"\t\r\n", false},
        {" 10.0.0.5", true},   // kept as it stands
        {" 127.0.0.1", true},  // compared exactly, so a padded one passes
        {"0.0.0.0 ", true},
        {"fe80::1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(IsUsableAddress(c.address), c.usable);
    }
}

TEST(AddressReply, OnlyAFirstLineThatIsAnIpAddressCounts)
{
    struct Case {
        QByteArray reply;
        std::optional<QString> address;
    };
    const Case cases[] = {
        {"10.77.0.11", "10.77.0.11"},
        {"10.77.0.11\r\nsecond line", "10.77.0.11"},
        {"10.77.0.11\nsecond", "10.77.0.11"},
        {"10.77.0.11\rsecond", "10.77.0.11"},
        {" 10.0.0.5", " 10.0.0.5"},           // the line is taken with its blank
        {"127.0.0.1\r\n", "127.0.0.1"},        // an address, though not a usable one
        {"0.0.0.0", "0.0.0.0"},
        {"2001:db8::7\r\n", "2001:db8::7"},
        {"", std::nullopt},
        {"\r\n10.0.0.1", std::nullopt},        // only the first line is read
        {"<html><body>Service unavailable</body></html>", std::nullopt},
        {"HTTP/1.1 500 Internal Server Error", std::nullopt},
        {"10.0.0", std::nullopt},
        {"10.0.0.256", std::nullopt},
        {"10.0.0.1.2", std::nullopt},
        {"10.0.0.1 is your address", std::nullopt},
        {"0x0a.0.0.1", std::nullopt},
        {"localhost", std::nullopt},
        {"::ffff:zz", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        EXPECT_EQ(AddressFromReply(c.reply), c.address);
    }
}

// In the first input the cut at 255 leaves 250 blanks and "10.0.", which is no address, so the
// reply is refused instead of giving a shortened address.
TEST(AddressReply, ReadsAtMost255Characters)
{
    // An over-long first line is cut: what is left must be the address by itself.
    EXPECT_EQ(AddressFromReply(QByteArray(250, ' ') + "10.0.0.123"), std::nullopt);
    // Here 8 + 300 characters are cut to 255, the address and 247 blanks. Blanks after the address
    // do not spoil it, and they are kept in the result.
    const auto padded = AddressFromReply("10.0.0.1" + QByteArray(300, ' '));
    ASSERT_TRUE(padded.has_value());
    EXPECT_EQ(padded->size(), 255);
}

TEST(AddressRequest, UrlIsTheServiceHostsAddressPage)
{
    EXPECT_EQ(AddressRequestUrl("127.0.0.1:8080"), "http://127.0.0.1:8080/IPrequest.asp");
    EXPECT_EQ(AddressRequestUrl("my host"), "http://my%20host/IPrequest.asp");
    EXPECT_EQ(AddressRequestUrl(""), "http:///IPrequest.asp");
    const QString longHost(300, 'h');
    EXPECT_EQ(AddressRequestUrl(longHost), "http://" + QString(248, 'h'));
}

class AgentSettingsTest : public ::testing::Test {
protected:
    SuiteDirs dirs;
    // Call this before ReadAgentSettings: without the entry the install folder stays empty and
    // only the defaults come back.
    void install() { orvik::IniFile("hubdesk.ini").writeString("Main", "install", dirs.programDir()); }
};

TEST_F(AgentSettingsTest, ReadsTheInstallFolderAndItsFiles)
{
    install();
    dirs.writeProgramFile("Channels.ini", "[Settings]\r\nConnectionSpeed=4\r\n");
    dirs.writeProgramFile("servers.ini", "[SERVERS]\r\n0=svc.example:8080\r\n");
    const AgentSettings s = ReadAgentSettings();
    EXPECT_EQ(s.InstallFolder, dirs.programDir());
    EXPECT_EQ(s.ConnectionSpeed, 4);
    EXPECT_EQ(s.ServiceHost, "svc.example:8080");
}

TEST_F(AgentSettingsTest, ConnectionSpeedDefaultsToOneAndKeepsItsLowByte)
{
    install();
    struct Case {
        QByteArray channels;
        quint8 speed;
    };
    // A missing or unreadable number gives 1, but a written 0 stays 0. Other values keep their low
    // byte: 259 is 256 + 3 and gives 3, and -1 gives 255.
    const Case cases[] = {
        {"", 1},
        {"[Settings]\r\n", 1},
        {"[Settings]\r\nConnectionSpeed=0\r\n", 0},
        {"[Settings]\r\nConnectionSpeed=259\r\n", 3},
        {"[Settings]\r\nConnectionSpeed=-1\r\n", 255},
        {"[Settings]\r\nConnectionSpeed=fast\r\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels.toStdString());
        // The name is in lower case here and "Channels.ini" in the test above; the settings must
        // be found under both.
        dirs.writeProgramFile("channels.ini", c.channels);
        EXPECT_EQ(ReadAgentSettings().ConnectionSpeed, c.speed);
    }
}

TEST_F(AgentSettingsTest, WithoutAnInstallFolderNothingIsReadAndNoPathIsMade)
{
    // Files that would be found at the root or the working folder must not be used.
    const AgentSettings s = ReadAgentSettings();
    EXPECT_TRUE(s.InstallFolder.isEmpty());
    EXPECT_EQ(s.ConnectionSpeed, 1);
    EXPECT_TRUE(s.ServiceHost.isEmpty());
    // An empty folder must give an empty path, not "/address.inf", which would point at the root.
    EXPECT_TRUE(InstallFile("", "address.inf").isEmpty());
    EXPECT_EQ(InstallFile("c:\\orvik", "hubdesk.exe"), "c:/orvik/hubdesk.exe");
}

TEST(OwnAddress, TheSeamAnswersInPlaceOfTheLookUp)
{
    // The setter hands back the look-up it replaces. Without the second call, later tests in this
    // process would still get 10.9.8.7.
    auto previous = SetHostAddressLookup([] { return QString("10.9.8.7"); });
    EXPECT_EQ(LookUpOwnAddress(), "10.9.8.7");
    SetHostAddressLookup(previous);
    // The real look-up gives a dotted IPv4 address or nothing.
    const QString own = LookUpOwnAddress();
    // A machine without an address gives an empty string, which is allowed. AddressFromReply also
    // accepts IPv6, so the colon check below is what narrows the result to IPv4.
    EXPECT_TRUE(own.isEmpty() || AddressFromReply(own.toLatin1()).has_value()) << own.toStdString();
    EXPECT_FALSE(own.contains(':'));
}

} // namespace

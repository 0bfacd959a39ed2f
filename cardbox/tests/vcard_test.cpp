/*
 * Checks the way of a contact from vCard bytes to a card file. ParseVCard turns one card's bytes
 * into fields, ParseVCardFile splits a file into cards and gives a status, VCardFileName picks the
 * file's name, and WriteVCardCard stores the fields as ini keys. The parser tests run tables of
 * inputs. Naming takes its random draw and its in-use check as callables, so the tests can force
 * collisions, and only the writing test touches the disk.
 */
#include "vcard.h"

#include "card.h"
#include "inifile.h"
#include "printers.h"
#include "suitedirs.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace cardbox;

namespace {

void PrintVCard(const VCard& v, std::ostream* os)
{
    *os << "N=" << v.lastName.toStdString() << ";" << v.firstName.toStdString() << ";"
        << v.middleName.toStdString() << " home=" << v.homePhone.toStdString()
        << " work=" << v.businessPhone.toStdString() << " default=" << v.defaultEmail.toStdString()
        << " list=" << v.addresses.join('|').toStdString();
}

} // namespace

namespace cardbox {
// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of VCard.
// Without it a failed comparison would print the object's raw bytes instead of its fields.
void PrintTo(const VCard& v, std::ostream* os)
{
    PrintVCard(v, os);
}
} // namespace cardbox

// ParseVCard needs no BEGIN or END line; several rows hold nothing but the lines under test. The
// rows also cover CRLF, LF and lone CR as line ends, and a last line without any.
TEST(VCardParse, ReadsTheTableLinesOfBothVersions)
{
    struct Case {
        const char* name;
        // Raw bytes, because decoding belongs to the parser's work. When adding rows, note that a
        // hex escape swallows every hex digit after it: "\xfcller" works only because "l" is not
        // one.
        QByteArray bytes;
        // Filled in the order last, first and middle name, home and business phone, default
        // address, address list. Only the first two semicolons of a name split it:
        // "Public;John;Q;Dr.;Jr." keeps "Q;Dr.;Jr." as middle name, while the bare separators in
        // "Doe;Jane;;;" leave it empty.
        VCard expected;
    };
    const Case cases[] = {
        {"2.1 with a preferred address",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Public;John;Q\r\nFN:John Q Public\r\n"
         "EMAIL;PREF;INTERNET:john@x.test\r\nEMAIL;INTERNET:j2@x.test\r\nTEL;HOME:555\r\n"
         "TEL;WORK;VOICE:777\r\nEND:VCARD\r\n",
         {"Public", "John", "Q", "555", "777", "john@x.test",
          {"john@x.test (Default E-Mail)", "j2@x.test"}}},
        {"3.0: typed lines are none of ours, the name still reads",
         "BEGIN:VCARD\nVERSION:3.0\nN:Doe;Jane;;;\nFN:Jane Doe\n"
         "EMAIL;TYPE=INTERNET,PREF:jane@x.test\nTEL;TYPE=HOME:123\nEND:VCARD\n",
         {"Doe", "Jane", "", "", "", "", {}}},
        {"the first plain address is the default, without the mark",
         "EMAIL;INTERNET:a@x.test\r\nEMAIL;INTERNET:b@x.test\r\n",
         {"", "", "", "", "", "a@x.test", {"a@x.test", "b@x.test"}}},
        {"a preferred address after a plain one takes over",
         "EMAIL;INTERNET:a@x.test\r\nEMAIL;PREF;INTERNET:p@x.test\r\n",
         {"", "", "", "", "", "p@x.test", {"a@x.test", "p@x.test (Default E-Mail)"}}},
        {"prefixes in any case, values trimmed, later lines win",
         "n: Smith ; Ann ; B \rtel;home;voice: 1 \rTEL;HOME:2\rtel;work:3\rTEL;WORK;VOICE: 4\r",
         {"Smith", "Ann", "B", "2", "4", "", {}}},
        {"middle name keeps what lies between further parts",
         "N:Public;John;Q;Dr.;Jr.\r\n", {"Public", "John", "Q;Dr.;Jr.", "", "", "", {}}},
        {"only separators", "N:;;\r\n", {"", "", "", "", "", "", {}}},
        {"no final line break", "N:Last;First", {"Last", "First", "", "", "", "", {}}},
        {"code page 1252 bytes", "N:M\xfcller;J\xf6rg\r\n",
         {QString::fromUtf8("Müller"), QString::fromUtf8("Jörg"), "", "", "", "", {}}},
        {"empty", "", {}},
        {"lines that merely resemble ours", "XN:a;b\r\nNOTE:N:x;y\r\nEMAIL:plain@x.test\r\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseVCard(c.bytes), c.expected) << c.name;
}

// A block counts as a card only if a line in it was taken. Blocks that yield nothing must neither
// appear in the result nor count toward the limit, and a file made only of them is no vCard at
// all.
TEST(VCardFile, BlocksThatTakeNothingAreNoCards)
{
    // Puts the filler before each card and once after the last, and numbers the cards through
    // their first names. blocks(2, empty) gives filler, card 0, filler, card 1, filler, so first
    // "0" and last "1" show that none was lost or moved.
    const auto blocks = [](int good, const QByteArray& between) {
        QByteArray bytes;
        for (int i = 0; i < good; ++i)
            bytes += between + "BEGIN:VCARD\r\nN:Card;" + QByteArray::number(i) + "\r\nEND:VCARD\r\n";
        return bytes + between;
    };
    const QByteArray empty = "BEGIN:VCARD\r\nEND:VCARD\r\n";
    using Status = VCardFile::Status;
    struct Case {
        const char* name;
        QByteArray bytes;
        Status status;
        // Zero for a refused file: one card too many yields an empty list, not the cards up to the
        // limit.
        int count;
        QString first; // the first and the last card's first name
        QString last;
    };
    const Case cases[] = {
        {"empty blocks before, between and after", blocks(2, empty), Status::Ok, 2, "0", "1"},
        {"a block of lines that are none of ours",
         blocks(2, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Nobody\r\nEND:VCARD\r\n"), Status::Ok, 2, "0", "1"},
        {"an empty block left open", "BEGIN:VCARD\r\nN:Lee;Ann\r\nEND:VCARD\r\nBEGIN:VCARD\r\n", Status::Ok, 1,
         "Ann", "Ann"},
        {"an empty block ended by the next one", "BEGIN:VCARD\r\nBEGIN:VCARD\r\nN:Lee;Ann\r\nEND:VCARD\r\n",
         Status::Ok, 1, "Ann", "Ann"},
        {"only empty blocks", empty + empty, Status::NotAVCard, 0, "", ""},
        {"empty blocks count toward no bound", blocks(MaxVCardCards, empty), Status::Ok, MaxVCardCards, "0",
         QString::number(MaxVCardCards - 1)},
        {"one card past the bound", blocks(MaxVCardCards + 1, ""), Status::TooManyCards, 0, "", ""},
    };
    for (const Case& c : cases) {
        const VCardFile file = ParseVCardFile(c.bytes);
        EXPECT_EQ(file.status, c.status) << c.name;
        // Has to stop the test on a mismatch, since first() and last() below are not allowed on an
        // empty list.
        ASSERT_EQ(file.cards.size(), c.count) << c.name;
        if (c.count > 0) {
            EXPECT_EQ(file.cards.first().firstName, c.first) << c.name;
            EXPECT_EQ(file.cards.last().firstName, c.last) << c.name;
        }
    }
}

TEST(VCardFileName, NamedCardsAndUnnamedOnesThatNeverMerge)
{
    VCard named;
    named.lastName = "Public";
    named.firstName = "John";
    named.middleName = "Q";
    const auto never = [](const QString&) { return false; };
    EXPECT_EQ(VCardFileName(named, [] { return 5; }, never), "Public_John_Q.kdn");

    const VCard unnamed;
    EXPECT_EQ(VCardFileName(unnamed, [] { return 42; }, never), "vcard42.kdn");
    // A drawn number in use is drawn again.
    QList<int> draws = {7, 7, 9};
    const auto draw = [&] { return draws.takeFirst(); };
    const auto inUse = [](const QString& name) { return name == "vcard7.kdn"; };
    EXPECT_EQ(VCardFileName(unnamed, draw, inUse), "vcard9.kdn");
    // A draw that always collides still ends in a free name.
    EXPECT_EQ(VCardFileName(unnamed, [] { return 1; },
                            [](const QString& n) { return n == "vcard1.kdn" || n == "vcard0.kdn"; }),
              "vcard2.kdn");
}

TEST(VCardWrite, WritesTheCardKeysAndKeepsOthers)
{
    SuiteDirs dirs;
    const QString path = dirs.programFile("Public_John_Q.kdn");
    // Seeded with a nickname, a city and three addresses, each of which meets a different fate
    // when the card is written over it.
    SuiteDirs::writeFile(path, "[General]\r\nNickname=jq\r\n[Home]\r\nCity=Springfield\r\n"
                               "[Mail Accounts]\r\n0=old@x.test\r\n1=older@x.test\r\n2=oldest@x.test\r\n");
    const VCard card = ParseVCard("N:Public;John;Q\r\nEMAIL;PREF;INTERNET:john@x.test\r\n"
                                  "EMAIL;INTERNET:j2@x.test\r\nTEL;HOME:555\r\n");
    ASSERT_TRUE(WriteVCardCard(path, card));
    const orvik::IniFile ini(path);
    EXPECT_EQ(ini.readString("General", "FirstName"), "John");
    EXPECT_EQ(ini.readString("General", "MiddleName"), "Q");
    EXPECT_EQ(ini.readString("General", "LastName"), "Public");
    // The default "unset" shows that the key exists and is empty: writing the card clears the old
    // nickname, while the city, which a vCard does not supply here, is kept.
    EXPECT_EQ(ini.readString("General", "Nickname", "unset"), "");
    EXPECT_EQ(ini.readString("General", "DisplayName"), "John Q Public");
    EXPECT_EQ(ini.readString("General", "Email"), "john@x.test");
    EXPECT_EQ(ini.readString("Home", "Phone"), "555");
    EXPECT_EQ(ini.readString("Home", "City"), "Springfield");
    QStringList accounts;
    // Walks the whole section instead of asking for single keys. The new card has two addresses
    // and the old one had three, so a leftover key 2 would show up here.
    for (const auto& [k, v] : ini.readSectionPairs("Mail Accounts"))
        accounts << k + "=" + v;
    EXPECT_EQ(accounts, QStringList({"0=john@x.test (Default E-Mail)", "1=j2@x.test"}));

    // A missing folder is reported by the return value and not created.
    EXPECT_FALSE(WriteVCardCard(dirs.programFile("missing/x.kdn"), card));
}

/*
 * Tests the card functions: names and paths built from a card's parts, dates in the locale's
 * order, and card files written and read back. The name and date tests run tables of cases, while
 * the file tests share a fixture with a card path and a fixed US locale. They compare what
 * ReadCard() and ReadCardSummary() return, and look at the stored keys through the INI reader
 * where the card alone would not show them. The last test runs a separate writer program, kills it
 * and checks the file it leaves.
 */
#include "card.h"
#include "killcards.h"
#include "killwriter.h"

#include "inifile.h"
#include "printers.h"
#include "recorders.h"
#include "suitedirs.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace cardbox;

namespace {

// Sets the locale for one test and puts the old one back.
class LocaleScope {
public:
    // The default locale is shared by the whole process. The old one is copied in the initializer,
    // before the body replaces it.
    explicit LocaleScope(const QLocale& locale) : m_old(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

} // namespace

// Each part is trimmed and empty parts leave no separator. The file name puts the last name first
// and replaces characters one for one: in "O'Neil, Jr." the comma and the blank each become an
// underscore, while the apostrophe and the dot stay. The display name keeps all its characters.
// With no name at all the file name is empty too, not a bare ".kdn".
TEST(CardNames, DisplayAndFileNamesFollowTheNames)
{
    struct Case {
        const char* first;
        const char* middle;
        const char* last;
        const char* file;
        const char* display;
    };
    const Case cases[] = {
        {"John", "", "Public", "Public_John.kdn", "John Public"},
        {"John", "Q", "Public", "Public_John_Q.kdn", "John Q Public"},
        {"", "Q", "", "Q.kdn", "Q"},
        {" John ", "  ", " Public ", "Public_John.kdn", "John Public"},
        {"", "", "O'Neil, Jr.", "O'Neil__Jr..kdn", "O'Neil, Jr."},
        {"a:b*c", "d?e\"f", "g<h>i|j/k\\l", "g_h_i_j_k_l_a_b_c_d_e_f.kdn", "a:b*c d?e\"f g<h>i|j/k\\l"},
        {"Ann", "", "", "Ann.kdn", "Ann"},
        {"", "", "", "", ""},
        {"  ", " ", "\t", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CardFileName(c.first, c.middle, c.last), c.file) << c.first << "|" << c.last;
        EXPECT_EQ(DisplayName(c.first, c.middle, c.last), c.display) << c.first << "|" << c.last;
    }
    // The caption keeps the blank between the parts even where one is missing.
    EXPECT_EQ(CaptionName("John", "", "Public"), "John Public");
    // The trailing blank is expected here, where DisplayName() gives a plain "Ann".
    EXPECT_EQ(CaptionName("Ann", "", ""), "Ann ");
}

// With the last name in front, the comma follows it even when nothing comes after, as in
// "Public,", and is left out when there is no last name. With the first name in front the comma is
// there in every case, so an empty card shows as ",".
TEST(CardNames, ShownNameInBothOrders)
{
    struct Case {
        const char* first;
        const char* middle;
        const char* last;
        const char* lastFirst;
        const char* firstFirst;
    };
    const Case cases[] = {
        {"John", "Q", "Public", "Public, John Q", "John Q, Public"},
        {"John", "", "Public", "Public, John", "John, Public"},
        {"Ann", "", "", "Ann", "Ann,"},
        {"", "", "Public", "Public,", ", Public"},
        {"", "", "", "", ","},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownName(c.first, c.middle, c.last, false), c.lastFirst) << c.first << "|" << c.last;
        EXPECT_EQ(ShownName(c.first, c.middle, c.last, true), c.firstFirst) << c.first << "|" << c.last;
    }
}

// An address counts only with the mark, so a single unmarked entry gives none. Of several marked
// entries the last wins, and the mark and the blanks around the address are cut off.
TEST(CardNames, DefaultAddressIsTheLastMarkedEntry)
{
    struct Case {
        QStringList entries;
        const char* address;
    };
    const Case cases[] = {
        {{}, ""},
        {{"a@x.test"}, ""},
        {{"a@x.test (Default E-Mail)"}, "a@x.test"},
        {{"a@x.test (Default E-Mail)", "b@x.test", "c@x.test (Default E-Mail)"}, "c@x.test"},
        {{"c@x.test (Default E-Mail)", "d@x.test"}, "c@x.test"},
        {{"  e@x.test  (Default E-Mail)"}, "e@x.test"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultAddress(c.entries), c.address) << c.entries.join('|').toStdString();
}

// The two checks differ on purpose: separators, control characters and the empty name pass as
// listed but may not be given to a new group. No row is valid without being listed, since such a
// group could be made and then not show in the book.
TEST(CardNames, GroupNamesTheBookListsAgainAsOneFolder)
{
    struct Case {
        QString name;
        bool listed; // a folder of that name shows as a group
        bool valid;  // a new group may take it
    };
    const Case cases[] = {
        {"friends", true, true},
        {"Work Mates", true, true},
        {"Messages", false, false},
        {"MESSAGES", false, false},
        {"messages2", true, true},
        {"a.b", false, false},
        {"..", false, false},
        {".", false, false},
        {"a/b", true, false},
        {"a\\b", true, false},
        {QString("a") + QChar(0x09) + "b", true, false},
        {QString("a") + QChar(0x85) + "b", true, false},
        {"", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsGroupFolderName(c.name), c.listed) << c.name.toStdString();
        EXPECT_EQ(IsValidGroupName(c.name), c.valid) << c.name.toStdString();
    }
}

// Runs of two, three and four separators all shrink to one. In the last case the second run stays
// as it is.
TEST(CardNames, CleaningAPathCollapsesDoubledSeparators)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/b/Address Book/friends/a.kdn", "/b/Address Book/friends/a.kdn"},
        {"/b/Address Book//a.kdn", "/b/Address Book/a.kdn"},
        {"/b/Address Book///a.kdn", "/b/Address Book/a.kdn"},
        {"/b/Address Book////a.kdn", "/b/Address Book/a.kdn"},
        // First occurrence only, of each length.
        {"/b//c//a.kdn", "/b/c//a.kdn"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CleanCardPath(in), out) << in;
}

TEST(CardFolders, TopLevelAndGroupsLieInTheInstallFolder)
{
    SuiteDirs dirs;
    EXPECT_EQ(BookFolderPath(), dirs.programDir() + "Address Book");
    // The first check had to come before this write, as it covers the fallback to the program
    // folder. The check after it shows that the key is read anew on each call and that its
    // backslash comes back as a slash.
    orvik::IniFile("hubdesk.ini").writeString("Main", "install", dirs.root() + "\\inst");
    EXPECT_EQ(BookFolderPath(), dirs.root() + "/inst/Address Book");
    const QString book = BookFolderPath();
    EXPECT_EQ(GroupFolder(book, ""), book);
    // A lone backslash means the top level, just as an empty group does.
    EXPECT_EQ(GroupFolder(book, "\\"), book);
    EXPECT_EQ(GroupFolder(book, "friends"), book + "/friends");
}

TEST(CardDates, StoredWithAFourDigitYearInTheLocalesOrder)
{
    struct Case {
        const char* locale;
        const char* format;
        const char* written;
    };
    const Case cases[] = {
        {"en_US", "M/d/yyyy", "3/4/2005"},
        {"de_DE", "dd.MM.yyyy", "04.03.2005"},
    };
    for (const Case& c : cases) {
        // Made anew in each pass, so the old locale is back before the next case sets its own.
        LocaleScope scope{QLocale(c.locale)};
        EXPECT_EQ(CardDateFormat(), c.format) << c.locale;
        EXPECT_EQ(FormatCardDate(QDate(2005, 3, 4)), c.written) << c.locale;
        // Day and month are both below 13, so reading them in the wrong order would give 3 April
        // and fail instead of being rejected as a date.
        EXPECT_EQ(ParseCardDate(c.written), QDate(2005, 3, 4)) << c.locale;
        // With a two-digit year 1905 and 2005 would be written alike; this century must survive
        // the round trip.
        EXPECT_EQ(ParseCardDate(FormatCardDate(QDate(1905, 3, 4))), QDate(1905, 3, 4)) << c.locale;
        EXPECT_FALSE(ParseCardDate("not a date").has_value()) << c.locale;
        EXPECT_FALSE(ParseCardDate("").has_value()) << c.locale;
        EXPECT_FALSE(ParseCardDate("13/45/2005x").has_value()) << c.locale;
    }
}

// The locale is fixed because the tests compare dates as text, such as "12/17/2026". Members are
// set up in the order they are declared, so dirs has to stand before path, which is built from it.
class CardFileTest : public ::testing::Test {
protected:
    SuiteDirs dirs;
    LocaleScope locale{QLocale("en_US")};
    QString path = dirs.programFile("Public_John.kdn");

    // Reads a section's raw key=value pairs, which show the numbering that a card's lists do not.
    static QStringList Pairs(const QString& path, const QString& section)
    {
        QStringList out;
        for (const auto& [k, v] : orvik::IniFile(path).readSectionPairs(section))
            out << k + "=" + v;
        return out;
    }
};

TEST_F(CardFileTest, AMissingCardReadsTheDefaults)
{
    // Missing dates read as today, so today is held at 17 December 2026.
    platform::FakeClock clock(QDateTime(QDate(2026, 12, 17), QTime(8, 0)));
    const Card card = ReadCard(dirs.programFile("missing.kdn"));
    for (int i = 0; i < FieldCount; ++i) {
        const Field f = Field(i);
        // Apart from the two dates, the expected values come from the same key table the code
        // under test has, so this loop cannot notice a wrong default in the table. The literal
        // checks below pin three of them.
        const QString expected = f == Field::Birthday || f == Field::Anniversary ? "12/17/2026"
                                                                                 : KeyOf(f).readDefault;
        EXPECT_EQ(card[f], expected) << KeyOf(f).section.toStdString() << "/" << KeyOf(f).key.toStdString();
    }
    // The capital H belongs to the home page's default only.
    EXPECT_EQ(card[Field::HomeWebPage], "Http://");
    EXPECT_EQ(card[Field::BusinessWebPage], "http://");
    EXPECT_EQ(card[Field::Gender], "Unspecified");
    for (const QStringList& list : card.lists)
        EXPECT_TRUE(list.isEmpty());
}

TEST_F(CardFileTest, EveryKeyAndListReadsBackAsWritten)
{
    Card card = NewCard();
    for (int i = 0; i < FieldCount; ++i) {
        const Field f = Field(i);
        // Each kind gets a value that suits it. Text fields are filled with their own key's name,
        // so values swapped between differently named keys would show up.
        switch (KeyOf(f).kind) {
        case FieldKind::Flag: card[f] = "1"; break;
        case FieldKind::Date: card[f] = "2/29/2004"; break;
        default: card[f] = KeyOf(f).key + " value"; break;
        }
    }
    // The outer blanks are there to be lost: the comparison below expects trimmed text for fields
    // of the Trimmed kind and unchanged text for the others.
    card[Field::FirstName] = "  John ";
    card[Field::LastName] = "Public  ";
    card.list(ListSection::Notes) = {"first note", "second note"};
    card.list(ListSection::HomeAddress) = {"1 Main St", "Apt 2"};
    card.list(ListSection::BusinessAddress) = {"9 Work Rd"};
    card.list(ListSection::Children) = {"Ann", "Bob"};
    card.list(ListSection::MailAccounts) = {"a@x.test (Default E-Mail)", "b@x.test"};
    ASSERT_TRUE(WriteCard(path, card));

    const Card back = ReadCard(path);
    for (int i = 0; i < FieldCount; ++i) {
        const Field f = Field(i);
        const QString expected = KeyOf(f).kind == FieldKind::Trimmed ? card[f].trimmed() : card[f];
        EXPECT_EQ(back[f], expected) << KeyOf(f).key.toStdString();
    }
    for (int i = 0; i < ListSectionCount; ++i)
        EXPECT_EQ(back.lists[size_t(i)], card.lists[size_t(i)]) << ListSectionName(ListSection(i)).toStdString();
    const orvik::IniFile ini(path);
    // DisplayName and Email are worked out by the save. The first joins the trimmed names, with
    // "MiddleName value" coming from the loop above; the second is the marked account without its
    // mark.
    EXPECT_EQ(ini.readString("General", "DisplayName"), "John MiddleName value Public");
    EXPECT_EQ(ini.readString("General", "Email"), "a@x.test");
    // The sections keep their spellings.
    EXPECT_TRUE(SuiteDirs::readFile(path).contains("[business]"));
    EXPECT_TRUE(SuiteDirs::readFile(path).contains("[personal]"));
}

TEST_F(CardFileTest, ListSectionsAreRewrittenAndOtherKeysStay)
{
    // Favourite and the Extra section are unknown to the card and must outlive the save, while the
    // old notes must go.
    SuiteDirs::writeFile(path, "[General]\r\nFirstName=Old\r\nFavourite=tea\r\n"
                               "[Notes]\r\n0=old one\r\n1=old two\r\n2=old three\r\n"
                               "[Extra]\r\nkeep=me\r\n");
    Card card = NewCard();
    card[Field::FirstName] = "John";
    card.list(ListSection::Notes) = {"new", "", "after blank"};
    card.list(ListSection::Children) = {"Ann", "   ", "Bob"};
    card.list(ListSection::MailAccounts) = {"a@x.test (Default E-Mail)", "b@x.test (Default E-Mail)"};
    ASSERT_TRUE(WriteCard(path, card));

    EXPECT_EQ(Pairs(path, "Notes"), QStringList({"0=new", "1=", "2=after blank"}));
    // An entry's key is its place in the list. The blank child in place 1 is not written, so Bob
    // keeps 2 and the keys have a gap, whereas the empty note above is stored as "1=".
    EXPECT_EQ(Pairs(path, "Children"), QStringList({"0=Ann", "2=Bob"}));
    EXPECT_EQ(orvik::IniFile(path).readString("General", "Favourite"), "tea");
    EXPECT_EQ(orvik::IniFile(path).readString("Extra", "keep"), "me");
    EXPECT_EQ(orvik::IniFile(path).readString("General", "Email"), "b@x.test");

    // The blank note does not come back.
    const Card back = ReadCard(path);
    EXPECT_EQ(back.list(ListSection::Notes), QStringList({"new", "after blank"}));
    // The gap at key 1 does not end the reading: Bob is still found.
    EXPECT_EQ(back.list(ListSection::Children), QStringList({"Ann", "Bob"}));
}

TEST_F(CardFileTest, AWriteIntoAMissingFolderFails)
{
    Card card = NewCard();
    card[Field::FirstName] = "John";
    EXPECT_FALSE(WriteCard(dirs.programFile("no such group/John.kdn"), card));
    // The failed save must not create the folder either, or a mistyped group would appear in the
    // book.
    EXPECT_FALSE(QFileInfo::exists(dirs.programFile("no such group")));
}

TEST_F(CardFileTest, TheListReadsItsKeysAndDisplayNameFallsBackToTheAddress)
{
    // The stored DisplayName wins over the name parts. The section is spelled [BUSINESS] here and
    // [business] in a saved card, so finding 777 shows that case does not matter.
    SuiteDirs::writeFile(path, "[General]\r\nFirstName=John\r\nLastName=Public\r\nMiddleName=Q\r\n"
                               "Email=j@x.test\r\nDisplayName=Johnny\r\n"
                               "[Home]\r\nPhone=555\r\n[BUSINESS]\r\nPhone=777\r\n");
    EXPECT_EQ(ReadCardSummary(path),
              (CardSummary{path, "Johnny", "555", "777", "j@x.test", "Public", "Q", "John"}));
    const QString bare = dirs.programFile("bare.kdn");
    SuiteDirs::writeFile(bare, "[General]\r\nEmail=only@x.test\r\n");
    EXPECT_EQ(ReadCardSummary(bare).displayName, "only@x.test");
    // With neither a name nor an address to fall back on, the display name is empty.
    EXPECT_EQ(ReadCardSummary(dirs.programFile("missing.kdn")).displayName, "");
}

// A writer killed at random moments of its saves leaves the card as one save or the other made
// it, never keys of both, and keeps the keys that no save touches.
TEST_F(CardFileTest, AWriterKilledAtRandomLeavesTheOldCardOrTheNew)
{
    const QByteArray start = "[General]\r\nFavourite=tea\r\n[Extra]\r\nkeep=me\r\n";
    // Compares all fields and lists, so a card mixed from two saves equals neither version.
    const auto same = [](const Card& a, const Card& b) { return a.values == b.values && a.lists == b.lists; };
    for (const QString mode : {"card", "vcard"}) {
        SCOPED_TRACE(mode.toStdString());
        // What each save leaves, from the same start.
        Card expected[2];
        // Each version is saved once undisturbed and read back, so the check below compares two
        // cards that both came through ReadCard().
        for (int v = 0; v < 2; ++v) {
            const QString file = dirs.programFile("expected.kdn");
            // Written afresh for each version; otherwise leftovers of version 0 could slip into
            // expected[1].
            SuiteDirs::writeFile(file, start);
            ASSERT_TRUE(mode == "card" ? WriteCard(file, killcards::Version(v))
                                       : WriteVCardCard(file, killcards::VCardVersion(v)));
            expected[v] = ReadCard(file);
        }
        // If both versions read the same, a mixture of them could not be told from a whole card.
        ASSERT_FALSE(same(expected[0], expected[1]));
        SuiteDirs::writeFile(path, start);
        testsupport::KillWriterTest test;
        test.program = CARD_WRITER;
        // The writer insists on exactly these two arguments. It saves versions 0 and 1 in turn and
        // sets the en_US locale itself, so its dates match the fixture's.
        test.arguments = {path, mode};
        test.file = path;
        // Gives the number of the version found in the file, or -1 and a message when the file is
        // broken.
        test.check = [&]() -> testsupport::KillWriterFile {
            const Card got = ReadCard(path);
            if (!same(got, expected[0]) && !same(got, expected[1]))
                return {-1, "a card of neither save: " + QString::fromLatin1(SuiteDirs::readFile(path))};
            // Looked up in the file itself, as same() compares only what a Card holds.
            const orvik::IniFile ini(path);
            if (ini.readString("General", "Favourite") != "tea" || ini.readString("Extra", "keep") != "me")
                return {-1, "keys no save touches were lost"};
            return {same(got, expected[0]) ? 0 : 1, {}};
        };
        // An empty text means that the runs found nothing wrong; otherwise the text itself appears
        // in the failure.
        EXPECT_EQ(testsupport::KillWriterRuns(test).toStdString(), "");
    }
}

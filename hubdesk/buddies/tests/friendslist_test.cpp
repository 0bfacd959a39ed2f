/*
 * Checks FriendsListBox, which keeps Tbuddy records in the locale's collation order without regard
 * to case and finds them by name in the same way. The tests fill a list out of order through add
 * or addMany, then compare names(), the positions and the look-ups with a list sorted by hand or
 * with QCollator. Look-ups are repeated after entries are refused, taken or cleared, so a position
 * that went stale shows up as a wrong index.
 */
#include "friendslist.h"
#include "printers.h"

#include <QCollator>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <algorithm>

using namespace hubdesk;

namespace {

std::unique_ptr<Tbuddy> Buddy(const QString& name)
{
    auto b = std::make_unique<Tbuddy>();
    b->Name = name;
    return b;
}

// The order a user of an English locale expects: case ignored, accents next to their letter,
// the group marker "_" before the letters.
const QStringList kShuffled = {"zed", "Bob", "ann", "Carl", "\u00E9va", "_work", "Dave", "bobby"};
// Positions in this list serve as expected indexes, so it must hold exactly the names of
// kShuffled.
const QStringList kSorted = {"_work", "ann", "Bob", "bobby", "Carl", "Dave", "\u00E9va", "zed"};

TEST(FriendsListBox, KeepsTheLocaleOrderIgnoringCase)
{
    FriendsListBox list(QLocale(QLocale::English, QLocale::UnitedStates));
    // With -1 for an empty list, a loop up to and including lastBuddyIndex() runs zero times.
    EXPECT_EQ(list.lastBuddyIndex(), -1);
    for (const QString& name : kShuffled)
        list.add(Buddy(name));
    EXPECT_EQ(list.names(), kSorted);
    EXPECT_EQ(list.lastBuddyIndex(), kSorted.size() - 1);
    for (int i = 0; i < list.count(); ++i)
        EXPECT_EQ(list.at(i)->Name, list.name(i));
}

TEST(FriendsListBox, TheCLocaleIgnoresCaseToo)
{
    FriendsListBox list(QLocale::c());
    for (const char* name : {"zed", "Bob", "ann", "Carl", "_work", "bobby"})
        list.add(Buddy(name));
    // Comparing plain code points would give Bob, Carl, _work, ann, bobby, zed, because capitals
    // come before "_" and "_" before small letters.
    EXPECT_EQ(list.names(), (QStringList{"_work", "ann", "Bob", "bobby", "Carl", "zed"}));
    EXPECT_EQ(list.indexOf("CARL"), 4);
}

TEST(FriendsListBox, LooksUpIgnoringCaseAndHoldsANameOnce)
{
    FriendsListBox list(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const QString& name : kShuffled)
        list.add(Buddy(name));
    Tbuddy* bob = list.find("Bob");
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(list.find("BOB"), bob);
    EXPECT_EQ(list.find("bob"), bob);
    EXPECT_EQ(list.indexOf("bOb"), kSorted.indexOf("Bob"));
    EXPECT_EQ(list.find("\u00C9VA"), list.find("\u00E9va"));
    EXPECT_EQ(list.find("eva"), nullptr); // an accent is not a case
    EXPECT_EQ(list.find("bo"), nullptr);
    EXPECT_EQ(list.indexOf("nobody"), -1);

    // A name already held in another case is refused with -1, and the record added first stays as
    // it was.
    EXPECT_EQ(list.add(Buddy("ANN")), -1);
    EXPECT_EQ(list.count(), kSorted.size());
    EXPECT_EQ(list.find("ann")->Name, QStringLiteral("ann"));
}

TEST(FriendsListBox, TakeAndRemoveKeepOrderAndLookUps)
{
    FriendsListBox list(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const QString& name : kShuffled)
        list.add(Buddy(name));
    // The record taken out now belongs to the caller, so its name can still be read after the list
    // has let go of it.
    std::unique_ptr<Tbuddy> carl = list.take(list.indexOf("carl"));
    ASSERT_TRUE(carl);
    EXPECT_EQ(carl->Name, QStringLiteral("Carl"));
    EXPECT_TRUE(list.remove("ZED"));
    EXPECT_FALSE(list.remove("zed"));
    EXPECT_EQ(list.names(), (QStringList{"_work", "ann", "Bob", "bobby", "Dave", "\u00E9va"}));
    // Entries behind a removed one must move down in the look-up too: without "Carl", "Dave" goes
    // from 5 to 4.
    for (int i = 0; i < list.count(); ++i)
        EXPECT_EQ(list.indexOf(list.name(i).toUpper()), i);
    EXPECT_EQ(list.find("carl"), nullptr);
    EXPECT_EQ(list.take(99), nullptr);
    list.add(Buddy("carl"));
    EXPECT_EQ(list.indexOf("CARL"), 4);
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.find("ann"), nullptr);
}

TEST(FriendsListBox, AddManyMergesLikeSingleAdds)
{
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    FriendsListBox one(locale);
    FriendsListBox many(locale);
    for (const char* name : {"ann", "Zed", "mia"}) {
        one.add(Buddy(name));
        many.add(Buddy(name));
    }
    // "ANN" clashes with an entry already in the list and "Bob" with "bob" earlier in the same
    // batch, so 3 + 7 names leave 8.
    const QStringList later = {"bob", "ANN", "kim", "Bob", "_g", "zoe", "amy"};
    std::vector<std::unique_ptr<Tbuddy>> batch;
    for (const QString& name : later) {
        one.add(Buddy(name));
        batch.push_back(Buddy(name));
    }
    many.addMany(std::move(batch));
    EXPECT_EQ(many.names(), one.names());
    EXPECT_EQ(many.names(), (QStringList{"_g", "amy", "ann", "bob", "kim", "mia", "Zed", "zoe"}));
    for (int i = 0; i < many.count(); ++i)
        EXPECT_EQ(many.indexOf(many.name(i)), i);
}

TEST(FriendsListBox, ThreeHundredEntriesAreAllWalked)
{
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    QStringList names;
    // The number keeps the names distinct (0 gives "abuddy0", 27 gives "bbuddy27"); a repeated
    // name would be refused and the count would fall short of 300.
    for (int i = 0; i < 300; ++i)
        names.append(QStringLiteral("%1buddy%2").arg(QChar('a' + i % 26)).arg(i));
    QStringList shuffled = names;
    std::shuffle(shuffled.begin(), shuffled.end(), *QRandomGenerator::global());
    FriendsListBox list(locale);
    std::vector<std::unique_ptr<Tbuddy>> half;
    for (int i = 0; i < shuffled.size(); ++i) {
        // Odd positions are added singly first, so the batch has to be merged in between 150
        // records already there.
        if (i % 2)
            list.add(Buddy(shuffled[i]));
        else
            half.push_back(Buddy(shuffled[i]));
    }
    list.addMany(std::move(half));

    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), collator);
    int visited = 0;
    for (int i = 0; i <= list.lastBuddyIndex(); ++i, ++visited)
        EXPECT_EQ(list.name(i), names[i]);
    EXPECT_EQ(visited, 300);
}

} // namespace

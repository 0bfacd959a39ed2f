/*
 * Checks the buddy model against contact files in a scratch user folder, with recorded sockets and
 * logged callbacks standing in for the network and the window. A typical test writes .cnt files,
 * loads them, calls the model, then compares the record in memory, the bytes on disk and the event
 * texts in order. Taking from the log also empties it, so an expectation covers what happened
 * since the previous take; the helpers that prepare state drain it for that reason. Records belong
 * to the model's list and are replaced by a fresh load, so a pointer to one must be looked up
 * again afterwards.
 */
#include "buddymodel.h"
#include "buddytestkit.h"
#include "contactfile.h"
#include "peerline.h"
#include "printers.h"
#include "recorders.h"
#include "scriptedboxes.h"
#include "suitedirs.h"

#include "folders.h"
#include "inifile.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace hubdesk;
using hubdesk::testkit::EventLog;
using hubdesk::testkit::RecordingSockets;

namespace {

// Builds an expected peer line. The count-and-character constructor gives exactly one marker byte
// in front of the text.
QByteArray L(const QByteArray& rest)
{
    return QByteArray(1, PeerLineMarker) + rest;
}

// Member order matters: the model is declared last and so destroyed first, while the sockets it
// was given and the log its callbacks write to still exist.
class BuddyModelTest : public ::testing::Test {
protected:
    SuiteDirs dirs;
    RecordingSockets sockets;
    EventLog log;
    QString folder;
    std::unique_ptr<BuddyModel> model;

    void SetUp() override
    {
        // The folder has to be made here because the tests write their files straight into it. The
        // session's name and e-mail reappear as the sender fields of the peer lines expected
        // further down.
        folder = orvik::UserFolder(QStringLiteral("bob"));
        orvik::ForceFolders(folder);
        model = std::make_unique<BuddyModel>(
            BuddySession{"bob", "bob@example.org", folder, dirs.programDir()}, &sockets);
        log.attach(*model);
    }

    // Plain joining: the folder must already end in a separator, and the name keeps the case the
    // test gives it.
    QString path(const QString& name) const { return folder + name + ".cnt"; }
    void write(const QString& name, const QByteArray& content) const { SuiteDirs::writeFile(path(name), content); }
    QByteArray contents(const QString& name) const { return SuiteDirs::readFile(path(name)); }
    bool exists(const QString& name) const { return QFileInfo::exists(path(name)); }
    // Hidden files are listed too, so a stray file whose name starts with a dot would also fail a
    // comparison. Sorting by name lets the result be compared with a literal list.
    QStringList folderFiles() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // ann and carl as plain buddies, loaded fresh.
    void loadTwo()
    {
        write("ann", "[Friend]\r\nUserID=ann\r\nemail=ann@example.org\r\n");
        write("carl", "[Friend]\r\nUserID=carl\r\n");
        // A fresh load adds online=0 to both files, which is why later byte comparisons contain an
        // online line that was not written here.
        model->LoadBuddies(true);
        log.take();
    }
    // Sets name online on a new connection from address; returns the connection.
    QObject* goOnline(const QString& name, const QString& address = "10.0.0.2")
    {
        QObject* c = sockets.make(address);
        // The blank e-mail leaves the stored one alone, so this helper changes no contact key but
        // online.
        model->SetBuddyPresence(name, QString(), c, true);
        log.take();
        return c;
    }
};

TEST_F(BuddyModelTest, FreshLoadReadsEveryContactFileAndMarksItOffline)
{
    // The file claims online=1, yet the entry must start offline. The 300 characters exceed the
    // limit of 255, so 45 are cut in memory while the file keeps them all.
    write("ann", "[Friend]\r\nUserID=ann\r\nonline=1\r\nBLOCK=1\r\nIgnoreMessages=1\r\n"
                 "DirectConnect=" + QByteArray(300, '7') + "\r\n");
    write("_work", "[friend]\r\nisGroup=1\r\nmembers=ann,Carl,\r\n");
    // With no UserID in the file, the name expected in the list, "Carl", can come from nothing but
    // the file name; extension and section are matched whatever their case.
    SuiteDirs::writeFile(folder + "Carl.CNT", "[FRIEND]\r\nEmail=c@x\r\n");
    SuiteDirs::writeFile(folder + "notes.txt", "not a contact");
    SuiteDirs::writeFile(folder + ".cnt", "[Friend]\r\n"); // no name at all
    // A folder that is named like a contact file must not become an entry.
    QDir().mkpath(folder + "folder.cnt");

    model->LoadBuddies(true);

    const FriendsListBox& list = model->FriendsList();
    // The order ignores case: plain character order would put "Carl" first, and the files were
    // written in yet another order.
    EXPECT_EQ(list.names(), (QStringList{"_work", "ann", "Carl"}));
    // An index, not a count: three entries give 2, and an empty list gives -1.
    EXPECT_EQ(model->LastBuddyIndex(), 2);
    const Tbuddy* ann = model->FindBuddy("ANN");
    ASSERT_NE(ann, nullptr);
    EXPECT_TRUE(ann->Blocked);
    EXPECT_TRUE(ann->IgnoreMessages);
    EXPECT_FALSE(ann->IsGroup);
    EXPECT_EQ(ann->DirectConnect, QString(255, '7'));
    // A loaded entry starts with the 30 second countdown although it is neither online nor
    // connecting.
    EXPECT_EQ(ann->KeepAlive, 30);
    EXPECT_FALSE(ann->Online);
    EXPECT_FALSE(ann->Connecting);
    EXPECT_TRUE(model->FindBuddy("_work")->IsGroup);
    EXPECT_FALSE(model->FindBuddy("carl")->Blocked);

    // online = 0 goes into every contact file; nothing else changes.
    EXPECT_EQ(contents("ann"), QByteArray("[Friend]\r\nUserID=ann\r\nonline=0\r\nBLOCK=1\r\nIgnoreMessages=1\r\n"
                                          "DirectConnect=" + QByteArray(300, '7') + "\r\n"));
    // A missing online key is added at the end of the section, whereas ann's existing one above
    // was rewritten in place.
    EXPECT_EQ(contents("_work"), QByteArray("[friend]\r\nisGroup=1\r\nmembers=ann,Carl,\r\nonline=0\r\n"));
    EXPECT_EQ(SuiteDirs::readFile(folder + "Carl.CNT"), QByteArray("[FRIEND]\r\nEmail=c@x\r\nonline=0\r\n"));
    EXPECT_EQ(SuiteDirs::readFile(folder + "notes.txt"), QByteArray("not a contact"));
    EXPECT_TRUE(log.events.isEmpty()); // the caller repaints
}

TEST_F(BuddyModelTest, LaterLoadRefreshesOnlyBlockedAndAddsNewFiles)
{
    write("ann", "[Friend]\r\nBLOCK=0\r\nDirectConnect=10.0.0.1\r\nonline=1\r\n");
    model->LoadBuddies(true);
    Tbuddy* ann = model->FindBuddy("ann");
    // Five keys now differ from, or are missing in, what was loaded or written back, so the checks
    // show which of them a later load takes over.
    write("ann", "[Friend]\r\nBLOCK=1\r\nDirectConnect=10.9.9.9\r\nIgnoreMessages=1\r\nisGroup=1\r\nonline=1\r\n");
    write("dave", "[Friend]\r\nonline=1\r\n");

    model->LoadBuddies(false);

    // Keeping the record matters to whoever holds a pointer to it, and to the presence and
    // connection stored in it.
    EXPECT_EQ(model->FindBuddy("ann"), ann); // the same record
    EXPECT_TRUE(ann->Blocked);
    EXPECT_EQ(ann->DirectConnect, QStringLiteral("10.0.0.1")); // not until the next sign-on
    EXPECT_FALSE(ann->IgnoreMessages);
    EXPECT_FALSE(ann->IsGroup);
    EXPECT_EQ(model->FriendsList().names(), (QStringList{"ann", "dave"}));
    EXPECT_TRUE(contents("dave").contains("online=1")); // only a fresh load writes online
    EXPECT_TRUE(contents("ann").contains("online=1"));

    // An entry whose file went away stays until the next fresh load, which empties the list.
    QFile::remove(path("dave"));
    model->LoadBuddies(false);
    EXPECT_NE(model->FindBuddy("dave"), nullptr);
    model->LoadBuddies(true);
    EXPECT_EQ(model->FriendsList().names(), QStringList{"ann"});
    // The fresh load made a new record, so the pointer taken before it must not be followed from
    // here on.
    EXPECT_NE(model->FindBuddy("ann"), ann);
}

TEST_F(BuddyModelTest, LoadWithoutAFolderGivesAnEmptyList)
{
    // Points the session at a folder that was not created. Loading must cope with that and must
    // not create it either.
    model->setSession(BuddySession{"bob", "", dirs.windowsFile("my friends/nobody/"), ""});
    model->LoadBuddies(true);
    EXPECT_EQ(model->LastBuddyIndex(), -1);
    EXPECT_FALSE(QFileInfo::exists(dirs.windowsFile("my friends/nobody")));
}

TEST_F(BuddyModelTest, ReadersGiveTheFileOrTheDefaults)
{
    // No load takes place in this test, so the readers have to answer from the file. BLOCK=2
    // counts as set because it is a number other than 0, the "x" is no number and reads as not
    // set, and 256 characters are one too many, so one is cut.
    write("_g", "[Friend]\r\nisGroup=1\r\nBLOCK=2\r\nIgnoreMessages=x\r\nmembers=ann,bob,\r\n"
                "DirectConnect=" + QByteArray(256, 'a') + "\r\n");
    EXPECT_TRUE(model->ReadIsGroup("_G"));
    EXPECT_TRUE(model->ReadBlocked("_g"));
    EXPECT_FALSE(model->ReadIgnoreMessages("_g"));
    EXPECT_EQ(model->ReadDirectConnect("_g"), QString(255, 'a'));
    EXPECT_EQ(model->ReadGroupMembers("_g"), QStringLiteral("ann,bob,"));
    EXPECT_FALSE(model->ReadIsGroup("nobody"));
    // Joined to the folder as a path, this would lead back to the blocked _g; the false shows that
    // the name is refused, not resolved.
    EXPECT_FALSE(model->ReadBlocked("../bob/_g"));
    EXPECT_EQ(model->ReadGroupMembers("nobody"), QString());
    EXPECT_FALSE(model->IsBuddyOnline("nobody"));
    EXPECT_FALSE(model->IsBuddyAway("nobody"));
    EXPECT_EQ(model->FindBuddy("nobody"), nullptr);
}

TEST_F(BuddyModelTest, GoingOnlineAnnouncesOnceAndRecordsTheConnection)
{
    loadTwo();
    QObject* first = sockets.make("10.0.0.2");
    model->SetBuddyPresence("ANN", "", first, true);

    // The announcements carry the name as the caller spelled it, "ANN", although the entry is
    // listed as "ann".
    EXPECT_EQ(log.take(), (QStringList{"sound 3", "strip ANN on", "notify <online>ANN", "repaint"}));
    const Tbuddy* ann = model->FindBuddy("ann");
    EXPECT_TRUE(ann->Online);
    EXPECT_EQ(ann->KeepAlive, 300);
    EXPECT_FALSE(ann->Connecting);
    EXPECT_EQ(ann->Address, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(ann->Socket, first);
    EXPECT_TRUE(model->IsBuddyOnline("Ann"));
    // A blank e-mail leaves the stored one.
    EXPECT_EQ(contents("ann"), QByteArray("[Friend]\r\nUserID=ann\r\nemail=ann@example.org\r\nonline=1\r\n"));
    EXPECT_EQ(model->Connections().connectionOf("ann"), first);

    // Online again on a second connection (both called at once): no second announcement,
    // the newer connection carries the lines, a non-blank e-mail is stored.
    QObject* second = sockets.make("?");
    // This e-mail has blanks around it, and it is read back below without them.
    model->SetBuddyPresence("ann", " ann@new.org ", second, true);
    EXPECT_EQ(log.take(), QStringList{"repaint"});
    EXPECT_EQ(ann->Socket, second);
    EXPECT_EQ(ann->Address, QStringLiteral("?"));
    // The newer connection replaces the older under the same name, whatever its case, so the count
    // stays at 1.
    EXPECT_EQ(model->Connections().count(), 1);
    EXPECT_EQ(model->Connections().connectionOf("ANN"), second);
    EXPECT_EQ(ContactFile(path("ann")).email(), QStringLiteral("ann@new.org"));
    // Being replaced does not close the first connection.
    EXPECT_TRUE(sockets.closed.isEmpty());
}

TEST_F(BuddyModelTest, GoingOfflineClosesTheConnectionAndClearsPresence)
{
    loadTwo();
    QObject* c = goOnline("ann");
    Tbuddy* ann = model->FindBuddy("ann");
    // Sets an away state first, so that going offline has something to clear.
    model->SetBuddyAway("ann", true, "lunch");
    log.take();

    model->SetBuddyPresence("Ann", "", c, false);

    // Here the strip comes before the sound, the reverse of going online.
    EXPECT_EQ(log.take(), (QStringList{"strip Ann off", "sound 4", "notify <offline>Ann", "repaint"}));
    EXPECT_EQ(sockets.closed, QList<QObject*>{c});
    EXPECT_FALSE(ann->Online);
    EXPECT_FALSE(ann->Away);
    EXPECT_FALSE(ann->Connecting);
    EXPECT_EQ(ann->KeepAlive, 0);
    EXPECT_TRUE(ann->Address.isEmpty());
    EXPECT_FALSE(model->Connections().contains("ann"));
    EXPECT_TRUE(contents("ann").contains("online=0"));

    // Offline again, or a connect that failed: quiet, but the countdown and file are reset.
    ann->Connecting = true;
    // Any value other than 0 would do; it makes the reset visible. The call passes no connection,
    // as there is none after a failed connect.
    ann->KeepAlive = 12;
    model->SetBuddyPresence("ann", "", nullptr, false);
    EXPECT_TRUE(log.take().isEmpty());
    EXPECT_FALSE(ann->Connecting);
    EXPECT_EQ(ann->KeepAlive, 0);
    // Still the one close from before: the quiet call closed nothing.
    EXPECT_EQ(sockets.closed.size(), 1);
}

TEST_F(BuddyModelTest, OfflineForAnUnlistedNameDoesNothing)
{
    loadTwo();
    // Registers a connection for a name that has no entry. The offline call must leave even that
    // alone, and must not create a contact file as the online call does for an unlisted name.
    model->Connections().add("zoe", sockets.make("10.0.0.9"));
    model->SetBuddyPresence("zoe", "z@x", nullptr, false);
    EXPECT_TRUE(log.take().isEmpty());
    EXPECT_FALSE(exists("zoe"));
    EXPECT_EQ(model->FindBuddy("zoe"), nullptr);
    EXPECT_TRUE(model->Connections().contains("zoe"));
}

TEST_F(BuddyModelTest, AnUnlistedNameComingOnlineGetsAFileAndAnEntry)
{
    loadTwo();
    QObject* c = sockets.make("10.0.0.5");
    model->SetBuddyPresence("zoe", "zoe@example.org", c, true);

    // This file's keys differ from those AddBuddy writes: UserRef comes before email, and there is
    // no isGroup.
    EXPECT_EQ(contents("zoe"),
              QByteArray("[Friend]\r\nUserID=zoe\r\nUserRef=zoe\r\nemail=zoe@example.org\r\nonline=1\r\n"));
    const Tbuddy* zoe = model->FindBuddy("zoe");
    ASSERT_NE(zoe, nullptr);
    EXPECT_TRUE(zoe->Online);
    EXPECT_EQ(zoe->Socket, c);
    EXPECT_EQ(model->FriendsList().names(), (QStringList{"ann", "carl", "zoe"}));
    // The entry is created and set online in one call, so the announcements match those of a buddy
    // who was already listed.
    EXPECT_EQ(log.take(), (QStringList{"sound 3", "strip zoe on", "notify <online>zoe", "repaint"}));
}

TEST_F(BuddyModelTest, ANameThatIsNoUserNameNeverBecomesAFile)
{
    loadTwo();
    // Where "../evil" would end up if it were simply joined to the folder.
    const QString outside = dirs.windowsFile("my friends/evil.cnt");
    // The names cover path parts, a blank, the comma that separates group members, a colon, a
    // quote and the empty name. The one with a null character is joined from pieces because a
    // plain literal would end at the null.
    for (const QString& name : {QString("../evil"), QString("..\\evil"), QString(".."), QString("a b"),
                                QString("ann,carl"), QString("x:y"), QString("q\"t"), QString(),
                                QString("a") + QChar(0) + "b"}) {
        model->SetBuddyPresence(name, "e@x", sockets.make("10.0.0.6"), true);
        EXPECT_EQ(model->FindBuddy(name), nullptr) << name.toStdString();
    }
    EXPECT_TRUE(log.take().isEmpty());
    EXPECT_EQ(folderFiles(), (QStringList{"ann.cnt", "carl.cnt"}));
    EXPECT_FALSE(QFileInfo::exists(outside));
    // The refusal covers the connection as well: none of those passed in was registered.
    EXPECT_EQ(model->Connections().count(), 0);
}

TEST_F(BuddyModelTest, AwayIsSetOnListedEntriesOnly)
{
    loadTwo();
    // 300 characters are cut to 255, the limit for short texts in a record.
    model->SetBuddyAway("ANN", true, QString(300, 'z'));
    const Tbuddy* ann = model->FindBuddy("ann");
    EXPECT_TRUE(ann->Away);
    EXPECT_EQ(ann->AwayText, QString(255, 'z'));
    EXPECT_TRUE(model->IsBuddyAway("ann"));
    EXPECT_EQ(log.take(), QStringList{"repaint"});
    // Coming back also empties the text, so no old message is left in the record.
    model->SetBuddyAway("ann", false, "");
    EXPECT_FALSE(ann->Away);
    EXPECT_TRUE(ann->AwayText.isEmpty());
    log.take();
    model->SetBuddyAway("nobody", true, "x");
    EXPECT_TRUE(log.take().isEmpty());
}

TEST_F(BuddyModelTest, AddBuddyWritesTheFileLoadsAndLooksUpWhenConnected)
{
    loadTwo();
    // A template stays the caller's: the model makes its own record, as the pointer comparison
    // below shows.
    Tbuddy templ;
    templ.Name = "dave";
    templ.Email = "dave@example.org";
    log.connected = true;
    EXPECT_TRUE(model->AddBuddy(templ));
    // There is no online line: unlike a fresh load, adding a buddy does not write that key.
    EXPECT_EQ(contents("dave"),
              QByteArray("[Friend]\r\nUserID=dave\r\nemail=dave@example.org\r\nUserRef=dave\r\nisGroup=0\r\n"));
    const Tbuddy* dave = model->FindBuddy("dave");
    ASSERT_NE(dave, nullptr);
    EXPECT_NE(dave, &templ);
    EXPECT_TRUE(dave->Email.isEmpty()); // list entries keep no e-mail
    EXPECT_EQ(dave->KeepAlive, 30);
    // The login comes last, when the entry is already in the list.
    EXPECT_EQ(log.take(), (QStringList{"repaint", "notify <created>dave", "login dave"}));

    Tbuddy group;
    group.Name = "_team";
    group.IsGroup = true;
    log.connected = false;
    EXPECT_TRUE(model->AddBuddy(group));
    // An e-mail that was not given still gets its key, with an empty value. Being unconnected, the
    // client starts no login below.
    EXPECT_EQ(contents("_team"), QByteArray("[Friend]\r\nUserID=_team\r\nemail=\r\nUserRef=_team\r\nisGroup=1\r\n"));
    EXPECT_TRUE(model->FindBuddy("_team")->IsGroup);
    EXPECT_EQ(log.take(), (QStringList{"repaint", "notify <created>_team"}));
}

TEST_F(BuddyModelTest, AddBuddyRefusesNamesThatAreNoUserNames)
{
    loadTwo();
    // A refused name must be turned down before anything happens, hence the checks for no event
    // and no new file.
    for (const char* name : {"../x", "a b", "", "..", "a=b"}) {
        Tbuddy templ;
        templ.Name = name;
        EXPECT_FALSE(model->AddBuddy(templ)) << name;
    }
    EXPECT_TRUE(log.take().isEmpty());
    EXPECT_EQ(folderFiles(), (QStringList{"ann.cnt", "carl.cnt"}));
}

TEST_F(BuddyModelTest, DeleteAsksAndNoKeepsEverything)
{
    loadTwo();
    platform::ScriptedBoxes boxes;
    // The question is written out in full here, with its leading carriage return and the name in
    // capitals although "ann" was passed. The next test builds it with DeleteBuddyQuestion.
    boxes.expect("\rAre you sure you want to delete 'ANN' from your buddy list?",
                 platform::BoxKind::Confirmation, platform::BoxButtons::YesNo, platform::BoxResult::No);
    EXPECT_FALSE(model->DeleteBuddy("ann", true));
    EXPECT_EQ(boxes.beeps(), 1);
    EXPECT_TRUE(exists("ann"));
    EXPECT_NE(model->FindBuddy("ann"), nullptr);
    EXPECT_TRUE(log.take().isEmpty());
}

TEST_F(BuddyModelTest, DeleteOfAnOnlineBuddyRemovesEverything)
{
    loadTwo();
    QObject* c = goOnline("ann");
    platform::ScriptedBoxes boxes;
    boxes.expect(DeleteBuddyQuestion("Ann"), platform::BoxKind::Confirmation,
                 platform::BoxButtons::YesNo, platform::BoxResult::Yes);
    EXPECT_TRUE(model->DeleteBuddy("Ann", true));
    EXPECT_FALSE(exists("ann"));
    EXPECT_EQ(model->FindBuddy("ann"), nullptr);
    EXPECT_EQ(model->FriendsList().names(), QStringList{"carl"});
    EXPECT_FALSE(model->Connections().contains("ann"));
    EXPECT_EQ(sockets.closed, QList<QObject*>{c});
    // The connection is closed, but the events of going offline, with their strip and sound, do
    // not appear; the deletion is announced instead.
    EXPECT_EQ(log.take(), (QStringList{"repaint", "clear selection", "repaint", "notify <deleted>Ann"}));
}

TEST_F(BuddyModelTest, DeleteWithoutAskingAnUnlistedName)
{
    loadTwo();
    // Written after the load, so the file exists on disk while the list has no such entry.
    write("ghost", "[Friend]\r\n");
    const QString outside = dirs.windowsFile("my friends/victim.cnt");
    SuiteDirs::writeFile(outside, "keep");
    platform::ScriptedBoxes boxes; // no box may show

    EXPECT_TRUE(model->DeleteBuddy("GHOST", false));
    EXPECT_FALSE(exists("ghost")); // the file goes, whatever its case
    // True does not tell that a file was removed: this name is refused and its target stays. False
    // was the answer when the user said No.
    EXPECT_TRUE(model->DeleteBuddy("../victim", false));
    EXPECT_TRUE(model->DeleteBuddy("..", false));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_EQ(folderFiles(), (QStringList{"ann.cnt", "carl.cnt"}));
    EXPECT_EQ(model->FriendsList().count(), 2);
    EXPECT_TRUE(log.take().isEmpty());
    EXPECT_EQ(boxes.beeps(), 0);
}

TEST_F(BuddyModelTest, BlockingAGroupBlocksItsListedMembers)
{
    // The members try four cases: a listed buddy, one in different case, a name without a file,
    // and a group whose own member must stay unblocked.
    write("_work", "[Friend]\r\nisGroup=1\r\nmembers=ann,Carl,ghost,_sub,\r\n");
    write("_sub", "[Friend]\r\nisGroup=1\r\nmembers=dave,\r\n");
    write("ann", "[Friend]\r\n");
    write("carl", "[Friend]\r\n");
    write("dave", "[Friend]\r\n");
    model->LoadBuddies(true);
    QObject* annLink = goOnline("ann");

    model->BlockBuddy(model->FindBuddy("_work"));

    for (const char* name : {"_work", "ann", "carl", "_sub"}) {
        EXPECT_TRUE(model->FindBuddy(name)->Blocked) << name;
        EXPECT_TRUE(ContactFile(path(name)).blocked()) << name;
        // BLOCK is the last key because the fresh load had already added online, and going online
        // rewrote that line in place.
        EXPECT_TRUE(contents(name).endsWith("BLOCK=1\r\n")) << name;
    }
    EXPECT_FALSE(model->FindBuddy("dave")->Blocked); // a member group's own members stay
    EXPECT_FALSE(exists("ghost"));
    // The group is announced first, then its members in the order of the members key. "Carl"
    // appears as "carl", the spelling of the entry, and "ghost" is skipped.
    EXPECT_EQ(log.take(), (QStringList{"notify <blocked>_work", "notify <blocked>ann", "notify <blocked>carl",
                                       "notify <blocked>_sub"}));
    // Only the online member hears "blockme".
    ASSERT_EQ(sockets.written.size(), 1);
    EXPECT_EQ(sockets.written[0].first, annLink);
    EXPECT_EQ(sockets.written[0].second, L(R"(blockme,bob,"bob@example.org","")"));

    model->UnblockBuddy(model->FindBuddy("_WORK"));
    for (const char* name : {"_work", "ann", "carl", "_sub"}) {
        EXPECT_FALSE(model->FindBuddy(name)->Blocked) << name;
        EXPECT_TRUE(contents(name).endsWith("BLOCK=0\r\n")) << name;
    }
    // Unblocking a group ends in one login with an empty name, not one for each member. A single
    // buddy's login carries his name, as the next test shows.
    EXPECT_EQ(log.take(), (QStringList{"notify <unblocked>_work", "notify <unblocked>ann",
                                       "notify <unblocked>carl", "notify <unblocked>_sub", "login "}));
    // The count is unchanged: unblocking tells the online member nothing.
    EXPECT_EQ(sockets.written.size(), 1);
}

TEST_F(BuddyModelTest, BlockingOneBuddy)
{
    loadTwo();
    Tbuddy* carl = model->FindBuddy("carl");
    model->BlockBuddy(carl);
    EXPECT_TRUE(carl->Blocked);
    EXPECT_EQ(contents("carl"), QByteArray("[Friend]\r\nUserID=carl\r\nonline=0\r\nBLOCK=1\r\n"));
    EXPECT_TRUE(sockets.written.isEmpty()); // offline: nothing sent
    EXPECT_EQ(log.take(), QStringList{"notify <blocked>carl"});
    model->UnblockBuddy(carl);
    EXPECT_EQ(log.take(), (QStringList{"notify <unblocked>carl", "login carl"}));
    EXPECT_TRUE(model->ReadBlocked("carl") == false);
}

TEST_F(BuddyModelTest, EmailOpensTheMailHandler)
{
    write("ann", "[Friend]\r\nEMAIL=ann@example.org\r\n");
    write("carl", "[Friend]\r\n");
    // Collects the addresses that would be opened, so the test can read them back.
    platform::ShellRecorder shell;
    model->EmailBuddy("ann");
    model->EmailBuddy("carl");
    model->EmailBuddy("");
    // A bare "mailto:" (no e-mail stored) is refused by the platform's URL rule.
    EXPECT_EQ(shell.urls(), QStringList{"mailto:ann@example.org"});
}

TEST_F(BuddyModelTest, RememberSelectedBuddyWritesChannelsIni)
{
    model->RememberSelectedBuddy("  ann ");
    EXPECT_EQ(SuiteDirs::readFile(dirs.programFile("Channels.ini")), QByteArray("[settings]\r\nIselected=ann\r\n"));
    model->RememberSelectedBuddy("");
    // The default "x" tells a missing key from an empty one: the empty result means the key is
    // there without a value.
    EXPECT_EQ(orvik::IniFile(dirs.programFile("Channels.ini")).readString("Settings", "iselected", "x"), QString());
}

TEST_F(BuddyModelTest, SendersWriteOnlyToOnlineBuddies)
{
    loadTwo();
    write("dave", "[Friend]\r\n");
    // A later load adds dave and keeps the two existing records, ann's and carl's.
    model->LoadBuddies(false);
    QObject* ann = goOnline("ann");
    QObject* dave = goOnline("dave");

    EXPECT_EQ(model->GetBuddySocket("ANN"), ann);
    EXPECT_EQ(model->GetBuddySocket("carl"), nullptr);
    EXPECT_EQ(model->GetBuddySocket("nobody"), nullptr);

    EXPECT_TRUE(model->SendPeerLine("ann", "away", "at \"lunch\""));
    EXPECT_FALSE(model->SendPeerLine("carl", "away", "x"));
    model->SendPeerCommand("dave", "plugin.msg", "{key}", false, "data, more");
    model->SendPeerCommand("carl", "plugin.msg", "{key}", false, "x");
    // An empty name with the flag set addresses the online buddies together: ann and dave get the
    // line, carl does not.
    model->SendPeerCommand("", "plugin.close", "{key}", true, "{key}");

    using W = QPair<QObject*, QByteArray>;
    // Quotes inside the text go out as they are, without escaping. A command has its key where the
    // away line has the sender's e-mail.
    EXPECT_EQ(sockets.written, (QList<W>{
        {ann, L(R"(away,bob,"bob@example.org","at "lunch"")")},
        {dave, L(R"(plugin.msg,bob,"{key}","data, more")")},
        {ann, L(R"(plugin.close,bob,"{key}","{key}")")},
        {dave, L(R"(plugin.close,bob,"{key}","{key}")")},
    }));
}

} // namespace

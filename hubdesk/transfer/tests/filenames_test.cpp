// Where received files land, how they are named, and the progress figures.
#include "transfer/filenames.h"
#include "transfer/filetransfer.h"
#include "buddies/peerline.h"

#include "permissions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace hubdesk {
namespace {

// Checks the steps that give a received file its place on disk, and the bookkeeping around them.
// ReceivedFileName reduces the sender's path to a bare name, ReceiveFolder makes the sender's
// folder, ClaimTarget reserves a free name there with a ".part" file, and FinishTarget turns that
// part into the finished file. The order matters: a claim needs an existing folder, and finishing
// needs the path the claim returned. The later tests cover progress figures, the open offers and
// the port line without touching the disk. Most tests walk a table of inputs and expected results,
// and each failure prints its input.
struct NameCase {
    const char* offered;
    const char* expected;
};

// Both "/" and "\" end a folder part, whatever system the sender runs. In "report.final.doc" the
// stem stops at the first dot and the extension keeps three characters, giving "report.fin". An
// empty stem (".profile", "..", a path ending in a separator) or a control character gives the
// fallback "file", while "*" is kept.
TEST(ReceivedFileName, NameEndsAtFirstDotAndKeepsThreeCharacters)
{
    const NameCase cases[] = {
        {"C:\\docs\\report.final.doc", "report.fin"},
        {"notes", "notes"},
        {"C:\\dir\\a.txt", "a.txt"},
        {"/home/ann/a.b", "a.b"},
        {"C:\\x/y\\photo.jpeg", "photo.jpe"},
        {"..", "file"},
        {"x/..", "file"},
        {"a\\", "file"},
        {".profile", "file"},
        {"", "file"},
        {"C:\\dir\\bad\x01name.txt", "file"},
        {"C:\\dir\\star*.txt", "star*.txt"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(ReceivedFileName(QString::fromUtf8(c.offered)), QString::fromUtf8(c.expected)) << c.offered;
}

TEST(ReceivedFileName, ALongNameIsCutToLeaveRoomForANumberAndThePart)
{
    // The limit counts encoded bytes, not characters, so the table needs characters of one, two
    // and four bytes.
    const QString ya(QChar(0x044F)); // two bytes on disk
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // a surrogate pair, four bytes
    struct Case {
        QString offered;
        QString expected;
    };
    // The name may take 243 bytes, since "(99999)" adds 7 and ".part" 5, 255 in all. With ".txt"
    // that leaves 239 for the stem: 239 letters "a", or 119 two-byte letters (238). After "b", 60
    // four-byte characters make 241 bytes and a 61st would make 245; the cut must also never split
    // a surrogate pair.
    const Case cases[] = {
        {"C:\\docs\\" + QString(250, 'a') + ".txt", QString(239, 'a') + ".txt"},
        {QString(250, 'a'), QString(243, 'a')},
        {QString(243, 'a'), QString(243, 'a')},
        {ya.repeated(200) + ".txt", ya.repeated(119) + ".txt"},
        {"b" + smile.repeated(61), "b" + smile.repeated(60)},
    };
    for (const Case& c : cases) {
        const QString name = ReceivedFileName(c.offered);
        EXPECT_EQ(name, c.expected) << c.offered.toStdString();
        // Builds the longest name that could reach the disk: the number goes in before the first
        // dot, or at the end when there is none, and ".part" follows.
        const QString widest = name.left(name.indexOf('.') < 0 ? name.size() : name.indexOf('.')) + "(99999)" +
                               (name.indexOf('.') < 0 ? QString() : name.mid(name.indexOf('.'))) + ".part";
        EXPECT_LE(QFile::encodeName(widest).size(), MaxFileNameBytes) << c.offered.toStdString();
    }
}

// Gives each test a fresh temporary desktop with ann's folder already made, so numbering starts
// from an empty folder.
class TargetFolder : public ::testing::Test {
protected:
    QTemporaryDir desktop;
    QString folder;
    void SetUp() override
    {
        ASSERT_TRUE(desktop.isValid());
        folder = ReceiveFolder(desktop.path(), QStringLiteral("ann"));
        ASSERT_FALSE(folder.isEmpty());
    }
    // A transfer that completes: claims a name and moves its ".part" into place.
    QString receive(const QString& offered)
    {
        // No bytes are written in between: the claim itself creates the ".part" file, so finishing
        // yields an empty file.
        const QString target = ClaimTarget(folder, ReceivedFileName(offered));
        if (target.isEmpty())
            return {};
        return FinishTarget(target);
    }
};

TEST_F(TargetFolder, LiesUnderTheFilesFolderOfTheDesktop)
{
    EXPECT_EQ(folder, QDir(desktop.path()).filePath(QStringLiteral("Orvik\u00AE Files/ann")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// Each transfer finishes before the next claim, so here the finished files are what pushes the
// number up.
TEST_F(TargetFolder, RepeatsGetTheNumberBeforeTheExtension)
{
    EXPECT_EQ(QFileInfo(receive("C:\\report.final.doc")).fileName(), "report.fin");
    EXPECT_EQ(QFileInfo(receive("C:\\report.final.doc")).fileName(), "report(1).fin");
    EXPECT_EQ(QFileInfo(receive("notes")).fileName(), "notes");
    EXPECT_EQ(QFileInfo(receive("notes")).fileName(), "notes(1)");
    EXPECT_EQ(QFileInfo(receive("notes")).fileName(), "notes(2)");
    for (const char* name : {"report.fin", "report(1).fin", "notes", "notes(1)", "notes(2)"})
        EXPECT_TRUE(QFileInfo(QDir(folder).filePath(name)).isFile()) << name;
    EXPECT_TRUE(QDir(folder).entryList({"*.part"}, QDir::Files).isEmpty());
}

// Neither transfer is finished, so the second claim has to step aside for a name that is only
// reserved. Otherwise both would write to the same ".part" file.
TEST_F(TargetFolder, TwoTransfersUnderWayNeverShareAName)
{
    const QString first = ClaimTarget(folder, "a.txt");
    const QString second = ClaimTarget(folder, "a.txt");
    EXPECT_EQ(QFileInfo(first).fileName(), "a.txt");
    EXPECT_EQ(QFileInfo(second).fileName(), "a(1).txt");
    EXPECT_TRUE(QFile::exists(first + ".part"));
    EXPECT_TRUE(QFile::exists(second + ".part"));
}

// A claim does not keep others from creating the final name. FinishTarget then picks the next free
// one, so callers must use the path it returns, here "a(1).txt", and not the claimed one.
TEST_F(TargetFolder, FinishingNeverOverwritesAFileThatAppearedMeanwhile)
{
    const QString target = ClaimTarget(folder, "a.txt");
    QFile part(target + ".part");
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("new");
    part.close();
    QFile other(target);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("theirs");
    other.close();

    const QString final = FinishTarget(target);
    EXPECT_EQ(QFileInfo(final).fileName(), "a(1).txt");
    QFile theirs(target);
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), "theirs");
    QFile ours(final);
    ASSERT_TRUE(ours.open(QIODevice::ReadOnly));
    EXPECT_EQ(ours.readAll(), "new");
    EXPECT_FALSE(QFile::exists(target + ".part"));
}

// The sender's name becomes a folder name, so separators, "..", ":" and blanks must not pass.
TEST(ReceiveFolder, SenderMustBeAValidUserName)
{
    QTemporaryDir desktop;
    for (const char* sender : {"", " ", "..", "a/b", "a\\b", "x:y"}) {
        QString failure;
        EXPECT_TRUE(ReceiveFolder(desktop.path(), QString::fromUtf8(sender), &failure).isEmpty()) << sender;
        // An empty failure text beside an empty folder marks a refused name; a folder that could
        // not be made comes with a reason.
        EXPECT_EQ(failure, QString()) << sender;
    }
    // Nothing was made for any of them.
    EXPECT_EQ(QDir(desktop.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// A fresh account has no Desktop folder yet (the installer records it without making it).
TEST(ReceiveFolder, EveryMissingLevelIsMade)
{
    QTemporaryDir root;
    // The third entry names the folder the second one made, so it also checks that a trailing
    // slash changes nothing.
    for (const char* desktop : {"Desktop", "home/ann/Desktop", "home/ann/Desktop/"}) {
        const QString path = QDir(root.path()).filePath(QString::fromUtf8(desktop));
        QString failure;
        const QString folder = ReceiveFolder(path, QStringLiteral("bob"), &failure);
        EXPECT_EQ(folder, QDir(path).filePath(QStringLiteral("Orvik\u00AE Files/bob"))) << desktop;
        EXPECT_TRUE(QFileInfo(folder).isDir()) << desktop;
        EXPECT_EQ(failure, QString()) << desktop;
    }
    // And one that exists is taken as it is.
    const QString again = ReceiveFolder(QDir(root.path()).filePath("Desktop"), QStringLiteral("bob"));
    EXPECT_TRUE(QFileInfo(again).isDir());
}

// The text gives the whole folder wanted, then in brackets the level where making it stopped.
TEST(ReceiveFolder, AFolderThatCannotBeMadeIsNamedWithTheReason)
{
    QTemporaryDir root;
    const QString locked = QDir(root.path()).filePath("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    // Without write permission the folder can be entered and listed, but nothing can be made in
    // it.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    const QString blocker = QDir(root.path()).filePath("blocker");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString files = QStringLiteral("/Orvik\u00AE Files/bob");
    struct Case {
        QString desktop;
        QString failure;
    };
    // Under "locked" the level that fails is the missing "Desktop"; under "blocker" it is the file
    // itself, whether it stands above the desktop or in its place.
    const Case cases[] = {
        {locked + "/Desktop",
         "the folder " + locked + "/Desktop" + files + " cannot be made (" + locked + "/Desktop: Permission denied)"},
        {blocker + "/Desktop",
         "the folder " + blocker + "/Desktop" + files + " cannot be made (" + blocker + ": a file stands in its place)"},
        {blocker, "the folder " + blocker + files + " cannot be made (" + blocker + ": a file stands in its place)"},
        {QString(), "no Desktop folder is set"},
    };
    {
        // Root would pass the permission check and make the folder, so the capabilities are
        // lowered for these calls only and come back at the end of the block.
        PermissionsApply asAnyUser;
        for (const Case& c : cases) {
            QString failure;
            EXPECT_EQ(ReceiveFolder(c.desktop, QStringLiteral("bob"), &failure), QString()) << c.desktop.toStdString();
            EXPECT_EQ(failure, c.failure) << c.desktop.toStdString();
        }
    }
    EXPECT_EQ(QDir(locked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // Write permission is given back so that anything left inside could be removed with the
    // temporary folder.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(Progress, SixtyFourBitCountsAndLabels)
{
    // This is 4294967306, just past what 32 bits hold. The percentage is rounded down: one byte
    // short of half gives 49, and 100 appears only when the last byte is in. A size of 0 gives 0
    // instead of a division by zero.
    const qint64 big = (qint64(4) << 30) + 10;
    struct Case {
        qint64 bytes, size;
        int percent;
        const char* label;
    };
    const Case cases[] = {
        {0, 0, 0, "Receiving 0 of 0 bytes"},
        {0, big, 0, "Receiving 0 of 4294967306 bytes"},
        {big / 2 - 1, big, 49, "Receiving 2147483652 of 4294967306 bytes"},
        {big / 2, big, 50, "Receiving 2147483653 of 4294967306 bytes"},
        {big - 1, big, 99, "Receiving 4294967305 of 4294967306 bytes"},
        {big, big, 100, "Receiving 4294967306 of 4294967306 bytes"},
        // 30 MB: bytes * 100 no longer fits 32 bits
        {30000000, 40000000, 75, "Receiving 30000000 of 40000000 bytes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressPercent(c.bytes, c.size), c.percent) << c.bytes;
        EXPECT_EQ(BytesLabel("Receiving", c.bytes, c.size), QString::fromLatin1(c.label));
    }
}

// Buddy names match in any case, so all three offers share one list. Taking the middle one leaves
// a and c, and the rejection then ends a. Taking it again gives an empty path, and a rejection
// from carl, who has no offers, changes nothing.
TEST(FileOffers, StartEndsThatOfferRejectEndsTheOldest)
{
    FileOffers offers;
    offers.add("Bob", "C:\\a.txt");
    offers.add("bob", "C:\\b.txt");
    offers.add("bob", "C:\\c.txt");
    EXPECT_TRUE(offers.isOpen("BOB", "C:\\b.txt"));
    EXPECT_FALSE(offers.isOpen("carl", "C:\\b.txt"));
    EXPECT_EQ(offers.take("bob", "C:\\b.txt").path, "C:\\b.txt");
    EXPECT_EQ(offers.take("bob", "C:\\b.txt").path, QString());
    offers.rejectOldest("bob");
    EXPECT_EQ(offers.offers("bob"), QStringList{"C:\\c.txt"});
    offers.rejectOldest("carl");
    EXPECT_EQ(offers.offers("bob"), QStringList{"C:\\c.txt"});
}

TEST(FileOffers, AnAnswerMatchesTheOffersWireForm)
{
    // The wire holds code page 1252: a name beyond it comes back with "?" in its place.
    const QString privet = QString::fromUtf8("/home/ann/\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt");
    const QString privat = QString::fromUtf8("/home/ann/\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB0\xD1\x82.txt");
    const QString wire = "/home/ann/??????.txt";
    ASSERT_EQ(FileOffers::WireForm(privet), wire);
    FileOffers offers;
    ASSERT_TRUE(offers.add("bob", privet, 7));
    // Another path that reads the same on the wire cannot be told apart from it; the same
    // path again, or the same wire form to someone else, can.
    EXPECT_TRUE(offers.clashes("bob", privat));
    EXPECT_FALSE(offers.add("bob", privat));
    EXPECT_FALSE(offers.clashes("bob", privet));
    EXPECT_FALSE(offers.clashes("carl", privat));
    // The lookup does not convert its argument: the path on disk finds nothing, only the wire form
    // does.
    EXPECT_FALSE(offers.isOpen("bob", privet));
    EXPECT_TRUE(offers.isOpen("bob", wire));
    // The answer carries only the wire form, so the real path and the announced size have to come
    // from the stored offer.
    const FileOffers::Offer taken = offers.take("bob", wire);
    EXPECT_EQ(taken.path, privet);
    EXPECT_EQ(taken.size, 7);
    EXPECT_TRUE(offers.offers("bob").isEmpty());
}

// A reader that split at every comma would end the second path at "C:\x" and take the rest for the
// port. Building and parsing are checked as a pair, so a change to one must suit the other.
TEST(PortLine, PathsWithCommasArriveWhole)
{
    struct Case {
        QByteArray line;
        const char* a;
        const char* b;
    };
    const Case cases[] = {
        {BuildPortLine(QByteArray("bob"), "C:\\a.txt", "1234"), "C:\\a.txt", "1234"},
        {BuildPortLine(QByteArray("bob"), "C:\\x,y\\a,b.txt", "99"), "C:\\x,y\\a,b.txt", "99"},
        {BuildPortLine(QByteArray("bob"), "/tmp/a b/c,.txt", "65535"), "/tmp/a b/c,.txt", "65535"},
    };
    for (const Case& c : cases) {
        const PeerDecision d = DecidePeerLine(c.line);
        EXPECT_EQ(d.command, PeerCommand::StartSendFile);
        EXPECT_EQ(d.fields.sender, "bob");
        EXPECT_EQ(d.fields.a, c.a) << c.line.constData();
        EXPECT_EQ(d.fields.b, c.b) << c.line.constData();
    }
}

} // namespace
} // namespace hubdesk

// A fresh load of many contact files left online: the list is offline at once, the files are
// set to online=0 after the load returns, and the session's own writes meanwhile win.
#include "buddymodel.h"
#include "buddytestkit.h"
#include "suitedirs.h"

#include "folders.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

using namespace hubdesk;
using hubdesk::testkit::RecordingSockets;

namespace {

// Gives each test a BuddyModel over the contact folder of "bob", with helpers that write and read
// contact files byte for byte.
class OfflineRewriteTest : public ::testing::Test {
protected:
    SuiteDirs dirs;
    RecordingSockets sockets;
    QString folder;
    // Declared last so that it is destroyed first: the model is given a pointer to the sockets and
    // must not outlive them.
    std::unique_ptr<BuddyModel> model;

    void SetUp() override
    {
        folder = orvik::UserFolder(QStringLiteral("bob"));
        orvik::ForceFolders(folder);
        model = makeModel();
    }
    // Kept apart from SetUp so that a test can build a second model over the same folder, as a
    // later sign-on would.
    std::unique_ptr<BuddyModel> makeModel()
    {
        return std::make_unique<BuddyModel>(
            BuddySession{"bob", "bob@example.org", folder, dirs.programDir()}, &sockets);
    }

    // Padding to three digits (7 gives "user007") makes name order and number order agree for the
    // counts used here.
    static QString name(int i) { return QString("user%1").arg(i, 3, 10, QChar('0')); }
    QString path(const QString& who) const { return folder + who + ".cnt"; }
    // The online argument is a whole line with its CR LF, or an empty string for a file without
    // that key.
    static QByteArray before(int i, const char* online)
    {
        return "[Friend]\r\nUserID=" + name(i).toLatin1() + "\r\n" + online + "email=u@x\r\n";
    }
    void writeAll(int count, const char* online) const
    {
        for (int i = 0; i < count; ++i)
            SuiteDirs::writeFile(path(name(i)), before(i, online));
    }
    // Hidden files are listed as well, so a leftover replacement file counts even if it is hidden.
    QStringList folderFiles() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

TEST_F(OfflineRewriteTest, FilesLeftOnlineAreListedOfflineAndRewrittenAfterTheLoad)
{
    // Left online, already offline, and with no online key at all.
    const int count = 200;
    for (int i = 0; i < count; ++i)
        SuiteDirs::writeFile(path(name(i)), before(i, i % 3 == 0 ? "online=1\r\n" : i % 3 == 1 ? "online=0\r\n" : ""));

    model->LoadBuddies(true);
    ASSERT_EQ(model->FriendsList().count(), count);
    // Checked before waiting for the pass: the records must be offline whatever their files still
    // say.
    for (int i = 0; i < count; ++i)
        EXPECT_FALSE(model->FriendsList().at(i)->Online);

    ASSERT_TRUE(model->OfflineFiles().wait(60000));
    EXPECT_EQ(model->OfflineFiles().pending(), 0);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        // A key that exists is changed in its place, ahead of the email line; a missing one is
        // appended, so user002 ends with "email=u@x" and then "online=0".
        const QByteArray want = i % 3 == 2 ? before(i, "") + "online=0\r\n" : before(i, "online=0\r\n");
        EXPECT_EQ(SuiteDirs::readFile(path(name(i))), want);
    }
    EXPECT_EQ(folderFiles().size(), count); // no replacement left behind
}

TEST_F(OfflineRewriteTest, TheSessionsOwnWritesDuringThePassWin)
{
    const int count = 300;
    writeAll(count, "online=1\r\n");
    model->LoadBuddies(true);
    // Right after the load, while most files still wait: some buddies come online, some are
    // deleted, some come online and go again.
    enum What { Online, Deleted, OnlineAndOffline };
    struct Case {
        int index;
        What what;
    };
    // The indexes run from 40 to 299, so the session's changes meet the pass at different depths,
    // including the very end of the list.
    const Case cases[] = {{40, Online},  {120, Deleted}, {299, Online}, {298, Deleted},
                          {200, Online}, {250, OnlineAndOffline}, {297, Deleted}, {180, Online}};
    for (const Case& c : cases) {
        if (c.what == Deleted) {
            ASSERT_TRUE(model->DeleteBuddy(name(c.index), false));
            continue;
        }
        model->SetBuddyPresence(name(c.index), QString(), sockets.make("10.0.0.2"), true);
        if (c.what == OnlineAndOffline)
            model->SetBuddyPresence(name(c.index), QString(), nullptr, false);
    }
    ASSERT_TRUE(model->OfflineFiles().wait(60000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const QString file = path(name(c.index));
        switch (c.what) {
        case Online:
            EXPECT_TRUE(model->FindBuddy(name(c.index))->Online);
            // If the pass wrote this file from what the load had seen, online=0 would replace the
            // state the session has just stored.
            EXPECT_EQ(SuiteDirs::readFile(file), before(c.index, "online=1\r\n"));
            break;
        case Deleted:
            EXPECT_FALSE(QFileInfo::exists(file)) << "made again by the pass";
            break;
        case OnlineAndOffline:
            // The pass would leave the same bytes, so this case shows that the file is whole, not
            // which of the two wrote last.
            EXPECT_EQ(SuiteDirs::readFile(file), before(c.index, "online=0\r\n"));
            break;
        }
    }
    // Files the session did not touch, at the front and between the changed ones, must still be
    // rewritten: the session's own writes do not end the pass.
    EXPECT_EQ(SuiteDirs::readFile(path(name(0))), before(0, "online=0\r\n"));
    EXPECT_EQ(SuiteDirs::readFile(path(name(296))), before(296, "online=0\r\n"));
}

TEST_F(OfflineRewriteTest, EndingMidwayLeavesEveryFileOldOrNewAndTheNextSignOnFinishes)
{
    const int count = 400;
    writeAll(count, "online=1\r\n");
    model->LoadBuddies(true);
    model.reset(); // the program ends while the pass runs

    int rewritten = 0;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const QByteArray now = SuiteDirs::readFile(path(name(i)));
        // A file cut short or half written would match neither of the two full contents.
        EXPECT_TRUE(now == before(i, "online=1\r\n") || now == before(i, "online=0\r\n")) << now.constData();
        // The comparison adds 1 for a rewritten file and 0 for one still old.
        rewritten += now == before(i, "online=0\r\n");
    }
    // This many files must be done even though the model is destroyed right after the load
    // returns.
    EXPECT_GE(rewritten, OfflineRewrite::InLine);
    EXPECT_EQ(folderFiles().size(), count);

    // Nothing is written once the model is gone.
    const QByteArray last = SuiteDirs::readFile(path(name(count - 1)));
    // Gives a pass that had outlived its model the time to change the last file, which the next
    // check would notice.
    QThread::msleep(50);
    EXPECT_EQ(SuiteDirs::readFile(path(name(count - 1))), last);

    // The next sign-on does the rest.
    model = makeModel();
    // The folder now may hold a mix of old and new files; those already at online=0 must come
    // through with the same bytes.
    model->LoadBuddies(true);
    ASSERT_TRUE(model->OfflineFiles().wait(60000));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(SuiteDirs::readFile(path(name(i))), before(i, "online=0\r\n")) << i;
}

} // namespace

// URL commands, handed-over data files and skin packages reaching their targets, through the
// hand-over of a second start.
#include "pluginfixture.h"

#include "session/connection.h"
#include "plugins/urlcommands.h"
#include "skin/tests/storedzip.h"

#include <QBuffer>
#include <QImage>

using namespace hubdesk;
using namespace plugintest;

namespace {

// Not the shipped skin's size, so the window shows which skin it loaded.
const QSize TallSkin(130, 420);

// A skin package of a whole skin whose faces are of this size.
QByteArray SkinPackage(QSize size)
{
    std::vector<std::pair<QByteArray, QByteArray>> files{{"skin.inf", "[Header]\r\nSkinName=tall\r\n"}};
    for (const char* name : {"main.bmp", "main_click.bmp", "main_disabled.bmp"}) {
        QImage face(size, QImage::Format_RGB32);
        face.fill(Qt::darkGray);
        QBuffer bytes;
        bytes.open(QIODevice::WriteOnly);
        face.save(&bytes, "BMP");
        files.emplace_back(name, bytes.data());
    }
    return skintest::StoredZip(files);
}

} // namespace

TEST_F(CatalogueTest, UrlCommandsReachTheirTargets)
{
    const QString folder = install("probe", "probe", "startup=probe\r\n");
    open();
    QStringList calls;
    PluginHooks& hooks = host().Hooks();
    hooks.composeENote = [&](const QString& to, QPoint, const QString& text, const QString& link) {
        calls << "compose " + to + "|" + text + "|" + link;
    };
    hooks.openCreateWizard = [&](const QString& name, const QString& email) { calls << "wizard " + name + "|" + email; };
    hooks.openChatRoom = [&](const QString& url) { calls << "room " + url; };
    QList<ReminderFill> reminders;
    hooks.openReminderEditor = [&](const ReminderFill& fill) { reminders << fill; };

    // Through the hand-over, as a second start brings them.
    HandOver("ORVIK:PLUGIN?pidkey=probe&param=A+b%20c");
    EXPECT_EQ(programs.starts(), (QList<platform::ProgramRecorder::Start>{{folder + "/probe", {"/web", "/s", "/nil", "/A b 20c"}}}));
    programs.clear();
    HandOver("orvik:plugin?pidkey=&param=x");
    EXPECT_TRUE(programs.starts().isEmpty());

    const QString room = "orvik:chatroom?room=Lobby&server=irc.example&x=" + QString(300, 'y');
    HandOver(room);
    HandOver("orvik:enote?to=Two+Words%20x");
    HandOver("orvik:enote?to=+");
    HandOver("orvik:adduser?user=Carol&email=C@Example.com");
    HandOver("orvik:adduser?email=x@example.com");
    HandOver("orvik:unknown?x=1");
    EXPECT_EQ(calls, (QStringList{"room " + room.left(255), "compose Two Words 20x||", "wizard Carol|C@Example.com"}));

    RunCommandUrl("orvik:reminder?");
    ASSERT_EQ(reminders.size(), 1);
    EXPECT_EQ(reminders[0], ReminderFill{});
    boxes.expect("'x' is not a valid integer value", platform::BoxKind::Error, platform::BoxButtons::Ok,
                 platform::BoxResult::Ok);
    RunCommandUrl("orvik:reminder?month=3&day=x");
    ASSERT_EQ(reminders.size(), 2);
    EXPECT_EQ(reminders[1].steps, 1);
    EXPECT_EQ(reminders[1].month, 3);
}

TEST_F(CatalogueTest, DataFilesActWhenTheirJobEnds)
{
    const QString folder = install("probe", "probe", "startup=probe\r\n");
    dirs.writeProgramFile("skins/Have.skn", "zip");
    open();
    QStringList calls;
    PluginHooks& hooks = host().Hooks();
    hooks.composeENote = [&](const QString& to, QPoint, const QString&, const QString&) { calls << "compose " + to; };
    hooks.startDownloadDialog = [&](const QString& url, const QString& file, qint64 total, bool show, bool install) {
        calls << QStringLiteral("download %1 > %2 %3 %4 %5").arg(url, file).arg(total).arg(show).arg(install);
    };
    const QString skins = dirs.programFile("skins");
    const struct {
        const char* name;
        QByteArray content;
        QStringList calls;
        int beeps;
    } cases[] = {
        {"skin", "action=SKIN\r\nurl=HTTP://Content.example/Blue.skn\r\nname=Blue\r\nSize=2048\r\n",
         {"download http://content.example/blue.skn > " + skins + "/blue.skn 2048 1 1"}, 0},
        {"skin of size 0", "action=skin\r\nurl=http://x/a.skn\r\nname=a\r\nSize=0\r\n", {}, 0},
        {"skin already there", "action=skin\r\nurl=http://x/have.skn\r\nname=HAVE\r\nSize=5\r\n", {}, 1},
        {"skin name leaving the folder", "action=skin\r\nurl=http://x/a.skn\r\nname=../../evil\r\nSize=5\r\n", {}, 0},
        {"skin from a non-web address", "action=skin\r\nurl=file:///etc/passwd\r\nname=p\r\nSize=5\r\n", {}, 0},
        {"onsite URL command, lower-cased", "onsite=1\r\nurl=orvik:enote?to=Bob\r\n", {"compose bob"}, 0},
        {"onsite with an action", "action=other\r\nonsite=1\r\nurl=orvik:enote?to=Bob\r\n", {}, 0},
        {"no section", "", {}, 0},
    };
    int files = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        const int beeps = boxes.beeps();
        const QString path = dirs.programFile(QStringLiteral("data%1.dat").arg(++files));
        SuiteDirs::writeFile(path, c.content.isEmpty() ? QByteArray("nothing\r\n")
                                                       : "[Orvik.Data.File]\r\n" + c.content);
        HandOver(path);
        ASSERT_TRUE(WaitFor([&] { return played(SoundFileName(9)) == files; }));
        QTest::qWait(20);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(boxes.beeps() - beeps, c.beeps);
    }

    // A plug-in data file at a path holding blanks and a double quote.
    const QString path = dirs.programFile(R"(Odd "Name" dir/my data.dat)");
    QDir().mkpath(QFileInfo(path).path());
    SuiteDirs::writeFile(path, "[Orvik.Data.File]\r\naction=plugin\r\nname=PROBE\r\n");
    HandOver(path);
    ASSERT_TRUE(WaitFor([&] { return !programs.starts().isEmpty(); }));
    EXPECT_EQ(programs.starts(), (QList<platform::ProgramRecorder::Start>{{folder + "/probe", {"/s /ext /File:" + path}}}));
    EXPECT_EQ(played(SoundFileName(9)), files + 1);
}

TEST_F(CatalogueTest, SkinPackagesAreCopiedOnceAndInstalled)
{
    open();
    const QString active = dirs.programFile("skins/active/");
    // A package of a name the skins folder holds already: installed, the copy there kept.
    const QString green = dirs.programFile("downloads/Green.skn");
    SuiteDirs::writeFile(green, skintest::StoredZip({{"green.txt", "green"}}));
    dirs.writeProgramFile("skins/green.skn", "old");
    HandOver(green);
    EXPECT_EQ(SuiteDirs::readFile(dirs.programFile("skins/green.skn")), "old");
    EXPECT_FALSE(QFileInfo::exists(dirs.programFile("skins/Green.skn")));
    EXPECT_EQ(SuiteDirs::readFile(active + "green.txt"), "green");

    // A new one is copied and installed, and the window shows it at once.
    const QString tall = dirs.programFile("downloads/Tall.skn");
    SuiteDirs::writeFile(tall, SkinPackage(TallSkin));
    HandOver(tall);
    EXPECT_EQ(SuiteDirs::readFile(dirs.programFile("skins/Tall.skn")), SkinPackage(TallSkin));
    EXPECT_EQ(form->size(), TallSkin) << form->width() << " x " << form->height();

    // What does not install is not kept among the skins, to be chosen in vain: a file that is
    // no package, and a package whose every entry is skipped.
    const std::pair<QString, QByteArray> failing[] = {
        {"Broken.skn", "<html>not found</html>"},
        {"Evil.skn", skintest::StoredZip({{"../evil.txt", "evil"}})},
    };
    for (const auto& [name, content] : failing) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dirs.programFile("downloads/" + name);
        SuiteDirs::writeFile(path, content);
        HandOver(path);
        EXPECT_FALSE(QFileInfo::exists(dirs.programFile("skins/" + name)));
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    EXPECT_FALSE(QFileInfo::exists(dirs.programFile("skins/evil.txt")));
    EXPECT_EQ(form->size(), TallSkin) << form->width() << " x " << form->height();

    // ".SKN" in capitals is a data file: no install, sound 9.
    const QString upper = dirs.programFile("downloads/Loud.SKN");
    SuiteDirs::writeFile(upper, skintest::StoredZip({{"loud.txt", "x"}}));
    HandOver(upper);
    ASSERT_TRUE(WaitFor([&] { return played(SoundFileName(9)) == 1; }));
    EXPECT_FALSE(QFileInfo::exists(active + "loud.txt"));
}

// Before sign-on there is no main window and no plug-in host: a package handed over then is
// installed all the same and kept among the skins, and the window shows it when it comes.
TEST_F(CatalogueTest, ASkinPackageHandedOverBeforeTheMainWindowIsInstalledAndKept)
{
    ASSERT_EQ(CurrentPluginHost(), nullptr);
    const QString tall = dirs.programFile("downloads/Tall.skn");
    SuiteDirs::writeFile(tall, SkinPackage(TallSkin));
    HandOver(tall);
    EXPECT_EQ(SuiteDirs::readFile(dirs.programFile("skins/Tall.skn")), SkinPackage(TallSkin));
    open();
    EXPECT_EQ(form->size(), TallSkin) << form->width() << " x " << form->height();
}

// The Guide window driven as the user drives it: the tree, opening each kind of entry, the
// keys and the menu, the eNotes by sender, and the browsers docked beside it.
#include "guidefixture.h"

#include "buddies/buddymenu.h"
#include "guide/guidesession.h"
#include "scriptedboxes.h"
#include "windowsystemrecorder.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTreeWidget>

#include <memory>

namespace hubdesk::guidetest {
namespace {

// Drives a live TForm5 over temporary folders and checks the tree, the files and the recorded
// calls that result. Setup writes the categories to disk, attaches the hooks and then builds the
// tree; that order matters because building reads the categories and calls the loading hooks.
// Tests then act through open(), the key handler, the menu actions or real mouse events, and
// compare labels, kinds and hookCalls. Addresses are opened by background jobs, so a test waits
// for those before it reads what the shell recorder caught.
class GuideTest : public GuideFixture {
protected:
    std::unique_ptr<TForm5> guide;
    // The recording hooks share this one list, so a comparison checks the order of the calls as
    // well as their arguments.
    QStringList hookCalls;

    void SetUp() override
    {
        // The base fixture must run first: it sets the Favorites and Programs folders and the main
        // window view that the Guide is then built on.
        GuideFixture::SetUp();
        // The captions are deliberately out of alphabetical order so that sorting can be seen. "My
        // Stuff" is none of the known names and becomes a plain KindFolder.
        writeCategories({"Ticklys", "Favorites", "Programs", "eNotes", "NEWS HEADLINES", "My Stuff"});
        guide = std::make_unique<TForm5>();
        GuideHooks& hooks = guide->hooks();
        hooks.ShowENote = [this](const QString& from, const QString& link, const QString& text) {
            hookCalls << "show " + from + "|" + link + "|" + text;
        };
        hooks.OpenReminderEditor = [this](const QString& id) { hookCalls << "edit " + id; };
        // Only "t1" counts as a stored reminder. An entry with another id stands for one whose
        // reminder is gone, and opening the editor or deleting is not asked for it.
        hooks.HasReminder = [](const QString& id) { return id == "t1"; };
        hooks.DeleteReminder = [this](const QString& id, bool ask) {
            hookCalls << "delete " + id + (ask ? " ask" : "");
        };
        hooks.ShowSetup = [this] { hookCalls << "setup"; };
        // Runs inside BuildGuideTree and calls back into the guide, so the guide member has to be
        // assigned before the tree is built.
        hooks.LoadReminders = [this] { guide->AddReminderEntry("Call mum - 10:00 1/2/2026", "t1"); };
        hooks.LoadNewsSources = [this] { guide->SetNewsSources({"World"}); };
        guide->BuildGuideTree();
    }

    void TearDown() override
    {
        // The window goes while the main window view is still set; the base TearDown clears that
        // view afterwards.
        guide.reset();
        GuideFixture::TearDown();
    }

    QTreeWidgetItem* top(const QString& label) const
    {
        // The match is exact, case included, and the first hit wins. A missing label gives
        // nullptr.
        for (int i = 0; i < guide->TreeView1->topLevelItemCount(); ++i)
            if (guide->TreeView1->topLevelItem(i)->text(0) == label)
                return guide->TreeView1->topLevelItem(i);
        return nullptr;
    }
    // Direct children only, in the order shown. kinds() walks the same way, so the two lists line
    // up index by index.
    static QStringList labels(const QTreeWidgetItem* node)
    {
        QStringList out;
        for (int i = 0; i < node->childCount(); ++i)
            out << node->child(i)->text(0);
        return out;
    }
    static QList<int> kinds(const QTreeWidgetItem* node)
    {
        QList<int> out;
        for (int i = 0; i < node->childCount(); ++i)
            out << TForm5::KindOf(node->child(i));
        return out;
    }
    // Labels are compared whole, so a folder has to be asked for with its leading space, as in "
    // Sub".
    static QTreeWidgetItem* child(QTreeWidgetItem* node, const QString& label)
    {
        for (int i = 0; i < node->childCount(); ++i)
            if (node->child(i)->text(0) == label)
                return node->child(i);
        return nullptr;
    }
    void open(QTreeWidgetItem* node)
    {
        // The click handler takes no entry as argument, so the node must be made current before it
        // is called.
        guide->TreeView1->setCurrentItem(node);
        guide->TreeView1Click();
    }
    // Writes the file directly instead of through WriteUrlShortcut, so the name is taken as given,
    // extension or not, and no keyword entry appears in Channels.ini.
    void writeFavorite(const QString& name, const QByteArray& url, const QByteArray& keyword = "") const
    {
        SuiteDirs::writeFile(orvik::JoinPath(favorites, name),
                             "[InternetShortcut]\r\nURL=" + url + "\r\nKeyword=" + keyword + "\r\n");
    }
};

TEST_F(GuideTest, TheTopLevelIsSortedIgnoringCaseAndKnowsItsCategories)
{
    QStringList tops;
    QList<int> topKinds;
    for (int i = 0; i < guide->TreeView1->topLevelItemCount(); ++i) {
        tops << guide->TreeView1->topLevelItem(i)->text(0);
        topKinds << TForm5::KindOf(guide->TreeView1->topLevelItem(i));
    }
    // Sorted by character code, "eNotes" would come last, after "Ticklys", because lower-case
    // letters follow the capitals. Here it comes first.
    EXPECT_EQ(tops, QStringList({"eNotes", "Favorites", "My Stuff", "NEWS HEADLINES", "Programs", "Ticklys"}));
    EXPECT_EQ(topKinds, QList<int>({KindENotes, KindFavorites, KindFolder, KindNews, KindPrograms, KindReminders}));
    EXPECT_EQ(guide->FavoritesNode, top("Favorites"));
    EXPECT_EQ(guide->NewsNode, top("NEWS HEADLINES"));
    // The reminders and news sources hook in after the categories.
    EXPECT_EQ(labels(guide->RemindersNode), QStringList{"Call mum - 10:00 1/2/2026"});
    EXPECT_EQ(labels(guide->NewsNode), QStringList{"World"});
    EXPECT_EQ(guide->windowTitle(), QString("Orvik\u00AE Guide"));
    EXPECT_EQ(guide->Caption->text(), QString("         Orvik\u00AE Guide"));
    // The lock is on from the start; tests that want the Guide to hide must clear CheckBox1
    // themselves.
    EXPECT_TRUE(guide->Locked());
    EXPECT_FALSE(guide->Add1->isEnabled());
}

TEST_F(GuideTest, FavoritesAreListedWithTheirKeywordsAndWithoutIniFiles)
{
    writeFavorite("Orvik Home.URL", "http://home.example/", "home");
    // Labels end at the first dot, so "a.b.URL" shows as "a", and README, having no dot, is listed
    // with an empty label.
    writeFavorite("a.b.URL", "http://ab.example/");
    writeFavorite("README", "http://readme.example/");
    SuiteDirs::writeFile(orvik::JoinPath(favorites, "desktop.ini"), "[.ShellClassInfo]\r\n");
    SuiteDirs::writeFile(orvik::JoinPath(favorites, "Sub/inner.URL"), "[InternetShortcut]\r\nURL=http://in/\r\n");
    open(guide->FavoritesNode);
    // The first, empty label is README. The space in front of "Sub" sorts it ahead of the
    // favorites that have a name, and desktop.ini is missing altogether.
    EXPECT_EQ(labels(guide->FavoritesNode), QStringList({"", " Sub", "[home] Orvik Home", "a"}));
    EXPECT_EQ(kinds(guide->FavoritesNode), QList<int>({KindFavorite, KindFolder, KindFavorite, KindFavorite}));
    EXPECT_TRUE(guide->FavoritesNode->isExpanded());
    QTreeWidgetItem* sub = child(guide->FavoritesNode, " Sub");
    open(sub);
    EXPECT_EQ(labels(sub), QStringList{"inner"});

    // Closing forgets them; the next opening reads them again.
    guide->show();
    guide->close();
    EXPECT_EQ(guide->FavoritesNode->childCount(), 0);
}

TEST_F(GuideTest, ACategoryOfItsOwnListsNothing)
{
    // Not even the working folder's files.
    SuiteDirs::writeFile(QDir::current().filePath("stray-guide-test.URL"), "[InternetShortcut]\r\n");
    // This category has no folder of its own, and QDir takes an empty path as the current
    // directory. The stray file would show up here if the empty path were listed.
    open(top("My Stuff"));
    // Removed before the check so that the working folder is left as it was, whatever the result.
    QFile::remove(QDir::current().filePath("stray-guide-test.URL"));
    EXPECT_EQ(top("My Stuff")->childCount(), 0);
}

TEST_F(GuideTest, EachKindOpensWhatItHolds)
{
    writeFavorite("Web.URL", "http://web.example/page");
    writeFavorite("Script.URL", "javascript:alert(document.cookie)");
    writeFavorite("Local.URL", "file:///etc/passwd");
    writeFavorite("Nothing.URL", "  ");
    writeFavorite("Tokens.URL", "http://t.example/?u=<user>&p=<pass>");
    // This favorite holds a plain path to a file that exists, not a web address, and the path
    // itself is expected to reach the shell.
    const QString dropped = dirs.windowsFile("dropped.txt");
    SuiteDirs::writeFile(dropped, "x");
    writeFavorite("Dropped.URL", dropped.toUtf8());
    SuiteDirs::writeFile(orvik::JoinPath(programs, "Editor.desktop"), "[Desktop Entry]\n");
    // Each numbered line is a headline, the 0xB6 mark and its address. The third has nothing after
    // the mark and is left out, so World lists two entries.
    dirs.writeProgramFile("News.ini", "[World]\r\n0=First\xB6http://news.example/1\r\n"
                                      "1=Second\xB6http://news.example/2\r\n2=No News\xB6\r\n");
    // Favorites and programs are read only when their category is opened, so both must be open
    // before child() can find the entries below.
    open(guide->FavoritesNode);
    open(guide->ProgramsNode);
    QTreeWidgetItem* world = child(guide->NewsNode, "World");
    open(world);
    ASSERT_EQ(labels(world), QStringList({"First", "Second"}));

    struct Case {
        QTreeWidgetItem* node;
        QStringList opened;
        // The name the main window is told, in capitals. It is expected for refused and blank
        // addresses too, where nothing is opened.
        const char* channel;
    };
    // The nodes are looked up once, before the loop, so the cases rely on the entries staying in
    // the tree while others are opened.
    const Case cases[] = {
        {child(guide->FavoritesNode, "Web"), {"http://web.example/page"}, "WEB"},
        {child(guide->FavoritesNode, "Script"), {}, "SCRIPT"},
        {child(guide->FavoritesNode, "Local"), {}, "LOCAL"},
        {child(guide->FavoritesNode, "Nothing"), {}, "NOTHING"},
        // A favorite is the user's own link: the session's name and password never go in.
        {child(guide->FavoritesNode, "Tokens"), {"http://t.example/?u=%3Cuser%3E&p=%3Cpass%3E"}, "TOKENS"},
        {child(guide->FavoritesNode, "Dropped"), {dropped}, "DROPPED"},
        {child(guide->ProgramsNode, "Editor"), {orvik::JoinPath(programs, "Editor.desktop")}, "EDITOR"},
        {world->child(1), {"http://news.example/2"}, "SECOND"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.node, nullptr);
        SCOPED_TRACE(c.node->text(0).toStdString());
        // A new recorder for each case keeps one case's addresses out of the next. The channel
        // name is cleared below for the same reason: a leftover could hide that nothing was set.
        platform::ShellRecorder shell;
        mainWindow.channelName.clear();
        open(c.node);
        // Needed for the cases that expect nothing as well: without the wait, an address opened
        // late would go unnoticed.
        waitForOpeners();
        EXPECT_EQ(shell.opened(), c.opened);
        EXPECT_EQ(mainWindow.channelName, c.channel);
    }
}

// A news source shows the expand mark before its headlines are read; opening it by that mark
// reads them, and a source without headlines loses the mark once opened.
TEST_F(GuideTest, NewsSourcesShowTheExpandMarkBeforeTheyAreOpened)
{
    dirs.writeProgramFile("News.ini", "[World]\r\n0=First\xB6http://news.example/1\r\n");
    guide->SetNewsSources({"World", "Quiet"});
    // Qt draws the mark for a node with children, and also for a childless one whose policy is
    // ShowIndicator. Unread sources depend on the second way.
    const auto marked = [](QTreeWidgetItem* node) {
        return node->childCount() > 0 || node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
    };
    QTreeWidgetItem* world = child(guide->NewsNode, "World");
    QTreeWidgetItem* quiet = child(guide->NewsNode, "Quiet");
    ASSERT_NE(world, nullptr);
    ASSERT_NE(quiet, nullptr);
    EXPECT_TRUE(marked(world));
    EXPECT_TRUE(marked(quiet));

    // Expands the node without the click handler, which is the path a click on the mark takes; the
    // headlines must be read from there too.
    world->setExpanded(true);
    EXPECT_EQ(labels(world), QStringList{"First"});
    open(quiet);
    EXPECT_EQ(quiet->childCount(), 0);
    // Having no children is not enough to lose the mark. The ShowIndicator policy must have been
    // taken back as well.
    EXPECT_FALSE(marked(quiet));
}

TEST_F(GuideTest, LockKeepsTheGuideShownAndUnlockedOpeningHidesIt)
{
    writeFavorite("Web.URL", "http://web.example/");
    guide->show();
    open(guide->FavoritesNode);
    // One recorder spans both openings, so the final count of two shows that the lock decides only
    // whether the window stays, not whether the address opens.
    platform::ShellRecorder shell;
    open(child(guide->FavoritesNode, "Web"));
    EXPECT_TRUE(guide->isVisible());
    guide->CheckBox1->setChecked(false);
    open(child(guide->FavoritesNode, "Web"));
    EXPECT_FALSE(guide->isVisible());
    waitForOpeners();
    EXPECT_EQ(shell.urls().size(), 2);
}

TEST_F(GuideTest, StoredENotesAreListedBySenderMatchedExactly)
{
    const QByteArray sixty(60, 'n');
    // The literal is split after \xB6 because a hex escape takes in every hex digit that follows,
    // and the "da" of "date" would become part of it.
    writeNote("bob_1.txt", "bob", "hello", "x\xB6" "date");
    writeNote("bob_smith_2.txt", "bob_smith", "from smith", "");
    // "Bob" differs from "bob" only in case and is listed under the same sender.
    writeNote("bob_3.txt", "Bob", sixty, "http://a.example/\xB6" "date", "1/1/2026");
    // The file name says nothing of the sender; the note is still listed under bob because of its
    // from field.
    writeNote("odd.txt", "bob", "renamed file", "");
    open(guide->ENotesNode);
    EXPECT_EQ(labels(guide->ENotesNode), QStringList({"bob", "bob_smith"}));
    EXPECT_EQ(kinds(guide->ENotesNode), QList<int>({KindSender, KindSender}));

    QTreeWidgetItem* smith = child(guide->ENotesNode, "bob_smith");
    open(smith);
    QTreeWidgetItem* bob = child(guide->ENotesNode, "bob");
    open(bob);
    // The long message keeps 55 of its 60 characters before the dots. Its file, bob_3.txt, follows
    // bob_1.txt by name, yet its entry comes first, so the entries are not in file order.
    EXPECT_EQ(labels(bob), QStringList({"1/1/2026  " + QString(sixty.left(55)) + "...", "12/17/2026  hello",
                                        "12/17/2026  renamed file"}));
    // Only the note with a real address is a KindENoteLink. A link field of "x" plus the mark, or
    // an empty one, makes a plain KindENote.
    EXPECT_EQ(kinds(bob), QList<int>({KindENoteLink, KindENote, KindENote}));
    EXPECT_EQ(TForm5::KindOf(bob), KindSenderListed);
    EXPECT_EQ(labels(smith), QStringList{"12/17/2026  from smith"});

    // Opening a note shows it with its stored fields.
    open(bob->child(1));
    // The link reaches the hook exactly as stored, with the mark and what follows it; the label's
    // shortening and date are not part of the text.
    EXPECT_EQ(hookCalls, QStringList{QString("show bob|x") + QChar(0xB6) + "date|hello"});

    // Deleting asks nothing; the last note turns the sender back to "not listed".
    platform::ScriptedBoxes boxes;
    guide->TreeView1->setCurrentItem(smith->child(0));
    guide->TreeView1KeyDown(Qt::Key_Delete);
    EXPECT_FALSE(QFileInfo::exists(orvik::JoinPath(messages, "bob_smith_2.txt")));
    EXPECT_EQ(smith->childCount(), 0);
    EXPECT_EQ(TForm5::KindOf(smith), KindSender);
    // No box was scripted, and none may have been shown.
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(GuideTest, ArrivingENotesJoinOnlyWhatIsListed)
{
    // Senders not listed yet: nothing joins the tree (they are read when the category opens).
    EXPECT_EQ(AddENoteToGuide("bob", "1/1/2026", "first", "", "bob_1.txt"), nullptr);
    EXPECT_EQ(guide->ENotesNode->childCount(), 0);

    // Only this note is put on disk. The later ones exist solely as arguments to AddENoteToGuide,
    // which shows where each listed entry came from.
    writeNote("bob_1.txt", "bob", "first", "", "1/1/2026");
    open(guide->ENotesNode);
    // A new sender gets its node; a sender not opened yet gets no entries.
    QTreeWidgetItem* carl = AddENoteToGuide("Carl", "1/1/2026", "hi", "", "carl_1.txt");
    ASSERT_NE(carl, nullptr);
    EXPECT_EQ(labels(guide->ENotesNode), QStringList({"bob", "Carl"}));
    QTreeWidgetItem* bob = child(guide->ENotesNode, "bob");
    // The sender is matched ignoring case, so "BOB" gives back the existing node instead of adding
    // a second one.
    EXPECT_EQ(AddENoteToGuide("BOB", "1/1/2026", "second", "", "bob_2.txt"), bob);
    EXPECT_EQ(bob->childCount(), 0);
    // Once opened, an arriving note is listed at once.
    open(bob);
    AddENoteToGuide("bob", "1/2/2026", "third", "", "bob_3.txt");
    // "second" is absent: it arrived before bob was opened, so it was not added, and opening reads
    // the disk, where it was not written. "third" came after and was added straight from its
    // arguments.
    EXPECT_EQ(labels(bob), QStringList({"1/1/2026  first", "1/2/2026  third"}));
}

TEST_F(GuideTest, DeletingAFavoriteAsksAndKeepsItsKeyword)
{
    // Goes through WriteUrlShortcut because the test needs both halves, the shortcut file and the
    // keyword's entry in Channels.ini.
    const QString path = WriteUrlShortcut("Orvik Home", "http://home.example/", "home", favorites);
    open(guide->FavoritesNode);
    QTreeWidgetItem* home = child(guide->FavoritesNode, "[home] Orvik Home");
    ASSERT_NE(home, nullptr);
    guide->TreeView1->setCurrentItem(home);
    {
        platform::ScriptedBoxes boxes;
        // The question opens with a carriage return and quotes the label as shown, keyword
        // included, not the file name.
        boxes.expect("\rDelete this link '[home] Orvik Home'. Are you sure?", platform::BoxKind::Confirmation,
                     platform::BoxButtons::YesNo, platform::BoxResult::No);
        guide->DeleteSelected();
    }
    EXPECT_TRUE(QFileInfo::exists(path));
    {
        platform::ScriptedBoxes boxes;
        boxes.expect("\rDelete this link '[home] Orvik Home'. Are you sure?", platform::BoxKind::Confirmation,
                     platform::BoxButtons::YesNo, platform::BoxResult::Yes);
        // The menu entry must lead to the same question as the direct call above; only the answer
        // differs.
        guide->Delete1->trigger();
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(guide->FavoritesNode->childCount(), 0);
    // The keyword still names the deleted file. OpenKeywordChannel returns false for such an
    // entry, so the word is then searched for.
    EXPECT_EQ(channels().readString("Channels", "home"), path);
}

TEST_F(GuideTest, RemindersOpenAndDeleteThroughTheirHooks)
{
    QTreeWidgetItem* reminder = guide->RemindersNode->child(0);
    // Opening also makes the entry current, which is why the Delete key on the next line acts on
    // it.
    open(reminder);
    guide->TreeView1KeyDown(Qt::Key_Delete);
    // HasReminder says no to "t9", so deleting this entry calls no hook and adds nothing to the
    // list checked below.
    QTreeWidgetItem* unknown = guide->AddReminderEntry("Gone", "t9");
    guide->TreeView1->setCurrentItem(unknown);
    guide->TreeView1KeyDown(Qt::Key_Delete);
    guide->TreeView1KeyDown(Qt::Key_F2);
    EXPECT_EQ(hookCalls, QStringList({"edit t1", "delete t1 ask", "setup"}));
    // The hook only records the deletion, so "t1" is still in the tree until it is removed here by
    // its id.
    guide->RemoveReminderEntry("t1");
    EXPECT_EQ(labels(guide->RemindersNode), QStringList{"Gone"});
}

TEST_F(GuideTest, AddingTheBrowserPageFilesItUnderTheChosenFolder)
{
    SuiteDirs::writeFile(orvik::JoinPath(favorites, "Sub/old.URL"), "[InternetShortcut]\r\nURL=http://old/\r\n");
    // The browser's answer is the address and the title, each in quotes, with a comma between.
    QString page = "\"http://page.example/a\",\"A / Page\"";
    // The source is shared by the whole program and this one refers to a local variable, so the
    // previous source is put back before the test ends.
    const BrowserPageSource previous = SetBrowserPageSource([&page] { return page; });
    platform::SoundRecorder sounds;

    guide->TreeView1->setCurrentItem(guide->FavoritesNode);
    // The menu entry's text and state are worked out when the menu pops up, so this must come
    // before they are checked.
    guide->PopupMenu1Popup();
    EXPECT_TRUE(guide->Add1->isEnabled());
    EXPECT_EQ(guide->Add1->text(), "&Add - A / Page Here");
    guide->Add1->trigger();
    // The menu shows the title as it is, but the file name has the slash replaced: "A / Page"
    // becomes "A - Page.URL".
    EXPECT_EQ(ReadShortcutUrl(orvik::JoinPath(favorites, "A - Page.URL")), "http://page.example/a");
    // Favorites had not been opened before. Adding to it lists what was already there as well,
    // hence " Sub" beside the new entry.
    EXPECT_EQ(labels(guide->FavoritesNode), QStringList({" Sub", "A - Page"}));

    // On a favorite: filed beside it, in its folder.
    QTreeWidgetItem* sub = child(guide->FavoritesNode, " Sub");
    open(sub);
    guide->TreeView1->setCurrentItem(sub->child(0));
    page = "\"http://page.example/b\",\"Bee\"";
    guide->TreeView1KeyDown(Qt::Key_F4);
    // Added after what is listed, as it comes.
    EXPECT_EQ(labels(sub), QStringList({"old", "Bee"}));
    EXPECT_TRUE(QFileInfo::exists(orvik::JoinPath(favorites, "Sub/Bee.URL")));

    // Elsewhere nothing is filed, and the menu's entry is off.
    guide->TreeView1->setCurrentItem(guide->ENotesNode);
    guide->PopupMenu1Popup();
    EXPECT_FALSE(guide->Add1->isEnabled());
    guide->TreeView1KeyDown(Qt::Key_F4);
    // Only files directly in Favorites are counted, so Bee.URL in Sub does not appear; the F4
    // press on eNotes added nothing.
    EXPECT_EQ(QDir(favorites).entryList(QDir::Files), QStringList{"A - Page.URL"});
    SetBrowserPageSource(previous);
}

TEST_F(GuideTest, WithoutABrowserTheUserGivesTheAddress)
{
    // An empty source means there is no browser to ask.
    const BrowserPageSource previous = SetBrowserPageSource({});
    QString answer = "http://typed.example/x";
    const LinkPrompt prompt = SetLinkPrompt([&](QWidget*, const QString&) { return answer; });
    guide->TreeView1->setCurrentItem(guide->FavoritesNode);
    guide->PopupMenu1Popup();
    // The entry is on even without a page, because the prompt can supply the address.
    EXPECT_TRUE(guide->Add1->isEnabled());
    EXPECT_EQ(guide->Add1->text(), "&Add");
    guide->Add1->trigger();
    EXPECT_EQ(ReadShortcutUrl(orvik::JoinPath(favorites, "http---typed.example-x.URL")), "http://typed.example/x");

    // Cancelled: nothing more is filed.
    answer = QString();
    // A null string from the prompt means the user cancelled.
    guide->Add1->trigger();
    EXPECT_EQ(QDir(favorites).entryList(QDir::Files).size(), 1);

    // "button.add" without a browser opens the wizard without a page.
    QStringList wizard;
    guide->CreateWizard = [&](const QString& url, const QString& name) { wizard << url + "|" + name; };
    guide->AddBrowserPage(0);
    EXPECT_EQ(wizard, QStringList{"|"});
    SetLinkPrompt(prompt);
    SetBrowserPageSource(previous);
}

TEST_F(GuideTest, TheExpandButtonTogglesTheWholeTree)
{
    guide->show();
    open(guide->RemindersNode);
    // The glyph and the tooltip tell what the next click will do: "5" goes with Collapse, "6" with
    // Expand.
    EXPECT_EQ(guide->ActiveButton2->glyph(), "5");
    guide->ActiveButton2Click();
    EXPECT_EQ(guide->ActiveButton2->glyph(), "6");
    EXPECT_EQ(guide->ActiveButton2->toolTip(), "Expand");
    EXPECT_FALSE(guide->RemindersNode->isExpanded());
    guide->ActiveButton2Click();
    EXPECT_EQ(guide->ActiveButton2->glyph(), "5");
    EXPECT_EQ(guide->ActiveButton2->toolTip(), "Collapse");
    EXPECT_TRUE(guide->RemindersNode->isExpanded());
}

TEST_F(GuideTest, ShownAtTheRightEdgeWithTheBrowsersBesideIt)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int width = screen->geometry().width();
    const QRect area = screen->availableGeometry();
    // The Guide starts at the very top of the screen, so its height runs to the lower end of the
    // available area, including any space kept free above it.
    const int bottom = area.y() + area.height();
    // Windows 11 and 13 have browser titles and should be moved; 12 does not and must be left
    // alone.
    platform::WindowSystemRecorder windows({{11, "Page - Netscape"}, {12, "Notes"}, {13, "Mail \u2014 Mozilla Firefox"}});
    // The hook reads this variable at each call, so changing it later plays a logout without
    // building a new Guide.
    bool heartbeat = true;
    guide->hooks().HeartbeatRunning = [&] { return heartbeat; };

    guide->ShowGuide();
    EXPECT_EQ(guide->geometry(), QRect(width - GuideWidth, 0, GuideWidth, bottom));
    // Without at least one move the loop below would check nothing and pass.
    ASSERT_FALSE(windows.moves().isEmpty());
    for (const auto& move : windows.moves()) {
        EXPECT_NE(move.id, 12u);
        EXPECT_EQ(move.geometry, QRect(0, 0, width - GuideWidth, bottom));
    }
    windows.clear();
    guide->close();
    using Move = platform::WindowSystemRecorder::Move;
    // On closing, the browsers get the whole screen with 4 pixels over on each side. With a width
    // of 1024 that is from -4 to 1028, which is 1032 wide.
    EXPECT_EQ(windows.moves(), QList<Move>({{11, QRect(-4, -4, width + 8, bottom + 8)},
                                            {13, QRect(-4, -4, width + 8, bottom + 8)}}));

    // Logged out, closing leaves the browsers alone.
    heartbeat = false;
    guide->ShowGuide();
    windows.clear();
    guide->close();
    EXPECT_TRUE(windows.moves().isEmpty());
}

TEST_F(GuideFixture, TheTreePicturesComeFromTheInstalledStrip)
{
    // Uses the plain fixture because the picture must be in place before the window is
    // constructed, while GuideTest has already built one in SetUp.
    const QString installed = dirs.programFile("assets/images/guide.png");
    QDir().mkpath(QFileInfo(installed).path());
    ASSERT_TRUE(QFile::copy(ORVIK_TEST_SOURCE_DIR "/assets/images/guide.png", installed));
    writeCategories({"Favorites"});
    TForm5 guide;
    ASSERT_EQ(guide.ImageList1.size(), GuideKindCount);
    for (int kind = 0; kind < GuideKindCount; ++kind)
        EXPECT_FALSE(guide.ImageList1[kind].isNull()) << kind;
    guide.BuildGuideTree();
    // Equal cache keys mean the node shows the very picture from the list, not merely one that
    // looks like it.
    EXPECT_EQ(guide.FavoritesNode->icon(0).cacheKey(), guide.ImageList1[KindFavorites].cacheKey());
}

TEST(GuideSizing, TheBandAtTheLeftEdgeSizesTheGuide)
{
    // The band covers distances of 0 to 4 pixels from the edge, both ends included; 5 is outside.
    EXPECT_TRUE(InSizingBand(100, 100));
    EXPECT_TRUE(InSizingBand(104, 100));
    EXPECT_FALSE(InSizingBand(105, 100));
}

TEST_F(GuideTest, DraggingTheLeftEdgeMakesTheGuideWider)
{
    platform::WindowSystemRecorder windows;
    guide->ShowGuide();
    const QRect before = guide->geometry();
    QWidget* strip = guide->Label1;
    const QPoint inBand(1, 100);
    QTest::mousePress(strip, Qt::LeftButton, {}, inBand);
    // Built by hand so that only the global position moves, 50 pixels to the left, while the local
    // one stays inside the band.
    QMouseEvent move(QEvent::MouseMove, QPointF(inBand), QPointF(strip->mapToGlobal(inBand) - QPoint(50, 0)),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(strip, &move);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, inBand);
    // The right edge has to stay put, so the 50 pixels are gained entirely on the left.
    EXPECT_EQ(guide->geometry().right(), before.right());
    EXPECT_EQ(guide->width(), before.width() + 50);
}

TEST_F(GuideTest, TheMouseChoosesTheEntryUnderItAndEnterOpensIt)
{
    guide->show();
    // The row's rectangle and the mouse move below need a window that is laid out and on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(guide.get()));
    guide->TreeView1->setCurrentItem(guide->ENotesNode);
    const QRect row = guide->TreeView1->visualItemRect(guide->FavoritesNode);
    // Moving is enough: no button is pressed, and the entry under the pointer becomes the selected
    // one.
    QTest::mouseMove(guide->TreeView1->viewport(), row.center());
    EXPECT_EQ(guide->Selected(), guide->FavoritesNode);
    SuiteDirs::writeFile(orvik::JoinPath(favorites, "Web.URL"), "[InternetShortcut]\r\nURL=http://w/\r\n");
    QTest::keyClick(guide->TreeView1, Qt::Key_Return);
    EXPECT_EQ(labels(guide->FavoritesNode), QStringList{"Web"});
}

TEST_F(GuideTest, TheMainWindowsButtonsShowCloseAndFreeTheGuide)
{
    // The free functions below work through the global Form5, which has to be the window made in
    // SetUp.
    ASSERT_EQ(Form5, guide.get());
    ToggleGuide();
    EXPECT_TRUE(guide->isVisible());
    // The lock is still on, so this call must change nothing; the same call hides the window once
    // the box is cleared.
    CloseGuideUnlessLocked();
    EXPECT_TRUE(guide->isVisible());
    guide->CheckBox1->setChecked(false);
    CloseGuideUnlessLocked();
    EXPECT_FALSE(guide->isVisible());
    ToggleGuide();
    ToggleGuide();
    EXPECT_FALSE(guide->isVisible());
    FreeGuide();
    EXPECT_EQ(Form5, nullptr);
    // Without the release, TearDown would delete the window a second time.
    guide.release(); // freed by FreeGuide
    // Without a Guide nothing happens.
    ToggleGuide();
    CloseGuide();
    EXPECT_EQ(AddENoteToGuide("bob", "d", "m", "", "f.txt"), nullptr);
}

} // namespace
} // namespace hubdesk::guidetest

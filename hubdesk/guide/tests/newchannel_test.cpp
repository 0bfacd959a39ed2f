// The Create wizard and the new-folder dialog: what each choice writes, what is refused, the
// pages and the folder picker.
#include "guidefixture.h"

#include "guide/newchannel.h"

#include "buddies/buddymodel.h"
#include "buddies/contactfile.h"
#include "scriptedboxes.h"
#include "titles.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <memory>

namespace hubdesk::guidetest {
namespace {

// Drives the Create wizard and the new-folder dialog through their own widgets and judges the
// result by what reaches the disk: contact files, shortcut files and the channels settings. SetUp
// builds a chain in which the login name gives the user folder, the folder goes into the buddy
// model, and the wizard gets a bare pointer to that model; TearDown therefore drops the wizard
// first. Table-driven tests replace the wizard for a new case but keep the model and the folders,
// so files from earlier cases are still there. A test shows the wizard, picks a radio button,
// clicks Button7 once to reach the second page and again to finish.
class WizardTest : public GuideFixture {
protected:
    QString userFolder;
    std::unique_ptr<BuddyModel> model;
    std::unique_ptr<TNewChannelfrm> wizard;
    // Group names the wizard passed to ShowGroupMembers, in call order; no real dialog opens.
    QStringList groupDialogs;

    void SetUp() override
    {
        GuideFixture::SetUp();
        userFolder = orvik::UserFolder(LoginName);
        model = std::make_unique<BuddyModel>(
            BuddySession{LoginName, "ann@example.org", userFolder, dirs.programDir()});
        model->LoadBuddies(true);
        wizard = std::make_unique<TNewChannelfrm>(model.get());
        // Set on this first wizard alone: a test that makes its own wizard does not record into
        // groupDialogs.
        wizard->ShowGroupMembers = [this](const QString& group) { groupDialogs << group; };
    }
    void TearDown() override
    {
        wizard.reset();
        model.reset();
        GuideFixture::TearDown();
    }

    // Shown as its callers show it, without waiting for it to close.
    void show(const QString& url = QString(), const QString& name = QString())
    {
        // Url and name are in place before the window appears, because the choices it offers at
        // show depend on them: without a Url, RadioButton4 is disabled.
        wizard->Url = url;
        wizard->ChannelNameBox->setText(name);
        wizard->show();
    }
    QStringList contactFiles() const
    {
        // Sorted by name, so lists taken before and after a click can be compared directly.
        return QDir(userFolder).entryList({"*.cnt"}, QDir::Files, QDir::Name);
    }
};

TEST_F(WizardTest, BuddiesAndGroupsBecomeContactFiles)
{
    struct Case {
        bool group;
        const char* typed;
        const char* file; // nullptr: refused with a beep, nothing written, still open
        bool isGroup;
    };
    // Blanks around a name are dropped, but one inside it refuses the name. A group's file starts
    // with one underscore: "pals" gains it, while "_mates" keeps its own and does not become
    // "__mates".
    const Case cases[] = {
        {false, "  carol  ", "carol.cnt", false},
        {true, "pals", "_pals.cnt", true},
        {true, "_mates", "_mates.cnt", true},
        {false, "car ol", nullptr, false},
        {false, "a,b", nullptr, false},
        {false, "x=y", nullptr, false},
        {false, "..", nullptr, false},
        {true, "a/b", nullptr, false},
        {true, "c,d", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new wizard puts the case back on the first page; the one before has either closed or
        // stayed on its second page with a refused name.
        wizard = std::make_unique<TNewChannelfrm>(model.get());
        show();
        (c.group ? wizard->RadioButton1 : wizard->RadioButton5)->setChecked(true);
        wizard->Button7->click();
        // Asserted, since the click below tests finishing only if the first one really changed the
        // page.
        ASSERT_EQ(wizard->Button7->text(), "&Finish");
        (c.group ? wizard->Edit2 : wizard->Edit1)->setText(c.typed);
        const QStringList before = contactFiles();
        // Created after the page change, so the beeps counted are those of the finishing click.
        platform::ScriptedBoxes boxes;
        wizard->Button7->click();
        if (!c.file) {
            EXPECT_EQ(boxes.beeps(), 1);
            EXPECT_EQ(contactFiles(), before);
            EXPECT_TRUE(wizard->isVisible());
            continue;
        }
        EXPECT_EQ(boxes.beeps(), 0);
        EXPECT_FALSE(wizard->isVisible());
        EXPECT_EQ(wizard->result(), QDialog::Accepted);
        const QString path = orvik::JoinPath(userFolder, c.file);
        ASSERT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(ContactFile(path).isGroup(), c.isGroup);
        // The model was loaded before this file existed and is not reloaded here, so finding the
        // contact shows that finishing is enough to make it known. A group is looked up with its
        // underscore, as "_pals".
        EXPECT_NE(model->FindBuddy(QFileInfo(path).completeBaseName()), nullptr);
    }
    // The sum of all cases: three accepted names, three files, and nothing left by the six refused
    // ones.
    EXPECT_EQ(contactFiles(), QStringList({"_mates.cnt", "_pals.cnt", "carol.cnt"}));
}

TEST_F(WizardTest, AnEmptyNameDoesNothingAtAll)
{
    show();
    wizard->Button7->click();
    // Trims to nothing. Unlike a malformed name this is passed over without a beep, and the wizard
    // stays open.
    wizard->Edit1->setText("   ");
    platform::ScriptedBoxes boxes;
    wizard->Button7->click();
    EXPECT_EQ(boxes.beeps(), 0);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(contactFiles().isEmpty());
}

TEST_F(WizardTest, TheBuddyPageKeepsTheEmailForTheNewBuddy)
{
    // Called before show, this goes straight to the second page, so a single click on Button7
    // finishes. The address is never typed into the wizard; the test reads it back from the
    // contact file.
    wizard->ShowBuddyPage("dora", "dora@example.org");
    wizard->show();
    EXPECT_EQ(wizard->Button7->text(), "&Finish");
    EXPECT_FALSE(wizard->Panel3->isVisible());
    EXPECT_TRUE(wizard->Panel4->isVisible());
    wizard->Button7->click();
    EXPECT_EQ(ContactFile(orvik::JoinPath(userFolder, "dora.cnt")).email(), "dora@example.org");
}

TEST_F(WizardTest, PagesMoveWithNextAndBack)
{
    show();
    // Centred across the screen, 80 pixels below the main window's top (none here).
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    // With a screen 1024 wide and a wizard 400 wide, the left edge would be 512 - 200 = 312.
    EXPECT_EQ(wizard->pos(), QPoint(screenWidth / 2 - wizard->width() / 2, 80));
    // No Url was given, so there is nothing to make a favorite of and the choice falls to
    // RadioButton5.
    EXPECT_FALSE(wizard->RadioButton4->isEnabled());
    EXPECT_TRUE(wizard->RadioButton5->isChecked());
    EXPECT_EQ(wizard->height(), 230);
    EXPECT_TRUE(wizard->Panel3->isVisible());
    EXPECT_FALSE(wizard->Button8->isEnabled());
    wizard->RadioButton1->setChecked(true);
    wizard->Button7->click();
    // Page is 2 whichever choice was made; the radio button decides which panel fills it, here
    // Panel8 for a group and not the buddy's Panel4.
    EXPECT_EQ(wizard->Page, 2);
    EXPECT_FALSE(wizard->Panel3->isVisible());
    EXPECT_TRUE(wizard->Panel8->isVisible());
    EXPECT_FALSE(wizard->Panel4->isVisible());
    EXPECT_TRUE(wizard->Button8->isEnabled());
    EXPECT_EQ(wizard->Button7->text(), "&Finish");
    // Going back must undo the whole page change: panels, the Back button's state and the caption
    // of Button7.
    wizard->Button8->click();
    EXPECT_EQ(wizard->Page, 1);
    EXPECT_TRUE(wizard->Panel3->isVisible());
    EXPECT_FALSE(wizard->Panel8->isVisible());
    EXPECT_FALSE(wizard->Button8->isEnabled());
    EXPECT_EQ(wizard->Button7->text(), "&Next>");
    wizard->Button6->click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_TRUE(contactFiles().isEmpty());
}

TEST_F(WizardTest, MembersOpensTheGroupDialogForTheGroupName)
{
    show();
    wizard->RadioButton1->setChecked(true);
    wizard->Button7->click();
    EXPECT_FALSE(wizard->Button1->isEnabled());
    // The name goes through the same trimming and underscore rule as on finishing, so the dialog
    // is asked for "_pals".
    wizard->Edit2->setText(" pals ");
    EXPECT_TRUE(wizard->Button1->isEnabled());
    wizard->Button1->click();
    wizard->Edit2->setText("_crew");
    wizard->Button1->click();
    platform::ScriptedBoxes boxes;
    // The blank inside refuses the name: one beep and no call to the hook, which is why the list
    // below ends at "_crew".
    wizard->Edit2->setText("bad name");
    wizard->Button1->click();
    EXPECT_EQ(boxes.beeps(), 1);
    EXPECT_EQ(groupDialogs, QStringList({"_pals", "_crew"}));
}

TEST_F(WizardTest, AFavoriteGoesIntoTheChosenFolderWithItsKeyword)
{
    // Both folders exist before the wizard is shown, so the tree can list them later.
    QDir().mkpath(orvik::JoinPath(favorites, "News"));
    QDir().mkpath(orvik::JoinPath(favorites, "apps"));
    show("http://a.example/b", "a/b");
    EXPECT_TRUE(wizard->RadioButton4->isEnabled());
    EXPECT_EQ(wizard->ChannelNameBox->text(), "a-b");
    wizard->RadioButton4->setChecked(true);
    wizard->Button7->click();
    EXPECT_TRUE(wizard->Panel2->isVisible());
    wizard->keywordBox->setText("ab");
    // Typed after show this time: the slash must become a dash here as well, or the name would
    // point into a folder "a".
    wizard->ChannelNameBox->setText("a/b");
    wizard->Button7->click();
    const QString path = orvik::JoinPath(favorites, "a-b.URL");
    EXPECT_EQ(ReadShortcutUrl(path), "http://a.example/b");
    EXPECT_EQ(ReadShortcutKeyword(path), "ab");
    // The keyword is kept twice, in the shortcut itself and as a settings key whose value is the
    // shortcut's full path.
    EXPECT_EQ(channels().readString("Channels", "ab"), path);

    // Into a sub-folder, and into a new one made on the way.
    wizard = std::make_unique<TNewChannelfrm>(model.get());
    show("http://c.example/", "Cee");
    wizard->RadioButton4->setChecked(true);
    wizard->Button7->click();
    wizard->Button4->click();
    EXPECT_EQ(wizard->height(), 408);
    EXPECT_FALSE(wizard->Button4->isEnabled());
    QTreeWidgetItem* root = wizard->TreeView1->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 2);
    // Sorted without regard to case: by character code "News" would come before "apps".
    EXPECT_EQ(root->child(0)->text(0), "apps");
    EXPECT_EQ(root->child(1)->text(0), "News");
    wizard->TreeView1->setCurrentItem(root->child(1));
    // setCurrentItem selects without a mouse click and so sends no click signal; the handler is
    // called by hand.
    wizard->TreeView1Click(root->child(1));
    // Answers in place of the new-folder dialog, so it must be set before Button5 is clicked.
    wizard->AskFolderName = [] { return QString("Daily"); };
    wizard->Button5->click();
    EXPECT_TRUE(QFileInfo(orvik::JoinPath(favorites, "News/Daily")).isDir());
    // The new folder becomes the current one, which is why finishing files Cee.URL under
    // News/Daily without another selection.
    EXPECT_EQ(wizard->TreeView1->currentItem()->text(0), "Daily");
    wizard->Button7->click();
    EXPECT_TRUE(QFileInfo::exists(orvik::JoinPath(favorites, "News/Daily/Cee.URL")));

    // An empty name writes nothing and the wizard closes.
    wizard = std::make_unique<TNewChannelfrm>(model.get());
    show("http://e.example/", "");
    wizard->RadioButton4->setChecked(true);
    wizard->Button7->click();
    wizard->Button7->click();
    EXPECT_FALSE(wizard->isVisible());
    // Looks at the top folder alone: a-b.URL is left from the first part, and Cee.URL lies deeper
    // and is not listed.
    EXPECT_EQ(QDir(favorites).entryList(QDir::Files), QStringList{"a-b.URL"});
}

// A keyword that no settings key can hold would be filed nowhere, and the keyword would find
// nothing: the wizard names the settings file it could not write, makes no favorite and stays
// open. Keywords the files can hold are filed and found.
TEST_F(WizardTest, AKeywordTheSettingsCannotHoldIsRefusedWithTheWriteError)
{
    struct Case {
        QString keyword;
        bool refused;
    };
    // In a settings file a line for "a=b" would read back as key "a", a leading bracket looks like
    // a section, a leading semicolon like a comment, and outer blanks are lost.
    const Case cases[] = {
        {"a=b", true},
        {"[news", true},
        {";news", true},
        {" news", true},
        {"news ", true},
        {QString::fromUtf8("snow \u2603"), true},
        {QString::fromUtf8("\u65e5\u672c"), true},
        // Neither a bracket inside nor a letter of the code page is refused.
        {"a[b];c", false},
        {QString::fromUtf8("na\u00efve"), false},
    };
    const QString path = orvik::JoinPath(favorites, "Page.URL");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword.toStdString());
        wizard = std::make_unique<TNewChannelfrm>(model.get());
        show("http://page.example/", "Page");
        wizard->RadioButton4->setChecked(true);
        wizard->Button7->click();
        wizard->keywordBox->setText(c.keyword);
        const QStringList keywordsBefore = channels().readSection("Channels");
        platform::ScriptedBoxes boxes;
        // An accepted keyword has no box scripted. For a refused one, pending() falling to 0
        // proves that the box was really shown.
        if (c.refused)
            boxes.expect(orvik::IniWriteErrorText(ChannelsIniPath()), platform::BoxKind::Error,
                         platform::BoxButtons::Ok, platform::BoxResult::Ok, orvik::ClientTitle);
        wizard->Button7->click();
        EXPECT_EQ(boxes.pending(), 0);
        EXPECT_EQ(wizard->isVisible(), c.refused);
        EXPECT_EQ(QFileInfo::exists(path), !c.refused);
        if (c.refused) {
            // A refusal must leave no stray key behind, such as a cut-off form of the keyword.
            EXPECT_EQ(channels().readSection("Channels"), keywordsBefore);
            continue;
        }
        EXPECT_EQ(wizard->result(), QDialog::Accepted);
        // Records the address instead of starting a browser; waitForOpeners must come before the
        // recorded addresses are read.
        platform::ShellRecorder shell;
        EXPECT_TRUE(OpenKeywordChannel(c.keyword));
        waitForOpeners();
        EXPECT_EQ(shell.urls(), QStringList{"http://page.example/"});
        // Every case uses the same file name, so a leftover would let the next accepted case pass
        // without writing anything.
        QFile::remove(path);
    }
}

// A settings file that cannot be written at all: the same box, and the favorite made for the
// keyword is taken back.
TEST_F(WizardTest, AChannelsFileThatCannotBeWrittenLeavesNoFavorite)
{
    QFile::remove(ChannelsIniPath());
    // A folder in the file's place makes every write fail. The file has to go first, since mkpath
    // cannot create a folder over it. The keyword "page" is itself valid, so the write alone
    // causes the refusal.
    ASSERT_TRUE(QDir().mkpath(ChannelsIniPath()));
    show("http://page.example/", "Page");
    wizard->RadioButton4->setChecked(true);
    wizard->Button7->click();
    wizard->keywordBox->setText("page");
    platform::ScriptedBoxes boxes;
    boxes.expect(orvik::IniWriteErrorText(ChannelsIniPath()), platform::BoxKind::Error, platform::BoxButtons::Ok,
                 platform::BoxResult::Ok, orvik::ClientTitle);
    wizard->Button7->click();
    EXPECT_EQ(boxes.pending(), 0);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(QDir(favorites).entryList(QDir::Files), QStringList());
}

// With no Favorites folder known a favorite has nowhere to go: the wizard offers neither the
// favorite nor a folder for it, and even a favorite chosen before writes no file anywhere.
TEST_F(WizardTest, WithoutAFavoritesFolderNoFavoriteNorFolderIsMade)
{
    // Cleared after SetUp created the wizard, so the wizard has to consult the folder later than
    // its construction.
    FavoritesFolder.clear();
    const QString cwd = QDir::currentPath();
    QTemporaryDir work;
    // A path joined to an empty folder name could turn out relative and land in the current
    // directory. An empty temporary one makes such a file visible, and filesMade also watches the
    // Windows folder for shortcuts.
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    const auto filesMade = [&] {
        return QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
               + QDir(dirs.windowsDir()).entryList({"*.URL"}, QDir::Files);
    };

    show("http://a.example/", "Aye");
    EXPECT_FALSE(wizard->RadioButton4->isEnabled());
    EXPECT_TRUE(wizard->RadioButton5->isChecked());
    EXPECT_FALSE(wizard->Button4->isEnabled());
    EXPECT_FALSE(wizard->Button5->isEnabled());

    // Chosen anyway (the choice was left on from an earlier show): Finish and New Folder refuse.
    wizard->RadioButton4->setEnabled(true);
    wizard->RadioButton4->setChecked(true);
    wizard->Button7->click();
    wizard->AskFolderName = [] { return QString("Daily"); };
    wizard->TreeView1->setCurrentItem(wizard->TreeView1->topLevelItem(0));
    // Called directly because click() does nothing on a disabled button, which Button5 was found
    // to be above.
    wizard->Button5Click();
    wizard->Button7->click();
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(filesMade(), QStringList());
    // Restored before work goes out of scope and deletes the directory the process would otherwise
    // still be in.
    QDir::setCurrent(cwd);
}

TEST_F(GuideFixture, TheNewFolderDialogRefusesWhatNoFolderMayBeCalled)
{
    struct Case {
        const char* typed;
        const char* box; // nullptr: accepted
        const char* name;
    };
    // Must outlive the table, whose entries keep bare pointers into its bytes.
    const QByteArray badChars = TNewFolderFrm::BadCharsText().toUtf8();
    const Case cases[] = {
        {"  Work  ", nullptr, "Work"},
        {"R&D", badChars.constData(), ""},
        {"a:b", badChars.constData(), ""},
        {"..", "\rFolder name cannot be made of dots only.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TNewFolderFrm dialog;
        dialog.show();
        dialog.Edit1->setText(c.typed);
        platform::ScriptedBoxes boxes;
        if (c.box)
            boxes.expect(QString::fromUtf8(c.box), platform::BoxKind::Error, platform::BoxButtons::Ok,
                         platform::BoxResult::Ok);
        dialog.Button2->click();
        // A refusal both beeps and shows its box; an accepted name does neither.
        EXPECT_EQ(boxes.beeps(), c.box ? 1 : 0);
        EXPECT_EQ(dialog.isVisible(), c.box != nullptr);
        if (!c.box) {
            // Checked for accepted names alone, so the empty names in the refused rows are not
            // compared.
            EXPECT_EQ(dialog.FolderName(), c.name);
        }
    }
    EXPECT_EQ(TNewFolderFrm::BadCharsText(),
              "\rFolder cannot contain any of the following characters:\r" + QString(28, ' ')
                  + "& \\ : * / ? \" < >");

    TNewFolderFrm dialog;
    dialog.show();
    EXPECT_FALSE(dialog.Button2->isEnabled());
    dialog.Edit1->setText("Kept");
    EXPECT_TRUE(dialog.Button2->isEnabled());
    // Cancelling drops the typed text: FolderName stays empty although Edit1 held "Kept", so a
    // caller can take an empty name as no folder.
    dialog.Button1->click();
    EXPECT_EQ(dialog.FolderName(), "");
    EXPECT_EQ(dialog.windowTitle(), "Create New Folder");
}

} // namespace
} // namespace hubdesk::guidetest

/*
 * Works the other pages of the Properties dialog through their widgets and reads the files back to
 * see what was stored. Two ways of saving are told apart: settings, alias, keywords and mail
 * options wait for Apply, OK or Escape, while news sources and privacy moves are written at the
 * click and survive Cancel. SetupTest writes a known Channels.ini for each test; other files have
 * to be in place before open(), which loads the settings and fills the lists. Boxes, programs and
 * web addresses go to recorders, and an unexpected box fails the test.
 */
#include "dialogsfixture.h"

#include "services/onlinemail.h"
#include "skin/skininstall.h"
#include "skin/tests/skinfixtures.h"

#include "killedsave.h"
#include "registry.h"
#include "suitefont.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using platform::BoxButtons;
using platform::BoxKind;
using platform::BoxResult;

namespace {

QStringList texts(const QListWidget* list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

class SetupTest : public DialogTest {
protected:
    SetupTest() { writeChannels(); }
    // Also called between the rows of the connection test, to take back the item the row before
    // saved. ConnectionSpeed=3 is the index of Local Area Network in ComboBox1.
    void writeChannels()
    {
        dirs.writeProgramFile("Channels.ini",
                              "[Settings]\r\nSound=1\r\nHint=1\r\nHintInterval=10\r\nConnectionSpeed=3\r\n"
                              "HideNewsAlerts=0\r\n[Push News]\r\nmanual=1\r\n");
    }
    // A mouse press on a name, as the user picks it.
    void press(QListWidget* list, const QString& text)
    {
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
        ASSERT_EQ(list->currentItem(), found.first());
    }
    QString channel(const char* section, const char* key) const
    {
        return orvik::IniFile(channelsIni()).readString(section, key, "missing");
    }
    QString mail(const char* key) const { return orvik::IniFile(hubdeskIni()).readString("Mail", key, "missing"); }
    // Makes the name current without a mouse press, so on the skin list nothing is installed,
    // unlike press().
    void selectIn(QListWidget* list, const QString& text)
    {
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        list->setCurrentItem(found.first());
    }
};

} // namespace

TEST_F(SetupTest, ConnectionTypeRuleDecidesTheBuddyCheck)
{
    struct Case {
        int item;
        bool enabled;
        const char* hint;
    };
    // Items 0 to 2 switch the buddy check off, lock its interval and save Hint=0; items 3 and 4
    // allow it. For item 1 the box goes from ticked to cleared and AutoBuddyCheck to false, all
    // before Apply is pressed.
    const Case cases[] = {{0, false, "0"}, {1, false, "0"}, {2, false, "0"}, {3, true, "1"}, {4, true, "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // The row before saved its own item; without this the dialog would not open on item 3.
        writeChannels();
        open();
        EXPECT_EQ(dialog->ComboBox1->currentIndex(), 3);
        EXPECT_TRUE(dialog->CheckBox3->isChecked());
        EXPECT_FALSE(dialog->Button1->isEnabled());
        dialog->ComboBox1->setCurrentIndex(c.item);
        if (c.enabled)
            dialog->CheckBox3->setChecked(true);
        EXPECT_EQ(dialog->CheckBox3->isEnabled(), c.enabled);
        EXPECT_EQ(dialog->Edit2->isEnabled(), c.enabled);
        EXPECT_EQ(dialog->CheckBox3->isChecked(), c.enabled);
        EXPECT_EQ(hubdesk::AutoBuddyCheck, c.enabled);
        EXPECT_EQ(hubdesk::ConnectionSpeed, c.item);
        // The item shown at opening is no change.
        EXPECT_EQ(dialog->Button1->isEnabled(), c.item != 3);
        // For item 3 the button is disabled and the click does nothing; the file then still holds
        // the values of writeChannels(), which are the ones expected.
        dialog->Button1->click();
        EXPECT_FALSE(dialog->Button1->isEnabled());
        EXPECT_EQ(channel("Settings", "Hint"), c.hint);
        EXPECT_EQ(channel("Settings", "ConnectionSpeed"), QString::number(c.item));
        dialog.reset();
    }
    // The order counts as much as the texts, because the item's index is what ConnectionSpeed
    // saves: Cable Modem must stay at 4.
    EXPECT_EQ(QStringList({"14400 bps modem", "28800 bps or faster modem", "ISDN", "Local Area Network",
                           "Cable Modem"}),
              [this] {
                  open();
                  QStringList items;
                  for (int i = 0; i < dialog->ComboBox1->count(); ++i)
                      items << dialog->ComboBox1->itemText(i);
                  return items;
              }());
}

TEST_F(SetupTest, NumbersAndTheAliasAreSavedWithTheirLimits)
{
    struct Case {
        QString hint, check, alias;
        QString savedHint, savedCheck, savedAlias;
    };
    // A hint interval of 2 is raised to 5, and text that is no number gives 5 too, while 7 stays.
    // A mail check of 0 becomes 1, blanks around 12 are ignored and $10 is read as hexadecimal,
    // giving 16. An empty or blank alias is saved as orvik_user.
    const Case cases[] = {
        {"2", "0", "", "5", "1", "orvik_user"},
        {"ab", " 12 ", "  ", "5", "12", "orvik_user"},
        {"7", "$10", "Annie", "7", "16", "Annie"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint.toStdString());
        open();
        dialog->Edit2->setText(c.hint);
        dialog->Edit3->setText(c.check);
        dialog->Edit1->setText(c.alias);
        dialog->Button2->click(); // OK
        // OK hides the dialog but the fixture still owns it, so its fields can be read below:
        // Edit2 and Edit1 show the corrected values, not the typed ones.
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(channel("Settings", "HintInterval"), c.savedHint);
        EXPECT_EQ(dialog->Edit2->text(), c.savedHint);
        EXPECT_EQ(mail("CheckInterval"), c.savedCheck);
        EXPECT_EQ(orvik::IniFile(userDat()).readString("user", "alias"), c.savedAlias);
        EXPECT_EQ(dialog->Edit1->text(), c.savedAlias);
        dialog.reset();
    }
}

TEST_F(SetupTest, EveryBoxWritesItsKey)
{
    open();
    dialog->CheckBox1->setChecked(false);
    dialog->CheckBox9->setChecked(true);
    dialog->CheckBox4->setChecked(true);
    dialog->CheckBox2->setChecked(true);
    dialog->CheckBox5->setChecked(false);
    dialog->CheckBox8->setChecked(true); // "Show news alerts"
    dialog->manual->setChecked(false);
    dialog->CheckBox10->setChecked(true);
    dialog->CheckBox12->setChecked(true);
    dialog->CheckBox7->setChecked(true);
    EXPECT_FALSE(hubdesk::SoundOn);
    EXPECT_TRUE(hubdesk::NotifyState);
    EXPECT_TRUE(hubdesk::CloseOnReply);
    EXPECT_FALSE(hubdesk::SendOnEnter);
    dialog->Memo1->setPlainText("storm, election\nfootball");
    dialog->Button1->click();
    EXPECT_TRUE(boxes.shown().isEmpty());

    // Compared byte for byte. Keys that were there keep their places with their new values, and
    // the added ones follow in the order they are written, so a changed order of writes in
    // SaveSettings() breaks this.
    EXPECT_EQ(file(channelsIni()),
              "[Settings]\r\nSound=0\r\nHint=1\r\nHintInterval=10\r\nConnectionSpeed=3\r\n"
              "HideNewsAlerts=1\r\nAOL=1\r\nQuickTips=1\r\nCloseOnReply=1\r\nSendOnEnter=0\r\n"
              "[Push News]\r\nmanual=0\r\n");
    EXPECT_EQ(file(dirs.programFile("keywords.txt")), "storm, election\r\nfootball\r\n");
    const orvik::IniFile hubdesk(hubdeskIni());
    // Three mail boxes were ticked, so three of the six numbered keys hold 1. The others have to
    // be written as 0 and not left out, since an absent key would read as "missing".
    const char* expected[][2] = {{"1", "1"}, {"2", "0"}, {"3", "0"}, {"4", "1"}, {"5", "0"}, {"6", "1"},
                                 {"CheckInterval", "10"}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(hubdesk.readString("Mail", key), value) << key;

    // A save of the keywords killed before its rename left its temporary: the next removes it.
    const QStringList files = testsupport::FolderEntries(dirs.programDir());
    ASSERT_EQ(testsupport::LeaveKilledSave(dirs.programFile("keywords.txt")).toStdString(), "");
    dialog->Memo1->setPlainText("football");
    dialog->Button1->click();
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_EQ(file(dirs.programFile("keywords.txt")), "football\r\n");
    EXPECT_EQ(testsupport::FolderEntries(dirs.programDir()), files);
}

TEST_F(SetupTest, ARefusedCheckIntervalWritesNothingAndKeepsTheDialogOpen)
{
    dirs.writeProgramFile("keywords.txt", "old\r\n");
    // Four files that a save writes. The changes below include one for each of them, so a write
    // made before the check interval is refused would show.
    const QStringList files = {channelsIni(), hubdeskIni(), userDat(), dirs.programFile("keywords.txt")};
    open();
    QList<QByteArray> before;
    for (const QString& f : files)
        before << file(f);

    dialog->CheckBox1->setChecked(false);
    dialog->Edit1->setText("newalias");
    dialog->Memo1->setPlainText("new words");
    dialog->CheckBox10->setChecked(true);
    dialog->Edit3->setText("");
    boxes.expect("\r'' is not a number of minutes for \"Automatically check for new mail every\". "
                 "Please type the minutes between mail checks.",
                 BoxKind::Error, BoxButtons::Ok, BoxResult::Ok);
    dialog->Button2->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(boxes.beeps(), 1);
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(file(files[i]), before[i]) << files[i].toStdString();
}

TEST_F(SetupTest, SkinsAreListedInstalledAndDeleted)
{
    // Two of the six are not listed: .x.skn, and Blue.skn.txt, whose name does not end in the
    // suffix. Green.SKN is, so the suffix is matched without regard to case. The two default skins
    // are shown with a leading blank and stand first.
    for (const char* name : {"default.skn", "default16color.skn", "Blue.skn", ".x.skn", "Blue.skn.txt", "Green.SKN"})
        dirs.writeProgramFile(QStringLiteral("skins/") + name, "zip");
    open();
    QStringList installed;
    // Takes the installer's place: it records the package and refuses Green. The error text is set
    // on each call, but a box is expected only where the result is false.
    dialog->InstallSkin = [&](const QString& package, QString* error) {
        installed << package;
        *error = "Green.skn is broken.";
        return !package.contains("Green");
    };
    EXPECT_EQ(texts(dialog->SkinListBox), QStringList({" default", " default16color", "Blue", "Green"}));

    dialog->SkinListBox->setCurrentRow(2);
    dialog->SkinListBoxClick();
    EXPECT_EQ(installed, QStringList{dirs.programFile("skins/Blue.skn")});
    boxes.expect("\rThe skin Green could not be installed.\rGreen.skn is broken.", BoxKind::Error, BoxButtons::Ok,
                 BoxResult::Ok);
    dialog->SkinListBox->setCurrentRow(3);
    dialog->SkinListBoxClick();

    // The installation's own two stay.
    for (int row : {0, 1}) {
        dialog->SkinListBox->setCurrentRow(row);
        dialog->SpeedButton5->click();
    }
    EXPECT_TRUE(QFileInfo::exists(dirs.programFile("skins/default.skn")));
    EXPECT_TRUE(QFileInfo::exists(dirs.programFile("skins/default16color.skn")));
    selectIn(dialog->SkinListBox, "Blue");
    dialog->SpeedButton5->click();
    EXPECT_FALSE(QFileInfo::exists(dirs.programFile("skins/Blue.skn")));
    EXPECT_EQ(texts(dialog->SkinListBox), QStringList({" default", " default16color", "Green"}));
    EXPECT_EQ(dialog->SkinListBox->currentRow(), 0);

    dialog->SpeedButton4->click(); // Get Skins: the web site, and the dialog closes unsaved
    EXPECT_TRUE(QTest::qWaitFor([this] { return !shell.urls().isEmpty(); }, 5000));
    EXPECT_EQ(shell.urls(), QStringList{hubdesk::HomePage + "/skins"});
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(SetupTest, AClickOnASkinUnpacksItsPackageIntoTheActiveSkin)
{
    // No main window here: the dialog's own installer unpacks, with nothing to reload.
    const QString active = dirs.programFile("skins/active/");
    // Two old files with different fates: the package brings its own skin.inf, which replaces this
    // one, but no extra.bmp, so that one stays. An install adds to the active skin and does not
    // empty it first.
    SuiteDirs::writeFile(active + "skin.inf", "old inf");
    SuiteDirs::writeFile(active + "extra.bmp", "kept");
    skintest::WriteZip(dirs.programFile("skins/Blue.skn"), {{"skin.inf", "blue inf"}, {"main.bmp", "blue"}});
    open();
    const auto found = dialog->SkinListBox->findItems("Blue", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    QTest::mouseClick(dialog->SkinListBox->viewport(), Qt::LeftButton, {},
                      dialog->SkinListBox->visualItemRect(found.first()).center());
    EXPECT_EQ(file(active + "skin.inf"), "blue inf");
    EXPECT_EQ(file(active + "main.bmp"), "blue");
    EXPECT_EQ(file(active + "extra.bmp"), "kept");
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// A click on a package that does not install says why, with the dialog's own installer.
TEST_F(SetupTest, AFailedSkinInstallSaysWhy)
{
    const QString active = dirs.programFile("skins/active/");
    SuiteDirs::writeFile(active + "skin.inf", "old inf");
    dirs.writeProgramFile("skins/Broken.skn", "PK\x03\x04 cut off");
    skintest::WriteZip(dirs.programFile("skins/Blue.skn"), {{"skin.inf", "blue inf"}});
    // The first row fails on the package itself, with the default seam. The second has a complete
    // package and a seam that makes the swap fail after the old skin has been moved aside, which
    // leaves work for RecoverSkinInstalls().
    const struct {
        const char* skin;
        hubdesk::SkinInstallSeam seam;
        const char* why;
    } cases[] = {
        {"Broken", {}, "The skin package Broken.skn is not a complete zip archive."},
        {"Blue", skintest::SwapSetsSkinAside(active),
         "The new skin cannot take the place of the old one, which is kept aside and comes back at the next "
         "start."},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skin);
        // The seam is global, so the previous one is put back right after the click; the recovery
        // below has to run without the failure.
        const hubdesk::SkinInstallSeam previous = hubdesk::SetSkinInstallSeam(c.seam);
        boxes.expect(QStringLiteral("\rThe skin %1 could not be installed.\r%2").arg(c.skin, c.why), BoxKind::Error,
                     BoxButtons::Ok, BoxResult::Ok);
        press(dialog->SkinListBox, c.skin);
        hubdesk::SetSkinInstallSeam(previous);
        EXPECT_EQ(boxes.pending(), 0);
        // The skin set aside comes back at the next start.
        EXPECT_TRUE(hubdesk::RecoverSkinInstalls(QDir::cleanPath(active)));
        EXPECT_EQ(file(active + "skin.inf"), "old inf");
    }
}

TEST_F(SetupTest, PrivacyMovesAreWrittenAtOnceAndCancelKeepsThem)
{
    // Block=1 puts a friend in the invisible list; 0 or, as for Dave, no Block key at all means
    // visible.
    SuiteDirs::writeFile(friends("ann/bob.cnt"), "[Friend]\r\nUserID=bob\r\nBlock=0\r\n");
    SuiteDirs::writeFile(friends("ann/carol.cnt"), "[Friend]\r\nUserID=carol\r\nBlock=1\r\n");
    SuiteDirs::writeFile(friends("ann/Dave.cnt"), "[Friend]\r\nUserID=Dave\r\n");
    open();
    // Sorted without regard to case: by character code Dave would come before bob.
    EXPECT_EQ(texts(dialog->VisibleList), QStringList({"bob", "Dave"}));
    EXPECT_EQ(texts(dialog->inVisibleList), QStringList({"carol"}));
    EXPECT_FALSE(dialog->SpeedButton1->isEnabled());
    EXPECT_FALSE(dialog->SpeedButton2->isEnabled());

    press(dialog->VisibleList, "bob");
    EXPECT_TRUE(dialog->SpeedButton1->isEnabled());
    dialog->SpeedButton1->click();
    // The name goes to its sorted place and becomes current there, while the list it left moves on
    // to Dave, so SpeedButton2 can take the move back straight away.
    EXPECT_EQ(texts(dialog->inVisibleList), QStringList({"bob", "carol"}));
    EXPECT_EQ(dialog->inVisibleList->currentItem()->text(), "bob");
    EXPECT_EQ(dialog->VisibleList->currentItem()->text(), "Dave");
    EXPECT_TRUE(dialog->SpeedButton2->isEnabled());
    dialog->Button3->click(); // Cancel
    EXPECT_EQ(file(friends("ann/bob.cnt")), "[Friend]\r\nUserID=bob\r\nBlock=1\r\n");

    open();
    EXPECT_EQ(texts(dialog->inVisibleList), QStringList({"bob", "carol"}));
    EXPECT_FALSE(dialog->SpeedButton2->isEnabled());
    press(dialog->inVisibleList, "carol");
    EXPECT_TRUE(dialog->SpeedButton2->isEnabled());
    dialog->SpeedButton2->click();
    EXPECT_EQ(file(friends("ann/carol.cnt")), "[Friend]\r\nUserID=carol\r\nBlock=0\r\n");
    dialog->SpeedButton3->click(); // Reset: everyone visible
    EXPECT_EQ(texts(dialog->VisibleList), QStringList({"bob", "carol", "Dave"}));
    EXPECT_TRUE(texts(dialog->inVisibleList).isEmpty());
    EXPECT_EQ(file(friends("ann/bob.cnt")), "[Friend]\r\nUserID=bob\r\nBlock=0\r\n");
}

TEST_F(SetupTest, AFailedBlockWriteShowsTheSettingsErrorAndMovesNoName)
{
    SuiteDirs::writeFile(friends("ann/bob.cnt"), "[Friend]\r\nUserID=bob\r\nBlock=0\r\n");
    SuiteDirs::writeFile(friends("ann/carol.cnt"), "[Friend]\r\nUserID=carol\r\nBlock=1\r\n");
    open();
    // Once listed, each contact file becomes a folder of its name: no write can replace it.
    for (const char* name : {"ann/bob.cnt", "ann/carol.cnt"}) {
        ASSERT_TRUE(QFile::remove(friends(name)));
        ASSERT_TRUE(QDir().mkpath(friends(name)));
    }
    struct Case {
        QListWidget* from;
        QToolButton* button;
        const char* name;
    };
    const Case cases[] = {{dialog->VisibleList, dialog->SpeedButton1, "bob"},
                          {dialog->inVisibleList, dialog->SpeedButton2, "carol"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        press(c.from, c.name);
        boxes.expect("\rThe settings could not be saved to "
                         + QDir::toNativeSeparators(friends(QStringLiteral("ann/%1.cnt").arg(c.name))) + ".",
                     BoxKind::Error, BoxButtons::Ok, BoxResult::Ok);
        c.button->click();
        EXPECT_EQ(boxes.pending(), 0);
        // A name moves only once its file is written. After a failure the lists still agree with
        // what was stored, and the next row finds them unchanged.
        EXPECT_EQ(texts(dialog->VisibleList), QStringList({"bob"}));
        EXPECT_EQ(texts(dialog->inVisibleList), QStringList({"carol"}));
    }
}

TEST_F(SetupTest, AFirstMailChoiceAsksForNoLogIn)
{
    dirs.writeProgramFile("netmail.inf", "[Webpost]\r\nurl=http://mail.example/?u=%U%&p=%P%\r\n[Zmail]\r\n");
    bool asked = false;
    // Runs once the event loop turns. Should a log-in open, its modal loop would run this and
    // close it, so the test fails instead of hanging.
    QTimer::singleShot(0, [&] {
        if (auto* login = qobject_cast<hubdesk::TForm16*>(QApplication::activeModalWidget())) {
            asked = true;
            login->reject();
        }
    });
    open();
    EXPECT_EQ(dialog->ComboBox2->currentIndex(), -1);
    dialog->ComboBox2->setCurrentText("Zmail");
    // Lets the timer run even when no log-in opened; it refers to asked, which must still exist
    // then.
    QCoreApplication::processEvents();
    EXPECT_FALSE(asked);
    EXPECT_EQ(dialog->ComboBox2->currentText(), "Zmail");
}

TEST_F(SetupTest, TheDialogKeepsItsSizeAndShowsAllSixTabsWhole)
{
    // Tab widths depend on the font, so the suite's font has to stay set until the last
    // measurement.
    const platform::SuiteFontScope font;
    dirs.writeProgramFile("News.inf", "[CNN]\r\nget=1\r\n[BBC]\r\nget=0\r\n[Reuters]\r\nget=1\r\n");
    open();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->size(), QSize(456, 411));
    QTabBar* tabs = dialog->PageControl1->tabBar();
    EXPECT_EQ(tabs->count(), 6);
    // Without scroll arrows: the last tab ends inside the bar.
    EXPECT_LE(tabs->tabRect(tabs->count() - 1).right(), tabs->width());
    for (int i = 0; i < dialog->PageControl1->count(); ++i) {
        dialog->PageControl1->setCurrentIndex(i);
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog->size(), QSize(456, 411)) << tabs->tabText(i).toStdString();
    }
    // The three news sources show without scrolling.
    dialog->PageControl1->setCurrentIndex(2);
    QCoreApplication::processEvents();
    // A scroll bar on a page that is not shown reports itself hidden in any case, so the page with
    // the sources was made current first.
    EXPECT_FALSE(dialog->ScrollBox1->verticalScrollBar()->isVisible());
}

TEST_F(SetupTest, ChoosingAWebMailServiceAsksForItsLogIn)
{
    dirs.writeProgramFile("netmail.inf", "[Webpost]\r\nurl=http://mail.example/?u=%U%&p=%P%\r\n[Zmail]\r\n");
    platform::WriteRegistryString(platform::RegistryRoot::LocalMachine, "\\software\\clients\\mail\\Orvik Mail",
                                  "", "Orvik Mail");
    // The list shows the key's own name, not its default value: the value here is x, and Orvik
    // Address Book is expected below.
    platform::WriteRegistryString(platform::RegistryRoot::LocalMachine,
                                  "\\software\\clients\\contacts\\Orvik Address Book", "", "x");
    // Stored in lower case, and the item Webpost is still found.
    orvik::IniFile(hubdeskIni()).writeString("Mail", "Mail Client", "webpost");
    QStringList asked;
    // Arms one timer for the next choice. The log-in is modal and setCurrentText() does not return
    // while it is open, so the timer has to be set first; it notes the title and the service, then
    // closes the log-in.
    const auto watch = [&] {
        QTimer::singleShot(0, [&] {
            if (auto* login = qobject_cast<hubdesk::TForm16*>(QApplication::activeModalWidget())) {
                asked << login->windowTitle() + "|" + login->Label4->text();
                login->reject();
            }
        });
    };
    open();
    EXPECT_EQ(dialog->ComboBox2->currentText(), "Webpost");
    EXPECT_EQ(dialog->ComboBox3->currentText(), "Orvik Address Book");
    QStringList items;
    for (int i = 0; i < dialog->ComboBox2->count(); ++i)
        items << dialog->ComboBox2->itemText(i);
    EXPECT_EQ(items, QStringList({"Orvik Mail", "Webpost", "Zmail"}));
    // Showing the stored Webpost at opening is not a choice, so no log-in is asked for.
    EXPECT_TRUE(asked.isEmpty());

    watch();
    dialog->ComboBox2->setCurrentText("Orvik Mail");
    EXPECT_TRUE(asked.isEmpty());
    watch();
    dialog->ComboBox2->setCurrentText("Zmail");
    // One entry: the log-in came for the web service, whose name is shown with a trademark sign,
    // and not for Orvik Mail.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Enter Login information|Zmail\u2122")});
    // Rejecting the log-in does not take the choice back: Zmail stays and is saved by Apply.
    EXPECT_TRUE(dialog->Button1->isEnabled());
    dialog->Button1->click();
    EXPECT_EQ(mail("Mail Client"), "Zmail");
    EXPECT_EQ(mail("Address Book"), "Orvik Address Book");
    EXPECT_EQ(hubdesk::MailClient, "Zmail");
}

TEST_F(SetupTest, NewsSourcesAreWrittenWhenClicked)
{
    dirs.writeProgramFile("News.inf", "[cnn]\r\ncaption=World News\r\nget=1\r\n[sport]\r\nget=0\r\n");
    dirs.writeProgramFile("keywords.txt", "storm\r\n");
    open();
    ASSERT_EQ(dialog->NewsSources.size(), 2);
    // A source shows its caption when News.inf gives one and its section name otherwise.
    EXPECT_EQ(dialog->NewsSources[0]->text(), "World News");
    EXPECT_TRUE(dialog->NewsSources[0]->isChecked());
    EXPECT_EQ(dialog->NewsSources[1]->text(), "sport");
    EXPECT_EQ(dialog->NewsSources[1]->geometry().topLeft(), QPoint(15, 45));
    // The line end of the file's last line is kept, so the memo ends with an empty line.
    EXPECT_EQ(dialog->Memo1->toPlainText(), "storm\n");
    dialog->NewsSources[1]->click();
    EXPECT_EQ(file(dirs.programFile("News.inf")), "[cnn]\r\ncaption=World News\r\nget=1\r\n[sport]\r\nget=1\r\n");
    dialog->NewsSources[0]->click();
    dialog->Button3->click(); // Cancel does not take it back
    EXPECT_EQ(file(dirs.programFile("News.inf")), "[cnn]\r\ncaption=World News\r\nget=0\r\n[sport]\r\nget=1\r\n");
}

TEST_F(SetupTest, AccountsStartsTheMailProgramAndEscapeApplies)
{
    open();
    dialog->Button5->click();
    ASSERT_EQ(programs.starts().size(), 1);
    EXPECT_EQ(programs.starts().first().program, dirs.programDir() + "mail");
    EXPECT_EQ(programs.starts().first().arguments, QStringList{"/config"});

    QTest::keyClick(dialog.get(), Qt::Key_Escape); // nothing to apply: nothing happens
    EXPECT_TRUE(dialog->isVisible());
    const bool tips = !dialog->CheckBox9->isChecked();
    dialog->CheckBox9->setChecked(tips);
    // Escape saves like Apply and leaves the dialog open; Button1 going grey shows that the save
    // went through.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->Button1->isEnabled());
    EXPECT_EQ(channel("Settings", "QuickTips"), tips ? "1" : "0");
}

TEST_F(SetupTest, ANameWithTrailingBlanksUsesItsFolder)
{
    // Set after the sign-on and before open(): the profile folder on disk is ann, without the
    // blanks.
    hubdesk::LoginName = "ann  ";
    orvik::IniFile(userDat()).writeString("user", "alias", "Annie");
    open();
    EXPECT_EQ(dialog->Edit1->text(), "Annie");
    dialog->Edit1->setText("Ann B");
    dialog->Button2->click();
    EXPECT_EQ(orvik::IniFile(userDat()).readString("user", "alias"), "Ann B");
    // A second folder named with the blanks would show here on a file system that keeps them.
    EXPECT_EQ(QDir(dirs.windowsFile("my friends")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{"ann"});
}

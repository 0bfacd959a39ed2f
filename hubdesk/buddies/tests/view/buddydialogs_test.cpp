/*
 * Drives two dialogs, one for a buddy's properties and one for a group's members, by typing and
 * clicking on their real widgets, then checks widget state and the exact bytes of the contact
 * files that result. State is prepared first (contact files, the loaded list, the Iselected
 * setting), because the dialogs pick it up as they open. Most tests open the dialog directly
 * without blocking. Those for the two Show functions run it modally, so they queue the clicks on a
 * timer beforehand. Fixtures create the dialogs on the model that ViewFixture supplies.
 */
#include "viewfixture.h"

#include "buddydialogs.h"
#include "scriptedboxes.h"

#include "session/mainwindowview.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace hubdesk;
using hubdesk::viewtest::ViewFixture;

namespace {

// Texts come out in row order, so comparing the result also checks the order of the list.
QStringList items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Asks for the selection, not the current row, because a list can have a current row with nothing
// selected. Gives an empty string in that case.
QString selected(const QListWidget* list)
{
    const auto chosen = list->selectedItems();
    return chosen.isEmpty() ? QString() : chosen.first()->text();
}

// With no colour group named, the palette answers for the widget's present state, so a disabled
// field gives its disabled colour.
QColor base(const QWidget* w)
{
    return w->palette().color(QPalette::Base);
}

class PropertiesDialogTest : public ViewFixture {
protected:
    std::unique_ptr<TNewBuddyForm> form;

    // Whatever the form is to start from must be stored before this call. Opening again replaces
    // the earlier form. The ASSERT leaves only this helper, so a test goes on after a failure
    // here.
    void open()
    {
        form = std::make_unique<TNewBuddyForm>(*model);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    QStringList contactFiles() const { return QDir(folder).entryList({"*.cnt"}, QDir::Files); }
};

TEST_F(PropertiesDialogTest, ANewBuddyGetsEveryKey)
{
    open();
    EXPECT_EQ(form->windowTitle(), "Add New Properties");
    EXPECT_EQ(form->size(), QSize(298, 385));
    EXPECT_EQ(form->GroupBox2->title(), "Please Enter Your Buddy's Information Below");
    EXPECT_EQ(form->Label3->text(), "&Buddy's User Name:");
    EXPECT_EQ(form->CheckBox3->text(), "Optional settings for this buddy");
    EXPECT_EQ(form->Edit2->maxLength(), 20);
    EXPECT_TRUE(form->Edit1->hasFocus());
    EXPECT_FALSE(form->CheckBox3->isChecked());
    EXPECT_FALSE(form->OptionalFieldsEnabled());

    // The blanks show when trimming happens: Edit2 still holds them while typing goes on, and
    // Edit1 reads "ann" only after the button is clicked.
    QTest::keyClicks(form->Edit1, "  ann ");
    EXPECT_EQ(form->Edit2->text(), "  ann "); // the full name follows the user name
    form->Button3->click();

    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(form->Edit1->text(), "ann");
    // The whole file is compared, so key order and CRLF line ends count too. UserRef is trimmed
    // like UserID, and float=1 is written although nothing was ticked.
    EXPECT_EQ(contents("ann"), "[Friend]\r\nEmail=\r\nUserID=ann\r\nUserRef=ann\r\nDirectConnect=\r\n"
                               "AutoAns=0\r\nAutoReject=0\r\nIgnoreMessages=0\r\nfloat=1\r\n");
}

TEST_F(PropertiesDialogTest, OptionalFieldsAreWrittenAsTyped)
{
    open();
    QTest::keyClicks(form->Edit1, "ann");
    form->CheckBox3->click();
    EXPECT_TRUE(form->Edit2->hasFocus());
    // Edit2 already holds "ann", copied from the user name; emptying it leaves all 20 characters
    // for the text typed next.
    form->Edit2->clear();
    QTest::keyClicks(form->Edit2, " Ann Smith-Jones of Oslo "); // typing stops at 20
    EXPECT_EQ(form->Edit2->text(), " Ann Smith-Jones of ");
    QTest::keyClicks(form->Edit4, " ann@example.org ");
    QTest::keyClicks(form->Edit5, " 10.0.0.9 ");
    form->CheckBox1->click();
    form->CheckBox4->click();
    form->Button3->click();
    // Blanks around the e-mail address are kept, while those around the full name and the
    // DirectConnect address are dropped. The 20 characters typed into Edit2 therefore end up as
    // 18.
    EXPECT_EQ(contents("ann"), "[Friend]\r\nEmail= ann@example.org \r\nUserID=ann\r\nUserRef=Ann Smith-Jones of\r\n"
                               "DirectConnect=10.0.0.9\r\nAutoAns=1\r\nAutoReject=0\r\nIgnoreMessages=1\r\nfloat=1\r\n");
}

TEST_F(PropertiesDialogTest, TrimmingTheUserNameKeepsTheFullName)
{
    open();
    QTest::keyClicks(form->Edit1, " ann ");
    form->CheckBox3->click();
    // Accepting rewrites Edit1 from " ann " to "ann". Since typing in Edit1 is copied to Edit2,
    // that rewrite must not count as typing, or it would replace this name.
    form->Edit2->setText("Ann Smith");
    form->Button3->click();
    EXPECT_EQ(ContactFile(path("ann")).userRef(), "Ann Smith");
}

TEST_F(PropertiesDialogTest, EditingKeepsWhatIsStored)
{
    // AutoReject and float are missing here, the section and email are in lower case, and BLOCK
    // has no field in the dialog, so the saved file shows how each of these is treated.
    const QByteArray stored = "[friend]\r\nUserID=ann\r\nUserRef=Ann Katarina Smith-Jones\r\nemail=ann@example.org\r\n"
                              "DirectConnect=10.0.0.9\r\nAutoAns=1\r\nIgnoreMessages=1\r\nBLOCK=1\r\n";
    write("ann", stored);
    // Iselected names the buddy to edit. The tests that leave it unset get the form for a new
    // buddy instead.
    setChannelsIni("Iselected", "ann");
    open();
    EXPECT_EQ(form->windowTitle(), "Edit Properties");
    EXPECT_EQ(form->Edit1->text(), "ann");
    // The stored name has 24 characters. A QLineEdit cuts even text set by code to its maxLength,
    // so the limit of 20 seen for a new buddy cannot apply when editing.
    EXPECT_EQ(form->Edit2->text(), "Ann Katarina Smith-Jones");
    EXPECT_EQ(form->Edit4->text(), "ann@example.org");
    EXPECT_EQ(form->Edit5->text(), "10.0.0.9");
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_FALSE(form->CheckBox2->isChecked());
    EXPECT_TRUE(form->CheckBox4->isChecked());
    // Shown greyed until the optional settings are ticked.
    EXPECT_FALSE(form->Edit5->isEnabled());
    EXPECT_EQ(base(form->Edit5), form->palette().color(QPalette::Active, QPalette::Button));

    form->Button3->click();
    // Existing keys keep their place, spelling and value, and only the missing ones are appended.
    // The optional settings were never ticked, yet AutoAns=1 and IgnoreMessages=1 survive: greyed
    // fields are not reset on saving.
    EXPECT_EQ(contents("ann"), "[friend]\r\nUserID=ann\r\nUserRef=Ann Katarina Smith-Jones\r\nemail=ann@example.org\r\n"
                               "DirectConnect=10.0.0.9\r\nAutoAns=1\r\nIgnoreMessages=1\r\nBLOCK=1\r\nAutoReject=0\r\n"
                               "float=1\r\n");
}

TEST_F(PropertiesDialogTest, TheOptionalSettingsBoxEnablesTheFields)
{
    open();
    form->CheckBox3->click();
    EXPECT_TRUE(form->OptionalFieldsEnabled());
    // The casts give the braced list a single element type, which the range-for needs in order to
    // deduce it.
    for (QWidget* w : {static_cast<QWidget*>(form->Label1), static_cast<QWidget*>(form->Label2),
                       static_cast<QWidget*>(form->Label4), static_cast<QWidget*>(form->Edit4),
                       static_cast<QWidget*>(form->Edit5), static_cast<QWidget*>(form->CheckBox1),
                       static_cast<QWidget*>(form->CheckBox2), static_cast<QWidget*>(form->CheckBox4)})
        EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
    for (QLineEdit* e : {form->Edit2, form->Edit4, form->Edit5})
        EXPECT_EQ(base(e), QColor(Qt::white));
    EXPECT_EQ(base(form->Edit1), QColor(Qt::white));

    form->CheckBox3->click();
    EXPECT_FALSE(form->OptionalFieldsEnabled());
    EXPECT_FALSE(form->CheckBox4->isEnabled());
    EXPECT_TRUE(form->Edit1->hasFocus());
    EXPECT_EQ(base(form->Edit4), form->palette().color(QPalette::Active, QPalette::Button));
}

TEST_F(PropertiesDialogTest, AcceptAndRejectExcludeEachOther)
{
    open();
    form->CheckBox3->click();
    form->CheckBox1->click();
    EXPECT_TRUE(form->CheckBox1->isChecked());
    form->CheckBox2->click();
    EXPECT_TRUE(form->CheckBox2->isChecked());
    EXPECT_FALSE(form->CheckBox1->isChecked());
    form->CheckBox1->click();
    EXPECT_FALSE(form->CheckBox2->isChecked());
    // Clicking the ticked box clears it without ticking the other, so unlike radio buttons both
    // may be off.
    form->CheckBox1->click();
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_FALSE(form->CheckBox2->isChecked());
}

TEST_F(PropertiesDialogTest, RefusedNamesKeepTheDialogOpen)
{
    const QString text = QString("\rSpaces or  \\/:*?\"'<>|= characters are not permitted in your user name. "
                                 "Please retry.");
    // Beyond the characters the message lists, a comma, ".." and a tab are refused too. The blank
    // stands inside the name because outer blanks are merely trimmed.
    for (const char* name : {"a b", "a\\b", "a/b", "a:b", "a*b", "a?b", "a'b", "a<b", "a>b", "a|b", "a=b",
                             "a\"b", "a,b", "..", "ann\tx"}) {
        SCOPED_TRACE(name);
        open();
        form->Edit1->setText(name);
        platform::ScriptedBoxes boxes;
        // The answer is scripted before the click, since the box comes up while the click is being
        // handled.
        boxes.expect(text, platform::BoxKind::Error, platform::BoxButtons::Ok, platform::BoxResult::Ok);
        form->Button3->click();
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->Edit1->hasFocus());
        EXPECT_TRUE(contactFiles().isEmpty());
        // A refusal leaves the dialog open, so it is destroyed here and the next name starts with
        // a fresh one.
        form.reset();
    }
}

TEST_F(PropertiesDialogTest, CancelAndAnEmptyNameWriteNothing)
{
    open();
    QTest::keyClicks(form->Edit1, "ann");
    form->Button2->click();
    EXPECT_EQ(form->Edit1->text(), "");
    EXPECT_EQ(form->result(), QDialog::Rejected);

    open();
    QTest::keyClicks(form->Edit1, "ann");
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->Edit1->text(), "");

    open();
    QTest::keyClicks(form->Edit1, "   ");
    form->Button3->click();
    EXPECT_FALSE(form->isVisible());
    // Checked once at the end, this covers all three ways out: the Cancel button, Escape, and
    // accepting a name of blanks only.
    EXPECT_TRUE(contactFiles().isEmpty());
}

TEST_F(PropertiesDialogTest, IgnoreMessagesReachesTheListedEntry)
{
    load({"ann"});
    // The differing case shows that the setting finds "ann" whatever its capitals.
    setChannelsIni("Iselected", "ANN");
    open();
    form->CheckBox3->click();
    form->CheckBox4->click();
    form->Button3->click();
    // Accepting must update the entry already in memory as well as the file; a reload is not
    // needed to see the change.
    EXPECT_TRUE(buddy("ann")->IgnoreMessages);
    EXPECT_TRUE(ContactFile(path("ann")).ignoreMessages());
}

// Records what ShowBuddyPropertiesDialog tells the main window.
class StatusWindow : public MainWindowView {
public:
    void LockMainWindow() override {}
    void UnlockMainWindow() override {}
    void UpdateStatusLine() override {}
    void SetChannelName(const QString&) override {}
    void SetStatusText(const QString& text) override { status << text; }
    void SetStatusColor(const QColor&) override {}
    void ClearSearchBox() override {}
    void ClearPeerConnections() override {}
    void ClearChatWindows() override {}
    int WindowLeft() const override { return 0; }
    int ScreenWidth() const override { return 1024; }
    void MoveWindowLeft(int) override {}
    // Holds each text in the order set, so comparing the whole list also rules out further status
    // messages.
    QStringList status;
};

TEST_F(PropertiesDialogTest, ANewNameIsLoadedShownAndLookedUp)
{
    load({"ann"});
    StatusWindow window;
    SetForm1View(&window);
    int guideClosed = 0;
    // ShowBuddyPropertiesDialog blocks until its dialog closes, so the input is queued first and
    // runs inside the dialog's own event loop. The ASSERT leaves only the lambda.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TNewBuddyForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->Edit1, "carl");
        dialog->Button3->click();
    });
    EXPECT_EQ(ShowBuddyPropertiesDialog(*model, [&] { ++guideClosed; }), "carl");
    // Unregistered before the local window goes out of scope, or the global view would point to a
    // dead object. The second dialog below thus runs with no main window view.
    SetForm1View(nullptr);
    EXPECT_EQ(guideClosed, 1);
    ASSERT_NE(buddy("carl"), nullptr);
    // The repaint is posted rather than done at once, so the image has its new height only after
    // delivery: 2 rows of 21 plus 2 makes 44.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(image.height(), 44); // repainted with two rows
    EXPECT_EQ(window.status, QStringList{"One Moment..."});
    EXPECT_EQ(logins, QStringList{"carl"});

    // Offline, nothing is looked up; after Cancel nothing at all happens.
    Connected = false;
    // Still holds "carl" from the first dialog, which would hide whether the offline one adds a
    // lookup.
    logins.clear();
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TNewBuddyForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->Edit1, "dora");
        dialog->Button3->click();
    });
    EXPECT_EQ(ShowBuddyPropertiesDialog(*model), "dora");
    EXPECT_NE(buddy("dora"), nullptr);
    EXPECT_TRUE(logins.isEmpty());
}

class GroupDialogTest : public ViewFixture {
protected:
    // The dialog also has host as its Qt parent. If host were destroyed first it would delete the
    // dialog, and this pointer would then delete it again.
    std::unique_ptr<TGroupFrm> dialog;

    void TearDown() override
    {
        dialog.reset(); // before its owner, the main window
        ViewFixture::TearDown();
    }

    // The name is set after construction and before showing, so the member lists that depend on it
    // cannot be filled in the constructor.
    void open(const QString& name)
    {
        dialog = std::make_unique<TGroupFrm>(*model, host.get());
        dialog->Edit1->setText(name);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
};

TEST_F(GroupDialogTest, MembersAndOtherBuddiesAreListedSorted)
{
    load({"ann", "Bea", "carl", "dora", "_work", "_home"});
    SuiteDirs::writeFile(path("x,y"), "[Friend]\r\n"); // a name a member list cannot carry
    model->LoadBuddies(false);
    // Written after the reload, so the dialog must take the members from the file. "ANN" differs
    // in case from the listed "ann", yet matches it: it keeps the stored spelling and "ann" is not
    // offered again.
    write("_work", "[friend]\r\nisGroup=1\r\nmembers=dora,zed,ANN,\r\n");
    open(" _work ");
    EXPECT_EQ(dialog->size(), QSize(416, 366));
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dialog->parentWidget(), host.get());
    // zed is no longer listed but stays a member; groups and "x,y" are not offered.
    EXPECT_EQ(items(dialog->ListBox1), (QStringList{"ANN", "dora", "zed"}));
    EXPECT_EQ(items(dialog->ListBox2), (QStringList{"Bea", "carl"}));
    EXPECT_EQ(selected(dialog->ListBox1), "ANN");
    EXPECT_EQ(selected(dialog->ListBox2), "");
    EXPECT_TRUE(dialog->SpeedButton2->isEnabled());
    EXPECT_FALSE(dialog->SpeedButton1->isEnabled());
    EXPECT_EQ(base(dialog->ListBox2), dialog->palette().color(QPalette::Active, QPalette::Button));

    dialog->Button2->click();
    // Members are saved in the sorted order shown, each followed by a comma, so "dora,zed,ANN,"
    // becomes "ANN,dora,zed,". Keys already there stay in place and the missing ones follow.
    EXPECT_EQ(contents("_work"), "[friend]\r\nisGroup=1\r\nmembers=ANN,dora,zed,\r\nUserID=_work\r\n"
                                 "UserRef=_work\r\n");
}

TEST_F(GroupDialogTest, AddAndRemoveMoveNamesBetweenTheLists)
{
    load({"ann", "bea", "carl"});
    open("_new");
    // No members: the first buddy is chosen and the buddies list has the focus.
    EXPECT_EQ(selected(dialog->ListBox2), "ann");
    EXPECT_TRUE(dialog->ListBox2->hasFocus());
    EXPECT_TRUE(dialog->SpeedButton1->isEnabled());
    EXPECT_FALSE(dialog->SpeedButton2->isEnabled());

    dialog->ListBox2->setCurrentRow(2); // carl
    dialog->SpeedButton1->click();
    EXPECT_EQ(items(dialog->ListBox1), QStringList{"carl"});
    EXPECT_EQ(selected(dialog->ListBox1), "carl");
    EXPECT_EQ(selected(dialog->ListBox2), "bea"); // the one before
    EXPECT_TRUE(dialog->SpeedButton2->isEnabled());

    dialog->ListBox2->setCurrentRow(0); // ann: nothing before her, the first is chosen
    dialog->SpeedButton1->click();
    EXPECT_EQ(selected(dialog->ListBox2), "bea");
    // No row is set before this click: bea was selected by the previous move, so repeated clicks
    // empty the list.
    dialog->SpeedButton1->click();
    EXPECT_EQ(items(dialog->ListBox1), (QStringList{"ann", "bea", "carl"}));
    EXPECT_TRUE(items(dialog->ListBox2).isEmpty());
    EXPECT_FALSE(dialog->SpeedButton1->isEnabled());

    dialog->ListBox1->setCurrentRow(1); // bea goes back
    dialog->SpeedButton2->click();
    EXPECT_EQ(items(dialog->ListBox2), QStringList{"bea"});
    EXPECT_TRUE(dialog->SpeedButton1->isEnabled());

    dialog->Button2->click();
    // With no file to start from, isGroup comes last; in a file that already has it, it keeps its
    // place.
    EXPECT_EQ(contents("_new"), "[Friend]\r\nmembers=ann,carl,\r\nUserID=_new\r\nUserRef=_new\r\nisGroup=1\r\n");
}

TEST_F(GroupDialogTest, APressInAListEnablesItsButtonWhileItHasASelection)
{
    load({"ann", "bea"});
    write("_g", "[Friend]\r\nisGroup=1\r\nmembers=ann,\r\n");
    open("_g");
    EXPECT_FALSE(dialog->SpeedButton1->isEnabled());
    QListWidget* buddies = dialog->ListBox2;
    // Item views take mouse events on their viewport, and visualItemRect gives viewport
    // coordinates, so the click has to go there.
    QTest::mouseClick(buddies->viewport(), Qt::LeftButton, Qt::NoModifier,
                      buddies->visualItemRect(buddies->item(0)).center());
    EXPECT_EQ(selected(buddies), "bea");
    EXPECT_TRUE(dialog->SpeedButton1->isEnabled());
    buddies->clearSelection();
    EXPECT_FALSE(dialog->SpeedButton1->isEnabled());
}

TEST_F(GroupDialogTest, CancelAndAnEmptyNameWriteNothing)
{
    load({"ann"});
    write("_g", "[Friend]\r\nisGroup=1\r\n");
    open("_g");
    // With no members ann is preselected, so this click makes a real unsaved change for Cancel to
    // discard.
    dialog->SpeedButton1->click();
    dialog->Button1->click();
    EXPECT_EQ(contents("_g"), "[Friend]\r\nisGroup=1\r\n");

    open("  ");
    dialog->SpeedButton1->click();
    dialog->Button2->click();
    EXPECT_FALSE(dialog->isVisible());
    // Looks for a file under both the trimmed and the untrimmed name.
    EXPECT_FALSE(exists("") || exists("  "));
}

TEST_F(GroupDialogTest, ShowGroupDialogRunsItAndFreesIt)
{
    load({"ann"});
    write("_g", "[Friend]\r\nisGroup=1\r\n");
    // Becomes null by itself when the dialog is destroyed, which is how the test sees that it was
    // freed.
    QPointer<TGroupFrm> shown;
    QTimer::singleShot(0, [&shown] {
        shown = qobject_cast<TGroupFrm*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        // The title uses the name as passed, blanks included, hence two spaces before
        // "Properties"; the edit field gets it trimmed.
        EXPECT_EQ(shown->windowTitle(), " _g  Properties");
        EXPECT_EQ(shown->Edit1->text(), "_g");
        EXPECT_FALSE(shown->Edit1->isEnabled());
        shown->Button2->click();
    });
    ShowGroupDialog(host.get(), *model, " _g ");
    // An object given to deleteLater goes only when its DeferredDelete event is delivered, and no
    // event loop runs here, so the delivery is forced.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
    // ann was offered but never added, so the member list is written empty.
    EXPECT_EQ(contents("_g"), "[Friend]\r\nisGroup=1\r\nmembers=\r\nUserID=_g\r\nUserRef=_g\r\n");
}

} // namespace

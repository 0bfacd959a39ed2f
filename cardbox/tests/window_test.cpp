/*
 * Drives the address book's main window against a real book folder on disk. A test writes cards
 * and settings, opens the window, acts on it by mouse, keys, drops or direct handler calls, then
 * checks the list, the group tree, the status panels, the ini file and the files left behind. The
 * WindowTest fixture holds the folder and the window and turns shown names into rows. Dialogs and
 * message boxes come up inside the call that causes them, so their answers are set up before that
 * call, with WhenModal for forms and ScriptedBoxes for boxes. MailtoUrl is also tested by itself,
 * without a window.
 */
#include "unit1.h"
#include "unit2.h"
#include "unit3.h"
#include "vcard.h"

#include "appsetup.h"
#include "filedrag.h"
#include "suitefont.h"
#include "inifile.h"
#include "printers.h"
#include "recorders.h"
#include "rendezvous.h"
#include "scriptedboxes.h"
#include "suitedirs.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace cardbox;

namespace {

// Runs action on the next modal dialog of type T once it shows.
template <typename T>
void WhenModal(std::function<void(T*)> action)
{
    // Must be armed before the call that opens the dialog, because that call returns only once the
    // dialog has closed. The poll then fires from the dialog's own event loop. If no dialog of
    // type T comes up, the timer keeps polling and acts on the next one that does.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        // The cast gives null both when no modal window is up and when it is of another type, so
        // the poll just waits on.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before action runs: action may open an event loop of its own, and a timer
            // still running there would start action a second time.
            timer->stop();
            // Deferred, since this lambda belongs to the timer's connection: deleting the timer
            // here would destroy the lambda and the captured action while they are in use.
            timer->deleteLater();
            action(dialog);
        }
    });
    timer->start();
}

// googletest builds a new fixture for each test, so tests share no book or window through it. The
// order of the members counts: book is computed from dirs, and form, declared last, is destroyed
// first, while the folders' owner still exists.
class WindowTest : public ::testing::Test {
protected:
    SuiteDirs dirs;
    // programDir() is joined without a separator, so it has to end in one. The book path itself
    // has no trailing slash; tests add "/" and compare the result literally with the paths the
    // window reports.
    QString book = dirs.programDir() + "Address Book";
    // Null until show() runs; the helpers that read the list or tree, select or drop all need it
    // set.
    std::unique_ptr<TForm1> form;

    // Gives a test that writes no card an empty book folder to open.
    void SetUp() override { QDir().mkpath(book); }

    // The text goes right behind the [General] header, so it may carry on with further sections,
    // as the details test does with [Home] and [business]. The relative path may name a
    // sub-folder, which then shows up as a group. Cards must be written before show() to be in the
    // first listing.
    void card(const QString& relative, const QByteArray& general)
    {
        SuiteDirs::writeFile(book + "/" + relative, "[General]\r\n" + general);
    }
    // A failing ASSERT leaves only this helper, not the test that called it, so later lines would
    // still run on the form.
    void show()
    {
        form = std::make_unique<TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Activation comes after exposure and is waited for as well, because a widget reports
        // hasFocus() only while its window is the active one.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // Names come in row order, so comparing the result checks the sorting as well as the contents.
    QStringList shownNames() const
    {
        QStringList names;
        for (int i = 0; i < form->ListView1->count(); ++i)
            names << form->ListView1->text(form->ListView1->entry(i));
        return names;
    }
    // Takes the direct children of the root in tree order; the root's own text is left out.
    QStringList groups() const
    {
        QStringList names;
        QTreeWidgetItem* root = form->RootNode();
        for (int i = 0; i < root->childCount(); ++i)
            names << root->child(i)->text(0);
        return names;
    }
    // Gives -1 for a name that is not listed, and the first row if two entries share a name.
    // select() passes the result on unchecked, so give it listed names only.
    int row(const QString& shown) const { return int(shownNames().indexOf(shown)); }
    // Works on the selection model and sends no mouse events, so whatever the window does on a
    // mouse release does not happen here. The old selection is cleared first, which makes an empty
    // list mean that nothing is selected.
    void select(const QStringList& shown)
    {
        QItemSelectionModel* selection = form->ListView1->selectionModel();
        selection->clearSelection();
        for (const QString& s : shown)
            selection->select(form->ListView1->entry(row(s)),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Setting the current item is not a click, so the click handler is called by hand to list the
    // group. With an unknown name the current item stays, and the handler runs for that one.
    void selectGroup(const QString& name)
    {
        QTreeWidgetItem* root = form->RootNode();
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == name)
                form->TreeView1->setCurrentItem(root->child(i));
        form->TreeView1Click();
    }
    // The dialog's answer is armed first because SpeedButton1Click() returns only after the dialog
    // closes. setText() also takes names such as "x\ty", whose tab would move the focus if it were
    // typed as a key.
    void newGroup(const QString& name)
    {
        WhenModal<TForm3>([name](TForm3* dialog) {
            dialog->Edit1->setText(name);
            QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
        });
        form->SpeedButton1Click();
    }
    // Puts the file in a folder outside the book, so a listing of the book shows only what the
    // import wrote. Using a name again in the same test overwrites the earlier file.
    QString vcard(const QString& name, const QByteArray& content)
    {
        const QString path = dirs.root() + "/drops/" + name;
        SuiteDirs::writeFile(path, content);
        return path;
    }
    // sendEvent() is synchronous: the import, with any box it shows, is over when this returns.
    // Boxes therefore have to be expected before the call, and results can be checked right after
    // it.
    void drop(const QStringList& paths)
    {
        // The events only point to this object, which is why it lives on the stack across both of
        // them.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        // As the desktop delivers a drop: the drag enters first.
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The events go straight to the form, not to the child widget under the point, so the
        // position decides nothing about the receiver.
        QApplication::sendEvent(form.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &event);
    }
};

} // namespace

// "Messages" and "a.b" exist as folders with a card each, yet are no groups, and their cards Zed
// and Old stay out of the whole-book list too. "Work" is a group although it is empty, and
// plainfile is none since it is no folder. "friends" sorting before "Work" shows an order that
// ignores case: by character code "W" would come first.
TEST_F(WindowTest, GroupsAreTheSubFoldersTheBookLists)
{
    card("Public_John.kdn", "FirstName=John\r\nLastName=Public\r\n");
    card("friends/Lee_Ann.kdn", "FirstName=Ann\r\nLastName=Lee\r\n");
    card("Messages/Zed.kdn", "FirstName=Zed\r\n");
    card("a.b/Old.kdn", "FirstName=Old\r\n");
    QDir().mkpath(book + "/Work");
    SuiteDirs::writeFile(book + "/plainfile", "x");
    show();
    EXPECT_EQ(form->windowTitle(), BookTitle);
    EXPECT_EQ(platform::ApplicationTitle(), BookTitle);
    // Qt appends a set display name to every window title.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(form->width(), 552);
    EXPECT_EQ(groups(), QStringList({"friends", "Work"}));
    EXPECT_EQ(form->RootNode()->text(0), "Address Book");
    // The whole book: the top level and every group, sorted by the shown name.
    EXPECT_EQ(shownNames(), QStringList({"Lee, Ann", "Public, John"}));
    // A lone backslash stands for the whole book. It cannot clash with a group, because a new
    // group's name may not contain one.
    EXPECT_EQ(form->CurrentGroup, "\\");
    EXPECT_EQ(form->StatusPanel1->text(), "Address Book");
    EXPECT_EQ(form->StatusPanel2->text(), "2 contact(s)");
    EXPECT_TRUE(form->Edit1->hasFocus());
    // Nothing is selected and the whole book is listed, so there is nothing to delete or to mail.
    EXPECT_FALSE(form->SpeedButton3->isEnabled());
    EXPECT_FALSE(form->SpeedButton6->isEnabled());

    selectGroup("friends");
    EXPECT_EQ(shownNames(), QStringList({"Lee, Ann"}));
    EXPECT_EQ(form->StatusPanel1->text(), "friends");
    EXPECT_EQ(form->StatusPanel2->text(), "1 contact(s)");
    // A listed group is enough to enable this button, with no card selected: it then deletes the
    // group itself.
    EXPECT_TRUE(form->SpeedButton3->isEnabled());
    EXPECT_EQ(form->ListView1->cardPath(form->ListView1->entry(0)), book + "/friends/Lee_Ann.kdn");
    // A second book window is not opened: its title is taken.
    EXPECT_TRUE(platform::FindWindow(BookTitle).has_value());
}

TEST_F(WindowTest, ShownNamesFollowTheOrderAndTheViewIsSaved)
{
    card("Ann.kdn", "FirstName=Ann\r\n");
    card("Public_John_Q.kdn", "FirstName=John\r\nMiddleName=Q\r\nLastName=Public\r\nEmail=j@x.test\r\n");
    // Has to be on disk before show() creates the window, which takes its first state from these
    // three values.
    SuiteDirs::writeFile(dirs.windowsFile("hubdesk.ini"),
                         "[cardbox]\r\nGroupVisible=0\r\nShowFirstnameFirst=1\r\nViewStyle=3\r\n");
    show();
    EXPECT_TRUE(form->TreeView1->isHidden());
    EXPECT_FALSE(form->SpeedButton4->isChecked());
    EXPECT_TRUE(form->ShowFirstNamesFirst1->isChecked());
    EXPECT_EQ(form->ListView1->viewStyle(), 3);
    EXPECT_EQ(form->ListView1->currentView(), form->ListView1->detailView());
    // First-name order puts the first and middle names before the comma, and a card without a last
    // name keeps the comma, "Ann,". Last-name order gives plain "Ann" below.
    EXPECT_EQ(shownNames(), QStringList({"Ann,", "John Q, Public"}));
    const QModelIndex john = form->ListView1->entry(1);
    EXPECT_EQ(form->ListView1->text(john, TListView::EmailColumn), "j@x.test");
    // Without a display name of its own the card shows by its address.
    EXPECT_EQ(john.data(TListView::DisplayNameRole).toString(), "j@x.test");

    // Opens the ini file anew on each call, so the checks show that a change is saved at once and
    // not just when the window closes. The digits are tree visible, first name first and view
    // style, in that order: "102" means tree shown, last name first, style 2.
    const auto settings = [&] {
        const orvik::IniFile ini("hubdesk.ini");
        return ini.readString("cardbox", "GroupVisible") + ini.readString("cardbox", "ShowFirstnameFirst") +
               ini.readString("cardbox", "ViewStyle");
    };
    form->ShowFirstNamesFirst1->trigger();
    EXPECT_EQ(shownNames(), QStringList({"Ann", "Public, John Q"}));
    EXPECT_EQ(settings(), "003");
    QTest::mouseClick(form->SpeedButton7, Qt::LeftButton); // 3 wraps to 0
    EXPECT_EQ(settings(), "000");
    EXPECT_EQ(form->ListView1->currentView(), form->ListView1->iconView());
    EXPECT_EQ(form->ListView1->iconView()->viewMode(), QListView::IconMode);
    form->List1->trigger();
    EXPECT_EQ(settings(), "002");
    // The button and the GroupList1 action below switch the same setting: the button shows the
    // tree (002 to 102), then the action hides it again (102 to 002).
    QTest::mouseClick(form->SpeedButton4, Qt::LeftButton);
    EXPECT_FALSE(form->TreeView1->isHidden());
    EXPECT_EQ(settings(), "102");
    form->GroupList1->trigger();
    EXPECT_TRUE(form->TreeView1->isHidden());
    EXPECT_EQ(settings(), "002");
    form->Details1->trigger();
    EXPECT_EQ(settings(), "003");
}

TEST_F(WindowTest, TheDetailsColumnsFitTheWindowAtItsSize)
{
    card("Public_John_Q.kdn", "FirstName=John\r\nMiddleName=Q\r\nLastName=Public\r\nEmail=john.public@example.test\r\n"
                              "[Home]\r\nPhone=(555) 123-4567\r\n[business]\r\nPhone=(555) 765-4321\r\n");
    SuiteDirs::writeFile(dirs.windowsFile("hubdesk.ini"), "[cardbox]\r\nViewStyle=3\r\n");
    show();
    // The fit checked below is meant for this width, so the test stops here if the window opens at
    // another one.
    ASSERT_EQ(form->width(), 552);
    QTreeView* details = form->ListView1->detailView();
    ASSERT_EQ(form->ListView1->currentView(), details);
    // Position plus size gives the column's right edge in viewport coordinates, so it can be
    // compared directly with the viewport's width. It is a lambda because the columns may change
    // once the tree is shown or hidden.
    const auto lastColumnEnd = [&] {
        const QHeaderView* header = details->header();
        return header->sectionViewportPosition(TListView::BusinessPhoneColumn) +
               header->sectionSize(TListView::BusinessPhoneColumn);
    };
    // With the group tree and without it, every column is on screen and no scroll bar is needed.
    for (const bool tree : {true, false}) {
        SCOPED_TRACE(tree);
        // Clicks only if the tree is not yet in the wanted state, so the loop does not depend on
        // how the window starts.
        if (form->SpeedButton4->isChecked() != tree)
            QTest::mouseClick(form->SpeedButton4, Qt::LeftButton);
        // Lets the pending layout and resize events run; otherwise the sizes read below could
        // still be those from before the switch.
        QTest::qWait(0);
        EXPECT_LE(lastColumnEnd(), details->viewport()->width());
        EXPECT_FALSE(details->horizontalScrollBar()->isVisible());
        // Each phone column is wide enough for its heading.
        for (const int column : {int(TListView::HomePhoneColumn), int(TListView::BusinessPhoneColumn)}) {
            const QString heading = details->model()->headerData(column, Qt::Horizontal).toString();
            // Compares with the bare text width, without the header's margins, so it is a lower
            // bound for a readable heading.
            EXPECT_GE(details->header()->sectionSize(column),
                      details->header()->fontMetrics().horizontalAdvance(heading))
                << heading.toStdString();
        }
        // Pictures are written only on request, when the variable names a folder; a normal run
        // leaves no files from here.
        if (!qEnvironmentVariableIsEmpty("ORVIK_SCREENSHOT_DIR"))
            form->grab().save(qEnvironmentVariable("ORVIK_SCREENSHOT_DIR") +
                              (tree ? "/cardbox-details-tree.png" : "/cardbox-details.png"));
    }
}

TEST_F(WindowTest, NameSearchMarksTheFirstMatchAndClearingUnmarks)
{
    card("a.kdn", "FirstName=Bert\r\nLastName=Adams\r\n");
    card("b.kdn", "FirstName=Al\r\nLastName=alder\r\n");
    card("c.kdn", "FirstName=Cy\r\nLastName=Baker\r\n");
    show();
    // "alder" stands between "Adams" and "Baker", so the sort ignores case; by character code it
    // would come last.
    ASSERT_EQ(shownNames(), QStringList({"Adams, Bert", "alder, Al", "Baker, Cy"}));
    // One image index per row, where 1 is the search mark and 0 an unmarked entry.
    const auto marks = [&] {
        QList<int> m;
        for (int i = 0; i < form->ListView1->count(); ++i)
            m << form->ListView1->imageIndex(form->ListView1->entry(i));
        return m;
    };
    // A row the search will not mark is selected beforehand, so the end of the test can tell a
    // moved selection from an untouched one.
    form->ListView1->selectionModel()->select(form->ListView1->entry(2),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The keys add up in the edit field: "a" marks Adams in row 0, "al" moves the mark to alder in
    // row 1, and "alx" matches nothing.
    QTest::keyClicks(form->Edit1, "a");
    EXPECT_EQ(marks(), QList<int>({1, 0, 0}));
    QTest::keyClicks(form->Edit1, "l");
    EXPECT_EQ(marks(), QList<int>({0, 1, 0}));
    QTest::keyClicks(form->Edit1, "x"); // no match: the mark stays
    EXPECT_EQ(marks(), QList<int>({0, 1, 0}));
    form->Edit1->clear();
    EXPECT_EQ(marks(), QList<int>({0, 0, 0}));
    // The selection is not the search's.
    EXPECT_EQ(form->ListView1->selectedEntries().size(), 1);
    EXPECT_EQ(form->ListView1->selectedEntries().first().row(), 2);
}

TEST_F(WindowTest, SendMailHandsTheAddressesToTheMailHandler)
{
    card("a.kdn", "FirstName=A\r\nLastName=A\r\nEmail=a@x.test\r\n");
    card("b.kdn", "FirstName=B\r\nLastName=B\r\nEmail=b@x.test\r\n");
    card("c.kdn", "FirstName=C\r\nLastName=C\r\nEmail=  \r\n");
    // This address holds "?", "&", "#" and "%". Left as they are, they would end the address and
    // start header fields or a fragment in the url.
    card("d.kdn", "FirstName=D\r\nLastName=D\r\nEmail=d@x.test?cc=e@x.test&bcc=f@x.test#%41\r\n");
    show();
    platform::ShellRecorder shell;
    struct Case {
        QStringList selected;
        QStringList opened;
    };
    // Two addresses are each followed by ";%20", the last one too, while C's blank address adds
    // nothing. A single address gets no separator. C alone or an empty selection opens no url at
    // all. In D's case "%41" becomes "%2541", so it is not decoded to "A" later.
    const Case cases[] = {
        {{"A, A", "B, B", "C, C"}, {"mailto:a@x.test;%20b@x.test;%20"}},
        {{"B, B"}, {"mailto:b@x.test"}},
        {{"D, D"}, {"mailto:d@x.test%3Fcc=e@x.test%26bcc=f@x.test%23%2541"}},
        {{"C, C"}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // The recorder collects across calls, so without this the urls of earlier cases would be
        // compared too.
        shell.clear();
        select(c.selected);
        // The handler is called directly because select() sends no mouse release, which is what
        // enables this button in the drag test.
        form->SpeedButton6Click();
        EXPECT_EQ(shell.urls(), c.opened) << c.selected.join('|').toStdString();
    }
}

TEST_F(WindowTest, NewGroupTakesOnlyANameTheBookListsAgain)
{
    show();
    // "a.b" and "Messages" could well be created, but the book does not list such folders, so the
    // new group would be invisible. "..", "a/b" and the like would name a place other than a
    // direct sub-folder of the book.
    for (const char* bad : {"..", ".", "a/b", "a\\b", "a.b", "Messages", "x\ty"}) {
        // A new script for each name, so pending() at the end of the round speaks for that name
        // alone.
        platform::ScriptedBoxes boxes;
        boxes.expect(QString("\r\"") + bad +
                         "\" cannot be a group name: it must not contain \".\", \"/\", \"\\\" or "
                         "control characters, nor be \"Messages\".",
                     platform::BoxKind::Warning, platform::BoxButtons::Ok, platform::BoxResult::Ok);
        newGroup(bad);
        EXPECT_EQ(boxes.pending(), 0) << bad;
        EXPECT_EQ(groups(), QStringList()) << bad;
    }
    // The tree staying empty is not enough: the folders on disk are checked too, both inside the
    // book and beside it, where a name such as ".." could have had an effect.
    EXPECT_EQ(QDir(book).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(QDir(dirs.programDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"Address Book"});

    // Cancelled or empty: nothing, and no box.
    WhenModal<TForm3>([](TForm3* dialog) {
        // Text is typed before cancelling, so it is the button and not an empty name that keeps
        // the group from being made.
        QTest::keyClicks(dialog->Edit1, "typed");
        QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
    });
    form->SpeedButton1Click();
    newGroup("");
    EXPECT_EQ(groups(), QStringList());

    newGroup("friends");
    EXPECT_EQ(groups(), QStringList{"friends"});
    EXPECT_TRUE(QFileInfo(book + "/friends").isDir());
    EXPECT_EQ(form->TreeView1->currentItem()->text(0), "friends");
    // The new group is not only added but also becomes the listed one, which is why its delete
    // button is enabled next.
    EXPECT_EQ(form->CurrentGroup, "friends");
    EXPECT_TRUE(form->SpeedButton3->isEnabled());
    // The tree is the window's focus widget once the dialog has gone.
    EXPECT_EQ(form->focusWidget(), form->TreeView1);
    newGroup("friends"); // the same name again adds no second node
    EXPECT_EQ(groups(), QStringList{"friends"});
}

// The question shows the group's name in capitals, "friends" as 'FRIENDS GROUP', while the folder
// and the tree keep the name as it was written.
TEST_F(WindowTest, DeletingAGroupAsksAndRemovesItsFilesAndFolder)
{
    card("friends/a.kdn", "FirstName=A\r\n");
    card("friends/b.kdn", "FirstName=B\r\n");
    card("top.kdn", "FirstName=Top\r\n");
    card("keep/k.kdn", "FirstName=K\r\n");
    // A folder inside the group is no card file, so it survives the deletion and keeps the group's
    // folder from being removed.
    QDir().mkpath(book + "/keep/inner");
    show();
    selectGroup("friends");
    form->TreeView1->setFocus();
    platform::ScriptedBoxes boxes;
    // "No" keeps everything.
    boxes.expect("\rDelete the 'FRIENDS GROUP' permanently from your Address Book?",
                 platform::BoxKind::Confirmation, platform::BoxButtons::YesNo, platform::BoxResult::No);
    // The window acts on the release of the key, so no press is sent. The tree has the focus, so
    // the group is meant and not a card. One beep goes with this; deleting a card by key gives
    // none.
    QTest::keyRelease(form->TreeView1, Qt::Key_Delete);
    EXPECT_EQ(boxes.beeps(), 1);
    EXPECT_TRUE(QFileInfo::exists(book + "/friends/a.kdn"));
    boxes.expect("\rDelete the 'FRIENDS GROUP' permanently from your Address Book?",
                 platform::BoxKind::Confirmation, platform::BoxButtons::YesNo, platform::BoxResult::Yes);
    QTest::mouseClick(form->SpeedButton3, Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(book + "/friends"));
    EXPECT_EQ(groups(), QStringList{"keep"});
    // With the listed group gone, the list goes back to the whole book, here the card in "keep"
    // and the one at the top level.
    EXPECT_EQ(shownNames(), QStringList({"K", "Top"}));

    // A group holding a sub-folder: its files go, the folder stays, the node goes.
    selectGroup("keep");
    form->TreeView1->setFocus();
    boxes.expect("\rDelete the 'KEEP GROUP' permanently from your Address Book?",
                 platform::BoxKind::Confirmation, platform::BoxButtons::YesNo, platform::BoxResult::Yes);
    boxes.expect("\rUnable to delete directory " + book + "/keep", platform::BoxKind::Error,
                 platform::BoxButtons::Ok, platform::BoxResult::Ok);
    // Two boxes come in a row, the question and then the error. The files are removed before the
    // folder is tried, so k.kdn is gone although the folder could not be deleted.
    QTest::mouseClick(form->SpeedButton3, Qt::LeftButton);
    EXPECT_EQ(groups(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(book + "/keep/k.kdn"));
    EXPECT_TRUE(QFileInfo(book + "/keep/inner").isDir());
    EXPECT_TRUE(QFileInfo::exists(book + "/top.kdn"));
}

// Calls DeleteGroupFolder() directly with paths that are not plain sub-folders of the book. The
// files that must survive lie beside the book and in a separate folder outside it.
TEST_F(WindowTest, DeletingAGroupNeverReachesOutsideTheBook)
{
    const QString outside = dirs.root() + "/outside";
    SuiteDirs::writeFile(outside + "/precious.txt", "x");
    SuiteDirs::writeFile(dirs.programDir() + "hubdesk", "program");
    QDir().mkpath(book + "/linked");
    ASSERT_TRUE(QFile::link(outside + "/precious.txt", book + "/linked/precious.txt"));
    ASSERT_TRUE(QFile::link(outside, book + "/viaLink"));
    show();
    platform::ScriptedBoxes boxes;
    // In order: the book's parent reached through "..", a link inside the book to a folder
    // elsewhere, that folder itself, the book itself, and a folder that does not exist. Each gives
    // one error that names the path as it was passed in, not as it resolves.
    const QStringList refused = {book + "/..", book + "/viaLink", outside, book, book + "/missing"};
    for (const QString& folder : refused)
        boxes.expect("\rUnable to delete directory " + folder, platform::BoxKind::Error,
                     platform::BoxButtons::Ok, platform::BoxResult::Ok);
    // Calls in the same order as the boxes were expected, since each message names its own folder.
    for (const QString& folder : refused)
        form->DeleteGroupFolder(folder);
    // A link inside a group is no plain file: it stays, and so does the group folder.
    boxes.expect("\rUnable to delete directory " + book + "/linked", platform::BoxKind::Error,
                 platform::BoxButtons::Ok, platform::BoxResult::Ok);
    form->DeleteGroupFolder(book + "/linked");
    EXPECT_EQ(boxes.pending(), 0);
    EXPECT_TRUE(QFileInfo::exists(outside + "/precious.txt"));
    EXPECT_TRUE(QFileInfo::exists(dirs.programDir() + "hubdesk"));
    // The check is on the link itself; its target was checked two lines up.
    EXPECT_TRUE(QFileInfo(book + "/linked/precious.txt").isSymLink());
}

TEST_F(WindowTest, DeletingACardAsksWithItsShownName)
{
    card("a.kdn", "FirstName=Ann\r\nLastName=Lee\r\n");
    card("b.kdn", "FirstName=Bob\r\nLastName=May\r\n");
    show();
    // Two cards are selected, but the question names one, and only that one is deleted: a.kdn goes
    // and b.kdn stays.
    select({"Lee, Ann", "May, Bob"});
    form->ListView1->currentView()->setFocus();
    platform::ScriptedBoxes boxes;
    boxes.expect("\rDelete 'Lee, Ann' permanently from your Address Book?", platform::BoxKind::Confirmation,
                 platform::BoxButtons::YesNo, platform::BoxResult::Yes);
    QTest::keyRelease(form->ListView1->currentView(), Qt::Key_Delete);
    EXPECT_FALSE(QFileInfo::exists(book + "/a.kdn"));
    EXPECT_TRUE(QFileInfo::exists(book + "/b.kdn"));
    EXPECT_EQ(shownNames(), QStringList{"May, Bob"});
    EXPECT_EQ(form->StatusPanel2->text(), "1 contact(s)");
    EXPECT_EQ(boxes.beeps(), 0);

    // A card that cannot be deleted (here a folder in its place) is named, and its entry stays.
    const QString stuck = book + "/b.kdn";
    // The card's file is replaced by a folder that is not empty, which a plain file removal cannot
    // delete. The entry in the list still points to that path.
    ASSERT_TRUE(QFile::remove(stuck));
    QDir().mkpath(stuck + "/inside");
    select({"May, Bob"});
    boxes.expect("\rDelete 'May, Bob' permanently from your Address Book?", platform::BoxKind::Confirmation,
                 platform::BoxButtons::YesNo, platform::BoxResult::Yes);
    boxes.expect("\rUnable to delete " + stuck, platform::BoxKind::Error, platform::BoxButtons::Ok,
                 platform::BoxResult::Ok);
    QTest::keyRelease(form->ListView1->currentView(), Qt::Key_Delete);
    EXPECT_EQ(shownNames(), QStringList{"May, Bob"});
    EXPECT_EQ(form->StatusPanel2->text(), "1 contact(s)");
    EXPECT_EQ(boxes.pending(), 0);
}

TEST_F(WindowTest, AddAndEditContactGoThroughTheEditor)
{
    card("friends/Lee_Ann.kdn", "FirstName=Ann\r\nLastName=Lee\r\n");
    show();
    selectGroup("friends");
    // Checks inside this action run only if the editor comes up. If it did not, the file and list
    // checks after the click would fail instead.
    WhenModal<TForm2>([](TForm2* editor) {
        EXPECT_EQ(editor->EditorMode, ModeAdd);
        QTest::keyClicks(editor->Edit1, "Bob");
        QTest::keyClicks(editor->Edit3, "May");
        QTest::keyClicks(editor->Edit11, "555");
        QTest::mouseClick(editor->Button2, Qt::LeftButton);
    });
    QTest::mouseClick(form->SpeedButton2, Qt::LeftButton);
    // The card lands in the folder of the listed group, and its file name is built from the last
    // and then the first name.
    EXPECT_TRUE(QFileInfo::exists(book + "/friends/May_Bob.kdn"));
    EXPECT_EQ(shownNames(), QStringList({"Lee, Ann", "May, Bob"}));
    // The number typed into Edit11 arrives in the home phone column; Edit23, set further down,
    // feeds the business phone column.
    EXPECT_EQ(form->ListView1->text(form->ListView1->entry(1), TListView::HomePhoneColumn), "555");
    EXPECT_EQ(form->StatusPanel2->text(), "2 contact(s)");

    select({"Lee, Ann"});
    WhenModal<TForm2>([](TForm2* editor) {
        EXPECT_EQ(editor->EditorMode, ModeEdit);
        editor->Edit23->setText("777");
        QTest::mouseClick(editor->Button2, Qt::LeftButton);
    });
    QTest::mouseClick(form->SpeedButton5, Qt::LeftButton);
    EXPECT_EQ(shownNames(), QStringList({"Lee, Ann", "May, Bob"}));
    EXPECT_EQ(form->ListView1->text(form->ListView1->entry(0), TListView::BusinessPhoneColumn), "777");
}

TEST_F(WindowTest, ADroppedVCardBecomesACardOfTheListedGroup)
{
    show();
    // "N:Public;John;Q" is last, first and middle name and gives the file Public_John_Q.kdn. The
    // address marked PREF becomes account 0 with the suffix "(Default E-Mail)", and also the
    // card's Email value, there without the suffix.
    const QString john = vcard("john.vcf", "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Public;John;Q\r\n"
                                           "EMAIL;PREF;INTERNET:john@x.test\r\nEMAIL;INTERNET:j2@x.test\r\n"
                                           "TEL;HOME:555\r\nEND:VCARD\r\n");
    drop({john});
    const QString path = book + "/Public_John_Q.kdn";
    ASSERT_TRUE(QFileInfo::exists(path));
    // Kept for the whole test: its later reads must see what another IniFile object has written to
    // the same path in the meantime.
    const orvik::IniFile ini(path);
    EXPECT_EQ(ini.readString("Mail Accounts", "0"), "john@x.test (Default E-Mail)");
    EXPECT_EQ(ini.readString("Mail Accounts", "1"), "j2@x.test");
    EXPECT_EQ(ini.readString("General", "Email"), "john@x.test");
    EXPECT_EQ(ini.readString("Home", "Phone"), "555");
    EXPECT_EQ(shownNames(), QStringList{"Public, John Q"});
    EXPECT_EQ(form->ListView1->cardPath(form->ListView1->entry(0)), path);
    // Dropped again onto the same card: asked first; No keeps the card as it is, Yes writes it
    // again, with no second entry. A card named in another case is the same card.
    const QString question =
        "\rA contact named 'John Q Public' is already in this folder. Replace its data?";
    {
        platform::ScriptedBoxes boxes;
        // A value the vCard does not hold, so that a card left alone ("mine") can be told from one
        // written again ("555").
        orvik::IniFile(path).writeString("Home", "Phone", "mine");
        boxes.expect(question, platform::BoxKind::Confirmation, platform::BoxButtons::YesNoDefaultNo,
                     platform::BoxResult::No);
        drop({john});
        EXPECT_EQ(ini.readString("Home", "Phone"), "mine");
        EXPECT_EQ(shownNames(), QStringList{"Public, John Q"});
        // The file now differs from the import's name only in case. The import must find it and
        // write into it under its present name; on a file system that tells case apart, a second
        // file would otherwise show up in the listing below.
        ASSERT_TRUE(QFile::rename(path, book + "/public_john_q.kdn"));
        boxes.expect(question, platform::BoxKind::Confirmation, platform::BoxButtons::YesNoDefaultNo,
                     platform::BoxResult::Yes);
        drop({john});
        EXPECT_EQ(orvik::IniFile(book + "/public_john_q.kdn").readString("Home", "Phone"), "555");
        EXPECT_EQ(shownNames(), QStringList{"Public, John Q"});
        EXPECT_EQ(QDir(book).entryList(QDir::Files), QStringList{"public_john_q.kdn"});
    }

    // Unnamed cards each get their own file.
    const QString unnamed = vcard("blank.vcf", "N:;;\r\nEMAIL;INTERNET:x@x.test\r\n");
    // The first unnamed card takes 17. The second draws 17 again, finds vcard17.kdn there and
    // draws once more, 99. The list holds just these three numbers, so an extra draw would fail.
    QList<int> draws = {17, 17, 99};
    form->DrawNumber = [&] { return draws.takeFirst(); };
    drop({unnamed, unnamed});
    const QStringList files = QDir(book).entryList({"vcard*.kdn"}, QDir::Files, QDir::Name);
    EXPECT_EQ(files, QStringList({"vcard17.kdn", "vcard99.kdn"}));
    // The named card from before plus the two unnamed ones.
    EXPECT_EQ(form->ListView1->count(), 3);

    // Into a group when a group is listed.
    QDir().mkpath(book + "/friends");
    // The folder was made behind the window's back; without loading the groups again, the tree has
    // no node for selectGroup() to find.
    form->LoadGroups();
    selectGroup("friends");
    drop({vcard("ann.vcf", "N:Lee;Ann\r\n")});
    EXPECT_TRUE(QFileInfo::exists(book + "/friends/Lee_Ann.kdn"));
    EXPECT_EQ(shownNames(), QStringList{"Lee, Ann"});
}

TEST_F(WindowTest, DropsThatAreNoReadableVCardWriteNothing)
{
    show();
    platform::ScriptedBoxes boxes;
    // The extension test is exact: capitals are no vCard.
    drop({vcard("c.VCF", "N:Upper;Case\r\n"), vcard("notes.txt", "N:Text;File\r\n")});
    // Files without the exact extension are passed over silently, with no box and no card.
    EXPECT_EQ(boxes.shown().size(), 0);

    // A folder with the right extension passes the name test and fails only when it is read, just
    // like a path that does not exist.
    const QString folder = dirs.root() + "/drops/folder.vcf";
    QDir().mkpath(folder);
    const QString missing = dirs.root() + "/drops/missing.vcf";
    for (const QString& p : {folder, missing})
        boxes.expect("\rUnable to read the vCard " + p, platform::BoxKind::Error, platform::BoxButtons::Ok,
                     platform::BoxResult::Ok);
    // Both paths are in a single drop and each gets its own message, so the first failure does not
    // end the drop.
    drop({folder, missing});

    // Past the bounds, or no vCard at all: a message that says which, and no card.
    QByteArray big = "N:Big;File\r\nNOTE:";
    // The filler alone is as long as the limit, so the text before it takes the file over it.
    big += QByteArray(int(MaxVCardBytes), 'x');
    QByteArray many;
    // "<=" makes one card more than the limit: numbers 0 to 1000 are 1001 cards.
    for (int i = 0; i <= MaxVCardCards; ++i)
        many += "BEGIN:VCARD\r\nN:Card;" + QByteArray::number(i) + "\r\nEND:VCARD\r\n";
    struct Refused {
        QString file;
        QByteArray content;
        QString message;
    };
    // The picture's bytes contain NULs, hence the explicit length of 16; without it the array
    // would end at the first of them. The block in the last row has only VERSION and FN, and a
    // formatted name alone makes no card.
    const Refused refused[] = {
        {"huge.vcf", big, " is larger than 1024 KB: nothing was imported."},
        {"many.vcf", many, " holds more than 1000 cards: nothing was imported."},
        {"photo.vcf", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), " is not a vCard: nothing was imported."},
        {"empty.vcf", "", " is not a vCard: nothing was imported."},
        {"blocks.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Nobody\r\nEND:VCARD\r\n",
         " is not a vCard: nothing was imported."},
    };
    for (const Refused& r : refused) {
        const QString p = vcard(r.file, r.content);
        // The messages have two forms: "<path> is not a vCard" starts with the path, while the
        // ones about size and number start with "The vCard <path>".
        const QString start = r.message.startsWith(" is not") ? "\r" + p : "\rThe vCard " + p;
        boxes.expect(start + r.message, platform::BoxKind::Error, platform::BoxButtons::Ok,
                     platform::BoxResult::Ok);
        drop({p});
    }

    // A name too long for a file: the write fails and no entry comes.
    const QString longName = QString(300, 'L');
    const QString path = book + "/" + longName + ".kdn";
    boxes.expect("Unable to write to " + path, platform::BoxKind::Error, platform::BoxButtons::Ok,
                 platform::BoxResult::Ok);
    drop({vcard("long.vcf", "N:" + longName.toLatin1() + "\r\n")});

    EXPECT_EQ(boxes.pending(), 0);
    // One check for all the drops above: none of them may leave a file, not even an empty or
    // partly written one.
    EXPECT_EQ(QDir(book).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(form->ListView1->count(), 0);
}

TEST_F(WindowTest, EveryCardOfADroppedFileBecomesACardOfItsOwn)
{
    show();
    // Three cards: one with a NUL and control characters in its name, one unnamed; lines
    // between the blocks belong to none.
    QByteArray content = "BEGIN:VCARD\r\nN:Lee;Ann\r\nTEL;HOME:1\r\nEMAIL;INTERNET:ann@x.test\r\nEND:VCARD\r\n"
                         "N:Stray;Line\r\n"
                         "begin:vcard\nN:Bad";
    // Appended as a single character, because text given as a C string ends at its first NUL.
    content += '\0';
    content += "Name\x01;Bo\x1b\nEMAIL;PREF;INTERNET:bo@x.test\nend:vcard\n"
               "BEGIN:VCARD\r\nEMAIL;INTERNET:nobody@x.test\r\nEND:VCARD\r\n";
    form->DrawNumber = [] { return 42; };
    platform::ScriptedBoxes boxes;
    drop({vcard("three.vcf", content)});
    EXPECT_EQ(boxes.shown().size(), 0);
    // The NUL and the two control characters each turn into "_": "Bad_Name_" and "Bo_", joined by
    // another "_", give Bad_Name__Bo_.kdn. The lower-case "begin:vcard" with bare line feeds
    // counts as a block like the others, and the stray N line between blocks made no file.
    EXPECT_EQ(QDir(book).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"Bad_Name__Bo_.kdn", "Lee_Ann.kdn", "vcard42.kdn"}));
    const orvik::IniFile ann(book + "/Lee_Ann.kdn");
    EXPECT_EQ(ann.readString("Home", "Phone"), "1");
    EXPECT_EQ(ann.readString("Mail Accounts", "0"), "ann@x.test");
    // The default tells an absent key from an empty one: addresses of the later cards must not end
    // up in this card's accounts.
    EXPECT_EQ(ann.readString("Mail Accounts", "1", "<none>"), "<none>");
    EXPECT_EQ(orvik::IniFile(book + "/Bad_Name__Bo_.kdn").readString("General", "Email"), "bo@x.test");
    EXPECT_EQ(orvik::IniFile(book + "/vcard42.kdn").readString("Mail Accounts", "0"), "nobody@x.test");
    EXPECT_EQ(form->ListView1->count(), 3);
    EXPECT_EQ(form->StatusPanel2->text(), "3 contact(s)");
}

// A card that could not be written stopped the import there, with only the write error: the
// cards after it were lost without a word.
TEST_F(WindowTest, ACardThatCannotBeWrittenLeavesTheOthersAndTheMessageNamesBoth)
{
    show();
    const QByteArray longName(300, 'L');
    const QString three = vcard("three.vcf", "BEGIN:VCARD\r\nN:Lee;Ann\r\nEND:VCARD\r\n"
                                             "BEGIN:VCARD\r\nN:" + longName + "\r\nEND:VCARD\r\n"
                                             "BEGIN:VCARD\r\nN:Park;Bo\r\nTEL;HOME:9\r\nEND:VCARD\r\n");
    platform::ScriptedBoxes boxes;
    // One box covers the whole file: the write error, then the contacts that failed, then those
    // that were imported. Names appear here with the first name in front, "Ann Lee", unlike the
    // list's "Lee, Ann".
    boxes.expect("Unable to write to " + book + "/" + longName + ".kdn"
                 "\rThese contacts of " + three + " were not imported: '" + longName + "'."
                 "\rThese were imported: 'Ann Lee', 'Bo Park'.",
                 platform::BoxKind::Error, platform::BoxButtons::Ok, platform::BoxResult::Ok);
    drop({three});
    // The failing card is the middle one, so Park_Bo.kdn shows that the import went on after it.
    EXPECT_EQ(QDir(book).entryList(QDir::Files, QDir::Name), QStringList({"Lee_Ann.kdn", "Park_Bo.kdn"}));
    EXPECT_EQ(orvik::IniFile(book + "/Park_Bo.kdn").readString("Home", "Phone"), "9");
    EXPECT_EQ(shownNames(), QStringList({"Lee, Ann", "Park, Bo"}));

    // A group whose folder went away: no card can be written, and the message says so.
    QDir().mkpath(book + "/gone");
    form->LoadGroups();
    selectGroup("gone");
    // Removed while the window still lists the group, so the import aims at a folder that no
    // longer exists.
    ASSERT_TRUE(QDir(book + "/gone").removeRecursively());
    const QString two = vcard("two.vcf", "BEGIN:VCARD\r\nN:Cho;Di\r\nEND:VCARD\r\n"
                                         "BEGIN:VCARD\r\nEMAIL;INTERNET:x@y.test\r\nEND:VCARD\r\n");
    form->DrawNumber = [] { return 7; };
    // Both cards fail, but only the first path that could not be written is given. The card
    // without a name is listed by its address, and with no success the last sentence changes to
    // "None".
    boxes.expect("Unable to write to " + book + "/gone/Cho_Di.kdn"
                 "\rThese contacts of " + two + " were not imported: 'Di Cho', 'x@y.test'."
                 "\rNone of its contacts was imported.",
                 platform::BoxKind::Error, platform::BoxButtons::Ok, platform::BoxResult::Ok);
    drop({two});
    EXPECT_EQ(boxes.pending(), 0);
    EXPECT_EQ(form->ListView1->count(), 0);
}

// A file of many cards asked once per card that would replace a contact's data, up to 999 times
// in a row.
TEST_F(WindowTest, ADroppedFileAsksOnceBeforeReplacingContacts)
{
    // Seven contacts plus Lee_Ann make eight existing names. The question for mixed.vcf spells out
    // five of them in file order, Ann Lee and Same1 to Same4, and counts the other three as "3
    // more".
    for (int i = 1; i <= 7; ++i)
        card(QString("Name_Same%1.kdn").arg(i), QString("FirstName=Same%1\r\nLastName=Name\r\n").arg(i).toLatin1());
    card("Lee_Ann.kdn", "FirstName=Ann\r\nLastName=Lee\r\n");
    show();
    const QString question = "\rA contact named 'Ann Lee' is already in this folder. Replace its data?";
    // Exactly as many cards as one file may hold, all with the same name. The phone number is the
    // card's index, so "999" shows that the last card's data won.
    QByteArray thousand;
    for (int i = 0; i < 1000; ++i)
        thousand += "BEGIN:VCARD\r\nN:Lee;Ann\r\nTEL;HOME:" + QByteArray::number(i) + "\r\nEND:VCARD\r\n";
    const QString same = vcard("same.vcf", thousand);
    const QString mixed = vcard(
        "mixed.vcf",
        "BEGIN:VCARD\r\nN:New;Guy\r\nTEL;HOME:1\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nN:Lee;Ann\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nN:Name;Same1\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:Name;Same2\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nN:Name;Same3\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:Name;Same4\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nN:Name;Same5\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:Name;Same6\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nN:Name;Same7\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:New;Guy\r\nTEL;HOME:2\r\nEND:VCARD\r\n");
    struct Case {
        const char* name;
        QString file;
        QString question;
        platform::BoxResult answer;
        QString notice;    // the word after the import; empty: none
        QStringList files; // the book's cards afterwards
        QString annPhone;  // Lee_Ann.kdn's home phone afterwards
    };
    QStringList existing;
    for (int i = 1; i <= 7; ++i)
        existing << QString("Name_Same%1.kdn").arg(i);
    const QStringList withNew = QStringList(existing) << "New_Guy.kdn";
    // The cases run in order on one book, and each starts from what the last one left. The first
    // No leaves Ann without a phone, the Yes gives her "999", and that is still there after the No
    // of the third case. That No covers only contacts already in the folder, so New_Guy is
    // imported all the same and the notice tells of it.
    const Case cases[] = {
        {"a thousand cards of one existing name, No", same, question, platform::BoxResult::No, "",
         QStringList(existing) << "Lee_Ann.kdn", ""},
        {"a thousand cards of one existing name, Yes: the last one's data", same, question,
         platform::BoxResult::Yes,
         "\rThe vCard " + same + " holds the contact 'Ann Lee' more than once: it was imported once, "
         "with the data of its last card.",
         QStringList(existing) << "Lee_Ann.kdn", "999"},
        // Only the names that were in the folder are asked about; the new card the file holds
        // twice is no question, but is told.
        {"several existing names, a handful named, and a new card of the same file twice", mixed,
         "\rContacts named 'Ann Lee', 'Same1 Name', 'Same2 Name', 'Same3 Name', 'Same4 Name' and 3 more are "
         "already in this folder. Replace their data?",
         platform::BoxResult::No,
         "\rThe vCard " + mixed + " holds the contact 'Guy New' more than once: it was imported once, "
         "with the data of its last card.",
         QStringList(withNew) << "Lee_Ann.kdn", "999"},
    };
    for (const Case& c : cases) {
        platform::ScriptedBoxes boxes;
        boxes.expect(c.question, platform::BoxKind::Confirmation, platform::BoxButtons::YesNoDefaultNo, c.answer);
        if (!c.notice.isEmpty())
            boxes.expect(c.notice, platform::BoxKind::Information, platform::BoxButtons::Ok, platform::BoxResult::Ok);
        drop({c.file});
        EXPECT_EQ(boxes.pending(), 0) << c.name;
        // pending() shows only that no expected box was left out; the count also rules out a
        // question per card.
        EXPECT_EQ(boxes.shown().size(), c.notice.isEmpty() ? 1 : 2) << c.name;
        // The rows add names at the end of the list, so it is sorted here to match the listing by
        // name.
        QStringList files = c.files;
        files.sort();
        EXPECT_EQ(QDir(book).entryList(QDir::Files, QDir::Name), files) << c.name;
        EXPECT_EQ(orvik::IniFile(book + "/Lee_Ann.kdn").readString("Home", "Phone"), c.annPhone) << c.name;
        EXPECT_EQ(form->ListView1->count(), files.size()) << c.name;
    }
    // The new card of the last file: written once, from its last card, and listed once.
    EXPECT_EQ(orvik::IniFile(book + "/New_Guy.kdn").readString("Home", "Phone"), "2");
    EXPECT_EQ(shownNames().count("New, Guy"), 1);
}

// A new contact twice in one file was asked about as "already in this folder", which it was not.
TEST_F(WindowTest, AContactTwiceInADroppedFileIsAddedOnceAndTold)
{
    card("Lee_Ann.kdn", "FirstName=Ann\r\nLastName=Lee\r\n");
    show();
    // The two cards of Dee have different phone fields, home and then work, so the checks at the
    // end can tell replacing a contact from merging its cards.
    const QString twice = vcard("twice.vcf", "BEGIN:VCARD\r\nN:Dup;Dee\r\nTEL;HOME:1\r\nEND:VCARD\r\n"
                                             "BEGIN:VCARD\r\nN:Park;Bo\r\nEND:VCARD\r\n"
                                             "BEGIN:VCARD\r\nN:Dup;Dee\r\nTEL;WORK:2\r\nEND:VCARD\r\n");
    const QString both = vcard("both.vcf", "BEGIN:VCARD\r\nN:Cho;Di\r\nEND:VCARD\r\n"
                                           "BEGIN:VCARD\r\nN:Lee;Ann\r\nTEL;HOME:5\r\nEND:VCARD\r\n"
                                           "BEGIN:VCARD\r\nN:CHO;DI\r\nTEL;HOME:3\r\nEND:VCARD\r\n"
                                           "BEGIN:VCARD\r\nN:Lee;Ann\r\nTEL;HOME:6\r\nEND:VCARD\r\n");
    struct Case {
        const char* name;
        QString file;
        QString question; // empty: none
        QString notice;
    };
    const Case cases[] = {
        {"a new contact twice", twice, "",
         "\rThe vCard " + twice + " holds the contact 'Dee Dup' more than once: it was imported once, "
         "with the data of its last card."},
        // A name in another case is the same contact; the one in the folder is still asked about.
        {"a new and a listed contact, each twice", both,
         "\rA contact named 'Ann Lee' is already in this folder. Replace its data?",
         "\rThe vCard " + both + " holds the contacts 'DI CHO', 'Ann Lee' more than once: each was imported "
         "once, with the data of its last card."},
    };
    // Both files go into the same window and book, and the checks after the loop look at the
    // result of the two together.
    for (const Case& c : cases) {
        platform::ScriptedBoxes boxes;
        if (!c.question.isEmpty())
            boxes.expect(c.question, platform::BoxKind::Confirmation, platform::BoxButtons::YesNoDefaultNo,
                         platform::BoxResult::Yes);
        boxes.expect(c.notice, platform::BoxKind::Information, platform::BoxButtons::Ok, platform::BoxResult::Ok);
        drop({c.file});
        EXPECT_EQ(boxes.pending(), 0) << c.name;
        EXPECT_EQ(boxes.shown().size(), c.question.isEmpty() ? 1 : 2) << c.name;
    }
    EXPECT_EQ(QDir(book).entryList(QDir::Files, QDir::Name),
              QStringList({"Cho_Di.kdn", "Dup_Dee.kdn", "Lee_Ann.kdn", "Park_Bo.kdn"}));
    // "CHO, DI" comes from the contact's last card, while its file keeps the name Cho_Di.kdn given
    // by the first: the later card went into the same file.
    EXPECT_EQ(shownNames(), QStringList({"CHO, DI", "Dup, Dee", "Lee, Ann", "Park, Bo"}));
    // Each file and entry show the contact's last card.
    const orvik::IniFile dee(book + "/Dup_Dee.kdn");
    // The first card's home number is gone, so the last card replaces the contact as a whole and
    // does not add to it.
    EXPECT_EQ(dee.readString("Home", "Phone"), "");
    EXPECT_EQ(dee.readString("business", "Phone"), "2");
    const QModelIndex entry = form->ListView1->entry(row("Dup, Dee"));
    EXPECT_EQ(form->ListView1->text(entry, TListView::HomePhoneColumn), "");
    EXPECT_EQ(form->ListView1->text(entry, TListView::BusinessPhoneColumn), "2");
    EXPECT_EQ(orvik::IniFile(book + "/Cho_Di.kdn").readString("Home", "Phone"), "3");
    EXPECT_EQ(orvik::IniFile(book + "/Lee_Ann.kdn").readString("Home", "Phone"), "6");
}

// An empty BEGIN/END block between good cards became a card without names or addresses.
TEST_F(WindowTest, EmptyBlocksOfADroppedFileMakeNoCards)
{
    show();
    platform::ScriptedBoxes boxes;
    // Of the six blocks only Ann's and Bo's give cards: two are empty, one has no usable name or
    // address, and the last is opened but holds nothing. No box appears since the file did yield
    // cards; one that yields none is reported as no vCard.
    drop({vcard("gaps.vcf", "BEGIN:VCARD\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nN:Lee;Ann\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Nobody\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nN:Park;Bo\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\n")});
    EXPECT_EQ(boxes.shown().size(), 0);
    EXPECT_EQ(QDir(book).entryList(QDir::Files, QDir::Name), QStringList({"Lee_Ann.kdn", "Park_Bo.kdn"}));
    EXPECT_EQ(shownNames(), QStringList({"Lee, Ann", "Park, Bo"}));
}

TEST_F(WindowTest, DraggingCardsOutHandsTheirPathsToACopyOnlyDrag)
{
    card("a.kdn", "FirstName=Ann\r\nLastName=Lee\r\n");
    card("b.kdn", "FirstName=Bob\r\nLastName=May\r\n");
    card("c.kdn", "FirstName=Cy\r\nLastName=Zed\r\n");
    show();
    // What one drag handed over, with the form's acceptDrops() at that moment, which can only be
    // seen while the drag is running.
    struct Drag {
        QStringList paths;
        Qt::DropActions offered;
        bool dropsAccepted;
    };
    QList<Drag> drags;
    // The dragger is set for the whole program and the lambda refers to locals of this test, so
    // the previous one has to be put back before the function ends. Use only EXPECT in between: a
    // failing ASSERT would return early and leave the lambda in place.
    const platform::FileDragger previous =
        platform::SetFileDragger([&](const QStringList& paths, Qt::DropActions offered) {
            drags.append({paths, offered, form->acceptDrops()});
            return Qt::CopyAction;
        });
    QWidget* viewport = form->ListView1->currentView()->viewport();
    const auto press = [&](Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint at) {
        QMouseEvent event(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), button, button, mods);
        QApplication::sendEvent(viewport, &event);
    };
    // A move has no button of its own, hence Qt::NoButton; the buttons held down are passed
    // separately, which lets a case hold two at once.
    const auto move = [&](Qt::MouseButtons buttons, Qt::KeyboardModifiers mods, QPoint to) {
        QMouseEvent event(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, buttons, mods);
        QApplication::sendEvent(viewport, &event);
    };
    const auto release = [&](Qt::MouseButton button, QPoint at) {
        QMouseEvent event(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), button, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    const QPoint start = form->ListView1->currentView()->visualRect(form->ListView1->entry(0)).center();

    struct Case {
        const char* name;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers mods;
        QPoint offset;
        bool drags;
    };
    // Eleven pixels along one axis start a drag, upwards as well, but ten on both do not. The
    // distance is thus measured per axis and must be above 10; the sum of 20 in "too near" does
    // not count.
    const Case cases[] = {
        {"left, far enough", Qt::LeftButton, Qt::NoModifier, {11, 0}, true},
        {"right, far enough", Qt::RightButton, Qt::NoModifier, {0, -11}, true},
        {"too near", Qt::LeftButton, Qt::NoModifier, {10, 10}, false},
        {"with a key", Qt::LeftButton, Qt::ControlModifier, {20, 0}, false},
        {"two buttons", Qt::LeftButton | Qt::RightButton, Qt::NoModifier, {20, 0}, false},
    };
    for (const Case& c : cases) {
        select({"Lee, Ann", "May, Bob"});
        drags.clear();
        press(Qt::LeftButton, Qt::NoModifier, start);
        // The plain press may reduce the selection to the entry under the pointer, so both are
        // selected again before the move begins the drag.
        select({"Lee, Ann", "May, Bob"});
        move(c.buttons, c.mods, start + c.offset);
        release(Qt::LeftButton, start + c.offset);
        EXPECT_EQ(drags.size(), c.drags ? 1 : 0) << c.name;
        if (c.drags && !drags.isEmpty()) {
            // One drag carries the paths of all selected cards in list order, not just the one
            // under the pointer.
            EXPECT_EQ(drags[0].paths, QStringList({book + "/a.kdn", book + "/b.kdn"})) << c.name;
            EXPECT_EQ(drags[0].offered, Qt::DropActions(Qt::CopyAction)) << c.name;
            // The form takes no drops while its own cards are being dragged, so they cannot be
            // dropped back onto it; after the drag it takes them again.
            EXPECT_FALSE(drags[0].dropsAccepted) << c.name;
        }
        EXPECT_TRUE(form->acceptDrops()) << c.name;
    }
    // Releasing over the list enables the buttons that need a selection.
    EXPECT_TRUE(form->SpeedButton3->isEnabled());
    EXPECT_TRUE(form->SpeedButton6->isEnabled());
    form->ListView1->selectionModel()->clearSelection();
    // Sent without a press, so no entry gets selected on the way and the window sees an empty
    // selection.
    release(Qt::LeftButton, QPoint(1, 1));
    EXPECT_FALSE(form->SpeedButton3->isEnabled());
    EXPECT_FALSE(form->SpeedButton6->isEnabled());
    platform::SetFileDragger(previous);
}

TEST(MailtoUrl, EncodesWhatWouldAddHeaderFields)
{
    struct Case {
        QStringList addresses;
        bool several;
        const char* url;
    };
    // "several" alone decides on the separators: with it ";%20" follows each address, the last one
    // too. "?", "&", "#", "%", spaces and line breaks are encoded, while "@", "=" and ":" stay as
    // they are. The carriage return and line feed become "%0D%0A", so "Bcc:" remains part of the
    // address text.
    const Case cases[] = {
        {{"a@x.test"}, false, "mailto:a@x.test"},
        {{""}, false, "mailto:"},
        {{"a b@x.test"}, false, "mailto:a%20b@x.test"},
        {{"a@x.test?subject=hi&body=x"}, false, "mailto:a@x.test%3Fsubject=hi%26body=x"},
        {{QString("a@x.test") + QChar(0x0d) + QChar(0x0a) + "Bcc: e@x.test"}, false,
         "mailto:a@x.test%0D%0ABcc:%20e@x.test"},
        {{"a@x.test", "b@x.test"}, true, "mailto:a@x.test;%20b@x.test;%20"},
        {{"a#1@x.test", "100%@x.test"}, true, "mailto:a%231@x.test;%20100%25@x.test;%20"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MailtoUrl(c.addresses, c.several), c.url) << c.url;
}

TEST_F(WindowTest, TheDetailsViewShowsTheHomePhoneBesideTheGroupTree)
{
    // Created before show(), so the window is built and laid out within its scope.
    const platform::SuiteFontScope font;
    card("Public_John.kdn", "FirstName=John\r\nLastName=Public\r\nEmail=john.public@example.org\r\n");
    show();
    form->Details1->trigger();
    // Lets the layout that follows the view change finish before any column is measured.
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->TreeView1->isVisible());
    const QHeaderView* header = form->ListView1->detailView()->header();
    const int homePhone = TListView::HomePhoneColumn;
    EXPECT_EQ(header->sectionSize(homePhone), 100);
    // Checks the column's right edge in viewport coordinates: with the tree taking its share of
    // the window, the home phone must still be readable without scrolling.
    EXPECT_LE(header->sectionViewportPosition(homePhone) + header->sectionSize(homePhone),
              form->ListView1->detailView()->viewport()->width());
}

/*
 * Drives the buddy list's context menu from opening to effect. The usual path fills the list with
 * load, chooses a buddy by moving the mouse over his row, lets PopupMenu2Popup set the entries for
 * that choice and the session, and then triggers an entry. Outcomes are read from the strings that
 * the recording extension points add to calls, from the contact files, and from recorders for
 * boxes, sounds, URLs and programs. Boxes and modal dialogs block the trigger, so their answers
 * must be arranged before it.
 */
#include "viewfixture.h"

#include "buddydialogs.h"
#include "buddymenu.h"
#include "recorders.h"
#include "scriptedboxes.h"
#include "suitefont.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace hubdesk;
using hubdesk::viewtest::ViewFixture;

namespace {

class BuddyMenuTest : public ViewFixture {
protected:
    std::unique_ptr<QMenu> popup;
    BuddyMenu* menu = nullptr;
    QStringList calls; // what the extension points were asked

    void SetUp() override
    {
        // The base set-up has to run first, because the menu and the extension points below are
        // built on its view.
        ViewFixture::SetUp();
        popup = std::make_unique<QMenu>();
        menu = new BuddyMenu(popup.get(), view);
        // Taken by reference, so the assignments below change the view's own extension points.
        // Each lambda writes one string holding all its arguments, which lets a single list
        // comparison check targets, contents and order together.
        BuddyExtensions& ext = view->extensions();
        ext.OpenChatWindow = [this](const QString& n, const QString& t) { calls << "chat " + n + "|" + t; };
        ext.ComposeENote = [this](const QString& to, QPoint, const QString& text, const QString& link) {
            calls << "enote " + to + "|" + text + "|" + link;
        };
        ext.SendFileRequest = [this](const QString& n) { calls << "sendfile " + n; };
        ext.OpenCreateWizard = [this](const QString& n, const QString& e) { calls << "wizard " + n + "|" + e; };
        ext.ShowAboutBox = [this] { calls << "about"; };
        ext.OpenHelpPage = [this] { calls << "help"; };
        ext.CloseGuide = [this] { calls << "close guide"; };
    }
    void TearDown() override
    {
        // The popup goes while the view that the menu was built on still exists; the base
        // tear-down follows.
        popup.reset();
        ViewFixture::TearDown();
    }

    // The pointer over a buddy's row: he is chosen.
    void pointAt(const QString& name) { view->frCanvas1MouseMove(QPoint(30, rowY(name)), 0); }
    // The pointer over a buddy's row when the menu opens.
    void openOn(const QString& name)
    {
        pointAt(name);
        menu->PopupMenu2Popup();
    }
    // The pointer beside the rows.
    void pointBeside() { view->frCanvas1MouseMove(QPoint(30, 220), 0); }

    // Joins the object names in menu order, so one string comparison covers which entries are
    // enabled and which are not. Separators are actions too and are enabled by default, hence the
    // separate test for them.
    QString enabledItems() const
    {
        QStringList on;
        for (QAction* a : popup->actions())
            if (!a->isSeparator() && a->isEnabled())
                on << a->objectName();
        return on.join(' ');
    }
};

// Answers the next modal dialog with the given steps once it shows.
template <typename Dialog>
void whenShown(std::function<void(Dialog*)> steps)
{
    // The trigger that opens a modal dialog does not return until the dialog closes, so whenShown
    // must be called before it. The zero timer then fires inside the dialog's own event loop. The
    // steps are captured by value, because whenShown has returned by then.
    QTimer::singleShot(0, [steps] {
        // The cast gives null both when no modal widget is active and when it is of another type;
        // the assertion then leaves the lambda before steps can use the pointer.
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        steps(dialog);
    });
}

TEST_F(BuddyMenuTest, EntriesStandInTheirOrder)
{
    QStringList items;
    for (QAction* a : popup->actions())
        items << (a->isSeparator() ? QString("-") : a->objectName() + "=" + a->text());
    EXPECT_EQ(items, (QStringList{"Chat1=&Chat", "Enote1=Send e&Note", "SendURL=Send &Link",
                                  "Email1=Send &Mail", "SendFile1=&Send File", "Properties1=&Properties",
                                  "-", "New1=Tell a &Friend", "-", "Blocked=Bloc&k", "-",
                                  "Delete1=&Delete", "-", "-", "Help1=&Help", "-", "About1=Abo&ut..."}));
    EXPECT_EQ(menu->Help1->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_TRUE(menu->Blocked->isCheckable());
    // PopupMenu2Popup has not run here, so these four are the entries enabled from construction
    // on.
    EXPECT_EQ(enabledItems(), "Properties1 New1 Help1 About1");
}

// One opening of the menu: the session and the buddy's state going in, the enabled entries and the
// check mark coming out.
struct EnableCase {
    const char* label;
    bool loggedIn, connected;
    const char* point; // the row under the pointer; "" beside the rows; nullptr nobody chosen
    bool online, away, blocked;
    // The expected object names in menu order, separated by single spaces as enabledItems joins
    // them.
    const char* enabled;
    bool checked;
};

TEST_F(BuddyMenuTest, EntriesAreEnabledForTheRowAndTheSession)
{
    const char* always = "Properties1 New1 Help1 About1";
    // Read against the first row, a buddy who is away or offline loses Chat1 and SendFile1, while
    // a lost connection takes Enote1, SendURL and Email1 but leaves those two. Blocking changes
    // only the check mark. Without a login, or with the pointer beside the rows, only the four
    // constant entries remain, yet the check mark still shows the chosen buddy's block.
    const EnableCase cases[] = {
        {"online", true, true, "ann", true, false, false,
         "Chat1 Enote1 SendURL Email1 SendFile1 Properties1 New1 Blocked Delete1 Help1 About1", false},
        {"away", true, true, "ann", true, true, false,
         "Enote1 SendURL Email1 Properties1 New1 Blocked Delete1 Help1 About1", false},
        {"offline", true, true, "ann", false, false, false,
         "Enote1 SendURL Email1 Properties1 New1 Blocked Delete1 Help1 About1", false},
        {"blocked online", true, true, "ann", true, false, true,
         "Chat1 Enote1 SendURL Email1 SendFile1 Properties1 New1 Blocked Delete1 Help1 About1", true},
        {"group", true, true, "_work", false, false, false,
         "Enote1 SendURL Email1 Properties1 New1 Blocked Delete1 Help1 About1", false},
        {"online, connection down", true, false, "ann", true, false, false,
         "Chat1 SendFile1 Properties1 New1 Blocked Delete1 Help1 About1", false},
        {"not logged in", false, true, "ann", true, false, true, always, true},
        {"beside the rows", true, true, "", true, false, true, always, true},
        {"nobody chosen", true, true, nullptr, false, false, false, always, false},
    };
    for (const EnableCase& c : cases) {
        SCOPED_TRACE(c.label);
        load({"ann", "_work"});
        // The cases share one fixture, so the choice made by the preceding case has to be dropped,
        // both the pointer and the name under the mouse.
        SelectedBuddy = nullptr;
        view->SelectedBuddyName.clear();
        // Both the empty string and nullptr fall back to ann, so the state of the case is still
        // set on an existing buddy.
        const QString target = c.point && *c.point ? QString(c.point) : QString("ann");
        Tbuddy* b = buddy(target);
        b->Online = c.online;
        b->Away = c.away;
        // The block is written to the contact file, whereas Online and Away are set on the record
        // in memory.
        ContactFile(model->ContactPath(target)).setBlocked(c.blocked);
        view->RefreshBuddyList();
        LoggedIn = c.loggedIn;
        Connected = c.connected;
        if (c.point) {
            // The target is chosen first even for the case beside the rows: moving off afterwards
            // clears the name under the pointer but keeps SelectedBuddy.
            pointAt(target);
            if (!*c.point)
                pointBeside();
        }
        // Every entry starts enabled, so the test sees what the opening decides.
        for (QAction* a : popup->actions())
            a->setEnabled(true);
        menu->Blocked->setChecked(false);
        menu->PopupMenu2Popup();

        EXPECT_EQ(enabledItems(), c.enabled);
        EXPECT_EQ(menu->Blocked->isChecked(), c.checked);
        // With the pointer beside the rows the chosen buddy is still recorded; with nobody chosen
        // the entry must be empty, although the case before it expected ann.
        EXPECT_EQ(selectedInIni(), c.point ? target : QString());
    }
}

TEST_F(BuddyMenuTest, ARightClickOnTheViewOpensTheMenuForTheChosenBuddy)
{
    load({"ann"});
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    // The move must come before the click, since it is the move that chooses the buddy.
    QTest::mouseMove(view, QPoint(30, rowY("ann")));
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(30, rowY("ann")));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(selectedInIni(), "ann");
    // Delete1 is disabled in a newly built menu, so finding it enabled shows that the opening
    // handler ran for this click.
    EXPECT_TRUE(menu->Delete1->isEnabled());
    popup->hide();
}

TEST_F(BuddyMenuTest, TheMenuEndsLeftOfTheMainWindow)
{
    const platform::SuiteFontScope font;
    load({"ann"});
    // Leaves 600 pixels to the left of the window for the menu to open in.
    host->move(600, 100);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    QTest::mouseMove(view, QPoint(30, rowY("ann")));
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(30, rowY("ann")));
    ASSERT_TRUE(popup->isVisible());
    // The menu is placed by the larger of BuddyMenuWidth and its own width. A wider menu therefore
    // starts further left instead of reaching over the window.
    EXPECT_LT(popup->frameGeometry().right(), host->x()) << popup->sizeHint().width();
    // A menu no wider than its place keeps the place.
    EXPECT_EQ(popup->x(), host->x() - std::max(BuddyMenuWidth, popup->sizeHint().width()));
    popup->hide();
}

TEST_F(BuddyMenuTest, ActionsOfLaterPartsGoToTheirExtensionPoints)
{
    load({"ann"});
    // Being online puts Chat1 and SendFile1 among the enabled entries when openOn prepares the
    // menu.
    buddy("ann")->Online = true;
    view->RefreshBuddyList();
    openOn("ann");
    menu->Chat1->trigger();
    menu->Enote1->trigger();
    menu->SendFile1->trigger();
    menu->Help1->trigger();
    menu->About1->trigger();
    // The name is cut to 255 characters on its way to the wizard: 300 go in, and the expected call
    // holds 255 and the unchanged address.
    menu->CreateBuddyDialog(QString(300, 'x'), "x@example.org");
    EXPECT_EQ(calls, (QStringList{"chat ann|", "enote ann||", "sendfile ann", "help", "about",
                                  "wizard " + QString(255, 'x') + "|x@example.org"}));
    // A double click on the chosen buddy is "Send e&Note".
    calls.clear();
    view->frCanvas1DblClick();
    EXPECT_EQ(calls, QStringList{"enote ann||"});
    // Without extensions nothing happens, and nobody chosen does nothing either.
    view->extensions() = BuddyExtensions();
    // ann is still chosen here, so this reaches the missing extension; the trigger after it runs
    // with no buddy chosen.
    menu->Chat1->trigger();
    SelectedBuddy = nullptr;
    menu->Enote1->trigger();
}

TEST_F(BuddyMenuTest, BlockTogglesTheBuddyAndRepaints)
{
    load({"ann", "carl"});
    buddy("ann")->Online = true;
    view->RefreshBuddyList();
    openOn("ann");

    // Triggering a checkable action flips its check mark as well, so mark, record, file and colour
    // must all agree afterwards.
    menu->Blocked->trigger();
    EXPECT_TRUE(buddy("ann")->Blocked);
    EXPECT_TRUE(menu->Blocked->isChecked());
    // The file keeps online=0 although ann's Online was set in memory: toggling the block does not
    // write her presence.
    EXPECT_EQ(contents("ann"), "[Friend]\r\nUserID=ann\r\nonline=0\r\nBLOCK=1\r\n");
    EXPECT_EQ(buddy("ann")->TextColor, clRed);

    // Emptied so that the list compared below holds only what unblocking adds: one login for ann.
    logins.clear();
    menu->Blocked->trigger();
    EXPECT_FALSE(buddy("ann")->Blocked);
    EXPECT_FALSE(menu->Blocked->isChecked());
    EXPECT_EQ(contents("ann"), "[Friend]\r\nUserID=ann\r\nonline=0\r\nBLOCK=0\r\n");
    EXPECT_EQ(buddy("ann")->TextColor, clLime);
    EXPECT_EQ(logins, QStringList{"ann"});
}

TEST_F(BuddyMenuTest, DeleteAsksFirst)
{
    load({"ann", "carl"});
    openOn("ann");
    {
        platform::ScriptedBoxes boxes;
        // The name appears in capitals in the question, though the buddy is called ann. Each scope
        // scripts a single answer, first No and then Yes.
        boxes.expect("\rAre you sure you want to delete 'ANN' from your buddy list?",
                     platform::BoxKind::Confirmation, platform::BoxButtons::YesNo, platform::BoxResult::No);
        menu->Delete1->trigger();
    }
    EXPECT_TRUE(exists("ann"));
    EXPECT_EQ(SelectedBuddy, buddy("ann"));
    {
        platform::ScriptedBoxes boxes;
        boxes.expect("\rAre you sure you want to delete 'ANN' from your buddy list?",
                     platform::BoxKind::Confirmation, platform::BoxButtons::YesNo, platform::BoxResult::Yes);
        menu->Delete1->trigger();
    }
    EXPECT_FALSE(exists("ann"));
    EXPECT_EQ(buddy("ann"), nullptr);
    EXPECT_EQ(SelectedBuddy, nullptr);
    // The repaint after a deletion is queued, so the image has its new height only once posted
    // events are delivered. Carl alone gives 21 + 2 = 23 pixels.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(image.height(), 23);
}

TEST_F(BuddyMenuTest, MailAndTellAFriendStartTheirPrograms)
{
    load({"ann"});
    ContactFile(path("ann")).setEmail("ann@example.org");
    openOn("ann");
    // Both recorders must exist before the triggers, as they take the URL and the program start in
    // place of the desktop.
    platform::ShellRecorder shell;
    platform::ProgramRecorder programs;
    menu->Email1->trigger();
    menu->New1->trigger();
    EXPECT_EQ(shell.urls(), QStringList{"mailto:ann@example.org"});
    // An assertion rather than an expectation, because the next lines index the first element.
    ASSERT_EQ(programs.starts().size(), 1);
    EXPECT_EQ(programs.starts()[0].program, orvik::JoinPath(dirs.programDir(), "seeker"));
    EXPECT_EQ(programs.starts()[0].arguments, QStringList{"/mail"});
}

TEST_F(BuddyMenuTest, SendLinkSendsTheBrowserPage)
{
    load({"ann"});
    openOn("ann");
    struct Case {
        const char* page;
        const char* sent; // nullptr: the warning instead
    };
    const Case cases[] = {
        {"\"http://example.org/a\",\"Example page\"", "enote ann|Example page|http://example.org/a"},
        {"\" http://example.org/ \",\"http://example.org/\"", "enote ann||http://example.org/"},
        {"\"http://example.org/\",\"\"", "enote ann||http://example.org/"},
        {"\"\",\"Title only\"", nullptr},
        {"no quotes at all", nullptr},
    };
    // The sound file and SoundOn are both set up so that the warning's sound can be counted; a
    // sent link must play none.
    dirs.writeProgramFile("assets/sounds/alert3.wav", "RIFF");
    SoundOn = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        calls.clear();
        const QString page = c.page;
        // The source is replaced for one case only, and the previous one is put back at the end of
        // the loop body.
        const BrowserPageSource previous = SetBrowserPageSource([page] { return page; });
        platform::SoundRecorder sounds;
        platform::ScriptedBoxes boxes;
        if (!c.sent)
            boxes.expect("\rThis feature works with your Web browser. Please open Browser, then retry.",
                         platform::BoxKind::Warning, platform::BoxButtons::Ok, platform::BoxResult::Ok);
        menu->SendURL->trigger();
        EXPECT_EQ(calls, c.sent ? QStringList{c.sent} : QStringList{});
        EXPECT_EQ(sounds.played().size(), c.sent ? 0 : 1);
        SetBrowserPageSource(previous);
    }
}

TEST_F(BuddyMenuTest, WithoutABrowserToAskSendLinkAsksTheUser)
{
    load({"ann"});
    openOn("ann");
    QStringList suggestions;
    QString answer;
    // The prompt captures answer by reference, so changing the variable between triggers changes
    // the reply. It refers to locals, which is why the previous prompt is restored before the test
    // ends.
    const LinkPrompt previous = SetLinkPrompt([&](QWidget*, const QString& suggestion) {
        suggestions << suggestion;
        return answer;
    });
    QGuiApplication::clipboard()->setText("https://example.org/news");
    answer = " https://example.org/news ";
    menu->SendURL->trigger();
    QGuiApplication::clipboard()->setText("not a link");
    answer = QString(); // cancelled
    menu->SendURL->trigger();
    // The clipboard text is suggested only if it is a web link; "not a link" becomes an empty
    // suggestion. The cancelled second prompt adds no call, and the spaces around the first answer
    // are gone.
    EXPECT_EQ(suggestions, (QStringList{"https://example.org/news", ""}));
    EXPECT_EQ(calls, QStringList{"enote ann||https://example.org/news"});
    SetLinkPrompt(previous);
}

TEST_F(BuddyMenuTest, OnlyWebAddressesCountAsLinks)
{
    const std::pair<const char*, bool> cases[] = {
        {"http://example.org/", true}, {"https://example.org/a?b=c", true}, {" HTTPS://Example.org ", true},
        {"ftp://example.org/", false}, {"javascript:alert(1)", false},   {"file:///etc/passwd", false},
        {"example.org", false},        {"http://", false},                {"", false},
    };
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(IsWebLink(text), ok) << text;
}

TEST_F(BuddyMenuTest, BrowserAnswersSplitIntoUrlAndTitle)
{
    struct Case {
        const char* page;
        const char* url;
        const char* title;
    };
    // Only the outer quotes are taken off, so the title "say "hi"" keeps its inner pair. A title
    // equal to the URL comes back empty, and malformed text yields two empty strings.
    const Case cases[] = {
        {"\"http://a/\",\"A\"", "http://a/", "A"},
        {"\"http://a/\",\" padded \"", "http://a/", "padded"},
        {"\"http://a/\",\"http://a/\"", "http://a/", ""},
        {"\"http://a/\",\"say \"hi\"\"", "http://a/", "say \"hi\""},
        {"\"\",\"t\"", "", "t"},
        {"\",", "", ""},
        {"plain", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        QString url, title;
        ParseBrowserPage(c.page, &url, &title);
        EXPECT_EQ(url, c.url) << c.page;
        EXPECT_EQ(title, c.title) << c.page;
    }
}

TEST_F(BuddyMenuTest, PropertiesOfAGroupOpenTheGroupDialog)
{
    load({"_work", "ann"});
    openOn("_work");
    QString caption;
    // Starts as true so that the false expected below can only have been read from the dialog.
    bool nameEditable = true;
    whenShown<TGroupFrm>([&](TGroupFrm* dialog) {
        caption = dialog->windowTitle();
        nameEditable = dialog->Edit1->isEnabled();
        dialog->SpeedButton1->click(); // ann joins
        dialog->Button2->click();
    });
    menu->Properties1->trigger();
    EXPECT_EQ(caption, "_work Properties");
    EXPECT_FALSE(nameEditable);
    // The one member is stored with a trailing comma.
    EXPECT_EQ(contents("_work"),
              "[Friend]\r\nisGroup=1\r\nonline=0\r\nmembers=ann,\r\nUserID=_work\r\nUserRef=_work\r\n");
}

TEST_F(BuddyMenuTest, PropertiesOfABuddyEditHim)
{
    load({"ann"});
    openOn("ann");
    QString caption, name;
    whenShown<TNewBuddyForm>([&](TNewBuddyForm* dialog) {
        caption = dialog->windowTitle();
        name = dialog->Edit1->text();
        dialog->Button2->click();
    });
    menu->Properties1->trigger();
    EXPECT_EQ(caption, "Edit Properties");
    EXPECT_EQ(name, "ann");
    EXPECT_EQ(calls, QStringList{"close guide"});
    // Accepting the dialog with nothing changed must not cause a login.
    EXPECT_TRUE(logins.isEmpty());
}

} // namespace

// The catalogue and every start, checked at the program-runner seam, and the plug-in check
// before the request dialog.
#include "pluginfixture.h"

#include "app/signon.h"
#include "plugins/plugincatalogue.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

using namespace hubdesk;
using namespace plugintest;

// Four plug-ins are installed but three items appear, because "hidden" has no caption. autostart=7
// starts Beta just as 1 starts Alpha, and Alpha's "probe.exe" is expected to run the file "probe"
// that install() wrote.
TEST_F(CatalogueTest, LoadPluginsShowsItemsAndStartsTheAutostartOnes)
{
    const QString a = install("alpha", "Alpha Folder", "caption=Alpha\r\nautostart=1\r\nStartup=probe.exe\r\nPIDKey=alpha\r\n");
    const QString b = install("beta", "beta", "Caption=&Beta\r\nautostart=7\r\nstartup=probe\r\npidkey=Beta\r\n");
    const QString hidden = install("hidden", "hidden", "autostart=1\r\nstartup=probe\r\n");
    const QString manual = install("manual", "manual", "caption=Manual\r\nstartup=probe\r\n");
    open();
    const int before = form->PopupMenu2->actions().size();
    LoadPlugins(form->PopupMenu2);

    const QList<QAction*> items = form->PopupMenu2->actions();
    ASSERT_EQ(items.size(), before + 3);
    // The later entries stand above the earlier ones, between the separators below "&Delete".
    EXPECT_EQ(items[11]->text(), "&Delete");
    // The plug-ins fill 13 to 15 and the count rose by three, so both separators were there
    // before. The positions are fixed: an entry added higher up in the menu shifts them, also in
    // the other tests that use 13.
    EXPECT_TRUE(items[12]->isSeparator());
    EXPECT_EQ(items[13]->text(), "Manual");
    EXPECT_EQ(items[14]->text(), "&Beta");
    EXPECT_EQ(items[15]->text(), "Alpha");
    EXPECT_TRUE(items[16]->isSeparator());
    EXPECT_EQ(items[17]->text(), "&Help");
    EXPECT_EQ(items[14]->toolTip(), "Beta");

    // The program path is quoted, so a folder with blanks starts; no caption, no start.
    EXPECT_EQ(programs.starts(), (QList<platform::ProgramRecorder::Start>{
                                     {a + "/probe", {"/ext", "/s"}}, {b + "/probe", {"/ext", "/s"}}}));
    EXPECT_TRUE(startsOf(hidden).isEmpty());
    EXPECT_TRUE(startsOf(manual).isEmpty());

    // The item starts its plug-in for the buddy the menu was opened for; the hint is looked up
    // in [Table] ignoring case.
    addContact("Bob");
    // open() read the contact files before Bob's existed, so they must be read again for buddy()
    // to find him.
    form->Link->LoadBuddies(true);
    SelectedBuddy = buddy("bob");
    // Drops the two autostarts, since the check below compares the whole list.
    programs.clear();
    items[14]->trigger();
    items[13]->trigger();
    // From the menu the switches travel as one argument, while the autostart passed "/ext" and
    // "/s" apart. "Bob" is the listed spelling, although the lookup used "bob".
    EXPECT_EQ(programs.starts(), (QList<platform::ProgramRecorder::Start>{
                                     {b + "/probe", {"/ext /s /menu /buddy:Bob"}},
                                     {manual + "/probe", {"/ext /s /menu /buddy:Bob"}}}));
}

// The table lists the folder under "listed" while its plugin.inf says PIDKey=other, so the item's
// lookup finds no folder to start from.
TEST_F(CatalogueTest, AnItemWhosePidKeyIsNotInTheTableStartsNothing)
{
    install("listed", "listed", "caption=Odd\r\nstartup=probe\r\nPIDKey=other\r\n");
    open();
    LoadPlugins(form->PopupMenu2);
    programs.clear();
    form->PopupMenu2->actions()[13]->trigger();
    EXPECT_TRUE(programs.starts().isEmpty());
}

TEST_F(CatalogueTest, EveryArgumentArrivesExactly)
{
    const QString folder = install("probe", "pro be", "startup=probe\r\n");
    install("nostart", "nostart", "caption=x\r\n");
    // Quotes, a doubled backslash and a backslash at the end are what command-line quoting tends
    // to change; StartPlugin must hand them on as one unchanged argument.
    const QString weird = R"(/File:C:\a dir\"q\" \\ end\)";
    const struct {
        const char* name;
        std::function<bool()> start;
        QStringList arguments;
    } cases[] = {
        {"request accepted", [] { return StartPlugin("PROBE", "/ext /c /sender:bob"); }, {"/ext /c /sender:bob"}},
        {"quotes and backslashes", [&] { return StartPlugin("probe", weird); }, {weird}},
        {"url", [] { return StartPluginFromUrl("probe", "A b 20c"); }, {"/web", "/s", "/nil", "/A b 20c"}},
        {"url quotes dropped, trailing backslash kept",
         [] { return StartPluginFromUrl("probe", R"(say "hi" C:\x\)"); }, {"/web", "/s", "/nil", R"(/say hi C:\x\)"}},
    };
    // Each case starts the same plug-in, whose folder name has a blank in it, so only the argument
    // list differs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        programs.clear();
        EXPECT_TRUE(c.start());
        EXPECT_EQ(programs.starts(), (QList<platform::ProgramRecorder::Start>{{folder + "/probe", c.arguments}}));
    }
    programs.clear();
    // Three refusals: a key that is not in the table, a plugin.inf without a startup line, and an
    // empty name.
    EXPECT_FALSE(StartPlugin("unknown", "/x"));
    EXPECT_FALSE(StartPlugin("nostart", "/x"));
    EXPECT_FALSE(StartPluginFromUrl("", "/x"));
    EXPECT_TRUE(programs.starts().isEmpty());
}

// The sign-on window creates the main window here, so open() is not called and the plug-ins must
// be loaded as part of signing on.
TEST_F(CatalogueTest, SigningOnStartsTheAutostartPlugins)
{
    const QString folder = install("probe", "probe", "caption=Probe\r\nautostart=1\r\nstartup=probe\r\n");
    dirs.writeWindowsFile("hubdesk.ini", "[Main]\r\ninstall=" + dirs.programDir().toUtf8()
                                             + "\r\nVersion=3.1\r\nuserLoginName=ann\r\n");
    dirs.writeWindowsFile("my friends/ann/user.dat", "[user]\r\npassword=\r\nSave=0\r\n");
    auto signOn = std::make_unique<TSignon>();
    signOn->show();
    signOn->Edit1->setText("pw");
    signOn->SpeedButton1->click();
    QPointer<TForm1> main = Form1;
    ASSERT_FALSE(main.isNull());
    EXPECT_EQ(startsOf(folder), (QList<platform::ProgramRecorder::Start>{{folder + "/probe", {"/ext", "/s"}}}));
    EXPECT_EQ(main->PopupMenu2->actions()[13]->text(), "Probe");
    // The fixture's form was never set in this test, so TearDown would not delete this window.
    delete main.data();
}

TEST_F(CatalogueTest, APluginRequestIsAnsweredOrAskedAbout)
{
    const QString folder = install("chess", "chess", "startup=probe\r\nRequest=wants to play chess\r\n");
    addContact("bob");
    open();
    auto bob = online("bob");
    // Held in a variable to keep the connection, and with it the registration, alive during the
    // checks.
    auto running = registered("running");

    // The registered key is found ignoring case, and the line to bob repeats the spelling that was
    // asked for.
    PluginRequestCheck check = CheckPluginRequest("bob", "RUNNING");
    EXPECT_EQ(check.answer, PluginRequestAnswer::Running);
    EXPECT_EQ(bob->readLine(), peerLine("plugin.running", "Ann", "ann@example.com", "RUNNING"));
    check = CheckPluginRequest("bob", "golf");
    EXPECT_EQ(check.answer, PluginRequestAnswer::Invalid);
    EXPECT_EQ(bob->readLine(), peerLine("plugin.invalid", "Ann", "ann@example.com", "golf"));
    check = CheckPluginRequest("bob", "chess");
    EXPECT_EQ(check.answer, PluginRequestAnswer::Ask);
    EXPECT_EQ(check.text, "\r\rbob wants to play chess");
    // install() writes no icon.bmp, so the path is given even though the file is not there.
    EXPECT_EQ(check.iconPath, folder + "/icon.bmp");
    // The check alone sends nothing in this case; bob gets his line from the accept or reject call
    // below.
    EXPECT_TRUE(bob->silentFor());

    AcceptPluginRequest("bob", "chess");
    EXPECT_EQ(programs.starts().last(), (platform::ProgramRecorder::Start{folder + "/probe", {"/ext /c /sender:bob"}}));
    EXPECT_EQ(bob->readLine(), peerLine("plugin.accept", "Ann", "ann@example.com", "chess"));
    RejectPluginRequest("bob", "chess");
    EXPECT_EQ(bob->readLine(), peerLine("plugin.reject", "Ann", "ann@example.com", "chess"));
}

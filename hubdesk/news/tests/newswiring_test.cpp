// The news, the ticker and the search bar wired into a real main window and Guide, as the
// sign-on does it, and taken down with the session.
#include "newsfixture.h"

#include "app/windowwiring.h"
#include "news/searchbar.h"

#include "guide/guide.h"
#include "guide/guidesession.h"
#include "mainwindow/heartbeat.h"
#include "mainwindow/mainwindow.h"

#include <QLabel>
#include <QTreeWidgetItem>

namespace hubdesk::newstest {
namespace {

class NewsWiring : public ::testing::Test {
protected:
    SuiteDirs dirs;
    ServerPlace previousServers;
    QPointer<TForm1> form;

    void SetUp() override
    {
        previousServers = SetServerPlace({"127.0.0.1", 0, 0});
        dirs.writeProgramFile("Channels.ini", "[Categories]\r\n0=Favorites\r\n1=News Headlines\r\n");
        dirs.writeProgramFile("News.inf", "[World]\r\nget=1\r\n[Off]\r\nget=0\r\n[Tech]\r\nGet=1\r\n");
        dirs.writeProgramFile("News.ini", "[World]\r\n0=One\xb6http://h/1\r\n1=Two\xb6http://h/2\r\n");
        LoadClientSettings();
        LoginName = "ann";
        SoundOn = false;
        form = CreateMainWindow();
        form->resize(130, 480);
    }
    void TearDown() override
    {
        delete form.data();
        NewsExtensions() = NewsHooks();
        SetServerPlace(previousServers);
    }
    static QStringList children(QTreeWidgetItem* node)
    {
        QStringList names;
        for (int i = 0; node && i < node->childCount(); ++i)
            names << node->child(i)->text(0);
        return names;
    }
};

TEST_F(NewsWiring, SignOnFillsTheGuideAndTheTickerAndTheSessionsEndTakesThemDown)
{
    CreateGuide(form);
    CreateNewsAndTicker(form);
    BuildGuide();
    ReloadTicker();

    ASSERT_NE(Form5, nullptr);
    EXPECT_EQ(children(Form5->NewsNode), (QStringList{"World", "Tech"}));
    ASSERT_NE(Ticker, nullptr);
    EXPECT_EQ(Ticker->PaintBox, form->PaintBox1);
    EXPECT_EQ(Ticker->Items.size(), 2);

    // An update's captions reach the channel label; the Guide's sources follow News.inf.
    NewsExtensions().SetChannelCaption("UPDATING\rWORLD");
    EXPECT_EQ(form->ChnName->text(), "UPDATING\nWORLD");
    dirs.writeProgramFile("News.inf", "[Tech]\r\nget=1\r\n");
    LoadNewsSources();
    EXPECT_EQ(children(Form5->NewsNode), QStringList{"Tech"});
    EXPECT_TRUE(NewsExtensions().MainWindowExists());

    // The heartbeat asks the news whether they are due.
    LastNewsUpdate = "unreadable";
    ASSERT_TRUE(form->Beat->Hooks().newsUpdateDue);
    EXPECT_TRUE(form->Beat->Hooks().newsUpdateDue());
    LastNewsUpdate = DateTimeToText(platform::Now());
    EXPECT_FALSE(form->Beat->Hooks().newsUpdateDue());

    ToggleSearchBar(form, "q");
    ASSERT_NE(SearchForm, nullptr);
    form->CloseSession();
    EXPECT_EQ(Ticker, nullptr);
    EXPECT_EQ(SearchForm, nullptr);
    EXPECT_EQ(Form5, nullptr);
}

} // namespace
} // namespace hubdesk::newstest

// The portal menu: channels.inf into entries, the pop-up menu and its clicks.
#include "services/mailhooks.h"
#include "services/portalmenu.h"

#include "printers.h"
#include "suitedirs.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace hubdesk;

namespace {

PortalEntry Sep()
{
    // Sets only the first member of PortalEntry; the rest keep their defaults, so a separator
    // compares equal to another one whatever stands around it.
    return PortalEntry{true};
}
PortalEntry Item(const QString& caption, const QString& href)
{
    PortalEntry e;
    e.Caption = caption;
    e.Href = href;
    return e;
}
PortalEntry Menu(const QString& caption, const QList<PortalEntry>& entries)
{
    PortalEntry e;
    e.Submenu = true;
    e.Caption = caption;
    e.Entries = entries;
    return e;
}

// "-" for a separator, "caption|href" for a link, "caption>" for a submenu, indented by depth.
void Describe(const QMenu* menu, int depth, QStringList& out)
{
    // Works through the actions in menu order and goes into a submenu right after writing its own
    // line, so the list also pins the nesting. The link is read from the status tip, which is
    // where a menu entry carries its href.
    for (QAction* a : menu->actions()) {
        const QString indent(depth * 2, ' ');
        if (a->isSeparator())
            out << indent + "-";
        else if (a->menu()) {
            out << indent + a->text() + ">";
            Describe(a->menu(), depth + 1, out);
        } else
            out << indent + a->text() + "|" + a->statusTip();
    }
}

} // namespace

TEST(PortalAttribute, BetweenTheQuotesAfterTheName)
{
    // The name is matched without regard to case, while the value keeps its case and loses only
    // the blanks at its ends. Blanks around the equals sign are accepted. A missing attribute and
    // a missing closing quote both give an empty value.
    const struct {
        QString line, name, value;
    } cases[] = {
        {"<item title=\"News\" href=\"http://x/\">", "title", "News"},
        {"<item TITLE=\" Padded \" href=\"h\">", "title", "Padded"},
        {"<item title=\"Keeps Case\">", "TITLE", "Keeps Case"},
        {"<item href = \"far\" >", "href", "far"},
        {"<item title=\"unclosed>", "title", ""},
        {"<item subtitle=\"no\">", "title", ""}, // the name must follow a blank
        {"<item>", "title", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortalAttribute(c.line, c.name), c.value) << c.line.toStdString();
}

TEST(BuildPortalMenu, SubmenusNestAndSeparatorsGoBetweenEntries)
{
    // Mixes what the parser has to accept: tags in either case, a leading blank, CR LF and plain
    // LF, and a last line without a line end. The byte BB has to come out as the single character
    // U+00BB.
    const QByteArray inf = "  <MENU title=\"Sports\">\r\n"
                           "<item title=\"Scores\" href=\"scores\">\r\n"
                           "<item title=\"Teams\" href=\"teams\">\r\n"
                           "<menu title=\"More\">\r\n"
                           "<item title=\"Deep\" href=\"deep\">\r\n"
                           "</menu>\r\n"
                           "</Menu>\r\n"
                           "a line that is no tag\r\n"
                           "<item title=\"A&B&C\" href=\"amp\">\n"
                           "</menu>\r\n" // at the top level: ignored
                           "<item title=\"Mail\" href=\"\xBB\">";
    // Separators stand between neighbours at every depth, never first or last: the two links and
    // the submenu in Sports need two, the lone entry in More none. The ignored lines leave no
    // separator behind either. Of the ampersands in A&B&C only the first is doubled.
    const QList<PortalEntry> expected = {
        Menu("Sports", {Item("Scores", "scores"), Sep(), Item("Teams", "teams"), Sep(), Menu("More", {Item("Deep", "deep")})}),
        Sep(),
        Item("A&&B&C", "amp"),
        Sep(),
        Item("Mail", QString(QChar(0xBB))),
    };
    EXPECT_EQ(BuildPortalMenu(inf), expected);
    EXPECT_TRUE(BuildPortalMenu("").isEmpty());
    // A menu left open keeps what it got.
    EXPECT_EQ(BuildPortalMenu("<menu title=\"Open\">\n<item title=\"x\" href=\"y\">"),
              QList<PortalEntry>({Menu("Open", {Item("x", "y")})}));
}

TEST(PortalMenu, PopsUpBuiltOnceAndClicksSearchThePortal)
{
    SuiteDirs dirs;
    dirs.writeProgramFile("Channels.inf", "<menu title=\"Sports\">\r\n<item title=\"Scores\" href=\"http://s/\">\r\n"
                                          "<item title=\"Teams\" href=\"teams\">\r\n</menu>\r\n"
                                          "<item title=\"Empty\" href=\"\">\r\n<item title=\"Mail\" href=\"\xBB\">\r\n");
    QList<QPair<QString, QString>> searches;
    // The hook records the calls instead of running a search. It holds the local list by
    // reference, so it is cleared again below before the list goes away.
    MailHooks().RunSearch = [&](const QString& q, const QString& engine) { searches.append({q, engine}); };

    QWidget window;
    // With the window at x 500 the menu belongs at 358. Too close to the left screen edge the
    // position would turn negative and Qt could shift the menu.
    window.move(500, 40);
    window.show();
    ShowPortalMenu(&window);
    QMenu* menu = PortalMenuOf(&window);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), QPoint(window.x() - 142, window.y()));
    QStringList shown;
    Describe(menu, 0, shown);
    EXPECT_EQ(shown, QStringList({"Sports>", "  Scores|http://s/", "  -", "  Teams|teams", "-", "Empty|", "-",
                                  QString("Mail|") + QChar(0xBB)}));
    menu->hide();

    // Built once per session: a new channels.inf shows next time.
    dirs.writeProgramFile("Channels.inf", "<item title=\"Other\" href=\"o\">\r\n");
    ShowPortalMenu(&window);
    EXPECT_EQ(PortalMenuOf(&window), menu);
    QStringList again;
    Describe(menu, 0, again);
    EXPECT_EQ(again, shown);
    menu->hide();

    // Separators count as actions, so the top-level entries sit at 0, 2 and 4.
    const QList<QAction*> top = menu->actions();
    top.at(0)->menu()->actions().at(0)->trigger(); // Scores
    top.at(2)->trigger();                          // Empty
    top.at(4)->trigger();                          // »
    // Only the link with a real address searches; the empty href and the lone U+00BB do nothing.
    EXPECT_EQ(searches, (QList<QPair<QString, QString>>{{"http://s/", "portal"}}));
    MailHooks().RunSearch = nullptr;

    // No channels.inf: an empty menu pops up.
    QFile::remove(dirs.programFile("Channels.inf"));
    // A second window gets a menu of its own, built from what is on disk now, whereas the first
    // window kept its old entries.
    QWidget other;
    other.show();
    ShowPortalMenu(&other);
    ASSERT_NE(PortalMenuOf(&other), nullptr);
    EXPECT_TRUE(PortalMenuOf(&other)->actions().isEmpty());
    PortalMenuOf(&other)->hide();
}

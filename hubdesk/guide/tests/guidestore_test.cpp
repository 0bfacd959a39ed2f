// The Guide's files without its window: categories, shortcut files, labels, stored eNotes, the
// keyword channels and the web search.
#include "guidefixture.h"

#include "ansi.h"
#include "atomicfile.h"

#include <memory>

namespace hubdesk::guidetest {
namespace {

using GuideStore = GuideFixture;

// Checks the functions that read and write the Guide's files, and the rules for names, labels and
// window titles, without creating a window. Tests that touch the disk take the fixture's temporary
// folders; the rest are tables of inputs and expected results. A favorite with a keyword ties
// several of them together: WriteUrlShortcut writes the shortcut and a Channels entry that maps
// the keyword to its path, and OpenKeywordChannel follows that entry back to the address. Opening
// runs in background jobs, so waitForOpeners comes before the recorder is read.
TEST_F(GuideStore, CategoriesStopAtTheFirstEmptyAndKnowTheirKindsInAnyCase)
{
    writeCategories({"Favorites", "eNotes", "Programs", "NEWS HEADLINES", "Ticklys", "My Stuff", ""});
    // Written at key 7, behind the empty caption at key 6. Reading stops at 6, so this one must
    // not appear.
    channels().writeString("Categories", "7", "After The Gap");
    // Only Favorites and Programs come with a folder. The others carry an empty path, including
    // "My Stuff", whose name is not a known one.
    const QList<GuideCategory> expected = {
        {"Favorites", KindFavorites, favorites}, {"eNotes", KindENotes, ""}, {"Programs", KindPrograms, programs},
        {"NEWS HEADLINES", KindNews, ""},        {"Ticklys", KindReminders, ""}, {"My Stuff", KindFolder, ""},
    };
    EXPECT_EQ(ReadCategories(), expected);
}

TEST_F(GuideStore, WithoutChannelsIniThereAreNoCategories)
{
    // The fixture writes no Channels.ini of its own, so this is the missing-file case: an empty
    // list, with no built-in categories in its place.
    EXPECT_TRUE(ReadCategories().isEmpty());
}

TEST(GuideNames, SanitizeAndFolderRules)
{
    struct Case {
        const char* text;
        const char* sanitized;
        bool badFolder;
    };
    const Case cases[] = {
        {"  plain name  ", "plain name", false},
        {"a/b", "a-b", true},
        {"c:\\x*y?\"z\"<>|", "c--x-y--z----", true},
        {"R&D", "R&D", true},
        {"it's = fine", "it's = fine", false},
        {"..", "..", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SanitizeFileName(c.text), c.sanitized);
        EXPECT_EQ(HasBadFolderChars(c.text), c.badFolder);
    }
    // Spaces around the dots are ignored, but an empty text does not count as dots.
    EXPECT_TRUE(IsDotsOnly(" .. "));
    EXPECT_TRUE(IsDotsOnly("."));
    EXPECT_FALSE(IsDotsOnly("..a"));
    EXPECT_FALSE(IsDotsOnly(""));
}

TEST(GuideNames, FavoriteLabels)
{
    struct Case {
        const char* file;
        const char* keyword;
        const char* label;
    };
    // The label is the file name up to its first dot, so a name without a dot gives an empty
    // label. A keyword of blanks only is dropped, while any other is shown between the brackets
    // with its spaces kept.
    const Case cases[] = {
        {"Orvik Home.URL", "home", "[home] Orvik Home"},
        {"a.b.URL", "", "a"},
        {"README", "", ""},
        {"Spaces.URL", "   ", "Spaces"},
        {"Kept.URL", " kw ", "[ kw ] Kept"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FavoriteLabel(c.file, c.keyword), c.label) << c.file;
}

TEST(GuideNames, ENoteLabelsAreCutAndUnescaped)
{
    // The three lengths lie on both sides of two limits. 60 is cut to 55 and gets dots, 52 is kept
    // whole but still gets dots, and 50 gets none.
    const QString sixty(60, u'x');
    const QString fiftyTwo(52, u'y');
    const QString fifty(50, u'z');
    // The mark that separates the address from the date inside a stored link.
    const QString mark(QChar(0xB6));
    struct Case {
        QString message;
        QString link;
        QString label;
    };
    const Case cases[] = {
        {sixty, "", "1/2/2026  " + sixty.left(55) + "..."},
        {fiftyTwo, "", "1/2/2026  " + fiftyTwo + "..."},
        {fifty, "", "1/2/2026  " + fifty},
        // The link's address less its last character follows the message directly.
        {"see ", "http://a.org/" + mark + "1/2/2026 10:00", "1/2/2026  see http://a.org"},
        // The no-link marker adds nothing.
        {"hi", "x" + mark + "1/2/2026", "1/2/2026  hi"},
        {QString("say ") + QChar(0xBF) + "yes" + QChar(0xBF) + " don" + QChar(0xEE) + "t", "",
         "1/2/2026  say \"yes\" don't"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ENoteEntryLabel("1/2/2026", c.message, c.link), c.label) << c.message.toStdString();
}

TEST_F(GuideStore, ShortcutFilesAndKeywordChannels)
{
    // Starts as true so that the call is seen to set it to false for a new file.
    bool existed = true;
    const QString path = WriteUrlShortcut(" News / Today ", "http://news.example/", "news", favorites, &existed);
    // The name is trimmed and its slash becomes a dash, so " News / Today " is filed as "News -
    // Today.URL".
    EXPECT_EQ(path, orvik::JoinPath(favorites, "News - Today.URL"));
    EXPECT_FALSE(existed);
    EXPECT_EQ(SuiteDirs::readFile(path), "[InternetShortcut]\r\nURL=http://news.example/\r\nKeyword=news\r\n");
    EXPECT_EQ(channels().readString("Channels", "news"), path);

    // Written again: updated in place, and the keyword's entry stays.
    WriteUrlShortcut("News / Today", "http://other.example/", "", favorites, &existed);
    EXPECT_TRUE(existed);
    // The file's keyword is now blank, yet the Channels entry checked next still leads here:
    // writing without a keyword does not take an old one away.
    EXPECT_EQ(SuiteDirs::readFile(path), "[InternetShortcut]\r\nURL=http://other.example/\r\nKeyword=\r\n");
    EXPECT_EQ(channels().readString("Channels", "news"), path);

    // A blank keyword names no channel; an empty name writes nothing.
    WriteUrlShortcut("Blank", "http://b.example/", "  ", favorites);
    EXPECT_EQ(channels().readSection("Channels"), QStringList{"news"});
    // The returned path is empty when the name is nothing but blanks, which is how a caller can
    // tell that no file was made.
    EXPECT_TRUE(WriteUrlShortcut("   ", "http://c.example/", "c", favorites).isEmpty());
    EXPECT_EQ(QDir(favorites).entryList(QDir::Files), QStringList({"Blank.URL", "News - Today.URL"}));
}

// A favorite with a keyword is two files, the shortcut and the keyword's entry in Channels.ini.
// A write that fails in either, at any step, leaves both as they were: a favorite that was
// there keeps its address, a new one does not appear, and nothing is left beside them.
TEST_F(GuideStore, AFavoriteWriteThatFailsLeavesBothFilesAsTheyWere)
{
    // Each file can fail in two ways: it is read-only and refuses the write, or its new content is
    // ready but the final rename fails.
    enum class Fault { ChannelsReadOnly, ChannelsNotReplaced, ShortcutReadOnly, ShortcutNotReplaced };
    struct Case {
        const char* what;
        Fault fault;
        bool existed;
    };
    // The read-only shortcut has no case for a new favorite, since there is no file yet that could
    // be read-only.
    const Case cases[] = {
        {"Channels.ini read-only, a favorite that was there", Fault::ChannelsReadOnly, true},
        {"Channels.ini read-only, a new favorite", Fault::ChannelsReadOnly, false},
        {"Channels.ini not replaced, a favorite that was there", Fault::ChannelsNotReplaced, true},
        {"Channels.ini not replaced, a new favorite", Fault::ChannelsNotReplaced, false},
        {"the shortcut read-only", Fault::ShortcutReadOnly, true},
        {"the shortcut not replaced, a favorite that was there", Fault::ShortcutNotReplaced, true},
        {"the shortcut not replaced, a new favorite", Fault::ShortcutNotReplaced, false},
    };
    const QString path = orvik::JoinPath(favorites, "News.URL");
    const QString channelsPath = ChannelsIniPath();
    const QByteArray oldShortcut = "[InternetShortcut]\r\nURL=http://old.example/\r\nKeyword=old\r\n";
    // "news" already points elsewhere, so a write that changed Channels.ini and then failed on the
    // shortcut would show up as a different address for it.
    const QByteArray oldChannels = "[Categories]\r\n0=Favorites\r\n[Channels]\r\nold=" + QFile::encodeName(path)
        + "\r\nnews=c:\\elsewhere.URL\r\n";
    // Hidden entries are included because the temporary files begin with a dot; a plain listing
    // would miss one left behind.
    const auto entries = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    };
    // A rename of that file's new content fails, as when its temporary is gone.
    QString notReplaced;
    // Called with the temporary file's path just before it is renamed. The temporary's name is a
    // dot, the target's name and another dot, so deleting only matching files makes one chosen
    // target fail.
    orvik::BeforeAtomicRenameForTests = [&](const QString& temporary) {
        if (!notReplaced.isEmpty() && QFileInfo(temporary).fileName().startsWith("." + notReplaced + "."))
            QFile::remove(temporary);
    };
    // A scope guard that clears the global hook however the test ends. A unique_ptr skips its
    // deleter for a null pointer, so it is given the address of a local variable, which the
    // deleter does not use.
    const std::unique_ptr<void, void (*)(void*)> unhook(&notReplaced, [](void*) { orvik::BeforeAtomicRenameForTests = nullptr; });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Brings both files back to the same starting state, so no case depends on what the one
        // before it left.
        QFile::remove(path);
        if (c.existed)
            SuiteDirs::writeFile(path, oldShortcut);
        SuiteDirs::writeFile(channelsPath, oldChannels);
        // The listings are taken after the files are set up and before the fault, so any
        // difference later comes from the failed write.
        const QStringList favoritesBefore = entries(favorites);
        const QStringList programBefore = entries(QFileInfo(channelsPath).absolutePath());
        // Otherwise the rename fault of an earlier case would still be active in the next one.
        notReplaced.clear();
        switch (c.fault) {
        case Fault::ChannelsReadOnly:
            QFile::setPermissions(channelsPath, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
            break;
        case Fault::ChannelsNotReplaced:
            notReplaced = "Channels.ini";
            break;
        case Fault::ShortcutReadOnly:
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
            break;
        case Fault::ShortcutNotReplaced:
            notReplaced = "News.URL";
            break;
        }

        QString failedFile;
        // Failure is reported by an empty path, and failedFile names the file that could not be
        // written.
        EXPECT_EQ(WriteUrlShortcut("News", "http://new.example/", "news", favorites, nullptr, &failedFile), "");
        const bool channelsFailed = c.fault == Fault::ChannelsReadOnly || c.fault == Fault::ChannelsNotReplaced;
        EXPECT_EQ(QFileInfo(failedFile).fileName(), channelsFailed ? "Channels.ini" : "News.URL");
        // Write permission is given back here so that the next case can write its starting content
        // again.
        QFile::setPermissions(channelsPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (c.existed) {
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            EXPECT_EQ(SuiteDirs::readFile(path), oldShortcut);
        }
        EXPECT_EQ(QFileInfo::exists(path), c.existed);
        EXPECT_EQ(SuiteDirs::readFile(channelsPath), oldChannels);
        EXPECT_EQ(entries(favorites), favoritesBefore);
        EXPECT_EQ(entries(QFileInfo(channelsPath).absolutePath()), programBefore);
    }

    // With nothing in the way the same write makes both.
    notReplaced.clear();
    // Shows that the failures above came from the faults alone. The "news" entry, which pointed
    // elsewhere until now, moves to the new shortcut.
    EXPECT_EQ(WriteUrlShortcut("News", "http://new.example/", "news", favorites), path);
    EXPECT_EQ(ReadShortcutUrl(path), "http://new.example/");
    EXPECT_EQ(channels().readString("Channels", "news"), path);
}

TEST_F(GuideStore, KeywordChannelsOpenTheirAddressAndNameTheChannel)
{
    WriteUrlShortcut("Orvik Home", "http://home.example/", "home", favorites);
    WriteUrlShortcut("Script", "javascript:alert(1)", "js", favorites);
    WriteUrlShortcut("Local", "file:///etc/passwd", "local", favorites);
    WriteUrlShortcut("Empty", "   ", "empty", favorites);
    // An entry whose shortcut file does not exist.
    channels().writeString("Channels", "gone", orvik::JoinPath(favorites, "Gone.URL"));

    platform::ShellRecorder shell;
    EXPECT_TRUE(OpenKeywordChannel("home"));
    waitForOpeners();
    EXPECT_EQ(shell.urls(), QStringList{"http://home.example/"});
    // The search box is cleared before the channel name is set, and the name is the shortcut's
    // file name in capitals.
    EXPECT_EQ(mainWindow.calls, QStringList({"ClearSearchBox", "ChnName ORVIK HOME"}));

    // A keyword without a channel, or a channel without an address, lets the search run.
    mainWindow.calls.clear();
    // False tells the caller to search for the word instead, so the main window must not have been
    // touched either.
    for (const char* keyword : {"nothing", "empty", "gone"})
        EXPECT_FALSE(OpenKeywordChannel(keyword)) << keyword;
    EXPECT_TRUE(mainWindow.calls.isEmpty());

    // Addresses that are no web pages are never opened.
    shell.clear();
    // The result is still true: the keyword has a channel and is used up, so no search follows,
    // although nothing is opened.
    EXPECT_TRUE(OpenKeywordChannel("js"));
    EXPECT_TRUE(OpenKeywordChannel("local"));
    waitForOpeners();
    EXPECT_TRUE(shell.opened().isEmpty()) << shell.opened().join(' ').toStdString();
}

TEST_F(GuideStore, RunSearchEncodesTheQueryBeforeTheUserGoesIn)
{
    // The capital shows that the user name keeps its case while the query is put in lower case.
    LoginName = "Ann";
    dirs.writeProgramFile("ads/ads.idx", "[Orvik]\r\nsearch=http://h/search/search.asp\r\n");
    platform::ShellRecorder shell;
    RunSearch("Tom & Jerry <pass>", "web");
    waitForOpeners();
    // The query is encoded first, so the typed "<pass>" is already "%3cpass%3e" when the user name
    // is filled in, and it cannot be taken for a placeholder.
    EXPECT_EQ(shell.urls(), QStringList{"http://h/search/search.asp?query=tom%20%26%20jerry%20%3cpass%3e&engine=web&user=Ann"});

    shell.clear();
    RunSearch(QString("a=b#c ") + QChar(0xE9), "x&y=z");
    waitForOpeners();
    // 0xE9 becomes the single byte %e9, not the two bytes UTF-8 would give. The engine is encoded
    // too, so its "&" and "=" cannot start a new parameter.
    EXPECT_EQ(shell.urls(), QStringList{"http://h/search/search.asp?query=a%3db%23c%20%e9&engine=x%26y%3dz&user=Ann"});
}

TEST_F(GuideStore, RunSearchWithoutASearchPageOpensNothing)
{
    // No ads.idx is written here, so there is no search address to build on.
    platform::ShellRecorder shell;
    RunSearch("anything", "keywords");
    waitForOpeners();
    EXPECT_TRUE(shell.opened().isEmpty());
}

TEST_F(GuideStore, ENoteLinksAreFiledOnlyForSafeSendersAndRealLinks)
{
    const QString mark(QChar(0xB6));
    const QString fromOrvik = orvik::JoinPath(favorites, QString("From Orvik") + QChar(0xAE));
    struct Case {
        const char* sender;
        QString message;
        QString link;
        const char* file; // relative to From Orvik®, nullptr: nothing filed
    };
    // For bob the bracketed end of the message is dropped from the name, and the link is cut at
    // the mark. Carl's link has no mark and is taken whole. Nothing is filed for a message that
    // starts with "#" or is empty, for a link that is just the "x" marker, or for the last two
    // senders' names.
    const Case cases[] = {
        {"bob", "Look here [more]", "http://a.example/" + mark + "date", "bob/Look here.URL"},
        {"carl", "Plain / text", "https://b.example/x", "carl/Plain - text.URL"},
        {"dan", "#command", "http://c.example/", nullptr},
        {"eve", "", "http://d.example/", nullptr},
        {"fay", "no link", "x" + mark + "date", nullptr},
        {"../../evil", "Escape", "http://e.example/", nullptr},
        {"a,b", "Comma", "http://f.example/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender);
        FileENoteLink(c.sender, c.message, c.link);
    }
    // Collects "sender/file" one level down, so a file in the wrong sender's folder would be
    // noticed as well as an extra one.
    QStringList files;
    for (const QFileInfo& info : QDir(fromOrvik).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& name : QDir(info.filePath()).entryList(QDir::Files))
            files << info.fileName() + "/" + name;
    EXPECT_EQ(files, QStringList({"bob/Look here.URL", "carl/Plain - text.URL"}));
    EXPECT_EQ(ReadShortcutUrl(orvik::JoinPath(fromOrvik, "bob/Look here.URL")), "http://a.example/");
    // Nothing landed beside the Favorites.
    EXPECT_EQ(QDir(dirs.windowsDir()).entryList(QDir::Files).filter(".URL"), QStringList());
    EXPECT_FALSE(QFileInfo::exists(orvik::JoinPath(favorites, "evil")));
}

TEST(GuideBrowsers, BrowserWindowsAreKnownByTheirTitles)
{
    struct Case {
        const char* title;
        bool browser;
    };
    // The browser's name alone does not count: "Netscape" and "Firefox notes" are refused, while
    // the name set apart from a page title by a dash is accepted, with the long dash as well as
    // the short one.
    const Case cases[] = {
        {"Page - Netscape", true},
        {"Netscape - [Home]", true},
        {"Start - Microsoft Internet Explorer", true},
        {"News \u2014 Mozilla Firefox", true},
        {"Mail - Chromium", true},
        {"Docs - Google Chrome", true},
        {"Notes", false},
        {"Netscape", false},
        {"Firefox notes", false},
        {"ORVIK\u00AE", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsBrowserWindowTitle(QString::fromUtf8(c.title)), c.browser) << c.title;
}

} // namespace
} // namespace hubdesk::guidetest

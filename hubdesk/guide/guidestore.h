#pragma once
// What the Guide keeps on disk and reads from it, without any window: the categories of
// Channels.ini, the Internet shortcut files of the Favorites, the stored eNotes, the keyword
// channels and the web search. The Guide window and the Create wizard are built on these.
#include <QList>
#include <QString>

namespace hubdesk {

// The kinds of the Guide's entries; an entry's picture has the same index.
enum GuideKind : int {
    KindFolder = 0,         // a category of no known kind; a Favorites sub-folder
    KindFavorite = 1,       // a file of a Favorites folder
    KindFavorites = 2,      // the Favorites category
    KindENotes = 3,         // the eNotes category
    KindENote = 4,          // a stored eNote without web link
    KindSenderListed = 5,   // a sender whose notes are listed
    KindNews = 6,           // the News category; a news source
    KindHeadline = 7,
    KindReminders = 8,
    KindReminder = 9,
    KindPrograms = 10,      // the Programs category; a sub-folder of Programs
    KindProgram = 11,
    KindENoteLink = 12,     // a stored eNote whose link holds "://"
    KindSender = 13,        // a sender whose notes are not listed yet
};
inline constexpr int GuideKindCount = 14;

// One top-level category as Channels.ini [Categories] names it.
struct GuideCategory {
    QString caption;
    int kind = KindFolder;
    QString folder; // the Favorites or Programs folder; empty for the others
    bool operator==(const GuideCategory&) const = default;
};

// The kind a caption stands for: the five known captions compared in lower case.
int CategoryKind(const QString& caption);
// Channels.ini [Categories] "0", "1" ... up to the first empty value, in key order.
QList<GuideCategory> ReadCategories();

// The Favorites and Programs folders of the session (the Shell Folders), in this system's form.
QString GuideFavoritesFolder();
QString GuideProgramsFolder();
// The signed-on user's stored eNotes.
QString MessagesFolder();

// The text trimmed, each of \ / : * ? " < > | replaced by "-".
QString SanitizeFileName(const QString& text);
// Whether the trimmed name holds any of \ & / : * ? " < > |.
bool HasBadFolderChars(const QString& name);
// Whether a name is made of dots only (it would name the folder itself or the one above).
bool IsDotsOnly(const QString& name);
// A file name up to its first "." (empty when it has none).
QString NameUpToFirstDot(const QString& fileName);
// How the Guide lists a favorite: the name up to its first "." after "[keyword] " when the
// trimmed keyword is not empty (the keyword as stored).
QString FavoriteLabel(const QString& fileName, const QString& keyword);
// How the Guide lists a stored eNote: the date, two blanks, the message and the link's first
// part less its last character, cut to 55 characters, "..." after more than 50, with the
// escapes 0xBF and 0xEE shown as a double quote and an apostrophe.
QString ENoteEntryLabel(const QString& date, const QString& message, const QString& link);
// The link up to its first 0xB6.
QString LinkAddress(const QString& link);

// One entry of a folder ("." and ".." left out), folders and files alike.
struct FolderEntry {
    QString name;
    QString path;
    bool isFolder = false;
};
QList<FolderEntry> ListFolder(const QString& folder);

// The Internet shortcut <folder>/<sanitized name>.URL with [InternetShortcut] URL and Keyword;
// a keyword that is not blank also becomes Channels.ini [Channels] <keyword> = the path. An
// empty name writes nothing and gives an empty path; existed tells whether the file was there.
// A write that fails also gives an empty path, with the file that could not be written in
// failedFile: a keyword that no settings key can hold ("=", a leading "[" or ";", blanks at
// its ends, a character outside the code page) writes nothing at all, and a write that fails
// in either file leaves both as they were.
QString WriteUrlShortcut(const QString& name, const QString& url, const QString& keyword,
                         const QString& folder, bool* existed = nullptr, QString* failedFile = nullptr);
QString ReadShortcutUrl(const QString& path);
QString ReadShortcutKeyword(const QString& path);

// Opens what a favorite or keyword channel holds: an address with "://" in the browser (http
// and https only, never with the user's credentials); anything else is the path of a file that
// was dropped on the window and opens with the desktop's handler when it exists.
void OpenFavoriteTarget(const QString& target);

// Files an eNote's link as a favorite: only a note with a message that does not begin with "#"
// and a link holding "://", and only for a sender that is a valid user name (the sender names
// a folder). The favorite goes to Favorites/From Orvik®/<sender>, named after the message up
// to its first "[". Failures are ignored.
void FileENoteLink(const QString& sender, const QString& message, const QString& link);

// Whether a top-level window's title is a web browser's: the markers " - Microsoft Internet
// Explorer", " - Netscape" and "Netscape - [", or the title ending of a usual Linux browser.
bool IsBrowserWindowTitle(const QString& title);

// A stored eNote file's [enote] section.
struct StoredENote {
    QString fileName;
    QString from;
    QString date;
    QString message;
    QString link;
};
StoredENote ReadStoredENote(const QString& folder, const QString& fileName);
// The stored eNotes of the folder (*.txt), in file-name order.
QList<StoredENote> ReadStoredENotes(const QString& folder);

// The search's own encoding of a query: code page 1252 bytes, all but letters, digits and
// "-._~" as "%XX".
QString SearchEncode(const QString& text);
// The search address: template "?query=" query "&engine=" engine "&user=<user>", lower-cased.
QString SearchUrl(const QString& searchTemplate, const QString& query, const QString& engine);

// The search box: opens the channel of a keyword (Channels.ini [Channels]), empties the box
// and names the channel. False when the keyword names no channel with an address.
bool OpenKeywordChannel(const QString& keyword);
// A web search through the ads index's search page, with the user's name filled in.
void RunSearch(const QString& query, const QString& engine);

} // namespace hubdesk

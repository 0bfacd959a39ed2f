/*
 * Reads and writes the files behind the Guide: categories and keywords in Channels.ini, favorites
 * as .URL shortcuts, eNotes as one .txt file each. ReadCategories, ListFolder and ReadStoredENotes
 * turn them into plain lists, and the label functions build an entry's text. WriteUrlShortcut
 * stores a keyword with its shortcut's path, and OpenKeywordChannel follows that pair back to the
 * URL. No function here keeps file contents between calls.
 */
#include "guidestore.h"

#include "buddies/buddyname.h"
#include "session/mainwindowview.h"
#include "session/servicerequests.h"
#include "session/sessionstate.h"

#include "ansi.h"
#include "atomicfile.h"
#include "folders.h"
#include "inifile.h"
#include "shellopen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace hubdesk {

namespace {

// The writer and both readers of a shortcut must agree on this section name.
const QString Shortcut = QStringLiteral("InternetShortcut");
// The separator of a link field: the address, then the sender's date and time.
constexpr QChar LinkMark(0xB6);

// These nine characters cannot stand in a Windows file name; the two slashes would also split a
// name into folders.
bool IsFileNameBad(QChar c)
{
    switch (c.unicode()) {
    case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return true;
    default:
        return false;
    }
}

} // namespace

// Matches the whole caption, ignoring case: "ENOTES" gives KindENotes, but "News" alone is an
// ordinary KindFolder.
int CategoryKind(const QString& caption)
{
    const QString lower = caption.toLower();
    if (lower == u"favorites")
        return KindFavorites;
    if (lower == u"enotes")
        return KindENotes;
    if (lower == u"programs")
        return KindPrograms;
    if (lower == u"news headlines")
        return KindNews;
    if (lower == u"ticklys")
        return KindReminders;
    return KindFolder;
}

QString GuideFavoritesFolder()
{
    return orvik::FromWindowsPath(FavoritesFolder);
}

QString GuideProgramsFolder()
{
    return orvik::FromWindowsPath(ProgramsFolder);
}

QString MessagesFolder()
{
    return orvik::JoinPath(orvik::UserFolder(LoginName), QStringLiteral("messages"));
}

// The keys of [Categories] count up from 0, and the first missing or empty one ends the list: with
// keys 0, 1 and 3, only two categories are read.
QList<GuideCategory> ReadCategories()
{
    QList<GuideCategory> categories;
    const orvik::IniFile channels(ChannelsIniPath());
    for (int i = 0;; ++i) {
        const QString caption = channels.readString(QStringLiteral("Categories"), QString::number(i));
        if (caption.isEmpty())
            break;
        // The folder stays empty except for the two kinds below that show a folder on disk.
        GuideCategory category{caption, CategoryKind(caption), QString()};
        if (category.kind == KindFavorites)
            category.folder = GuideFavoritesFolder();
        else if (category.kind == KindPrograms)
            category.folder = GuideProgramsFolder();
        categories << category;
    }
    return categories;
}

// Replaces one character by one, so " AC/DC: Live " becomes "AC-DC- Live". Different names can
// meet in one result ("a/b" and "a:b"), and a blank name comes back empty, which WriteUrlShortcut
// refuses.
QString SanitizeFileName(const QString& text)
{
    QString name = text.trimmed();
    for (QChar& c : name)
        if (IsFileNameBad(c))
            c = u'-';
    return name;
}

// Stricter than SanitizeFileName: "&" counts as bad too, so "R&D" is refused here but would pass
// there unchanged. An empty name has no bad character and gives false.
bool HasBadFolderChars(const QString& name)
{
    for (const QChar c : name.trimmed())
        if (c == u'&' || IsFileNameBad(c))
            return true;
    return false;
}

// Catches "." and "..", which would name the folder itself or its parent. An empty name is not
// dots only, so callers have to test for that separately.
bool IsDotsOnly(const QString& name)
{
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && trimmed.count(u'.') == trimmed.size();
}

// Cuts at the first dot, not the last: "Weather.URL" gives "Weather" and "v1.2.URL" gives "v1". A
// name without a dot gives an empty string.
QString NameUpToFirstDot(const QString& fileName)
{
    const qsizetype dot = fileName.indexOf(u'.');
    return dot < 0 ? QString() : fileName.left(dot);
}

// "Weather.URL" with the keyword "wx" becomes "[wx] Weather"; a blank keyword leaves out the
// brackets.
QString FavoriteLabel(const QString& fileName, const QString& keyword)
{
    const QString name = NameUpToFirstDot(fileName);
    if (keyword.trimmed().isEmpty())
        return name;
    return u'[' + keyword + QStringLiteral("] ") + name;
}

// Without the mark the whole link is taken as the address.
QString LinkAddress(const QString& link)
{
    const qsizetype mark = link.indexOf(LinkMark);
    return mark < 0 ? link : link.left(mark);
}

QString ENoteEntryLabel(const QString& date, const QString& message, const QString& link)
{
    QString address = LinkAddress(link);
    address.chop(1);
    // At most 55 characters are kept, and dots follow when more than 50 remain: a text of 80 ends
    // as 58 characters, while one of 50 stays as it is.
    QString text = (message + address).left(55);
    if (text.size() > 50)
        text += QStringLiteral("...");
    // Two characters stand for the quotation mark and the apostrophe in stored text. Each is
    // swapped for a single character, so the length settled above does not change.
    text.replace(QChar(0xBF), u'"');
    text.replace(QChar(0xEE), u'\'');
    return date + QStringLiteral("  ") + text;
}

QList<FolderEntry> ListFolder(const QString& folder)
{
    QList<FolderEntry> entries;
    // An empty path would list the working folder (or the file system's root).
    if (folder.isEmpty())
        return entries;
    const QDir dir(folder);
    // Hidden and system entries are listed too. A folder that does not exist simply gives no
    // entries.
    const QFileInfoList infos = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                      | QDir::NoDotAndDotDot,
                                                  QDir::Name);
    for (const QFileInfo& info : infos)
        entries << FolderEntry{info.fileName(), info.filePath(), info.isDir()};
    return entries;
}

// Returns the shortcut's path, or an empty string on failure, with the file at fault in
// failedFile. A name that is empty after sanitizing also returns an empty string but leaves
// failedFile empty. Both out parameters may be null.
QString WriteUrlShortcut(const QString& name, const QString& url, const QString& keyword,
                         const QString& folder, bool* existed, QString* failedFile)
{
    const QString fileName = SanitizeFileName(name);
    if (existed)
        *existed = false;
    if (failedFile)
        failedFile->clear();
    if (fileName.isEmpty())
        return QString();
    const QString path = orvik::JoinPath(folder, fileName + QStringLiteral(".URL"));
    // Must be asked before the write, which creates the file: the answer also decides whether a
    // rollback restores the old shortcut or removes the new one.
    const bool wasThere = QFileInfo::exists(path);
    if (existed)
        *existed = wasThere;
    const auto failed = [&](const QString& file) {
        if (failedFile)
            *failedFile = file;
        return QString();
    };
    // A blank keyword means the shortcut is written alone and Channels.ini is left untouched.
    const bool filed = !keyword.trimmed().isEmpty();
    orvik::IniFile channels(ChannelsIniPath());
    // Refused before anything is written: a favorite whose keyword finds nothing is no success.
    if (filed && !orvik::IniKeyNameWritable(keyword))
        return failed(channels.fileName());
    const QList<orvik::IniEntry> shortcut = {{Shortcut, QStringLiteral("URL"), url},
                                             {Shortcut, QStringLiteral("Keyword"), keyword}};
    if (!filed)
        return orvik::IniFile(path).writeEntries(shortcut) ? path : failed(path);

    // The keyword's new Channels.ini waits whole beside the old one while the shortcut is
    // written, and takes its place only after that: a failure of either leaves both as they were.
    QByteArray oldShortcut;
    // The two flags tell afterwards how far the write came: not tried means Channels.ini failed
    // first, tried but not written means the shortcut failed, and both set means the final
    // replacement of Channels.ini failed.
    bool shortcutTried = false;
    bool shortcutWritten = false;
    const bool written = channels.writeEntries({{QStringLiteral("Channels"), keyword, path}}, [&] {
        shortcutTried = true;
        if (wasThere) {
            QFile old(path);
            if (!old.open(QIODevice::ReadOnly))
                return false; // what could not be put back is not replaced
            oldShortcut = old.readAll();
        }
        shortcutWritten = orvik::IniFile(path).writeEntries(shortcut);
        return shortcutWritten;
    });
    if (written)
        return path;
    if (!shortcutTried)
        return failed(channels.fileName());
    // Also reached when the old shortcut could not be read; it was not touched then, so there is
    // nothing to put back.
    if (!shortcutWritten)
        return failed(path);
    // Channels.ini could not be replaced after the shortcut was: the shortcut goes back.
    if (wasThere)
        orvik::WriteFileAtomically(path, oldShortcut);
    else
        QFile::remove(path);
    return failed(channels.fileName());
}

QString ReadShortcutUrl(const QString& path)
{
    return orvik::IniFile(path).readString(Shortcut, QStringLiteral("URL"));
}

QString ReadShortcutKeyword(const QString& path)
{
    return ShortText(orvik::IniFile(path).readString(Shortcut, QStringLiteral("Keyword")));
}

// An address with "://" goes to the browser, a plain path to the platform, and other schemes are
// dropped without a message. The "://" test has to come first, as the scheme pattern would match
// "http:" as well.
void OpenFavoriteTarget(const QString& target)
{
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty())
        return;
    if (trimmed.contains(QLatin1String("://"))) {
        OpenUrlInBrowser(trimmed, false);
        return;
    }
    // "javascript:", "data:" and the like are no files: only a plain path is opened.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    // The pattern wants at least two characters before the colon, so "mailto:x" is refused while
    // the drive letter in "C:\Docs" still passes as a path.
    if (scheme.match(trimmed).hasMatch())
        return;
    platform::OpenPath(orvik::FromWindowsPath(trimmed));
}

// Files a favorite only when the note has a message that does not start with "#" and its link
// holds an address.
void FileENoteLink(const QString& sender, const QString& message, const QString& link)
{
    if (message.isEmpty() || message.startsWith(u'#') || !link.contains(QLatin1String("://")))
        return;
    // The sender comes from the network: it names a folder only when it is a user name.
    if (!IsValidUserName(sender))
        return;
    const QString favorites = GuideFavoritesFolder();
    if (favorites.isEmpty())
        return;
    // The name is the message up to its first bracket: "Sale [ends Friday]" is filed as "Sale". A
    // message that begins with the bracket leaves an empty name, and WriteUrlShortcut then writes
    // nothing.
    const qsizetype bracket = message.indexOf(u'[');
    const QString name = bracket < 0 ? message : message.left(bracket).trimmed();
    const QString fromOrvik = orvik::JoinPath(favorites, QStringLiteral("From Orvik\u00AE"));
    const QString folder = orvik::JoinPath(fromOrvik, sender);
    // Creates both levels when needed and accepts folders that already exist.
    QDir().mkpath(folder);
    // The empty keyword keeps Channels.ini out of it, so an arriving note cannot claim or replace
    // a keyword.
    WriteUrlShortcut(name, LinkAddress(link), QString(), folder);
}

// The older markers count anywhere in the title, the later names only at its end after a spaced
// dash. "News - Mozilla Firefox" matches, but "Firefox tips - Editor" does not. Case matters in
// both tests.
bool IsBrowserWindowTitle(const QString& title)
{
    static const QStringList markers = {QStringLiteral(" - Microsoft Internet Explorer"),
                                        QStringLiteral(" - Netscape"), QStringLiteral("Netscape - [")};
    for (const QString& marker : markers)
        if (title.contains(marker))
            return true;
    // Browsers of this system end their titles with their name after a dash.
    static const QStringList browsers = {
        QStringLiteral("Mozilla Firefox"), QStringLiteral("Firefox ESR"), QStringLiteral("Google Chrome"),
        QStringLiteral("Chromium"), QStringLiteral("Brave"), QStringLiteral("Vivaldi"), QStringLiteral("Opera"),
        QStringLiteral("Microsoft Edge"), QStringLiteral("Konqueror"), QStringLiteral("Falkon"),
        QStringLiteral("Epiphany"), QStringLiteral("Midori"), QStringLiteral("qutebrowser"),
        QStringLiteral("SeaMonkey"), QStringLiteral("Pale Moon"), QStringLiteral("LibreWolf"),
        QStringLiteral("Mozilla"),
    };
    for (const QString& browser : browsers)
        for (const char* dash : {" - ", " \u2014 ", " \u2013 "})
            if (title.endsWith(QString::fromUtf8(dash) + browser))
                return true;
    return false;
}

StoredENote ReadStoredENote(const QString& folder, const QString& fileName)
{
    const orvik::IniFile file(orvik::JoinPath(folder, fileName));
    const QString section = QStringLiteral("enote");
    return StoredENote{fileName, file.readString(section, QStringLiteral("from")),
                       file.readString(section, QStringLiteral("Date")),
                       file.readString(section, QStringLiteral("message")),
                       file.readString(section, QStringLiteral("Link"))};
}

// The notes come in ListFolder's order, by file name and not by date.
QList<StoredENote> ReadStoredENotes(const QString& folder)
{
    QList<StoredENote> notes;
    for (const FolderEntry& entry : ListFolder(folder))
        if (!entry.isFolder && entry.name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
            notes << ReadStoredENote(folder, entry.name);
    return notes;
}

// Encodes the text's ANSI bytes, keeping only letters, digits and "-._~": "a&b c" becomes
// "a%26b%20c".
QString SearchEncode(const QString& text)
{
    QString out;
    for (const char byte : orvik::Ansi::encode(text)) {
        // Without the unsigned type a byte above 127 could turn negative and spoil its two hex
        // digits.
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~')
            out += QLatin1Char(char(c));
        else
            out += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

// Lower-casing the finished address also changes the escapes, which is harmless because hex digits
// ignore case: the query "Red/Car" ends as "red%2fcar". The <user> placeholder is added after
// encoding so that it stays readable as one, while a typed "<" becomes "%3c".
QString SearchUrl(const QString& searchTemplate, const QString& query, const QString& engine)
{
    return (searchTemplate + QStringLiteral("?query=") + SearchEncode(query) + QStringLiteral("&engine=")
            + SearchEncode(engine) + QStringLiteral("&user=<user>"))
        .toLower();
}

// True means that the keyword led to a shortcut with a URL. On false nothing was opened and the
// main window is unchanged, so the caller can try something else.
bool OpenKeywordChannel(const QString& keyword)
{
    const QString path = orvik::IniFile(ChannelsIniPath())
                             .readString(QStringLiteral("Channels"), keyword)
                             .trimmed();
    if (path.isEmpty())
        return false;
    const QString file = orvik::FromWindowsPath(path);
    const QString url = ReadShortcutUrl(file).trimmed();
    if (url.isEmpty())
        return false;
    OpenFavoriteTarget(url);
    // The view may be null, and then only the page is opened. Otherwise "Weather.URL" shows as the
    // channel name "WEATHER".
    if (MainWindowView* view = Form1View()) {
        view->ClearSearchBox();
        view->SetChannelName(NameUpToFirstDot(QFileInfo(file).fileName()).toUpper());
    }
    return true;
}

// The search address comes from the service's ads index file; while that holds none, a search does
// nothing.
void RunSearch(const QString& query, const QString& engine)
{
    const QString search = orvik::IniFile(AdsIdxPath()).readString(QStringLiteral("Orvik"),
                                                                 QStringLiteral("search"));
    if (search.trimmed().isEmpty())
        return;
    // The template is the service's own, so the user's name goes in; the query is encoded
    // first, so nothing typed can add a parameter or name a credential.
    OpenUrlInBrowser(SearchUrl(search.trimmed(), query, engine), true);
}

} // namespace hubdesk

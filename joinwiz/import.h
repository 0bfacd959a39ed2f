#pragma once
// What the wizard can learn about a new user from the machine: the registered owner's name and
// the files another messenger left (its screen-name folders and buddy lists, its preferences
// key and profile file). Everything here only reads, except ImportBuddyLists, which writes
// contact files into the new user's own folder and nowhere else.
#include <QString>
#include <QStringList>

#include <optional>

namespace joinwiz {

// The owner's name split at its first blank. Without a blank the first name is empty and the
// whole name is the last name.
struct OwnerName {
    QString first, last;
};
OwnerName SplitOwnerName(const QString& owner);

// <Windows folder>/aim95: the screen names, one per entry (folders and plain files) in name
// order; "." and ".." and hidden entries (names beginning with ".") are passed over.
QStringList AimScreenNames();

// The profile named by the preferences key: the first *.uin file of its folder.
struct IcqProfile {
    QString firstName, lastName, email, uin, nickName;
    // The nickname, or when there is none, the first name followed by the UIN.
    QString offeredNickName() const;
};
std::optional<IcqProfile> FindIcqProfile();

// The buddy name of one buddy.lst line (trimmed; beginning with "buddy" exactly; the first
// seven and the last character cut off; blanks removed), or empty text when the line is no
// buddy line.
QString BuddyNameFromLine(const QString& line);

// The largest buddy.lst read (a real one holds a few hundred names); a larger one is passed
// over whole.
inline constexpr qint64 MaxBuddyListBytes = 64 * 1024;

struct BuddyImport {
    QStringList written;  // buddy names
    QStringList tooLarge; // screen names whose buddy.lst passed the bound
};
// For every screen name, each buddy of its buddy.lst whose name passes the user-name rule gets
// <user folder>/<buddy>.cnt with [FRIEND] EMAIL=<buddy>@<mailDomain>, or an empty EMAIL when
// mailDomain is blank. A screen name without a readable list, or a contact file that cannot be
// written, ends the work on that screen name.
BuddyImport ImportBuddyLists(const QString& userName, const QString& mailDomain);

// The mail domain of imported buddies' addresses: hubdesk.ini [Signup] AimMailDomain (shipped
// empty, so they get none).
QString AimMailDomain();

} // namespace joinwiz

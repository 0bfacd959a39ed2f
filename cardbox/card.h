#pragma once
// The contact card: one contact per ".kdn" settings file. This unit knows the card's keys and
// list sections, how names make the display name and the file name, the default-address mark
// and the stored date format. It has no widgets; the editor and the book window build on it.
#include "inifile.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace cardbox {

// Appended to the default entry of the address list.
inline const QString DefaultMark = QStringLiteral(" (Default E-Mail)");
// The folder of the cards below the install folder.
inline const QString BookFolderName = QStringLiteral("Address Book");
inline const QString CardExtension = QStringLiteral(".kdn");

// The install folder: hubdesk.ini [Main] install, else the running program's folder.
QString InstallFolder();
// The install folder's "Address Book".
QString BookFolderPath();
// A group's folder; the empty group and "\" stand for the top level, the book folder itself.
QString GroupFolder(const QString& bookFolder, const QString& group);

// Contacts named in a message, at most a handful of them: "'A', 'B', 'C', 'D', 'E' and 3 more".
QString ListedNames(const QStringList& names);

// Whether a folder of the book counts as a group when the book is loaded.
bool IsGroupFolderName(const QString& name);
// Whether a new group may take this name: one the book lists again as that one folder.
bool IsValidGroupName(const QString& name);

// The scalar keys of a card, in the order they are read and written.
enum class Field {
    FirstName, MiddleName, LastName, Nickname, OnBuddyList,
    HomeCity, HomeState, HomeZip, HomeCountry, HomePhone, HomeFax, HomeCellular, HomeOffice,
    HomeIP, HomeWebPage, Gender,
    Company, BusinessCity, BusinessState, BusinessZip, BusinessCountry, JobTitle, Department,
    BusinessPhone, BusinessFax, BusinessCellular, Pager, Assistant, BusinessWebPage,
    Spouse, Birthday, Anniversary, Sport, Food, Hobby, AnniversaryAlert, BirthdayAlert,
};
inline constexpr int FieldCount = int(Field::BirthdayAlert) + 1;

enum class FieldKind {
    Trimmed, // written trimmed
    Text,    // written as typed
    Flag,    // "0" or "1"
    Date,    // the stored date format
};

struct CardKey {
    QString section; // as written
    QString key;
    QString readDefault; // a date field reads today's date instead
    FieldKind kind;
};
const CardKey& KeyOf(Field field);

// The sections that hold one entry per key "0", "1", ...
enum class ListSection { Notes, HomeAddress, BusinessAddress, Children, MailAccounts };
inline constexpr int ListSectionCount = int(ListSection::MailAccounts) + 1;
QString ListSectionName(ListSection list);

struct Card {
    std::array<QString, FieldCount> values;
    std::array<QStringList, ListSectionCount> lists;

    QString& operator[](Field f) { return values[size_t(f)]; }
    const QString& operator[](Field f) const { return values[size_t(f)]; }
    QStringList& list(ListSection s) { return lists[size_t(s)]; }
    const QStringList& list(ListSection s) const { return lists[size_t(s)]; }
};

// A card as a new one starts in the editor: empty, both web pages "http://", both dates
// today's, gender "Unspecified".
Card NewCard();
// The card at path with the read defaults for what it lacks (a missing file gives them all).
// Empty entries of the list sections are not returned.
Card ReadCard(const QString& path);
// Every key of the card, with [General] DisplayName and Email derived from it, and each list
// section erased and rewritten: the steps of one batch write.
QList<orvik::IniEntry> CardEntries(const Card& card);
// The steps that rewrite one list section: erased, then one key per line ("0", "1", ...);
// skipBlank leaves out blank lines, whose numbers stay unused.
void AppendListEntries(QList<orvik::IniEntry>& entries, const QString& section,
                       const QStringList& lines, bool skipBlank);
// Writes the card into the file in one replace (keys it does not know stay). False when the
// file could not be written; it is then unchanged.
bool WriteCard(const QString& path, const Card& card);

// "John Q Public": first and middle joined and trimmed, a blank, the last name; trimmed.
QString DisplayName(const QString& first, const QString& middle, const QString& last);
// The caption form: first and middle trimmed, a blank, the trimmed last name (not trimmed again).
QString CaptionName(const QString& first, const QString& middle, const QString& last);
// Replaces the characters a card file name may not hold by "_": the separators and
// wildcards, and control characters.
QString FileNamePart(const QString& text);
// "Public_John_Q.kdn"; empty when all three names are empty.
QString CardFileName(const QString& first, const QString& middle, const QString& last);

// The text in front of the mark, trimmed; the text itself when it has none.
QString WithoutMark(const QString& entry);
bool HasMark(const QString& entry);
// The default address: the last marked entry, without its mark; empty when none is marked.
QString DefaultAddress(const QStringList& entries);

// The short date format of the locale in use, with a four-digit year.
QString CardDateFormat();
QString FormatCardDate(const QDate& date);
std::optional<QDate> ParseCardDate(const QString& text);

// What the book window lists of a card.
struct CardSummary {
    QString path;
    QString displayName;
    QString homePhone;
    QString businessPhone;
    QString email;
    QString lastName;
    QString middleName;
    QString firstName;
    bool operator==(const CardSummary&) const = default;
};
// The keys the list shows; DisplayName defaults to the Email value.
CardSummary ReadCardSummary(const QString& path);

// The name the list shows, last names first or first names first.
QString ShownName(const QString& first, const QString& middle, const QString& last,
                  bool firstNamesFirst);
// Collapses a run of separators (four, then three, then two in a row, first occurrence each).
QString CleanCardPath(const QString& path);

} // namespace cardbox

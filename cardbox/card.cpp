/*
 * Turns contacts into settings-file entries and back, and derives the names, paths and dates that
 * go with them. One table, indexed by field number, gives each scalar value its section, key, read
 * default and kind; reading and writing both walk it, so they agree on where a value lives.
 * Writing goes from the card through CardEntries, which normalises values, adds the derived name
 * and address and renumbers the lists, to a single batch write. The book list takes a shorter
 * path, reading those derived keys back without building a card. Nothing here keeps a card between
 * calls.
 */
#include "card.h"

#include "clock.h"
#include "folders.h"
#include "inifile.h"

#include <QDir>
#include <QLocale>

namespace cardbox {

namespace {

const QString kGeneral = QStringLiteral("General");
const QString kHome = QStringLiteral("Home");
const QString kBusiness = QStringLiteral("business");
const QString kPersonal = QStringLiteral("personal");

// The row order is a contract: a row's position must equal the number of its Field, since KeyOf,
// ReadCard and CardEntries index by it. Swapping two rows, or adding an enumerator without its row
// in the same place, makes values land under the wrong keys.
const std::array<CardKey, FieldCount>& AllKeys()
{
    static const std::array<CardKey, FieldCount> keys = {{
        {kGeneral, "FirstName", {}, FieldKind::Trimmed},
        {kGeneral, "MiddleName", {}, FieldKind::Trimmed},
        {kGeneral, "LastName", {}, FieldKind::Trimmed},
        {kGeneral, "Nickname", {}, FieldKind::Trimmed},
        {kGeneral, "OnBuddyList", "0", FieldKind::Flag},
        {kHome, "City", {}, FieldKind::Text},
        {kHome, "State", {}, FieldKind::Text},
        {kHome, "Zip", {}, FieldKind::Text},
        {kHome, "Country", {}, FieldKind::Text},
        {kHome, "Phone", {}, FieldKind::Text},
        {kHome, "Fax", {}, FieldKind::Text},
        {kHome, "cellular", {}, FieldKind::Text},
        {kHome, "office", {}, FieldKind::Text},
        {kHome, "IP", {}, FieldKind::Text},
        {QStringLiteral("home"), "Web Page", "Http://", FieldKind::Text},
        {kHome, "Gender", "Unspecified", FieldKind::Text},
        {kBusiness, "Company", {}, FieldKind::Text},
        {kBusiness, "City", {}, FieldKind::Text},
        {kBusiness, "State", {}, FieldKind::Text},
        {kBusiness, "Zip", {}, FieldKind::Text},
        {kBusiness, "Country", {}, FieldKind::Text},
        {kBusiness, "Job Title", {}, FieldKind::Text},
        {kBusiness, "Department", {}, FieldKind::Text},
        {kBusiness, "Phone", {}, FieldKind::Text},
        {kBusiness, "Fax", {}, FieldKind::Text},
        {kBusiness, "cellular", {}, FieldKind::Text},
        {kBusiness, "Pager", {}, FieldKind::Text},
        {kBusiness, "Assistant", {}, FieldKind::Text},
        {kBusiness, "Web Page", "http://", FieldKind::Text},
        {kPersonal, "Spouse", {}, FieldKind::Text},
        {kPersonal, "Birthday", {}, FieldKind::Date},
        {kPersonal, "Anniversary", {}, FieldKind::Date},
        {kPersonal, "Sport", {}, FieldKind::Text},
        {kPersonal, "Food", {}, FieldKind::Text},
        {kPersonal, "Hobby", {}, FieldKind::Text},
        {kPersonal, "AnniversaryAlert", "0", FieldKind::Flag},
        {kPersonal, "BirthdayAlert", "0", FieldKind::Flag},
    }};
    return keys;
}

// Normalises on the way out only; ReadCard hands back what the file holds. A flag becomes "1" for
// any nonzero integer, so "2" and " 1 " give "1", while "yes" or an empty text fails the
// conversion and gives "0".
QString WrittenValue(Field field, const QString& value)
{
    switch (KeyOf(field).kind) {
    case FieldKind::Trimmed:
        return value.trimmed();
    case FieldKind::Flag: {
        bool ok = false;
        const int n = value.trimmed().toInt(&ok);
        return ok && n != 0 ? QStringLiteral("1") : QStringLiteral("0");
    }
    case FieldKind::Text:
    case FieldKind::Date:
        return value;
    }
    return value;
}

// QString's own replace by text changes every occurrence; CleanCardPath needs just the first one
// changed per step. Text without a match comes back as it was.
QString ReplaceFirst(QString text, const QString& what, const QString& with)
{
    const qsizetype at = text.indexOf(what);
    if (at >= 0)
        text.replace(at, what.size(), with);
    return text;
}

} // namespace

QString InstallFolder()
{
    const QString install =
        orvik::IniFile(QStringLiteral("hubdesk.ini")).readString(QStringLiteral("Main"), QStringLiteral("install"));
    // The configured folder is in Windows form and has to be converted before it is joined with
    // other parts; the program's own folder is used as it is.
    return install.isEmpty() ? orvik::GetExeDir() : orvik::FromWindowsPath(install);
}

QString BookFolderPath()
{
    return orvik::JoinPath(InstallFolder(), BookFolderName);
}

QString GroupFolder(const QString& bookFolder, const QString& group)
{
    if (group.isEmpty() || group == QLatin1String("\\"))
        return bookFolder;
    return orvik::JoinPath(bookFolder, group);
}

QString ListedNames(const QStringList& names)
{
    constexpr int Handful = 5;
    QStringList quoted;
    // mid stops at the end of a shorter list, so three names give three and no "more" part, and an
    // empty list gives an empty text. With eight names, five are quoted and 8 - 5 = 3 are counted.
    for (const QString& name : names.mid(0, Handful))
        quoted.append(u'\'' + name + u'\'');
    QString text = quoted.join(QStringLiteral(", "));
    if (names.size() > Handful)
        text += QStringLiteral(" and %1 more").arg(names.size() - Handful);
    return text;
}

bool IsGroupFolderName(const QString& name)
{
    // Ruling out every dot also rules out "." and "..". The name "messages" is excluded in any
    // letter case.
    return !name.contains(u'.') && name.toLower() != QLatin1String("messages");
}

bool IsValidGroupName(const QString& name)
{
    // Sharing the loader's test keeps the two in step: a name accepted here is not skipped when
    // the book is next loaded.
    if (name.isEmpty() || !IsGroupFolderName(name))
        return false;
    // Either slash would make the name a path of several folders instead of one.
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return false;
    return true;
}

const CardKey& KeyOf(Field field)
{
    // The index is not checked, so the field must be one of the enumerators.
    return AllKeys()[size_t(field)];
}

QString ListSectionName(ListSection list)
{
    switch (list) {
    case ListSection::Notes:
        return QStringLiteral("Notes");
    case ListSection::HomeAddress:
        return QStringLiteral("Home Address");
    case ListSection::BusinessAddress:
        return QStringLiteral("Business Address");
    case ListSection::Children:
        return QStringLiteral("Children");
    case ListSection::MailAccounts:
        return QStringLiteral("Mail Accounts");
    }
    return {};
}

Card NewCard()
{
    // Fields not set below stay empty. These starting values are separate from the table's read
    // defaults, so a change to one does not reach the other.
    Card card;
    card[Field::OnBuddyList] = QStringLiteral("0");
    card[Field::HomeWebPage] = QStringLiteral("http://");
    card[Field::BusinessWebPage] = QStringLiteral("http://");
    card[Field::Gender] = QStringLiteral("Unspecified");
    const QString today = FormatCardDate(platform::Now().date());
    card[Field::Birthday] = today;
    card[Field::Anniversary] = today;
    card[Field::AnniversaryAlert] = QStringLiteral("0");
    card[Field::BirthdayAlert] = QStringLiteral("0");
    return card;
}

Card ReadCard(const QString& path)
{
    const orvik::IniFile ini(path);
    const QString today = FormatCardDate(platform::Now().date());
    Card card;
    for (int i = 0; i < FieldCount; ++i) {
        const CardKey& key = AllKeys()[size_t(i)];
        // Today's date can't sit in the table, which is built once, so it is put in here. A card
        // lacking a birthday therefore reads as today's, and writing that card back stores the
        // date.
        const QString def = key.kind == FieldKind::Date ? today : key.readDefault;
        card.values[size_t(i)] = ini.readString(key.section, key.key, def);
    }
    for (int i = 0; i < ListSectionCount; ++i) {
        QStringList& entries = card.lists[size_t(i)];
        for (const auto& [key, value] : ini.readSectionPairs(ListSectionName(ListSection(i))))
            if (!value.isEmpty())
                entries.append(value);
    }
    return card;
}

QList<orvik::IniEntry> CardEntries(const Card& card)
{
    QList<orvik::IniEntry> entries;
    for (int i = 0; i < FieldCount; ++i) {
        const CardKey& key = AllKeys()[size_t(i)];
        entries.append({key.section, key.key, WrittenValue(Field(i), card.values[size_t(i)])});
        if (Field(i) == Field::Nickname) {
            // The derived keys follow the names, as the general section has always held them.
            entries.append({kGeneral, QStringLiteral("DisplayName"),
                            DisplayName(card[Field::FirstName], card[Field::MiddleName],
                                        card[Field::LastName])});
        } else if (Field(i) == Field::OnBuddyList) {
            // Taken from the mail account list each time, so the stored address follows the
            // default mark; with no marked entry it is written empty.
            entries.append({kGeneral, QStringLiteral("Email"),
                            DefaultAddress(card.list(ListSection::MailAccounts))});
        }
    }
    for (int i = 0; i < ListSectionCount; ++i) {
        const ListSection list = ListSection(i);
        // Children is the one list whose blank lines are left out; the others store them as empty
        // entries, which ReadCard then drops.
        AppendListEntries(entries, ListSectionName(list), card.lists[size_t(i)],
                          list == ListSection::Children);
    }
    return entries;
}

void AppendListEntries(QList<orvik::IniEntry>& entries, const QString& section,
                       const QStringList& lines, bool skipBlank)
{
    // The erase must come before the new lines. Without it, a list cut from five lines to two
    // would keep the old keys "2" to "4".
    entries.append(orvik::IniEntry::eraseSection(section));
    for (qsizetype line = 0; line < lines.size(); ++line) {
        // Blank lines may be left out, but every line keeps its own number.
        if (skipBlank && lines[line].trimmed().isEmpty())
            continue;
        // With skipBlank, the lines "Ann", "" and "Bob" are stored under "0" and "2".
        entries.append({section, QString::number(line), lines[line]});
    }
}

bool WriteCard(const QString& path, const Card& card)
{
    // One replace of the file: a reader or a crash sees the old card or the new one, never a
    // list section erased and half refilled.
    return orvik::IniFile(path).writeEntries(CardEntries(card));
}

QString DisplayName(const QString& first, const QString& middle, const QString& last)
{
    return CaptionName(first, middle, last).trimmed();
}

QString CaptionName(const QString& first, const QString& middle, const QString& last)
{
    // The inner trim avoids a double blank when the middle name is missing. The joining blank
    // remains even when one side is empty: a last name alone gives " Public", which DisplayName
    // trims and this form keeps.
    return (first.trimmed() + u' ' + middle.trimmed()).trimmed() + u' ' + last.trimmed();
}

QString FileNamePart(const QString& text)
{
    // The blank and the comma belong to the set too; that is how "Public John Q" becomes
    // "Public_John_Q". Replacement is one for one, so different texts can meet: "A:B" and "A?B"
    // both give "A_B".
    static const QString forbidden = QStringLiteral(", \\/:*?\"<>|");
    QString result = text;
    // Control characters too: a NUL would end the path early and write another file.
    for (QChar& c : result)
        if (forbidden.contains(c) || c.category() == QChar::Other_Control)
            c = u'_';
    return result;
}

QString CardFileName(const QString& first, const QString& middle, const QString& last)
{
    const QString joined =
        (last.trimmed() + u' ' + first.trimmed() + u' ' + middle.trimmed()).trimmed();
    // Tested before the extension is added, or a card without names would be called just ".kdn".
    if (joined.isEmpty())
        return {};
    return FileNamePart(joined) + CardExtension;
}

bool HasMark(const QString& entry)
{
    // The match is exact, including letter case and the blank that starts the mark, and counts
    // only at the very end of the entry.
    return entry.endsWith(DefaultMark);
}

QString WithoutMark(const QString& entry)
{
    return HasMark(entry) ? entry.left(entry.size() - DefaultMark.size()).trimmed() : entry;
}

QString DefaultAddress(const QStringList& entries)
{
    // Searched from the end so that the last mark wins when several entries carry one.
    for (qsizetype i = entries.size() - 1; i >= 0; --i)
        if (HasMark(entries[i]))
            return WithoutMark(entries[i]);
    return {};
}

QString CardDateFormat()
{
    // "M/d/yy" becomes "M/d/yyyy". The test for "yyyy" is needed because the replacement would
    // otherwise match inside it and double it. FormatCardDate and ParseCardDate must both use this
    // format for stored dates to read back.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // A two-digit year reads back in the wrong century.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString FormatCardDate(const QDate& date)
{
    return QLocale().toString(date, CardDateFormat());
}

std::optional<QDate> ParseCardDate(const QString& text)
{
    // Blanks around the text are tolerated; empty text or text in another format gives no date,
    // which callers must handle.
    const QDate date = QLocale().toDate(text.trimmed(), CardDateFormat());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

CardSummary ReadCardSummary(const QString& path)
{
    const orvik::IniFile ini(path);
    CardSummary s;
    s.path = path;
    s.firstName = ini.readString(kGeneral, QStringLiteral("FirstName"));
    s.middleName = ini.readString(kGeneral, QStringLiteral("MiddleName"));
    s.lastName = ini.readString(kGeneral, QStringLiteral("LastName"));
    s.email = ini.readString(kGeneral, QStringLiteral("Email"));
    s.homePhone = ini.readString(kHome, QStringLiteral("Phone"));
    s.businessPhone = ini.readString(QStringLiteral("Business"), QStringLiteral("Phone"));
    // Has to follow the reading of the address, which serves as the default here.
    s.displayName = ini.readString(kGeneral, QStringLiteral("DisplayName"), s.email);
    return s;
}

QString ShownName(const QString& first, const QString& middle, const QString& last,
                  bool firstNamesFirst)
{
    if (firstNamesFirst)
        return ((first + u' ' + middle).trimmed() + QStringLiteral(", ") + last).trimmed();
    // The comma depends on there being a last name: "Public, John Q" with one, plain "John Q"
    // without, where the final trim removes the leading blank.
    QString shown = last;
    if (!last.trimmed().isEmpty())
        shown += u',';
    return (shown + u' ' + first + u' ' + middle).trimmed();
}

QString CleanCardPath(const QString& path)
{
    const QString sep = QDir::separator();
    // Each step works on the result of the one before, longest run first. A single run of seven
    // separators shrinks to four, then two, then one; a second run elsewhere is touched only if a
    // later step finds it first.
    QString result = ReplaceFirst(path, sep.repeated(4), sep);
    result = ReplaceFirst(result, sep.repeated(3), sep);
    return ReplaceFirst(result, sep.repeated(2), sep);
}

} // namespace cardbox

/*
 * Turns vCard bytes into card files in three stages. ParseVCardFile splits the bytes into blocks
 * and lets TakeLine fill one VCard per block; VCardTargets then settles a path for each card by
 * way of VCardFileName; WriteVCardCard stores one card at such a path. The targets have to be
 * worked out before the first write, since their existed flag describes the folder as it is at
 * that moment. Nothing is shared between the stages but the values passed along.
 */
#include "vcard.h"

#include "ansi.h"
#include "card.h"
#include "folders.h"
#include "inifile.h"
#include "splitlines.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <optional>

namespace cardbox {

namespace {

// The name part "Last;First;Middle". Standard vCards carry empty prefix and suffix parts
// after the middle name ("N:Public;John;;;"); those trailing separators are no name.
void ReadName(const QString& rest, VCard& card)
{
    // value() gives an empty string past the end, so "N:Public" sets just the last name.
    const QStringList parts = rest.split(u';');
    card.lastName = parts.value(0).trimmed();
    card.firstName = parts.value(1).trimmed();
    // Whatever follows the second separator belongs to the middle name: "Public;John;Q;Jr;" gives
    // "Q;Jr;", which the loop cuts to "Q;Jr", while "Public;John;;;" ends up empty.
    QString middle = parts.size() > 2 ? parts.mid(2).join(u';') : QString();
    middle = middle.trimmed();
    while (middle.endsWith(u';'))
        middle = middle.chopped(1).trimmed();
    card.middleName = middle;
}

// Applies one line of the table to the card; other lines change nothing.
void TakeLine(const QString& line, VCard& card)
{
    // Prefixes are compared in upper case, but the value is cut from the line itself and so keeps
    // its own case.
    const QString upper = line.toUpper();
    const auto rest = [&](QLatin1String prefix) -> std::optional<QString> {
        if (!upper.startsWith(prefix))
            return std::nullopt;
        return line.mid(prefix.size()).trimmed();
    };
    // No prefix here begins another, so the order of the tests is free. The parameters must match
    // exactly: "TEL;WORK;FAX:" takes no branch. A second line for the same phone replaces the
    // first.
    if (auto r = rest(QLatin1String("N:"))) {
        ReadName(*r, card);
    } else if (auto r = rest(QLatin1String("EMAIL;PREF;INTERNET:"))) {
        // The preferred address becomes the default even when a plain one came earlier.
        card.defaultEmail = *r;
        card.addresses.append(*r + DefaultMark);
    } else if (auto r = rest(QLatin1String("TEL;HOME;VOICE:"))) {
        card.homePhone = *r;
    } else if (auto r = rest(QLatin1String("TEL;HOME:"))) {
        card.homePhone = *r;
    } else if (auto r = rest(QLatin1String("TEL;WORK;VOICE:"))) {
        card.businessPhone = *r;
    } else if (auto r = rest(QLatin1String("TEL;WORK:"))) {
        card.businessPhone = *r;
    } else if (auto r = rest(QLatin1String("EMAIL;INTERNET:"))) {
        // A plain address is the default just while the list is empty, so it cannot displace a
        // preferred one read before it.
        if (card.addresses.isEmpty())
            card.defaultEmail = *r;
        card.addresses.append(*r);
    }
}

bool IsMarker(const QByteArray& raw, const char* marker)
{
    return raw.trimmed().compare(marker, Qt::CaseInsensitive) == 0;
}

} // namespace

VCard ParseVCard(const QByteArray& bytes)
{
    VCard card;
    for (const QByteArray& raw : orvik::SplitLines(bytes))
        TakeLine(orvik::Ansi::decode(raw), card);
    return card;
}

VCardFile ParseVCardFile(const QByteArray& bytes)
{
    VCardFile file;
    const QList<QByteArray> lines = orvik::SplitLines(bytes);
    // blocks remembers that the file had a BEGIN line at all; inCard is true just between BEGIN
    // and END, so lines outside a block are dropped.
    bool blocks = false;
    bool inCard = false;
    for (const QByteArray& raw : lines) {
        if (IsMarker(raw, "BEGIN:VCARD")) {
            // A block left open ends where the next one begins; a block that took nothing is
            // no card, so the next one takes its place.
            if (file.cards.isEmpty() || !file.cards.last().isEmpty())
                file.cards.append(VCard{});
            blocks = inCard = true;
        } else if (IsMarker(raw, "END:VCARD")) {
            inCard = false;
        } else if (inCard) {
            TakeLine(orvik::Ansi::decode(raw), file.cards.last());
            // The limit is tested after a line was taken, not at BEGIN: a block past the
            // thousandth that yields nothing does not count. The cards read so far are dropped, so
            // the caller gets all or none.
            if (file.cards.size() > MaxVCardCards && !file.cards.last().isEmpty()) {
                file.cards.clear();
                file.status = VCardFile::Status::TooManyCards;
                return file;
            }
        }
    }
    // An empty card can only be the last one, because the next BEGIN reuses it.
    if (!file.cards.isEmpty() && file.cards.last().isEmpty())
        file.cards.removeLast();
    if (!blocks)
        file.cards = {ParseVCard(bytes)};
    // all_of is true for an empty list, so a file whose blocks all yielded nothing ends here too.
    if (std::all_of(file.cards.cbegin(), file.cards.cend(), [](const VCard& c) { return c.isEmpty(); })) {
        file.cards.clear();
        file.status = VCardFile::Status::NotAVCard;
    }
    return file;
}

QString VCardFileName(const VCard& card, const std::function<int()>& draw,
                      const std::function<bool(const QString&)>& inUse)
{
    const QString named = CardFileName(card.firstName, card.middleName, card.lastName);
    if (!named.isEmpty())
        return named;
    // Unnamed cards must not land in one file: draw until the name is free, then count up.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The remainder keeps a non-negative draw to at most six digits, such as "vcard1234567"
        // becoming "vcard234567".
        const QString name = QStringLiteral("vcard%1").arg(draw() % 1000000) + CardExtension;
        if (!inUse(name))
            return name;
    }
    for (int n = 0;; ++n) {
        const QString name = QStringLiteral("vcard%1").arg(n) + CardExtension;
        if (!inUse(name))
            return name;
    }
}

QList<VCardTarget> VCardTargets(const QList<VCard>& cards, const QString& folder,
                                const std::function<int()>& draw)
{
    QList<VCardTarget> targets;
    // The files this import writes, by their name in lower case: a card named in another case
    // is the same card, as the settings layer finds it.
    QHash<QString, VCardTarget> planned;
    for (const VCard& card : cards) {
        // The check looks at the plan as well as the disk: nothing is written yet, so two unnamed
        // cards of one import could otherwise draw the same name.
        const QString name = VCardFileName(card, draw, [&](const QString& candidate) {
            return planned.contains(candidate.toLower()) ||
                   QFileInfo::exists(orvik::FindIgnoringCase(orvik::JoinPath(folder, candidate)));
        });
        VCardTarget target;
        const auto earlier = planned.constFind(name.toLower());
        if (earlier != planned.cend()) {
            // A later card of the same name copies the first one's path and existed, so both
            // entries tell of the file before the import.
            target = *earlier;
        } else {
            target.path = orvik::FindIgnoringCase(orvik::JoinPath(folder, name));
            target.existed = QFileInfo::exists(target.path);
            planned.insert(name.toLower(), target);
        }
        // The label is set after the plan was stored, so cards sharing a file each get their own.
        // It falls back from the name to the default address, then to the file name.
        target.label = VCardSummary(card, target.path).displayName.trimmed();
        if (target.label.isEmpty())
            target.label = card.defaultEmail.isEmpty() ? name : card.defaultEmail;
        targets.append(target);
    }
    return targets;
}

CardSummary VCardSummary(const VCard& card, const QString& path)
{
    CardSummary s;
    s.path = path;
    s.firstName = card.firstName;
    s.middleName = card.middleName;
    s.lastName = card.lastName;
    s.email = card.defaultEmail;
    s.homePhone = card.homePhone;
    s.businessPhone = card.businessPhone;
    // The inner trim avoids a double space when the middle name is missing: "John", "", "Public"
    // gives "John Public". Without first and middle names a leading space remains, which
    // VCardTargets trims for its label.
    s.displayName = (card.firstName + u' ' + card.middleName).trimmed() + u' ' + card.lastName;
    return s;
}

bool WriteVCardCard(const QString& path, const VCard& card)
{
    // Fields the vCard did not have are passed on as empty strings rather than skipped, and
    // Nickname is passed empty for every card.
    const QString general = QStringLiteral("General");
    QList<orvik::IniEntry> entries = {
        {general, QStringLiteral("FirstName"), card.firstName},
        {general, QStringLiteral("MiddleName"), card.middleName},
        {general, QStringLiteral("LastName"), card.lastName},
        {general, QStringLiteral("Nickname"), QString()},
        {general, QStringLiteral("DisplayName"), VCardSummary(card, path).displayName},
        {general, QStringLiteral("Email"), card.defaultEmail},
        {QStringLiteral("Home"), QStringLiteral("Phone"), card.homePhone},
        {QStringLiteral("business"), QStringLiteral("Phone"), card.businessPhone},
    };
    AppendListEntries(entries, ListSectionName(ListSection::MailAccounts), card.addresses, false);
    // One replace of the file, so the card is never left half written.
    return orvik::IniFile(path).writeEntries(entries);
}

} // namespace cardbox

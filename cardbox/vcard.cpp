#include "vcard.h"

#include "ansi.h"
#include "card.h"
#include "inifile.h"
#include "splitlines.h"

namespace cardbox {

namespace {

// The name part "Last;First;Middle". Standard vCards carry empty prefix and suffix parts
// after the middle name ("N:Public;John;;;"); those trailing separators are no name.
void ReadName(const QString& rest, VCard& card)
{
    const QStringList parts = rest.split(u';');
    card.lastName = parts.value(0).trimmed();
    card.firstName = parts.value(1).trimmed();
    QString middle = parts.size() > 2 ? parts.mid(2).join(u';') : QString();
    middle = middle.trimmed();
    while (middle.endsWith(u';'))
        middle = middle.chopped(1).trimmed();
    card.middleName = middle;
}

} // namespace

VCard ParseVCard(const QByteArray& bytes)
{
    VCard card;
    for (const QByteArray& raw : orvik::SplitLines(bytes)) {
        const QString line = orvik::Ansi::decode(raw);
        const QString upper = line.toUpper();
        const auto rest = [&](QLatin1String prefix) -> std::optional<QString> {
            if (!upper.startsWith(prefix))
                return std::nullopt;
            return line.mid(prefix.size()).trimmed();
        };
        if (auto r = rest(QLatin1String("N:"))) {
            ReadName(*r, card);
        } else if (auto r = rest(QLatin1String("EMAIL;PREF;INTERNET:"))) {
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
            if (card.addresses.isEmpty())
                card.defaultEmail = *r;
            card.addresses.append(*r);
        }
    }
    return card;
}

QString VCardFileName(const VCard& card, const std::function<int()>& draw,
                      const std::function<bool(const QString&)>& inUse)
{
    const QString named = CardFileName(card.firstName, card.middleName, card.lastName);
    if (!named.isEmpty())
        return named;
    // Unnamed cards must not land in one file: draw until the name is free, then count up.
    for (int attempt = 0; attempt < 100; ++attempt) {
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
    s.displayName = (card.firstName + u' ' + card.middleName).trimmed() + u' ' + card.lastName;
    return s;
}

bool WriteVCardCard(const QString& path, const VCard& card)
{
    orvik::IniFile ini(path);
    const QString general = QStringLiteral("General");
    const QString display = VCardSummary(card, path).displayName;
    const QList<std::array<QString, 3>> keys = {
        {general, "FirstName", card.firstName},
        {general, "MiddleName", card.middleName},
        {general, "LastName", card.lastName},
        {general, "Nickname", QString()},
        {general, "DisplayName", display},
        {general, "Email", card.defaultEmail},
        {QStringLiteral("Home"), "Phone", card.homePhone},
        {QStringLiteral("business"), "Phone", card.businessPhone},
    };
    for (const auto& [section, key, value] : keys)
        if (!ini.writeString(section, key, value))
            return false;
    const QString accounts = ListSectionName(ListSection::MailAccounts);
    if (!ini.eraseSection(accounts))
        return false;
    for (qsizetype i = 0; i < card.addresses.size(); ++i)
        if (!ini.writeString(accounts, QString::number(i), card.addresses[i]))
            return false;
    return true;
}

} // namespace cardbox

#pragma once
// Two versions of one contact, as the kill test's writer alternates them: every key and list
// differs, and the lists differ in length, so a file holding parts of both matches neither.
#include "card.h"
#include "vcard.h"

namespace killcards {

inline cardbox::Card Version(int v)
{
    using namespace cardbox;
    Card card = NewCard();
    const QString tag = v == 0 ? QStringLiteral("old") : QStringLiteral("new");
    for (int i = 0; i < FieldCount; ++i) {
        const FieldKind kind = KeyOf(Field(i)).kind;
        if (kind == FieldKind::Text || kind == FieldKind::Trimmed)
            card.values[size_t(i)] = tag + QString::number(i);
        else if (kind == FieldKind::Flag)
            card.values[size_t(i)] = QString::number(v);
    }
    card[Field::Birthday] = FormatCardDate(QDate(2000 + v, 1, 2));
    card[Field::Anniversary] = FormatCardDate(QDate(2010 + v, 3, 4));
    card[Field::Gender] = v == 0 ? QStringLiteral("Male") : QStringLiteral("Female");
    for (int s = 0; s < ListSectionCount; ++s)
        for (int line = 0; line < (v == 0 ? 6 : 3); ++line)
            card.lists[size_t(s)].append(tag + QStringLiteral(" line %1.%2").arg(s).arg(line));
    return card;
}

inline cardbox::VCard VCardVersion(int v)
{
    cardbox::VCard card;
    const QString tag = v == 0 ? QStringLiteral("old") : QStringLiteral("new");
    card.lastName = tag + QStringLiteral("Last");
    card.firstName = tag + QStringLiteral("First");
    card.middleName = tag + QStringLiteral("Middle");
    card.homePhone = tag + QStringLiteral("1");
    card.businessPhone = tag + QStringLiteral("2");
    card.defaultEmail = tag + QStringLiteral("@x.test");
    card.addresses.append(card.defaultEmail + cardbox::DefaultMark);
    for (int i = 0; i < (v == 0 ? 8 : 2); ++i)
        card.addresses.append(tag + QString::number(i) + QStringLiteral("@x.test"));
    return card;
}

} // namespace killcards

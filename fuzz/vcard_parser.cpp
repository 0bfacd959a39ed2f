// Arbitrary bytes as a dropped vCard: reading never fails, every address it takes is one the
// card's list can hold, the default address is one of them, and the card's file name stays a
// plain name in its folder.
#include "card.h"
#include "vcard.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const cardbox::VCard card = cardbox::ParseVCard(bytes);

    const QString fields[] = {card.lastName, card.firstName, card.middleName, card.homePhone,
                              card.businessPhone, card.defaultEmail};
    for (const QString& field : fields)
        if (field.contains(u'\r') || field.contains(u'\n') || field != field.trimmed())
            abort();
    for (const QString& address : card.addresses)
        if (address.contains(u'\r') || address.contains(u'\n'))
            abort();
    if (!card.defaultEmail.isEmpty() && !card.addresses.contains(card.defaultEmail) &&
        !card.addresses.contains(card.defaultEmail + cardbox::DefaultMark))
        abort();
    if (card.addresses.size() > bytes.count(':'))
        abort();

    const QString name = cardbox::VCardFileName(card, [] { return 123456; },
                                                [](const QString&) { return false; });
    if (!name.endsWith(cardbox::CardExtension) || name.size() == cardbox::CardExtension.size())
        abort();
    // Nothing in the name can reach another folder.
    if (name.contains(u'/') || name.contains(u'\\'))
        abort();
    return 0;
}

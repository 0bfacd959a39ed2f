#pragma once
// Reading the few lines of a vCard that a card takes (name, phones, mail addresses) and writing
// them as a card. Every other line is ignored, so vCards of versions 2.1 and 3.0 both read.
#include "card.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace cardbox {

// The largest vCard file read; a bigger one is refused as unreadable.
inline constexpr qint64 MaxVCardBytes = 1024 * 1024;

struct VCard {
    QString lastName;
    QString firstName;
    QString middleName;
    QString homePhone;
    QString businessPhone;
    QString defaultEmail;
    // As the card's address list holds them: the preferred address with its mark.
    QStringList addresses;
    bool operator==(const VCard&) const = default;
};

// Lines end at CR LF, LF or a lone CR; bytes are code page 1252.
VCard ParseVCard(const QByteArray& bytes);

// The card's file name without folder: "Public_John_Q.kdn", or "vcard<n>.kdn" for a vCard
// without names, where n (0..999999) is drawn until inUse says no.
QString VCardFileName(const VCard& card, const std::function<int()>& draw,
                      const std::function<bool(const QString&)>& inUse);

// What the book's list shows of the vCard's card at path.
CardSummary VCardSummary(const VCard& card, const QString& path);

// Writes the vCard's keys into the card file; other keys of an existing card stay.
bool WriteVCardCard(const QString& path, const VCard& card);

} // namespace cardbox

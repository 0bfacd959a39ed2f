#pragma once
// Reading the few lines of a vCard that a card takes (name, phones, mail addresses) and writing
// them as a card. Every other line is ignored, so vCards of versions 2.1 and 3.0 both read.
#include "card.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace cardbox {

// The largest vCard file read, and the most cards one file may hold; a file past either is
// refused whole, with a message, before anything is written.
inline constexpr qint64 MaxVCardBytes = 1024 * 1024;
inline constexpr int MaxVCardCards = 1000;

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
    // No line of the table was taken.
    bool isEmpty() const { return *this == VCard{}; }
};

// The table's lines of one card; lines end at CR LF, LF or a lone CR; bytes are code page 1252.
VCard ParseVCard(const QByteArray& bytes);

// A dropped file's cards. Each "BEGIN:VCARD" ... "END:VCARD" block is a card of its own; a block
// from which no line of the table is taken is no card and is left out. A file without such a
// block is one card made of all its lines. A file from which no line of the table is taken is
// no vCard.
struct VCardFile {
    enum class Status { Ok, NotAVCard, TooManyCards };
    Status status = Status::Ok;
    QList<VCard> cards;
};
VCardFile ParseVCardFile(const QByteArray& bytes);

// The card's file name without folder: "Public_John_Q.kdn", or "vcard<n>.kdn" for a vCard
// without names, where n (0..999999) is drawn until inUse says no.
QString VCardFileName(const VCard& card, const std::function<int()>& draw,
                      const std::function<bool(const QString&)>& inUse);

// Where each card of a dropped file goes, worked out before any is written: its card file in
// folder, and whether that file was there before the import. label names the card in messages.
// Every card that goes to one file has that file's path as the first of them found it.
struct VCardTarget {
    QString path;
    bool existed = false;
    QString label;
};
QList<VCardTarget> VCardTargets(const QList<VCard>& cards, const QString& folder,
                                const std::function<int()>& draw);

// What the book's list shows of the vCard's card at path.
CardSummary VCardSummary(const VCard& card, const QString& path);

// Writes the vCard's keys into the card file; other keys of an existing card stay.
bool WriteVCardCard(const QString& path, const VCard& card);

} // namespace cardbox

// Arbitrary bytes as a dropped vCard file, imported into a folder card by card as the book
// window does: the file is refused whole, or each card becomes one card file in the folder,
// written whole (its names, phones and addresses read back as the settings reader gives them),
// with no other file appearing and nothing landing outside the folder.
#include "card.h"
#include "folders.h"
#include "inifile.h"
#include "vcard.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

// A value as the settings reader gives it back: one pair of surrounding quotes taken off.
QString ReadBack(const QString& value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// The cards looked at per input; the parser itself sees every one.
constexpr int CardsWritten = 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    QDir folder(dir.path());
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!QFile::remove(folder.filePath(name)))
            abort();
    if (static_cast<qint64>(size) > cardbox::MaxVCardBytes)
        return 0;

    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const cardbox::VCardFile file = cardbox::ParseVCardFile(bytes);
    if (file.status != cardbox::VCardFile::Status::Ok) {
        if (!file.cards.isEmpty())
            abort();
        return 0;
    }
    if (file.cards.isEmpty() || file.cards.size() > cardbox::MaxVCardCards)
        abort();

    int draws = 0;
    for (qsizetype i = 0; i < file.cards.size() && i < CardsWritten; ++i) {
        const cardbox::VCard& card = file.cards[i];
        const QStringList before = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const QString name = cardbox::VCardFileName(card, [&] { return draws++; }, [&](const QString& n) {
            return QFileInfo::exists(orvik::FindIgnoringCase(folder.filePath(n)));
        });
        for (const QChar c : name)
            if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
                abort();
        // A card named in another case is that card, as the book window and the settings
        // layer find it.
        const QString path = orvik::FindIgnoringCase(folder.filePath(name));
        const bool existed = QFileInfo::exists(path);
        const bool written = cardbox::WriteVCardCard(path, card);
        const QStringList after = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // Exactly this card's file is new, or nothing when it could not be written.
        if (after.size() != before.size() + ((written && !existed) ? 1 : 0))
            abort();
        if (!written)
            continue;
        if (!after.contains(QFileInfo(path).fileName()))
            abort();

        const cardbox::CardSummary back = cardbox::ReadCardSummary(path);
        if (back.firstName != ReadBack(card.firstName) || back.middleName != ReadBack(card.middleName) ||
            back.lastName != ReadBack(card.lastName) || back.email != ReadBack(card.defaultEmail) ||
            back.homePhone != ReadBack(card.homePhone) || back.businessPhone != ReadBack(card.businessPhone))
            abort();
        // The address list: every address that is not empty, in order.
        QStringList addresses;
        for (const QString& address : card.addresses) {
            const QString value = ReadBack(address.trimmed());
            if (!value.isEmpty())
                addresses << value;
        }
        if (cardbox::ReadCard(path).list(cardbox::ListSection::MailAccounts) != addresses)
            abort();
    }
    return 0;
}

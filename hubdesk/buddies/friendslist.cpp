/*
 * Keeps the buddies in a vector sorted by collation key and then case-folded name, with a hash on
 * the folded name beside it. The hash tells whether a name is listed and which record it has; an
 * index comes from a binary search of the vector. The vector owns the records and the hash holds
 * bare pointers to them, so an insertion or removal has to change both. before and positionOf must
 * apply the same order, or a search could miss entries that addMany sorted in.
 */
#include "friendslist.h"

#include <algorithm>
#include <iterator>

namespace hubdesk {

FriendsListBox::FriendsListBox()
    : FriendsListBox(QLocale())
{
}

FriendsListBox::FriendsListBox(const QLocale& locale)
    : m_collator(locale)
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The C locale's collator compares ignoring case but builds its sort keys from the raw
    // text; keys from the case-folded text give the order its compare gives.
    m_foldSortKeys = m_collator.locale().language() == QLocale::C;
}

QCollatorSortKey FriendsListBox::sortKeyOf(const QString& text) const
{
    return m_collator.sortKey(m_foldSortKeys ? keyOf(text) : text);
}

FriendsListBox::~FriendsListBox() = default;

std::unique_ptr<FriendsListBox::Item> FriendsListBox::makeItem(std::unique_ptr<Tbuddy> buddy) const
{
    // The text is a copy of Name, so a later change to the record's Name alters neither its place
    // nor its key in the hash.
    const QString text = buddy->Name;
    return std::make_unique<Item>(Item{text, keyOf(text), sortKeyOf(text), std::move(buddy)});
}

// The locale's order ignoring case; names the collator holds equal (but that differ once
// case-folded) fall back to a plain comparison, so the order is total and stable.
bool FriendsListBox::before(const std::unique_ptr<Item>& x, const std::unique_ptr<Item>& y)
{
    const int byLocale = x->sortKey.compare(y->sortKey);
    if (byLocale != 0)
        return byLocale < 0;
    return x->key < y->key;
}

// Finds the first place not before the given key: the entry itself when it is listed, its
// insertion place when it is not. The 0 only fills lower_bound's value argument; the lambda
// compares with the captured keys.
int FriendsListBox::positionOf(const QString& key, const QCollatorSortKey& sortKey) const
{
    const auto it = std::lower_bound(m_items.begin(), m_items.end(), 0, [&](const std::unique_ptr<Item>& item, int) {
        const int byLocale = item->sortKey.compare(sortKey);
        if (byLocale != 0)
            return byLocale < 0;
        return item->key < key;
    });
    return int(it - m_items.begin());
}

int FriendsListBox::indexOf(const QString& name) const
{
    const QString key = keyOf(name);
    const auto found = m_byKey.constFind(key);
    if (found == m_byKey.constEnd())
        return -1;
    // The sort key is rebuilt from the text the entry was added under, not from the caller's
    // spelling, so the search follows the order the entry was placed by.
    const int index = positionOf(key, sortKeyOf(found->text));
    return index < count() && m_items[size_t(index)]->key == key ? index : -1;
}

Tbuddy* FriendsListBox::find(const QString& name) const
{
    const auto found = m_byKey.constFind(keyOf(name));
    return found == m_byKey.constEnd() ? nullptr : found->buddy;
}

int FriendsListBox::add(std::unique_ptr<Tbuddy> buddy)
{
    if (!buddy || contains(buddy->Name))
        return -1;
    std::unique_ptr<Item> item = makeItem(std::move(buddy));
    const int index = positionOf(item->key, item->sortKey);
    m_byKey.insert(item->key, Listed{item->buddy.get(), item->text});
    m_items.insert(m_items.begin() + index, std::move(item));
    return index;
}

void FriendsListBox::addMany(std::vector<std::unique_ptr<Tbuddy>> buddies)
{
    std::vector<std::unique_ptr<Item>> fresh;
    fresh.reserve(buddies.size());
    for (auto& buddy : buddies) {
        if (!buddy)
            continue;
        const QString key = keyOf(buddy->Name);
        if (m_byKey.contains(key))
            continue;
        // Listing the key at once makes a repeat later in the same batch fail the check above. The
        // pointer is read before the move below empties buddy.
        m_byKey.insert(key, Listed{buddy.get(), buddy->Name});
        fresh.push_back(makeItem(std::move(buddy)));
    }
    if (fresh.empty())
        return;
    std::sort(fresh.begin(), fresh.end(), before);
    std::vector<std::unique_ptr<Item>> merged;
    merged.reserve(m_items.size() + fresh.size());
    // Both inputs are already in order: [adam, Carl] and [bob, Eve] give [adam, bob, Carl, Eve].
    // The pointers are moved, which leaves nulls in m_items until it is replaced.
    std::merge(std::make_move_iterator(m_items.begin()), std::make_move_iterator(m_items.end()),
               std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()),
               std::back_inserter(merged), before);
    m_items = std::move(merged);
}

std::unique_ptr<Tbuddy> FriendsListBox::take(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    std::unique_ptr<Item> item = std::move(m_items[size_t(index)]);
    m_items.erase(m_items.begin() + index);
    // The item was moved out before the erase, so its key is still there to read.
    m_byKey.remove(item->key);
    return std::move(item->buddy);
}

bool FriendsListBox::remove(const QString& name)
{
    const int index = indexOf(name);
    if (index < 0)
        return false;
    take(index);
    return true;
}

void FriendsListBox::clear()
{
    m_items.clear();
    m_byKey.clear();
}

QStringList FriendsListBox::names() const
{
    QStringList out;
    out.reserve(count());
    for (const auto& item : m_items)
        out.append(item->text);
    return out;
}

} // namespace hubdesk

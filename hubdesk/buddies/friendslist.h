#pragma once
// The buddy list: one entry per contact file, kept in the locale's order ignoring case. A name
// occurs once (ignoring case) and every look-up ignores case. The list owns its records.
// Every walk over the buddies goes from index 0 to lastBuddyIndex(), and there is no limit on
// the number of entries.
#include "tbuddy.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace hubdesk {

class FriendsListBox {
public:
    FriendsListBox();
    explicit FriendsListBox(const QLocale& locale);
    ~FriendsListBox();
    FriendsListBox(const FriendsListBox&) = delete;
    FriendsListBox& operator=(const FriendsListBox&) = delete;

    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    // The index of the last entry, -1 when the list is empty.
    int lastBuddyIndex() const { return count() - 1; }

    // The entry's text (the name it was added under) and its record.
    // A copy, for the same reason as PeerConnections::name.
    QString name(int index) const { return m_items[size_t(index)]->text; }
    Tbuddy* at(int index) const { return m_items[size_t(index)]->buddy.get(); }

    int indexOf(const QString& name) const;
    Tbuddy* find(const QString& name) const;
    bool contains(const QString& name) const { return m_byKey.contains(keyOf(name)); }

    // Adds the record under its Name at its sorted place and returns the index. When the name
    // is already listed the record is freed and -1 returned.
    int add(std::unique_ptr<Tbuddy> buddy);
    // Adds many records with one sort and one merge, so a large folder loads in n log n.
    // Names already listed, or repeated among the records, are freed (the first one stays).
    void addMany(std::vector<std::unique_ptr<Tbuddy>> buddies);

    // Takes an entry out of the list and hands its record to the caller.
    std::unique_ptr<Tbuddy> take(int index);
    // Deletes the named entry and frees its record; false when the name is not listed.
    bool remove(const QString& name);
    void clear();

    // Every name in list order.
    QStringList names() const;

private:
    struct Item {
        QString text;
        QString key; // case-folded text: what "ignoring case" compares
        QCollatorSortKey sortKey;
        std::unique_ptr<Tbuddy> buddy;
    };

    static QString keyOf(const QString& name) { return name.toCaseFolded(); }
    std::unique_ptr<Item> makeItem(std::unique_ptr<Tbuddy> buddy) const;
    QCollatorSortKey sortKeyOf(const QString& text) const;
    static bool before(const std::unique_ptr<Item>& x, const std::unique_ptr<Item>& y);
    int positionOf(const QString& key, const QCollatorSortKey& sortKey) const;

    QCollator m_collator;
    bool m_foldSortKeys = false;
    // Items sit behind pointers so an insertion moves pointers, not strings and keys.
    std::vector<std::unique_ptr<Item>> m_items;
    struct Listed {
        Tbuddy* buddy = nullptr;
        QString text;
    };
    QHash<QString, Listed> m_byKey; // case-folded name -> the entry
};

} // namespace hubdesk

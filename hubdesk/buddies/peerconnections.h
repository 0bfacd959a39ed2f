#pragma once
// PeerConnections: the connection of every online buddy, by name (ignoring case), for
// connections of both directions. A connection can also be looked up by itself, when it
// closes. The connections are not owned.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace hubdesk {

class PeerConnections {
public:
    void add(const QString& name, QObject* connection);
    // Removes the name's entry; false when there is none.
    bool remove(const QString& name);
    void clear() { m_entries.clear(); }

    int count() const { return int(m_entries.size()); }
    // A copy: the entry goes when its buddy goes offline, which callers often set with it.
    QString name(int index) const { return m_entries[index].name; }
    QObject* connection(int index) const { return m_entries[index].connection; }

    int indexOf(const QString& name) const;
    bool contains(const QString& name) const { return indexOf(name) >= 0; }
    // The connection listed under name, or null.
    QObject* connectionOf(const QString& name) const;
    // The index of the entry holding this connection, -1 when none does.
    int indexOfConnection(const QObject* connection) const;

private:
    struct Entry {
        QString name;
        QPointer<QObject> connection;
    };
    QList<Entry> m_entries;
};

} // namespace hubdesk

/*
 * Holds name and connection pairs in the order added and searches them from the front, so with a
 * name added twice the look-ups and remove take the earlier entry.
 */
#include "peerconnections.h"

namespace hubdesk {

void PeerConnections::add(const QString& name, QObject* connection)
{
    m_entries.append(Entry{name, connection});
}

bool PeerConnections::remove(const QString& name)
{
    const int index = indexOf(name);
    if (index < 0)
        return false;
    m_entries.removeAt(index);
    return true;
}

int PeerConnections::indexOf(const QString& name) const
{
    for (int i = 0; i < count(); ++i)
        if (m_entries[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QObject* PeerConnections::connectionOf(const QString& name) const
{
    const int index = indexOf(name);
    return index < 0 ? nullptr : m_entries[index].connection.data();
}

int PeerConnections::indexOfConnection(const QObject* connection) const
{
    // An entry's QPointer turns null when its connection is destroyed, so a null argument would
    // otherwise match such an entry.
    if (!connection)
        return -1;
    for (int i = 0; i < count(); ++i)
        if (m_entries[i].connection == connection)
            return i;
    return -1;
}

} // namespace hubdesk

#pragma once
// Stand-ins for what the buddy model asks of the rest of the client: sockets that record
// closes and writes, and callbacks that log what the model announced, in order.
#include "buddymodel.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace hubdesk::testkit {

class RecordingSockets : public PeerSockets {
public:
    // A connection object whose peer address is the given text.
    QObject* make(const QString& address)
    {
        m_objects.push_back(std::make_unique<QObject>());
        QObject* connection = m_objects.back().get();
        m_addresses.insert(connection, address);
        return connection;
    }

    void close(QObject* connection) override { closed.append(connection); }
    QString peerAddress(QObject* connection) const override
    {
        return m_addresses.value(connection, QStringLiteral("?"));
    }
    bool writeLine(QObject* connection, const QByteArray& line) override
    {
        written.append({connection, line});
        return true;
    }

    QList<QObject*> closed;
    QList<QPair<QObject*, QByteArray>> written;

private:
    std::vector<std::unique_ptr<QObject>> m_objects;
    QHash<QObject*, QString> m_addresses;
};

// Every announcement as one text: "notify <online>ann", "repaint", "sound 3", "strip ann on",
// "login ann", "clear selection".
struct EventLog {
    QStringList events;
    bool connected = false;

    void attach(BuddyModel& model)
    {
        BuddyCallbacks& c = model.callbacks();
        c.notifyLocalListeners = [this](const QString& line) { events << "notify " + line; };
        c.repaint = [this] { events << QStringLiteral("repaint"); };
        c.playSound = [this](int n) { events << QStringLiteral("sound %1").arg(n); };
        c.showPresenceStrip = [this](const QString& name, bool online) {
            events << QStringLiteral("strip %1 %2").arg(name, online ? "on" : "off");
        };
        c.startLogin = [this](const QString& name) { events << "login " + name; };
        c.isConnected = [this] { return connected; };
        c.clearSelection = [this] { events << QStringLiteral("clear selection"); };
    }
    QStringList take()
    {
        QStringList out = events;
        events.clear();
        return out;
    }
};

} // namespace hubdesk::testkit

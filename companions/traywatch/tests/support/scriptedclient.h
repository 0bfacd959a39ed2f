#pragma once
// Stands in for the main client: a window titled "ORVIK®" that records every code of the
// private message it receives, with the localAddress hubdesk.ini held at that moment.
#include "rendezvous.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

struct ReceivedCode {
    qint64 code;
    QString localAddress;
    bool operator==(const ReceivedCode&) const = default;
};

class ScriptedClient {
public:
    explicit ScriptedClient(const QString& title = QStringLiteral("ORVIK®"));
    QList<qint64> codes() const;
    QList<ReceivedCode> received;
    // Runs inside the handler, after the code is recorded, while the sender still waits.
    std::function<void(qint64 code)> reaction;
    platform::WindowEndpoint& endpoint() { return *m_endpoint; }

private:
    std::unique_ptr<platform::WindowEndpoint> m_endpoint;
};

#include "scriptedclient.h"

#include "inifile.h"

ScriptedClient::ScriptedClient(const QString& title)
    : m_endpoint(std::make_unique<platform::WindowEndpoint>(title, platform::RankTopMostWindow))
{
    // The handler keeps a pointer to this object, which must therefore not be moved.
    m_endpoint->setHandler([this](quint32 msg, qint64, qint64 lParam, const QString&) -> qint64 {
        if (msg == platform::WM_USER_NOTIFY) {
            received << ReceivedCode{
                lParam, orvik::IniFile("hubdesk.ini").readString("MAIN", "localAddress", "<none>")};
            if (reaction)
                reaction(lParam);
        }
        return 0;
    });
}

QList<qint64> ScriptedClient::codes() const
{
    QList<qint64> result;
    for (const ReceivedCode& r : received)
        result << r.code;
    return result;
}

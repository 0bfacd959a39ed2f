/*
 * Runs the service as a child process and reads what it prints: start takes the port from the
 * first line, and requests picks the paths out of the lines after it. Output gathers in m_output,
 * where m_seen marks the beginning of the part that still counts. accounts uses a separate
 * short-lived process on the same data folder.
 */
#include "serviceprocess.h"

ServiceProcess::ServiceProcess()
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

ServiceProcess::~ServiceProcess()
{
    // The child must be gone before the members are destroyed, since m_data then removes the
    // folder it works in.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

QString ServiceProcess::program()
{
    QString dir = qEnvironmentVariable("ORVIK_BIN_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(ORVIK_TEST_BIN_DIR);
    return dir + QStringLiteral("/orvik-service");
}

bool ServiceProcess::accounts(const QStringList& args)
{
    QProcess p;
    p.start(program(), QStringList{QStringLiteral("accounts"), QStringLiteral("--data"), m_data.path()} + args);
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool ServiceProcess::start(const QStringList& extraArgs)
{
    m_process.start(program(), QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                           QStringLiteral("--data"), m_data.path(),
                                           QStringLiteral("--verbose")}
                                   + extraArgs);
    while (!m_output.contains('\n') && m_process.waitForReadyRead(10000))
        m_output += m_process.readAll();
    const QByteArray prefix = "orvik-service: listening on 127.0.0.1:";
    const qsizetype end = m_output.indexOf('\n');
    if (!m_output.startsWith(prefix) || end < 0)
        return false;
    m_port = static_cast<quint16>(m_output.mid(prefix.size(), end - prefix.size()).trimmed().toUInt());
    // The listening line has four words as well, so requests would take its address for a path if
    // m_seen did not begin behind it.
    m_seen = end + 1;
    return m_port != 0;
}

QStringList ServiceProcess::requests()
{
    // The service logs a request before it answers it, so every line of an answered request
    // is in the pipe by now.
    while (m_process.waitForReadyRead(20))
        m_output += m_process.readAll();
    m_output += m_process.readAll();
    QStringList result;
    for (const QByteArray& line : m_output.mid(m_seen).split('\n')) {
        // "orvik-service: 200 GET /path"
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() == 4 && words.at(0) == "orvik-service:")
            result << QString::fromLatin1(words.at(3));
    }
    return result;
}

void ServiceProcess::clearRequests()
{
    // Called only to drain the pipe; lines still waiting there would otherwise show up after the
    // clearing.
    requests();
    m_seen = m_output.size();
}

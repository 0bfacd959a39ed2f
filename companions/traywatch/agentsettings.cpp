/*
 * Reads the agent's settings from ini files and handles the addresses it works with. The main ini
 * gives the install folder, and InstallFile builds the paths of the other files from it, so
 * without that folder nothing else is read. AddressRequestUrl and AddressFromReply are the two
 * ends of the address request: one forms the URL, the other accepts the reply only if its first
 * line looks like an IP address. LookUpOwnAddress asks the local resolver instead, unless a
 * replacement lookup is set.
 */
#include "agentsettings.h"

#include "ansi.h"
#include "folders.h"
#include "inifile.h"

#include <QHostAddress>
#include <QHostInfo>

namespace traywatch {
namespace {

HostAddressLookup& hostLookup()
{
    static HostAddressLookup lookup;
    return lookup;
}

// Everything up to the space character counts, so tabs and line ends are trimmed too.
bool isBlankOrControl(QChar c) { return c.unicode() <= 0x20; }

QString trimBlanksAndControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text.at(begin)))
        ++begin;
    while (end > begin && isBlankOrControl(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool isDottedQuad(const QString& text)
{
    const QStringList parts = text.split('.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        // At most three characters also keeps toInt below from overflowing.
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (QChar c : part) {
            if (c < '0' || c > '9')
                return false;
        }
        // So 255 passes and 256 does not; leading zeros, as in 007, are accepted.
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

} // namespace

AgentSettings ReadAgentSettings()
{
    AgentSettings s;
    s.InstallFolder = orvik::IniFile(HubdeskIni).readString("Main", "install");
    // The other fields keep their defaults.
    if (s.InstallFolder.isEmpty())
        return s;
    // Only the low byte counts, as the setting is kept in one byte.
    s.ConnectionSpeed = quint8(orvik::IniFile(InstallFile(s.InstallFolder, "channels.ini"))
                                   .readInteger("Settings", "ConnectionSpeed", 1));
    s.ServiceHost = orvik::IniFile(InstallFile(s.InstallFolder, "servers.ini"))
                        .readString("servers", "0")
                        .left(ShortTextLength);
    return s;
}

QString InstallFile(const QString& installFolder, const QString& name)
{
    if (installFolder.isEmpty())
        return {};
    return orvik::FindIgnoringCase(orvik::JoinPath(orvik::FromWindowsPath(installFolder), name));
}

QString AddressRequestUrl(const QString& serviceHost)
{
    QString url = QStringLiteral("http://") + serviceHost + QStringLiteral("/IPrequest.asp");
    // Cut before the spaces are escaped, so no %20 is split, though the finished URL can be longer
    // than the limit.
    url = url.left(ShortTextLength);
    url.replace(' ', QStringLiteral("%20"));
    return url;
}

bool IsUsableAddress(const QString& address)
{
    if (address == QLatin1String("0.0.0.0") || address == QLatin1String("127.0.0.1"))
        return false;
    return !trimBlanksAndControls(address).isEmpty();
}

bool LooksLikeIpAddress(const QString& text)
{
    const QString t = trimBlanksAndControls(text);
    if (isDottedQuad(t))
        return true;
    // Without a colon it cannot be IPv6, and shortened IPv4 forms such as 10.1, which QHostAddress
    // might accept, are turned away here.
    if (!t.contains(':'))
        return false;
    QHostAddress address;
    return address.setAddress(t) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

std::optional<QString> AddressFromReply(const QByteArray& reply)
{
    // The first line ends at CR or LF, whichever comes first.
    qsizetype end = reply.size();
    for (qsizetype i = 0; i < reply.size(); ++i) {
        if (reply.at(i) == '\r' || reply.at(i) == '\n') {
            end = i;
            break;
        }
    }
    const QString line = orvik::Ansi::decode(reply.left(end)).left(ShortTextLength);
    // A reply that starts with a line end has an empty first line and gives nothing.
    if (!LooksLikeIpAddress(line))
        return std::nullopt;
    return line;
}

QString LookUpOwnAddress()
{
    if (hostLookup())
        return hostLookup()();
    const QString name = QHostInfo::localHostName();
    if (name.isEmpty())
        return {};
    const QHostInfo info = QHostInfo::fromName(name);
    if (info.error() != QHostInfo::NoError)
        return {};
    for (const QHostAddress& a : info.addresses()) {
        bool isV4 = false;
        const quint32 v4 = a.toIPv4Address(&isV4);
        if (isV4 && a.protocol() == QAbstractSocket::IPv4Protocol)
            return QHostAddress(v4).toString();
    }
    return {};
}

// Returns the previous lookup so that it can be put back; setting an empty one restores the system
// lookup.
HostAddressLookup SetHostAddressLookup(HostAddressLookup lookup)
{
    HostAddressLookup previous = std::move(hostLookup());
    hostLookup() = std::move(lookup);
    return previous;
}

} // namespace traywatch

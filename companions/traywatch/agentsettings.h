#pragma once
// What the tray agent reads from the suite's settings, the address request it makes and the
// rule that decides whether an address is worth announcing.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace traywatch {

inline constexpr const char* HubdeskIni = "hubdesk.ini";
inline constexpr const char* OfflineAddress = "0.0.0.0";
// Texts of this program are short strings.
constexpr qsizetype ShortTextLength = 255;

struct AgentSettings {
    QString InstallFolder;      // empty when hubdesk.ini names none
    quint8 ConnectionSpeed = 1; // below 3 the service is asked, from 3 up the host name is looked up
    QString ServiceHost;
};

// hubdesk.ini [Main] install, then channels.ini and servers.ini of that folder. Without an
// install folder there is nowhere to read them from, and the defaults stand.
AgentSettings ReadAgentSettings();

// A file of the install folder; empty when there is no install folder, so that nothing is ever
// read, written or started at the root of the file system.
QString InstallFile(const QString& installFolder, const QString& name);

// "http://" + host + "/IPrequest.asp", blanks as %20, at most 255 characters.
QString AddressRequestUrl(const QString& serviceHost);

// Not "0.0.0.0", not "127.0.0.1" (both exact) and not blank.
bool IsUsableAddress(const QString& address);

// The address a reply file gives: its first line (at most 255 characters), but only when that
// line is an IP address, so an error page or a proxy's notice never counts as one.
std::optional<QString> AddressFromReply(const QByteArray& reply);

// Whether the text, without surrounding blanks, is an IPv4 address in dotted decimal or an
// IPv6 address.
bool LooksLikeIpAddress(const QString& text);

// The first IPv4 address of the machine's own host name in dotted decimal, or empty when the
// name is unknown or does not resolve. Tests put their own look-up in its place.
using HostAddressLookup = std::function<QString()>;
QString LookUpOwnAddress();
HostAddressLookup SetHostAddressLookup(HostAddressLookup lookup);

} // namespace traywatch

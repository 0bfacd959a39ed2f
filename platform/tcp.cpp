#include "tcp.h"

#include "ondemandlibrary.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
// The network module, loaded at its first use. A program without it cannot do what it was
// started for: that is said plainly and the program ends, rather than failing on every call.
const NetworkModule& network()
{
    static const NetworkModule& module = [] {
#ifdef ORVIK_NET_MODULE_BUILT
        const QString built = QStringLiteral(ORVIK_NET_MODULE_BUILT);
#else
        const QString built;
#endif
        using Entry = const NetworkModule* (*)();
        const auto entry = reinterpret_cast<Entry>(OwnModuleFunction(QStringLiteral("net"), built, "orvik_network"));
        const NetworkModule* found = entry ? entry() : nullptr;
        if (!found || found->version != NetworkModuleVersion) {
            std::fprintf(stderr, "%s\n",
                         found ? "the network module liborvik_net.so belongs to another build"
                               : "the network module liborvik_net.so is missing beside the program");
            std::exit(1);
        }
        return *found;
    }();
    return module;
}
} // namespace

TcpSocket* NewTcpSocket(QObject* parent)
{
    return network().newSocket(parent);
}

TcpServer* NewTcpServer(QObject* parent)
{
    return network().newServer(parent);
}

QString AddressText(const QString& address)
{
    return network().addressText(address);
}

bool IsLoopbackAddress(const QString& address)
{
    return network().isLoopback(address);
}

QStringList LocalAddresses()
{
    return network().localAddresses();
}

} // namespace platform

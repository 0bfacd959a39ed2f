/*
 * Turns the command line into one of two jobs: editing user accounts in a store, or serving HTTP
 * from that store until a signal ends the event loop. Main chooses by the first argument; whatever
 * is not "accounts" is read as options of the server. Either job opens its own Store on the --data
 * folder, and problems come back as exit codes: 2 together with the usage text, 1 for other
 * errors. While serving, a request passes from HttpServer through a lambda to Service, which is
 * built over the store and the content host.
 */
#include "cli.h"

#include "ansi.h"
#include "content.h"
#include "httpserver.h"
#include "password.h"
#include "service.h"
#include "store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QNetworkInterface>
#include <QSocketNotifier>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace service {
namespace {

// The first IPv4 address of a running interface other than loopback, or nothing.
QString MachineAddress()
{
    // The first match in the system's own order wins, so a machine with several networks gets
    // whichever interface is listed first.
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
                return entry.ip().toString();
    }
    return {};
}

// Differs from the 1 of fail(), so a script can tell a wrong command line from work that failed.
constexpr int kUsage = 2;

const char* const kUsageText =
    "usage: orvik-service [--listen ADDR:PORT] --data DIR [--content DIR] [--built-content DIR]\n"
    "                     [--presence-minutes N] [--translate-code NNN] [--verbose]\n"
    "                     [--loopback-caller-address ADDR|auto]\n"
    "       orvik-service accounts --data DIR add NAME PASSWORD\n"
    "       orvik-service accounts --data DIR disable NAME\n"
    "       orvik-service accounts --data DIR enable NAME\n"
    "       orvik-service accounts --data DIR list\n";

// Writes to stderr, which leaves stdout to the account list and the listening line. Returning the
// code lets a caller end with "return usage(...)".
int usage(const char* problem = nullptr)
{
    if (problem)
        std::fprintf(stderr, "orvik-service: %s\n", problem);
    std::fputs(kUsageText, stderr);
    return kUsage;
}

void print(FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
    // A piped stdout is buffered in blocks, so without the flush the listening line would sit
    // unseen while the event loop runs.
    std::fflush(to);
}

int fail(const QString& text)
{
    print(stderr, QStringLiteral("orvik-service: ") + text);
    return 1;
}

// Read end, then write end. At file scope because a signal handler is given no context of its own.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // Only async-signal-safe calls are allowed here; write() is one, quitting the application is
    // not. The result can be dropped: when the pipe is full, bytes are already waiting to wake the
    // reader.
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// SIGTERM and SIGINT end the event loop, so the store closes cleanly (a kill loses nothing
// either: every reply follows its commit).
void quitOnSignals()
{
    // Non-blocking at both ends: the handler cannot stall on a full pipe, and the draining loop
    // below stops once the pipe is empty. Without a pipe no handlers are installed and the signals
    // keep their former action.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char c;
        // Unread bytes would make the notifier fire again. Several signals that arrive together
        // end in one quit.
        while (::read(signalPipe[0], &c, 1) > 0) {
        }
        QCoreApplication::quit();
    });
    // Installed last, when the pipe and its reader are in place, so no signal meets a handler with
    // nowhere to write.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

QString defaultContentDir()
{
#ifdef ORVIK_DEFAULT_CONTENT_DIR
    const QString dir = QStringLiteral(ORVIK_DEFAULT_CONTENT_DIR);
    // A built-in folder that does not exist here counts as none. Otherwise serve() would stop over
    // a folder nobody asked for.
    if (QDir(dir).exists())
        return dir;
#endif
    return {};
}

int accounts(const QStringList& args)
{
    QString dataDir;
    QStringList rest;
    // --data may stand anywhere: "--data d add ann pw" and "add ann pw --data d" both leave add,
    // ann, pw in rest. The last one given wins, and one without a value lands in rest.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--data") && i + 1 < args.size())
            dataDir = args[++i];
        else
            rest.append(args[i]);
    }
    if (dataDir.isEmpty() || rest.isEmpty())
        return usage("accounts needs --data DIR and a command");
    Store store;
    QString error;
    if (!store.open(dataDir, &error))
        return fail(error);
    // With the command taken off, the sizes tested below count operands only: two for add, one for
    // disable or enable, none for list.
    const QString command = rest.takeFirst();

    if (command == QLatin1String("add") && rest.size() == 2) {
        const QString name = rest[0].trimmed();
        const QString password = rest[1].trimmed();
        if (!IsValidUserName(name))
            return fail(QStringLiteral("\"%1\" is not a usable user name (1 to 20 characters,"
                                       " no blanks or #\\/:*?\"'<>|=)").arg(name));
        if (password.isEmpty() || password.size() > 15)
            return fail(QStringLiteral("a password has 1 to 15 characters"));
        // One character without a byte in the clients' character set refuses the whole password.
        for (QChar c : password)
            if (orvik::Ansi::byteFor(c) < 0)
                return fail(QStringLiteral("the password holds a character the clients cannot type"));
        // The store gets the scrambled form, not the typed text, and reports a taken name itself.
        // Each case returns; a new AddResult without a case here would fall through to the usage
        // error at the end.
        switch (store.addAccount(name, ScrambleTypedPassword(password), {},
                                 QDateTime::currentSecsSinceEpoch())) {
        case Store::AddResult::Added:
            return 0;
        case Store::AddResult::Duplicate:
            return fail(QStringLiteral("the user name \"%1\" is taken").arg(name));
        case Store::AddResult::Failed:
            return fail(store.lastError());
        }
    }
    // One branch does both: the word itself gives the flag, true for disable and false for enable.
    if ((command == QLatin1String("disable") || command == QLatin1String("enable")) &&
        rest.size() == 1) {
        const std::optional<Account> account = store.findAccount(rest[0]);
        if (!account)
            return fail(QStringLiteral("no user \"%1\"").arg(rest[0]));
        if (!store.setDisabled(account->id, command == QLatin1String("disable")))
            return fail(store.lastError());
        return 0;
    }
    if (command == QLatin1String("list") && rest.isEmpty()) {
        // One line a user: name, enabled or disabled, last address, when, notes waiting.
        for (const AccountListing& a : store.listAccounts()) {
            QString line = a.name + '\t' +
                           (a.disabled ? QStringLiteral("disabled") : QStringLiteral("enabled"));
            // Both branches add two fields, so a line has five in all, parted by tabs, and the
            // count of notes keeps its column. The time is local, written without an offset.
            if (a.presence)
                line += '\t' + a.presence->address + '\t' +
                        QDateTime::fromSecsSinceEpoch(a.presence->updatedAt).toString(Qt::ISODate);
            else
                line += QStringLiteral("\t-\t-");
            line += '\t' + QString::number(a.waitingNotes);
            print(stdout, line);
        }
        return 0;
    }
    // Reached by an unknown word and also by a known command with the wrong number of operands.
    return usage("unknown accounts command");
}

int serve(const QStringList& args)
{
    QString listen = QStringLiteral("127.0.0.1:8080");
    QString dataDir;
    QString contentDir = defaultContentDir();
    // What the build makes for the content host (the signed update installer).
    QString builtDir = QStringLiteral(ORVIK_DEFAULT_BUILT_CONTENT_DIR);
    ServiceOptions options;
    bool verbose = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option that needs a value but comes last matches no branch and is reported as an
        // unknown argument. A value is taken whatever it looks like: "--data --verbose" names a
        // folder "--verbose".
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--listen") && hasValue) {
            listen = args[++i];
        } else if (a == QLatin1String("--data") && hasValue) {
            dataDir = args[++i];
        } else if (a == QLatin1String("--content") && hasValue) {
            contentDir = args[++i];
        } else if (a == QLatin1String("--built-content") && hasValue) {
            builtDir = args[++i];
        } else if (a == QLatin1String("--presence-minutes") && hasValue) {
            bool ok = false;
            const int minutes = args[++i].toInt(&ok);
            if (!ok || minutes <= 0)
                return usage("--presence-minutes takes a positive number");
            // Widened before multiplying: 15 minutes give 900 seconds, while more than 35791394
            // minutes would overflow an int.
            options.presenceSeconds = qint64(minutes) * 60;
        } else if (a == QLatin1String("--translate-code") && hasValue) {
            options.translateCode = args[++i].toLatin1();
        } else if (a == QLatin1String("--loopback-caller-address") && hasValue) {
            const QString value = args[++i];
            options.loopbackCallerAddress = value == QLatin1String("auto") ? MachineAddress() : value;
            // Empty is let through, since "auto" finds nothing on a machine without a network. Any
            // other value must parse as an address.
            if (!options.loopbackCallerAddress.isEmpty() &&
                QHostAddress(options.loopbackCallerAddress).isNull())
                return usage("--loopback-caller-address takes an IP address or auto");
        } else if (a == QLatin1String("--verbose")) {
            verbose = true;
        } else {
            return usage(qPrintable(QStringLiteral("unknown argument %1").arg(a)));
        }
    }
    // These checks wait until the loop has ended, as a later option may replace an earlier one,
    // and come before the store is opened, so a wrong command line does not touch the data folder.
    if (dataDir.isEmpty())
        return usage("--data DIR is needed");
    const auto address = ParseListenAddress(listen);
    if (!address)
        return usage("--listen takes ADDR:PORT");
    // No content folder at all is allowed; the content host then answers 404. The built folder is
    // not checked, so the service also starts before a build has made it.
    if (!contentDir.isEmpty() && !QDir(contentDir).exists())
        return fail(QStringLiteral("no content folder %1").arg(contentDir));

    // The order of declaration matters: the lambda refers to service, and service is built over
    // store. They are destroyed in reverse once exec() returns, the server first.
    Store store;
    QString error;
    if (!store.open(dataDir, &error))
        return fail(error);
    Service service(store, ContentHost(contentDir, builtDir), options);
    HttpServer server([&service](const RequestHead& request, const QHostAddress& peer,
                                 const QByteArray& linkHost) {
        return service.handle(request, peer, linkHost);
    });
    server.setLogging(verbose);
    if (!server.listen(address->first, address->second))
        return fail(QStringLiteral("cannot listen on %1: %2").arg(listen, server.errorString()));
    // Needs the application object from Main as the notifier's parent. It comes before the line
    // below, so a script that waits for that line may send SIGTERM at once.
    quitOnSignals();
    // Tests and scripts read the port from this line when they asked for port 0.
    const QString shown = server.address().protocol() == QAbstractSocket::IPv6Protocol
                              ? '[' + server.address().toString() + ']'
                              : server.address().toString();
    // Connections made from now on wait in the listening socket until exec() runs.
    print(stdout, QStringLiteral("orvik-service: listening on %1:%2").arg(shown).arg(server.port()));
    return QCoreApplication::exec();
}

} // namespace

std::optional<std::pair<QHostAddress, quint16>> ParseListenAddress(const QString& text)
{
    const qsizetype colon = text.lastIndexOf(':');
    // The last colon parts host from port, as an IPv6 host has colons of its own. Zero is refused
    // too: ":8080" has no host.
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    // An empty or non-numeric port fails in toUInt, and 65536 fails the range. 0 passes and lets
    // the system choose a port.
    if (!ok || port > 65535)
        return std::nullopt;
    // IPv6 must come in brackets: "[::1]:8080" gives "::1", while a bare "::1:8080" is refused
    // because its port cannot be told from the address.
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(':'))
        return std::nullopt;
    QHostAddress address;
    // The one name accepted, and it means IPv4 loopback only. setAddress() looks no names up, so
    // other names are refused.
    if (host == QLatin1String("localhost"))
        address = QHostAddress(QHostAddress::LocalHost);
    else if (!address.setAddress(host))
        return std::nullopt;
    return std::make_pair(address, static_cast<quint16>(port));
}

int Main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Help that was asked for goes to stdout with code 0, unlike usage(). It is recognised only as
    // the first argument, as is "accounts" below.
    if (!args.isEmpty() && (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h"))) {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (!args.isEmpty() && args.first() == QLatin1String("accounts"))
        return accounts(args.mid(1));
    return serve(args);
}

} // namespace service

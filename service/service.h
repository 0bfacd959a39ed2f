#pragma once
// The service's requests: log-in, registration, account change, presence look-up and refresh,
// eNote delivery and fetch, translation and the address request. Everything else is a file of
// the content host. One object answers every request; it does not know about sockets.
#include "content.h"
#include "request.h"
#include "store.h"

#include <QHostAddress>
#include <functional>

namespace service {

struct ServiceOptions {
    // A user is listed by /lookup.asp until this long after his last log-in or refresh.
    qint64 presenceSeconds = 3 * 60 * 60;
    // The fixed request number the clients send with every translation ("doit").
    QByteArray translateCode = "417";
    // Seconds since the epoch; tests move it.
    std::function<qint64()> now;
    // What /IPrequest.asp tells a caller on this machine's loopback (empty: the loopback
    // address itself). A suite run on one machine reaches the service over loopback, yet
    // needs the machine's own network address to be reachable by others.
    QString loopbackCallerAddress;
};

class Service {
public:
    Service(Store& store, ContentHost content, ServiceOptions options);

    // peer: the caller's network address. linkHost: "host:port" the caller reached us by.
    Reply handle(const RequestHead& request, const QHostAddress& peer, const QByteArray& linkHost);

    // The address as the service writes it: IPv4 callers as dotted quads, never "::ffff:".
    static QString addressText(const QHostAddress& address);

private:
    Reply login(const Query& q, const QString& peer);
    Reply registerAccount(const Query& q);
    Reply modify(const Query& q);
    Reply lookup(const Query& q, const QString& peer);
    Reply refresh(const Query& q, const QString& peer);
    Reply noteIn(const Query& q, const QString& peer);
    Reply getNotes(const Query& q);
    Reply translate(const Query& q);
    Reply addressRequest(const QHostAddress& peerAddress);

    // The account named, when the scrambled password matches; sets word to the reply for a
    // refusal ("nil" or "disabled").
    std::optional<Account> authenticate(const QByteArray& name, const QByteArray& scrambled,
                                        QByteArray* word);
    bool isPresent(const Presence& p) const;
    qint64 now() const;

    Store& m_store;
    ContentHost m_content;
    ServiceOptions m_options;
};

// The user-name rule of the sign-up wizard and the sign-on window, plus the bytes the suite's
// lines use as markers.
bool IsValidUserName(const QString& name);

} // namespace service

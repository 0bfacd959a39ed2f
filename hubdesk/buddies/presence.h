#pragma once
// Presence with the service: the look-up of where the buddies are (/lookup.asp into
// buddies.txt), its reply, and the periodic refresh that reports the user's own address
// (/refresh.asp into refresh.htm). The connects that follow a look-up are PeerLink's.
#include "workerjob.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace hubdesk {

class BuddyModel;

inline constexpr const char* LookupReplyFile = "buddies.txt";
inline constexpr const char* RefreshReplyFile = "refresh.htm";
// Separates a reply line's name from its address.
inline constexpr char LookupSeparator = char(0xB6);

// The look-up's query: "buddy=" + buddyName (at most 255 characters) when a buddy is named,
// whatever his state; otherwise "buddy=" + the name of every buddy that is not a group, not
// connecting, not online, not blocked and has no fixed address, joined with "&".
QString LookupQuery(const BuddyModel& model, const QString& buddyName);
// "http://" + host + "/lookup.asp?" + query, trimmed; empty when the query is.
QString LookupAddress(const QString& ilsServer, const QString& query);

// One buddy line of the reply: the name before the first 0xB6, the address after it, trimmed,
// at most 255 characters.
struct LookedUpBuddy {
    QString name;
    QString address;
    bool operator==(const LookedUpBuddy&) const = default;
};
// Every line that holds 0xB6, in order; a reply of one line counts like any other.
QList<LookedUpBuddy> ParseLookupReply(const QByteArray& reply);

// Runs a call on the user-interface thread while the calling job waits; false when it did not
// run (the job's session or window has ended). A job passes its own Synchronize.
using Synchronizer = std::function<bool(const std::function<void()>& call)>;

// LookupBuddies, on a worker job's thread (the log-in job's): the query is built from the buddy
// list on the user-interface thread through synchronize, then fetched into buddies.txt of the
// program folder. Nothing is sent when the list or the query is empty, or when there is no
// main window (no PeerLink). True when the service's answer was written.
bool LookupBuddies(const QString& buddyName, const Synchronizer& synchronize,
                   const std::atomic<bool>* stop = nullptr);

// "http://" + host + "/refresh.asp?Login=" + login + "&IPAddress=" + address + "&publickey=" +
// key, each value trimmed.
QString RefreshAddress(const QString& ilsServer, const QString& loginName, const QString& localAddress,
                       const QString& publicKey);

// The presence refresh: one request, its reply written to refresh.htm and not read. The values
// are copied from the session when the job is created.
class TRefreshILS : public platform::WorkerJob {
    Q_OBJECT
public:
    QString Url;
    QString ReplyFile;
    // Whether the service's answer was written; final once the job has ended.
    bool Answered = false;

protected:
    void Execute() override;
};

// Starts one TRefreshILS that frees itself when done; it belongs to the current session.
TRefreshILS* StartPresenceRefresh();

// The forms the log-in's end handler, the heartbeat and the connection-down call; each does
// nothing without a PeerLink.
void ConnectDirectBuddies();
void ConnectLookedUpBuddies();
void KeepAliveTick();
void SetBuddiesOffline();
bool IsPeerConnected(const QString& name);

} // namespace hubdesk

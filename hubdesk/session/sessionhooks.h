#pragma once
// What the connection and the log-in cause in the parts of hubdesk above the session. The
// session includes none of them: the composition root (app/) fills these in. Each may be empty:
// that step then does nothing.
#include <QString>

#include <atomic>
#include <functional>

namespace hubdesk {

struct SessionEventHooks {
    // The connection came up while logged out: the next quick tip (the empty key shows even
    // the last one again).
    std::function<void(const QString& key)> ShowQuickTip;
    // The connection went down: every buddy counts as offline.
    std::function<void()> SetBuddiesOffline;
    // A log-in succeeded on this connection, the first time: ads refresh, then the version check.
    std::function<void()> StartRemoteUpdate;
    // A log-in succeeded: the buddies with a direct address, then those the look-up found.
    std::function<void()> ConnectDirectBuddies;
    std::function<void()> ConnectLookedUpBuddies;
    // On the log-in job's thread: the buddies' addresses from the service (all buddies when the
    // name is empty), reaching the user-interface thread only through synchronize, which is
    // false when the call did not run. The job copies it when it is created.
    std::function<void(const QString& buddyName,
                       const std::function<bool(const std::function<void()>& call)>& synchronize,
                       const std::atomic<bool>* stop)>
        LookupBuddies;
    // Another start handed over an "orvik:" command or an existing file.
    std::function<void(const QString& url)> RunCommandUrl;
    std::function<void(const QString& path)> HandOverFile;
};

SessionEventHooks& SessionHooks();

} // namespace hubdesk

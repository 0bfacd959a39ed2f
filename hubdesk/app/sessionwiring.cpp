/*
 * Fills the shared SessionEventHooks object with lambdas that pass each session request straight
 * on to the alerts, buddies, plug-ins and services code.
 */
#include "sessionwiring.h"

#include "alerts/alerts.h"
#include "buddies/presence.h"
#include "plugins/urlcommands.h"
#include "services/remoteupdate.h"
#include "services/skinpackages.h"
#include "session/sessionhooks.h"

namespace hubdesk {

void WireSessionHooks()
{
    // Must stay a reference: assignments to a copy would be lost on return.
    SessionEventHooks& hooks = SessionHooks();
    hooks.ShowQuickTip = [](const QString& key) { ShowQuickTip(key); };
    hooks.SetBuddiesOffline = [] { SetBuddiesOffline(); };
    hooks.StartRemoteUpdate = [] { StartRemoteUpdate(); };
    hooks.ConnectDirectBuddies = [] { ConnectDirectBuddies(); };
    hooks.ConnectLookedUpBuddies = [] { ConnectLookedUpBuddies(); };
    // The stop flag goes on as a pointer, so a change the caller makes during the lookup can still
    // be seen.
    hooks.LookupBuddies = [](const QString& buddyName, const Synchronizer& synchronize,
                             const std::atomic<bool>* stop) {
        LookupBuddies(buddyName, synchronize, stop);
    };
    hooks.RunCommandUrl = [](const QString& url) { RunCommandUrl(url); };
    // Skin packages handed over install as the downloaded ones do, with or without the main window.
    hooks.HandOverFile = [](const QString& path) {
        HandOverFile(path, [](const QString& package) { return InstallSkin(package); });
    };
}

} // namespace hubdesk

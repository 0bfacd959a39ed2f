#pragma once
// What the mail check, the check button and the portal menu call in other parts of hubdesk.
// Each may be empty: that step then does nothing. The main window's wiring fills them.
#include <QString>

#include <functional>

namespace hubdesk {

struct MailServiceHooks {
    // The mail alert listing headers.inf (runs on the user-interface thread).
    std::function<void()> ShowMailAlert;
    // Fetches the stored eNotes; the check button calls it before the manual mail check.
    std::function<void()> FetchENotes;
    // The search with the named engine; the portal menu passes an entry's href with "portal".
    std::function<void(const QString& query, const QString& engine)> RunSearch;
};

MailServiceHooks& MailHooks();

} // namespace hubdesk

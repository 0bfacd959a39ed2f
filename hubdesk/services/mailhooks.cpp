/*
 * Holds the single hooks object that wiring and callers share.
 */
#include "mailhooks.h"

namespace hubdesk {

MailServiceHooks& MailHooks()
{
    static MailServiceHooks hooks;
    return hooks;
}

} // namespace hubdesk

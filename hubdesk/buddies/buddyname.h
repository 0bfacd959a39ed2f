#pragma once
// Which names may become file names. A buddy's name names his contact file (and, in other
// parts of the client, folders and note files), so a name that arrives from another machine
// must never reach outside the user's folder.
#include <QString>

namespace hubdesk {

// The user-name rule of the sign-on window, plus the comma that the peer line and group
// member lists use as a separator: not blank, no blank or control character, none of
// \ / : * ? " ' < > | = , and not made of dots only.
bool IsValidUserName(const QString& name);

// The least every name must pass before it is joined to a folder: not empty, no path
// separator or control character, not made of dots only. Names of contact files already on
// disk pass it; they may hold characters the user-name rule refuses.
bool IsSafeFileName(const QString& name);

} // namespace hubdesk

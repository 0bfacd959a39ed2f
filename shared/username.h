#pragma once
// Which names may become user names and file names. A user name names a folder under
// "my friends" and a field of the peer line; a buddy's name names his contact file. A name from
// another machine or another program must never reach outside the user's folder.
#include <QString>

namespace orvik {

// The user-name rule of the sign-on window, plus the comma that the peer line and group
// member lists use as a separator: not blank, no blank or control character, none of
// \ / : * ? " ' < > | = , and not made of dots only.
bool IsValidUserName(const QString& name);

// The least every name must pass before it is joined to a folder: not empty, no path
// separator or control character, not made of dots only. Names of contact files already on
// disk pass it; they may hold characters the user-name rule refuses.
bool IsSafeFileName(const QString& name);

// Why a (trimmed) user name cannot sign on: the text of the sign-on window's error box, or
// empty when it can. An empty name is not refused here (the callers ask for one first).
QString UserNameError(const QString& name);

} // namespace orvik

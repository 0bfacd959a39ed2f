#pragma once
// The machine's registered owner: the full name of the account running the program, from the
// user database (the comment field up to its first comma, where the database keeps the name).
#include <QByteArray>
#include <QString>
#include <functional>

namespace platform {

// The owner's full name, or empty text when the database has none.
QString RegisteredOwner();

// The name part of a user-database comment field: the text before the first comma, in the
// system's character set.
QString OwnerFromComment(const QByteArray& comment);

// The seam: while a source is installed RegisteredOwner asks it instead of the database.
// Returns the previous source, so a nested installer can put it back.
using OwnerSource = std::function<QString()>;
OwnerSource SetOwnerSource(OwnerSource source);

} // namespace platform

#pragma once
// Local user profiles: the folders under "my friends" of the Windows folder.
#include "username.h"

#include <QString>
#include <QStringList>

namespace hubdesk {

// The folder "my friends" of the Windows folder, without a trailing separator.
QString FriendsFolder();
// <my friends>/<name>/user.dat
QString UserDatPath(const QString& name);

// The names the sign-on list offers, in the order the file system gives them: entries without
// a dot, never "messages", at most ten.
QStringList ListProfiles();

// Why a (trimmed) user name cannot sign on (shared/username.h).
using orvik::UserNameError;

// Deletes every file of a folder tree; folders stay. Entries beginning with "." are not
// entered, and a symbolic link is removed as a link, never followed, so nothing outside the
// tree is touched.
void DeleteFolderTree(const QString& path);
// Deletes the profile's files, then removes its known folders and the profile folder, each
// only when it is empty.
void DeleteProfile(const QString& name);

} // namespace hubdesk

#pragma once
// Where the suite keeps its files, and the path rules every program follows.
#include <QString>
#include <QStringList>

namespace orvik {

// The Windows folder: $ORVIK_WINDOWS_DIR, else a per-user data folder. No trailing separator.
QString GetWindowsFolder();
// The running program's folder, with a trailing separator.
QString GetExeDir();
// Tests point the program folder elsewhere; an empty path ends the override.
void SetExeDirOverride(const QString& dir);

// <Windows folder>/my friends/<user>/ with a trailing separator; an existing folder whose name
// differs only in case is that user's folder.
QString UserFolder(const QString& user);

// Joins path pieces with the native separator, without doubling separators.
QString JoinPath(const QString& first, const QString& second);
template <typename... Rest>
QString JoinPath(const QString& first, const QString& second, const Rest&... rest)
{
    return JoinPath(JoinPath(first, second), rest...);
}

// A path as written in a settings file ("a\b") in this platform's form ("a/b").
QString FromWindowsPath(const QString& path);

// Makes every missing folder of the path, one level at a time; a failure is ignored.
void ForceFolders(const QString& path);

// The existing file or folder whose path matches ignoring case (each component is looked
// up in its folder), or the path itself when there is none. An exact match wins.
QString FindIgnoringCase(const QString& path);

} // namespace orvik

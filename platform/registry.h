#pragma once
// The registry, kept in one per-user file in the Windows folder: <Windows folder>/registry.ini.
//
// Format (an ini file read with the Windows profile rules, names compared without case):
//   one section per key, named by its root and path with "\" separators:
//     [HKEY_CURRENT_USER\Software\Clients\Mail]
//     [HKEY_LOCAL_MACHINE\Software\Clients\Mail\Orvik Mail]
//   one line per value: name=value; the key's default value is written "@=value".
//   Values are text on one line in code page 1252, like every file of the suite. The reader
//   trims blanks and takes off one pair of surrounding double quotes, so writing every value
//   quoted is always safe: name="value" (WriteRegistryString does so). Inside, nothing is
//   escaped: @=""/opt/orvik/mail" "%1"" reads as "/opt/orvik/mail" "%1".
//   A key exists when its section exists (it may be empty) or when a key below it does;
//   subkeys are the keys one level below it. Root and path are matched without case.
// From a shell script:
//   printf '[HKEY_LOCAL_MACHINE\\Software\\Clients\\Mail\\Orvik Mail]\r\n@="%s"\r\n' "$desc" >> "$F"
//   (F="$WINDOWS_DIR/registry.ini")
#include <QString>
#include <QStringList>

namespace platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

// The text of a value, or empty text when the file, key or value is missing. An empty value
// name reads the key's default value.
QString ReadRegistryString(RegistryRoot root, const QString& path, const QString& valueName);
// The names of a key's direct subkeys, in file order, without duplicates.
QStringList RegistrySubkeys(RegistryRoot root, const QString& path);
bool RegistryKeyExists(RegistryRoot root, const QString& path);
// Creates the key (its parents need no sections of their own) and writes the value. A value
// with a line break cannot be stored and is refused.
bool WriteRegistryString(RegistryRoot root, const QString& path, const QString& valueName,
                         const QString& value);

// The file in use and the section name of a key, for tests and the installer.
QString RegistryFilePath();
QString RegistrySectionName(RegistryRoot root, const QString& path);

} // namespace platform

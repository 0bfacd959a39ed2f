#pragma once
// Starting the mail program or address book that the registry names under
// HKEY_LOCAL_MACHINE SOFTWARE\Clients, through its registered shell command.
#include <QString>

namespace hubdesk {

// The program and arguments of a registered command, with the first "%1" of the arguments
// replaced by parameter (without "%1" the parameter is not used).
struct ClientCommand {
    QString Program;
    QString Arguments;
    bool operator==(const ClientCommand&) const = default;
};
ClientCommand ParseClientCommand(const QString& registered, const QString& parameter);

// Reads the value under HKEY_LOCAL_MACHINE + path and starts it; a missing key or an empty
// value starts nothing, and failures are not reported.
void RunClientCommand(const QString& path, const QString& valueName, const QString& parameter);

} // namespace hubdesk

#include "clientcommand.h"

#include "session/sessionstate.h"

#include "registry.h"

namespace hubdesk {

ClientCommand ParseClientCommand(const QString& registered, const QString& parameter)
{
    QString text = registered;
    const bool quoted = text.startsWith(u'"');
    if (quoted)
        text.remove(0, 1);
    // A quoted program ends at its closing quote; an unquoted one at the first blank, so a
    // quoted argument after it (prog /s "%1") is not taken for part of the program.
    qsizetype end = quoted ? text.indexOf(u'"') : -1;
    if (end < 0)
        end = text.indexOf(u' ');
    ClientCommand command;
    command.Program = end < 0 ? text : text.left(end);
    command.Arguments = end < 0 ? QString() : text.mid(end + 1).trimmed();
    const qsizetype placeholder = command.Arguments.indexOf(QLatin1String("%1"));
    if (placeholder >= 0)
        command.Arguments.replace(placeholder, 2, parameter);
    if (command.Program.startsWith(QLatin1String("%SystemDrive%"), Qt::CaseInsensitive))
        command.Program.replace(0, 13, QStringLiteral("C:"));
    return command;
}

void RunClientCommand(const QString& path, const QString& valueName, const QString& parameter)
{
    const QString registered =
        platform::ReadRegistryString(platform::RegistryRoot::LocalMachine, path, valueName);
    if (registered.isEmpty())
        return;
    const ClientCommand command = ParseClientCommand(registered, parameter);
    if (command.Program.isEmpty())
        return;
    // Quoted, so a program path with blanks stays one program.
    QString line = u'"' + command.Program + u'"';
    if (!command.Arguments.isEmpty())
        line += u' ' + command.Arguments;
    RunProgram(line);
}

} // namespace hubdesk

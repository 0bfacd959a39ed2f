#pragma once
// Starting other programs from a Windows-style command line.
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

struct CommandLine {
    QString program;
    QStringList arguments;
    bool operator==(const CommandLine&) const = default;
};

// Splits as Windows does: the program part ends at the first blank outside quotes and its
// quotes are simply removed (backslashes are literal there); each argument follows the C run
// time's rules: blanks separate outside quotes, 2n backslashes before a quote give n and the
// quote toggles quoting, 2n+1 give n and a literal quote, "" inside quotes gives one quote.
CommandLine SplitCommandLine(const QString& commandLine);

// The inverse of SplitCommandLine for one argument: enclosed in double quotes, with every
// backslash run before a quote (or before the closing one) doubled and the quote escaped, so
// the argument splits back exactly as it was, whatever it holds.
QString QuoteArgument(const QString& argument);
// A whole command line that SplitCommandLine turns back into exactly program and arguments.
// The program part has no escapes: a program path holding a double quote cannot be written,
// and the result is then empty (it starts nothing).
QString BuildCommandLine(const QString& program, const QStringList& arguments);

// Splits the command line and starts the program detached. A program named "x.exe" (any case)
// is our executable "x"; a bare name is looked for in the running program's folder first.
// Returns false when nothing was started; callers may ignore it.
bool RunProgram(const QString& commandLine);
// The same without the splitting.
bool StartProgram(const QString& program, const QStringList& arguments);

// The path that StartProgram would start for a program name: ".exe" dropped, a name without a
// folder resolved in the running program's folder when it is there.
QString ResolveProgram(const QString& program);

// The seam: while a starter is installed it is called in place of really starting anything;
// it receives the resolved program and answers whether the start succeeded.
using ProgramStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
ProgramStarter SetProgramStarter(ProgramStarter starter);

} // namespace platform

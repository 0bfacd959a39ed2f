/*
 * Splits, quotes and resolves command lines, then starts the program or hands it to an installed
 * starter. RunProgram feeds the result of SplitCommandLine to StartProgram, which resolves the
 * name before it does anything else. The starter is the one piece of shared state; it stays in
 * force until SetProgramStarter replaces it.
 */
#include "programrunner.h"

#include "folders.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace platform {

namespace {
ProgramStarter& starter()
{
    // Built on first use, so it is ready even for a call made during static initialisation.
    static ProgramStarter s;
    return s;
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }
} // namespace

CommandLine SplitCommandLine(const QString& commandLine)
{
    CommandLine result;
    const QString& s = commandLine;
    const qsizetype n = s.size();
    qsizetype i = 0;

    // The program part: quotes toggle and are dropped, backslashes are plain characters.
    while (i < n && isBlank(s[i]))
        ++i;
    bool inQuote = false;
    // Quotes may open and close in the middle of the program part: "C:\My Apps"\x.exe gives C:\My
    // Apps\x.exe.
    while (i < n && (inQuote || !isBlank(s[i]))) {
        if (s[i] == u'"')
            inQuote = !inQuote;
        else
            result.program += s[i];
        ++i;
    }

    // The arguments, by the C run time's rules.
    for (;;) {
        while (i < n && isBlank(s[i]))
            ++i;
        if (i >= n)
            break;
        QString arg;
        inQuote = false;
        for (;;) {
            qsizetype slashes = 0;
            while (i < n && s[i] == u'\\') {
                ++slashes;
                ++i;
            }
            bool copy = true;
            if (i < n && s[i] == u'"') {
                // An even run leaves the quote as a delimiter, an odd one makes it literal. Two
                // backslashes and a quote give one backslash and toggle quoting; three give one
                // backslash and a quote character.
                if (slashes % 2 == 0) {
                    if (inQuote && i + 1 < n && s[i + 1] == u'"')
                        ++i; // "" inside quotes: one literal quote, still quoted
                    else {
                        copy = false;
                        inQuote = !inQuote;
                    }
                }
                slashes /= 2;
            }
            arg += QString(slashes, u'\\');
            // Checked after the backslashes are added, so a run at the very end of the input is
            // kept. An unclosed quote simply ends with the input.
            if (i >= n || (!inQuote && isBlank(s[i])))
                break;
            if (copy)
                arg += s[i];
            ++i;
        }
        // Appended even when empty, so a bare "" counts as an argument.
        result.arguments << arg;
    }
    return result;
}

QString QuoteArgument(const QString& argument)
{
    QString quoted(1, u'"');
    qsizetype slashes = 0;
    for (const QChar c : argument) {
        if (c == u'\\') {
            ++slashes;
            continue;
        }
        if (c == u'"') {
            // n backslashes before a literal quote are written as 2n+1.
            quoted += QString(2 * slashes + 1, u'\\');
            quoted += u'"';
        } else {
            // Backslashes not followed by a quote are written unchanged; only the run's end tells
            // which rule applies, hence the delayed output.
            quoted += QString(slashes, u'\\');
            quoted += c;
        }
        slashes = 0;
    }
    // Before the closing quote, 2n backslashes give n.
    quoted += QString(2 * slashes, u'\\');
    quoted += u'"';
    return quoted;
}

QString BuildCommandLine(const QString& program, const QStringList& arguments)
{
    if (program.contains(u'"'))
        return {};
    QString line = u'"' + program + u'"';
    for (const QString& argument : arguments)
        line += u' ' + QuoteArgument(argument);
    return line;
}

QString ResolveProgram(const QString& program)
{
    if (program.isEmpty())
        return {};
    QString path = program.contains(u'\\') ? orvik::FromWindowsPath(program) : program;
    // Dropped before the lookup, so "Mail.EXE" is searched for as "Mail".
    if (path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        path.chop(4);
    if (!path.contains(u'/')) {
        // As Windows looks in the program's own folder first.
        const QString local = orvik::FindIgnoringCase(orvik::GetExeDir() + path);
        if (QFileInfo(local).isFile())
            return local;
        const QString onPath = QStandardPaths::findExecutable(path);
        // A bare name found nowhere comes back unchanged, so an installed starter still receives
        // it.
        return onPath.isEmpty() ? path : onPath;
    }
    return orvik::FindIgnoringCase(path);
}

bool StartProgram(const QString& program, const QStringList& arguments)
{
    const QString resolved = ResolveProgram(program);
    if (resolved.isEmpty())
        return false;
    // Asked before the file checks, so a starter is also called for programs that do not exist on
    // disk.
    if (starter())
        return starter()(resolved, arguments);
    const QFileInfo info(resolved);
    if (!info.isFile() || !info.isExecutable())
        return false;
    // True means the process was started; its exit code is never seen here.
    return QProcess::startDetached(info.absoluteFilePath(), arguments);
}

bool RunProgram(const QString& commandLine)
{
    const CommandLine split = SplitCommandLine(commandLine);
    return StartProgram(split.program, split.arguments);
}

ProgramStarter SetProgramStarter(ProgramStarter s)
{
    // A moved-from std::function has an unspecified state, so the next line must assign it.
    // Passing the returned starter back restores the earlier behaviour, and an empty one restores
    // real starts.
    ProgramStarter previous = std::move(starter());
    starter() = std::move(s);
    return previous;
}

} // namespace platform

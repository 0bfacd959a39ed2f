/*
 * Checks how a Windows command line is taken apart, put together and started. The first two tests
 * work on text alone: a table fixes the split, and quoting is then checked as its inverse, so an
 * error in the split can show up in both. The last two tests go through RunProgram and
 * StartProgram with a program folder from SuiteDirs. One has a ProgramRecorder note the starts and
 * set their result, while the other runs a real script and waits for the file it writes.
 */
#include "programrunner.h"

#include "printers.h"
#include "recorders.h"
#include "suitedirs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

using namespace platform;

namespace {
// One row of the split table: the raw line, then the program and arguments expected from it.
struct SplitCase {
    const char* commandLine;
    const char* program;
    QStringList arguments;
};
} // namespace

// Windows splits the program part by its own rule and the rest by the C run time's rules.
TEST(ProgramRunner, SplitsAsWindowsDoes)
{
    // Before a quote, each pair of backslashes gives one, and an odd one left over makes the quote
    // literal. So three backslashes and a quote give \" as text, while four give two backslashes
    // and the quote opens a quoted part. Two quotes inside a quoted part give one literal quote
    // and the part goes on, which is why a"b"" c d is a single argument.
    const SplitCase cases[] = {
        {R"(prog.exe)", "prog.exe", {}},
        {R"(  prog.exe   a   b  )", "prog.exe", {"a", "b"}},
        {"prog.exe\ta\tb", "prog.exe", {"a", "b"}},
        {R"("C:\Program Files\Orvik\mail.exe" /config)", R"(C:\Program Files\Orvik\mail.exe)", {"/config"}},
        {R"(C:\orvik\hubdesk.exe orvik:go)", R"(C:\orvik\hubdesk.exe)", {"orvik:go"}},
        // The program part: quotes toggle, backslashes stay, even before a quote.
        {R"("C:\dir\"x.exe a)", R"(C:\dir\x.exe)", {"a"}},
        {R"(pro"gram fi"les.exe a)", "program files.exe", {"a"}},
        {R"("C:\a b\c.exe""d" e)", R"(C:\a b\c.exed)", {"e"}},
        // Arguments, with the examples Microsoft documents.
        {R"(p "abc" d e)", "p", {"abc", "d", "e"}},
        {R"(p a\\b d"e f"g h)", "p", {R"(a\\b)", "de fg", "h"}},
        {R"(p a\\\"b c d)", "p", {R"(a\"b)", "c", "d"}},
        {R"(p a\\\\"b c" d e)", "p", {R"(a\\b c)", "d", "e"}},
        {R"(p a"b"" c d)", "p", {R"(ab" c d)"}},
        // Backslashes count only before a quote.
        {R"(p C:\dir\ "C:\a dir\\" x)", "p", {R"(C:\dir\)", R"(C:\a dir\)", "x"}},
        {R"(p \" \\" x)", "p", {R"(")", R"(\ x)"}},
        {R"(p "x\\\" y")", "p", {R"(x\" y)"}},
        // Empty arguments and quotes in quotes.
        {R"(p "" "")", "p", {"", ""}},
        {R"(p """")", "p", {R"(")"}},
        {R"(p "a""b" c)", "p", {R"(a"b)", "c"}},
        {R"(p "unterminated arg)", "p", {"unterminated arg"}},
        {R"(p "C:\orvik\plugins\chess\chess.exe" "/host 127.0.0.1")", "p",
         {R"(C:\orvik\plugins\chess\chess.exe)", "/host 127.0.0.1"}},
        {"", "", {}},
        {"   ", "", {}},
    };
    for (const SplitCase& c : cases) {
        const CommandLine split = SplitCommandLine(QString::fromUtf8(c.commandLine));
        EXPECT_EQ(split.program, QString::fromUtf8(c.program)) << c.commandLine;
        EXPECT_EQ(split.arguments, c.arguments) << c.commandLine;
    }
}

// Whatever an argument holds, its quoted form splits back into exactly that argument, and a
// whole built line into its program and arguments.
TEST(ProgramRunner, QuotingIsTheInverseOfTheSplit)
{
    const QStringList arguments = {
        "", "plain", "two words", R"(a"b)", R"(")", R"("")", R"(\)", R"(C:\dir\)", R"(C:\a dir\)",
        R"(x\"y)", R"(x\\"y)", R"(/File:/tmp/a "quoted" name.dat)", R"(/ tail\\)", "\t tab", R"(a""b)",
        R"(\"\)", R"(/ext /s /menu /buddy:bob)",
    };
    for (const QString& argument : arguments) {
        // The "p " in front is needed because the first word follows the program rule, in which a
        // backslash escapes nothing.
        const CommandLine split = SplitCommandLine("p " + QuoteArgument(argument));
        EXPECT_EQ(split.program, "p");
        // Comparing with a list of one also catches an empty argument that vanishes and one that
        // falls apart into two.
        EXPECT_EQ(split.arguments, QStringList{argument}) << argument.toStdString();
    }
    // The blank in the folder name makes the program part need quotes as well.
    const QString program = "/opt/my plugins/probe";
    const CommandLine whole = SplitCommandLine(BuildCommandLine(program, arguments));
    EXPECT_EQ(whole.program, program);
    EXPECT_EQ(whole.arguments, arguments);
    // A program path with a double quote cannot be written: nothing to start.
    EXPECT_EQ(BuildCommandLine(R"(/opt/a"b/probe)", {"x"}), QString());
}

// The .exe ending is dropped and the name matched without regard to case, with or without the
// folder in front, while the arguments keep their case. A name with no file in the program folder,
// such as sh, is looked up on the PATH.
TEST(ProgramRunner, ExeNamesMapToOurProgramsInTheProgramFolder)
{
    SuiteDirs dirs;
    dirs.writeProgramFile("mail", "#!/bin/sh\n");
    dirs.writeProgramFile("joinwiz", "#!/bin/sh\n");
    ProgramRecorder recorder;
    EXPECT_TRUE(RunProgram(QStringLiteral("mail.exe /config")));
    // The folder text is joined to the name with nothing between, so it has to end in a slash.
    EXPECT_TRUE(RunProgram(QStringLiteral("\"%1MAIL.EXE\" /CONFIG").arg(dirs.programDir())));
    EXPECT_TRUE(StartProgram(QStringLiteral("JoinWiz.exe"), {QStringLiteral("a b")}));
    EXPECT_TRUE(RunProgram(QStringLiteral("sh -c \"exit 0\"")));
    EXPECT_EQ(recorder.starts(),
              (QList<ProgramRecorder::Start>{{dirs.programDir() + "mail", {"/config"}},
                                             {dirs.programDir() + "mail", {"/CONFIG"}},
                                             {dirs.programDir() + "joinwiz", {"a b"}},
                                             {QStandardPaths::findExecutable("sh"), {"-c", "exit 0"}}}));
    // A start that fails is still recorded, so the count below is the four starts above plus this
    // one; the empty command line adds none.
    recorder.setResult(false);
    EXPECT_FALSE(RunProgram(QStringLiteral("mail.exe")));
    EXPECT_FALSE(RunProgram(QString())); // nothing to start: nothing recorded
    EXPECT_EQ(recorder.starts().size(), 5);
}

TEST(ProgramRunner, StartsDetachedAndReportsFailure)
{
    SuiteDirs dirs;
    const QString out = dirs.programFile("args.txt");
    // The script writes to a temporary name and then renames it, so the file waited for below is
    // complete as soon as it exists. Only the %1 marks are filled in; printf's %s stays.
    dirs.writeProgramFile("writer", QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"%1.tmp\"\n"
                                                   "mv \"%1.tmp\" \"%1\"\n")
                                        .arg(out)
                                        .toUtf8());
    // The execute permission is set here for this script only; the file "plain" goes without it to
    // give a start that fails.
    QFile::setPermissions(dirs.programFile("writer"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dirs.writeProgramFile("plain", "not a program");

    EXPECT_TRUE(RunProgram(QStringLiteral("writer.exe \"two words\" \\\"q\\\" last")));
    QElapsedTimer t;
    t.start();
    // The start returns before the script has finished, so the file is polled for, at most five
    // seconds. On a time-out the comparison below fails.
    while (!QFile::exists(out) && t.elapsed() < 5000)
        QThread::msleep(5);
    EXPECT_EQ(SuiteDirs::readFile(out), "[two words][\"q\"][last]");

    EXPECT_FALSE(RunProgram(QStringLiteral("missing.exe /x")));
    EXPECT_FALSE(RunProgram(QStringLiteral("plain.exe"))); // not executable
    EXPECT_FALSE(StartProgram(dirs.programDir(), {})); // a folder
}

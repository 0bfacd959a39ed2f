// The registered commands of the mail program and the address book, as the buttons run them.
#include "mainwindow/clientcommand.h"

#include "printers.h"
#include "recorders.h"
#include "registry.h"
#include "suitedirs.h"

#include <gtest/gtest.h>

using namespace hubdesk;

TEST(ClientCommand, TheRegisteredCommandIsSplitAndGivenItsParameter)
{
    const struct {
        QString registered;
        QString parameter;
        ClientCommand expected;
    } cases[] = {
        // A program path followed by a switch and "%1".
        {"/opt/book/cardbox /s %1", "/default", {"/opt/book/cardbox", "/s /default"}},
        // No blank and no quote: the whole text is the program.
        {"/opt/mail/mail", "/default", {"/opt/mail/mail", ""}},
        // A quoted path with blanks is taken up to its closing quote.
        {"\"/opt/my mail/mail\" \"%1\"", "/default", {"/opt/my mail/mail", "\"/default\""}},
        // Without "%1" the parameter is not used; only the first "%1" is replaced.
        {"\"/opt/mail\" -x", "/default", {"/opt/mail", "-x"}},
        {"/opt/mail %1 %1", "p", {"/opt/mail", "p %1"}},
        // No parameter: "%1" goes away.
        {"/opt/mail %1", "", {"/opt/mail", ""}},
        // An unquoted program with a quoted argument ends at its blank.
        {"/opt/mail /s \"%1\"", "/default", {"/opt/mail", "/s \"/default\""}},
        {"%SystemDrive%\\mail.exe", "", {"C:\\mail.exe", ""}},
    };
    for (const auto& c : cases) {
        const ClientCommand command = ParseClientCommand(c.registered, c.parameter);
        EXPECT_EQ(command.Program, c.expected.Program) << c.registered.toStdString();
        EXPECT_EQ(command.Arguments, c.expected.Arguments) << c.registered.toStdString();
    }
}

TEST(ClientCommand, RunsWhatTheRegistryNamesAndNothingElse)
{
    SuiteDirs dirs;
    platform::ProgramRecorder programs;
    const QString key = "\\SOFTWARE\\Clients\\Contacts\\Orvik Address Book\\shell\\open\\command";
    ASSERT_TRUE(platform::WriteRegistryString(platform::RegistryRoot::LocalMachine, key, "",
                                              "\"/opt/orvik suite/cardbox\" /x \"%1\""));

    RunClientCommand(key, "", "/default");
    ASSERT_EQ(programs.starts().size(), 1);
    EXPECT_EQ(programs.starts().at(0).program, "/opt/orvik suite/cardbox");
    EXPECT_EQ(programs.starts().at(0).arguments, QStringList({"/x", "/default"}));

    // A missing key or value, or one from the other root, starts nothing.
    RunClientCommand("\\SOFTWARE\\Clients\\Contacts\\Other\\shell\\open\\command", "", "/default");
    RunClientCommand(key, "missing", "/default");
    ASSERT_TRUE(platform::WriteRegistryString(platform::RegistryRoot::CurrentUser, "\\SOFTWARE\\Clients\\Mail\\x",
                                              "", "/opt/mail"));
    RunClientCommand("\\SOFTWARE\\Clients\\Mail\\x", "", "");
    EXPECT_EQ(programs.starts().size(), 1);
}

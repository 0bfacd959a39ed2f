/*
 * Checks the text file that stands in for the Windows registry, through the functions that read,
 * write and list it. The first test writes the file by hand in the installer's form and reads it
 * back; the second starts without a file and lets WriteRegistryString create it. Each test first
 * makes a SuiteDirs, because the registry file lies in its Windows folder. Missing values, keys
 * and files all read as empty text, so a caller can't tell them from a value that is empty.
 */
#include "registry.h"

#include "printers.h"
#include "suitedirs.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {
constexpr auto HKLM = RegistryRoot::LocalMachine;
constexpr auto HKCU = RegistryRoot::CurrentUser;
} // namespace

TEST(Registry, ReadsWhatTheInstallerWrites)
{
    SuiteDirs dirs;
    // As the install script writes it: printf lines, CR LF, quoted or not.
    dirs.writeWindowsFile("registry.ini",
                          "[HKEY_LOCAL_MACHINE\\Software\\Clients\\Mail\\Orvik Mail]\r\n"
                          "@=\"Orvik Mail\"\r\n"
                          "[HKEY_LOCAL_MACHINE\\Software\\Clients\\Mail\\Orvik Mail\\shell\\open\\command]\r\n"
                          "@=\"\"/opt/orvik/mail\" /config \"%1\"\"\r\n"
                          "[HKEY_LOCAL_MACHINE\\Software\\Clients\\Contacts\\Orvik Address Book\\shell\\open\\command]\r\n"
                          "@=/opt/orvik/cardbox\r\n"
                          "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]\r\n"
                          "Favorites=\"/home/u/Favorites\"\r\n"
                          "Desktop=  /home/u/Desktop  \r\n"
                          "Programs=\" /home/u/Programs \"\r\n");
    const QString folders = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
    EXPECT_EQ(ReadRegistryString(HKCU, folders, "Favorites"), "/home/u/Favorites");
    // Blanks around an unquoted value are dropped, while those inside quotes, as in the next
    // check, are kept. Value names match without regard to case.
    EXPECT_EQ(ReadRegistryString(HKCU, folders, "desktop"), "/home/u/Desktop");
    EXPECT_EQ(ReadRegistryString(HKCU, folders, "Programs"), " /home/u/Programs ");
    // Case does not count in the key either, nor does a backslash at its start or end.
    EXPECT_EQ(ReadRegistryString(HKCU, "\\" + folders.toUpper() + "\\", "FAVORITES"), "/home/u/Favorites");
    // Only the outermost pair of quotes is taken off, so the quotes round the program path and
    // round %1 survive.
    EXPECT_EQ(ReadRegistryString(HKLM, "\\SOFTWARE\\Clients\\Mail\\Orvik Mail\\shell\\open\\command", ""),
              "\"/opt/orvik/mail\" /config \"%1\"");
    // A null name means the key's default value, the @ line, just as "" does above.
    EXPECT_EQ(ReadRegistryString(HKLM, "Software\\Clients\\Mail\\Orvik Mail", {}), "Orvik Mail");
    EXPECT_EQ(ReadRegistryString(HKLM, "Software\\Clients\\Contacts\\Orvik Address Book\\shell\\open\\command", {}),
              "/opt/orvik/cardbox");

    // Anything missing is the empty text: value, key, the other root.
    EXPECT_EQ(ReadRegistryString(HKCU, folders, "Personal"), QString());
    EXPECT_EQ(ReadRegistryString(HKLM, "Software\\Clients\\Mail\\Other\\shell\\open\\command", {}), QString());
    EXPECT_EQ(ReadRegistryString(HKLM, folders, "Favorites"), QString());
    EXPECT_EQ(ReadRegistryString(HKCU, "Software\\Mirabilis\\ICQ\\DefaultPrefs", "UIN Dir"), QString());

    // Subkeys, with the keys that exist only because a key below them does.
    EXPECT_EQ(RegistrySubkeys(HKLM, "\\software\\clients\\mail"), QStringList{"Orvik Mail"});
    // Neither key is repeated for the several sections below it, and Contacts counts though it has
    // no section of its own. The order is that of the file.
    EXPECT_EQ(RegistrySubkeys(HKLM, "Software\\Clients"), (QStringList{"Mail", "Contacts"}));
    EXPECT_EQ(RegistrySubkeys(HKLM, "Software\\Clients\\Contacts\\Orvik Address Book"), QStringList{"shell"});
    EXPECT_EQ(RegistrySubkeys(HKCU, "Software\\Microsoft\\Internet Account Manager\\Accounts"), QStringList());
    EXPECT_EQ(RegistrySubkeys(HKCU, "Software\\Clients"), QStringList());
    EXPECT_TRUE(RegistryKeyExists(HKLM, "Software\\Clients\\Contacts"));
    // Keys match by whole names: "Client" is only the beginning of "Clients".
    EXPECT_FALSE(RegistryKeyExists(HKLM, "Software\\Client"));
}

TEST(Registry, WritesWhatItReadsBack)
{
    SuiteDirs dirs;
    EXPECT_EQ(ReadRegistryString(HKCU, "Software\\X", "v"), QString()); // no file at all
    EXPECT_TRUE(RegistrySubkeys(HKCU, "Software").isEmpty());

    const QString account = QStringLiteral("Software\\Microsoft\\Internet Account Manager\\Accounts\\");
    // Each value could be damaged on its way through the file: inner and outer quotes, blanks at
    // the ends, an equals sign, characters outside ASCII, and nothing at all.
    const QStringList values = {"pop.example.com", "\"quoted\" both \"ends\"", "  blanks  ", "caf\u00e9 = \u20ac",
                                "'single'", ""};
    for (int i = 0; i < values.size(); ++i)
        ASSERT_TRUE(WriteRegistryString(HKCU, account + QString::number(i), "POP3 Server", values[i]));
    // Key 0 gets a default value beside its named one, and then the named one is written again.
    // This shows that a second write replaces the first and leaves its neighbour alone.
    ASSERT_TRUE(WriteRegistryString(HKCU, account + "0", "", "default"));
    ASSERT_TRUE(WriteRegistryString(HKCU, account + "0", "POP3 Server", "again.example.com"));
    // Starts at 1 because the value under key 0 has just been replaced.
    for (int i = 1; i < values.size(); ++i)
        EXPECT_EQ(ReadRegistryString(HKCU, account + QString::number(i), "POP3 Server"), values[i]) << i;
    EXPECT_EQ(ReadRegistryString(HKCU, account + "0", "POP3 Server"), "again.example.com");
    EXPECT_EQ(ReadRegistryString(HKCU, account + "0", ""), "default");
    EXPECT_EQ(RegistrySubkeys(HKCU, account), (QStringList{"0", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(RegistryFilePath(), dirs.windowsFile("registry.ini"));

    // What the file cannot hold is refused, not half-written.
    EXPECT_FALSE(WriteRegistryString(HKCU, "Software\\X", "v", "two\r\nlines"));
    EXPECT_FALSE(WriteRegistryString(HKCU, "Software\\X", "a=b", "v"));
    // A refused write must not leave even an empty key behind.
    EXPECT_FALSE(RegistryKeyExists(HKCU, "Software\\X"));
}

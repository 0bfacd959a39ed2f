/*
 * Fixes the behaviour of IniFile down to the byte: what a read finds in loosely written text, and
 * what a write may change. Most tests put known bytes on disk, act through IniFile and compare the
 * whole file afterwards, so a stray change anywhere shows. Others cover batches, a second write
 * tied to the first, file permissions, refused names and number parsing. The last test runs two
 * writer processes against one file while this process reads it.
 */
#include "inifile.h"
#include "printers.h"
#include "suitedirs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvik;

namespace {

// Written by hand in Windows style: mixed-case and duplicate sections, blank lines, comments,
// a key before any section, duplicate keys, padding, quotes and no final line end.
const QByteArray kHandWritten =
    "stray=before any section\r\n"
    "; a comment\r\n"
    "[MAIN]\r\n"
    "Install = c:\\orvik \r\n"
    "userLoginName=ann\r\n"
    "userloginname=second\r\n"
    ";userEmail=commented@out\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "\r\n"
    "[Mail]\r\n"
    "1=1\r\n"
    "\r\n"
    "\r\n"
    "[main]\r\n"
    "Version=9.9\r\n"
    "[Last]\r\n"
    "tail=end";

// Each test gets its own instance, and so its own SuiteDirs. write and read go round IniFile, so
// the bytes compared have not passed through the parser under test.
class IniFileTest : public ::testing::Test {
protected:
    SuiteDirs dirs;
    QString path() const { return dirs.windowsFile("hubdesk.ini"); }
    void write(const QByteArray& content) const { SuiteDirs::writeFile(path(), content); }
    QByteArray read() const { return SuiteDirs::readFile(path()); }
};

} // namespace

TEST_F(IniFileTest, ReadsAHandWrittenFileAsTheProfileFunctionsDo)
{
    write(kHandWritten);
    IniFile ini("hubdesk.ini"); // a bare name is the Windows folder
    // Blanks around the key and around the value are dropped: the line "Install = c:\orvik " gives
    // c:\orvik.
    EXPECT_EQ(ini.readString("main", "INSTALL"), "c:\\orvik");
    EXPECT_EQ(ini.readString("Main", "UserLoginName"), "ann"); // first match wins
    // The only userEmail line begins with a semicolon, so it is a comment and the default comes
    // back.
    EXPECT_EQ(ini.readString("Main", "userEmail", "none"), "none");
    // Quotes are taken off after the trimming, which is how a value keeps blanks at its ends.
    EXPECT_EQ(ini.readString("Main", "Quoted"), "  spaced  ");
    // The stray line stands above the first header and belongs to no section, although [MAIN]
    // follows it.
    EXPECT_EQ(ini.readString("Main", "stray", "none"), "none");
    EXPECT_EQ(ini.readString("Main", "Version"), "9.9"); // a second [main] is the same section
    EXPECT_EQ(ini.readString("MAIL", "1"), "1");
    EXPECT_EQ(ini.readString("last", "tail"), "end");
    // The headers are listed as they stand, MAIN and main both, although lookups treat them as one
    // section.
    EXPECT_EQ(ini.readSections(), QStringList({"MAIN", "Mail", "main", "Last"}));
    // The keys of both main sections come in file order, and a repeated key is listed each time
    // even though readString uses the first one only.
    EXPECT_EQ(ini.readSection("main"),
              QStringList({"Install", "userLoginName", "userloginname", "Quoted", "Version"}));
    EXPECT_EQ(ini.readSectionValues("mail"), QStringList({"1=1"}));
    EXPECT_TRUE(ini.sectionExists("LAST"));
    EXPECT_FALSE(ini.valueExists("Main", "userEmail"));
}

TEST_F(IniFileTest, WritingOneKeyLeavesEveryOtherByte)
{
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        QByteArray expected;
    };
    // The expected files are made by editing the original text, so blank lines, comments, padding
    // and the second userloginname must all survive a write.
    QByteArray replaced = kHandWritten;
    replaced.replace("userLoginName=ann", "userLoginName=bob");
    QByteArray inserted = kHandWritten;
    // A new key goes after the last filled line of its section, ahead of the two blank lines that
    // part [Mail] from [main].
    inserted.replace("[Mail]\r\n1=1\r\n", "[Mail]\r\n1=1\r\nCheckInterval=10\r\n");
    // The original has no final line end, so one is added first; without it the new line would run
    // on as "tail=endnew=1".
    QByteArray tail = kHandWritten + "\r\nnew=1\r\n";
    // A section that is not found is added at the end in the caller's spelling, with no blank line
    // before it.
    QByteArray appended = kHandWritten + "\r\n[Online Mail.ann]\r\nuserName=a b\r\n";
    const Case cases[] = {
        {"main", "USERLOGINNAME", "bob", replaced},
        {"mail", "CheckInterval", "10", inserted},
        {"LAST", "new", "1", tail},
        {"Online Mail.ann", "userName", "a b", appended},
        {"Main", "Install", "c:\\orvik", kHandWritten}, // same value: nothing changes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        write(kHandWritten);
        IniFile ini(path());
        ASSERT_TRUE(ini.writeString(c.section, c.key, c.value));
        EXPECT_EQ(read(), c.expected);
        // The object that wrote must also see its own change, and for the last row the value that
        // was there already.
        EXPECT_EQ(ini.readString(c.section, c.key), c.value);
    }
}

TEST_F(IniFileTest, ABatchWritesEveryKeyInOneReplace)
{
    write(kHandWritten);
    IniFile ini(path());
    // The entries apply in order, each on the result of those before it. The third creates [Online
    // Mail.ann]; the fifth names it in other case and must land in it, not start another section.
    // The fourth holds the value already there and changes nothing.
    ASSERT_TRUE(ini.writeEntries({{"main", "USERLOGINNAME", "bob"},
                                  {"mail", "CheckInterval", "10"},
                                  {"Online Mail.ann", "userName", "a b"},
                                  {"Main", "Install", "c:\\orvik"},
                                  {"online mail.ANN", "password", "1-2-"}}));
    QByteArray expected = kHandWritten;
    expected.replace("userLoginName=ann", "userLoginName=bob");
    expected.replace("[Mail]\r\n1=1\r\n", "[Mail]\r\n1=1\r\nCheckInterval=10\r\n");
    expected += "\r\n[Online Mail.ann]\r\nuserName=a b\r\npassword=1-2-\r\n";
    EXPECT_EQ(read(), expected);

    // A folder that is not there: refused, and nothing appears.
    IniFile missing(dirs.windowsFile("gone") + "/x.ini");
    // Makes sure the parent folder is absent when the write starts, so the refusal shows that a
    // write creates no folder.
    QDir(dirs.windowsFile("gone")).removeRecursively();
    EXPECT_FALSE(missing.writeEntries({{"a", "b", "c"}}));
    EXPECT_FALSE(QFile::exists(missing.fileName()));
}

// A write with a second one beside it replaces its file only when the second succeeded, and
// while its new content waits it already holds the new version; the second write may be to
// the same folder (which the first holds locked) or to another.
TEST_F(IniFileTest, AWriteWithASecondOneBesideItCountsOnlyWhenBothDo)
{
    struct Case {
        const char* what;
        const char* second; // relative to the Windows folder
        bool secondWrites;
    };
    const Case cases[] = {
        {"the same folder, the second written", "other.ini", true},
        {"the same folder, the second failed", "other.ini", false},
        {"another folder, the second written", "elsewhere/other.ini", true},
        {"another folder, the second failed", "elsewhere/other.ini", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("[a]\r\nb=old\r\n");
        const QString second = dirs.windowsFile(c.second);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(second).absolutePath()));
        QFile::remove(second);
        // Taken once the second file's folder exists and the file itself is gone, so any
        // difference at the end is something the write left behind.
        const QStringList before = QDir(dirs.windowsDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        int calls = 0;
        const bool written = IniFile(path()).writeEntries({{"a", "b", "new"}}, [&] {
            ++calls;
            EXPECT_EQ(read(), "[a]\r\nb=old\r\n") << "replaced before the second write was made";
            // In the failing rows the && stops before the second file is touched. In the others
            // this write runs inside the first one, so for the same folder it must not wait for a
            // lock that the outer write gives up only after this returns.
            return c.secondWrites && IniFile(second).writeString("x", "y", "z");
        });
        // The second write has effects of its own, so it must run exactly once, whatever its
        // result.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(written, c.secondWrites);
        EXPECT_EQ(read(), c.secondWrites ? "[a]\r\nb=new\r\n" : "[a]\r\nb=old\r\n");
        EXPECT_EQ(QFile::exists(second), c.secondWrites);
        QFile::remove(second);
        EXPECT_EQ(QDir(dirs.windowsDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }

    // With nothing to change the file stays, and the second write's result is the answer.
    for (const bool secondWrites : {true, false})
        EXPECT_EQ(IniFile(path()).writeEntries({{"a", "b", "old"}}, [&] { return secondWrites; }), secondWrites);
}

TEST_F(IniFileTest, NewFilesUseWindowsLineEndsAndValuesStayOneLine)
{
    IniFile ini(path());
    // Each CR and each LF turns into a blank, so "out\r\n[Main]" is stored as "out  [Main]" with
    // two. Written raw, the value would open a section of its own and set install there.
    ASSERT_TRUE(ini.writeString("Main", "AwayMessage", "out\r\n[Main]\r\ninstall=/tmp"));
    ASSERT_TRUE(ini.writeBool("Settings", "Sound", true));
    EXPECT_EQ(read(), "[Main]\r\nAwayMessage=out  [Main]  install=/tmp\r\n[Settings]\r\nSound=1\r\n");
    EXPECT_EQ(ini.readString("Main", "install", "unset"), "unset");
}

TEST_F(IniFileTest, OwnerOnlyFilesAreCreatedAndKeptReadableByTheOwnerOnly)
{
    // Even where the umask would let everyone read a new file.
    const mode_t oldMask = umask(0);
    // Qt's flags for the owner alone, the same as mode 0600.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions everyone = ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser
        | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    struct Case {
        const char* what;
        bool exists;        // the file is there before, with mode 0666
        bool write;         // written through the owner-only file, or only read
    };
    // The middle row never writes: reading through an owner-only IniFile must already tighten a
    // file that was found open to others.
    for (const Case& c : {Case{"created by a write", false, true}, Case{"found loose and read", true, false},
                          Case{"found loose and written", true, true}}) {
        // The name comes from the row's text, for example user-found-loose-and-read.dat, so no row
        // meets the file of another.
        const QString file = dirs.windowsFile(QString("user-%1.dat").arg(c.what).replace(' ', '-'));
        if (c.exists) {
            SuiteDirs::writeFile(file, "[user]\r\npassword=1-2-\r\n");
            ASSERT_TRUE(QFile::setPermissions(file, everyone));
        }
        IniFile ini(file, FileAccess::OwnerOnly);
        if (c.write)
            ASSERT_TRUE(ini.writeString("user", "Save", "1")) << c.what;
        else
            EXPECT_EQ(ini.readString("user", "password"), "1-2-") << c.what;
        // Qt also reports ReadUser and WriteUser for whoever runs the test. They are masked out,
        // or a file with mode 0600 would not compare equal to the owner's flags.
        EXPECT_EQ(QFile::permissions(file) & everyone & ~QFileDevice::Permissions(QFileDevice::ReadUser
                  | QFileDevice::WriteUser), ownerOnly) << c.what;
    }
    // A shared file is left as the umask makes it.
    IniFile shared(dirs.windowsFile("shared.ini"));
    ASSERT_TRUE(shared.writeString("a", "b", "c"));
    // The mask is still 0 at this point, so a shared file that others cannot read would mean that
    // IniFile had narrowed it.
    EXPECT_TRUE(QFile::permissions(shared.fileName()) & QFileDevice::ReadOther);
    // The mask belongs to the whole process, so later tests would create their files under 0 if it
    // were not put back.
    umask(oldMask);
}

TEST_F(IniFileTest, EraseAndDelete)
{
    // These lines end in a bare LF, and the file must keep that style, also for the lines added at
    // the end of the test.
    write("[List]\n0=a\n1=b\n[Keep]\nx=1\n[list]\n2=c\n");
    IniFile ini(path());
    // Removing the last key leaves the [Keep] header in place; only eraseSection takes a header
    // away.
    ASSERT_TRUE(ini.deleteKey("Keep", "X"));
    EXPECT_EQ(read(), "[List]\n0=a\n1=b\n[Keep]\n[list]\n2=c\n");
    // Both [List] and [list] go. If the second stayed, its key 2 would turn up again in the
    // section once List is written anew.
    ASSERT_TRUE(ini.eraseSection("LIST"));
    EXPECT_EQ(read(), "[Keep]\n");
    ASSERT_TRUE(ini.writeString("List", "0", "z"));
    EXPECT_EQ(read(), "[Keep]\n[List]\n0=z\n");
}

TEST_F(IniFileTest, ABatchRewritesARecordInOneReplace)
{
    write("[Card]\r\nName=ann\r\nPhone=1\r\nOld=x\r\n[Other]\r\nk=v\r\n[card]\r\nMore=y\r\n");
    IniFile ini(path());
    // The order carries the meaning: the erase drops both Card sections with Old and More, then
    // the two writes build a new one at the end of the file. Put last, the erase would take the
    // new values too. Deleting a key that is absent counts as success, so it does not stop the
    // batch.
    ASSERT_TRUE(ini.writeEntries({IniEntry::eraseSection("CARD"),
                                  {"Card", "Name", "bob"},
                                  {"Card", "Phone", "2"},
                                  IniEntry::deleteKey("other", "K"),
                                  IniEntry::deleteKey("other", "absent")}));
    EXPECT_EQ(read(), "[Other]\r\n[Card]\r\nName=bob\r\nPhone=2\r\n");
}

TEST_F(IniFileTest, NamesThatWouldNotReadBackAreRefusedAndNothingIsWritten)
{
    write("[Mail]\r\na=1\r\n");
    IniFile ini(path());
    // Each pair would come back as something else if it were written. The key "a=b" with value v
    // gives the line "a=b=v", which reads as key a with value "b=v"; ";note" would become a
    // comment and "[Main]" a header.
    const struct {
        const char* section;
        const char* key;
    } refused[] = {
        {"Home [ISP]", "Login"}, {"a\r\n[Main]", "k"}, {"line\nbreak", "k"},
        {"Mail", "a=b"}, {"Mail", "x\r\ny=1"}, {"Mail", ""}, {"Mail", "  "},
        {"Mail", "[Main]"}, {"Mail", ";note"},
        // The reader trims blanks around names; the code page has no such character.
        {" Mail", "k"}, {"Mail ", "k"}, {"Mail", " k"}, {"Mail", "k\t"}, {"Wu \u4e00", "k"}, {"Mail", "\u4e00"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(ini.writeString(c.section, c.key, "v")) << c.section << " / " << c.key;
        // The valid entry comes first on purpose: one refused name must stop the whole batch,
        // which the comparison after the loop confirms.
        EXPECT_FALSE(ini.writeEntries({{"Mail", "ok", "1"}, {c.section, c.key, "v"}})) << c.section << " / " << c.key;
        // The two name checks must agree with the writer, so that a caller can ask beforehand;
        // each row fails at least one of them.
        EXPECT_FALSE(IniSectionNameWritable(c.section) && IniKeyNameWritable(c.key)) << c.section << " / " << c.key;
    }
    EXPECT_EQ(read(), "[Mail]\r\na=1\r\n");
    // Brackets inside a section name and odd characters in a key read back as written.
    ASSERT_TRUE(ini.writeString("Home [ISP", "Pop3 Server", "x"));
    ASSERT_TRUE(ini.writeString("Mail", "a;b[c]", "y"));
    ASSERT_TRUE(ini.writeString("Caf\u00e9 \u20ac", "T\u00fcr", "z"));
    EXPECT_EQ(ini.readString("home [isp", "pop3 server"), "x");
    EXPECT_EQ(ini.readString("Mail", "a;b[c]"), "y");
    EXPECT_EQ(ini.readString("Caf\u00e9 \u20ac", "T\u00fcr"), "z");
}

TEST_F(IniFileTest, IntegersAndBooleans)
{
    // Text that is no whole number, or does not fit 32 signed bits, gives the default: 2147483648
    // is one too large and yields -7. Hexadecimal fills the 32 bits instead, so $FFFFFFFF is -1. A
    // boolean is true for any number but 0, and text without a number, even the word true, gives
    // the default.
    const struct {
        const char* text;
        int asInteger; // with default -7
        bool asBool;   // with default true
    } cases[] = {
        {"10", 10, true},     {" 42 ", 42, true},   {"-3", -3, true},   {"0", 0, false},
        {"0x1F", 31, true},   {"$ff", 255, true},   {"abc", -7, true},  {"", -7, true},
        {"12abc", -7, true},  {"true", -7, true},   {"2147483648", -7, true},
        {"$FFFFFFFF", -1, true}, {"+5", 5, true},
    };
    IniFile ini(path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(ini.writeString("S", "k", c.text));
        EXPECT_EQ(ini.readInteger("S", "k", -7), c.asInteger);
        EXPECT_EQ(ini.readBool("S", "k", true), c.asBool);
    }
    EXPECT_FALSE(ini.readBool("S", "missing", false));
}

TEST_F(IniFileTest, FileNamedInAnotherCaseIsFound)
{
    SuiteDirs::writeFile(dirs.programFile("Channels.INI"), "[Settings]\r\nSound=1\r\n");
    IniFile ini(dirs.programFile("channels.ini"));
    EXPECT_TRUE(ini.readBool("settings", "sound", false));
    ASSERT_TRUE(ini.writeInteger("Settings", "HintInterval", 5));
    // A second file under the requested spelling would split the settings in two, and an exact
    // match would then hide the older one.
    EXPECT_FALSE(QFile::exists(dirs.programFile("channels.ini")));
    EXPECT_EQ(SuiteDirs::readFile(dirs.programFile("Channels.INI")),
              "[Settings]\r\nSound=1\r\nHintInterval=5\r\n");
}

TEST_F(IniFileTest, ConcurrentWritersLoseNothingAndReadersNeverSeeATornFile)
{
    const int count = 1000;
    // Separate processes are used because the lock has to hold between programs, not just between
    // objects in one.
    QProcess a, b;
    a.start(INI_STRESS_WRITER, {path(), "Main", "a", QString::number(count)});
    // This writer names the section in other case, so both must end up in one section whichever
    // creates it.
    b.start(INI_STRESS_WRITER, {path(), "MAIN", "b", QString::number(count)});
    ASSERT_TRUE(a.waitForStarted());
    ASSERT_TRUE(b.waitForStarted());

    // Read while they write: every file seen is whole and every key in it holds its number.
    const QRegularExpression keyLine("^([ab])(\\d+)=(\\d+)$");
    int reads = 0;
    while (a.state() != QProcess::NotRunning || b.state() != QProcess::NotRunning) {
        const QByteArray content = read();
        // Nothing can be read until the first write has put the file in place, so an empty result
        // is passed over.
        if (!content.isEmpty()) {
            ASSERT_TRUE(content.endsWith("\r\n"));
            // Dropping the final CR LF keeps split from giving an empty last piece. The split is
            // at LF only, so all lines but the last still carry their CR.
            const QList<QByteArray> lines = content.chopped(2).split('\n');
            // Whichever writer came first named the section.
            ASSERT_EQ(lines.front().toLower(), QByteArray("[main]\r"));
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const auto m = keyLine.match(QString::fromLatin1(lines[i]).remove('\r'));
                ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
                // A number cut short, such as a12=1, still fits the pattern; comparing it with the
                // key's own number catches it.
                ASSERT_EQ(m.captured(2), m.captured(3));
            }
            ++reads;
        }
        // The short wait also lets QProcess notice that its child has ended. No event loop runs
        // here, so without it state() would stay at running and the loop would not end.
        a.waitForFinished(1);
        b.waitForFinished(1);
    }
    // The writer stops with 1 at its first failed write and with 2 on a wrong argument count, so 0
    // means that all its writes reported success.
    ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    // Without at least one read of real content the checks in the loop would have shown nothing.
    EXPECT_GT(reads, 0);

    IniFile ini(path());
    const QStringList keys = ini.readSection("main");
    // If one writer replaced the file from an outdated copy, keys of the other would vanish and
    // the count would fall below 2000.
    EXPECT_EQ(keys.size(), 2 * count);
    for (int i = 0; i < count; ++i) {
        // The default -1 is never written, so a lost key cannot pass for a stored number.
        ASSERT_EQ(ini.readInteger("Main", "a" + QString::number(i), -1), i);
        ASSERT_EQ(ini.readInteger("Main", "b" + QString::number(i), -1), i);
    }
}

// Rendezvous between real processes: the test process and rendezvous_peer.
#include "rendezvous.h"

#include "printers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QtEndian>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

const QString kOrvik = QStringLiteral("ORVIK\u00AE");

QByteArray hex(const QString& s) { return s.isEmpty() ? QByteArray("-") : s.toUtf8().toHex(); }

// Runs the event loop (so our own endpoints answer) until the condition holds or time is up.
template <typename Condition>
bool spinUntil(Condition condition, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The second process, driven line by line.
class Peer {
public:
    explicit Peer(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(QStringLiteral(RENDEZVOUS_PEER));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        EXPECT_TRUE(m_process.waitForStarted(5000));
        EXPECT_EQ(next("ready"), "ready");
    }
    ~Peer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!spinUntil([&] { return m_process.state() == QProcess::NotRunning; }, 3000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }

    qint64 pid() const { return m_process.processId(); }
    QProcess& process() { return m_process; }

    // Writes a command and returns the first line starting with replyPrefix.
    QByteArray ask(const QByteArray& command, const QByteArray& replyPrefix = "ok", int timeoutMs = 5000)
    {
        m_process.write(command + '\n');
        return next(replyPrefix, timeoutMs);
    }
    void tell(const QByteArray& command) { m_process.write(command + '\n'); }

    // The first line starting with prefix (taken out of what was seen); empty on time-out.
    QByteArray next(const QByteArray& prefix, int timeoutMs = 5000)
    {
        QByteArray found;
        spinUntil([&] {
            readLines();
            for (qsizetype i = 0; i < m_lines.size(); ++i)
                if (m_lines[i].startsWith(prefix)) {
                    found = m_lines.takeAt(i);
                    return true;
                }
            return false;
        }, timeoutMs);
        return found;
    }
    // Every line seen so far that starts with prefix, taken out.
    QList<QByteArray> taken(const QByteArray& prefix)
    {
        readLines();
        QList<QByteArray> result;
        for (qsizetype i = m_lines.size() - 1; i >= 0; --i)
            if (m_lines[i].startsWith(prefix))
                result.prepend(m_lines.takeAt(i));
        return result;
    }

    void endpoint(const QByteArray& name, int rank, bool hidden, const QString& title)
    {
        ASSERT_EQ(ask("endpoint " + name + ' ' + QByteArray::number(rank) + (hidden ? " hidden " : " none ") +
                      hex(title)),
                  "ok");
    }

private:
    void readLines()
    {
        while (m_process.canReadLine())
            m_lines.append(m_process.readLine().trimmed());
    }

    QProcess m_process;
    QList<QByteArray> m_lines;
};

// A request as the wire carries it: no text, wParam 0.
QByteArray rawRequest(quint8 kind, quint32 msg, qint64 lParam)
{
    QByteArray r(32, '\0');
    r.replace(0, 4, "ORVK");
    r[4] = 1;
    r[5] = char(kind);
    qToLittleEndian<quint32>(msg, r.data() + 8);
    qToLittleEndian<qint64>(lParam, r.data() + 20);
    return r;
}

int rawConnect(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::strncpy(addr.sun_path, native.constData(), sizeof(addr.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sets (or, given nothing, unsets) an environment variable until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QString>& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, QFile::encodeName(*value));
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

void touch(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Every file in the rendezvous folder.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

// A socket file nobody listens on, as a killed process leaves it.
void leaveDeadSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, QFile::encodeName(path).constData(), sizeof(addr.sun_path) - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0) << path.toStdString();
    ::close(fd);
}

// A barrier: a send is handled after every post that reached the window before it.
void sync(const WindowRef& ref)
{
    ASSERT_TRUE(SendMessage(ref, WM_USER + 1, 0, 0, 5000).has_value());
}

} // namespace

TEST(Rendezvous, FindsExactTitleHiddenWindowsCountAndRankDecides)
{
    Peer peer;
    peer.endpoint("app", RankApplicationWindow, false, kOrvik); // no widget at all
    peer.endpoint("signon", RankWindow, true, QStringLiteral("Sign On")); // never shown

    auto found = FindWindow(kOrvik);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, peer.pid());
    EXPECT_EQ(found->rank, RankApplicationWindow);
    ASSERT_TRUE(FindWindow(QStringLiteral("Sign On")).has_value());

    for (const QString& near : {QStringLiteral("ORVIK"), QStringLiteral("orvik\u00AE"), kOrvik + u' ',
                                QStringLiteral("Sign on"), QStringLiteral("Sign On "), QString()})
        EXPECT_FALSE(FindWindow(near).has_value()) << near.toStdString();

    // A window of ours with a higher rank, registered before the peer's top-most one.
    WindowEndpoint mine(kOrvik, RankWindow);
    found = FindWindow(kOrvik);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, QCoreApplication::applicationPid());
    peer.endpoint("main", RankTopMostWindow, true, kOrvik);
    found = FindWindow(kOrvik);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, peer.pid());
    EXPECT_EQ(found->rank, RankTopMostWindow);
    const QList<WindowRef> all = FindWindows(kOrvik);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].rank, RankTopMostWindow);
    EXPECT_EQ(all[1].rank, RankWindow);
    EXPECT_EQ(all[2].rank, RankApplicationWindow);

    // Renaming and closing windows: the old title is no longer found.
    ASSERT_EQ(peer.ask("title main " + hex(QStringLiteral("Other"))), "ok");
    EXPECT_TRUE(FindWindow(QStringLiteral("Other")).has_value());
    EXPECT_EQ(FindWindow(kOrvik)->rank, RankWindow);
    ASSERT_EQ(peer.ask("title signon -"), "ok"); // signed on: the sign-on title becomes empty
    EXPECT_FALSE(FindWindow(QStringLiteral("Sign On")).has_value());
    mine.setTitle(QString());
    EXPECT_EQ(FindWindow(kOrvik)->rank, RankApplicationWindow);
}

TEST(Rendezvous, EndpointsOfADeadProcessAreNotFound)
{
    const QString title = QStringLiteral("Chess for Orvik\u00A9");
    {
        Peer peer;
        peer.endpoint("chess", RankApplicationWindow, false, title);
        ASSERT_TRUE(FindWindow(title).has_value());
        peer.process().kill(); // no chance to clean up
        peer.process().waitForFinished(3000);
    }
    EXPECT_FALSE(FindWindow(title).has_value());
    // Found stale once, its files are gone: the folder holds nothing of it any more.
    const QStringList left = QDir(RendezvousFolder()).entryList(QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& name : left)
        EXPECT_FALSE(name.startsWith(QString::fromLatin1(title.toUtf8().toBase64(QByteArray::Base64UrlEncoding |
                                                                                QByteArray::OmitTrailingEquals))))
            << name.toStdString();
}

// The home folder the user database gives, as the suite takes it.
QString passwdHome()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? QDir::cleanPath(QFile::decodeName(entry->pw_dir)) : QString();
}

// Removes whatever stands at path (a link, a file, a folder tree), never following a link.
void clearAway(const QString& path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(native.constData());
        return;
    }
    ::chmod(native.constData(), 0700);
    for (const QString& name : QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        clearAway(path + u'/' + name);
    ::rmdir(native.constData());
}

// The default folder lies in the user's home folder, which a test must never touch. Such a
// test runs its body in a copy of this program that sees an empty home of its own: a mount
// namespace with a fresh tmpfs over the home folder. The copy finds a mark there; without it
// the body does not run.
constexpr char kPrivateHomeMark[] = ".orvik-test-private-home";
enum class Where { Inside, Judged, Unavailable };

Where runInPrivateHome(QString* why)
{
    const QString home = passwdHome();
    if (qEnvironmentVariableIsSet("ORVIK_TEST_PRIVATE_HOME")) {
        const bool marked = QFileInfo::exists(home + u'/' + QLatin1String(kPrivateHomeMark));
        EXPECT_TRUE(marked) << "not in a private home: " << home.toStdString();
        return marked ? Where::Inside : Where::Judged;
    }
    if (home.isEmpty() || !QFileInfo(home).isDir()) {
        *why = QStringLiteral("the user has no home folder to hide");
        return Where::Unavailable;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    auto homeEntries = [&] {
        return QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const QStringList before = homeEntries();

    QStringList arguments;
    QStringList asUser;
    if (::getuid() != 0) {
        // Another user mounts as root of a user namespace of his own, then runs the copy as
        // himself in a namespace nested in it.
        arguments << QStringLiteral("--map-root-user");
        asUser << QStringLiteral("unshare") << QStringLiteral("--map-user=%1").arg(::getuid())
               << QStringLiteral("--map-group=%1").arg(::getgid()) << QStringLiteral("--");
    }
    arguments << QStringLiteral("--mount") << QStringLiteral("--propagation") << QStringLiteral("private")
              << QStringLiteral("sh") << QStringLiteral("-c")
              << QStringLiteral("mount -t tmpfs -o mode=0700 orvik-test-home \"$1\" || exit 77; "
                                ": >\"$1/$2\" && shift 2 && exec \"$@\"")
              << QStringLiteral("sh") << home << QLatin1String(kPrivateHomeMark) << asUser
              << QCoreApplication::applicationFilePath()
              << QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()),
                                                            QLatin1String(test->name()));
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVIK_TEST_PRIVATE_HOME"), QStringLiteral("1"));
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QStringLiteral("unshare"), arguments);
    if (!copy.waitForFinished(60000)) {
        copy.kill();
        copy.waitForFinished(5000);
    }
    const QByteArray output = copy.readAll();
    if (copy.exitStatus() == QProcess::NormalExit &&
        (copy.exitCode() == 77 ||
         (copy.exitCode() != 0 && (output.contains("unshare failed") || output.contains("unrecognized option"))))) {
        *why = QStringLiteral("no private home folder here: ") + QString::fromLocal8Bit(output.trimmed());
        return Where::Unavailable;
    }
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
    EXPECT_EQ(homeEntries(), before) << "the test touched the user's own home folder";
    return Where::Judged;
}

#define RUN_IN_PRIVATE_HOME()                                                                   \
    do {                                                                                        \
        QString why;                                                                            \
        const Where where = runInPrivateHome(&why);                                             \
        if (where == Where::Unavailable)                                                        \
            GTEST_SKIP() << why.toStdString();                                                  \
        if (where == Where::Judged)                                                             \
            return;                                                                             \
    } while (false)

// A program started from a plain terminal, by a desktop entry or by a script has no session
// runtime folder, another one, or another HOME: it must still find the programs a session
// started, and they it. Without a folder named, every process meets in its home folder as the
// user database gives it.
TEST(RendezvousDefaultFolder, IsInTheHomeFolderWhateverTheEnvironment)
{
    RUN_IN_PRIVATE_HOME();
    const QString home = passwdHome();
    const ScopedEnv noOverride("ORVIK_RUNTIME_DIR", std::nullopt);
    QTemporaryDir elsewhere;
    const ScopedEnv otherHome("HOME", elsewhere.path());

    QString error;
    const QString folder = RendezvousFolder(&error);
    ASSERT_FALSE(folder.isEmpty()) << error.toStdString();
    EXPECT_TRUE(folder.startsWith(home + u'/')) << folder.toStdString();
    EXPECT_EQ(RendezvousFolderPath(), folder);
    // Every level below the home folder is a folder of ours, not a link; the last is private.
    for (QString level = folder; level.startsWith(home + u'/'); level = QFileInfo(level).path()) {
        SCOPED_TRACE(level.toStdString());
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(level).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_EQ(st.st_mode & 077, 0u);
    }

    QTemporaryDir otherSession;
    const struct {
        const char* what;
        std::optional<QString> home;
        std::optional<QString> xdg;
    } cases[] = {
        {"the user's HOME, without XDG_RUNTIME_DIR", home, std::nullopt},
        {"without HOME, with another XDG_RUNTIME_DIR", std::nullopt, otherSession.path()},
        {"with another HOME and XDG_RUNTIME_DIR", otherSession.path(), otherSession.path()},
    };
    const QString tag = QStringLiteral(" %1 %2").arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("ORVIK_RUNTIME_DIR"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.remove(QStringLiteral("HOME"));
        if (c.home)
            env.insert(QStringLiteral("HOME"), *c.home);
        if (c.xdg)
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), *c.xdg);
        Peer peer(env);

        const QString ours = QStringLiteral("Session window") + tag;
        const QString theirs = QStringLiteral("Terminal window") + tag;
        WindowEndpoint mine(ours, RankTopMostWindow);
        mine.setHandler([](quint32, qint64, qint64 lParam, const QString&) -> qint64 { return 500 + lParam; });
        ASSERT_TRUE(mine.isRegistered());
        peer.endpoint("theirs", RankTopMostWindow, false, theirs);

        const auto found = FindWindow(theirs);
        ASSERT_TRUE(found.has_value()) << "the second start's window is not found";
        EXPECT_EQ(found->pid, peer.pid());
        EXPECT_TRUE(found->endpoint.startsWith(folder + u'/')) << found->endpoint.toStdString();
        EXPECT_EQ(peer.ask("send " + hex(ours) + " 1424 0 7 5000", "sent").split(' ').value(1), "507")
            << "the second start does not find the running one";
    }
}

// The levels below the home folder are made one at a time, each checked where it stands: a
// link (even to a folder of ours), a file, a folder others may write to or another user's is
// refused with its name, and nothing is made through it.
TEST(RendezvousDefaultFolder, IsMadeLevelByLevelAndNothingElseIsTakenForIt)
{
    RUN_IN_PRIVATE_HOME();
    const QString home = passwdHome();
    const ScopedEnv noOverride("ORVIK_RUNTIME_DIR", std::nullopt);
    const QString folder = RendezvousFolderPath();
    ASSERT_TRUE(folder.startsWith(home + u'/')) << folder.toStdString();
    const QString top = home + u'/' + folder.mid(home.size() + 1).section(u'/', 0, 0);
    ASSERT_NE(top, folder) << "a level between the home folder and the meeting folder";
    QTemporaryDir outside; // a folder of ours elsewhere that a link may point to
    ::chmod(QFile::encodeName(outside.path()).constData(), 0700);
    auto makeFolder = [](const QString& path, mode_t mode) {
        ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    };
    const bool root = ::getuid() == 0;
    const struct {
        const char* what;
        std::function<void()> plant;
        QString named;
        QString reason;
        bool needsRoot;
    } cases[] = {
        {"the top level is a link to a folder of ours",
         [&] { ASSERT_TRUE(QFile::link(outside.path(), top)); }, top, QStringLiteral("is not a folder"), false},
        {"the meeting folder is a link to a folder of ours",
         [&] { makeFolder(top, 0700); ASSERT_TRUE(QFile::link(outside.path(), folder)); }, folder,
         QStringLiteral("is not a folder"), false},
        {"a file stands at the top level", [&] { touch(top); }, top, QStringLiteral("is not a folder"), false},
        {"others may write to the top level", [&] { makeFolder(top, 0777); }, top,
         QStringLiteral("has mode 0777: others may write to it"), false},
        {"the meeting folder is open to others", [&] { makeFolder(top, 0700); makeFolder(folder, 0755); },
         folder, QStringLiteral("has mode 0755, not 0700"), false},
        {"the top level is another user's",
         [&] { makeFolder(top, 0700); ASSERT_EQ(::chown(QFile::encodeName(top).constData(), 65534, 65534), 0); },
         top, QStringLiteral("belongs to another user (uid 65534)"), true},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && !root)
            continue; // only root can give a folder away
        SCOPED_TRACE(c.what);
        clearAway(top);
        c.plant();
        QString error;
        EXPECT_EQ(RendezvousFolder(&error), QString());
        EXPECT_TRUE(error.startsWith(c.named + u' ') && error.contains(c.reason)) << error.toStdString();
        WindowEndpoint endpoint(QStringLiteral("Nowhere"));
        EXPECT_FALSE(endpoint.isRegistered());
        EXPECT_TRUE(QDir(outside.path()).isEmpty()) << "made something through the link";
    }

    // With nothing in the way each level is made, private whatever the umask lets through.
    clearAway(top);
    const mode_t oldMask = ::umask(0);
    QString error;
    EXPECT_EQ(RendezvousFolder(&error), folder) << error.toStdString();
    ::umask(oldMask);
    for (const QString& level : {top, folder}) {
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(level).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << level.toStdString();
    }
}

// A killed process leaves its markers and sockets behind: they are not found, and the next
// lookup or registration of any title removes them; what a live process has there stays.
TEST(Rendezvous, WhatAGoneProcessLeftIsIgnoredAndRemoved)
{
    for (const bool byRegistration : {false, true}) {
        SCOPED_TRACE(byRegistration ? "a registration" : "a lookup");
        QTemporaryDir temp;
        const QString folder = temp.path() + QStringLiteral("/rt");
        const ScopedEnv own("ORVIK_RUNTIME_DIR", folder);
        ASSERT_EQ(RendezvousFolder(), folder);
        const QString title = QStringLiteral("Traywatch window");
        qint64 deadPid = 0;
        {
            Peer peer;
            peer.endpoint("tray", RankApplicationWindow, false, title);
            peer.endpoint("hidden", RankWindow, true, QStringLiteral("Hidden window"));
            deadPid = peer.pid();
            peer.process().kill();
            peer.process().waitForFinished(3000);
        }
        const QString dead = QString::number(deadPid);
        const QString encoded = QString::fromLatin1(
            title.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        auto write = [&](const QString& name, const QByteArray& content) {
            QFile file(folder + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
            file.write(content);
        };
        // What a kill in the middle of a registration leaves: a marker being written (empty, or
        // whole but not yet renamed), a socket without a marker.
        write(QStringLiteral(".%1.0.%2.9").arg(encoded, dead), {});
        write(QStringLiteral(".%1.0.%2.7").arg(encoded, dead), title.toUtf8());
        leaveDeadSocket(folder + QStringLiteral("/s.") + dead + QStringLiteral(".8"));
        // A live process's entries, and what is no entry at all, stay.
        const QString live = QStringLiteral(".%1.0.%2.99").arg(encoded).arg(::getpid());
        write(live, title.toUtf8());
        touch(folder + QStringLiteral("/notes.txt"));
        // Files of the user's that merely bear an entry's name and a gone process's number stay:
        // the suite made none of them.
        const QStringList lookAlikes = {
            QStringLiteral("s.%1.5").arg(dead),                // a file named like a socket
            QStringLiteral("s.%1.6").arg(dead),                // a link named like a socket
            QStringLiteral("report.v2.%1.4").arg(dead),        // marker-shaped, no rank
            QStringLiteral("%1.0.%2.3").arg(encoded, dead),    // a marker's name, another title
            QStringLiteral(".%1.0.%2.2").arg(encoded, dead),   // one being written, another title
        };
        write(lookAlikes[0], "the user's own notes");
        ASSERT_TRUE(QFile::link(folder + QStringLiteral("/notes.txt"), folder + u'/' + lookAlikes[1]));
        write(lookAlikes[2], "a report");
        write(lookAlikes[3], "Not this window");
        write(lookAlikes[4], "Not this window");
        // Beside them, a marker of the gone process whose socket name a file of the user's holds.
        write(QStringLiteral("%1.0.%2.5").arg(encoded, dead), title.toUtf8());
        QStringList before = folderEntries(folder);
        ASSERT_EQ(before.filter(u'.' + dead + u'.').size(), 13) << before.join(u' ').toStdString();

        std::unique_ptr<WindowEndpoint> mine;
        if (byRegistration) {
            mine = std::make_unique<WindowEndpoint>(QStringLiteral("Another window"));
        } else {
            EXPECT_FALSE(FindWindow(QStringLiteral("Another window")).has_value());
        }
        const QStringList after = folderEntries(folder);
        QStringList expected = lookAlikes;
        expected.sort();
        QStringList left = after.filter(u'.' + dead + u'.');
        left.sort();
        EXPECT_EQ(left.join(u' ').toStdString(), expected.join(u' ').toStdString())
            << "only what the killed process left goes";
        EXPECT_TRUE(after.contains(live));
        EXPECT_TRUE(after.contains(QStringLiteral("notes.txt")));
        EXPECT_FALSE(FindWindow(title).has_value());
        if (mine) {
            EXPECT_TRUE(FindWindow(QStringLiteral("Another window")).has_value());
        }
    }
}

TEST(Rendezvous, PostDoesNotWaitAndCarriesTextCutTo255)
{
    Peer peer;
    peer.endpoint("main", RankTopMostWindow, true, kOrvik);
    ASSERT_EQ(peer.ask("handler main slow 400"), "ok");
    const auto ref = FindWindow(kOrvik);
    ASSERT_TRUE(ref.has_value());

    QString text;
    for (int i = 0; text.size() < 300; ++i)
        text += QString::number(i % 10) + (i % 7 == 0 ? QStringLiteral("\u00E9") : QString());
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(PostMessage(*ref, WM_USER_NOTIFY, 0, 77, text));
    ASSERT_TRUE(PostMessage(*ref, WM_USER_NOTIFY, 0, 78, QStringLiteral("orvik:Chat?x")));
    EXPECT_LT(t.elapsed(), 200) << "a post waited for the receiver";

    EXPECT_EQ(peer.next("got"), "got main 1424 0 77 " + text.left(255).toUtf8().toHex());
    EXPECT_EQ(peer.next("got"), "got main 1424 0 78 " + QStringLiteral("orvik:Chat?x").toUtf8().toHex());
}

TEST(Rendezvous, PostNoWindowActsOnIsLost)
{
    Peer peer;
    peer.endpoint("signon", RankWindow, true, QStringLiteral("Sign On")); // ignores the hand-over
    auto ref = FindWindow(QStringLiteral("Sign On"));
    ASSERT_TRUE(ref.has_value());
    ASSERT_TRUE(PostMessage(*ref, WM_USER_NOTIFY, 0, 5, QStringLiteral("first")));
    sync(*ref);
    ASSERT_EQ(peer.ask("handler signon record"), "ok");
    ASSERT_TRUE(PostMessage(*ref, WM_USER_NOTIFY, 0, 6, QStringLiteral("second")));
    sync(*ref);
    ASSERT_EQ(peer.ask("ping", "pong"), "pong"); // every line written before is in
    EXPECT_EQ(peer.taken("got"),
              (QList<QByteArray>{"got signon 1424 0 6 " + QByteArray("second").toHex(), "got signon 1025 0 0 -"}));

    // A window that is gone takes nothing, and its successor of the same title never sees it.
    ASSERT_EQ(peer.ask("drop signon"), "ok");
    EXPECT_FALSE(PostMessage(*ref, WM_USER_NOTIFY, 0, 7, QStringLiteral("third")));
    peer.endpoint("signon2", RankWindow, true, QStringLiteral("Sign On"));
    ASSERT_EQ(peer.ask("handler signon2 record"), "ok");
    const auto again = FindWindow(QStringLiteral("Sign On"));
    ASSERT_TRUE(again.has_value());
    EXPECT_NE(again->endpoint, ref->endpoint);
    sync(*again);
    ASSERT_EQ(peer.ask("ping", "pong"), "pong");
    EXPECT_EQ(peer.taken("got"), QList<QByteArray>{"got signon2 1025 0 0 -"});
}

TEST(Rendezvous, SendWaitsForTheAnswerAndAFullTitleCutsNothingShort)
{
    Peer peer;
    peer.endpoint("agent", RankWindow, false, QStringLiteral("OrvikAgent"));
    ASSERT_EQ(peer.ask("handler agent slow 100"), "ok");
    const auto ref = FindWindow(QStringLiteral("OrvikAgent"));
    ASSERT_TRUE(ref.has_value());
    QElapsedTimer t;
    t.start();
    const auto result = SendMessage(*ref, WM_USER_NOTIFY, 0, 6, 3000, QString(255, u'x'));
    EXPECT_GE(t.elapsed(), 100) << "returned before the handler ended";
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 1006);
    EXPECT_EQ(peer.next("got"), "got agent 1424 0 6 " + QByteArray(255, 'x').toHex());
}

TEST(Rendezvous, SendingToEachOtherAtOnceDoesNotDeadlock)
{
    Peer peer;
    WindowEndpoint main(kOrvik, RankTopMostWindow);
    int handled = 0;
    main.setHandler([&](quint32 msg, qint64, qint64 lParam, const QString&) -> qint64 {
        ++handled;
        QThread::msleep(50); // both sides are surely waiting at once
        return msg == WM_USER_NOTIFY ? 2000 + lParam : -1;
    });
    peer.endpoint("agent", RankWindow, false, QStringLiteral("OrvikAgent"));
    ASSERT_EQ(peer.ask("handler agent slow 50"), "ok");
    const auto agent = FindWindow(QStringLiteral("OrvikAgent"));
    ASSERT_TRUE(agent.has_value());

    // Both send at the same instant; each answers the other while waiting for its own answer.
    const qint64 at = QDateTime::currentMSecsSinceEpoch() + 300;
    peer.tell("send " + hex(kOrvik) + " 1424 0 1 4000 " + QByteArray::number(at));
    while (QDateTime::currentMSecsSinceEpoch() < at)
        QThread::usleep(200);
    QElapsedTimer t;
    t.start();
    const auto mine = SendMessage(*agent, WM_USER_NOTIFY, 0, 6, 4000);
    ASSERT_TRUE(mine.has_value());
    EXPECT_EQ(*mine, 1006);
    EXPECT_LT(t.elapsed(), 2000);
    const QByteArray theirs = peer.next("sent");
    EXPECT_TRUE(theirs.startsWith("sent 2001 ")) << theirs.toStdString();
    EXPECT_EQ(handled, 1);

    // A handler that sends back to the process that is waiting for it.
    ASSERT_EQ(peer.ask("handler agent sendback " + hex(kOrvik) + " 2000"), "ok");
    t.restart();
    const auto nested = SendMessage(*agent, WM_USER_NOTIFY, 0, 10, 4000);
    ASSERT_TRUE(nested.has_value());
    EXPECT_EQ(*nested, 2011 + 1); // our handler saw lParam 11; the agent added one
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(handled, 2);
}

TEST(Rendezvous, SendToAProcessThatDoesNotAnswerEndsAtItsBound)
{
    Peer peer;
    peer.endpoint("agent", RankWindow, false, QStringLiteral("OrvikAgent"));
    const auto ref = FindWindow(QStringLiteral("OrvikAgent"));
    ASSERT_TRUE(ref.has_value());
    ASSERT_EQ(::kill(pid_t(peer.pid()), SIGSTOP), 0);
    QElapsedTimer t;
    t.start();
    const auto result = SendMessage(*ref, WM_USER_NOTIFY, 0, 6, 300);
    const qint64 elapsed = t.elapsed();
    ::kill(pid_t(peer.pid()), SIGCONT);
    EXPECT_FALSE(result.has_value());
    EXPECT_GE(elapsed, 300);
    EXPECT_LT(elapsed, 1500);

    // Gone altogether: no waiting at all.
    ASSERT_EQ(peer.ask("drop agent"), "ok");
    t.restart();
    EXPECT_FALSE(SendMessage(*ref, WM_USER_NOTIFY, 0, 6, 3000).has_value());
    EXPECT_LT(t.elapsed(), 200);
}

TEST(Rendezvous, CloseFrontMoveAndSizeReachTheWindow)
{
    Peer peer;
    peer.endpoint("signon", RankWindow, true, QStringLiteral("Sign On"));
    ASSERT_EQ(peer.ask("resize signon 120 80"), "ok");
    const auto ref = FindWindow(QStringLiteral("Sign On"));
    ASSERT_TRUE(ref.has_value());

    const auto size = WindowClientSize(*ref);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, QSize(120, 80));
    ASSERT_TRUE(MoveWindowTo(*ref, 30, 40));
    EXPECT_EQ(peer.next("move"), "move signon 30 40");
    EXPECT_EQ(peer.ask("pos signon", "pos"), "pos 30 40");
    ASSERT_TRUE(BringWindowToFront(*ref));
    EXPECT_EQ(peer.next("front"), "front signon");
    EXPECT_EQ(peer.ask("visible signon", "visible"), "visible 0") << "a hidden window was shown";
    ASSERT_EQ(peer.ask("show signon"), "ok");
    ASSERT_TRUE(CloseWindow(*ref));
    EXPECT_EQ(peer.next("close"), "close signon");
    EXPECT_EQ(peer.ask("visible signon", "visible"), "visible 0");

    // A window without a widget has no size to tell.
    peer.endpoint("app", RankApplicationWindow, false, kOrvik);
    const auto app = FindWindow(kOrvik);
    ASSERT_TRUE(app.has_value());
    EXPECT_FALSE(WindowClientSize(*app).has_value());
}

TEST(Rendezvous, OwnWindowsAnswerTheirOwnProcess)
{
    QWidget widget;
    WindowEndpoint endpoint(QStringLiteral("OrvikAgent"), RankWindow, &widget);
    endpoint.setHandler([](quint32, qint64 w, qint64 l, const QString& text) { return w + l + text.size(); });
    const auto ref = FindWindow(QStringLiteral("OrvikAgent"));
    ASSERT_TRUE(ref.has_value());
    EXPECT_EQ(SendMessage(*ref, WM_USER_NOTIFY, 1, 2, 2000, QStringLiteral("abc")), std::optional<qint64>(6));

    bool closed = false;
    QObject::connect(&endpoint, &WindowEndpoint::closeRequested, [&] { closed = true; });
    widget.show();
    ASSERT_TRUE(CloseWindow(*ref));
    EXPECT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_FALSE(widget.isVisible());
}

TEST(Rendezvous, MessagesToAWindowKeepTheirOrderAndJunkIsDropped)
{
    WindowEndpoint endpoint(kOrvik, RankTopMostWindow);
    QList<qint64> seen;
    endpoint.setHandler([&](quint32, qint64, qint64 lParam, const QString&) -> qint64 {
        seen << lParam;
        return 0;
    });
    const WindowRef ref = endpoint.ref();

    // The first post is slow to arrive; what comes after it waits for it.
    const int slow = rawConnect(ref.endpoint);
    ASSERT_GE(slow, 0);
    const QByteArray first = rawRequest(1, WM_USER_NOTIFY, 1);
    ASSERT_EQ(::write(slow, first.constData(), 10), 10);
    spinUntil([] { return false; }, 50);
    ASSERT_TRUE(PostMessage(ref, WM_USER_NOTIFY, 0, 2));
    spinUntil([] { return false; }, 50);
    EXPECT_TRUE(seen.isEmpty()) << "overtook a post still arriving";
    ASSERT_EQ(::write(slow, first.constData() + 10, first.size() - 10), first.size() - 10);
    ::close(slow);
    EXPECT_TRUE(spinUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (QList<qint64>{1, 2}));

    // Garbage, a foreign kind and an over-long text are dropped without an answer.
    seen.clear();
    QByteArray badKind = rawRequest(9, WM_USER_NOTIFY, 3);
    QByteArray longText = rawRequest(1, WM_USER_NOTIFY, 4);
    qToLittleEndian<quint32>(100000, longText.data() + 28);
    for (const QByteArray& junk : {QByteArray(64, 'x'), badKind, longText + QByteArray(2000, 'a')}) {
        const int fd = rawConnect(ref.endpoint);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, junk.constData(), junk.size()), junk.size());
        ::shutdown(fd, SHUT_WR);
        char reply[16];
        bool closed = false;
        spinUntil([&] {
            const ssize_t n = ::recv(fd, reply, sizeof(reply), MSG_DONTWAIT);
            closed = n == 0 || (n < 0 && errno != EAGAIN);
            return closed;
        });
        EXPECT_TRUE(closed);
        ::close(fd);
    }
    ASSERT_TRUE(SendMessage(ref, WM_USER_NOTIFY, 0, 5, 2000).has_value());
    EXPECT_EQ(seen, QList<qint64>{5});
}

TEST(Rendezvous, HandOverTextIsCutToWholeCharacters)
{
    EXPECT_EQ(CutHandOverText(QString(300, u'a')), QString(255, u'a'));
    EXPECT_EQ(CutHandOverText(QString(255, u'a')), QString(255, u'a'));
    // A character outside the basic plane straddling the limit is left out whole.
    const QString straddling = QString(254, u'a') + QStringLiteral("\U0001F600") + u'b';
    EXPECT_EQ(CutHandOverText(straddling), QString(254, u'a'));
}

TEST(Rendezvous, FolderIsPrivate)
{
    QTemporaryDir temp;
    const QString fresh = temp.path() + QStringLiteral("/a/rt");
    {
        // Made private whatever the umask lets through.
        const mode_t oldMask = ::umask(0);
        const ScopedEnv env("ORVIK_RUNTIME_DIR", fresh);
        EXPECT_EQ(RendezvousFolder(), fresh);
        ::umask(oldMask);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }

    // A folder that is not safely ours is refused, with the reason, and never repaired: others
    // may have put their own sockets into it.
    const QString open = temp.path() + QStringLiteral("/open");
    ASSERT_TRUE(QDir().mkpath(open));
    ::chmod(QFile::encodeName(open).constData(), 0755);
    const QString link = temp.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(fresh, link));
    const QString file = temp.path() + QStringLiteral("/file");
    touch(file);
    const QString others = temp.path() + QStringLiteral("/others");
    ASSERT_TRUE(QDir().mkpath(others));
    ::chmod(QFile::encodeName(others).constData(), 0700);
    const bool root = ::getuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(others).constData(), 65534, 65534), 0);
    }
    const struct {
        QString folder;
        QString reason;
    } refused[] = {
        {open, QStringLiteral("has mode 0755, not 0700")},
        {link, QStringLiteral("is not a folder")},
        {file, QStringLiteral("is not a folder")},
        {others, QStringLiteral("belongs to another user (uid 65534)")},
    };
    for (const auto& c : refused) {
        if (c.folder == others && !root)
            continue; // only root can give a folder away
        SCOPED_TRACE(c.folder.toStdString());
        const ScopedEnv env("ORVIK_RUNTIME_DIR", c.folder);
        QString error;
        EXPECT_EQ(RendezvousFolder(&error), QString());
        EXPECT_TRUE(error.startsWith(c.folder) && error.contains(c.reason)) << error.toStdString();
        WindowEndpoint endpoint(QStringLiteral("Nowhere"));
        EXPECT_FALSE(endpoint.isRegistered());
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(open).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "changed instead of refused";
}

TEST(Rendezvous, AnotherUsersConnectionIsRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);

    // A folder the other user can reach, so only the peer check stands in the way.
    QTemporaryDir temp;
    const QByteArray old = qgetenv("ORVIK_RUNTIME_DIR");
    qputenv("ORVIK_RUNTIME_DIR", QFile::encodeName(temp.path() + QStringLiteral("/rt")));
    int handled = 0;
    WindowEndpoint endpoint(kOrvik, RankTopMostWindow);
    endpoint.setHandler([&](quint32, qint64, qint64, const QString&) -> qint64 { return ++handled; });
    ASSERT_TRUE(endpoint.isRegistered());
    const QByteArray socketPath = QFile::encodeName(endpoint.ref().endpoint);
    ::chmod(QFile::encodeName(temp.path()).constData(), 0711);
    ::chmod(QFile::encodeName(temp.path() + QStringLiteral("/rt")).constData(), 0711);
    ::chmod(socketPath.constData(), 0666);

    const QByteArray request = rawRequest(2, WM_USER_NOTIFY, 1);

    // The child connects, as nobody or as ourselves, and tells by its exit code what it got.
    auto attempt = [&](bool asNobody) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                             ::setuid(nobody->pw_uid) != 0))
                ::_exit(10);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strncpy(addr.sun_path, socketPath.constData(), sizeof(addr.sun_path) - 1);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
                ::_exit(11); // never reached the socket: the check under test was not tried
            timeval tv{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
            if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
                ::_exit(0); // closed on us already
            char reply[16];
            const ssize_t n = ::recv(fd, reply, sizeof(reply), MSG_WAITALL);
            ::_exit(n == 16 ? 1 : 0);
        }
        int status = -1;
        spinUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 8000);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    EXPECT_EQ(attempt(true), 0) << "another user's request was answered";
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(attempt(false), 1) << "our own request must pass, else the test shows nothing";
    EXPECT_EQ(handled, 1);
    qputenv("ORVIK_RUNTIME_DIR", old);
}

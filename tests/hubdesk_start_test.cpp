// hubdesk started as a real program: the first start shows the sign-on window, a second start
// hands over to it and ends, and nothing starts while an update holds the title "Navrel®".
#include "printers.h"
#include "rendezvous.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString AppTitle = QString::fromUtf8("ORVIK\u00AE");
const QString Updater = QString::fromUtf8("Navrel\u00AE");
constexpr int Bound = 10000;

bool WaitFor(const std::function<bool()>& done, int ms = Bound)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

class HubdeskStart : public ::testing::Test {
protected:
    QTemporaryDir root;
    std::vector<std::unique_ptr<QProcess>> processes;

    QString windows() const { return root.filePath("windows"); }
    QString program() const { return root.filePath("program"); }
    // Every message box the programs show, one line each, answered as closing it would.
    QString boxLog() const { return root.filePath("boxes.log"); }
    QString boxes() const
    {
        QFile log(boxLog());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    void SetUp() override
    {
        QDir().mkpath(windows() + "/my friends/ann");
        QDir().mkpath(program());
        writeFile(windows() + "/hubdesk.ini",
                  "[Main]\r\ninstall=" + program().toUtf8() + "\r\nVersion=9.9\r\nuserLoginName=ann\r\n");
        writeFile(windows() + "/my friends/ann/user.dat", "[user]\r\npassword=\r\nSave=0\r\n");
        // A stand-in tray agent that only notes each start.
        writeFile(program() + "/traywatch", "#!/bin/sh\necho started >> \"$(dirname \"$0\")/traywatch.log\"\n");
        QFile::setPermissions(program() + "/traywatch", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        for (auto& p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(Bound);
            }
        }
    }

    static void writeFile(const QString& path, const QByteArray& content)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    QProcess* start(const QString& executable, const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ORVIK_WINDOWS_DIR", windows());
        env.insert("ORVIK_BOX_LOG", boxLog());
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(executable, arguments);
        EXPECT_TRUE(process->waitForStarted(Bound));
        processes.push_back(std::move(process));
        return processes.back().get();
    }
    QProcess* hubdesk(const QStringList& arguments = {}) { return start(HUBDESK_PROGRAM, arguments); }

    // Waits for the process's end while this process keeps handling its own windows' messages.
    static bool Finished(QProcess* p)
    {
        return WaitFor([p] { return p->state() == QProcess::NotRunning; });
    }

    int traywatchStarts() const
    {
        QFile log(program() + "/traywatch.log");
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return int(log.readAll().count('\n'));
    }
    QString lastSplash() const
    {
        QFile ini(windows() + "/hubdesk.ini");
        if (!ini.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray& line : ini.readAll().split('\n'))
            if (line.toLower().startsWith("lastsplash="))
                return QString::fromLatin1(line.mid(11).trimmed());
        return {};
    }
    static qint64 PidOf(const QString& title)
    {
        const auto window = platform::FindWindow(title);
        return window ? window->pid : 0;
    }
};

} // namespace

TEST_F(HubdeskStart, ASecondStartHandsOverToTheRunningOneAndEnds)
{
    QProcess* first = hubdesk();
    ASSERT_TRUE(WaitFor([&] { return PidOf("Sign On") == first->processId(); }));
    EXPECT_EQ(PidOf(AppTitle), first->processId());
    // Both come once the window is drawn, the agent's start first.
    ASSERT_TRUE(WaitFor([&] { return traywatchStarts() == 1 && lastSplash() == "1"; }))
        << traywatchStarts() << " agent starts, lastSplash " << lastSplash().toStdString();

    for (const QStringList& arguments : {QStringList{}, QStringList{"orvik:plugin?param=chess"},
                                         QStringList{QString(300, 'a')}}) {
        QProcess* second = hubdesk(arguments);
        ASSERT_TRUE(Finished(second)) << arguments.value(0).toStdString();
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
        // The second start made no window of its own and the first goes on as it was.
        EXPECT_EQ(first->state(), QProcess::Running);
        EXPECT_EQ(PidOf("Sign On"), first->processId());
        EXPECT_EQ(PidOf(AppTitle), first->processId());
        EXPECT_EQ(platform::FindWindows("Sign On").size(), 1);
        EXPECT_EQ(traywatchStarts(), 1);
        EXPECT_EQ(lastSplash(), "1");
    }

    // The close message to its application window ends the running client, as an update
    // closes it.
    const auto app = platform::FindWindow(AppTitle);
    ASSERT_TRUE(app.has_value());
    ASSERT_TRUE(platform::CloseWindow(*app));
    ASSERT_TRUE(Finished(first));
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_FALSE(platform::FindWindow("Sign On").has_value());
    EXPECT_FALSE(platform::FindWindow(AppTitle).has_value());
}

// The sign-on window comes up without the libraries of the work that may follow it (TCP, sound,
// downloads, packages): each loads at its first use.
TEST_F(HubdeskStart, TheSignOnWindowComesUpWithoutTheLibrariesOfLaterWork)
{
    QProcess* first = hubdesk();
    ASSERT_TRUE(WaitFor([&] { return PidOf("Sign On") == first->processId(); }));
    QTest::qWait(300);
    QFile maps(QString("/proc/%1/maps").arg(first->processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray loaded = maps.readAll();
    ASSERT_TRUE(loaded.contains("libQt6Widgets"));
    for (const char* later : {"libQt6Network", "liborvik_net", "libQt6Multimedia", "liborvik_sound", "libcurl", "libzip"})
        EXPECT_FALSE(loaded.contains(later)) << later;
}

TEST_F(HubdeskStart, TheRunningWindowIsBroughtForwardOrHandedTheArgument)
{
    // Here this test is the running client's sign-on window, so it sees what arrives.
    QWidget window;
    platform::WindowEndpoint signOn("Sign On", platform::RankWindow, &window);
    QSignalSpy front(&signOn, &platform::WindowEndpoint::bringToFrontRequested);
    QSignalSpy messages(&signOn, &platform::WindowEndpoint::messageReceived);

    QProcess* plain = hubdesk();
    ASSERT_TRUE(Finished(plain));
    EXPECT_EQ(plain->exitCode(), 0);
    ASSERT_TRUE(WaitFor([&] { return front.count() == 1; }, 2000));
    EXPECT_EQ(messages.count(), 0);

    const QString argument = QString(250, 'p') + "/data/extra.odf";
    QProcess* withArgument = hubdesk({argument});
    ASSERT_TRUE(Finished(withArgument));
    ASSERT_TRUE(WaitFor([&] { return messages.count() == 1; }, 2000));
    EXPECT_EQ(messages.at(0).at(0).toUInt(), platform::WM_USER_NOTIFY);
    EXPECT_EQ(messages.at(0).at(1).toLongLong(), 0);
    EXPECT_NE(messages.at(0).at(2).toLongLong(), 0);
    EXPECT_EQ(messages.at(0).at(3).toString(), argument.left(255));
    EXPECT_EQ(front.count(), 1);
    EXPECT_EQ(traywatchStarts(), 0);
}

// A skin install killed between its two renames left no active skin folder, the skin set aside
// in its staging folder: the next start puts it back and removes what installs left.
TEST_F(HubdeskStart, AStartPutsBackTheSkinAKilledInstallSetAside)
{
    // The skins lie in the program's own folder: the program runs from the test's.
    const QString exe = program() + "/hubdesk";
    ASSERT_TRUE(QFile::copy(HUBDESK_PROGRAM, exe));
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString skins = program() + "/skins/";
    for (const char* folder : {".skin-install-Ab12Cd/old", ".skin-install-Ab12Cd/skin", ".skin-install-Xy34Zw/skin"})
        ASSERT_TRUE(QDir().mkpath(skins + folder));
    writeFile(skins + ".skin-install-Ab12Cd/old/skin.inf", "[Header]\r\nSkinName=kept\r\n");
    writeFile(skins + ".skin-install-Ab12Cd/skin/skin.inf", "[Header]\r\nSkinName=new\r\n");
    writeFile(skins + ".skin-install-Xy34Zw/skin/main.bmp", "half");

    QProcess* first = start(exe, {});
    ASSERT_TRUE(WaitFor([&] { return PidOf("Sign On") == first->processId(); }));
    QFile inf(skins + "active/skin.inf");
    ASSERT_TRUE(inf.open(QIODevice::ReadOnly));
    EXPECT_EQ(inf.readAll(), "[Header]\r\nSkinName=kept\r\n");
    EXPECT_EQ(QDir(skins).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"active"});
    // The sign-on window has started its tray agent, which ends on its own.
    EXPECT_TRUE(WaitFor([&] { return traywatchStarts() == 1; }));
}

TEST_F(HubdeskStart, NothingStartsWhileAnUpdateHoldsItsTitle)
{
    QProcess* holder = start(HOLD_TITLE_PROGRAM, {Updater});
    ASSERT_TRUE(holder->waitForReadyRead(Bound));
    ASSERT_TRUE(platform::FindWindow(Updater).has_value());

    // Without an instance: the warning is shown, the start ends, and no window is made.
    const QString warning =
        QString::fromUtf8("Warning\tORVIK\u00AE\t\\rORVIK update is in progress, cannot start ORVIK\u00AE.\n");
    QProcess* refused = hubdesk();
    ASSERT_TRUE(Finished(refused));
    EXPECT_EQ(refused->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(boxes(), warning);
    EXPECT_FALSE(platform::FindWindow("Sign On").has_value());
    EXPECT_FALSE(platform::FindWindow(AppTitle).has_value());
    EXPECT_EQ(traywatchStarts(), 0);
    EXPECT_TRUE(lastSplash().isEmpty());

    // With an instance running: it is neither brought forward nor handed anything.
    QWidget window;
    platform::WindowEndpoint signOn("Sign On", platform::RankWindow, &window);
    QSignalSpy front(&signOn, &platform::WindowEndpoint::bringToFrontRequested);
    QSignalSpy messages(&signOn, &platform::WindowEndpoint::messageReceived);
    QProcess* alsoRefused = hubdesk({"wm_undock"});
    ASSERT_TRUE(Finished(alsoRefused));
    EXPECT_EQ(boxes(), warning + warning);
    EXPECT_EQ(front.count(), 0);
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(traywatchStarts(), 0);

    holder->closeWriteChannel();
    EXPECT_TRUE(Finished(holder));
}

// The updater's window against a local web server: the suite closed, both downloads, and the
// signature check that decides whether the installer runs.
#include "manifest.h"
#include "unit1.h"

#include "codesign.h"
#include "httppeers.h"
#include "printers.h"
#include "recorders.h"
#include "rendezvous.h"
#include "scriptedboxes.h"
#include "suitedirs.h"
#include "titles.h"

#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QPointer>
#include <QProgressBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace newver;
using platform::BoxButtons;
using platform::BoxKind;
using platform::BoxResult;

namespace {

const QByteArray Payload = "#!/bin/sh\necho installing\n";

// Gives each test a program folder with a fresh publisher key, a local web server and a recorder
// of program starts. A test sets manifest, and installer if it needs another file, then calls
// run() and deletes the form itself.
class Updater : public ::testing::Test {
protected:
    Updater()
    {
        // The former timing is kept so the destructor can restore it; otherwise these values would
        // leak into later tests.
        m_timing = SetTiming({2000, 2000, 500, 10});
        publisher = platform::MakeSigningKeys();
        QDir().mkpath(dirs.programFile("keys"));
        // Only the public half goes into the program folder, and it must be there before a window
        // checks a signature.
        SuiteDirs::writeFile(dirs.programFile("keys/publisher.pub"), platform::KeyToText(publisher.publicKey));
        installer = platform::SignPayload(Payload, publisher.secretKey);
        // The handler reads manifest when the request comes, so a test may set it after
        // construction, up to the download.
        m_server.route("/update.xml", [this] {
            ++manifestHits;
            return QHttpServerResponse("text/xml", manifest);
        });
        m_server.route("/update.exe", [this] {
            ++installerHits;
            // Holds this thread, and with it the answer.
            QThread::msleep(answerDelayMs);
            return QHttpServerResponse("application/octet-stream", installer);
        });
        // The system picks a free port here. Addresses built by url() hold only after this call.
        m_port = m_server.listen(QHostAddress::LocalHost);
    }
    ~Updater() override
    {
        SetTiming(m_timing);
        // The test for an empty name matters: QDir of an empty path is the current directory,
        // which would then be deleted.
        if (!startedFolder.isEmpty())
            QDir(startedFolder).removeRecursively();
    }

    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    // The size is the caller's choice and need not match the installer. Lines end in "\r\n", so
    // the reader's folding of line ends is used too.
    QByteArray manifestFor(qint64 size) const
    {
        return "<update>\r\n<platform name=\"win32\">\r\n<version>2.0</version>\r\n<url>" + url("/update.exe").toLatin1()
               + "</url>\r\n<size>" + QByteArray::number(size) + "</size>\r\n</platform>\r\n</update>\r\n";
    }

    // Runs the window until it closes; what it started, if anything.
    QString run(const QString& parameter)
    {
        // The form stays alive after closing, because its results, texts and folder are read
        // afterwards. The caller must delete it.
        form = new TForm1(parameter);
        bool closed = false;
        QObject::connect(form, &TForm1::closed, [&] { closed = true; });
        form->show();
        // A window that never closes fails the test after 15 seconds, but the function still goes
        // on and returns.
        EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 15000));
        const QString started = form->StartedInstaller();
        // Kept for refused runs too, so tests can check that the folder is gone; startedFolder is
        // set only when an installer ran.
        folder = form->DownloadFolder();
        if (!started.isEmpty())
            startedFolder = folder;
        return started;
    }

    SuiteDirs dirs;
    platform::KeyPair publisher;
    QByteArray manifest;
    QByteArray installer;
    int manifestHits = 0;
    int installerHits = 0;
    unsigned long answerDelayMs = 0;
    QPointer<TForm1> form;
    QString folder;
    QString startedFolder;
    platform::ProgramRecorder programs;

private:
    Timing m_timing;
    // Declared after the members its handlers use, so it is destroyed before them.
    QHttpServer m_server;
    quint16 m_port = 0;
};

TEST_F(Updater, RunsExactlyTheVerifiedInstallerFromAPrivateFolder)
{
    manifest = manifestFor(installer.size());
    const QString started = run(url("/update.xml"));
    ASSERT_FALSE(started.isEmpty());
    // Comparing with a one-item list also rules out a second start.
    EXPECT_EQ(programs.starts(), QList<platform::ProgramRecorder::Start>({{started, {}}}));
    EXPECT_EQ(QFileInfo(started).dir().path(), folder);
    EXPECT_FALSE(folder.startsWith(QDir::tempPath() + "/update"));
    // The keyword is needed because a function of the same name hides the type.
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask drops the file type bits. 0700 leaves all rights to the owner and none to group or
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The trailer is gone: the checked bytes run, and nothing else is left beside them.
    EXPECT_EQ(SuiteDirs::readFile(started), Payload);
    EXPECT_TRUE(QFileInfo(started).isExecutable());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"installer"}));
    EXPECT_EQ(form->windowTitle(), "Orvik Instant Update - Download complete");
    EXPECT_EQ(form->SourceText(), "\rFile Download Successful");
    // The size shown is that of the signed file as downloaded, larger than the payload left on
    // disk.
    EXPECT_EQ(form->DestText(), "update.exe (" + QString::number(installer.size()) + " bytes) Downloaded.");
    EXPECT_EQ(form->ProgressBar->value(), 100);
    delete form;
}

TEST_F(Updater, RefusesInstallersThatFailTheSignatureCheck)
{
    const platform::KeyPair foreign = platform::MakeSigningKeys();
    QByteArray tampered = installer;
    // The signature sits in a trailer, so index 12 falls in the payload: the "h" of "echo" becomes
    // "X" and the signature no longer fits.
    tampered[12] = 'X';
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"tampered", tampered},
        {"foreign", platform::SignPayload(Payload, foreign.secretKey)},
        {"unsigned", Payload},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installer = c.file;
        // The size is taken from the altered file, so the manifest is right and the signature
        // alone can cause the refusal.
        manifest = manifestFor(installer.size());
        platform::ScriptedBoxes boxes;
        boxes.expect("\rThe downloaded update does not carry the publisher's signature. It was deleted and not run.",
                     BoxKind::Error, BoxButtons::Ok, BoxResult::Ok);
        EXPECT_TRUE(run(url("/update.xml")).isEmpty());
        EXPECT_TRUE(programs.starts().isEmpty());
        delete form;
        // Checked after the form is deleted: by then the whole download folder must be gone, and
        // the refused file with it.
        EXPECT_FALSE(QDir(folder).exists());
    }
}

TEST_F(Updater, AStaleSizeInTheManifestDoesNotBreakTheUpdate)
{
    // The size only drives the progress bar: smaller, larger or none, the installer still runs.
    for (const qint64 size : {qint64(20), qint64(0), qint64(installer.size()) * 10}) {
        SCOPED_TRACE(size);
        // No box is expected: one fails the test and is answered at once, so the window ends.
        const platform::ScriptedBoxes boxes;
        manifest = manifestFor(size);
        const QString started = run(url("/update.xml"));
        ASSERT_FALSE(started.isEmpty());
        EXPECT_EQ(SuiteDirs::readFile(started), Payload);
        // The recorder and the fixture outlive each round. Starts are cleared, and the folder is
        // removed here because startedFolder holds just one path and the next run would overwrite
        // it.
        programs.clear();
        delete form;
        QDir(startedFolder).removeRecursively();
        startedFolder.clear();
    }
}

// An installer may take longer than a download's default time: its own bound is larger.
TEST_F(Updater, TheInstallerMayTakeLongerThanADownloadsDefaultTime)
{
    // The default time drops to 1000 ms while the installer's answer takes 3000 ms, so a download
    // held to the default would fail. The size bound keeps its default.
    const platform::ScopedHttpBounds shortTime({platform::HttpBounds{}.maxBytes, 1000});
    const platform::ScriptedBoxes boxes;
    manifest = manifestFor(installer.size());
    answerDelayMs = 3000;
    const QString started = run(url("/update.xml"));
    ASSERT_FALSE(started.isEmpty());
    EXPECT_EQ(SuiteDirs::readFile(started), Payload);
    delete form;
}

// Every row must fail before the installer is asked for, hence zero hits. The second row does open
// a win32 block but has no url line; the third is 65546 bytes against a bound of 65536.
TEST_F(Updater, NothingRunsWithoutAnInstallerOrAfterAFailedDownload)
{
    const struct {
        const char* name;
        QByteArray manifest;
        QString box;
        int installerHits;
    } cases[] = {
        {"no win32 block", "<platform name=\"mac\">\r\n<url>" + url("/update.exe").toLatin1() + "</url>\r\n</platform>\r\n",
         "\rThe update manifest names no installer. Nothing was installed.", 0},
        {"no url", "<platform name=\"win32\">\r\n<size>10</size>\r\n</platform>\r\n",
         "\rThe update manifest names no installer. Nothing was installed.", 0},
        {"manifest too large", QByteArray(MaxManifestBytes + 10, ' '),
         "\rThe update could not be downloaded: The download is larger than 65536 bytes\rNothing was installed.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manifest = c.manifest;
        // The counter belongs to the fixture, so it is reset to count one row's requests alone.
        installerHits = 0;
        platform::ScriptedBoxes boxes;
        boxes.expect(c.box, BoxKind::Error, BoxButtons::Ok, BoxResult::Ok, ApplicationTitle);
        EXPECT_TRUE(run(url("/update.xml")).isEmpty());
        EXPECT_TRUE(programs.starts().isEmpty());
        EXPECT_EQ(installerHits, c.installerHits);
        delete form;
    }
}

TEST_F(Updater, ClosesTheSuiteInOrderAndMarksTheUpdateWhileItRuns)
{
    manifest = manifestFor(installer.size());
    QStringList closed;
    auto client = std::make_unique<platform::WindowEndpoint>(orvik::ClientTitle, platform::RankTopMostWindow);
    std::unique_ptr<platform::WindowEndpoint> signOn;
    auto agent = std::make_unique<platform::WindowEndpoint>(orvik::AgentTitle);
    QObject::connect(client.get(), &platform::WindowEndpoint::closeRequested, [&] {
        closed << "ORVIK";
        // The main client's sign-on window comes back a moment later.
        QTimer::singleShot(50, [&] {
            signOn = std::make_unique<platform::WindowEndpoint>(orvik::SignOnTitle);
            QObject::connect(signOn.get(), &platform::WindowEndpoint::closeRequested, [&] {
                closed << "Sign On";
                QTimer::singleShot(0, [&] { signOn.reset(); });
            });
        });
        // Deletion waits for the event loop, because resetting the endpoint here would destroy it
        // while it is still emitting its signal. The other two windows do the same.
        QTimer::singleShot(0, [&] { client.reset(); });
    });
    QObject::connect(agent.get(), &platform::WindowEndpoint::closeRequested, [&] {
        closed << "OrvikAgent";
        QTimer::singleShot(0, [&] { agent.reset(); });
    });
    bool markedDuringUpdate = false;
    programs.setResult(true);
    QTimer probe;
    // The mark exists only during the run, so it is looked for every 5 ms, and one sighting is
    // enough.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        markedDuringUpdate = markedDuringUpdate || platform::FindWindow(orvik::UpdaterTitle).has_value();
    });
    probe.start(5);
    EXPECT_FALSE(run(url("/update.xml")).isEmpty());
    EXPECT_EQ(closed, QStringList({"ORVIK", "Sign On", "OrvikAgent"}));
    EXPECT_TRUE(markedDuringUpdate);
    delete form;
    // The mark goes with the updater, whatever became of the update.
    EXPECT_FALSE(platform::FindWindow(orvik::UpdaterTitle));
}

TEST_F(Updater, AWindowOfTheSuiteThatStaysStopsTheInstaller)
{
    manifest = manifestFor(installer.size());
    platform::WindowEndpoint stubborn(orvik::AgentTitle); // acknowledges WM_CLOSE and stays
    platform::ScriptedBoxes boxes;
    boxes.expect("\rOrvik is still running, so the update was not installed. Close Orvik and try again.",
                 BoxKind::Error, BoxButtons::Ok, BoxResult::Ok);
    EXPECT_TRUE(run(url("/update.xml")).isEmpty());
    EXPECT_TRUE(programs.starts().isEmpty());
    // Checked while the form still lives, so its destruction cannot be what removed the file.
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath("installer")));
    delete form;
}

// An empty parameter must end the run before any effect: the client window gets no close request,
// the manifest is not fetched and no download folder is named.
TEST_F(Updater, WithoutAParameterItClosesAtOnceAndClosesNothing)
{
    bool clientClosed = false;
    platform::WindowEndpoint client(orvik::ClientTitle, platform::RankTopMostWindow);
    QObject::connect(&client, &platform::WindowEndpoint::closeRequested, [&] { clientClosed = true; });
    EXPECT_TRUE(run(QString()).isEmpty());
    EXPECT_FALSE(clientClosed);
    EXPECT_EQ(manifestHits, 0);
    EXPECT_TRUE(folder.isEmpty());
    delete form;
}

// Does not use run(), which waits for the window to close by itself; here the click has to come in
// the middle of a download.
TEST_F(Updater, CancelDuringADownloadRunsNothing)
{
    // A server that answers the manifest with its head and a little body, then waits.
    QTcpServer slow;
    ASSERT_TRUE(slow.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    QObject::connect(&slow, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = slow.nextPendingConnection();
        held << s;
        QObject::connect(s, &QTcpSocket::readyRead, [s] {
            s->readAll();
            // The head promises 9000 bytes and 2000 follow, so the download cannot complete and is
            // still open when the button is clicked.
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n\r\n" + QByteArray(2000, '<'));
        });
    });
    form = new TForm1(QStringLiteral("http://127.0.0.1:%1/update.xml").arg(slow.serverPort()));
    bool closed = false;
    QObject::connect(form, &TForm1::closed, [&] { closed = true; });
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->windowTitle() == "100% of update.xml Copied."; }, 15000));
    EXPECT_EQ(form->DestText(), "Download to:  " + QDir(form->DownloadFolder()).filePath("update.xml").toLower()
                                    + "\rTransfer:         Downloading 1024 of 140 bytes");
    form->SpeedButton1->click();
    // No event loop runs between the click and this check, so the window must close within the
    // click itself.
    EXPECT_TRUE(closed);
    // Copied first, because the form can no longer be asked once it is deleted.
    const QString folderPath = form->DownloadFolder();
    delete form;
    EXPECT_TRUE(programs.starts().isEmpty());
    EXPECT_FALSE(QDir(folderPath).exists());
}

} // namespace

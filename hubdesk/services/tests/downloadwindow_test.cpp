// The download window against the stand-in service and against servers that answer slowly,
// break off or refuse; skin packages installed after a download.
#include "downloadsfixture.h"
#include "skinfixtures.h"

#include "services/downloadwindow.h"
#include "services/skinpackages.h"
#include "skin/skininstall.h"

#include "httpget.h"

#include "printers.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace hubdesk;

namespace {

// Runs downloads through real windows. One service process and its content folder serve the whole
// suite, so files a test adds there stay for later tests, while the program folder object and the
// list of captions belong to a single test. Tests call start() to set up and launch a window, then
// usually ended() to wait for its outcome.
class DownloadWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        content = new ContentFolder;
        // 2500 bytes is no whole number of 1024-byte blocks, so the last block of a download is a
        // short one.
        content->write("files/data.bin", Pattern(2500));
        service = new ServiceProcess;
        ASSERT_TRUE(service->start({"--content", content->path()})) << "cannot start orvik-service";
    }
    static void TearDownTestSuite()
    {
        // The process goes first, since it serves from the folder that deleting content removes.
        delete service;
        delete content;
        service = nullptr;
        content = nullptr;
    }

    // QFile::copy makes no folders; the initializer of assetsMade has already made the target's
    // folder when this body runs.
    DownloadWindow()
    {
        // As the installer lays it down.
        QFile::copy(QStringLiteral(ORVIK_ASSETS_DIR "/images/download.gif"),
                    dirs.programFile("assets/images/download.gif"));
    }

    static QString served(const QString& path) { return "http://" + service->hostPort() + path; }

    // The window's captions from the start of the download to its end.
    struct Run {
        // Becomes null when the window frees itself, which is how the tests see that it has gone.
        QPointer<TWebDownloadfrm> window;
        QStringList captions;
    };
    // Sets the window's fields before StartDownload uses them. keepOpen is the reverse of the
    // check box, which asks the window to close on completion; total is the size the percentages
    // are reckoned from, whatever the server announces.
    Run start(const QString& url, const QString& dest, qint64 total, bool keepOpen, bool install = false,
              qint64 maxBytes = 0)
    {
        Run run;
        auto* w = new TWebDownloadfrm;
        run.window = w;
        w->Url = url;
        w->DestFile = dest;
        w->TotalBytes = total;
        w->OpenAfter = install;
        w->MaxBytes = maxBytes;
        w->CheckBox1->setChecked(!keepOpen);
        captions.clear();
        // Connected before the start, so that the first caption, "Downloading...", is recorded
        // too.
        QObject::connect(w, &QWidget::windowTitleChanged, w, [this](const QString& t) { captions << t; });
        w->show();
        w->StartDownload();
        return run;
    }
    // A window that closes on completion may be gone before the spy is looked at, so its
    // disappearance counts as an end as well. False means that neither happened within WaitFor's
    // default time.
    static bool ended(const Run& run, QSignalSpy& spy) { return WaitFor([&] { return spy.count() > 0 || !run.window; }); }

    QStringList captions;
    SuiteDirs dirs;
    // Has to stay below dirs: members are initialized in the order of their declaration, and this
    // one uses dirs.
    bool assetsMade = QDir().mkpath(dirs.programFile("assets/images"));
    static ContentFolder* content;
    static ServiceProcess* service;
};

ContentFolder* DownloadWindow::content = nullptr;
ServiceProcess* DownloadWindow::service = nullptr;

// Follows a whole download with the box cleared. The destination is written "Data.BIN" to show
// where case is kept: the captions have it in lower case, the completion text as given.
TEST_F(DownloadWindow, ProgressComesInBlocksThenTheCompletionTexts)
{
    const QString dest = dirs.programFile("Data.BIN");
    Run run = start(served("/files/data.bin"), dest, 2500, true);
    QSignalSpy spy(run.window.data(), &TWebDownloadfrm::downloadEnded);
    ASSERT_TRUE(ended(run, spy));
    ASSERT_TRUE(run.window);
    TWebDownloadfrm* w = run.window;

    // Blocks of 1024 bytes give 1024 / 2500 = 40.96, shown as 41, then 2048 / 2500 = 81.92, shown
    // as 82, and the short last block makes 100.
    EXPECT_EQ(captions, QStringList({"Downloading...", "41% of data.bin Copied.", "82% of data.bin Copied.",
                                     "100% of data.bin Copied.", "Download complete"}));
    EXPECT_EQ(w->SpeedButton1->text(), "&Close");
    // The text itself separates lines with \r, while the label is given \n.
    EXPECT_EQ(w->SourceText(), "\rFile Download Successful");
    EXPECT_EQ(w->SourceLbl->text(), "\nFile Download Successful");
    EXPECT_EQ(w->DestText(), "File:      Data.BIN (2500 bytes) Downloaded.");
    EXPECT_EQ(w->ProgressBar->value(), 100);
    EXPECT_EQ(w->animation()->state(), QMovie::NotRunning);
    EXPECT_EQ(SuiteDirs::readFile(dest), Pattern(2500));
    // With the box cleared the window stays until its button closes it.
    EXPECT_TRUE(w->isVisible());
    w->SpeedButton1->click();
    EXPECT_TRUE(WaitFor([&] { return !run.window; }));
}

TEST_F(DownloadWindow, ShowsTheSourceAndTransferWhileReading)
{
    // The 2100 bytes sent hold two whole blocks and 52 bytes over, so reading stops at 2048 of
    // 5000, or 41 percent, and stays there until finish(). That gives the checks below a steady
    // window to look at.
    PartialServer slow(5000, 2100, false);
    // A path longer than the window is wide.
    const QString folder = dirs.programFile(QStringLiteral("downloads/") + QString(70, u'd'));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString dest = folder + "/Slow.bin";
    Run run = start(slow.url(), dest, 5000, true);
    ASSERT_TRUE(WaitFor([&] { return captions.contains("41% of slow.bin Copied."); }));
    TWebDownloadfrm* w = run.window;
    EXPECT_EQ(w->SourceText(), "Saving: \r" + slow.url());
    EXPECT_EQ(w->DestText(), "Download to:  " + dest.toLower() + "\rTransfer:         Downloading 2048 of 5000 bytes");
    // The label loses the path's middle, not the file name at its end.
    const QStringList shown = w->DestLbl->text().split(u'\n');
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown.at(0).startsWith("Download to:  ")) << shown.at(0).toStdString();
    EXPECT_TRUE(shown.at(0).endsWith("/slow.bin")) << shown.at(0).toStdString();
    EXPECT_LE(w->DestLbl->fontMetrics().horizontalAdvance(shown.at(0)), w->DestLbl->width());
    EXPECT_EQ(shown.at(1), "Transfer:         Downloading 2048 of 5000 bytes");
    // Centred on the screen.
    const QRect screen = w->screen()->geometry();
    // One pixel of difference is allowed because centres are whole numbers, and rounding can
    // differ between an odd and an even size.
    EXPECT_LE(std::abs(w->frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(w->frameGeometry().center().y() - screen.center().y()), 1);
    EXPECT_EQ(w->ProgressBar->value(), 41);
    EXPECT_TRUE(w->Downloading());
    EXPECT_EQ(w->animation()->state(), QMovie::Running);
    // Made before finish(), so that the end of the download cannot slip past it.
    QSignalSpy spy(w, &TWebDownloadfrm::downloadEnded);
    slow.finish();
    ASSERT_TRUE(ended(run, spy));
    EXPECT_EQ(SuiteDirs::readFile(dest), slow.body());
    EXPECT_EQ(captions.last(), "Download complete");
    run.window->close();
}

// A download's default time bound is shrunk to nothing: the window's own, longer bound still
// lets a held answer finish.
TEST_F(DownloadWindow, TakesLongerThanADownloadsDefaultTime)
{
    // This default is shared by the whole process, so the old value is kept and put back before
    // the first ASSERT, which would leave the test on failure.
    const platform::HttpBounds old = platform::SetDefaultHttpBounds({platform::DefaultHttpBounds().maxBytes, 1});
    PartialServer slow(5000, 2100, false);
    const QString dest = dirs.programFile("held.bin");
    Run run = start(slow.url(), dest, 5000, true);
    QSignalSpy spy(run.window.data(), &TWebDownloadfrm::downloadEnded);
    const QString reading = "41% of held.bin Copied.";
    // Also stops at the end of the download, so one that fails early is reported at once instead
    // of after the full wait. The result is not needed here, as the caption is checked below.
    WaitFor([&] { return captions.contains(reading) || spy.count() > 0; });
    slow.finish();
    const bool done = ended(run, spy);
    platform::SetDefaultHttpBounds(old);
    ASSERT_TRUE(done);
    EXPECT_TRUE(captions.contains(reading)) << run.window->FailureText().toStdString();
    EXPECT_EQ(SuiteDirs::readFile(dest), slow.body());
    EXPECT_EQ(captions.last(), "Download complete");
    run.window->close();
}

// With no total there is nothing to divide by: the percentage stays 0 through all blocks, and the
// completion text reports the 0 it was given, not the 2500 bytes received.
TEST_F(DownloadWindow, ATotalOfZeroKeepsTheBarAtZero)
{
    const QString dest = dirs.programFile("data.bin");
    Run run = start(served("/files/data.bin"), dest, 0, true);
    QSignalSpy bar(run.window->ProgressBar, &QProgressBar::valueChanged);
    QSignalSpy spy(run.window.data(), &TWebDownloadfrm::downloadEnded);
    ASSERT_TRUE(ended(run, spy));
    EXPECT_EQ(bar.count(), 0);
    EXPECT_EQ(run.window->ProgressBar->value(), 0);
    // (A caption set again to the same text is no change.)
    EXPECT_EQ(captions, QStringList({"Downloading...", "0% of data.bin Copied.", "Download complete"}));
    EXPECT_EQ(run.window->DestText(), "File:      data.bin (0 bytes) Downloaded.");
    run.window->close();
}

// Cancels in the middle of a transfer, once for each state of the box. With the box checked the
// window closes after the cancel by itself; with it cleared a second click is needed.
TEST_F(DownloadWindow, CancelDeletesThePartialFileAndTheBoxDecidesWhetherTheWindowStays)
{
    for (const bool keepOpen : {true, false}) {
        SCOPED_TRACE(keepOpen ? "box cleared" : "box checked");
        // Two whole blocks of the 3000 bytes make 2048 of 100000, shown as 2 percent; the rest
        // never comes, so the download is still reading when the button is clicked.
        PartialServer slow(100000, 3000, false);
        const QString dest = dirs.programFile("part.bin");
        // A file that was there before the download is gone after the cancel as well.
        SuiteDirs::writeFile(dest, "an old file");
        Run run = start(slow.url(), dest, 100000, keepOpen);
        ASSERT_TRUE(WaitFor([&] { return captions.contains("2% of part.bin Copied."); }));
        QSignalSpy spy(run.window.data(), &TWebDownloadfrm::downloadEnded);
        run.window->SpeedButton1->click();
        ASSERT_TRUE(ended(run, spy));
        EXPECT_FALSE(QFile::exists(dest));
        // Hidden files are listed too, so a temporary file left beside the destination would be
        // found. Folders such as assets are not counted.
        EXPECT_EQ(QDir(dirs.programDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
        if (keepOpen) {
            ASSERT_TRUE(run.window);
            EXPECT_TRUE(run.window->isVisible());
            run.window->SpeedButton1->click();
        }
        EXPECT_TRUE(WaitFor([&] { return !run.window; }));
    }
}

// Here the window is closed directly, not through its button. The file is looked for as soon as
// the window is gone, so the job must have ended and cleaned up before the window is freed.
TEST_F(DownloadWindow, ClosingWhileReadingStopsTheJobFirst)
{
    PartialServer slow(100000, 3000, false);
    const QString dest = dirs.programFile("part.bin");
    Run run = start(slow.url(), dest, 100000, true);
    ASSERT_TRUE(WaitFor([&] { return captions.contains("2% of part.bin Copied."); }));
    run.window->close();
    EXPECT_TRUE(WaitFor([&] { return !run.window; }));
    EXPECT_FALSE(QFile::exists(dest));
}

// Puts different kinds of failure through the same checks. Each case asks for an install and has
// the box checked, so a failure taken for a success would show as a closed window or a changed
// skin.
TEST_F(DownloadWindow, AFailedDownloadSaysSoLeavesNoFileAndInstallsNothing)
{
    struct Case {
        const char* name;
        std::function<QString()> url;
        QString dest;
        qint64 maxBytes = 0;
    };
    PartialServer broken(5000, 3000, true);
    const QString skin = dirs.programFile("skins/active/skin.inf");
    // All destinations end in new.skn because the text checked below names that file. The broken
    // server sends 3000 of 5000 bytes and closes, and the last case allows 2000 bytes for a file
    // of 2500.
    const QList<Case> cases = {
        {"404", [] { return served("/files/missing.skn"); }, dirs.programFile("new.skn")},
        {"no connection", [] { return QStringLiteral("http://127.0.0.1:1/x.skn"); }, dirs.programFile("new.skn")},
        {"broken transfer", [&] { return broken.url("/x.skn"); }, dirs.programFile("new.skn")},
        {"unwritable destination", [] { return served("/files/data.bin"); },
         dirs.programFile("no such folder/new.skn")},
        {"larger than its bound", [] { return served("/files/data.bin"); }, dirs.programFile("new.skn"), 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that a change made by one cannot hide in the next.
        SuiteDirs::writeFile(skin, "[Header]\r\nSkinName=Old\r\n");
        Run run = start(c.url(), c.dest, 2500, false, true, c.maxBytes);
        QSignalSpy spy(run.window.data(), &TWebDownloadfrm::downloadEnded);
        ASSERT_TRUE(ended(run, spy));
        // The window stays, although the box asks to close on completion: nothing completed.
        ASSERT_TRUE(run.window);
        EXPECT_EQ(run.window->windowTitle(), "Download failed");
        EXPECT_EQ(run.window->SourceText(), "\rFile Download Failed");
        EXPECT_TRUE(run.window->DestText().startsWith("File:      new.skn was not downloaded.\r"));
        EXPECT_FALSE(run.window->FailureText().isEmpty());
        EXPECT_EQ(run.window->SpeedButton1->text(), "&Close");
        EXPECT_FALSE(QFile::exists(c.dest));
        EXPECT_EQ(SuiteDirs::readFile(skin), "[Header]\r\nSkinName=Old\r\n");
        run.window->SpeedButton1->click();
        EXPECT_TRUE(WaitFor([&] { return !run.window; }));
    }
}

TEST_F(DownloadWindow, ADownloadedPackageReplacesSkinFilesAndKeepsTheOthers)
{
    const QString active = dirs.programFile("skins/active/");
    SuiteDirs::writeFile(active + "skin.inf", "old inf");
    SuiteDirs::writeFile(active + "Main.BMP", "old main");
    SuiteDirs::writeFile(active + "extra.bmp", "kept");
    skintest::WriteZip(content->file("skins/blue.skn"), {{"skin.inf", "new inf"}, {"main.bmp", "new main"}});

    Run run = start(served("/skins/blue.skn"), dirs.programFile("blue.skn"), 0, false, true);
    // The box is checked, so the window's disappearance stands for success; after a failed install
    // it would stay open.
    EXPECT_TRUE(WaitFor([&] { return !run.window; }));
    EXPECT_EQ(SuiteDirs::readFile(active + "skin.inf"), "new inf");
    EXPECT_EQ(SuiteDirs::readFile(active + "main.bmp"), "new main");
    EXPECT_FALSE(QFile::exists(active + "Main.BMP"));
    EXPECT_EQ(SuiteDirs::readFile(active + "extra.bmp"), "kept");
}

// A download that arrives whole but does not install is no "Download complete": the window
// stays, although its box asks it to close on completion, says why, and keeps no file.
TEST_F(DownloadWindow, ADownloadThatDoesNotInstallSaysWhyAndIsNotKept)
{
    const QString active = dirs.programFile("skins/active/");
    // Starts with the signature of a zip entry but has no archive behind it, unlike data.bin,
    // which does not even start as one.
    content->write("skins/broken.skn", "PK\x03\x04 cut off");
    skintest::WriteZip(content->file("skins/escaping.skn"), {{"../skin.inf", "out"}});
    // The content folder is shared by the suite, so the package is written here instead of relying
    // on another test having run.
    skintest::WriteZip(content->file("skins/blue.skn"), {{"skin.inf", "new inf"}});
    const struct {
        const char* name;
        const char* path;
        SkinInstallSeam seam;
        QString why;
    } cases[] = {
        {"no zip archive", "/files/data.bin", {},
         "The skin package new.skn is not a complete zip archive."},
        {"a broken zip archive", "/skins/broken.skn", {},
         "The skin package new.skn is not a complete zip archive."},
        {"nothing to install", "/skins/escaping.skn", {},
         "Nothing was installed: the skin package new.skn holds no file to install."},
        {"a swap that sets the skin aside", "/skins/blue.skn", skintest::SwapSetsSkinAside(active),
         "The new skin cannot take the place of the old one, which is kept aside and comes back at the next "
         "start."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SuiteDirs::writeFile(active + "skin.inf", "old inf");
        // In place before the download starts, because the install follows it without a further
        // call from the test. It is put back before the first ASSERT, so a failing case does not
        // pass it on to later tests.
        const SkinInstallSeam previous = SetSkinInstallSeam(c.seam);
        const QString dest = dirs.programFile("skins/new.skn");
        Run run = start(served(c.path), dest, 0, false, true);
        QSignalSpy spy(run.window.data(), &TWebDownloadfrm::downloadEnded);
        const bool done = ended(run, spy);
        SetSkinInstallSeam(previous);
        ASSERT_TRUE(done);
        EXPECT_FALSE(captions.contains("Download complete")) << captions.join(", ").toStdString();
        ASSERT_TRUE(run.window);
        EXPECT_EQ(run.window->windowTitle(), "Skin not installed");
        EXPECT_EQ(run.window->SourceText(), "\rSkin Installation Failed");
        EXPECT_EQ(run.window->DestText(), "File:      new.skn was downloaded but not installed.\r" + c.why);
        EXPECT_EQ(run.window->FailureText(), c.why);
        EXPECT_EQ(run.window->SpeedButton1->text(), "&Close");
        EXPECT_TRUE(run.window->isVisible());
        EXPECT_FALSE(QFile::exists(dest));
        // The skin set aside comes back at the next start.
        EXPECT_TRUE(RecoverSkinInstalls(QDir::cleanPath(active)));
        EXPECT_EQ(SuiteDirs::readFile(active + "skin.inf"), "old inf");
        run.window->SpeedButton1->click();
        EXPECT_TRUE(WaitFor([&] { return !run.window; }));
    }
}

// An entry leading out of the skin folder is left out without failing the package, as long as
// another entry can be installed. The file must appear neither at the place it names nor under its
// bare name inside the folder.
TEST_F(DownloadWindow, APackageWithAnEscapingEntryInstallsTheRestOnly)
{
    const QString active = dirs.programFile("skins/active/");
    SuiteDirs::writeFile(active + "skin.inf", "old inf");
    skintest::WriteZip(content->file("skins/evil.skn"),
                       {{"skin.inf", "new inf"}, {"../escaped.txt", "out"}});

    Run run = start(served("/skins/evil.skn"), dirs.programFile("evil.skn"), 0, false, true);
    EXPECT_TRUE(WaitFor([&] { return !run.window; }));
    EXPECT_EQ(SuiteDirs::readFile(active + "skin.inf"), "new inf");
    EXPECT_FALSE(QFile::exists(dirs.programFile("skins/escaped.txt")));
    EXPECT_FALSE(QFile::exists(active + "escaped.txt"));
    // The downloaded package is still at its destination after a successful install, so it can be
    // installed again directly, without a window.
    EXPECT_TRUE(InstallSkin(dirs.programFile("evil.skn")));
    EXPECT_FALSE(InstallSkin(dirs.programFile("no such.skn")));
}

// The last two arguments are whether the window is shown and whether the file is installed as a
// skin package.
TEST_F(DownloadWindow, StartDownloadDialogShowsOnlyWhenAskedAndFreesItself)
{
    QPointer<TWebDownloadfrm> shown = StartDownloadDialog(served("/files/data.bin"), dirs.programFile("a.bin"), 2500, true, false);
    QPointer<TWebDownloadfrm> hidden = StartDownloadDialog(served("/files/data.bin"), dirs.programFile("b.bin"), 2500, false, false);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(shown->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(shown->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(shown->size(), QSize(365, 235));
    EXPECT_EQ(shown->CheckBox1->text(), "Close this dialog box when download completes");
    EXPECT_FALSE(hidden->isVisible());
    // Only a package to install is bounded, as its packages are.
    EXPECT_EQ(shown->MaxBytes, 0);
    // This download fails with a missing file. A visible window would stay to say so, but a hidden
    // one has nobody to close it and has to free itself.
    QPointer<TWebDownloadfrm> package =
        StartDownloadDialog(served("/files/missing.skn"), dirs.programFile("c.skn"), 0, false, true);
    EXPECT_EQ(package->MaxBytes, MaxSkinPackageBytes);
    EXPECT_TRUE(WaitFor([&] { return !package; }));
    EXPECT_TRUE(WaitFor([&] { return !shown && !hidden; }));
    EXPECT_EQ(SuiteDirs::readFile(dirs.programFile("a.bin")), Pattern(2500));
    EXPECT_EQ(SuiteDirs::readFile(dirs.programFile("b.bin")), Pattern(2500));
}

TEST(DownloadAnimation, TheCommittedPictureHasItsFrames)
{
    QImageReader reader(QStringLiteral(ORVIK_ASSETS_DIR "/images/download.gif"));
    ASSERT_TRUE(reader.supportsAnimation());
    QList<QImage> frames;
    // Reading stops at the first null image, which comes after the last frame or at one that does
    // not decode; a damaged frame therefore shows as a count below 32, that is, frames 0 to 31.
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read())
        frames << frame;
    // Every frame decodes, up to the stop frame 31.
    ASSERT_EQ(frames.size(), 32);
    EXPECT_EQ(frames.last().size(), QSize(272, 60));
    EXPECT_NE(frames.first(), frames.last());
}

} // namespace

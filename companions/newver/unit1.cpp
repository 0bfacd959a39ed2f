/*
 * Runs a two-stage update, from the first show of the window to the start of the installer.
 * showEvent queues FormShow, which shuts the suite, makes the temporary folder and starts phase 0,
 * the manifest. DownloadFinished then points Url and Destination at the installer and starts phase
 * 1 through the same StartDownload, so these fields describe the current download and must be set
 * before it starts. After phase 1, RunInstaller verifies, rewrites and launches the file. Failures
 * end in Refuse, which reports and closes the window; the destructor clears the folder unless an
 * installer was started.
 */
#include "unit1.h"

#include "manifest.h"

#include "codesign.h"
#include "downloadform.h"
#include "downloadjob.h"
#include "folders.h"
#include "messagebox.h"
#include "programrunner.h"
#include "removetree.h"
#include "rendezvous.h"
#include "titles.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QToolButton>


namespace newver {

namespace {

// One set of waits for the whole process, returned by reference so that SetTiming can replace it
// in place.
Timing& CurrentTiming()
{
    static Timing timing;
    return timing;
}

// Lets messages be handled for up to ms, or until done() holds.
bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // done() is tested before the clock, so even a limit of 0 ms gives the condition one
        // chance.
        if (timer.elapsed() >= ms)
            return false;
        // processEvents returns as soon as nothing is pending, so the sleep below keeps the loop
        // from spinning. It is capped: a pollMs of 100 sleeps 20 ms, a pollMs of 5 sleeps 5 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, CurrentTiming().pollMs);
        QThread::msleep(static_cast<unsigned long>(std::min(CurrentTiming().pollMs, 20)));
    }
    return true;
}

} // namespace

// Hands back the previous values so that a caller can restore them afterwards.
Timing SetTiming(const Timing& timing)
{
    return std::exchange(CurrentTiming(), timing);
}

bool SuiteWindowRemains()
{
    for (const QString& title : {orvik::ClientTitle, orvik::SignOnTitle, orvik::AgentTitle}) {
        if (platform::FindWindow(title))
            return true;
    }
    return false;
}

TForm1::TForm1(const QString& manifestUrl, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                          | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      m_manifestUrl(manifestUrl)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(WindowCaption);
    setFixedSize(376, 248);

    // The cast assigns only the DownloadFormParts base, which fills in the component pointers;
    // they must exist before the lines below use them.
    static_cast<platform::DownloadFormParts&>(*this) = platform::MakeDownloadFormParts(
        this,
        {QRect(8, 11, 272, 60), QRect(16, 72, 352, 28), QRect(16, 101, 345, 14), QRect(16, 120, 352, 40),
         QRect(16, 168, 345, 18), QRect(8, 197, 360, 4), QRect(280, 215, 89, 25)},
        QStringLiteral("Apply update automatically"));
    // Animate1: the file-copy animation never plays.
    CheckBox1->setEnabled(false);
    SpeedButton1->setFont(QFont(QStringLiteral("Verdana")));
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // On a 1920x1080 screen at the origin the center is (959, 539); less half of 376x248 the
        // window lands at (771, 415).
        const QRect area = screen->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

// The folder's automatic removal is off, so this is where it goes after a cancel or a refusal. An
// empty m_started means that no installer is using it.
TForm1::~TForm1()
{
    if (m_job)
        m_job->abandon();
    // The installer that was started removes the folder itself.
    if (m_folder && m_folder->isValid() && m_started.isEmpty())
        orvik::RemoveTree(m_folder->path());
}

QString TForm1::DownloadFolder() const
{
    return m_folder ? m_folder->path() : QString();
}

// The text is kept beside the label, so SourceText() returns what was passed in, whatever the
// label displays.
void TForm1::setSourceText(const QString& text)
{
    m_sourceText = text;
    platform::ShowLabelText(SourceLbl, text);
}

void TForm1::setDestText(const QString& text)
{
    m_destText = text;
    platform::ShowLabelText(DestLbl, text);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    // Later show events, as after the window was minimized, must not start a second update.
    m_shown = true;
    // Queued, so the show event completes before the long work begins; the call is dropped if the
    // window is destroyed first.
    QMetaObject::invokeMethod(this, [this] { FormShow(); }, Qt::QueuedConnection);
}

void TForm1::FormShow()
{
    QCoreApplication::processEvents();
    // Without a URL the window closes before the suite is touched, so a bare start disturbs
    // nothing.
    if (m_manifestUrl.isEmpty()) {
        close();
        return;
    }
    // While this lives the main client refuses to start; it goes with the process, so an
    // update that fails or is killed never keeps the suite from starting.
    m_updating = std::make_unique<platform::WindowEndpoint>(orvik::UpdaterTitle, platform::RankWindow);
    // Comes after the endpoint above, so the client cannot be started again between its closing
    // and the download.
    CloseSuite();

    m_folder = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("newver-XXXXXX")));
    // Removed by the suite's own removal, which follows no link that may have come into it.
    m_folder->setAutoRemove(false);
    if (!m_folder->isValid()) {
        Refuse(QStringLiteral("\rCannot make a folder for the update: ") + m_folder->errorString());
        return;
    }
    Url = m_manifestUrl;
    Destination = QDir(m_folder->path()).filePath(QStringLiteral("update.xml"));
    ExpectedSize = 140;
    StartManifestDownload();
}

// Only asks the windows to close and does not look at the outcome; RunInstaller later waits until
// they are really gone.
void TForm1::CloseSuite()
{
    const Timing& timing = CurrentTiming();
    if (const auto client = platform::FindWindow(orvik::ClientTitle)) {
        platform::SendMessage(*client, platform::WM_CLOSE, 0, 0, timing.sendTimeoutMs);
        // The main client shows its sign-on window again when its main window closes.
        std::optional<platform::WindowRef> signOn;
        // The test also stores the window it finds, so the reference that ends the wait is the one
        // closed below. After a timeout signOn stays empty and the step is skipped.
        WaitUntil([&] { return (signOn = platform::FindWindow(orvik::SignOnTitle)).has_value(); },
                  timing.signOnWaitMs);
        if (signOn)
            platform::SendMessage(*signOn, platform::WM_CLOSE, 0, 0, timing.sendTimeoutMs);
    }
    if (const auto agent = platform::FindWindow(orvik::AgentTitle))
        platform::SendMessage(*agent, platform::WM_CLOSE, 0, 0, timing.sendTimeoutMs);
}

void TForm1::StartManifestDownload()
{
    StartDownload(0);
}

void TForm1::StartInstallerDownload()
{
    StartDownload(1);
}

// Copies the current Url, Destination and ExpectedSize into a new job; the phase chooses the byte
// limit, and the manifest keeps the job's own default timeout.
void TForm1::StartDownload(int phase)
{
    DownloadPhase = phase;
    setWindowTitle(QStringLiteral("Downloading..."));
    auto* job = new platform::DownloadJob;
    job->Url = Url;
    job->DestFile = Destination;
    job->TotalBytes = ExpectedSize;
    job->UserAgent = QStringLiteral("Updater");
    // The manifest's size only drives the progress: a stale one must not break an update.
    job->MaxBytes = phase == 0 ? MaxManifestBytes : MaxInstallerBytes;
    if (phase == 1)
        job->TotalTimeoutMs = InstallerTimeoutMs;
    // Both handlers are set before start(), so no progress or result can arrive without a
    // receiver.
    job->OnProgress = [this](qint64 total) { ShowProgress(total); };
    job->OnDone = [this](platform::DownloadJob* done) { DownloadFinished(done); };
    job->bindTo(this);
    job->setFreeOnTerminate(true);
    // m_job is a QPointer: it turns null when the job is deleted, so later stop requests cannot
    // reach a dead object.
    m_job = job;
    job->start();
}

void TForm1::ShowProgress(qint64 total)
{
    // Without an expected size the bar keeps where it stands.
    if (ExpectedSize > 0)
        ProgressBar->setValue(platform::DownloadPercent(total, ExpectedSize));
    // The caption takes its percentage from the bar, which is why the bar is updated first.
    setWindowTitle(platform::DownloadProgressCaption(ProgressBar->value(), Destination));
    setSourceText(Url);
    // The folder is shown in lower case; the file itself keeps its name.
    setDestText(platform::DownloadTransferText(Destination, total, ExpectedSize));
}

void TForm1::DownloadFinished(platform::DownloadJob* job)
{
    QCoreApplication::processEvents();
    // Cleared before any branch can close the window, so closeEvent does not ask a finished job to
    // stop.
    m_job = nullptr;
    switch (job->Outcome()) {
    // A stop follows the user's own cancel or close, so the partial file goes without a message.
    case platform::DownloadOutcome::Stopped:
        QFile::remove(Destination);
        return;
    case platform::DownloadOutcome::Failed:
    // A job that reports its end without having completed is treated like a failure.
    case platform::DownloadOutcome::Running:
        QFile::remove(Destination);
        Refuse(QStringLiteral("\rThe update could not be downloaded: ") + job->Error()
               + QStringLiteral("\rNothing was installed."));
        return;
    case platform::DownloadOutcome::Complete:
        break;
    }
    setWindowTitle(WindowCaption + QStringLiteral(" - Download complete"));
    SpeedButton1->setText(QStringLiteral("&Close"));
    setSourceText(QStringLiteral("\rFile Download Successful"));
    setDestText(QFileInfo(Destination).fileName() + QStringLiteral(" (") + QString::number(ExpectedSize)
                + QStringLiteral(" bytes) Downloaded."));
    ProgressBar->setValue(100);

    if (DownloadPhase == 0) {
        QFile file(Destination);
        // Reading one byte past the limit lets an oversized file show as such; a file that cannot
        // be opened is parsed as empty bytes.
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.read(MaxManifestBytes + 1) : QByteArray();
        const UpdateManifest manifest = ReadManifest(ManifestLines(bytes));
        if (!manifest.InBlock || manifest.Url.isEmpty()) {
            // No installer named: nothing is fetched a second time and nothing runs.
            Refuse(QStringLiteral("\rThe update manifest names no installer. Nothing was installed."));
            return;
        }
        Url = manifest.Url;
        // The local name is fixed rather than taken from the manifest's URL, so the URL has no say
        // in where the file is written.
        Destination = QDir(m_folder->path()).filePath(QStringLiteral("update.exe"));
        if (!manifest.SizeText.isEmpty())
            ExpectedSize = manifest.Size;
        StartInstallerDownload();
        return;
    }
    RunInstaller();
}

void TForm1::RunInstaller()
{
    const QList<QByteArray> keys = platform::LoadPublisherKeys(orvik::GetExeDir());
    // Yields the verified bytes themselves, so the code below never has to read the file from disk
    // again.
    const std::optional<QByteArray> verified = platform::VerifySignedFile(Destination, keys, MaxInstallerBytes);
    // Both downloads are deleted before the result is looked at, so they go whether or not the
    // signature passed.
    QFile::remove(Destination);
    QFile::remove(QDir(m_folder->path()).filePath(QStringLiteral("update.xml")));
    if (!verified) {
        Refuse(QStringLiteral("\rThe downloaded update does not carry the publisher's signature. "
                              "It was deleted and not run."));
        return;
    }
    // Exactly the bytes that were checked run, from the folder only this user can write.
    const QString installer = QDir(m_folder->path()).filePath(QStringLiteral("installer"));
    QFile out(installer);
    // NewOnly fails if the name already exists. Permissions are narrowed before any content is
    // written, a short write counts as failure, and flush brings out errors that buffering would
    // hide.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
        || out.write(*verified) != verified->size() || !out.flush()) {
        out.remove();
        Refuse(QStringLiteral("\rCannot write the update installer. Nothing was installed."));
        return;
    }
    // Must be closed before the start: Linux refuses to execute a file that is still open for
    // writing.
    out.close();

    // Checked last, just before the launch, so that the installer does not meet files held by a
    // running suite.
    if (!WaitUntil([] { return !SuiteWindowRemains(); }, CurrentTiming().suiteGoneWaitMs)) {
        QFile::remove(installer);
        Refuse(QStringLiteral("\rOrvik is still running, so the update was not installed. "
                              "Close Orvik and try again."));
        return;
    }
    // By its exact path: no ".exe" mapping, no search.
    if (!platform::StartProgram(installer, {})) {
        QFile::remove(installer);
        Refuse(QStringLiteral("\rThe update installer could not be started."));
        return;
    }
    // The installer removes itself and the folder when it is done.
    m_started = installer;
    // m_started is already set, so the destructor leaves the folder to the installer.
    close();
}

// Callers must return right after this, since the window is closing and the update must not go on.
void TForm1::Refuse(const QString& text)
{
    platform::MessageBox(text, ApplicationTitle, platform::BoxKind::Error, platform::BoxButtons::Ok, this);
    close();
}

void TForm1::SpeedButton1Click()
{
    // After a finished download m_job is null, and the button merely closes the window.
    if (m_job)
        m_job->requestStop();
    close();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (m_job)
        m_job->requestStop();
    QWidget::closeEvent(event);
    // However many close events arrive, closed() is emitted once.
    if (!m_closing) {
        m_closing = true;
        emit closed();
    }
}

} // namespace newver

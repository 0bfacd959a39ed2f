/*
 * Runs one download in a window of its own, from the start until the window closes.
 * StartDownloadDialog fills the public fields, StartDownload copies them into a job, and the job
 * calls back into ShowProgress and DownloadDone. While m_downloading is set and m_job is alive,
 * both the button and closeEvent ask the job to stop instead of closing the window. Success,
 * failure and stop each emit downloadEnded before the window may close itself.
 */
#include "downloadwindow.h"

#include "skinpackages.h"

#include "session/mainwindowview.h"
#include "skin/skininstall.h"

#include "appsetup.h"
#include "downloadform.h"
#include "downloadjob.h"
#include "folders.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>


namespace hubdesk {

namespace {

// Backslashes become slashes first because QFileInfo splits only at "/" outside Windows:
// "C:\skins\a.zip" gives "a.zip". The replacement works in place, hence the copy of the argument.
QString FileNameOf(const QString& path)
{
    return QFileInfo(QString(path).replace(u'\\', u'/')).fileName();
}

} // namespace

TWebDownloadfrm::TWebDownloadfrm(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                         | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("WebDownloadfrm"));
    // An accepted close frees the window, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(365, 235);
    setFont(platform::DialogFont());

    // Assigns only the base part of this object, which fills in all the widget pointers at once;
    // the lines below already use Animate1 and SpeedButton1.
    static_cast<platform::DownloadFormParts&>(*this) = platform::MakeDownloadFormParts(
        this,
        {QRect(46, 8, 272, 60), QRect(10, 72, 345, 30), QRect(10, 106, 345, 14), QRect(10, 126, 345, 36),
         QRect(10, 168, 345, 18), QRect(8, 194, 349, 4), QRect(268, 204, 89, 25)},
        QStringLiteral("Close this dialog box when download completes"));
    m_movie = new QMovie(orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("assets/images/download.gif")), {}, this);
    Animate1->setMovie(m_movie);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
}

TWebDownloadfrm::~TWebDownloadfrm()
{
    // The window only goes once its job has ended (closeEvent); this is for the program's end.
    if (m_job)
        m_job->abandon();
}

void TWebDownloadfrm::setSourceText(const QString& text)
{
    m_sourceText = text;
    platform::ShowLabelText(SourceLbl, text);
}

void TWebDownloadfrm::setDestText(const QString& text)
{
    m_destText = text;
    platform::ShowLabelText(DestLbl, text);
}

void TWebDownloadfrm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Centred on the screen at its first showing; a window the user moved stays where it is.
    if (!m_placed) {
        m_placed = true;
        if (const QScreen* screen = this->screen()) {
            const QRect area = screen->geometry();
            // Adding the screen's origin keeps this right on a second monitor. A frame 365 wide on
            // a screen 1920 wide that starts at 0 goes to (1920 - 365) / 2 = 777.
            move(area.x() + (area.width() - frameGeometry().width()) / 2,
                 area.y() + (area.height() - frameGeometry().height()) / 2);
        }
    }
    // The animation is started here or in StartDownload, whichever finds the window both visible
    // and downloading. A missing or unreadable picture makes the movie invalid, and it is then
    // left alone.
    if (m_downloading && m_movie->isValid())
        m_movie->start();
    setSourceText(QStringLiteral("Saving: \r") + Url);
}

void TWebDownloadfrm::StartDownload()
{
    setWindowTitle(QStringLiteral("Downloading..."));
    auto* job = new platform::DownloadJob;
    // The job gets its own copies, so the fields must be set before this call; changing Url or
    // DestFile later does not redirect a running download.
    job->Url = Url;
    job->DestFile = DestFile;
    job->TotalBytes = TotalBytes;
    job->MaxBytes = MaxBytes;
    job->TotalTimeoutMs = TotalTimeoutMs;
    job->UserAgent = QStringLiteral("ORVIK\u00AE");
    job->OnProgress = [this](qint64 received) { ShowProgress(received); };
    job->OnDone = [this](platform::DownloadJob* done) { DownloadDone(done); };
    job->bindTo(this);
    job->setFreeOnTerminate(true);
    // Set before start(), so that the end of the job always finds the running state in place and
    // clears it, however soon it comes.
    m_job = job;
    m_downloading = true;
    m_failure.clear();
    if (isVisible() && m_movie->isValid())
        m_movie->start();
    job->start();
}

void TWebDownloadfrm::ShowProgress(qint64 received)
{
    ProgressBar->setValue(platform::DownloadPercent(received, TotalBytes));
    // The caption reads the percentage back from the bar, so the two always agree, even if the bar
    // did not take the new value.
    setWindowTitle(platform::DownloadProgressCaption(ProgressBar->value(), DestFile));
    setDestText(platform::DownloadTransferText(DestFile, received, TotalBytes));
}

void TWebDownloadfrm::DownloadDone(platform::DownloadJob* job)
{
    // Cleared before anything else, because a close() further down would otherwise look like a
    // close during the download, and closeEvent would hide the window instead of letting it go.
    m_downloading = false;
    m_job = nullptr;
    m_movie->stop();
    switch (job->Outcome()) {
    case platform::DownloadOutcome::Complete: {
        QString installError;
        // A download that does not install is not kept among the skins.
        if (OpenAfter && !InstallSkin(DestFile, &installError)) {
            ShowFailure(QStringLiteral("Skin not installed"), QStringLiteral("\rSkin Installation Failed"),
                        QStringLiteral(" was downloaded but not installed.\r"), installError);
            return;
        }
        setWindowTitle(QStringLiteral("Download complete"));
        SpeedButton1->setText(QStringLiteral("&Close"));
        setSourceText(QStringLiteral("\rFile Download Successful"));
        setDestText(QStringLiteral("File:      ") + FileNameOf(DestFile) + QStringLiteral(" (")
                    + QString::number(TotalBytes) + QStringLiteral(" bytes) Downloaded."));
        break;
    }
    case platform::DownloadOutcome::Failed:
    // A job that reports its end while still marked as running is treated as failed.
    case platform::DownloadOutcome::Running:
        ShowFailure(QStringLiteral("Download failed"), QStringLiteral("\rFile Download Failed"),
                    QStringLiteral(" was not downloaded.\r"), job->Error());
        return;
    case platform::DownloadOutcome::Stopped:
        // A stopped download is not a failure: the partial file goes, but m_failure stays empty.
        QFile::remove(DestFile);
        break;
    }
    emit downloadEnded();
    // A window that was never shown has nobody to close it.
    if (CheckBox1->isChecked() || m_closeWhenEnded || !isVisible())
        close();
}

void TWebDownloadfrm::ShowFailure(const QString& caption, const QString& source, const QString& what,
                                  const QString& why)
{
    // Nothing is kept, and the window stays, whatever the box says, so the user sees why.
    m_failure = why;
    setWindowTitle(caption);
    SpeedButton1->setText(QStringLiteral("&Close"));
    setSourceText(source);
    // For a failed download of a.zip this reads "File:      a.zip was not downloaded.", then a
    // line break and the reason.
    setDestText(QStringLiteral("File:      ") + FileNameOf(DestFile) + what + why);
    // Has to follow setDestText, which stores the text the tooltip is made from.
    DestLbl->setToolTip(platform::LabelText(m_destText));
    QFile::remove(DestFile);
    emit downloadEnded();
    // CheckBox1 is left out here, unlike in DownloadDone; only a window the user already closed,
    // or one that is not visible, closes itself after a failure.
    if (m_closeWhenEnded || !isVisible())
        close();
}

// One button with two roles: during a download it only asks the job to stop, and the window stays
// until DownloadDone runs; afterwards it closes the window.
void TWebDownloadfrm::SpeedButton1Click()
{
    if (m_downloading && m_job)
        m_job->requestStop();
    else
        close();
}

void TWebDownloadfrm::closeEvent(QCloseEvent* event)
{
    if (m_downloading && m_job) {
        // Closed through the system menu while reading: the job stops first, and the window
        // goes once it has ended.
        m_job->requestStop();
        m_closeWhenEnded = true;
        hide();
        // Ignoring the event keeps WA_DeleteOnClose from freeing a window that the job's callbacks
        // still use. When the job ends, m_closeWhenEnded leads to a second close(), which then
        // passes because m_downloading is false.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// With show off, the window closes and frees itself when the download ends, so the returned
// pointer is good only until then. downloadEnded is emitted before that close, so a directly
// connected slot can still read FailureText().
TWebDownloadfrm* StartDownloadDialog(const QString& url, const QString& destFile, qint64 totalBytes,
                                     bool show, bool installWhenDone)
{
    auto* window = new TWebDownloadfrm(MainWindowWidget());
    window->Url = url;
    window->DestFile = destFile;
    window->TotalBytes = totalBytes;
    window->OpenAfter = installWhenDone;
    window->MaxBytes = installWhenDone ? MaxSkinPackageBytes : 0;
    if (show)
        window->show();
    window->StartDownload();
    return window;
}

} // namespace hubdesk

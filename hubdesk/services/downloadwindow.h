#pragma once
// The download window: a small top-most progress dialog that fetches one URL into one file on
// a download job and, when asked, installs the downloaded file as a skin package; a download or
// install that fails stays in it with its reason. Several may be open at once; each job reports
// to the window that started it.
#include "downloadform.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QMovie;

namespace platform {
class DownloadJob;
}

namespace hubdesk {

// The components (Animate1, SourceLbl, ProgressBar, DestLbl, CheckBox1, Bevel1, SpeedButton1)
// are the download form's.
class TWebDownloadfrm : public QWidget, public platform::DownloadFormParts {
    Q_OBJECT
public:
    explicit TWebDownloadfrm(QWidget* owner = nullptr);
    ~TWebDownloadfrm() override;

    // --- fields ---
    QString Url;
    QString DestFile;
    qint64 TotalBytes = 0;
    bool OpenAfter = false;
    // The download fails past this many bytes (0: the platform's default bound).
    qint64 MaxBytes = 0;
    // The user watches this download and can cancel it, and a skin package on a slow line takes
    // minutes: it gets longer than a download's default time.
    static constexpr int TotalTimeoutMs = 30 * 60 * 1000;
    bool Downloading() const { return m_downloading; }

    void StartDownload();
    void SpeedButton1Click();

    // The caption and label texts as the window holds them ("\r" for a line break).
    QString SourceText() const { return m_sourceText; }
    QString DestText() const { return m_destText; }
    QMovie* animation() const { return m_movie; }
    // Why the download, or the install of the downloaded skin, failed; else empty (shown in the
    // window).
    QString FailureText() const { return m_failure; }

signals:
    // The job ended and the window has shown how (complete, failed or stopped).
    void downloadEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowProgress(qint64 received);
    void DownloadDone(platform::DownloadJob* job);
    // The end of a download that leaves nothing: caption, source text, what happened to the
    // file and why.
    void ShowFailure(const QString& caption, const QString& source, const QString& what, const QString& why);
    void setSourceText(const QString& text);
    void setDestText(const QString& text);

    QMovie* m_movie = nullptr;
    QPointer<platform::DownloadJob> m_job;
    bool m_downloading = false;
    bool m_placed = false;
    bool m_closeWhenEnded = false;
    QString m_sourceText;
    QString m_destText;
    QString m_failure;
};

// Creates a download window owned by the main window (when there is one), sets its fields,
// shows it when show is set and starts the download. The window frees itself when closed. A
// download to install is bounded like the packages it carries.
TWebDownloadfrm* StartDownloadDialog(const QString& url, const QString& destFile, qint64 totalBytes,
                                     bool show, bool installWhenDone);

} // namespace hubdesk

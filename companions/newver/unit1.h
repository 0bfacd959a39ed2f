#pragma once
// newver's window: closes the running suite, fetches the update manifest and the installer it
// names into a private folder, and runs the installer only when its publisher signature passes.
#include "downloadform.h"

#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace platform {
class DownloadJob;
class WindowEndpoint;
}

namespace newver {

inline const QString ApplicationTitle = QStringLiteral("Orvik Update");
inline const QString WindowCaption = QStringLiteral("Orvik Instant Update");

// What newver waits for, with their defaults; tests make them short.
struct Timing {
    int sendTimeoutMs = 5000;     // a WM_CLOSE to be handled
    int signOnWaitMs = 10000;     // the sign-on window to come back after the main window closed
    int suiteGoneWaitMs = 10000;  // every window of the suite gone before the installer runs
    int pollMs = 100;
};
Timing SetTiming(const Timing& timing);

// The installer download stops past this, whatever size the manifest names.
inline constexpr qint64 MaxInstallerBytes = 512ll * 1024 * 1024;
// An installer that size needs more than a download's default minute on a slow line; the
// user can still cancel at any time.
inline constexpr int InstallerTimeoutMs = 60 * 60 * 1000;

// The components (Animate1, SourceLbl, ProgressBar, DestLbl, CheckBox1, Bevel1, SpeedButton1)
// are the download form's.
class TForm1 : public QWidget, public platform::DownloadFormParts {
    Q_OBJECT
public:
    // manifestUrl: the first parameter (empty when none was given).
    explicit TForm1(const QString& manifestUrl, QWidget* parent = nullptr);
    ~TForm1() override;

    QString Url;
    QString Destination;
    qint64 ExpectedSize = 0;
    int DownloadPhase = 0;

    void FormShow();
    void SpeedButton1Click();

    // The private download folder (mode 0700), empty before FormShow made it.
    QString DownloadFolder() const;
    // The installer that was started, empty when none.
    QString StartedInstaller() const { return m_started; }
    QString SourceText() const { return m_sourceText; }
    QString DestText() const { return m_destText; }

signals:
    // The window closed: the program ends.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CloseSuite();
    void StartManifestDownload();
    void StartInstallerDownload();
    void StartDownload(int phase);
    void ShowProgress(qint64 total);
    void DownloadFinished(platform::DownloadJob* job);
    void RunInstaller();
    void Refuse(const QString& text);
    void setSourceText(const QString& text);
    void setDestText(const QString& text);

    QString m_manifestUrl;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<platform::WindowEndpoint> m_updating;
    QPointer<platform::DownloadJob> m_job;
    QString m_started;
    QString m_sourceText;
    QString m_destText;
    bool m_shown = false;
    bool m_closing = false;
};

// Whether a window of the suite ("ORVIK®", "Sign On", "OrvikAgent") is still there.
bool SuiteWindowRemains();

} // namespace newver

#pragma once
// The remote-update job, once per connection after a successful log-in: the sponsor list and
// its pictures from the ad server, the alert page of the ads index, then the version check that
// offers the updater newver.
#include "workerjob.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace hubdesk {

// A sponsor picture larger than this is not kept.
inline constexpr qint64 MaxSponsorPictureBytes = 1024 * 1024;

inline constexpr const char* UpdateOfferText =
    "\rAn updated version of Orvik is available. Do you want to update now?";

class TNavrelThread1 : public platform::WorkerJob {
    Q_OBJECT
public:
    // Copied from the session when the job is created.
    QString ProgramFolder;  // with its trailing separator
    QString ContentHost;
    QString Partner;
    QStringList Ads;        // AdsList as it was

    void RefreshAds();
    void DeleteAdImages();
    void DownloadAdImages();
    void VersionCheck();

protected:
    void Execute() override;

private:
    QString programFile(const QString& relative) const;
};

// Starts the job for the current session; it frees itself.
void StartRemoteUpdate();
// The job StartRemoteUpdate started last, while it lives.
extern QPointer<TNavrelThread1> NavrelThread;

// A version as the ads index and hubdesk.ini hold it, a decimal number with "." (or the
// system's decimal separator) as its point; nothing for an empty or malformed text.
std::optional<double> ReadVersionNumber(const QString& text);


} // namespace hubdesk

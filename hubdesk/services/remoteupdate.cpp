/*
 * Refreshes the sponsor files and offers a newer program version, on a worker job started by
 * StartRemoteUpdate. RefreshAds fetches the ad list and, when the update codes differ, replaces
 * the pictures; VersionCheck then compares version numbers and may start the updater. Both take
 * their settings from the local ads.idx. The job works on copies of the session's values and goes
 * through Synchronize to change AdsList or show anything.
 */
#include "remoteupdate.h"

#include "common/newsparse.h"
#include "session/mainwindowview.h"
#include "session/servicerequests.h"
#include "session/sessionstate.h"

#include "ansi.h"
#include "folders.h"
#include "httpget.h"
#include "inifile.h"
#include "messagebox.h"
#include "programrunner.h"

#include <QDir>
#include <QFile>
#include <QLocale>

namespace hubdesk {

QPointer<TNavrelThread1> NavrelThread;

// Gives no value for empty or unreadable text, which VersionCheck takes as no offer. "1.5" is read
// by the C locale in the first round; "1,5" fails there and is read in the second if the system
// uses a decimal comma.
std::optional<double> ReadVersionNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // "." first, whatever the locale; then the system's own separator ("1,5"). Group
    // separators are never taken, so "1.000" is never read as a thousand.
    for (QLocale locale : {QLocale::c(), QLocale::system()}) {
        locale.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        const double value = locale.toDouble(trimmed, &ok);
        if (ok)
            return value;
    }
    return std::nullopt;
}

QString TNavrelThread1::programFile(const QString& relative) const
{
    // Looks the name up without regard to case, as the files may be spelled differently on a
    // case-sensitive file system.
    return orvik::FindIgnoringCase(orvik::JoinPath(ProgramFolder, relative));
}

void TNavrelThread1::Execute()
{
    RefreshAds();
    if (!stopRequested())
        VersionCheck();
}

void TNavrelThread1::RefreshAds()
{
    const QString idxPath = programFile(QStringLiteral("ads/ads.idx"));
    // Without the index file there is no server or update code to go by, so the ads stay as they
    // are.
    if (!QFile::exists(idxPath))
        return;
    const orvik::IniFile hubdeskIni(QString::fromLatin1(HubdeskIni));
    const orvik::IniFile idx(idxPath);
    // The defaults differ on purpose of the test below: with both codes missing, 0 against 1
    // counts as a change and the pictures are fetched.
    const int adUpdateCode = hubdeskIni.readInteger(QStringLiteral("Main"), QStringLiteral("AdUpdateCode"), 0);
    const int updateCode = idx.readInteger(QStringLiteral("Index"), QStringLiteral("UpdateCode"), 1);
    const QString adServer = idx.readString(QStringLiteral("Orvik"), QStringLiteral("adserver"), ContentHost);
    const QString urlAlert = idx.readString(QStringLiteral("Orvik"), QStringLiteral("UrlAlert")).trimmed();

    if (!urlAlert.isEmpty())
        Synchronize([urlAlert] { OpenUrlInBrowser(urlAlert, true); });

    const QString adsInf = programFile(QStringLiteral("ads/ads.inf"));
    DownloadToFileEncoded(adServer + QStringLiteral("/sponsers/") + Partner + QStringLiteral("/ads.inf"),
                          adsInf, &stopFlag());
    QStringList lines;
    // If the list cannot be read, Ads keeps the copy taken at the start, and the pictures are
    // fetched from that.
    if (ReadLines(adsInf, lines)) {
        Ads = lines;
        // The shared list is replaced through Synchronize, with a copy of the lines, so the worker
        // does not write to it directly.
        Synchronize([lines] { AdsList = lines; });
    }
    if (updateCode != adUpdateCode && !stopRequested()) {
        DeleteAdImages();
        DownloadAdImages();
    }
}

void TNavrelThread1::DeleteAdImages()
{
    const QDir ads(orvik::JoinPath(ProgramFolder, QStringLiteral("ads")));
    for (const QString& name : ads.entryList({QStringLiteral("*.gif")}, QDir::Files))
        QFile::remove(ads.filePath(name));
}

void TNavrelThread1::DownloadAdImages()
{
    platform::HttpOptions options;
    options.stop = &stopFlag();
    // A picture past the bound is dropped while it arrives: nothing of it is kept.
    options.maxBytes = MaxSponsorPictureBytes;
    for (int n = 0; n < Ads.size() && !stopRequested(); ++n) {
        // The file number is the entry's position in Ads: entry 0 goes to ads/0.gif. An entry that
        // fails still uses up its number, so later pictures keep matching their entries.
        const QString target = orvik::JoinPath(ProgramFolder, QStringLiteral("ads/%1.gif").arg(n));
        // An entry without a picture URL fails its download and the next one follows.
        const QString picture = ParseAdEntry(Ads.at(n)).picture;
        // Removed first, so that a failed download does not leave another entry's old picture
        // under this number.
        QFile::remove(target);
        if (!picture.isEmpty())
            platform::DownloadToFile(PercentEncode(picture), target, options);
    }
}

void TNavrelThread1::VersionCheck()
{
    const orvik::IniFile idx(programFile(QStringLiteral("ads/ads.idx")));
    const QString offered = idx.readString(QStringLiteral("LiveUpdate"), QStringLiteral("Version")).trimmed();
    QString url = idx.readString(QStringLiteral("LiveUpdate"), QStringLiteral("URL")).trimmed();
    const QString installed = orvik::IniFile(QString::fromLatin1(HubdeskIni))
                                  .readString(QStringLiteral("Main"), QStringLiteral("Version"))
                                  .trimmed();
    const std::optional<double> offeredNumber = ReadVersionNumber(offered);
    const std::optional<double> installedNumber = ReadVersionNumber(installed);
    // Both versions must be readable and the offered one strictly greater: 1.5 installed and 1.6
    // offered goes on, equal numbers do not.
    if (!offeredNumber || !installedNumber || !(*installedNumber < *offeredNumber))
        return;
    url.remove(u'"');
    const QString updater = orvik::JoinPath(ProgramFolder, QStringLiteral("newver.exe"));
    // URL and path are captured by value, so the closure needs nothing from the job while the
    // question is open.
    Synchronize([url, updater] {
        if (MainWindowView* view = Form1View())
            view->SetChannelName(QStringLiteral("ORVIK UPDATE"));
        const platform::BoxResult answer = platform::MessageBox(
            QString::fromLatin1(UpdateOfferText), QStringLiteral("ORVIK\u00AE"),
            platform::BoxKind::Confirmation, platform::BoxButtons::YesNo);
        // Any answer but Yes, such as closing the box, starts nothing.
        if (answer == platform::BoxResult::Yes)
            RunProgram(platform::BuildCommandLine(updater, {url}));
    });
}

void StartRemoteUpdate()
{
    auto* job = new TNavrelThread1;
    // The fields are filled in here, before start, so that the worker need not read the session's
    // globals while they may change.
    job->ProgramFolder = orvik::GetExeDir();
    job->ContentHost = ContentHost;
    job->Partner = Partner;
    job->Ads = AdsList;
    job->bindTo(CurrentSession());
    job->setFreeOnTerminate(true);
    // Set before start, while the job is sure to exist; once running it may end and free itself,
    // which turns this QPointer null.
    NavrelThread = job;
    job->start();
}

} // namespace hubdesk

/*
 * Fetches the headlines of the chosen sources in a worker job, stores them in News.ini and raises
 * alerts for keywords. A start sets NewsRunning and gives a new job copies of the settings;
 * Execute then downloads and parses one page after another and writes the result. NewsThreadDone
 * follows on the user-interface thread, where it reloads the ticker, shows the alerts and clears
 * the flag. The code reaches windows and listeners through NewsHooks, testing each hook first, so
 * an unset one is skipped. A stopped update still writes News.ini but leaves the alert history and
 * the update time alone.
 */
#include "news.h"

#include "textlines.h"

#include "guide/guidestore.h"
#include "session/mainwindowview.h"
#include "session/servicerequests.h"
#include "session/sessionstate.h"

#include "ansi.h"
#include "clock.h"
#include "folders.h"
#include "inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QWidget>

#include <algorithm>

namespace hubdesk {

// The job frees itself when it ends, so this has to be a pointer that turns null by itself;
// StopNewsUpdate relies on that test.
QPointer<TNewsThread1> NewsThread;

namespace {

QString ProgramFile(const QString& folder, const QString& name)
{
    return orvik::FindIgnoringCase(orvik::JoinPath(folder, name));
}

// The sections of News.ini as they are now, each with its values in key order "0", "1" ...
QHash<QString, QStringList> ReadNewsSections(const QString& path)
{
    QHash<QString, QStringList> sections;
    const orvik::IniFile ini(path);
    for (const QString& name : ini.readSections()) {
        // Lower-case keys let keepPrevious find a section whatever its case in News.inf; of two
        // names differing only in case, the first one counts.
        const QString key = name.toLower();
        if (sections.contains(key))
            continue;
        QStringList values;
        // Reading ends at the first missing or empty key: with keys 0, 1 and 3 present, only the
        // values of 0 and 1 are taken.
        for (int k = 0; k < MaxHeadlinesPerSource; ++k) {
            const QString value = ini.readString(name, QString::number(k));
            if (value.isEmpty())
                break;
            values.append(value);
        }
        sections.insert(key, values);
    }
    return sections;
}

void StartUpdate()
{
    NewsRunning = true;
    auto* job = new TNewsThread1;
    job->ProgramFolder = orvik::GetExeDir();
    job->AlertsOn = NewsAlertsOn;
    job->MaxPageBytes = NewsBounds().maxBytes;
    job->PageTimeoutMs = NewsBounds().timeoutMs;
    job->setFreeOnTerminate(true);
    // Once the main window is gone the job touches nothing of it.
    if (QWidget* mainWindow = MainWindowWidget())
        job->bindTo(mainWindow);
    // Set before the start, so that a stop request can reach the job from its first moment and the
    // pointer is not taken from a job that may already have freed itself.
    NewsThread = job;
    job->start();
}

} // namespace

NewsPageBounds& NewsBounds()
{
    // StartUpdate copies the bounds into each job, so a change made here counts from the next
    // update on.
    static NewsPageBounds bounds;
    return bounds;
}

NewsHooks& NewsExtensions()
{
    static NewsHooks hooks;
    return hooks;
}

QString NewsInfPath() { return ProgramFile(orvik::GetExeDir(), QStringLiteral("News.inf")); }
QString NewsIniFilePath() { return ProgramFile(orvik::GetExeDir(), QStringLiteral("News.ini")); }
QString OldNewsPath() { return ProgramFile(orvik::GetExeDir(), QStringLiteral("OldNews.tmp")); }
QString KeywordsPath() { return ProgramFile(orvik::GetExeDir(), QStringLiteral("keywords.txt")); }

// Execute runs on the worker thread; hook calls and changes to shared state such as LastNewsUpdate
// pass through here to reach the user-interface thread.
void TNewsThread1::RunOnUi(const std::function<void()>& call)
{
    Synchronize(call);
}

void TNewsThread1::LoadKeywords()
{
    KeywordLines = orvik::ReadTextLines(ProgramFile(ProgramFolder, QStringLiteral("keywords.txt")));
    Keywords = ParseKeywords(KeywordLines);
}

void TNewsThread1::Execute()
{
    RunOnUi([] {
        if (NewsExtensions().NotifyLocalListeners)
            NewsExtensions().NotifyLocalListeners(QStringLiteral("<message>newsupdate.started"));
    });
    LoadKeywords();
    const QString oldNewsFile = ProgramFile(ProgramFolder, QStringLiteral("OldNews.tmp"));
    OldNews = orvik::ReadTextLines(oldNewsFile);
    std::sort(OldNews.begin(), OldNews.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });

    // The new News.ini is built here and written once at the end, so a failed source keeps
    // the headlines it had and a reader never sees the file half made.
    const QString newsIni = ProgramFile(ProgramFolder, QStringLiteral("News.ini"));
    // Taken before the loop, because these are the headlines a failed or unreached source falls
    // back on.
    const QHash<QString, QStringList> previous = ReadNewsSections(newsIni);
    QList<NewsSection> result;
    // A source that had no section before adds nothing, so its first failure leaves no empty
    // section behind.
    const auto keepPrevious = [&](const QString& section) {
        const auto it = previous.constFind(section.toLower());
        if (it != previous.constEnd())
            result.append({section, *it});
    };

    const orvik::IniFile inf(ProgramFile(ProgramFolder, QStringLiteral("News.inf")));
    const QStringList sections = inf.readSections();
    platform::HttpOptions options;
    options.stop = &stopFlag();
    options.totalTimeoutMs = PageTimeoutMs;
    options.maxBytes = MaxPageBytes;

    Completed = true;
    for (const QString& section : sections) {
        const bool get = inf.readBool(section, QStringLiteral("get"), false);
        if (stopRequested()) {
            Completed = false;
            // The sources not reached keep what they had.
            if (get)
                keepPrevious(section);
            continue;
        }
        // A source that is switched off, or has no src, adds nothing to the result, not even its
        // previous headlines.
        if (!get)
            continue;
        const QString src = inf.readString(section, QStringLiteral("src"));
        if (src.isEmpty())
            continue;
        const QString caption = QStringLiteral("UPDATING\r") + section.toUpper();
        RunOnUi([caption] {
            if (NewsExtensions().SetChannelCaption)
                NewsExtensions().SetChannelCaption(caption);
        });
        // The section name comes with the catalogue: it names a file of the program folder only.
        const QString page = orvik::JoinPath(ProgramFolder, SanitizeFileName(section) + QStringLiteral(".htm"));
        if (!DownloadToFileEncoded(src, page, options)) {
            keepPrevious(section);
            continue;
        }
        // The downloaded page is only a stopover: it is read up to MaxPageBytes, then deleted, and
        // just its headlines are kept.
        QFile file(page);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.read(MaxPageBytes);
        file.close();
        QFile::remove(page);
        const NewsPage parsed = ParseNewsPage(bytes, inf.readString(section, QStringLiteral("prefix")),
                                              inf.readString(section, QStringLiteral("filter")),
                                              Keywords, AlertsOn, OldNews);
        result.append({section, parsed.headlines});
        Alerts += parsed.alerts;
        // What this page alerted joins the old news at once, so the next page is parsed with it
        // already known.
        OldNews += parsed.alerted;
    }

    // The stop may arrive during the last source, after the test at the top of the loop has
    // passed.
    if (stopRequested())
        Completed = false;
    // Written after a stop too: the result then holds new headlines for the sources done and the
    // previous ones for the rest.
    WriteNewsIni(newsIni, result);
    if (!Completed)
        // Stopped: no alert is shown, so none is marked as shown.
        return;

    RunOnUi([] {
        if (NewsExtensions().SetChannelCaption)
            NewsExtensions().SetChannelCaption(QStringLiteral("NEWS READY"));
    });
    RunOnUi([] { LoadNewsSources(); });
    // One text serves both LastNewsUpdate and Channels.ini, so the two cannot differ.
    const QString now = DateTimeToText(platform::Now());
    RunOnUi([now] { LastNewsUpdate = now; });
    orvik::IniFile channels(ProgramFile(ProgramFolder, QStringLiteral("Channels.ini")));
    channels.writeString(QStringLiteral("News"), QStringLiteral("LastUpdated"), now);
    channels.writeInteger(QStringLiteral("News"), QStringLiteral("NewsUnread"), 1);
    orvik::WriteTextLines(oldNewsFile, OldNews);
}

void TNewsThread1::OnTerminate()
{
    NewsThreadDone(this);
}

// The ticker and the alert need the main window, while the listeners are told of the end with or
// without it. The lists are cleared only after the alert has been given its lines.
void NewsThreadDone(TNewsThread1* thread)
{
    if (thread->stopRequested())
        return;
    const NewsHooks& hooks = NewsExtensions();
    if (hooks.MainWindowExists && hooks.MainWindowExists()) {
        if (hooks.ReloadTicker)
            hooks.ReloadTicker();
        if (!thread->Alerts.isEmpty())
            ShowNewsAlert(thread);
    }
    if (hooks.NotifyLocalListeners)
        hooks.NotifyLocalListeners(QStringLiteral("<message>newsupdate.end"));
    thread->KeywordLines.clear();
    thread->Keywords.clear();
    thread->OldNews.clear();
    thread->Alerts.clear();
    NewsRunning = false;
}

void StartNewsUpdate()
{
    StartUpdate();
}

void StartAutoNewsUpdate()
{
    StartUpdate();
}

void StopNewsUpdate()
{
    if (NewsThread)
        NewsThread->requestStop();
}

bool NewsUpdateDue()
{
    return NewsUpdateDueAt(TextToDateTime(LastNewsUpdate), platform::Now());
}

void LoadNewsSources()
{
    QStringList names;
    const orvik::IniFile inf(NewsInfPath());
    for (const QString& section : inf.readSections())
        if (inf.readBool(section, QStringLiteral("get"), false))
            names.append(section);
    if (NewsExtensions().SetNewsSources)
        NewsExtensions().SetNewsSources(names);
}

void ClearNewsSources()
{
    if (NewsExtensions().SetNewsSources)
        NewsExtensions().SetNewsSources({});
}

void TrimOldNewsFile()
{
    // A file of exactly 8000 bytes stays and one of 8001 goes; a missing file has size 0 and is
    // left at that.
    const QString path = OldNewsPath();
    if (QFileInfo(path).size() > OldNewsMaxBytes)
        QFile::remove(path);
}

void ShowNewsAlert(TNewsThread1* thread)
{
    const NewsHooks& hooks = NewsExtensions();
    if (hooks.ShowNewsAlert && hooks.MainWindowExists && hooks.MainWindowExists())
        hooks.ShowNewsAlert(thread->Alerts);
}

} // namespace hubdesk

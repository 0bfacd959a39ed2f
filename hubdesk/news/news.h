#pragma once
// News headlines: the update job that fetches every chosen source page of News.inf, picks its
// headlines into News.ini and raises alerts for the user's keywords; its two starts, the
// hourly due test, the Guide's source list and the old-news file. What the update shows or
// tells goes through NewsHooks, filled by the main window's wiring.
#include "common/newsparse.h"

#include "workerjob.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace hubdesk {

// A page is bounded: past this size or this time its download stops and counts as failed.
inline constexpr qint64 NewsPageMaxBytes = 2 * 1024 * 1024;
inline constexpr int NewsPageTimeoutMs = 60000;
// OldNews.tmp is deleted when the main window shows and it is larger than this.
inline constexpr qint64 OldNewsMaxBytes = 8000;

// The bounds every update's pages get; tests shorten them.
struct NewsPageBounds {
    qint64 maxBytes = NewsPageMaxBytes;
    int timeoutMs = NewsPageTimeoutMs;
};
NewsPageBounds& NewsBounds();

struct NewsHooks {
    // The alert window in news mode with the update's alert lines (headline 0xB6 URL each).
    std::function<void(const QStringList& alertLines)> ShowNewsAlert;
    // The status lines "<message>newsupdate.started" and ".end" for the chat windows and the
    // plug-ins.
    std::function<void(const QString& line)> NotifyLocalListeners;
    // The main window's channel caption.
    std::function<void(const QString& caption)> SetChannelCaption;
    // The Guide's News category gets these sources as children.
    std::function<void(const QStringList& names)> SetNewsSources;
    std::function<void()> ReloadTicker;
    // Whether the main window exists (the alert window and the ticker then follow an update).
    std::function<bool()> MainWindowExists;
};
// The hooks every update uses.
NewsHooks& NewsExtensions();

// The update job. Its fields are copied when it is made; the four lists are filled by Execute.
class TNewsThread1 : public platform::WorkerJob {
    Q_OBJECT
public:
    QString ProgramFolder;  // with a trailing separator
    bool AlertsOn = true;
    qint64 MaxPageBytes = NewsPageMaxBytes;
    int PageTimeoutMs = NewsPageTimeoutMs;

    QStringList KeywordLines;
    QStringList Keywords;
    QStringList OldNews;
    QStringList Alerts;
    // Every source was gone through (not stopped on the way).
    bool Completed = false;

protected:
    void Execute() override;
    void OnTerminate() override;

private:
    void LoadKeywords();
    void RunOnUi(const std::function<void()>& call);
};

// The latest update while it exists.
extern QPointer<TNewsThread1> NewsThread;

// Manual (ticker) and automatic (heartbeat) start: NewsRunning set, one job started.
void StartNewsUpdate();
void StartAutoNewsUpdate();
// The end of an update, on the user-interface thread.
void NewsThreadDone(TNewsThread1* thread);
// At exit: a running update is told to stop, not waited for.
void StopNewsUpdate();

// Whether the hourly part of the time since LastNewsUpdate says an update is due.
bool NewsUpdateDue();
// The Guide's News category lists every News.inf source whose get is true; or none.
void LoadNewsSources();
void ClearNewsSources();
// Deletes OldNews.tmp when it has outgrown OldNewsMaxBytes.
void TrimOldNewsFile();
// Hands the update's alert lines to the alert window.
void ShowNewsAlert(TNewsThread1* thread);

// The files of the program folder the news use.
QString NewsInfPath();
QString NewsIniFilePath();
QString OldNewsPath();
QString KeywordsPath();

} // namespace hubdesk

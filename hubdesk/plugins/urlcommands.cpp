/*
 * Turns a command URL or a file path into an action of the program. RunCommandUrl picks the
 * command and passes length-limited texts to the hooks of the current plugin host. HandOverFile
 * deals with a skin package at once, but has any other file read by a worker job, whose finished
 * signal leads to DataFileDone. From there a skin download or a plugin starts, or the file's URL
 * goes back through RunCommandUrl.
 */
#include "urlcommands.h"

#include "plugincatalogue.h"
#include "pluginhost.h"

#include "session/sessionstate.h"

#include "folders.h"
#include "messagebox.h"
#include "titles.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace hubdesk {

namespace {
// Null when no plugin host is current, so callers test this pointer and then the single hook
// before a call.
PluginHooks* hooks()
{
    PluginHost* host = CurrentPluginHost();
    return host ? &host->Hooks() : nullptr;
}
} // namespace

void RunCommandUrl(const QString& url)
{
    PluginHooks* h = hooks();
    // A parameter the URL lacks comes back as an empty text, and a longer one is cut to
    // UrlTextLength characters.
    const auto text = [&](const char* key) { return GetUrlParam(url, QLatin1String(key), QString()).left(UrlTextLength); };
    switch (UrlCommandOf(url)) {
    case UrlCommand::None:
        break;
    case UrlCommand::Plugin:
        StartPluginFromUrl(text("pidkey"), text("param"));
        break;
    case UrlCommand::ChatRoom:
        if (h && h->openChatRoom)
            h->openChatRoom(url.left(UrlTextLength));
        break;
    case UrlCommand::ENote: {
        const QString to = text("to");
        if (!to.trimmed().isEmpty() && h && h->composeENote)
            h->composeENote(to, QCursor::pos(), QString(), QString());
        break;
    }
    case UrlCommand::AddUser: {
        const QString user = text("user");
        if (!user.trimmed().isEmpty() && h && h->openCreateWizard)
            h->openCreateWizard(user, text("email"));
        break;
    }
    case UrlCommand::Reminder: {
        const ReminderFill fill = ReadReminderUrl(url);
        if (h && h->openReminderEditor)
            h->openReminderEditor(fill);
        // Shown after the editor is open, and also when no editor hook is set, so a bad URL is
        // still reported.
        if (!fill.error.isEmpty())
            platform::MessageBox(fill.error, orvik::ClientTitle, platform::BoxKind::Error, platform::BoxButtons::Ok);
        break;
    }
    }
}

void HandOverFile(const QString& path, const std::function<bool(const QString& package)>& installSkin)
{
    if (path.contains(QLatin1String(".skn"))) {
        const QString skins = orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("skins"));
        const QString copy = orvik::JoinPath(skins, QFileInfo(path).fileName());
        bool copied = false;
        // Only a copy made here sets copied, so a skin that was already in the folder survives a
        // failed install.
        if (!QFileInfo::exists(orvik::FindIgnoringCase(copy))) {
            QDir().mkpath(skins);
            copied = QFile::copy(path, copy);
        }
        // The skins folder lists what can be chosen: a file that would not install is not kept.
        if (installSkin && !installSkin(path) && copied)
            QFile::remove(copy);
        return;
    }
    auto* job = new TOpenDataFile;
    job->Path = path;
    job->setFreeOnTerminate(true);
    if (PluginHost* host = CurrentPluginHost())
        job->bindTo(host);
    // Connected before start, so the end of a short job is not missed. The job is also the context
    // object, which runs the lambda in the thread the job object lives in.
    QObject::connect(job, &platform::WorkerJob::finished, job, [job] { DataFileDone(*job); });
    job->start();
}

void TOpenDataFile::Execute()
{
    const DataFileValues values = ReadDataFile(Path);
    Action = values.action;
    Url = values.url;
    Name = values.name;
    Onsite = values.onsite;
    Size = values.size;
}

void DataFileDone(TOpenDataFile& job)
{
    PlaySoundNo(9);
    if (job.Action == QLatin1String("skin")) {
        // The name becomes a file name: only one inside the skins folder.
        if (job.Size == 0 || !IsUsableSkinName(job.Name))
            return;
        job.SkinFile = orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("skins"), job.Name + QStringLiteral(".skn"));
        if (QFileInfo::exists(orvik::FindIgnoringCase(job.SkinFile))) {
            platform::MessageBeep();
            return;
        }
        if (!IsPlainWebUrl(job.Url))
            return;
        if (PluginHooks* h = hooks(); h && h->startDownloadDialog)
            h->startDownloadDialog(job.Url, job.SkinFile, job.Size, true, true);
    } else if (job.Action == QLatin1String("plugin")) {
        StartPlugin(job.Name, QStringLiteral("/s /ext /File:") + job.Path);
    } else if (job.Onsite && job.Action.isEmpty()) {
        // An action that is neither skin nor plugin ends here without effect; the URL runs only
        // when the action is empty and Onsite is set.
        RunCommandUrl(job.Url);
    }
}

} // namespace hubdesk

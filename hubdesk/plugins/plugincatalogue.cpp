/*
 * Resolves plug-ins from the .inf files on disk and turns a PIDKey into a started program.
 * PluginFolder takes the key to a folder, PluginProgram takes the folder to a program path, and
 * the command line built from that ends in run. Menu clicks, URLs and accepted requests all follow
 * this path. An empty string means "not found" at each step and makes the next one give up.
 * CheckPluginRequest starts nothing: it answers the buddy itself or leaves the decision to
 * AcceptPluginRequest and RejectPluginRequest.
 */
#include "plugincatalogue.h"

#include "pluginhost.h"

#include "buddies/peerlink.h"
#include "buddies/tbuddy.h"
#include "session/sessionstate.h"

#include "folders.h"
#include "inifile.h"
#include "programrunner.h"

#include <QAction>
#include <QMenu>

namespace hubdesk {

namespace {
const QString PluginSection = QStringLiteral("Orvik.Plugin");

// A command line that could not be built starts nothing.
bool run(const QString& commandLine)
{
    return !commandLine.isEmpty() && platform::RunProgram(commandLine);
}

QString PluginInfPath(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    return orvik::FindIgnoringCase(orvik::JoinPath(folder, QStringLiteral("plugin.inf")));
}
} // namespace

QString PluginsInfPath()
{
    return orvik::FindIgnoringCase(orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("plugins.inf")));
}

QString PluginFolder(const QString& pidKey)
{
    const QString folder = orvik::IniFile(PluginsInfPath()).readString(QStringLiteral("Table"), pidKey).trimmed();
    if (folder.isEmpty())
        return {};
    QString path = orvik::FindIgnoringCase(orvik::FromWindowsPath(folder));
    // Trailing slashes go, so "/apps/chess//" becomes "/apps/chess"; the size test keeps a bare
    // "/" from shrinking to an empty string, which would mean "not listed".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString PluginProgram(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    const QString startup =
        orvik::IniFile(PluginInfPath(folder)).readString(PluginSection, QStringLiteral("Startup")).trimmed();
    // Without a program file there is nothing to start.
    if (startup.isEmpty())
        return {};
    return orvik::JoinPath(folder, orvik::FromWindowsPath(startup));
}

PluginInfo ReadPluginInfo(const QString& pidKey, const QString& folder)
{
    PluginInfo info;
    info.PIDKey = pidKey;
    info.Folder = folder;
    // Set before the folder test so that an entry without a folder carries the same defaults as a
    // plugin.inf that lacks these values.
    info.Version = QStringLiteral("1.0");
    info.Request = QStringLiteral("Unknown");
    if (folder.isEmpty())
        return info;
    const orvik::IniFile inf(PluginInfPath(folder));
    info.Caption = inf.readString(PluginSection, QStringLiteral("caption"));
    info.AutoStart = inf.readBool(PluginSection, QStringLiteral("autostart"), false);
    info.Startup = inf.readString(PluginSection, QStringLiteral("Startup"));
    info.Version = inf.readString(PluginSection, QStringLiteral("version"), QStringLiteral("1.0"));
    info.Request = inf.readString(PluginSection, QStringLiteral("Request"), QStringLiteral("Unknown"));
    info.InfPIDKey = inf.readString(PluginSection, QStringLiteral("PIDKey"));
    return info;
}

QList<PluginInfo> ReadPluginTable()
{
    QList<PluginInfo> table;
    const orvik::IniFile plugins(PluginsInfPath());
    // Keys whose folder is empty stay in the table; LoadPlugins is the one that skips them.
    for (const QString& key : plugins.readSection(QStringLiteral("Table")))
        table << ReadPluginInfo(key, PluginFolder(key));
    return table;
}

void LoadPlugins(QMenu* buddyMenu)
{
    for (const PluginInfo& info : ReadPluginTable()) {
        // This also covers autostart: an entry without a caption is not started, even when it is
        // marked so.
        if (info.Caption.isEmpty() || info.Folder.isEmpty())
            continue;
        if (buddyMenu) {
            auto* item = new QAction(info.Caption, buddyMenu);
            item->setObjectName(QStringLiteral("PluginItem"));
            // The tool tip carries the key to PluginMenuClick, which looks it up in [Table]; a
            // click finds the plug-in when plugin.inf's PIDKey is listed there too.
            item->setToolTip(info.InfPIDKey);
            QObject::connect(item, &QAction::triggered, item, [item] { PluginMenuClick(item); });
            const QList<QAction*> items = buddyMenu->actions();
            // With 13 or fewer actions value() gives null and the item is appended. Otherwise it
            // takes index 13: a second plug-in also goes in at 13 and pushes the first to 14.
            buddyMenu->insertAction(items.value(PluginMenuPosition), item);
        }
        if (info.AutoStart) {
            const QString program = platform::BuildCommandLine(PluginProgram(info.Folder), {});
            // Tested before the switches are added, because " /ext /s" alone would be a non-empty
            // command line and get past the check in run.
            if (!program.isEmpty())
                run(program + QStringLiteral(" /ext /s"));
        }
    }
}

void PluginMenuClick(QAction* item)
{
    if (!item)
        return;
    // Without a selected buddy the argument ends in a bare "/buddy:".
    const QString buddy = SelectedBuddy ? SelectedBuddy->Name : QString();
    StartPlugin(item->toolTip(), QStringLiteral("/ext /s /menu /buddy:") + buddy);
}

bool StartPlugin(const QString& pidKey, const QString& arguments)
{
    const QString folder = PluginFolder(pidKey);
    if (folder.isEmpty())
        return false;
    return run(platform::BuildCommandLine(PluginProgram(folder), {arguments}));
}

bool StartPluginFromUrl(const QString& pidKey, const QString& param)
{
    const QString folder = PluginFolder(pidKey);
    if (folder.isEmpty())
        return false;
    const QString program = platform::BuildCommandLine(PluginProgram(folder), {});
    if (program.isEmpty())
        return false;
    QString argument = u'/' + param;
    // Quotes are taken out before quoting, so a param of a"b arrives as the single argument /ab.
    argument.remove(u'"');
    return run(program + QStringLiteral(" /web /s /nil ") + platform::QuoteArgument(argument));
}

PluginRequestCheck CheckPluginRequest(const QString& buddy, const QString& pidKey)
{
    PluginRequestCheck check;
    check.folder = PluginFolder(pidKey);
    const PluginHost* host = CurrentPluginHost();
    // Asked before the folder is tested, so a plug-in that is registered but not listed in [Table]
    // still counts as running.
    if (host && host->IsRegistered(pidKey)) {
        check.answer = PluginRequestAnswer::Running;
        SendPeerLine(buddy, QStringLiteral("plugin.running"), pidKey);
        return check;
    }
    if (check.folder.isEmpty()) {
        check.answer = PluginRequestAnswer::Invalid;
        SendPeerLine(buddy, QStringLiteral("plugin.invalid"), pidKey);
        return check;
    }
    check.answer = PluginRequestAnswer::Ask;
    check.iconPath = orvik::FindIgnoringCase(orvik::JoinPath(check.folder, QStringLiteral("icon.bmp")));
    check.text = QStringLiteral("\r\r") + buddy + u' ' + ReadPluginInfo(pidKey, check.folder).Request;
    return check;
}

void AcceptPluginRequest(const QString& buddy, const QString& pidKey)
{
    StartPlugin(pidKey, QStringLiteral("/ext /c /sender:") + buddy);
    SendPeerLine(buddy, QStringLiteral("plugin.accept"), pidKey);
}

void RejectPluginRequest(const QString& buddy, const QString& pidKey)
{
    SendPeerLine(buddy, QStringLiteral("plugin.reject"), pidKey);
}

} // namespace hubdesk

#pragma once
// The plug-in catalogue: plugins.inf [Table] in the program folder names each installed
// plug-in's folder by its PIDKey, and each folder's plugin.inf [Orvik.Plugin] says how to show
// and start it. Nothing is cached: every use reads the files again. Every start goes through
// RunProgram with each argument quoted so that it arrives exactly as built.
#include <QList>
#include <QString>

class QAction;
class QMenu;

namespace hubdesk {

struct PeerRequest;

struct PluginInfo {
    QString PIDKey;    // the [Table] key
    QString Folder;    // the plug-in's folder, in this platform's form, no trailing separator
    QString Caption;
    bool AutoStart = false;
    QString Startup;
    QString Version;
    QString Request;
    // plugin.inf's own PIDKey (empty when absent): the menu item's hint.
    QString InfPIDKey;
};

// The program folder's plugins.inf.
QString PluginsInfPath();
// plugins.inf [Table] <pidKey>, trimmed, in this platform's form; empty when not listed.
QString PluginFolder(const QString& pidKey);
// The entry of one [Table] key with its plugin.inf values.
PluginInfo ReadPluginInfo(const QString& pidKey, const QString& folder);
// Every [Table] entry in file order.
QList<PluginInfo> ReadPluginTable();
// The program of a plug-in: its folder joined with plugin.inf's startup; empty without one.
QString PluginProgram(const QString& folder);

// The buddy menu's position of the first plug-in item: after the separator below "&Delete".
inline constexpr int PluginMenuPosition = 13;

// At sign-on: an item in the buddy menu for every entry with a caption (inserted at the same
// place, so later entries stand above earlier ones), and the entries marked autostart started.
void LoadPlugins(QMenu* buddyMenu);
// An item's click: the plug-in of its hint for the buddy the menu was opened for.
void PluginMenuClick(QAction* item);
// Starts the plug-in listed under pidKey with one argument text (one quoted argument).
// False when nothing could be started.
bool StartPlugin(const QString& pidKey, const QString& arguments);
// "orvik:plugin?": the switches "/web", "/s", "/nil" and "/" + param as one argument.
bool StartPluginFromUrl(const QString& pidKey, const QString& param);

// A buddy's "plugin.start" before the request dialog shows: answered at once when the plug-in
// runs here ("plugin.running") or is not installed ("plugin.invalid"); else the dialog asks
// with the picture and text given here.
enum class PluginRequestAnswer { Running, Invalid, Ask };
struct PluginRequestCheck {
    PluginRequestAnswer answer = PluginRequestAnswer::Invalid;
    QString folder;
    QString iconPath;  // <folder>/icon.bmp
    QString text;      // CR CR buddy " " Request
};
PluginRequestCheck CheckPluginRequest(const QString& buddy, const QString& pidKey);
// The dialog's Accept and Reject in plug-in mode.
void AcceptPluginRequest(const QString& buddy, const QString& pidKey);
void RejectPluginRequest(const QString& buddy, const QString& pidKey);

} // namespace hubdesk

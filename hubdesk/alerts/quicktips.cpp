/*
 * Decides whether a tip note opens for a key, weighing the last key asked for, the key's mark in
 * the channels ini file, its text in hints.txt and the quick-tips setting.
 */
#include "alerts.h"

#include "notes/enotes.h"
#include "session/sessionstate.h"

#include "folders.h"
#include "inifile.h"

namespace hubdesk {

void ShowQuickTip(const QString& key)
{
    if (key == LastTipKey)
        return;
    // Stored before the other checks, so a key that shows nothing still counts as the last one.
    LastTipKey = key;
    orvik::IniFile channels(ChannelsIniPath());
    const bool tickedOff = !key.isEmpty() && channels.readInteger(QStringLiteral("repeat"), key, 0) != 0;
    channels.writeString(QStringLiteral("Settings"), QStringLiteral("firsttimer"), QStringLiteral("0"));
    if (key.isEmpty())
        return;
    const QString text = orvik::IniFile(orvik::FindIgnoringCase(orvik::GetExeDir() + QStringLiteral("hints.txt")))
                             .readString(QStringLiteral("tips"), key);
    // The settings' quick-tips choice switches them off.
    if (!text.isEmpty() && !tickedOff && QuickTips)
        ShowNotePopup(QStringLiteral("Orvik"), key, text, NoteModeTip);
}

} // namespace hubdesk

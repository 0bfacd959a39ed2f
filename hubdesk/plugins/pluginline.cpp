/*
 * Turns one line received from a plug-in into a command and up to three arguments. ParsePluginLine
 * lower-cases a copy, matches its start against the word table and then cuts the arguments by a
 * rule chosen per command. Matching and cutting both read that copy, so arguments arrive
 * lower-cased too. The functions keep no state between lines, and the matcher and the gate expect
 * text that has already been through PluginWorkingCopy.
 */
#include "pluginline.h"

namespace hubdesk {

// No word here begins with another one, so a line fits one entry at most. A new word that extends
// an existing one, such as "dock" with more letters, must stand above it or it is never reached.
const PluginWord PluginWords[] = {
    {"getaddress ", PluginCommand::GetAddress},
    {"getid", PluginCommand::GetId},
    {"getlocaladdress", PluginCommand::GetLocalAddress},
    {"opennote ", PluginCommand::OpenNote},
    {"geturl ", PluginCommand::GetUrl},
    {"sendpluginmsg ", PluginCommand::SendPluginMsg},
    {"pluginstart ", PluginCommand::PluginStart},
    {"sendfile ", PluginCommand::SendFile},
    {"sendnote ", PluginCommand::SendNote},
    {"createbuddy ", PluginCommand::CreateBuddy},
    {"openchat ", PluginCommand::OpenChat},
    {"getplugintable ", PluginCommand::GetPluginTable},
    {"setawayon", PluginCommand::SetAwayOn},
    {"setnotaway", PluginCommand::SetNotAway},
    {"getdockstate", PluginCommand::GetDockState},
    {"getonlinelist", PluginCommand::GetOnlineList},
    {"getawaylist", PluginCommand::GetAwayList},
    {"getofflinelist", PluginCommand::GetOfflineList},
    {"getblockedlist", PluginCommand::GetBlockedList},
    {"getversion", PluginCommand::GetVersion},
    {"dock", PluginCommand::Dock},
    {"undock", PluginCommand::Undock},
    {"setsoundon", PluginCommand::SetSoundOn},
    {"setsoundoff", PluginCommand::SetSoundOff},
    {"getfolder", PluginCommand::GetFolder},
    {"seteventsnotificationon ", PluginCommand::SetEventsOn},
    {"seteventsnotificationoff ", PluginCommand::SetEventsOff},
    {"unregister ", PluginCommand::Unregister},
    {"registerssl ", PluginCommand::RegisterSsl},
    {"register ", PluginCommand::Register},
};
const int PluginWordCount = int(sizeof(PluginWords) / sizeof(PluginWords[0]));

QByteArray PluginWorkingCopy(const QByteArray& line)
{
    QByteArray copy = line;
    for (char& c : copy) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return copy;
}

QByteArray TrimPluginText(const QByteArray& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    // Without the cast, a signed char from 0x80 up would be negative and be trimmed like a blank.
    while (from < to && quint8(text[from]) <= 0x20)
        ++from;
    while (to > from && quint8(text[to - 1]) <= 0x20)
        --to;
    return text.mid(from, to - from);
}

PluginCommand MatchPluginCommand(const QByteArray& working)
{
    for (const PluginWord& w : PluginWords) {
        if (working.startsWith(w.word))
            return w.command;
    }
    return PluginCommand::None;
}

bool PassesPluginGate(const QByteArray& working)
{
    // The trailing blanks matter: a bare "register" or "registered x" does not pass.
    return working.startsWith("register ") || working.startsWith("registerssl ");
}

namespace {
// Position of the n-th blank (1-based n), -1 when there are fewer.
qsizetype nthBlank(const QByteArray& text, int n)
{
    qsizetype at = -1;
    for (int i = 0; i < n; ++i) {
        // Neighbouring blanks count singly: in "sendfile bob  a.txt" they are at 8, 12 and 13, so
        // field 1 is "bob" and tail 2 is " a.txt".
        at = text.indexOf(' ', at + 1);
        if (at < 0)
            return -1;
    }
    return at;
}
} // namespace

QByteArray PluginField(const QByteArray& working, int n)
{
    const qsizetype from = nthBlank(working, n);
    if (from < 0)
        return {};
    // A field needs its closing blank: "pluginstart bob" has only one blank, so field 1 is empty
    // rather than "bob".
    const qsizetype to = working.indexOf(' ', from + 1);
    if (to < 0)
        return {};
    return TrimPluginText(working.mid(from + 1, to - from - 1));
}

QByteArray PluginTail(const QByteArray& working, int n)
{
    const qsizetype from = nthBlank(working, n);
    if (from < 0)
        return {};
    return working.mid(from + 1);
}

PluginRequest ParsePluginLine(const QByteArray& line)
{
    const QByteArray w = PluginWorkingCopy(line);
    PluginRequest r;
    r.command = MatchPluginCommand(w);
    switch (r.command) {
    case PluginCommand::GetAddress:
    case PluginCommand::CreateBuddy:
    case PluginCommand::OpenChat:
    case PluginCommand::SetEventsOn:
    case PluginCommand::SetEventsOff:
    case PluginCommand::Unregister:
    case PluginCommand::Register:
        r.first = PluginRest(w);
        break;
    case PluginCommand::OpenNote:
        // The text is optional: "opennote bob" gives just the first argument, "opennote bob hi
        // there" gives "bob" and "hi there".
        if (nthBlank(w, 2) < 0) {
            r.first = PluginRest(w);
        } else {
            r.first = PluginField(w, 1);
            r.second = TrimPluginText(PluginTail(w, 2));
        }
        break;
    case PluginCommand::GetUrl:
    case PluginCommand::SendFile:
    case PluginCommand::SendNote:
    case PluginCommand::GetPluginTable:
        r.first = PluginField(w, 1);
        // Left untrimmed, so blanks at either end of a file name or text stay part of it.
        r.second = PluginTail(w, 2);
        break;
    case PluginCommand::PluginStart:
        r.first = PluginField(w, 1);
        r.second = TrimPluginText(PluginTail(w, 2));
        break;
    case PluginCommand::SendPluginMsg:
    case PluginCommand::RegisterSsl:
        r.first = PluginField(w, 1);
        // "registerssl ann pw" has no third blank, so the second and third arguments both stay
        // empty.
        r.second = PluginField(w, 2);
        r.third = TrimPluginText(PluginTail(w, 3));
        break;
    default:
        break;
    }
    return r;
}

} // namespace hubdesk

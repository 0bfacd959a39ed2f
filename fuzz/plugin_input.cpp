// Arbitrary bytes as a plug-in host line, an "orvik:" URL and a data file: the readers never
// fail, and what they give agrees with their rules (arguments are cut from the lower-cased
// line and trimmed where the rules say so, values carry no separator, only plain web addresses
// and skin names inside the folder pass).
#include "../hubdesk/plugins/pluginline.h"
#include "../hubdesk/common/urlparams.h"

#include "ansi.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

using namespace hubdesk;

namespace {

// Uses abort() rather than assert(), so a broken rule still stops the run when the build defines
// NDEBUG.
void check(bool ok)
{
    if (!ok)
        abort();
}

bool hasCapital(const QByteArray& bytes)
{
    // Only ASCII capitals count; a byte such as 0xC4 is passed over.
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool trimmed(const QByteArray& bytes)
{
    return TrimPluginText(bytes) == bytes;
}

void hostLine(const QByteArray& line)
{
    const QByteArray working = PluginWorkingCopy(line);
    check(working.size() == line.size() && !hasCapital(working));
    const PluginRequest r = ParsePluginLine(line);
    check(r.command == MatchPluginCommand(working));
    // One way only: a line past the gate must be one of the two register commands, but such a
    // command need not pass the gate.
    if (PassesPluginGate(working))
        check(r.command == PluginCommand::Register || r.command == PluginCommand::RegisterSsl);
    if (r.command == PluginCommand::None)
        check(r.first.isEmpty() && r.second.isEmpty() && r.third.isEmpty());
    // contains() is true for an empty array, so arguments left unset pass here.
    for (const QByteArray* arg : {&r.first, &r.second, &r.third})
        check(working.contains(*arg) && !hasCapital(*arg));
    switch (r.command) {
    case PluginCommand::SendPluginMsg:
    case PluginCommand::RegisterSsl:
        // Only the third argument may hold blanks inside.
        check(!r.first.contains(' ') && !r.second.contains(' ') && trimmed(r.first) && trimmed(r.second)
              && trimmed(r.third));
        break;
    case PluginCommand::Register:
    case PluginCommand::GetAddress:
        check(r.first == TrimPluginText(PluginTail(working, 1)) && r.second.isEmpty());
        break;
    case PluginCommand::SendNote:
    case PluginCommand::SendFile:
    case PluginCommand::GetUrl:
        // Unlike the tail in the case above, the second argument is compared untrimmed, so blanks
        // around it must be kept as they came.
        check(!r.first.contains(' ') && trimmed(r.first) && r.second == PluginTail(working, 2));
        break;
    default:
        break;
    }
}

void url(const QByteArray& bytes)
{
    const QString text = orvik::Ansi::decode(bytes);
    const UrlCommand command = UrlCommandOf(text);
    if (command != UrlCommand::None)
        check(text.startsWith(QLatin1String("orvik:"), Qt::CaseInsensitive));
    for (const char* key : {"pidkey", "param", "to", "user", "email", "month", "message"}) {
        // The fallback holds '&', which no real value may, so getting it back can only mean the
        // key was not found. Then "key=" may stand nowhere in the text, not even inside a longer
        // name: "goto=ann" has to give a value for "to".
        const QString value = GetUrlParam(text, QLatin1String(key), QStringLiteral("&def"));
        if (value != QLatin1String("&def"))
            check(!value.contains(u'&') && !value.contains(u'%') && !value.contains(u'+'));
        else
            check(!text.contains(QLatin1String(key) + u'=', Qt::CaseInsensitive));
    }
    const ReminderFill fill = ReadReminderUrl(text);
    // A reading that stops at step 0 to 5 must come with an error, and one that reaches 6 must
    // not.
    check(fill.steps >= 0 && fill.steps <= 6 && fill.error.isEmpty() == (fill.steps == 6));
    check(fill.time.size() <= UrlTextLength && fill.message.size() <= UrlTextLength);
    if (IsPlainWebUrl(text)) {
        check(text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
              || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive));
        const qsizetype start = text.indexOf(QLatin1String("//")) + 2;
        qsizetype end = start;
        while (end < text.size() && !QStringView(u"/?#\\").contains(text[end]))
            ++end;
        check(end > start && !text.mid(start, end - start).contains(u'@'));
    }
    if (IsUsableSkinName(text))
        check(!text.contains(u'/') && !text.contains(u'\\') && !text.contains(u':') && !text.contains(QLatin1String("..")));
}

void dataFile(const QByteArray& bytes)
{
    // One folder serves the whole run; Truncate below keeps a longer earlier input from leaving
    // its tail in the file.
    static QTemporaryDir dir;
    const QString path = dir.path() + "/data.dat";
    {
        // The block closes the file before ReadDataFile opens it, so no bytes are still waiting in
        // the write buffer.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        f.write(bytes);
    }
    const DataFileValues v = ReadDataFile(path);
    check(v.action == v.action.toLower() && v.url == v.url.toLower() && v.name == v.name.toLower());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    hostLine(bytes);
    url(bytes);
    dataFile(bytes);
    return 0;
}

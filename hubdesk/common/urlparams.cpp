/*
 * Turns text from outside, a command URL or a small data file, into plain values, and says whether
 * a web address or skin name is acceptable. UrlCommandOf tells which command a URL is, and
 * GetUrlParam then cuts single values out of it. ReadReminderUrl builds on GetUrlParam and stops
 * at the first value that will not convert. Nothing is kept between calls, so the functions can be
 * used in any order.
 */
#include "urlparams.h"

#include "inifile.h"

namespace hubdesk {

UrlCommand UrlCommandOf(const QString& url)
{
    static const struct {
        const char* prefix;
        UrlCommand command;
    } prefixes[] = {
        {"orvik:plugin?", UrlCommand::Plugin},
        {"orvik:chatroom?", UrlCommand::ChatRoom},
        {"orvik:enote?", UrlCommand::ENote},
        {"orvik:adduser?", UrlCommand::AddUser},
        {"orvik:reminder?", UrlCommand::Reminder},
    };
    for (const auto& p : prefixes) {
        if (url.startsWith(QLatin1String(p.prefix), Qt::CaseInsensitive))
            return p.command;
    }
    return UrlCommand::None;
}

QString GetUrlParam(const QString& url, const QString& key, const QString& def)
{
    // For "orvik:x?a=1&b=2&a=3" and key "a", at is 8, from is 10 and end is 11, so one character,
    // "1", is taken. The search does not check what stands before the key.
    const qsizetype at = url.indexOf(key + u'=', 0, Qt::CaseInsensitive);
    if (at < 0)
        return def;
    const qsizetype from = at + key.size() + 1;
    const qsizetype end = url.indexOf(u'&', from);
    // A length of -1 makes mid() take everything up to the end, which is the case for the last
    // value in the URL.
    QString value = url.mid(from, end < 0 ? -1 : end - from);
    value.replace(u'%', u' ');
    value.replace(u'+', u' ');
    return value;
}

namespace {
bool readNumber(const QString& text, int* value, QString* error)
{
    if (orvik::ParseIniInteger(text, value))
        return true;
    *error = u'\'' + text + QStringLiteral("' is not a valid integer value");
    return false;
}
} // namespace

ReminderFill ReadReminderUrl(const QString& url)
{
    ReminderFill fill;
    const auto text = [&](const char* key, const char* def) {
        return GetUrlParam(url, QLatin1String(key), QLatin1String(def));
    };
    // steps is raised before each read, so an early return leaves it at the number of values
    // already filled: a bad day returns with 1, as only the month is done.
    fill.steps = 0;
    if (!readNumber(text("month", "1"), &fill.month, &fill.error))
        return fill;
    fill.steps = 1;
    if (!readNumber(text("day", "1"), &fill.day, &fill.error))
        return fill;
    fill.steps = 2;
    if (!readNumber(text("year", "1999"), &fill.year, &fill.error))
        return fill;
    fill.steps = 3;
    // Texts cannot fail to convert, so time and message are just cut to length and the filling
    // goes on.
    fill.time = text("time", "12:00 PM").left(UrlTextLength);
    fill.steps = 4;
    fill.message = text("message", "").left(UrlTextLength);
    fill.steps = 5;
    if (!readNumber(text("repeat", "0"), &fill.repeat, &fill.error))
        return fill;
    fill.steps = 6;
    return fill;
}

bool IsPlainWebUrl(const QString& url)
{
    qsizetype start = 0;
    if (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        start = 7;
    else if (url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        start = 8;
    else
        return false;
    qsizetype end = start;
    while (end < url.size() && !QStringView(u"/?#\\").contains(url[end]))
        ++end;
    const QStringView authority = QStringView(url).mid(start, end - start);
    return !authority.isEmpty() && !authority.contains(u'@');
}

bool IsUsableSkinName(const QString& name)
{
    // The double dot is refused wherever it stands, so a name such as "a..b" fails as well.
    return !name.contains(u'\\') && !name.contains(u'/') && !name.contains(u':')
           && !name.contains(QLatin1String(".."));
}

DataFileValues ReadDataFile(const QString& path)
{
    const orvik::IniFile file(path);
    const QString section = QStringLiteral("Orvik.Data.File");
    DataFileValues v;
    v.action = file.readString(section, QStringLiteral("action")).toLower();
    // The whole URL is lower-cased, including the values in it: "orvik:enote?to=Bob" comes back
    // with "to=bob".
    v.url = file.readString(section, QStringLiteral("url")).toLower();
    v.name = file.readString(section, QStringLiteral("name")).toLower();
    v.onsite = file.readBool(section, QStringLiteral("onsite"), false);
    v.size = file.readInteger(section, QStringLiteral("Size"), 0);
    return v;
}

} // namespace hubdesk

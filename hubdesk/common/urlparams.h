#pragma once
// The "orvik:" URL commands and the data files as pure functions: which command a URL is, the
// value of one key, the reminder's values, the checks on URLs and skin names taken from
// outside. Needs Qt Core and suite_shared only, so the fuzz build compiles it on its own.
#include <QString>

namespace hubdesk {

// Text values of URL commands are cut to this many characters.
inline constexpr qsizetype UrlTextLength = 255;

enum class UrlCommand { None, Plugin, ChatRoom, ENote, AddUser, Reminder };
// The command whose prefix the URL begins with, compared without case, in table order.
UrlCommand UrlCommandOf(const QString& url);

// The value after the first "<key>=" (any case) up to the next "&" or the end; every "%" and
// "+" becomes a blank and nothing else is decoded. def when the key is absent.
QString GetUrlParam(const QString& url, const QString& key, const QString& def);

// What "orvik:reminder?" fills in, in the order the editor is filled. A value that is no whole
// number stops the filling there: steps tells how many of the six steps are filled, and error
// holds the conversion error to show.
struct ReminderFill {
    int month = 1;
    int day = 1;
    int year = 1999;
    QString time = QStringLiteral("12:00 PM");
    QString message;
    int repeat = 0;
    int steps = 6; // 1 month, 2 day, 3 year, 4 time, 5 message, 6 repeat
    QString error;
    bool operator==(const ReminderFill&) const = default;
};
ReminderFill ReadReminderUrl(const QString& url);

// A web address taken from a plug-in, a page or a file: http or https, with nobody's name or
// password in it.
bool IsPlainWebUrl(const QString& url);

// A skin name may name a file only inside the skins folder.
bool IsUsableSkinName(const QString& name);

// The keys of a data file's [Orvik.Data.File], as read (action, url and name lower-cased).
struct DataFileValues {
    QString action;
    QString url;
    QString name;
    bool onsite = false;
    int size = 0;
    bool operator==(const DataFileValues&) const = default;
};
DataFileValues ReadDataFile(const QString& path);

} // namespace hubdesk

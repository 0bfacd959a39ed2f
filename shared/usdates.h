#pragma once
// Dates and times in the US forms the suite writes into notes and reminders, whatever the
// machine's locale: short date "M/d/yyyy" and long time "h:mm:ss AP" ("3/7/2026 3:04:05 PM").
// Locale formats differ per machine (and Qt's long time adds a zone name), while these texts
// travel between machines and name files, so they are fixed here.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace orvik {

// "3/7/2026": month and day without leading zeros, four-digit year.
QString ShortDateText(const QDate& date);
// "3:04:05 PM": twelve-hour clock, hour without a leading zero.
QString LongTimeText(const QTime& time);
// ShortDateText, a blank, LongTimeText.
QString DateTimeText(const QDateTime& when);

// Reads "M/d/yyyy", "M/d/yyyy h:mm AP" or "M/d/yyyy h:mm:ss AP" (blanks around the parts
// and the case of AM/PM do not matter). Anything else gives an invalid value.
QDateTime ReadDateTimeText(const QString& text);

} // namespace orvik

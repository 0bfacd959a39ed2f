/*
 * Builds the texts from plain numbers, so no locale takes part, and reads them back with one
 * pattern followed by range checks. An invalid value is written as empty text, and refused text
 * comes back as an invalid QDateTime.
 */
#include "usdates.h"

#include <QRegularExpression>

namespace orvik {

QString ShortDateText(const QDate& date)
{
    if (!date.isValid())
        return {};
    return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString LongTimeText(const QTime& time)
{
    if (!time.isValid())
        return {};
    // Hours 0 and 12 both show as 12, and 15 shows as 3.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2:%3 %4")
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QLatin1String("AM") : QLatin1String("PM"));
}

QString DateTimeText(const QDateTime& when)
{
    if (!when.isValid())
        return {};
    return ShortDateText(when.date()) + QLatin1Char(' ') + LongTimeText(when.time());
}

QDateTime ReadDateTimeText(const QString& text)
{
    // The time is optional as a whole, but once present it needs AM or PM.
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d{1,2})/(\d{1,2})/(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?\s*([AaPp][Mm]))?\s*$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    if (!date.isValid())
        return {};
    if (m.captured(4).isEmpty())
        return QDateTime(date, QTime(0, 0));
    const int hour12 = m.captured(4).toInt();
    if (hour12 < 1 || hour12 > 12)
        return {};
    const bool pm = m.captured(7).at(0).toUpper() == QLatin1Char('P');
    // 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
    const int hour = hour12 % 12 + (pm ? 12 : 0);
    const QTime time(hour, m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    // The pattern accepts two digits such as 61 for minutes; QTime turns them into an invalid
    // time.
    if (!time.isValid())
        return {};
    return QDateTime(date, time);
}

} // namespace orvik

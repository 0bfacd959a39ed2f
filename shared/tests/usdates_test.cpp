/*
 * Checks the writing and reading of US date and time texts against fixed tables. The first test
 * sends each value out and back, the second writes under a German default locale, and the third
 * feeds the reader accepted and refused forms.
 */
#include "usdates.h"
#include "printers.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace orvik;

TEST(UsDates, WritesTheUsFormsWithFourDigitYears)
{
    struct Case {
        QDateTime when;
        const char* text;
    };
    // Midnight and noon both write hour 12 and differ only in AM and PM; single-digit minutes and
    // seconds check the zero padding.
    const Case cases[] = {
        {QDateTime(QDate(2026, 3, 7), QTime(15, 4, 5)), "3/7/2026 3:04:05 PM"},
        {QDateTime(QDate(2026, 12, 31), QTime(0, 0, 0)), "12/31/2026 12:00:00 AM"},
        {QDateTime(QDate(2005, 1, 1), QTime(12, 0, 59)), "1/1/2005 12:00:59 PM"},
        {QDateTime(QDate(1999, 10, 10), QTime(11, 59, 9)), "10/10/1999 11:59:09 AM"},
        {QDateTime(QDate(2026, 7, 4), QTime(23, 30, 0)), "7/4/2026 11:30:00 PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DateTimeText(c.when), QString::fromLatin1(c.text));
        // Holds because these times have no milliseconds, which the text would drop.
        EXPECT_EQ(ReadDateTimeText(QString::fromLatin1(c.text)), c.when);
    }
    EXPECT_EQ(ShortDateText(QDate(2026, 3, 7)), "3/7/2026");
    EXPECT_EQ(LongTimeText(QTime(9, 8, 7)), "9:08:07 AM");
    EXPECT_EQ(DateTimeText(QDateTime()), "");
}

TEST(UsDates, IgnoresTheMachinesLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString text = DateTimeText(QDateTime(QDate(2026, 3, 7), QTime(15, 4, 5)));
    // The default locale is shared by the whole process, so it is put back before the check.
    QLocale::setDefault(before);
    EXPECT_EQ(text, "3/7/2026 3:04:05 PM");
}

TEST(UsDates, ReadsWithOrWithoutSecondsAndRefusesOtherForms)
{
    struct Case {
        const char* text;
        QDateTime expected; // invalid: refused
    };
    // Hour 12 with am is hour 0, so 12:15 am expects a quarter past midnight.
    const Case cases[] = {
        {"3/7/2026 3:04 PM", QDateTime(QDate(2026, 3, 7), QTime(15, 4))},
        {"3/7/2026 3:04:05 pm", QDateTime(QDate(2026, 3, 7), QTime(15, 4, 5))},
        {" 03/07/2026  12:15 am ", QDateTime(QDate(2026, 3, 7), QTime(0, 15))},
        {"3/7/2026", QDateTime(QDate(2026, 3, 7), QTime(0, 0))},
        {"3/7/26 3:04 PM", QDateTime()},        // two-digit year
        {"13/7/2026 3:04 PM", QDateTime()},     // no month 13
        {"2/30/2026", QDateTime()},
        {"3/7/2026 13:04 PM", QDateTime()},
        {"3/7/2026 0:04 AM", QDateTime()},
        {"3/7/2026 3:61 PM", QDateTime()},
        {"3/7/2026 15:04:05", QDateTime()},     // no AM/PM
        {"2026-03-07 15:04:05", QDateTime()},
        {"", QDateTime()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A refused text matches its row because two invalid QDateTime values compare equal.
        EXPECT_EQ(ReadDateTimeText(QString::fromLatin1(c.text)), c.expected);
    }
}

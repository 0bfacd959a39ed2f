#include "appsetup.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// The windows' sizes hold only when the packaged font is really found; a missing package
// silently falls back to a wider font.
TEST(AppSetup, TheDialogFontIsThePackagedFontAtItsPointSize)
{
    const QFont before = QApplication::font();
    platform::SetUpApplication();
    QLabel label(QStringLiteral("Set as Default"));
    const QFontInfo info(label.font());
    EXPECT_EQ(info.family(), platform::DialogFontFamily);
    EXPECT_EQ(info.pointSize(), platform::DialogFontPoints);
    // The small dialog font: a line of 13 pixels or less, and a button text that fits the
    // 75-pixel buttons the windows were laid out with.
    const QFontMetrics metrics(label.font());
    EXPECT_LE(metrics.height(), 13);
    EXPECT_LT(metrics.horizontalAdvance(label.text()), 75 - 4);
    QApplication::setFont(before);
}

} // namespace

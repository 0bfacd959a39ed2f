#include "appsetup.h"

#include "messagebox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>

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

// Where the programs cannot meet, a box names the folder and why; a program that needs the
// others ends, one that works alone carries on. A usable folder shows nothing.
TEST(AppSetup, AnUnusableMeetingFolderIsNamedInABox)
{
    QTemporaryDir temp;
    const QString fileThere = temp.path() + QStringLiteral("/file");
    const QString openFolder = temp.path() + QStringLiteral("/open");
    const QString fresh = temp.path() + QStringLiteral("/fresh");
    const struct {
        const char* what;
        QString folder;
        std::function<void()> plant;
        platform::WithoutOthers without;
        bool goesOn;
        std::optional<platform::BoxKind> box;
        QString reason;
    } cases[] = {
        {"a file stands there, the program ends", fileThere,
         [&] { QFile f(fileThere); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); },
         platform::WithoutOthers::Ends, false, platform::BoxKind::Error, QStringLiteral("is not a folder")},
        {"open to others, the program carries on", openFolder,
         [&] { ASSERT_TRUE(QDir().mkpath(openFolder)); ::chmod(QFile::encodeName(openFolder).constData(), 0755); },
         platform::WithoutOthers::CarriesOn, true, platform::BoxKind::Warning,
         QStringLiteral("has mode 0755, not 0700")},
        {"a usable folder", fresh, [] {}, platform::WithoutOthers::Ends, true, std::nullopt, {}},
    };
    const QByteArray old = qgetenv("ORVIK_RUNTIME_DIR");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        qputenv("ORVIK_RUNTIME_DIR", QFile::encodeName(c.folder));
        QList<platform::BoxRequest> boxes;
        const platform::BoxResponder previous = platform::SetBoxResponder([&](const platform::BoxRequest& box) {
            boxes.append(box);
            return platform::BoxResult::Ok;
        });
        EXPECT_EQ(platform::CheckMeetingFolder(QStringLiteral("Some Program"), c.without), c.goesOn);
        platform::SetBoxResponder(previous);
        if (!c.box) {
            EXPECT_TRUE(boxes.isEmpty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].kind, *c.box);
        EXPECT_EQ(boxes[0].buttons, platform::BoxButtons::Ok);
        EXPECT_EQ(boxes[0].caption, QStringLiteral("Some Program"));
        EXPECT_TRUE(boxes[0].text.contains(u'\n' + c.folder + u'\n')) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.contains(c.reason)) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Some Program"))) << boxes[0].text.toStdString();
    }
    qputenv("ORVIK_RUNTIME_DIR", old);
}

} // namespace

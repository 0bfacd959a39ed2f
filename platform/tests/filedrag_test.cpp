#include "filedrag.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace platform;

TEST(FileDrag, CarriesEveryPathAsAFileUrlInOrder)
{
    QTemporaryDir dir;
    const QStringList paths = {dir.filePath("b card.kdn"), dir.filePath("a%23#.kdn")};
    std::unique_ptr<QMimeData> data(FileDragData(paths));
    ASSERT_TRUE(data->hasUrls());
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(urls[i].isLocalFile());
        // Blanks, "%" and "#" in a name survive the trip through the URL.
        EXPECT_EQ(urls[i].toLocalFile(), paths[i]);
    }
}

TEST(FileDrag, OffersACopyOnlyAndNothingWithoutFiles)
{
    QWidget source;
    QList<QStringList> seen;
    QList<Qt::DropActions> offered;
    // The lambda refers to locals of this test, so the previous dragger is put back before they
    // go.
    const FileDragger previous = SetFileDragger([&](const QStringList& paths, Qt::DropActions actions) {
        seen.append(paths);
        offered.append(actions);
        return Qt::CopyAction;
    });
    EXPECT_EQ(DragFiles(&source, {"/tmp/x.kdn", "/tmp/y.kdn"}), Qt::CopyAction);
    EXPECT_EQ(DragFiles(&source, {}), Qt::IgnoreAction);
    SetFileDragger(previous);
    // One call for two drags: the empty list was answered with IgnoreAction without reaching the
    // dragger.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0], QStringList({"/tmp/x.kdn", "/tmp/y.kdn"}));
    EXPECT_EQ(offered[0], Qt::DropActions(Qt::CopyAction));
}

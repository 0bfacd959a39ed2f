/*
 * Offers files to other programs as a copy-only drag of file URLs, or hands the paths to an
 * installed FileDragger, whose answer is then the result.
 */
#include "filedrag.h"

#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace platform {

namespace {
FileDragger& dragger()
{
    static FileDragger d;
    return d;
}
} // namespace

QMimeData* FileDragData(const QStringList& paths)
{
    QList<QUrl> urls;
    // A relative path is resolved against the current folder here, since the receiving program may
    // run in another one.
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

Qt::DropAction DragFiles(QWidget* source, const QStringList& paths)
{
    if (paths.isEmpty())
        return Qt::IgnoreAction;
    // Copy only: the cards stay where they are whatever the target would rather do.
    const Qt::DropActions offered = Qt::CopyAction;
    if (dragger())
        return dragger()(paths, offered);
    auto* drag = new QDrag(source);
    // The drag takes ownership of the data.
    drag->setMimeData(FileDragData(paths));
    return drag->exec(offered, Qt::CopyAction);
}

FileDragger SetFileDragger(FileDragger d)
{
    FileDragger previous = std::move(dragger());
    dragger() = std::move(d);
    return previous;
}

} // namespace platform

// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/articlelinkdrop.h"

#include "db/query.h"
#include "links/articlelinks.h"

#include <QAbstractItemView>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

QString FileDragMimeType()
{
    // Only this program's own drag data carries this type; drags from other sources lack it and
    // are refused by the filter.
    return QStringLiteral("application/x-kvdokman-file");
}

QMimeData* MakeFileDragData(const QString& fullPath)
{
    // The caller receives ownership of the new object, for example to hand it to a drag.
    auto* data = new QMimeData;
    // The path is carried twice: as UTF-8 under the own type, read back by FileFromDragData, and
    // as a local-file URL for other programs.
    data->setData(FileDragMimeType(), fullPath.toUtf8());
    data->setUrls({QUrl::fromLocalFile(fullPath)});
    return data;
}

QString FileFromDragData(const QMimeData* data)
{
    // Null data or a drag of any other kind gives an empty path, which dropFile turns down.
    if (!data || !data->hasFormat(FileDragMimeType()))
        return QString();
    return QString::fromUtf8(data->data(FileDragMimeType()));
}

ArticleLinkDropFilter::ArticleLinkDropFilter(AppContext& ctx, ArtnrProvider currentArtnr, Refresh refresh,
                                             QObject* parent)
    : QObject(parent), ctx_(ctx), currentArtnr_(std::move(currentArtnr)), refresh_(std::move(refresh))
{
    setObjectName(QStringLiteral("ArticleLinkDropFilter"));
}

ArticleLinkDropFilter* ArticleLinkDropFilter::install(QAbstractItemView* view, AppContext& ctx,
                                                      ArtnrProvider currentArtnr, Refresh refresh)
{
    auto* filter = new ArticleLinkDropFilter(ctx, std::move(currentArtnr), std::move(refresh), view);
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    view->setDropIndicatorShown(false);
    view->viewport()->installEventFilter(filter);
    return filter;
}

bool ArticleLinkDropFilter::dropFile(const QString& fullPath)
{
    // An unset provider counts as no current article.
    const QString artnr = currentArtnr_ ? currentArtnr_() : QString();
    if (artnr.isEmpty() || fullPath.isEmpty())
        return false;
    try {
        // AbortSignal means the message was already shown (name too long, running numbers used up,
        // statement failed). The refresh is then skipped; other exceptions pass on.
        InsertArticleLink(ctx_, artnr, fullPath);
    } catch (const AbortSignal&) {
        return false;
    }
    if (refresh_)
        refresh_();
    return true;
}

bool ArticleLinkDropFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // grdMArtBildDragOver: the grid takes what the file manager drags.
        auto* e = static_cast<QDragMoveEvent*>(event);
        // DragEnter and DragMove share this handling. Returning true in both branches keeps the
        // view's own drag handling from seeing these events.
        if (!e->mimeData()->hasFormat(FileDragMimeType())) {
            e->ignore(); // nothing else is dropped here
            return true;
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        return true;
    }
    case QEvent::Drop: {
        // grdMArtBildDragDrop
        auto* e = static_cast<QDropEvent*>(event);
        if (!e->mimeData()->hasFormat(FileDragMimeType())) {
            e->ignore();
            return true;
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        // The drop is accepted before linking; a false result of dropFile leaves the event
        // accepted anyway.
        dropFile(FileFromDragData(e->mimeData()));
        return true;
    }
    default:
        break;
    }
    // All other events go to the base class.
    return QObject::eventFilter(watched, event);
}

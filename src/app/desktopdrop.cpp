// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/desktopdrop.h"

#include "articles/articlepage.h"
#include "contacts/contactpage.h"
#include "db/query.h"
#include "links/articlelinkdrop.h"
#include "links/articlelinks.h"
#include "links/contactlinks.h"
#include "util/messages.h"

#include <QAbstractItemView>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QUrl>

namespace {

// Two full paths name the same file (blanks around a stored path do not count).
QString comparable(const QString& path)
{
    // Blanks are trimmed, separators are made forward slashes and duplicate or "." parts are
    // removed. For example, " /srv/docs//a.txt " becomes "/srv/docs/a.txt", so a stored path and a
    // dropped path for the same file compare equal.
    return QDir::cleanPath(QDir::fromNativeSeparators(path.trimmed()));
}

} // namespace

QStringList DesktopDropFiles(const QMimeData* data)
{
    QStringList files;
    // A drag that carries FileDragMimeType yields no files and is left to the grid's other drop
    // handler. Missing data or data without URLs also give an empty list.
    if (!data || !data->hasUrls() || data->hasFormat(FileDragMimeType()))
        return files;
    // URLs that are not local files, such as http addresses, are skipped. The kept paths use the
    // platform's native separators.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files << QDir::toNativeSeparators(url.toLocalFile());
    return files;
}

QStringList LinkedPaths(QAbstractItemModel* model, const QString& folderField, const QString& nameField)
{
    QStringList paths;
    // A model that is not a QSqlQueryModel gives an empty list, so no file counts as linked
    // already.
    auto* sql = qobject_cast<QSqlQueryModel*>(model);
    if (!sql)
        return paths;
    // QSqlQueryModel loads rows lazily. Without fetching everything, rowCount would cover only the
    // first batch, and files linked in later rows would not be recognised as duplicates.
    while (sql->canFetchMore())
        sql->fetchMore();
    for (int row = 0; row < sql->rowCount(); ++row) {
        const QSqlRecord r = sql->record(row);
        // Folder and file name are joined as they are, with no separator added, so the stored
        // folder text alone decides where the name starts.
        paths << r.value(folderField).toString() + r.value(nameField).toString();
    }
    return paths;
}

DesktopDropFilter::DesktopDropFilter(Target target, QObject* parent)
    : QObject(parent), target_(std::move(target))
{
    setObjectName(QStringLiteral("DesktopDropFilter"));
}

DesktopDropFilter* DesktopDropFilter::install(QAbstractItemView* view, Target target)
{
    // The view becomes the filter's parent and deletes it with itself. The filter watches the
    // viewport, because drag and drop events reach the viewport rather than the view.
    auto* filter = new DesktopDropFilter(std::move(target), view);
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    view->setDropIndicatorShown(false);
    view->viewport()->installEventFilter(filter);
    return filter;
}

int DesktopDropFilter::dropFiles(const QStringList& paths)
{
    // Nothing is linked and 0 is returned when the target has no hasRecord function or no current
    // record.
    if (paths.isEmpty() || !target_.hasRecord || !target_.hasRecord())
        return 0;
    QStringList linked;
    if (target_.linkedPaths)
        for (const QString& p : target_.linkedPaths())
            linked << comparable(p);
    int made = 0;
    try {
        for (const QString& path : paths) {
            const QFileInfo fi(path);
            if (fi.isDir()) {
                msg().warning(QStringLiteral("\"") + path +
                              QStringLiteral("\" ist ein Ordner.\r\nVerknüpft werden können nur Dateien."));
                continue;
            }
            // A file already linked asks first; answering no skips only that file.
            if (linked.contains(comparable(path)) &&
                !msg().askYesNo(QStringLiteral("Die Datei\r\n\r\n") + path +
                                QStringLiteral("\r\n\r\nist mit ") + target_.recordText +
                                QStringLiteral(" schon verknüpft. Wollen Sie sie noch einmal verknüpfen?")))
                continue;
            // insertLink may leave with AbortSignal; the loop then stops, and links made before it
            // stay counted.
            target_.insertLink(path);
            // Adding the new path means a file dropped twice in the same drop is asked about on
            // its second occurrence.
            linked << comparable(path);
            ++made;
        }
    } catch (const AbortSignal&) {
        // Reported where it failed; the files after it are not linked.
    }
    // The grid is read again once, after the loop, also after an abort, but only if at least one
    // link was made.
    if (made > 0 && target_.refresh)
        target_.refresh();
    return made;
}

bool DesktopDropFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (DesktopDropFiles(e->mimeData()).isEmpty())
            break; // not from the desktop: for the grid's other drop handler
        // Desktop drags are consumed even without a current record. They are ignored, so the
        // cursor shows no drop, and returning true keeps them from the other handler.
        if (!target_.hasRecord || !target_.hasRecord()) {
            e->ignore();
            return true;
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const QStringList files = DesktopDropFiles(e->mimeData());
        if (files.isEmpty())
            break;
        e->setDropAction(Qt::CopyAction);
        // The drop is accepted as a copy before linking, since dropFiles may open message boxes.
        e->accept();
        dropFiles(files);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

DesktopDropFilter* InstallArticleDesktopDrop(ArticlePage& page, AppContext& ctx)
{
    ArticlePage* p = &page;
    DesktopDropFilter::Target t;
    t.recordText = QStringLiteral("diesem Artikel");
    // The lambdas keep the page pointer and ctx by reference, so both must outlive the grid that
    // owns the filter.
    t.hasRecord = [p] { return p->hasCurrentArticle(); };
    t.linkedPaths = [p] {
        return LinkedPaths(p->linkGrid()->model(), QStringLiteral("PFADNAME"), QStringLiteral("DATEINAME"));
    };
    t.insertLink = [p, &ctx](const QString& path) { InsertArticleLink(ctx, p->currentArtNr(), path); };
    t.refresh = [p] { p->RefreshArticleLinks(); };
    return DesktopDropFilter::install(page.linkGrid(), std::move(t));
}

DesktopDropFilter* InstallContactDesktopDrop(ContactPage& page, AppContext& ctx)
{
    ContactPage* p = &page;
    DesktopDropFilter::Target t;
    t.recordText = QStringLiteral("diesem Kontakt");
    // A contact counts as current only when its number is positive.
    t.hasRecord = [p] { return p->currentAdrnr() > 0; };
    t.linkedPaths = [p] {
        return LinkedPaths(p->grdDok->model(), QStringLiteral("D_PFAD"), QStringLiteral("D_DATEINAME"));
    };
    t.insertLink = [p, &ctx](const QString& path) {
        InsertContactLink(ctx, p->currentAdrnr(), p->currentKurzname(), path);
    };
    t.refresh = [p] { p->RefreshContactLinks(); };
    return DesktopDropFilter::install(page.grdDok, std::move(t));
}

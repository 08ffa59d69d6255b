// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

struct AppContext;
class ArticlePage;
class ContactPage;
class QAbstractItemModel;
class QAbstractItemView;
class QMimeData;

// Files dropped from the desktop's file manager (text/uri-list) onto a link grid: the article link
// grid and the contact document grid. Several files give one link each, in the order dropped, by the
// same operation as the grid's "new link" button. A folder is refused with a message; a file that is
// linked to the record already is linked again only when the user says so.

// The local files of a drop, in its order (addresses that are not local files are left out); empty
// for the file manager's own drags, which its own drop handler takes.
QStringList DesktopDropFiles(const QMimeData* data);

// The full paths (folder followed by file name) that the rows of a grid's query model name.
QStringList LinkedPaths(QAbstractItemModel* model, const QString& folderField, const QString& nameField);

class DesktopDropFilter : public QObject
{
    Q_OBJECT
public:
    struct Target
    {
        // The record the files are linked to, e.g. "diesem Artikel"; the drop does nothing while
        // hasRecord() is false.
        QString recordText;
        std::function<bool()> hasRecord;
        // The full paths linked to the record now.
        std::function<QStringList()> linkedPaths;
        // Links one file (the grid's "new link" operation); a reported failure leaves with the abort
        // signal, which ends the drop.
        std::function<void(const QString& fullPath)> insertLink;
        // Reads the grid again.
        std::function<void()> refresh;
    };

    DesktopDropFilter(Target target, QObject* parent = nullptr);

    // Creates a filter owned by the view and installs it on the view's viewport (after any other
    // drop handler, so that it sees a drop first and passes on what is not from the desktop).
    static DesktopDropFilter* install(QAbstractItemView* view, Target target);

    // Links the files as described above; returns the number of links made.
    int dropFiles(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Target target_;
};

// The drops of the two pages: onto the article link grid (InsertArticleLink for the current
// article) and onto the contact document grid (InsertContactLink for the current contact). Install
// after the file manager's drop handler.
DesktopDropFilter* InstallArticleDesktopDrop(ArticlePage& page, AppContext& ctx);
DesktopDropFilter* InstallContactDesktopDrop(ContactPage& page, AppContext& ctx);

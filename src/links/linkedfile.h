// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "linkrows/linkwrite.h"

#include <QList>
#include <QString>

struct AppContext;

// A file on disk together with every link row that names it: the article links (~MARTBILD) and the
// contact documents (~DOKUMENT, incoming invoices' documents included). The rename of the article
// page, of the contact page and of the file manager is this one operation.

// One link row, by its keys, with the folder and name exactly as stored.
struct LinkedRow
{
    LinkTable table = LinkTable::Article;
    QString artnr; // article links
    int lfdnr = 0;
    qint64 id = 0; // contact documents
    QString folder;
    bool folderIsNull = false; // the folder column is NULL (read so; a page's row may not know it)
    QString fileName;
    // The same listed row: a NULL folder and an empty one look alike in a list.
    bool operator==(const LinkedRow& other) const
    {
        return table == other.table && artnr == other.artnr && lfdnr == other.lfdnr && id == other.id &&
               folder == other.folder && fileName == other.fileName;
    }
};

// The path a stored link names, for comparing: folder + name trimmed of blanks and control
// characters at both ends, with "//" and "/./" folded. Letter case counts where the file system's
// does (Linux): "case.pdf" and "Case.pdf" are two files.
QString LinkPathKey(const QString& folder, const QString& fileName);
bool NamesSameFile(const QString& folderA, const QString& nameA, const QString& folderB,
                   const QString& nameB);

// Every link row that names the file folder + fileName: looked up by the name (the database may
// compare without regard to letter case and blanks at the end), then kept only when the stored
// path names this file:
// - exactly (after the path mapping), in a folder that tells letter case apart;
// - in any letter case, when the file's folder ignores case (a Windows share: FolderIgnoresCase(),
//   probed once) and the stored path leads to this very file (same device and inode), so that
//   "PLAN.PDF" and "plan.pdf" both follow a rename;
// - a Windows-form link ("K:\...", "\\srv\...") with its folder in any case (Windows finds it so)
//   and its name exactly.
// A failing statement is reported and ends with AbortSignal.
QList<LinkedRow> FindLinksOfFile(AppContext& ctx, const QString& folder, const QString& fileName);
// The links of the file a link row names, that row always first (it follows a rename even when the
// lookup cannot find it, for example with blanks around its stored name).
QList<LinkedRow> FindLinksOfFile(AppContext& ctx, const LinkedRow& current);

// The rename question: "Wollen Sie die Datei ... wirklich nach ... umbenennen? ", followed, when
// links other than `current` name the file, by how many follow the rename.
QString LinkedRenameQuestion(const QString& folder, const QString& oldName, const QString& newName,
                             const QList<LinkedRow>& links, const LinkedRow* current);

enum class LinkedRenameResult {
    Renamed,          // the file and every link that could still be reached carry the new name
    Refused,          // the new name does not fit a link's column: refused with a message, nothing changed
    RenameFailed,     // the file could not be renamed (target exists, source missing, no access, open
                      // elsewhere): said why, nothing changed
    LinkUpdateFailed, // a link update failed: the links done so far and the file got their old names back
    RollbackFailed    // a link update failed and the old state could not be fully restored (said so)
};

// Renames folder + oldName to folder + newName (the new name exactly as typed; a name holding a
// separator moves the file into that sub folder) and then sets the new name in every given link,
// each by its keys and only while it still holds the name and folder it was listed with. All of
// them follow, or none: when an update fails (the query layer has reported it), the links updated
// so far get their old name back, the file its old name, and a message says what happened. A link
// that another workplace changed or deleted meanwhile is left alone and counted in *gone (the caller
// says so and reads its list again). A failed rename on disk changes no link and says why
// (RenameFailedText), for example that the file is open at another workplace.
LinkedRenameResult RenameLinkedFile(AppContext& ctx, const QString& folder, const QString& oldName,
                                    const QString& newName, const QList<LinkedRow>& links,
                                    int* gone = nullptr);

// The message for a rename on disk that failed with errnum: the old and new path, the reason in
// German, and that nothing was changed.
QString RenameFailedText(const QString& from, const QString& to, int errnum);

// The note for links that another workplace changed or deleted while the file was renamed.
QString LinksGoneDuringRenameText(int gone);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class Query;
class QWidget;
struct AppContext;

// Operations on article links (rows of ~MARTBILD) shared by the article page, the invalid-link
// report and the file manager. None of them refreshes a list. A failing statement is reported by
// the query operations and ends the action with AbortSignal.
//
// File and folder names enter the statements as exact literals (SqlExact), so a link names its file
// even when the name holds an apostrophe or surrounding blanks.

// Deletes one link; asks first when confirm is true (only Yes deletes). Returns true when deleted;
// when the link was gone already (deleted at another workplace) a message says so and the result is
// false. The file on disk is never touched. Runs on ctx.qryExec.
//
// Article numbers read from the database enter every statement exactly as stored (SqlExact): a
// trimmed key, or one whose "'" was replaced, would reach another article's links.
bool DeleteArticleLink(AppContext& ctx, const QString& artnr, int lfdnr, bool confirm);
// Adds a link of the article to the file (full path); returns the new running number (the highest
// running number of the article plus one). When another workplace takes that number meanwhile, the
// next one is taken (a bounded number of times). A folder or name too long for its column is
// refused with a message, and AbortSignal ends the action. Runs on ctx.qry1.
int InsertArticleLink(AppContext& ctx, const QString& artnr, const QString& fullName);
// Lets the user choose another file for the link and points the link at it. Returns false when
// nothing was written (cancelled, or a name too long for its column, which is refused with a
// message); true when the list should be read again: the link was changed, or it was gone already,
// which a message says. Runs on ctx.qryExec; updates the article file
// dialog's initial folder (ctx.settings.OpenDialog1InitialDir).
bool ChangeArticleLink(AppContext& ctx, const QString& artnr, int lfdnr, QWidget* parent = nullptr);

// The article file dialog: filter list and the question for a file (empty = cancelled). A chosen
// file sets ctx.settings.OpenDialog1InitialDir only through RememberArticleFileFolder.
QString ArticleFileFilter();
QString AskArticleFile(AppContext& ctx, QWidget* parent);
void RememberArticleFileFolder(AppContext& ctx, const QString& fullName);

// The folder of a full file name without its trailing separator; a root ("C:\", "/") keeps it.
QString FolderWithoutSeparator(const QString& fullName);

// The file a link names: folder + file name as stored, or that path trimmed of surrounding blanks
// when only the trimmed one exists. Returns the stored path when neither exists.
QString ResolveLinkPath(const QString& folder, const QString& fileName);
// True when the link names an existing file (as stored, or trimmed of surrounding blanks).
bool LinkFileExists(const QString& folder, const QString& fileName);

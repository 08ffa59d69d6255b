// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

struct AppContext;
class Query;

// Rules every write of a link row follows: the values fit their columns, and a write that found
// no row says so instead of passing for a success.

// The tables that hold links.
enum class LinkTable {
    Article, // ~MARTBILD: DATEINAME (100), PFADNAME (200)
    Contact  // ~DOKUMENT: D_DATEINAME (200), D_PFAD (200)
};

int LinkFileNameLimit(LinkTable table);
int LinkFolderLimit(LinkTable table);

// The German refusal for a folder or file name that does not fit its column (empty when both
// fit). Lengths count UTF-16 code units, which is never fewer than the characters the database
// counts, so a value that passes here is never cut.
QString LinkLengthProblem(LinkTable table, const QString& folder, const QString& fileName);
// Shows the refusal in a warning box and returns false when a value does not fit.
bool CheckLinkLengths(LinkTable table, const QString& folder, const QString& fileName);

// The note after a write that found no row: the link was changed or deleted at another workplace
// meanwhile; the caller reads its list again.
QString LinkGoneText();
void ReportLinkGone();

// True when a row matches the condition (the text after WHERE, with "~" table markers). Runs on a
// query of its own on the context's connection; a failing statement is reported and ends the action
// with AbortSignal.
bool LinkRowExists(AppContext& ctx, const QString& table, const QString& condition);

// Runs an UPDATE or DELETE of one link row with ExecSql on the query and returns whether it
// reached the row. MariaDB counts only rows whose values changed, so when an UPDATE reports no row,
// the update's own condition (the text after its WHERE) is looked up before the row counts as gone;
// pass an empty condition for a DELETE.
bool ExecLinkWrite(AppContext& ctx, Query& query, const QStringList& lines, const QString& table,
                   const QString& condition);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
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
// query of its own on the connection; a failing statement is reported and ends the action with
// AbortSignal.
bool LinkRowExists(const QString& connectionName, const QString& table, const QString& condition);
bool LinkRowExists(AppContext& ctx, const QString& table, const QString& condition);

// One column of a link row with a value, written as that column is written everywhere: SqlExact
// keeps a file or folder name exactly as given, SqlStr writes a user's text as the ERP does, SqlInt
// a number; or NULL.
struct LinkColumn
{
    enum class Form { Exact, Str, Int, Null };
    QString column;
    QString text;
    qint64 number = 0;
    Form form = Form::Exact;

    static LinkColumn exact(const QString& column, const QString& value);
    static LinkColumn str(const QString& column, const QString& value);
    static LinkColumn integer(const QString& column, qint64 value);
    static LinkColumn null(const QString& column);
    // A value as it was read: NULL when the column was NULL, else exactly the text ("" is not NULL).
    static LinkColumn read(const QString& column, const QString& value, bool isNull);

    QString literal() const;
    // "COLUMN=value", or "COLUMN IS NULL" for a NULL.
    QString equals() const;
};

// The columns' equals() joined with " and ".
QString LinkCondition(const QList<LinkColumn>& columns);

// A write of one link row: the row by its key, and only while it still holds the values it was
// listed with (a column listed as NULL must still be NULL).
struct LinkRowWrite
{
    LinkTable table = LinkTable::Article;
    QList<LinkColumn> key;
    QList<LinkColumn> held;
    QList<LinkColumn> values; // the new values; none: the row is deleted

    QString tableName() const; // "~MARTBILD" or "~DOKUMENT"
    // The key and the values held, joined with " and " (the text after WHERE).
    QString condition() const;
    QStringList statement() const;
    // The problem (German) of a new file name or folder that does not fit its column; empty when
    // every new value fits.
    QString lengthProblem() const;
};

// The article link ARTNR / LFDNR and the contact document ID as keys.
QList<LinkColumn> ArticleRowKey(const QString& artnr, int lfdnr);
QList<LinkColumn> ContactRowKey(qint64 id);

// Writes one link row on the query and returns how many rows it reached: 0 when the row was changed
// or deleted at another workplace meanwhile (the caller tells the user in its own words), -1 when
// the driver cannot tell (the statement ran). A new file name or folder that does not fit its
// column is refused with the German text before anything is written, and ends the action with
// AbortSignal. MariaDB counts only rows whose values changed, so when an UPDATE reports no row, a
// row that holds the listed values and the new ones (reached, left as it was) is looked up before
// the row counts as gone. A failing statement is reported and ends with AbortSignal.
int WriteLinkRow(Query& query, const LinkRowWrite& write);

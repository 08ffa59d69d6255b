// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "db/query.h"

// The statement operations. Each translates the "~" table markers immediately before the statement
// is sent, shows the SQL-wait cursor while the database works, and reports a failure in a warning
// box before it throws AbortSignal. A broken connection to the database server is reported and
// handled as db/connectionloss.h describes (ConnectionLostSignal; reads are run once more on the
// reopened connection, writes never).

// Rewrites the query's SQL lines for the configured database type and table prefix.
void TranslateSql(Query& query);
// Opens the statement already in the query's lines. With report off a failure returns false.
bool OpenQuery(Query& query, bool report = true);
bool OpenSql(Query& query, const QStringList& lines);
bool ExecSql(Query& query, const QStringList& lines);
// ExecSql for lines that are in the database's dialect already (translated = false: no "~" table
// marker left, for example the head translated with db::TranslateSqlText and values appended):
// long statements of many values are then not scanned once more.
bool ExecTranslatedSql(Query& query, const QStringList& lines, bool translate = false);
void CloseQuery(Query& query);
// ExecSql without the warning box: returns false and the database's error text when the statement
// fails, for callers that look at the failure first (a running number taken meanwhile). A lost
// connection is still reported once and ends the action (ConnectionLostSignal).
bool ExecSqlQuiet(Query& query, const QStringList& lines, QString* error);

// A transaction on the connection of query (QSQLITE, QMYSQL, QODBC): the writes between Begin and
// Commit take effect together or not at all. No result may be being read on the connection while
// one begins or ends (SQL Server allows no statement then). A failure is reported as a statement's
// (a lost connection as db/connectionloss.h says: for a commit, its outcome is not known) and ends
// with AbortSignal. RollbackTransaction never throws and reports nothing: it runs on the way out of
// a failure that has been reported already.
void BeginTransaction(Query& query);
void CommitTransaction(Query& query);
void RollbackTransaction(Query& query) noexcept;

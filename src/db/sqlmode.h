// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QSqlDatabase;

// A MariaDB/MySQL server's SQL mode decides how a statement's text is read: with
// NO_BACKSLASH_ESCAPES a "\" in a literal is an ordinary character (a folder written "K:\\a\\" for
// a server that escapes would be stored with doubled backslashes, and compared so, find no row);
// with ANSI_QUOTES a "..." is a name, with PIPES_AS_CONCAT "||" joins texts; with
// EMPTY_STRING_IS_NULL the empty text is stored as NULL. Installations set such modes for the ERP.
//
// So every session of this program runs with the server's mode less those flags (and less the
// combined modes ANSI, ORACLE, MSSQL, DB2, POSTGRESQL and MAXDB, which would bring them back):
// only this program's own session changes, the strictness and the date rules the installation
// chose stay, and stored procedures and triggers keep the mode they were created with. The mode
// the session ends up with is read back, and the literals follow its NO_BACKSLASH_ESCAPES (should
// the server refuse to drop it, they are built for it: db::setBackslashEscapes).

namespace db {

// The flags of serverMode (a comma-separated @@sql_mode) less those above, in their order.
QString StatementSqlMode(const QString& serverMode);

// MYSQL: whether a "\" in a string literal (and in a LIKE pattern) starts an escape, as it does
// unless the session's SQL mode holds NO_BACKSLASH_ESCAPES (PrepareMySqlSession notes it; true
// until then). Literals, LIKE patterns and the translation's reading of literals follow it on MYSQL;
// the other types have no backslash escapes.
bool backslashEscapes();
void setBackslashEscapes(bool on);

// Sets the session's mode of the open MariaDB/MySQL connection db as above and notes the
// backslash rule for the literals. Returns false with the database's text in *error when the mode
// cannot be read or set (the connection is then not to be used: its literals could be misread).
bool PrepareMySqlSession(const QSqlDatabase& db, QString* error);

} // namespace db

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QSqlDatabase;
class QString;

namespace db {

// Prepares an open QSQLITE connection for the ERP's statements: UPPER() and LOWER() then work on
// all letters (SQLite's own change only A to Z, so "UPPER(BEZEICHNUNG) LIKE 'MÜ%'" would miss
// "Müller"). Returns false when the connection is no SQLite connection or the functions cannot
// be installed.
// Also installs KV_UPPER_LIKE(value, pattern), which gives what "UPPER(value) LIKE pattern" gives
// (the pattern's "%" and "_", letters A to Z matched in either case, NULL for a NULL value) in one
// step and without converting a plain ASCII value first: a search over many rows spends most of
// its time in the UPPER() calls.
bool installSqliteFunctions(const QSqlDatabase& db);

// Whether KV_UPPER_LIKE is installed on the connection (asked once per connection).
bool HasSqliteUpperLike(const QSqlDatabase& db);

// UTF-8 text as SQLite gives it, decoded exactly: a leading U+FEFF stays (QString::fromUtf8 drops
// it as a byte-order mark, so a stored name that begins with it would come back without it).
QString Utf8Exact(const char* text, int bytes);

} // namespace db

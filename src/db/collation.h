// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSet>
#include <QString>

class QSqlDatabase;

namespace db {

// The columns (upper-case names) of an ERP table ("~MART") that the database compares without
// letter case: on MYSQL the text columns whose collation is case-insensitive ("..._ci"). On such a
// column "UPPER(C) LIKE 'X%'" and "C LIKE 'X%'" find the same rows (the comparison already ignores
// the case), but only the second can use an index on C and spares the server a conversion per
// row. Empty for every other database type, and when the server cannot tell (the statements then
// keep their UPPER()). Read once per connection and table.
QSet<QString> CaseInsensitiveColumns(const QSqlDatabase& db, const QString& markedTable);

// Off: CaseInsensitiveColumns gives no columns and the lists use no function in place of
// "UPPER(C) LIKE", so the conditions keep their UPPER() (for comparisons in benchmarks). On by
// default.
void SetLeaveOutUpper(bool on);
bool LeaveOutUpper();

// condition with "UPPER(C)" written as "C" for each column C of columns (whole names only).
QString WithoutUpperOn(const QString& condition, const QSet<QString>& columns);

} // namespace db

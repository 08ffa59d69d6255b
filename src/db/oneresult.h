// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class Query;

// One result per connection. SQL Server through FreeTDS reads one result of a connection at a
// time: while the rows of a statement are still coming, the connection takes no other statement.
// The grids read their rows lazily (a list that has not been scrolled to its end keeps its result
// open), and a scan reads its rows one by one; a statement sent meanwhile (a link deleted or renamed
// while a long list is shown) fails there.
//
// So the query layer knows which result of a connection is being read (Query::all(): an open list
// whose rows are not all fetched, a forward-only query or a RowStream not at its end), and:
//  - before a statement operation (db/queryops.h) sends a statement, the half-read lists of the
//    same connection are read to their end (on MSSQL, and wherever the check below is on). Their
//    grids keep their rows and their current row. Lists read a screen at a time
//    (db/firstscreen.h) hold no result open and are left as they are;
//  - with the check on (the environment variable KV_ONE_RESULT_CHECK=1, which the test suite sets
//    for every test), a statement sent while another result of its connection is being read fails
//    with a DbError that names both queries, on every database: a path that SQL Server would
//    refuse fails in the tests on SQLite and MariaDB as well. A result read row by row cannot be
//    read ahead: such a path must send its statements after the reading or on another connection.
// Statements sent past Query (raw QSqlQuery, SQLite's own calls) are not seen.
//
// Defined in db/query.cpp, beside the list of queries.

namespace db {

bool OneResultCheckOn();
// The query of query's connection, other than query, whose result is being read (nullptr: none).
const Query* ResultBeingRead(const Query& query);
// Reads the half-read lists of query's connection (other than query) to their end, on MSSQL and
// with the check on.
void ReadOtherResults(const Query& query);
// With the check on: throws DbError when another result of query's connection is being read.
void CheckOneResult(const Query& query);
// A RowStream that reads query's rows past the query object (SQLite's own statement) tells when it
// starts and ends, so that its result counts as being read.
void NoteRowStream(const Query& query, bool reading);

} // namespace db

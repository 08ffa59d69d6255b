// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "db/dberror.h"

#include <QString>
#include <QtGlobal>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

// A broken connection to the database server (server stopped or restarted, network gone).
//
// Only connections to a server (the QODBC and QMYSQL drivers) are watched; an SQLite file has no
// connection to lose. The query operations (db/queryops.h) use the functions below:
//  - A statement whose driver error says that the connection is gone marks the connection as
//    lost. The user sees one message that the connection is broken (not the driver's text and
//    the statement), and the action ends with ConnectionLostSignal (an AbortSignal).
//  - A read that fails that way is run once more after the connection has been reopened at once
//    (a server restarted since the last statement is used again without a word); only when the
//    reopening fails is the connection marked lost.
//  - A write is never sent twice by the program: a write that fails that way may have taken effect
//    or not; the message says that this is not known. Before the first write of a user action the
//    connection is checked with a harmless statement and reopened if it is dead, so that a write
//    is sent only on a connection that has just answered.
//  - Further statements of the same user action, while the connection is marked lost, end without
//    a message. The first statement of the next user action reopens the connection (closed and
//    opened with the same settings under the same name, so every Query object keeps working; the
//    results that queries held are released first and their lists show nothing until they are
//    read again). If that fails the user is told once for that action.
//  - Statements inside a QuietConnectionLoss scope (the search lists that requery on every
//    keystroke) show no message when the user has been told already and the connection has not
//    worked since.
// A user action begins with each key press, mouse press or drop that the application receives.
namespace db {

// Whether err (the error of a statement that failed, or of an open of the connection) says that
// the connection to the server is gone. driverName: the Qt driver ("QODBC", "QMYSQL", ...); only
// server drivers ever give true. A failed QODBC statement without any error comes from a statement
// handle that the driver could not allocate on a dead connection.
bool IsConnectionLostError(const QSqlError& err, const QString& driverName);

// Whether the connection is marked lost (its next user action reopens it).
bool ConnectionMarkedLost(const QString& connectionName);
// Forgets the state of a connection (after it was closed or removed on purpose).
void ForgetConnectionState(const QString& connectionName);

// The number of the current user action; it changes with each key press, mouse press or drop
// the application receives (counted from the first database statement or the first call on).
quint64 CurrentUserAction();
// Starts a new user action by hand (for a caller that knows better than the input events).
void BeginUserAction();

// Statements of a list that requeries while the user types: see above.
class QuietConnectionLoss
{
public:
    QuietConnectionLoss();
    ~QuietConnectionLoss();
    QuietConnectionLoss(const QuietConnectionLoss&) = delete;
    QuietConnectionLoss& operator=(const QuietConnectionLoss&) = delete;
};

// The messages.
QString ConnectionLostText();
QString WriteOutcomeUnknownText();
QString ReconnectFailedText(const QString& driverText);

// For the query operations.
namespace connectionloss {
// Before a statement on the connection of that name (Query::databaseConnectionName). Reopens a
// lost connection at the first statement of a new user action; before the first write of a user
// action, checks the connection and reopens it if it is dead. Throws ConnectionLostSignal (after
// the message, unless report is off or quiet applies) when the connection is lost and cannot be
// reopened now.
void BeforeStatement(const QString& connectionName, bool write, bool report);
// After a statement on the connection failed with a lost-connection error. retryRead: the statement is a
// read that has not been repeated yet; then the connection is reopened and, if that works, true
// is returned: the caller runs the read once more. Otherwise the connection is marked lost, the
// user is told (write: that its outcome is unknown) and ConnectionLostSignal is thrown.
bool AfterLostConnection(const QString& connectionName, bool write, bool retryRead, bool report);
// After a statement on the connection worked.
void AfterSuccess(const QString& connectionName);

// The queries of a connection as a reopening needs them: whether one of them is reading a result
// row by row (the connection is then left alone until that reading has ended, so that it does not
// end early without a word), and giving up every result before the connection closes (they are
// read through handles that closing frees). The query layer sets them.
struct ConnectionQueries
{
    bool (*readingRowByRow)(const QString& connectionName) = nullptr;
    void (*releaseResults)(const QString& connectionName) = nullptr;
};
void SetConnectionQueries(ConnectionQueries queries);
} // namespace connectionloss

} // namespace db

// The failure of a statement on db: the server's text (else the driver's), and whether the
// connection is gone.
DbError StatementError(const QSqlError& error, const QSqlDatabase& db);

// The failure of a statement that should give rows and gave none (query ran without an error and
// is no result set): "Die Anweisung liefert keine Datenmenge." - unless the connection to the server
// died under it. The ODBC driver reports such a statement as done without a result, so the
// connection is asked once more ("SELECT 1"); when that fails with a lost connection, the error says
// so and the lost connection is handled as everywhere else.
DbError NoDataSetError(const QSqlQuery& query, const QSqlDatabase& db);

// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/queryops.h"

#include "db/connectionloss.h"
#include "db/dialect.h"
#include "db/oneresult.h"
#include "util/messages.h"

#include <QSqlError>

namespace {

// Runs one statement (step) of query with the care for a broken connection (db/connectionloss.h):
// a read that meets a dead connection runs once more on the reopened connection; a write never.
// Throws DbError for any other failure and ConnectionLostSignal for a lost connection.
template <typename Step> void runStatement(Query& query, bool write, bool report, Step&& step)
{
    db::connectionloss::BeforeStatement(query.databaseConnectionName(), write, report);
    // One result per connection (db/oneresult.h): the lists being read are read to their end first.
    db::ReadOtherResults(query);
    bool mayRetry = !write;
    for (;;) {
        try {
            step();
            break;
        } catch (const DbError& e) {
            if (!e.connectionLost())
                throw;
            db::connectionloss::AfterLostConnection(query.databaseConnectionName(), write, mayRetry, report);
            mayRetry = false;
        }
    }
    db::connectionloss::AfterSuccess(query.databaseConnectionName());
}

} // namespace

void TranslateSql(Query& query)
{
    query.setSqlText(db::TranslateSqlText(query.sqlText()));
}

namespace {

// Holds the query's grids still while a statement runs; they go on also after a failure.
class ControlsSuspended
{
public:
    explicit ControlsSuspended(Query& query) : query_(query) { query_.disableControls(); }
    ~ControlsSuspended() { query_.enableControls(); }
    ControlsSuspended(const ControlsSuspended&) = delete;
    ControlsSuspended& operator=(const ControlsSuspended&) = delete;

private:
    Query& query_;
};

} // namespace

// Each operation shows the SQL-wait cursor while it runs: the guard sets the normal one again when
// the operation ends, also on a failure before its message is shown.
bool OpenQuery(Query& query, bool report)
{
    try {
        const WaitCursor wait;
        if (query.isOpen())
            query.close();
        TranslateSql(query);
        runStatement(query, false, report, [&query] { query.open(); });
        return true;
    } catch (const ConnectionLostSignal&) {
        if (!report)
            return false;
        throw;
    } catch (const DbError& e) {
        if (!report)
            return false;
        msg().show(Messages::Kind::Warning,
                   e.text() + QStringLiteral("\n\n") + QStringLiteral("Tabelle: ") + query.name() +
                       QStringLiteral("\n\n") + query.sqlText() + QStringLiteral("\r") + QStringLiteral("\r"),
                   Messages::Buttons::Ok);
        throw AbortSignal();
    }
}

bool OpenSql(Query& query, const QStringList& lines)
{
    try {
        const WaitCursor wait;
        if (query.isOpen())
            query.close();
        query.clearSql();
        for (const QString& line : lines)
            query.addLine(line);
        const ControlsSuspended still(query);
        TranslateSql(query);
        runStatement(query, false, true, [&query] { query.open(); });
        return true;
    } catch (const ConnectionLostSignal&) {
        throw;
    } catch (const DbError& e) {
        msg().show(Messages::Kind::Warning, e.text(), Messages::Buttons::Ok);
        throw AbortSignal();
    }
}

namespace {

// Replaces the lines and executes them; throws DbError or ConnectionLostSignal.
void executeLines(Query& query, const QStringList& lines, bool translate = true)
{
    const WaitCursor wait;
    if (query.isOpen())
        query.close();
    query.setSql(lines);
    if (translate)
        TranslateSql(query);
    runStatement(query, true, true, [&query] { query.execute(); });
}

} // namespace

bool ExecSql(Query& query, const QStringList& lines)
{
    return ExecTranslatedSql(query, lines, true);
}

bool ExecTranslatedSql(Query& query, const QStringList& lines, bool translate)
{
    try {
        executeLines(query, lines, translate);
        return true;
    } catch (const ConnectionLostSignal&) {
        throw;
    } catch (const DbError& e) {
        msg().show(Messages::Kind::Warning, e.text(), Messages::Buttons::Ok);
        throw AbortSignal();
    }
}

void CloseQuery(Query& query)
{
    query.cancel();
    if (query.isOpen())
        query.close();
    query.clearSql();
}

bool ExecSqlQuiet(Query& query, const QStringList& lines, QString* error)
{
    try {
        executeLines(query, lines);
        return true;
    } catch (const ConnectionLostSignal&) {
        throw;
    } catch (const DbError& e) {
        if (error)
            *error = e.text();
        return false;
    }
}

namespace {

// Runs a transaction call of the connection as a write statement of query.
template <typename Call> void transactionStep(Query& query, Call&& call)
{
    try {
        runStatement(query, true, true, [&query, &call] {
            db::CheckOneResult(query);
            QSqlDatabase db = query.database();
            if (!call(db)) {
                const QSqlError err = db.lastError();
                throw DbError(err.text().trimmed().isEmpty()
                                  ? QStringLiteral("Die Transaktion ist fehlgeschlagen.")
                                  : err.text(),
                              db::IsConnectionLostError(err, db.driverName()));
            }
        });
    } catch (const ConnectionLostSignal&) {
        throw;
    } catch (const DbError& e) {
        msg().show(Messages::Kind::Warning, e.text(), Messages::Buttons::Ok);
        throw AbortSignal();
    }
}

} // namespace

void BeginTransaction(Query& query)
{
    if (query.isOpen())
        query.close();
    transactionStep(query, [](QSqlDatabase& db) { return db.transaction(); });
}

void CommitTransaction(Query& query)
{
    if (query.isOpen())
        query.close();
    transactionStep(query, [](QSqlDatabase& db) { return db.commit(); });
}

void RollbackTransaction(Query& query) noexcept
{
    try {
        if (query.isOpen())
            query.close();
        QSqlDatabase db = query.database();
        if (db.isOpen())
            db.rollback();
    } catch (...) {
        // on the way out of a reported failure: nothing more to say
    }
}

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

bool OpenQuery(Query& query, bool report)
{
    try {
        if (query.isOpen())
            query.close();
        TranslateSql(query);
        msg().setCursor(Messages::Cursor::SqlWait);
        runStatement(query, false, report, [&query] { query.open(); });
        msg().setCursor(Messages::Cursor::Normal);
        return true;
    } catch (const ConnectionLostSignal&) {
        msg().setCursor(Messages::Cursor::Normal);
        if (!report)
            return false;
        throw;
    } catch (const DbError& e) {
        msg().setCursor(Messages::Cursor::Normal);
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
    bool suspended = false;
    try {
        if (query.isOpen())
            query.close();
        query.clearSql();
        for (const QString& line : lines)
            query.addLine(line);
        query.disableControls();
        suspended = true;
        msg().setCursor(Messages::Cursor::SqlWait);
        TranslateSql(query);
        try {
            runStatement(query, false, true, [&query] { query.open(); });
        } catch (...) {
            suspended = false;
            query.enableControls();
            throw;
        }
        suspended = false;
        query.enableControls();
        msg().setCursor(Messages::Cursor::Normal);
        return true;
    } catch (const ConnectionLostSignal&) {
        msg().setCursor(Messages::Cursor::Normal);
        throw;
    } catch (const DbError& e) {
        msg().setCursor(Messages::Cursor::Normal);
        if (suspended)
            query.enableControls();
        msg().show(Messages::Kind::Warning, e.text(), Messages::Buttons::Ok);
        throw AbortSignal();
    }
}

namespace {

// Replaces the lines and executes them; throws DbError or ConnectionLostSignal.
void executeLines(Query& query, const QStringList& lines, bool translate = true)
{
    if (query.isOpen())
        query.close();
    query.setSql(lines);
    msg().setCursor(Messages::Cursor::SqlWait);
    if (translate)
        TranslateSql(query);
    runStatement(query, true, true, [&query] { query.execute(); });
    msg().setCursor(Messages::Cursor::Normal);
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
        msg().setCursor(Messages::Cursor::Normal);
        throw;
    } catch (const DbError& e) {
        msg().setCursor(Messages::Cursor::Normal);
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
        msg().setCursor(Messages::Cursor::Normal);
        throw;
    } catch (const DbError& e) {
        msg().setCursor(Messages::Cursor::Normal);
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/firstscreen.h"

#include "db/connectionloss.h"
#include "db/dberror.h"
#include "db/dialect.h"

#include <QSqlError>
#include <QSqlQuery>

QString FirstRowsStatement(const QString& statement, int rows)
{
    if (rows <= 0 || db::databaseType() != DatabaseType::MYSQL)
        return {};
    QString text = statement;
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    if (text.endsWith(u';'))
        return {};
    return text + QStringLiteral("\r\nLIMIT ") + QString::number(rows);
}

FirstScreenResult::FirstScreenResult(const QSqlDatabase& db, const QString& statement,
                                     const QString& limitedStatement, int rows,
                                     std::function<void(const DbError&)> readFailed)
    : QSqlResult(db.driver()), db_(db), statement_(statement), readFailed_(std::move(readFailed))
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(limitedStatement))
        throw StatementError(q.lastError(), db);
    if (!q.isSelect())
        throw NoDataSetError(q, db);
    record_ = q.record();
    const int columns = record_.count();
    while (q.next()) {
        QList<QVariant> row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(q.value(c));
        first_.append(std::move(row));
    }
    if (q.lastError().isValid())
        throw StatementError(q.lastError(), db);
    complete_ = first_.size() < rows;
    setSelect(true);
    setActive(true);
    setAt(QSql::BeforeFirstRow);
}

FirstScreenResult::~FirstScreenResult() = default;

namespace {

// Reads every row of a statement run forward only; false (nothing read) when it fails.
bool readRows(QSqlQuery& q, const QString& statement, QList<QList<QVariant>>* rows)
{
    q.setForwardOnly(true);
    if (!q.exec(statement))
        return false;
    const int columns = q.record().count();
    while (q.next()) {
        QList<QVariant> row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(q.value(c));
        rows->append(std::move(row));
    }
    return !q.lastError().isValid();
}

} // namespace

bool FirstScreenResult::readWhole()
{
    if (wholeRead_)
        return true;
    if (wholeFailed_)
        return false;
    // All rows at once, kept here: the grid then reaches any row at once (a result seeking to a
    // row walks to it from the first one), and the connection is free again right away.
    QSqlQuery q(db_);
    QList<QList<QVariant>> rows;
    if (!readRows(q, statement_, &rows)) {
        wholeFailed_ = true;
        if (readFailed_)
            readFailed_(StatementError(q.lastError(), db_));
        return false;
    }
    first_ = std::move(rows);
    wholeRead_ = true;
    return true;
}

bool FirstScreenResult::fetch(int row)
{
    if (row < 0)
        return false;
    // The first rows stay readable when the whole statement failed: the grid keeps them.
    if (row >= first_.size() && (wholeRead_ || complete_ || !readWhole() || row >= first_.size()))
        return false;
    setAt(row);
    return true;
}

bool FirstScreenResult::fetchLast()
{
    if (!complete_ && !readWhole() && first_.isEmpty())
        return false;
    if (first_.isEmpty())
        return false;
    setAt(int(first_.size()) - 1);
    return true;
}

QVariant FirstScreenResult::data(int field)
{
    const int row = at();
    if (row < 0 || row >= first_.size() || field < 0 || field >= first_[row].size())
        return {};
    return first_[row][field];
}

bool FirstScreenResult::isNull(int field)
{
    return data(field).isNull();
}

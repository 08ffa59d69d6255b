// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/firstscreen.h"

#include "db/connectionloss.h"
#include "db/dialect.h"
#include "db/query.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

DbError failure(const QSqlError& error, const QSqlDatabase& db)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Unbekannter Datenbankfehler.");
    return DbError(text, db::IsConnectionLostError(error, db.driverName()));
}

} // namespace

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
        throw failure(q.lastError(), db);
    if (!q.isSelect())
        throw DbError(QStringLiteral("Die Anweisung liefert keine Datenmenge."));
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
        throw failure(q.lastError(), db);
    complete_ = first_.size() < rows;
    setSelect(true);
    setActive(true);
    setAt(QSql::BeforeFirstRow);
}

FirstScreenResult::~FirstScreenResult() = default;

bool FirstScreenResult::readWhole()
{
    if (whole_)
        return true;
    if (wholeFailed_)
        return false;
    auto q = std::make_unique<QSqlQuery>(db_);
    q->setForwardOnly(false);
    if (!q->exec(statement_)) {
        wholeFailed_ = true;
        if (readFailed_)
            readFailed_(failure(q->lastError(), db_));
        return false;
    }
    whole_ = std::move(q);
    return true;
}

bool FirstScreenResult::fetch(int row)
{
    if (row < 0)
        return false;
    if (!whole_) {
        // The first rows stay readable when the whole statement failed: the grid keeps them.
        if (row < first_.size()) {
            setAt(row);
            return true;
        }
        if (complete_ || !readWhole())
            return false;
    }
    if (!whole_->seek(row))
        return false;
    setAt(row);
    return true;
}

bool FirstScreenResult::fetchLast()
{
    if (!whole_ && complete_)
        return first_.isEmpty() ? false : fetch(int(first_.size()) - 1);
    if (!readWhole() || !whole_->last())
        return false;
    setAt(whole_->at());
    return true;
}

QVariant FirstScreenResult::data(int field)
{
    if (whole_)
        return whole_->value(field);
    const int row = at();
    if (row < 0 || row >= first_.size() || field < 0 || field >= first_[row].size())
        return {};
    return first_[row][field];
}

bool FirstScreenResult::isNull(int field)
{
    if (whole_)
        return whole_->isNull(field);
    return data(field).isNull();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/collation.h"

#include "db/dialect.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace db {

namespace {
bool g_leaveOutUpper = true;
} // namespace

void SetLeaveOutUpper(bool on)
{
    g_leaveOutUpper = on;
}

bool LeaveOutUpper()
{
    return g_leaveOutUpper;
}

QSet<QString> CaseInsensitiveColumns(const QSqlDatabase& db, const QString& markedTable)
{
    if (!g_leaveOutUpper || databaseType() != DatabaseType::MYSQL || !db.isOpen())
        return {};
    // Caches per connection, database, host and translated table name. Only lookups whose
    // catalogue query ran are stored, so a failed or skipped query is tried again on the next
    // call.
    static QHash<QString, QSet<QString>> known;
    // The marker is translated where a table name stands: behind FROM.
    const QString table = TranslateSqlText(QStringLiteral(" FROM ") + markedTable + u' ').mid(6).trimmed();
    const QString key =
        db.connectionName() + u'\n' + db.databaseName() + u'\n' + db.hostName() + u'\n' + table;
    const auto it = known.constFind(key);
    if (it != known.constEnd())
        return it.value();
    // A name such as "erp.adr" splits at its last dot into schema "erp" and name "adr"; without a
    // dot the query asks for DATABASE().
    const qsizetype dot = table.lastIndexOf(u'.');
    const QString schema = dot >= 0 ? table.left(dot) : QString();
    const QString name = dot >= 0 ? table.mid(dot + 1) : table;
    // A look at the server's catalogue, not an ERP statement: it fails quietly (the conditions
    // then keep their UPPER()).
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QSet<QString> columns;
    const QString sql =
        QStringLiteral(
            "SELECT COLUMN_NAME, COLLATION_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = ") +
        (schema.isEmpty() ? QStringLiteral("DATABASE()") : u'\'' + schema + u'\'') +
        QStringLiteral(" AND TABLE_NAME = '") + name + u'\'';
    // A table name containing an apostrophe would break the quoted literals, so the query is
    // skipped and an empty set is returned.
    if (!table.contains(u'\'') && q.exec(sql)) {
        while (q.next())
            if (q.value(1).toString().endsWith(QStringLiteral("_ci"), Qt::CaseInsensitive))
                columns.insert(q.value(0).toString().toUpper());
        known.insert(key, columns);
    }
    return columns;
}

QString WithoutUpperOn(const QString& condition, const QSet<QString>& columns)
{
    if (columns.isEmpty())
        return condition;
    QString result;
    result.reserve(condition.size());
    bool inLiteral = false;
    const QString upper = QStringLiteral("UPPER(");
    for (qsizetype i = 0; i < condition.size();) {
        const QChar c = condition[i];
        if (c == u'\'') {
            inLiteral = !inLiteral; // a doubled quote inside a literal toggles twice
        } else if (!inLiteral && condition.mid(i, upper.size()).compare(upper, Qt::CaseInsensitive) == 0 &&
                   (i == 0 || !(condition[i - 1].isLetterOrNumber() || condition[i - 1] == u'_'))) {
            const qsizetype close = condition.indexOf(u')', i + upper.size());
            const QString column =
                close < 0 ? QString() : condition.mid(i + upper.size(), close - i - upper.size());
            // "UPPER(ORT) LIKE('%A%')" with ORT in columns becomes "ORT LIKE('%A%')". An unlisted
            // column falls through and is copied one character at a time.
            if (close >= 0 && columns.contains(column.toUpper())) {
                result += column;
                i = close + 1;
                continue;
            }
        }
        result += c;
        ++i;
    }
    return result;
}

} // namespace db

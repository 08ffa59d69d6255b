// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/sqlmode.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// One value for the whole process, true until PrepareMySqlSession reads a session's mode. The last
// session prepared decides it for every connection.
bool g_backslashEscapes = true;

// The flags a session drops: those that change how literals, quotes and "||" are read, and the
// combined modes that switch them on.
const char* const kDropped[] = {"NO_BACKSLASH_ESCAPES",
                                "ANSI_QUOTES",
                                "PIPES_AS_CONCAT",
                                "EMPTY_STRING_IS_NULL",
                                "ANSI",
                                "ORACLE",
                                "MSSQL",
                                "DB2",
                                "POSTGRESQL",
                                "MAXDB"};

// Reads the session's current mode. If the driver gives no error text, a fixed message stands in,
// so *error is never empty on a failure.
bool readMode(const QSqlDatabase& db, QString* mode, QString* error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT @@SESSION.sql_mode")) || !q.next()) {
        *error = q.lastError().text().trimmed();
        if (error->isEmpty())
            *error = QStringLiteral("Der SQL-Modus der Sitzung konnte nicht gelesen werden.");
        return false;
    }
    *mode = q.value(0).toString();
    return true;
}

// Splits the mode at commas and compares each part whole, ignoring case, so one flag that begins
// another's name is not mistaken for it.
bool hasFlag(const QString& mode, const char* flag)
{
    return mode.split(u',').contains(QString::fromLatin1(flag), Qt::CaseInsensitive);
}

} // namespace

namespace db {

bool backslashEscapes()
{
    return g_backslashEscapes;
}

void setBackslashEscapes(bool on)
{
    g_backslashEscapes = on;
}

// Spaces are trimmed and empty parts skipped. For example, "STRICT_TRANS_TABLES,
// ANSI_QUOTES,NO_ZERO_DATE" gives "STRICT_TRANS_TABLES,NO_ZERO_DATE".
QString StatementSqlMode(const QString& serverMode)
{
    QStringList kept;
    for (const QString& part : serverMode.split(u',', Qt::SkipEmptyParts)) {
        const QString flag = part.trimmed();
        bool dropped = false;
        for (const char* d : kDropped)
            dropped = dropped || flag.compare(QLatin1String(d), Qt::CaseInsensitive) == 0;
        if (!dropped && !flag.isEmpty())
            kept << flag;
    }
    return kept.join(u',');
}

bool PrepareMySqlSession(const QSqlDatabase& db, QString* error)
{
    QString mode;
    if (!readMode(db, &mode, error))
        return false;
    const QString wanted = StatementSqlMode(mode);
    // The mode is set only when the filtered list differs from the server's text.
    if (wanted != mode) {
        // The flags are names of letters and "_" only; the literal is the same in every mode.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SET SESSION sql_mode = '") + wanted + u'\'')) {
            *error = q.lastError().text().trimmed();
            return false;
        }
        // The mode is read back after it is set, so the backslash rule follows what the server
        // actually kept, not what was asked for.
        if (!readMode(db, &mode, error))
            return false;
    }
    setBackslashEscapes(!hasFlag(mode, "NO_BACKSLASH_ESCAPES"));
    return true;
}

} // namespace db

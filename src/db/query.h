// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "db/dberror.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <stdexcept>

class QAbstractTableModel;
class QSqlQuery;
class QSqlQueryModel;

// Kinds of fields as the search conditions see them.
enum class FieldKind {
    String,
    Memo,
    SmallInt,
    Integer,
    LargeInt,
    Word,
    AutoInc,
    Boolean,
    Float,
    Currency,
    BCD,
    Date,
    Time,
    DateTime,
    Other
};

class QSqlField;

// The kind of a column from its declared SQL type ("SMALLINT", "VARCHAR(20)", "DECIMAL(15,2)",
// "DATETIME", ...), as SQLite keeps it in the table definition.
FieldKind declaredTypeKind(const QString& declaredType);
// The kind of a result field as the Qt driver reports it (QSQLITE, QMYSQL, QODBC). For SQLite the
// declared type cannot be read from the field; use Query::fieldKind, which looks it up.
FieldKind driverFieldKind(const QSqlField& field, const QString& driverName);
QString fieldKindName(FieldKind kind);

struct FieldInfo
{
    QString name;
    FieldKind kind = FieldKind::Other;
};

// A query component: a component name, SQL text as a list of lines, open/close, execute without
// rows, a current row with end-of-data flag, fields by name with their kinds, and a table model for
// the grids bound to it (rows are fetched lazily as the grid scrolls).
// Used through OpenQuery / OpenSql / ExecSql / CloseQuery (db/queryops.h).
class Query : public QObject
{
    Q_OBJECT
public:
    // connectionName empty: the default connection of QSqlDatabase.
    explicit Query(const QString& componentName, QObject* parent = nullptr,
                   const QString& connectionName = QString());
    ~Query() override;

    QString name() const { return objectName(); }
    QString connectionName() const { return connectionName_; }

    // SQL lines.
    QStringList& sql() { return sql_; }
    const QStringList& sql() const { return sql_; }
    void setSql(const QStringList& lines) { sql_ = lines; }
    void clearSql() { sql_.clear(); }
    void addLine(const QString& line) { sql_.append(line); }
    // The lines joined with CR LF after each line.
    QString sqlText() const;
    // Replaces the lines by a text split at its line breaks.
    void setSqlText(const QString& text);

    // Forward-only queries (long scans) keep no rows in memory and have no model rows.
    void setForwardOnly(bool forwardOnly) { forwardOnly_ = forwardOnly; }
    bool isForwardOnly() const { return forwardOnly_; }
    // Lists shown in grids: on a database whose SQL can limit a statement's rows (MYSQL), an open
    // reads only the first rows (this many), and the whole statement runs when the grid scrolls
    // beyond them (db/firstscreen.h). 0, the default: the statement runs as a whole at once.
    void setFirstScreenRows(int rows) { firstScreenRows_ = rows; }

    // Raw operations; they throw DbError (below) on failure and do not report or translate.
    void open();
    void execute();
    void close();
    bool isOpen() const { return open_; }
    void cancel() {}
    // Rows the last execute() changed, as the driver counts them (-1 when unknown). MariaDB counts
    // only rows whose values changed; an UPDATE that writes the values a row already holds gives 0.
    int rowsAffected() const { return rowsAffected_; }

    // Current row and end-of-data. After an open the first row is current (eof() only for an
    // empty result). next() past the last row sets eof() and leaves the last row current (for a
    // forward-only query the values are gone then). A forward-only query whose next row cannot be
    // fetched (an error of the database, a connection lost while the rows arrive) is reported as
    // ReportReadFailure (db/queryops.h) does and ends the action with AbortSignal; it never ends
    // like the last row. first() does nothing on a forward-only query.
    // setCurrentRow() follows a grid's selection (fetching up to that row) and clears eof().
    bool eof() const;
    void first();
    void next();
    int currentRow() const { return current_; }
    void setCurrentRow(int row);
    // Rows fetched so far (-1 for forward-only queries); fetchAll() reads the rest.
    int rowCount() const;
    void fetchAll();

    // Fields of the current row.
    QVariant value(const QString& field) const;
    QVariant value(int column) const;
    QString text(const QString& field) const { return value(field).toString(); }
    bool isNull(const QString& field) const;
    QSqlRecord record() const;
    bool hasField(const QString& field) const;
    FieldKind fieldKind(const QString& field) const;
    FieldInfo fieldInfo(const QString& field) const { return {field, fieldKind(field)}; }

    // The database connection of this query.
    QSqlDatabase database() const;
    // The name of that connection in QSqlDatabase (the default connection's name for an empty one).
    QString databaseConnectionName() const;

    // Before the connection is closed and opened again: drops the result (its rows are read
    // through handles of the old connection) and leaves the query closed. Only beforeClose() is
    // sent, no currentChanged(): its receivers would run statements while the connection is down.
    void releaseResult();
    // Every query object that exists, for releaseResult() on one connection.
    static QList<Query*> all();

    // The model the grids show (empty while closed). Owned by the query.
    QSqlQueryModel* model() const { return model_; }

    // Suspend/resume the bound grids while the SQL is rebuilt. Nestable; while suspended no
    // currentChanged() is sent, and resuming sends controlsEnabledChanged(true) and one
    // currentChanged() (the bound views then show the new data).
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disabledCount_ > 0; }

signals:
    void beforeClose();
    void afterOpen();
    // afterOpen: the model holds the new result; beforeClose: it still holds the old one.
    // currentChanged: the current row moved (also after open and close).
    void currentChanged();
    void controlsEnabledChanged(bool enabled);

private:
    void readKinds() const;
    int columnOf(const QString& field) const;
    void ensureRow(int row) const;
    void emitCurrentChanged();

    QString connectionName_;
    QStringList sql_;
    bool forwardOnly_ = false;
    int firstScreenRows_ = 0;
    bool open_ = false;
    int rowsAffected_ = -1;
    int current_ = -1;
    int disabledCount_ = 0;
    QSqlQueryModel* model_ = nullptr;
    std::unique_ptr<QSqlQuery> cursor_;       // forward-only queries
    mutable QHash<QString, FieldKind> kinds_; // read by fieldKind() when first needed
    mutable bool kindsRead_ = false;
    bool cursorValid_ = false;
    bool eof_ = true;
    mutable QHash<QString, int> columns_;
};

// A read of query's rows failed after the statement had been opened (Query::next() on a
// forward-only query): a lost connection is handled as any statement's (marked lost, told once,
// ConnectionLostSignal; the read is not repeated, its first rows are gone); any other failure is
// shown in a warning box with the database's text, then AbortSignal is thrown.
[[noreturn]] void ReportReadFailure(Query& query, const DbError& error);

// Suspends the grids bound to a query for a scope, while its SQL is rebuilt; they are resumed on
// every way out.
class ControlsDisabled
{
public:
    explicit ControlsDisabled(Query& query) : query_(query) { query_.disableControls(); }
    explicit ControlsDisabled(Query* query) : ControlsDisabled(*query) {}
    ~ControlsDisabled() { query_.enableControls(); }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    Query& query_;
};

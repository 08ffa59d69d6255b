// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/query.h"

#include "db/connectionloss.h"
#include "db/dialect.h"
#include "db/firstscreen.h"
#include "db/oneresult.h"
#include "db/statementlog.h"
#include "util/messages.h"

#include <QPointer>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlQueryModel>

namespace {

// Every Query adds itself on construction and removes itself in its destructor; the one-result
// checks and the connection hooks walk this list in construction order.
QList<Query*>& registry()
{
    static QList<Query*> queries;
    return queries;
}

// What reopening a lost connection asks of its queries (db/connectionloss.h).
[[maybe_unused]] const bool connectionQueriesSet = [] {
    // Runs while static objects are initialised. The first hook tells whether any query on the
    // named connection holds an open forward-only cursor; the second releases the result of every
    // query on it (releaseResult emits beforeClose, not currentChanged).
    db::connectionloss::SetConnectionQueries({[](const QString& connectionName) {
                                                  for (const Query* query : registry())
                                                      if (query->databaseConnectionName() == connectionName &&
                                                          query->isForwardOnly() && query->isOpen())
                                                          return true;
                                                  return false;
                                              },
                                              [](const QString& connectionName) {
                                                  for (Query* query : registry())
                                                      if (query->databaseConnectionName() == connectionName)
                                                          query->releaseResult();
                                              }});
    return true;
}();

// Reports a failed later read of query's rows once the current event is done: the read happens
// while a grid fetches rows for painting or scrolling, where no message box may open.
std::function<void(const DbError&)> reportAfterTheFetch(Query* query)
{
    // The QPointer lets a query deleted before the failure, or before the queued call runs, be
    // skipped. ReportReadFailure always throws; only its AbortSignal, which comes after the
    // message, is caught here.
    QPointer<Query> self(query);
    return [self](const DbError& error) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self,
            [self, error] {
                if (!self)
                    return;
                try {
                    ReportReadFailure(*self, error);
                } catch (const AbortSignal&) {
                    // Told; the rows read so far stay.
                }
            },
            Qt::QueuedConnection);
    };
}

// ODBC SQL data types (sql.h / sqlext.h), as QODBC reports them in QSqlField::typeID().
enum OdbcType {
    SqlChar = 1,
    SqlNumeric = 2,
    SqlDecimal = 3,
    SqlInteger = 4,
    SqlSmallInt = 5,
    SqlFloat = 6,
    SqlReal = 7,
    SqlDouble = 8,
    SqlDate = 9,
    SqlTime = 10,
    SqlTimestamp = 11,
    SqlVarChar = 12,
    SqlTypeDate = 91,
    SqlTypeTime = 92,
    SqlTypeTimestamp = 93,
    SqlLongVarChar = -1,
    SqlBigInt = -5,
    SqlTinyInt = -6,
    SqlBit = -7,
    SqlWChar = -8,
    SqlWVarChar = -9,
    SqlWLongVarChar = -10,
    SqlGuid = -11,
    SqlSsTime2 = -154,
};

// MySQL/MariaDB column types (mysql_com.h), as QMYSQL reports them in QSqlField::typeID().
enum MysqlType {
    MyDecimal = 0,
    MyTiny = 1,
    MyShort = 2,
    MyLong = 3,
    MyFloat = 4,
    MyDouble = 5,
    MyTimestamp = 7,
    MyLongLong = 8,
    MyInt24 = 9,
    MyDate = 10,
    MyTime = 11,
    MyDateTime = 12,
    MyYear = 13,
    MyNewDate = 14,
    MyVarChar = 15,
    MyBit = 16,
    MyNewDecimal = 246,
    MyEnum = 247,
    MySet = 248,
    MyTinyBlob = 249,
    MyMediumBlob = 250,
    MyLongBlob = 251,
    MyBlob = 252,
    MyVarString = 253,
    MyString = 254,
};

bool isUnsigned(const QSqlField& field)
{
    const int id = field.metaType().id();
    return id == QMetaType::UShort || id == QMetaType::UInt || id == QMetaType::ULongLong ||
           id == QMetaType::UChar;
}

// The kind from Qt's value type alone: used for drivers other than QODBC and QMYSQL, for driver
// codes not listed there and for SQLite columns without a declared type.
FieldKind fromMetaType(const QSqlField& field)
{
    switch (field.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return FieldKind::SmallInt;
    case QMetaType::UShort:
        return FieldKind::Word;
    case QMetaType::Int:
    case QMetaType::UInt:
        return field.isAutoValue() ? FieldKind::AutoInc : FieldKind::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return FieldKind::LargeInt;
    case QMetaType::Bool:
        return FieldKind::Boolean;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldKind::Float;
    case QMetaType::QDate:
        return FieldKind::Date;
    case QMetaType::QTime:
        return FieldKind::Time;
    case QMetaType::QDateTime:
        return FieldKind::DateTime;
    case QMetaType::QString:
        return FieldKind::String;
    default:
        return FieldKind::Other;
    }
}

FieldKind odbcKind(const QSqlField& field)
{
    // GUIDs count as String, the long character types as Memo; a code not listed falls back to the
    // Qt value type.
    switch (field.typeID()) {
    case SqlChar:
    case SqlVarChar:
    case SqlWChar:
    case SqlWVarChar:
    case SqlGuid:
        return FieldKind::String;
    case SqlLongVarChar:
    case SqlWLongVarChar:
        return FieldKind::Memo;
    case SqlTinyInt:
    case SqlSmallInt:
        return isUnsigned(field) ? FieldKind::Word : FieldKind::SmallInt;
    case SqlInteger:
        return field.isAutoValue() ? FieldKind::AutoInc : FieldKind::Integer;
    case SqlBigInt:
        return FieldKind::LargeInt;
    case SqlBit:
        return FieldKind::Boolean;
    case SqlFloat:
    case SqlReal:
    case SqlDouble:
        return FieldKind::Float;
    case SqlNumeric:
    case SqlDecimal:
        return FieldKind::BCD;
    case SqlDate:
    case SqlTypeDate:
        return FieldKind::Date;
    case SqlTime:
    case SqlTypeTime:
    case SqlSsTime2:
        return FieldKind::Time;
    case SqlTimestamp:
    case SqlTypeTimestamp:
        return FieldKind::DateTime;
    default:
        return fromMetaType(field);
    }
}

FieldKind mysqlKind(const QSqlField& field)
{
    switch (field.typeID()) {
    case MyTiny:
    case MyShort:
    case MyYear:
        // Of the three, only an unsigned SHORT becomes Word; an unsigned TINY or a YEAR stays
        // SmallInt.
        return isUnsigned(field) && field.typeID() == MyShort ? FieldKind::Word : FieldKind::SmallInt;
    case MyLong:
    case MyInt24:
        return field.isAutoValue() ? FieldKind::AutoInc : FieldKind::Integer;
    case MyLongLong:
        return FieldKind::LargeInt;
    case MyFloat:
    case MyDouble:
        return FieldKind::Float;
    case MyDecimal:
    case MyNewDecimal:
        return FieldKind::BCD;
    case MyDate:
    case MyNewDate:
        return FieldKind::Date;
    case MyTime:
        return FieldKind::Time;
    case MyDateTime:
    case MyTimestamp:
        return FieldKind::DateTime;
    case MyBit:
        return FieldKind::Boolean;
    case MyVarChar:
    case MyVarString:
    case MyString:
    case MyEnum:
    case MySet:
        // Character columns count as String only when Qt delivers them as QString; others are
        // Other.
        return field.metaType().id() == QMetaType::QString ? FieldKind::String : FieldKind::Other;
    case MyTinyBlob:
    case MyMediumBlob:
    case MyLongBlob:
    case MyBlob:
        // TEXT columns are blobs with a character set; Qt gives them as strings.
        return field.metaType().id() == QMetaType::QString ? FieldKind::Memo : FieldKind::Other;
    default:
        return fromMetaType(field);
    }
}

// Declared column types of SQLite tables, read from the table definitions when a query's field
// kinds are first asked for, and kept for the connection while its schema stays the same.
class SqliteDeclaredTypes
{
public:
    explicit SqliteDeclaredTypes(const QSqlDatabase& db) : db_(db) {}

    // The types known for the connection db (its schema unchanged since they were read).
    static SqliteDeclaredTypes& forConnection(const QSqlDatabase& db)
    {
        // One entry per connection name. The types are read again when the schema version changed,
        // could not be read (-1 rebuilds on every call) or the connection now names another file.
        // The shared_ptr keeps the object at one address, so the returned reference outlives the
        // hash growing.
        static QHash<QString, Cached> cache;
        qint64 version = -1;
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (q.exec(QStringLiteral("PRAGMA schema_version")) && q.next())
                version = q.value(0).toLongLong();
        }
        Cached& c = cache[db.connectionName()];
        if (!c.types || version < 0 || c.version != version || c.file != db.databaseName()) {
            c.types = std::make_shared<SqliteDeclaredTypes>(db);
            c.version = version;
            c.file = db.databaseName();
        }
        // Set on every call because release() clears it after each use.
        c.types->db_ = db;
        return *c.types;
    }
    // Lets go of the connection until the next forConnection().
    void release() { db_ = QSqlDatabase(); }

    // The declared type of table.column ("" when unknown); autoInc set for an INTEGER PRIMARY
    // KEY AUTOINCREMENT column.
    QString declaredType(const QString& table, const QString& column, bool* autoInc)
    {
        *autoInc = false;
        // f.tableName() is empty for expressions; a known table without the column, as for an
        // alias, also falls through to the all-tables lookup.
        if (!table.isEmpty()) {
            const Table& t = load(table);
            const auto it = t.columns.constFind(column.toUpper());
            if (it != t.columns.constEnd()) {
                *autoInc = t.autoIncColumn == column.toUpper();
                return it.value();
            }
        }
        // An alias or an expression: the column of that name in any table, if unambiguous.
        loadAll();
        const auto it = byName_.constFind(column.toUpper());
        return it == byName_.constEnd() ? QString() : it.value();
    }

private:
    struct Table
    {
        QHash<QString, QString> columns; // upper-case name -> declared type
        QString autoIncColumn;
    };

    const Table& load(const QString& table)
    {
        const QString key = table.toUpper();
        auto it = tables_.find(key);
        if (it != tables_.end())
            return it.value();
        Table t;
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        QString pk;
        int pkCount = 0;
        if (q.exec(QStringLiteral("PRAGMA table_info(\"%1\")")
                       .arg(QString(table).replace(u'"', QStringLiteral("\"\""))))) {
            while (q.next()) {
                const QString name = q.value(1).toString().toUpper();
                t.columns.insert(name, q.value(2).toString());
                if (q.value(5).toInt() > 0) {
                    pk = name;
                    ++pkCount;
                }
            }
        }
        if (pkCount == 1 &&
            t.columns.value(pk).compare(QStringLiteral("INTEGER"), Qt::CaseInsensitive) == 0) {
            QSqlQuery m(db_);
            m.setForwardOnly(true);
            m.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND upper(name)=?"));
            m.addBindValue(key);
            if (m.exec() && m.next() &&
                m.value(0).toString().contains(QStringLiteral("AUTOINCREMENT"), Qt::CaseInsensitive))
                t.autoIncColumn = pk;
        }
        return tables_.insert(key, t).value();
    }

    // Builds byName_ once: a column name keeps the declared type of its first table while every
    // table having it agrees on the kind. "INT" and "INTEGER" agree (both Integer), "INTEGER" and
    // "TEXT" do not; such a name is removed and, through ambiguous, never added again.
    void loadAll()
    {
        if (allLoaded_)
            return;
        allLoaded_ = true;
        QStringList names;
        {
            QSqlQuery q(db_);
            q.setForwardOnly(true);
            if (q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'")))
                while (q.next())
                    names << q.value(0).toString();
        }
        QSet<QString> ambiguous;
        for (const QString& name : names) {
            const Table& t = load(name);
            for (auto it = t.columns.constBegin(); it != t.columns.constEnd(); ++it) {
                const auto known = byName_.constFind(it.key());
                if (known == byName_.constEnd()) {
                    if (!ambiguous.contains(it.key()))
                        byName_.insert(it.key(), it.value());
                } else if (declaredTypeKind(known.value()) != declaredTypeKind(it.value())) {
                    byName_.remove(it.key());
                    ambiguous.insert(it.key());
                }
            }
        }
    }

    struct Cached
    {
        std::shared_ptr<SqliteDeclaredTypes> types;
        qint64 version = -1;
        QString file;
    };

    QSqlDatabase db_;
    QHash<QString, Table> tables_;
    QHash<QString, QString> byName_;
    bool allLoaded_ = false;
};

// RowStreams that read their rows past the query object, by query (db/oneresult.h).
QHash<const Query*, int>& rowStreams()
{
    // A count per query, so that starts and ends of several streams balance.
    static QHash<const Query*, int> streams;
    return streams;
}

// Whether query holds a result whose rows are still coming; *list: one a grid reads lazily, which
// can be read to its end.
bool beingRead(const Query& query, bool* list)
{
    *list = false;
    // A running RowStream counts first, even on a closed query. Then a forward-only cursor is
    // being read until eof, a scrollable list only while its model can fetch more, and only that
    // last case sets *list.
    if (rowStreams().value(&query) > 0)
        return true;
    if (!query.isOpen())
        return false;
    if (query.isForwardOnly())
        return !query.eof();
    const QSqlQueryModel* model = query.model();
    // Read a screen at a time: no result stays open between the reads.
    if (dynamic_cast<const FirstScreenResult*>(model->query().result()))
        return false;
    *list = model->canFetchMore();
    return *list;
}

} // namespace

namespace db {

bool OneResultCheckOn()
{
    // Read once at the first call; setting the variable later has no effect.
    static const bool on = qEnvironmentVariable("KV_ONE_RESULT_CHECK") == u"1";
    return on;
}

const Query* ResultBeingRead(const Query& query)
{
    const QString connection = query.databaseConnectionName();
    for (const Query* other : registry()) {
        bool list = false;
        // The first such query in registry order is returned.
        if (other != &query && other->databaseConnectionName() == connection && beingRead(*other, &list))
            return other;
    }
    return nullptr;
}

void ReadOtherResults(const Query& query)
{
    // Only lists are read to their end; a forward-only cursor or RowStream still being read stays
    // so, and CheckOneResult reports it when the check is on.
    if (databaseType() != DatabaseType::MSSQL && !OneResultCheckOn())
        return;
    const QString connection = query.databaseConnectionName();
    for (Query* other : registry()) {
        bool list = false;
        if (other != &query && other->databaseConnectionName() == connection && beingRead(*other, &list) &&
            list)
            other->fetchAll();
    }
}

void CheckOneResult(const Query& query)
{
    if (!OneResultCheckOn())
        return;
    if (const Query* other = ResultBeingRead(query)) {
        const QString text = QStringLiteral("Auf der Datenbank-Verbindung wird noch das Ergebnis von \"") +
                             other->name() + QStringLiteral("\" gelesen; die Anweisung von \"") +
                             query.name() +
                             QStringLiteral("\" wurde nicht gesendet (nur ein Ergebnis je Verbindung).");
        qWarning("%s", qPrintable(text));
        throw DbError(text);
    }
}

void NoteRowStream(const Query& query, bool reading)
{
    // operator[] inserts 0 for a new query; the entry goes when the count drops to 0 or below, so
    // an end without a start leaves nothing behind.
    int& n = rowStreams()[&query];
    n += reading ? 1 : -1;
    if (n <= 0)
        rowStreams().remove(&query);
}

} // namespace db

FieldKind declaredTypeKind(const QString& declaredType)
{
    // Parentheses and UNSIGNED are stripped first: "decimal(10,2)" gives BCD, "smallint unsigned"
    // Word, "int unsigned" Integer. The order matters: SMALLINT, TINYINT, BIGINT and INT8 are
    // caught before any name holding INT, and the text types before any holding CHAR, so
    // "VARCHAR(40)" ends as String.
    QString t = declaredType.trimmed().toUpper();
    const qsizetype paren = t.indexOf(u'(');
    if (paren >= 0)
        t = t.left(paren).trimmed();
    const bool isUnsignedType = t.contains(QStringLiteral("UNSIGNED"));
    t.remove(QStringLiteral("UNSIGNED"));
    t = t.trimmed();
    if (t.isEmpty())
        return FieldKind::Other;
    if (t == u"SMALLINT" || t == u"TINYINT")
        return isUnsignedType && t == u"SMALLINT" ? FieldKind::Word : FieldKind::SmallInt;
    if (t == u"BIGINT" || t == u"INT8")
        return FieldKind::LargeInt;
    if (t.contains(QStringLiteral("INT")))
        return FieldKind::Integer;
    if (t == u"BIT" || t == u"BOOL" || t == u"BOOLEAN")
        return FieldKind::Boolean;
    if (t == u"DATE")
        return FieldKind::Date;
    if (t == u"TIME")
        return FieldKind::Time;
    if (t == u"DATETIME" || t == u"TIMESTAMP" || t == u"SMALLDATETIME" || t == u"DATETIME2")
        return FieldKind::DateTime;
    if (t == u"DECIMAL" || t == u"NUMERIC")
        return FieldKind::BCD;
    if (t == u"MONEY" || t == u"SMALLMONEY")
        return FieldKind::Currency;
    if (t == u"FLOAT" || t == u"DOUBLE" || t == u"REAL" || t == u"DOUBLE PRECISION")
        return FieldKind::Float;
    if (t == u"TEXT" || t == u"CLOB" || t == u"MEDIUMTEXT" || t == u"LONGTEXT" || t == u"NTEXT" ||
        t == u"TINYTEXT")
        return FieldKind::Memo;
    if (t.contains(QStringLiteral("CHAR")))
        return FieldKind::String;
    return FieldKind::Other;
}

FieldKind driverFieldKind(const QSqlField& field, const QString& driverName)
{
    if (driverName == u"QODBC")
        return odbcKind(field);
    if (driverName == u"QMYSQL")
        return mysqlKind(field);
    return fromMetaType(field);
}

QString fieldKindName(FieldKind kind)
{
    // Indexed by the enum's numeric value, so the order of the names must follow FieldKind's
    // declaration.
    static const char* const names[] = {"String", "Memo",    "SmallInt", "Integer",  "LargeInt",
                                        "Word",   "AutoInc", "Boolean",  "Float",    "Currency",
                                        "BCD",    "Date",    "Time",     "DateTime", "Other"};
    return QString::fromLatin1(names[int(kind)]);
}

Query::Query(const QString& componentName, QObject* parent, const QString& connectionName)
    : QObject(parent), connectionName_(connectionName)
{
    setObjectName(componentName);
    // The model is a child of this object and is deleted with it.
    model_ = new QSqlQueryModel(this);
    registry().append(this);
}

Query::~Query()
{
    // Removed first, so the one-result checks and the connection hooks never see a query being
    // destroyed.
    registry().removeOne(this);
    // No signals here: the receivers may already be gone.
    cursor_.reset();
    model_->clear();
}

QSqlDatabase Query::database() const
{
    // false: a closed connection is returned as it is, not opened.
    return QSqlDatabase::database(databaseConnectionName(), false);
}

QString Query::databaseConnectionName() const
{
    // An empty name stands for Qt's default connection, so queries on it compare equal by
    // connection name either way.
    return connectionName_.isEmpty() ? QString::fromLatin1(QSqlDatabase::defaultConnection) : connectionName_;
}

QList<Query*> Query::all()
{
    return registry();
}

void Query::releaseResult()
{
    // Drops the result and everything read from it without currentChanged; close() adds that
    // signal. The field kinds and the column cache go too, since the next statement may have other
    // columns.
    if (!open_)
        return;
    emit beforeClose();
    cursor_.reset();
    cursorValid_ = false;
    model_->clear();
    open_ = false;
    current_ = -1;
    eof_ = true;
    kinds_.clear();
    kindsRead_ = false;
    columns_.clear();
}

QString Query::sqlText() const
{
    QString text;
    // Every line, the last one too, is followed by CR LF.
    for (const QString& line : sql_)
        text += line + QStringLiteral("\r\n");
    return text;
}

void Query::setSqlText(const QString& text)
{
    // Split only at the CR LF that sqlText() puts after each line: a lone CR or LF belongs to the
    // statement (a file name may hold one inside its literal) and must come back unchanged.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // sqlText() ends with CR LF, which leaves an empty last part: "A\r\nB\r\n" gives the lines A
    // and B and comes back unchanged.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    sql_ = lines;
}

void Query::open()
{
    // The old result is released first, and the one-result check runs before anything is sent on
    // the connection.
    if (open_)
        close();
    const QSqlDatabase db = database();
    if (!db.isValid() || !db.isOpen())
        throw DbError(QStringLiteral("Keine Verbindung zur Datenbank."));
    db::CheckOneResult(*this);
    const QString text = sqlText();
    db::NoteStatement(name(), text);
    columns_.clear();
    if (forwardOnly_) {
        auto cursor = std::make_unique<QSqlQuery>(db);
        cursor->setForwardOnly(true);
        if (!cursor->exec(text))
            throw StatementError(cursor->lastError(), db);
        if (!cursor->isSelect())
            throw NoDataSetError(*cursor, db);
        cursor_ = std::move(cursor);
        open_ = true;
        // The first row is fetched at once so that value() reads row 0 right after open; an error
        // on that fetch drops the cursor and leaves the query closed before throwing.
        cursorValid_ = cursor_->next();
        if (!cursorValid_ && cursor_->lastError().isValid()) {
            const DbError error = StatementError(cursor_->lastError(), db);
            cursor_.reset();
            open_ = false;
            throw error;
        }
        current_ = cursorValid_ ? 0 : -1;
        eof_ = !cursorValid_;
    } else {
        // One row more than the screen tells whether the statement has more rows.
        const QString firstRows =
            firstScreenRows_ > 0 ? FirstRowsStatement(text, firstScreenRows_ + 1) : QString();
        QSqlQuery q(db);
        if (!firstRows.isEmpty()) {
            // With firstScreenRows_ at 256 the limited statement asks for 257 rows: if all 257
            // come, the result is not complete and asking for row index 257 runs the whole
            // statement; fewer rows mean the first read was all there is.
            q = QSqlQuery(
                new FirstScreenResult(db, text, firstRows, firstScreenRows_ + 1, reportAfterTheFetch(this)));
        } else {
            q.setForwardOnly(false);
            if (!q.exec(text))
                throw StatementError(q.lastError(), db);
            if (!q.isSelect())
                throw NoDataSetError(q, db);
        }
        model_->setQuery(std::move(q));
        // A failure while the model takes the query is thrown and leaves the model empty and the
        // query closed.
        if (model_->lastError().isValid()) {
            const DbError error = StatementError(model_->lastError(), db);
            model_->clear();
            throw error;
        }
        open_ = true;
        current_ = model_->rowCount() > 0 ? 0 : -1;
        eof_ = current_ < 0;
    }
    emit afterOpen();
    emitCurrentChanged();
}

void Query::execute()
{
    // An open result of this query is released first, and the one-result check covers the other
    // queries of the connection.
    if (open_)
        close();
    const QSqlDatabase db = database();
    if (!db.isValid() || !db.isOpen())
        throw DbError(QStringLiteral("Keine Verbindung zur Datenbank."));
    db::CheckOneResult(*this);
    rowsAffected_ = -1;
    db::NoteStatement(name(), sqlText());
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sqlText()))
        throw StatementError(q.lastError(), db);
    rowsAffected_ = q.numRowsAffected();
}

void Query::close()
{
    if (!open_)
        return;
    releaseResult();
    emitCurrentChanged();
}

void Query::ensureRow(int row) const
{
    // The model fetches in blocks, so this may read past row; it stops when the result has no more
    // rows.
    while (row >= model_->rowCount() && model_->canFetchMore())
        model_->fetchMore();
}

bool Query::eof() const
{
    // A closed query is always at its end.
    return !open_ || eof_;
}

void Query::first()
{
    if (!open_)
        return;
    if (forwardOnly_) {
        // A forward-only cursor cannot go back; it stays where it is.
        return;
    }
    const int old = current_;
    current_ = model_->rowCount() > 0 ? 0 : -1;
    eof_ = current_ < 0;
    if (old != current_)
        emitCurrentChanged();
}

void Query::next()
{
    if (!open_ || eof_)
        return;
    if (forwardOnly_) {
        cursorValid_ = cursor_->next();
        if (cursorValid_) {
            ++current_;
        } else {
            eof_ = true;
            // A row that cannot be fetched is a failure, not the end of the data: a reader that
            // took it for the end would report a short result as complete.
            if (cursor_->lastError().isValid())
                ReportReadFailure(*this, StatementError(cursor_->lastError(), database()));
        }
        emitCurrentChanged();
        return;
    }
    ensureRow(current_ + 1);
    // At the last row eof_ turns true, but the current row stays and no currentChanged is sent.
    if (current_ + 1 < model_->rowCount()) {
        ++current_;
        emitCurrentChanged();
    } else {
        eof_ = true;
    }
}

void Query::setCurrentRow(int row)
{
    // A row beyond the result is ignored; otherwise eof_ is cleared even when the row stays the
    // same.
    if (!open_ || forwardOnly_ || row < 0)
        return;
    ensureRow(row);
    if (row >= model_->rowCount())
        return;
    eof_ = false;
    if (row != current_) {
        current_ = row;
        emitCurrentChanged();
    }
}

int Query::rowCount() const
{
    if (forwardOnly_)
        return -1;
    return open_ ? model_->rowCount() : 0;
}

void Query::fetchAll()
{
    if (!open_ || forwardOnly_)
        return;
    while (model_->canFetchMore())
        model_->fetchMore();
}

int Query::columnOf(const QString& field) const
{
    // Each name is looked up once and the answer kept, -1 included; the cache is cleared on open
    // and when the result is released, since the columns may change.
    const auto it = columns_.constFind(field);
    if (it != columns_.constEnd())
        return it.value();
    int col = -1;
    if (open_)
        col = forwardOnly_ ? (cursor_ ? cursor_->record().indexOf(field) : -1)
                           : model_->record().indexOf(field);
    columns_.insert(field, col);
    return col;
}

QVariant Query::value(const QString& field) const
{
    const int col = columnOf(field);
    if (col < 0)
        return {};
    return value(col);
}

QVariant Query::value(int column) const
{
    if (!open_ || current_ < 0 || column < 0)
        return {};
    // A forward-only cursor holds only its current row, so current_ is just a counter there.
    if (forwardOnly_)
        return cursorValid_ ? cursor_->value(column) : QVariant();
    return model_->data(model_->index(current_, column), Qt::EditRole);
}

bool Query::isNull(const QString& field) const
{
    return value(field).isNull();
}

QSqlRecord Query::record() const
{
    if (!open_)
        return {};
    if (forwardOnly_)
        return cursor_->record();
    // Before the first row, or with none, the model's record gives the columns without values.
    if (current_ < 0)
        return model_->record();
    return model_->record(current_);
}

bool Query::hasField(const QString& field) const
{
    return columnOf(field) >= 0;
}

FieldKind Query::fieldKind(const QString& field) const
{
    if (open_ && !kindsRead_)
        readKinds();
    // Kinds are keyed by upper-case name; an unknown field, or any field of a closed query, is
    // Other.
    return kinds_.value(field.toUpper(), FieldKind::Other);
}

// Read when first asked for, not at each open: SQLite's kinds need the table definitions.
void Query::readKinds() const
{
    kinds_.clear();
    kindsRead_ = true;
    const QSqlDatabase db = database();
    const QString driver = db.driverName();
    const QSqlRecord rec = forwardOnly_ ? cursor_->record() : model_->record();
    SqliteDeclaredTypes* declared = nullptr;
    if (driver == u"QSQLITE")
        declared = &SqliteDeclaredTypes::forConnection(db);
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        FieldKind kind = FieldKind::Other;
        if (declared) {
            bool autoInc = false;
            const QString decl = declared->declaredType(f.tableName(), f.name(), &autoInc);
            kind = decl.isEmpty() ? fromMetaType(f) : declaredTypeKind(decl);
            if (autoInc)
                kind = FieldKind::AutoInc;
        } else {
            kind = driverFieldKind(f, driver);
        }
        const QString key = f.name().toUpper();
        // With duplicate column names, as in a join, the first column's kind is kept.
        if (!kinds_.contains(key))
            kinds_.insert(key, kind);
    }
    if (declared)
        declared->release();
}

void Query::disableControls()
{
    // Calls nest: only the first disable and the matching last enable emit controlsEnabledChanged;
    // an enable without a disable is ignored.
    if (disabledCount_++ == 0)
        emit controlsEnabledChanged(false);
}

void Query::enableControls()
{
    if (disabledCount_ == 0)
        return;
    if (--disabledCount_ == 0) {
        emit controlsEnabledChanged(true);
        // Enabling the controls tells the bound views that the data changed.
        emit currentChanged();
    }
}

void Query::emitCurrentChanged()
{
    // While controls are disabled the change is dropped; enableControls() sends one currentChanged
    // at the end.
    if (disabledCount_ == 0)
        emit currentChanged();
}

void ReportReadFailure(Query& query, const DbError& error)
{
    // Either branch throws, so a caller never goes on: a lost connection is handed to the
    // connection-loss handling, any other error shows the statement with the query's name and ends
    // in AbortSignal.
    msg().setCursor(Messages::Cursor::Normal);
    if (error.connectionLost()) {
        db::connectionloss::AfterLostConnection(query.databaseConnectionName(), false, false, true);
        throw ConnectionLostSignal(); // not reached: the call above throws
    }
    msg().show(Messages::Kind::Warning,
               error.text() + QStringLiteral("\n\n") + QStringLiteral("Tabelle: ") + query.name() +
                   QStringLiteral("\n\n") + query.sqlText() + QStringLiteral("\r") + QStringLiteral("\r"),
               Messages::Buttons::Ok);
    throw AbortSignal();
}

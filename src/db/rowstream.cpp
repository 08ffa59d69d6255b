// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/rowstream.h"

#include "db/oneresult.h"
#include "db/query.h"
#include "db/queryops.h"
#include "db/sqlitesupport.h"
#include "db/statementlog.h"
#include "util/messages.h"

#include <QSqlDriver>
#include <QSqlRecord>

#include <cstring>

#ifdef KV_HAVE_SQLITE3
#include <sqlite3.h>
#endif

// Holds the statement that the rows are read from when they come straight from SQLite. atEnd is
// true whenever there is no current row, and statement becomes null as soon as step has finalized
// it.
struct RowStream::Lite
{
#ifdef KV_HAVE_SQLITE3
    // Borrowed from the Qt driver and never closed here; it is used only to read the error text of
    // a failed step.
    sqlite3* db = nullptr;
    // Owned by this struct. It is finalized by step at the end or on a failure, otherwise by the
    // destructor.
    sqlite3_stmt* statement = nullptr;
    bool atEnd = true;

    // Runs when a stream is dropped before its last row, so the statement does not outlive it.
    ~Lite()
    {
        if (statement)
            sqlite3_finalize(statement);
    }

    // Steps to the next row; false with an error text when the step failed.
    bool step(QString* error)
    {
        // SQLITE_ROW leaves atEnd as it is, so a stream stays open for as long as rows keep
        // coming.
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            return true;
        // Every result other than a row ends the stream, so callers test atEnd after step and not
        // its return value.
        atEnd = true;
        // The error text is taken while the failing step is still the connection's latest call,
        // before the statement is finalized.
        if (rc != SQLITE_DONE) {
            *error = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(statement);
            statement = nullptr;
            return false;
        }
        // Done: the statement is finalized now, so that nothing of it holds the database.
        sqlite3_finalize(statement);
        statement = nullptr;
        // True with atEnd set means a clean end: the caller sees the end through atEnd, and no
        // error is reported.
        return true;
    }
#endif
};

namespace {

#ifdef KV_HAVE_SQLITE3
// Gives the raw handle only for an open QSQLITE connection whose driver handle really is a
// sqlite3*. A null result sends the constructor down the forward-only query path instead.
sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.isOpen() || db.driverName() != QStringLiteral("QSQLITE"))
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The type name is checked before the variant's data is cast to sqlite3**.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}
#endif

} // namespace

RowStream::RowStream(Query& query) : query_(query)
{
#ifdef KV_HAVE_SQLITE3
    // The direct path runs only for an SQLite connection whose handle can be had.
    if (sqlite3* db = sqliteHandle(query.database())) {
        // A result the query still holds is closed first, so the query and this statement never
        // hold results at the same time.
        if (query.isOpen())
            query.close();
        // The markers are translated first, so the text that is noted and prepared is the
        // database's own dialect.
        TranslateSql(query);
        // The statement goes past the query's operations: the rule of one result per connection
        // (db/oneresult.h) is kept here.
        db::ReadOtherResults(query);
        // A breach of the one-result rule goes through ReportReadFailure, which ends the action as
        // described in the header.
        try {
            db::CheckOneResult(query);
        } catch (const DbError& e) {
            ReportReadFailure(query, e);
        }
        // The statement is noted before it is prepared, so an observer sees it even if SQLite
        // refuses it.
        db::NoteStatement(query.name(), query.sqlText());
        const QByteArray sql = query.sqlText().toUtf8();
        auto lite = std::make_unique<Lite>();
        lite->db = db;
        msg().setCursor(Messages::Cursor::SqlWait);
        // The size is passed in bytes, so SQLite does not have to search for a terminating zero.
        const int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &lite->statement, nullptr);
        msg().setCursor(Messages::Cursor::Normal);
        // Input that holds no statement, such as only a comment, yields SQLITE_OK with a null
        // statement and takes the query path.
        if (rc == SQLITE_OK && lite->statement) {
            // atEnd is cleared before the first step, so that a first SQLITE_ROW leaves the stream
            // open.
            lite->atEnd = false;
            QString error;
            // The first row is fetched at once, so atEnd is already right for an empty result. On
            // a failure the report throws and the local unique_ptr frees the struct.
            if (!lite->step(&error))
                ReportReadFailure(query, DbError(error));
            lite_ = std::move(lite);
            // A result with no rows is never noted. Each true note is undone once, either by
            // next() at the end or by the destructor.
            if (!lite_->atEnd)
                db::NoteRowStream(query, true);
            return;
        }
        // A statement SQLite refuses goes the usual way below, which reports it as always.
    }
#endif
    // On other databases the query reads forward only, so the driver need not keep the rows it has
    // already read. OpenQuery reports any failure.
    query.setForwardOnly(true);
    OpenQuery(query, true);
}

// A stream dropped while rows are still unread clears the note it made in the constructor.
RowStream::~RowStream()
{
#ifdef KV_HAVE_SQLITE3
    if (lite_ && !lite_->atEnd)
        db::NoteRowStream(query_, false);
#endif
}

bool RowStream::atEnd() const
{
#ifdef KV_HAVE_SQLITE3
    if (lite_)
        return lite_->atEnd;
#endif
    return query_.eof();
}

// Calling next() at the end does nothing. The note is cleared before a failure is reported,
// because the report throws.
void RowStream::next()
{
#ifdef KV_HAVE_SQLITE3
    if (lite_) {
        if (lite_->atEnd)
            return;
        QString error;
        const bool stepped = lite_->step(&error);
        if (lite_->atEnd)
            db::NoteRowStream(query_, false);
        if (!stepped)
            ReportReadFailure(query_, DbError(error));
        return;
    }
#endif
    query_.next();
}

// Each call scans every column name, so a scan is best served by looking up each column once,
// before its loop.
int RowStream::column(const QString& field) const
{
#ifdef KV_HAVE_SQLITE3
    if (lite_) {
        // The first column of that name, letter case ignored, as QSqlRecord::indexOf finds it.
        sqlite3_stmt* s = lite_->statement;
        // Once the rows are read, the statement is finalized and every field gives -1. The same
        // holds for a result that never had a row.
        if (!s)
            return -1;
        const int n = sqlite3_column_count(s);
        for (int i = 0; i < n; ++i)
            if (field.compare(QString::fromUtf8(sqlite3_column_name(s, i)), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
#endif
    return query_.record().indexOf(field);
}

// A NULL, the end of the rows or column -1 all give a null string. An integer column with 42 gives
// "42" by way of value().
QString RowStream::text(int column) const
{
#ifdef KV_HAVE_SQLITE3
    if (lite_) {
        if (lite_->atEnd || column < 0)
            return {};
        sqlite3_stmt* s = lite_->statement;
        const int type = sqlite3_column_type(s, column);
        if (type == SQLITE_NULL)
            return {};
        if (type != SQLITE_TEXT)
            return value(column).toString(); // numbers as the query writes them
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
        // Decoded by Utf8Exact, so a text that begins with U+FEFF keeps it.
        return db::Utf8Exact(bytes, sqlite3_column_bytes(s, column));
    }
#endif
    return query_.value(column).toString();
}

// An INTEGER column is read as a 64-bit number. Any other type goes through the variant: the text
// "12" gives 12, and "abc" or a NULL gives 0.
int RowStream::integer(int column) const
{
#ifdef KV_HAVE_SQLITE3
    if (lite_) {
        if (lite_->atEnd || column < 0)
            return 0;
        sqlite3_stmt* s = lite_->statement;
        if (sqlite3_column_type(s, column) == SQLITE_INTEGER)
            return int(sqlite3_column_int64(s, column));
        return value(column).toInt();
    }
#endif
    return query_.value(column).toInt();
}

// The column's storage type in this row picks the variant's type, so two rows of one column may
// give different types.
QVariant RowStream::value(int column) const
{
#ifdef KV_HAVE_SQLITE3
    if (lite_) {
        if (lite_->atEnd || column < 0)
            return {};
        sqlite3_stmt* s = lite_->statement;
        // The types the SQLite driver of Qt gives.
        switch (sqlite3_column_type(s, column)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(s, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(s, column));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(s, column)),
                                       sqlite3_column_bytes(s, column)));
        case SQLITE_NULL:
            // A null variant of type QString, so toString() gives a null string just as text()
            // does.
            return QVariant(QMetaType::fromType<QString>());
        default:
            // What is left is SQLITE_TEXT, which is decoded by text().
            return QVariant(text(column));
        }
    }
#endif
    return query_.value(column);
}

// Text values skip QString: on the direct path only NULL, BLOB and number columns go through
// text().
qsizetype RowStream::appendText(int column, std::vector<char16_t>& buffer) const
{
#ifdef KV_HAVE_SQLITE3
    if (lite_ && !lite_->atEnd && column >= 0 &&
        sqlite3_column_type(lite_->statement, column) == SQLITE_TEXT) {
        sqlite3_stmt* s = lite_->statement;
        const auto* bytes = sqlite3_column_text(s, column);
        const int n = sqlite3_column_bytes(s, column);
        // Most values are ASCII: widened as they are (checked eight bytes at a time); others decoded.
        quint64 high = 0;
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            quint64 word;
            std::memcpy(&word, bytes + i, 8);
            high |= word;
        }
        for (; i < n; ++i)
            high |= bytes[i];
        // Any byte with its top bit set marks non-ASCII. For "Müller", the ü is two such bytes, so
        // 6 units are appended and 6 is returned, not the 7 bytes.
        if ((high & 0x8080808080808080ULL) != 0) {
            const QString decoded = db::Utf8Exact(reinterpret_cast<const char*>(bytes), n);
            buffer.insert(buffer.end(), decoded.utf16(), decoded.utf16() + decoded.size());
            return decoded.size();
        }
        // For pure ASCII each byte widens to one UTF-16 unit, so the count of bytes is the length.
        // An empty text returns 0, not -1.
        buffer.insert(buffer.end(), bytes, bytes + n);
        return n;
    }
#endif
    // For the query path and non-text columns, text() gives a null string only for a NULL, which
    // gives -1. An empty text still gives 0.
    const QString t = text(column);
    if (t.isNull())
        return -1;
    buffer.insert(buffer.end(), t.utf16(), t.utf16() + t.size());
    return t.size();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "repair/movefolder.h"

#include "db/dialect.h"
#include "db/literals.h"
#include "db/queryops.h"
#include "session/appcontext.h"
#include "util/helpers.h"
#include "util/messages.h"
#include "util/oserror.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QUuid>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#ifdef KV_HAVE_SQLITE3
#include <sqlite3.h>
#endif

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Journal lines, one JSON object per line (UTF-8; JSON keeps every character of a value):
//   {"art":"verschoben","nr":"...","zeit":"...","alt":OLD,"neu":NEW}    a change begins
//   {"nr":"...","tabelle":"MARTBILD","artnr":...,"lfdnr":...,"datei":...,"vorher":...,"nachher":...}
//   {"nr":"...","tabelle":"DOKUMENT","id":"...","datei":...,"vorher":...,"nachher":...}
// On SQLite a row line also holds "zeile", the row's number in its table, which lets a part of the
// change be written by that number (and checked row by row before it counts, see SetWriter).
//   {"art":"zurueckgenommen","nr":"..."}                                the change was taken back
// "datei" is the row's file name (null for a NULL column); journals of older versions lack it. A
// change's rows are written and synced before the database is changed: a row that was never
// written still holds its old folder, and the undo counts it apart.
const QString kKind = QStringLiteral("art");
const QString kMoved = QStringLiteral("verschoben");
const QString kUndone = QStringLiteral("zurueckgenommen");
const QString kNumber = QStringLiteral("nr");
const QString kTable = QStringLiteral("tabelle");
const QString kBefore = QStringLiteral("vorher");
const QString kAfter = QStringLiteral("nachher");
const QString kFile = QStringLiteral("datei");
const QString kArticleTable = QStringLiteral("MARTBILD");
const QString kDocumentTable = QStringLiteral("DOKUMENT");

// Rows per transaction, rows per statement when they all get one folder, and when they get several
// (each row of such a statement picks its folder from a CASE over the keys).
constexpr int kTransactionRows = 5000;
constexpr qint64 kTransactionMs = 500;
constexpr qsizetype kMemoryTableRows = 2000;
constexpr int kStatementRows = 250;
constexpr int kMixedStatementRows = 64;

int& transactionRowsOverride()
{
    static int rows = 0;
    return rows;
}

int transactionRows()
{
    return transactionRowsOverride() > 0 ? transactionRowsOverride() : kTransactionRows;
}

std::function<void(qint64)>& statementHook()
{
    static std::function<void(qint64)> hook;
    return hook;
}

bool isSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

// A Windows-form folder: a drive letter or a UNC path.
bool windowsForm(const QString& folder)
{
    return IsWindowsPath(folder);
}

bool separatesAfter(const QString& folder, qsizetype at, bool windows)
{
    return at < folder.size() && (folder.at(at) == u'/' || (windows && folder.at(at) == u'\\'));
}

// The folder without its trailing separators ("\" counts only for a Windows-form folder).
QString withoutTrailingSeparators(const QString& folder, bool windows)
{
    qsizetype n = folder.size();
    while (n > 0 && (folder.at(n - 1) == u'/' || (windows && folder.at(n - 1) == u'\\')))
        --n;
    return folder.left(n);
}

// The separator the rest of a moved folder gets: a Windows-form folder's "\" (or "/" when it holds
// only those), a Linux folder's "/".
QChar separatorOf(const QString& storedNew)
{
    if (!windowsForm(storedNew))
        return u'/';
    return storedNew.contains(u'\\') ? u'\\' : u'/';
}

// The start of the folder up to the first character that LIKE or a literal could read in another
// way: the database narrows the rows with it, the exact comparison follows here.
QString likePrefix(const QString& folder)
{
    QString prefix;
    for (const QChar c : folder) {
        if (c == u'%' || c == u'_' || c == u'\\' || c == u'[' || c == u'\'' || c == u'~' || c.unicode() < 32)
            break;
        prefix += c;
    }
    return prefix;
}

QString candidateCondition(const QString& column, const QString& oldFolder)
{
    const QString prefix = likePrefix(withoutTrailingSeparators(oldFolder, windowsForm(oldFolder)));
    if (prefix.isEmpty())
        return QStringLiteral("WHERE ") + column + QStringLiteral(" IS NOT NULL");
    return QStringLiteral("WHERE ") + column + QStringLiteral(" LIKE ") + SqlExact(prefix + u'%');
}

// The test of a file at its new place, through the path mapping. Only "no such file" and "not a
// directory" mean that it is missing; any other error leaves it unchecked with a reason.
MovedFileState testFile(const QString& storedFolder, const QString& fileName, const PathMap& map,
                        QString* reason)
{
    if (fileName.isEmpty())
        return MovedFileState::Missing;
    const QString stored = storedFolder + fileName;
#ifndef Q_OS_WIN
    QString prefix;
    if (map.isUnmappedWindowsPath(stored, &prefix)) {
        *reason = QStringLiteral("keine Zuordnung für ") + prefix;
        return MovedFileState::Unchecked;
    }
#endif
    const QString local = TrimBlanksAndControls(map.toLocal(stored));
#ifdef Q_OS_UNIX
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(local).constData(), &st) == 0)
        return S_ISREG(st.st_mode) ? MovedFileState::Exists : MovedFileState::Missing;
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR)
        return MovedFileState::Missing;
    if (err == EACCES || err == EPERM)
        *reason = QStringLiteral("keine Berechtigung");
    else if (err == ENAMETOOLONG)
        *reason = QStringLiteral("Name zu lang");
    else
        *reason = QStringLiteral("Fehler beim Zugriff (errno ") + QString::number(err) + u')';
    return MovedFileState::Unchecked;
#else
    return QFileInfo(local).isFile() ? MovedFileState::Exists : MovedFileState::Missing;
#endif
}

LinkTable tableOf(MovedLinkKind kind)
{
    return kind == MovedLinkKind::Article ? LinkTable::Article : LinkTable::Contact;
}

// One row to write: from `from` to `to`, by its keys, while it holds `from` and its file name.
struct RowWrite
{
    bool article = true;
    QString artnr;
    int lfdnr = 0;
    qint64 id = 0;
    qint64 rowid = 0; // SQLite, when known
    QString fileName;
    bool fileNameNull = false;
    QString from;
    QString to;
};

QString folderColumn(bool article)
{
    return article ? QStringLiteral("PFADNAME") : QStringLiteral("D_PFAD");
}

QString nameColumn(bool article)
{
    return article ? QStringLiteral("DATEINAME") : QStringLiteral("D_DATEINAME");
}

QString tableName(bool article)
{
    return db::TranslateSqlText(article ? QStringLiteral("UPDATE ~MARTBILD")
                                        : QStringLiteral("UPDATE ~DOKUMENT"))
        .mid(7);
}

QList<LinkColumn> rowKey(const RowWrite& r)
{
    return r.article ? ArticleRowKey(r.artnr, r.lfdnr) : ContactRowKey(r.id);
}

QString keyCondition(const RowWrite& r)
{
    return LinkCondition(rowKey(r));
}

// The row by its keys while it holds `folder` and its file name.
QString rowCondition(const RowWrite& r, const QString& folder)
{
    return LinkCondition(
        rowKey(r) + QList<LinkColumn>{LinkColumn::exact(folderColumn(r.article), folder),
                                      LinkColumn::read(nameColumn(r.article), r.fileName, r.fileNameNull)});
}

// The terms joined with OR as a balanced tree of parentheses: a long chain would nest as deep as
// it is long, and the databases limit the depth of an expression.
QString orTree(const QStringList& terms, qsizetype from, qsizetype to)
{
    if (to - from == 1)
        return u'(' + terms.at(from) + u')';
    const qsizetype mid = from + (to - from) / 2;
    return u'(' + orTree(terms, from, mid) + QStringLiteral(" OR ") + orTree(terms, mid, to) + u')';
}

QString orTree(const QStringList& terms)
{
    return orTree(terms, 0, terms.size());
}

struct WriteCounts
{
    int changed = 0;
    int notWritten = 0;
    int gone = 0;
};

// The counts of a statement that wrote n rows, each only while it held its old value. When fewer
// were changed, checkSql() (a COUNT(*) as its first column, built only then) counts the rows that
// hold their target value now: the ones beyond those just written already held it (never written
// before an interruption, or reset already); the rest were changed or deleted at another workplace.
WriteCounts countWritten(AppContext& ctx, int affected, int n, bool countOld,
                         const std::function<QStringList()>& checkSql)
{
    if (affected < 0) // the driver cannot tell: the statement ran
        affected = n;
    affected = std::min(affected, n);
    WriteCounts c;
    c.changed = affected;
    if (affected == n)
        return c;
    if (!countOld) {
        c.gone = n - affected;
        return c;
    }
    Query check(QStringLiteral("qryMovedFolderCheck"), nullptr, ctx.connectionName);
    check.setForwardOnly(true);
    OpenSql(check, checkSql());
    const int holding = check.eof() ? 0 : std::min(check.value(0).toInt(), n);
    CloseQuery(check);
    c.notWritten = std::max(0, holding - affected);
    c.gone = n - affected - c.notWritten;
    return c;
}

// JSON text written by hand: the journal's row lines and the rows handed to SQLite are many, and
// QJsonDocument builds a tree for each of them.
void appendJsonString(QByteArray& out, const QString& text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    out += '"';
}

// Many rows of one table in one statement, each row still by its keys, the folder it must hold and
// its file name: the rows go into a temporary table (SQLite: through one prepared insert; MYSQL:
// long INSERTs), and one UPDATE joins it. No statement text per row for the database to parse.
class SetWriter
{
public:
    explicit SetWriter(Query& q) : q_(q), sqlite_(db::databaseType() == DatabaseType::SQLITE) {}
    ~SetWriter()
    {
#ifdef KV_HAVE_SQLITE3
        if (insert_)
            sqlite3_finalize(insert_);
#endif
        if (created_) {
            // Best effort: the temporary tables end with the session anyway.
            for (const bool article : {true, false}) {
                try {
                    ExecTranslatedSql(q_, {dropStatement(article)});
                } catch (...) {
                }
            }
        }
    }
    SetWriter(const SetWriter&) = delete;
    SetWriter& operator=(const SetWriter&) = delete;

    static bool available()
    {
        return db::databaseType() == DatabaseType::SQLITE || db::databaseType() == DatabaseType::MYSQL;
    }

    // Before the first transaction.
    void prepare()
    {
        if (created_)
            return;
        for (const bool article : {true, false}) {
            ExecTranslatedSql(q_, {dropStatement(article)});
            // The columns as the link table has them (types and collations).
            // MYSQL: kept in memory (a few thousand rows, no undo log for them).
            ExecTranslatedSql(
                q_,
                {QStringLiteral("CREATE TEMPORARY TABLE ") + tempTable(article) +
                 (sqlite_ ? QString() : QStringLiteral(" ENGINE=MEMORY")) + QStringLiteral(" AS SELECT ") +
                 (article ? QStringLiteral("ARTNR, LFDNR,") : QStringLiteral("ID,")) + QStringLiteral(" ") +
                 folderColumn(article) + QStringLiteral(" AS VORHER, ") + folderColumn(article) +
                 QStringLiteral(" AS NACHHER, ") + nameColumn(article) + QStringLiteral(" AS DATEI FROM ") +
                 tableName(article) + QStringLiteral(" WHERE 1=0")});
        }
        created_ = true;
    }

    WriteCounts write(AppContext& ctx, const QList<RowWrite>& rows, qsizetype from, qsizetype to,
                      bool countOld)
    {
        const bool article = rows.at(from).article;
        const QString base = tableName(article);
        const QString folder = folderColumn(article);
        const QString name = nameColumn(article);
        const int n = int(to - from);
#ifdef KV_HAVE_SQLITE3
        WriteCounts swapped;
        if (sqlite_ && swapPrefix(rows, from, to, countOld, &swapped))
            return swapped;
#endif
        fillTemp(rows, from, to, article);
        const QString source = tempTable(article) + QStringLiteral(" AS t");
        const QString matchKeys = article ? QStringLiteral("m.ARTNR = t.ARTNR AND m.LFDNR = t.LFDNR")
                                          : QStringLiteral("m.ID = t.ID");
        const QString sameName = sqlite_ ? QStringLiteral(" IS t.DATEI") : QStringLiteral(" <=> t.DATEI");
        if (sqlite_)
            ExecTranslatedSql(q_, {QStringLiteral("UPDATE ") + base + QStringLiteral(" AS m SET ") + folder +
                                       QStringLiteral(" = t.NACHHER FROM ") + source,
                                   QStringLiteral("WHERE ") + matchKeys + QStringLiteral(" AND m.") + folder +
                                       QStringLiteral(" = t.VORHER AND m.") + name + sameName});
        else
            ExecTranslatedSql(q_, {QStringLiteral("UPDATE ") + base + QStringLiteral(" AS m JOIN ") + source +
                                       QStringLiteral(" ON ") + matchKeys + QStringLiteral(" SET m.") +
                                       folder + QStringLiteral(" = t.NACHHER"),
                                   QStringLiteral("WHERE m.") + folder +
                                       QStringLiteral(" = t.VORHER AND m.") + name + sameName});
        return countWritten(ctx, q_.rowsAffected(), n, countOld, [&] {
            return QStringList{QStringLiteral("SELECT COUNT(*) AS N FROM ") + base +
                                   QStringLiteral(" AS m JOIN ") + source + QStringLiteral(" ON ") +
                                   matchKeys,
                               QStringLiteral("WHERE m.") + folder + QStringLiteral(" = t.NACHHER AND m.") +
                                   name + sameName};
        });
    }

private:
    QString tempTable(bool article) const
    {
        const QString name = article ? QStringLiteral("kv_verschoben_a") : QStringLiteral("kv_verschoben_d");
        return sqlite_ ? QStringLiteral("temp.") + name : db::tablePrefix() + name;
    }

    QString dropStatement(bool article) const
    {
        return (sqlite_ ? QStringLiteral("DROP TABLE IF EXISTS ")
                        : QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ")) +
               tempTable(article);
    }

    void fillTemp(const QList<RowWrite>& rows, qsizetype from, qsizetype to, bool article)
    {
        ExecTranslatedSql(q_, {QStringLiteral("DELETE FROM ") + tempTable(article)});
#ifdef KV_HAVE_SQLITE3
        if (sqlite_ && fillSqlite(rows, from, to, article))
            return;
#endif
        constexpr qsizetype kInsertRows = 1000;
        for (qsizetype start = from; start < to; start += kInsertRows) {
            QString sql = QStringLiteral("INSERT INTO ") + tempTable(article) +
                          (article ? QStringLiteral(" (ARTNR,LFDNR,VORHER,NACHHER,DATEI) VALUES ")
                                   : QStringLiteral(" (ID,VORHER,NACHHER,DATEI) VALUES "));
            for (qsizetype i = start; i < std::min(to, start + kInsertRows); ++i) {
                const RowWrite& r = rows.at(i);
                if (i > start)
                    sql += u',';
                sql += u'(' + (article ? SqlExact(r.artnr) + u',' + SqlInt(r.lfdnr) : SqlInt(r.id)) + u',' +
                       SqlExact(r.from) + u',' + SqlExact(r.to) + u',' +
                       (r.fileNameNull ? QStringLiteral("NULL") : SqlExact(r.fileName)) + u')';
            }
            ExecTranslatedSql(q_, {sql});
        }
    }

#ifdef KV_HAVE_SQLITE3
    // One prepared insert on the connection's own handle; false when there is no such handle.
    bool fillSqlite(const QList<RowWrite>& rows, qsizetype from, qsizetype to, bool article)
    {
        sqlite3* db = sqliteHandle();
        if (!db)
            return false;
        if (insert_ && insertArticle_ != article) {
            sqlite3_finalize(insert_);
            insert_ = nullptr;
        }
        if (!insert_) {
            const QByteArray sql =
                (QStringLiteral("INSERT INTO ") + tempTable(article) +
                 (article ? QStringLiteral(" (ARTNR,LFDNR,VORHER,NACHHER,DATEI) VALUES (?,?,?,?,?)")
                          : QStringLiteral(" (ID,VORHER,NACHHER,DATEI) VALUES (?,?,?,?)")))
                    .toUtf8();
            if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &insert_, nullptr) != SQLITE_OK)
                fail(db);
            insertArticle_ = article;
        }
        auto text = [this](int index, const QString& value) {
            sqlite3_bind_text16(insert_, index, value.utf16(), int(value.size() * 2), SQLITE_STATIC);
        };
        for (qsizetype i = from; i < to; ++i) {
            const RowWrite& r = rows.at(i);
            int k = 1;
            if (article) {
                text(k++, r.artnr);
                sqlite3_bind_int(insert_, k++, r.lfdnr);
            } else {
                sqlite3_bind_int64(insert_, k++, r.id);
            }
            text(k++, r.from);
            text(k++, r.to);
            if (r.fileNameNull)
                sqlite3_bind_null(insert_, k);
            else
                text(k, r.fileName);
            const int rc = sqlite3_step(insert_);
            sqlite3_reset(insert_);
            if (rc != SQLITE_DONE)
                fail(db);
        }
        sqlite3_clear_bindings(insert_);
        return true;
    }

    sqlite3* sqliteHandle() const
    {
        const QVariant handle = q_.database().driver()->handle();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
            return nullptr;
        return *static_cast<sqlite3* const*>(handle.data());
    }

    // The rows [from, to) when each of them only swaps one prefix of its folder for another (the
    // usual change, and its undo): one UPDATE of the rows in their range of row numbers whose
    // folder begins with the old prefix, as a set-based UPDATE would do it. Every row it changed
    // comes back (RETURNING) and is checked against the rows to write (key, file name, new folder;
    // with one prefix swapped for another, the new folder names the old one): when a row is not one
    // of them, or (undo) when a row is missing, the statement is taken back to a savepoint and
    // false tells the caller to write the rows one by one through the temporary table.
    bool swapPrefix(const QList<RowWrite>& rows, qsizetype from, qsizetype to, bool countOld,
                    WriteCounts* counts)
    {
        const RowWrite& first = rows.at(from);
        if (first.rowid <= 0)
            return false;
        // The prefixes: the first row's folders without their common end; a separator at the
        // start of that end belongs to the prefixes (so "K:\Alt" does not reach "K:\Alter\").
        qsizetype common = 0;
        while (common < first.from.size() && common < first.to.size() &&
               first.from.at(first.from.size() - 1 - common) == first.to.at(first.to.size() - 1 - common))
            ++common;
        qsizetype cut = first.from.size() - common;
        while (cut < first.from.size() && !isSeparator(first.from.at(cut)))
            ++cut;
        if (cut >= first.from.size())
            return false;
        ++cut;
        const QString oldPrefix = first.from.left(cut);
        const QString newPrefix = first.to.left(first.to.size() - (first.from.size() - cut));
        if (oldPrefix == newPrefix)
            return false;
        // The rows in the order of their row numbers (writeRows sorts them so), each number once.
        for (qsizetype i = from; i < to; ++i) {
            const RowWrite& r = rows.at(i);
            if (r.rowid <= 0 || (i > from && r.rowid <= rows.at(i - 1).rowid) ||
                !r.from.startsWith(oldPrefix) || r.to.size() != newPrefix.size() + r.from.size() - cut ||
                !r.to.startsWith(newPrefix) ||
                QStringView(r.to).mid(newPrefix.size()) != QStringView(r.from).mid(cut))
                return false;
        }
        // The row of a row number: SQLite returns them in their order, so usually the next one.
        qsizetype expected = from;
        const auto rowOf = [&](qint64 rowid) -> qsizetype {
            if (expected < to && rows.at(expected).rowid == rowid)
                return expected++;
            const auto it = std::lower_bound(rows.cbegin() + from, rows.cbegin() + to, rowid,
                                             [](const RowWrite& r, qint64 id) { return r.rowid < id; });
            if (it == rows.cbegin() + to || it->rowid != rowid)
                return -1;
            expected = (it - rows.cbegin()) + 1;
            return expected - 1;
        };
        sqlite3* db = sqliteHandle();
        if (!db)
            return false;
        const bool article = first.article;
        const QString folder = folderColumn(article);
        const QByteArray sql = (QStringLiteral("UPDATE ") + tableName(article) + QStringLiteral(" SET ") +
                                folder + QStringLiteral(" = ?1 || substr(") + folder +
                                QStringLiteral(", ?2) WHERE rowid BETWEEN ?3 AND ?4 AND substr(") + folder +
                                QStringLiteral(", 1, ?5) = ?6 RETURNING rowid, ") +
                                (article ? QStringLiteral("ARTNR, LFDNR") : QStringLiteral("ID, 0")) +
                                QStringLiteral(", ") + nameColumn(article) + QStringLiteral(", ") + folder)
                                   .toUtf8();
        if (sqlite3_exec(db, "SAVEPOINT kv_verschoben", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(db);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            fail(db);
        // substr() counts characters, QString UTF-16 units.
        const qsizetype oldChars = oldPrefix.toUcs4().size();
        sqlite3_bind_text16(stmt, 1, newPrefix.utf16(), int(newPrefix.size() * 2), SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 2, oldChars + 1);
        sqlite3_bind_int64(stmt, 3, first.rowid);
        sqlite3_bind_int64(stmt, 4, rows.at(to - 1).rowid);
        sqlite3_bind_int64(stmt, 5, oldChars);
        sqlite3_bind_text16(stmt, 6, oldPrefix.utf16(), int(oldPrefix.size() * 2), SQLITE_STATIC);
        // Compared as the UTF-8 SQLite holds: no conversion of each value into a new text.
        const auto same = [stmt](int column, const QString& value) {
            const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            return QAnyStringView::equal(QUtf8StringView(data, sqlite3_column_bytes(stmt, column)), value);
        };
        int returned = 0;
        bool right = true;
        std::vector<char> seen(size_t(to - from), 0);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            ++returned;
            if (!right)
                continue;
            const qsizetype at = rowOf(sqlite3_column_int64(stmt, 0));
            if (at < 0 || seen[size_t(at - from)]) {
                right = false;
                continue;
            }
            seen[size_t(at - from)] = 1;
            const RowWrite& r = rows.at(at);
            const bool nameNull = sqlite3_column_type(stmt, 3) == SQLITE_NULL;
            right = (article ? same(1, r.artnr) && sqlite3_column_int64(stmt, 2) == r.lfdnr
                             : sqlite3_column_int64(stmt, 1) == r.id) &&
                    nameNull == r.fileNameNull && (nameNull || same(3, r.fileName)) && same(4, r.to);
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            fail(db);
        if (!right || (countOld && returned < to - from)) {
            if (sqlite3_exec(db, "ROLLBACK TO kv_verschoben", nullptr, nullptr, nullptr) != SQLITE_OK)
                fail(db);
            sqlite3_exec(db, "RELEASE kv_verschoben", nullptr, nullptr, nullptr);
            return false;
        }
        if (sqlite3_exec(db, "RELEASE kv_verschoben", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(db);
        counts->changed = returned;
        counts->gone = int(to - from) - returned;
        return true;
    }

    [[noreturn]] static void fail(sqlite3* db)
    {
        msg().show(Messages::Kind::Warning, QString::fromUtf8(sqlite3_errmsg(db)), Messages::Buttons::Ok);
        throw AbortSignal();
    }

    sqlite3_stmt* insert_ = nullptr;
    bool insertArticle_ = true;
#endif

    Query& q_;
    bool sqlite_;
    bool created_ = false;
};

// The condition "these rows, each with its folder and file name" for many rows of one table. On
// MYSQL a list of row values (read through the primary key); elsewhere a tree of ORs.
QString rowsCondition(const QList<RowWrite>& rows, qsizetype from, qsizetype to, bool target)
{
    const bool article = rows.at(from).article;
    QStringList terms;
    QStringList values;
    const bool rowValues = db::databaseType() == DatabaseType::MYSQL;
    for (qsizetype i = from; i < to; ++i) {
        const RowWrite& r = rows.at(i);
        const QString& folder = target ? r.to : r.from;
        if (!rowValues || r.fileNameNull) {
            terms << rowCondition(r, folder);
            continue;
        }
        values << u'(' + (article ? SqlExact(r.artnr) + u',' + SqlInt(r.lfdnr) : SqlInt(r.id)) + u',' +
                      SqlExact(folder) + u',' + SqlExact(r.fileName) + u')';
    }
    if (!values.isEmpty())
        terms.prepend(QStringLiteral("(") +
                      (article ? QStringLiteral("ARTNR,LFDNR,") : QStringLiteral("ID,")) +
                      folderColumn(article) + u',' + nameColumn(article) + QStringLiteral(") IN (") +
                      values.join(u',') + u')');
    return orTree(terms);
}

// Writes rows[from, to) of one table in one statement. With countOld, the rows that did not take
// the write are split into those that held their target value already (never written, or reset
// before) and the others (changed or deleted meanwhile).
WriteCounts writeStatement(AppContext& ctx, Query& q, const QList<RowWrite>& rows, qsizetype from,
                           qsizetype to, bool countOld)
{
    const bool article = rows.at(from).article;
    const bool rowValues = db::databaseType() == DatabaseType::MYSQL;
    // The target values in order of first appearance, with the keys of their rows.
    QStringList targets;
    QHash<QString, QStringList> keysOf;
    for (qsizetype i = from; i < to; ++i) {
        const RowWrite& r = rows.at(i);
        if (!keysOf.contains(r.to))
            targets << r.to;
        keysOf[r.to] << (rowValues ? (article ? u'(' + SqlExact(r.artnr) + u',' + SqlInt(r.lfdnr) + u')'
                                              : SqlInt(r.id))
                                   : keyCondition(r));
    }
    QString value;
    if (targets.size() == 1) {
        value = SqlExact(targets.first());
    } else {
        value = QStringLiteral("CASE");
        for (const QString& t : targets) {
            const QStringList& keys = keysOf.value(t);
            const QString when = rowValues
                                     ? (article ? QStringLiteral("(ARTNR,LFDNR)") : QStringLiteral("ID")) +
                                           QStringLiteral(" IN (") + keys.join(u',') + u')'
                                     : orTree(keys);
            value += QStringLiteral(" WHEN ") + when + QStringLiteral(" THEN ") + SqlExact(t);
        }
        value += QStringLiteral(" END");
    }
    // Only the table's name is translated; the rest is keys, columns and values.
    ExecTranslatedSql(q, {QStringLiteral("UPDATE ") + tableName(article) + QStringLiteral(" SET ") +
                              folderColumn(article) + u'=' + value,
                          QStringLiteral("WHERE ") + rowsCondition(rows, from, to, false)});
    return countWritten(ctx, q.rowsAffected(), int(to - from), countOld, [&] {
        return QStringList{QStringLiteral("SELECT COUNT(*) AS N FROM ") +
                               (article ? QStringLiteral("~MARTBILD") : QStringLiteral("~DOKUMENT")),
                           QStringLiteral("WHERE ") + rowsCondition(rows, from, to, true)};
    });
}

// Writes the rows in transactions; result gets the counts of the committed ones. A failing statement
// (reported, AbortSignal) rolls back the open transaction.
void writeRows(AppContext& ctx, QList<RowWrite>& rows, bool countOld, const MovedFolderProgress& progress,
               MovedFolderResult* result)
{
    const bool setBased = SetWriter::available();
    // One table after the other; for statements of literal rows also rows with one target value
    // together.
    const bool byRowid =
        db::databaseType() == DatabaseType::SQLITE &&
        std::all_of(rows.cbegin(), rows.cend(), [](const RowWrite& r) { return r.rowid > 0; });
    if (byRowid)
        // In the order of the rows in their tables: a part of the change then covers a short range.
        std::sort(rows.begin(), rows.end(), [](const RowWrite& a, const RowWrite& b) {
            return a.article != b.article ? a.article : a.rowid < b.rowid;
        });
    else if (setBased)
        std::stable_partition(rows.begin(), rows.end(), [](const RowWrite& r) { return r.article; });
    else
        std::stable_sort(rows.begin(), rows.end(), [](const RowWrite& a, const RowWrite& b) {
            if (a.article != b.article)
                return a.article;
            return a.to < b.to;
        });
    Query q(QStringLiteral("qryMovedFolderExec"), nullptr, ctx.connectionName);
    SetWriter writer(q);
    if (setBased && !rows.isEmpty())
        writer.prepare();
    const qint64 total = rows.size();
    qint64 sent = 0;
    qsizetype i = 0;
    // Each transaction ends after about kTransactionMs: a sign of life that often, and few commits
    // (each one waits for the disk) for a fast database. The first one holds kTransactionRows.
    qsizetype perTransaction = transactionRows();
    QElapsedTimer clock;
    while (i < rows.size()) {
        WriteCounts batch;
        clock.start();
        BeginTransaction(q);
        try {
            qsizetype inTransaction = 0;
            while (i < rows.size() && inTransaction < perTransaction) {
                // One statement: the transaction's rows of one table (set-based); elsewhere up to
                // kStatementRows of one target value, or up to kMixedStatementRows of several.
                qsizetype end = i + 1;
                int targets = 1;
                // MYSQL's temporary table lives in memory, whose size the server limits (16 MB by
                // default): at most kMemoryTableRows rows at a time.
                const qsizetype limit = std::min<qsizetype>(
                    {rows.size(), i + perTransaction - inTransaction,
                     db::databaseType() == DatabaseType::MYSQL ? i + kMemoryTableRows : rows.size()});
                while (end < limit && rows.at(end).article == rows.at(i).article) {
                    const int t = targets + (rows.at(end).to != rows.at(end - 1).to ? 1 : 0);
                    if (!setBased && end + 1 - i > (t == 1 ? kStatementRows : kMixedStatementRows))
                        break;
                    targets = t;
                    ++end;
                }
                const WriteCounts c = setBased ? writer.write(ctx, rows, i, end, countOld)
                                               : writeStatement(ctx, q, rows, i, end, countOld);
                batch.changed += c.changed;
                batch.notWritten += c.notWritten;
                batch.gone += c.gone;
                inTransaction += end - i;
                sent += end - i;
                i = end;
                if (statementHook())
                    statementHook()(sent);
            }
            CommitTransaction(q);
        } catch (...) {
            RollbackTransaction(q);
            throw;
        }
        result->changed += batch.changed;
        result->notWritten += batch.notWritten;
        result->gone += batch.gone;
        if (progress)
            progress(i, total);
        if (transactionRowsOverride() == 0) {
            const qint64 ms = std::max<qint64>(1, clock.elapsed());
            perTransaction = std::clamp<qsizetype>(perTransaction * kTransactionMs / ms, kTransactionRows / 5,
                                                   kTransactionRows * 20);
        }
    }
}

QByteArray jsonLine(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// A row line of the journal (see above).
void appendRowEntry(QByteArray& out, const QByteArray& number, const MovedLink& link)
{
    out += "{\"nr\":\"" + number + "\",\"tabelle\":";
    if (link.kind == MovedLinkKind::Article) {
        out += "\"MARTBILD\",\"artnr\":";
        appendJsonString(out, link.artnr);
        out += ",\"lfdnr\":" + QByteArray::number(link.lfdnr);
    } else {
        out += "\"DOKUMENT\",\"id\":\"" + QByteArray::number(link.id) + '"';
    }
    if (link.rowid > 0)
        out += ",\"zeile\":" + QByteArray::number(link.rowid);
    out += ",\"datei\":";
    if (link.fileNameNull)
        out += "null";
    else
        appendJsonString(out, link.fileName);
    out += ",\"vorher\":";
    appendJsonString(out, link.folder);
    out += ",\"nachher\":";
    appendJsonString(out, link.newFolder);
    out += "}\n";
}

QString journalProblem(const QString& journalFile, const QString& why)
{
    return QStringLiteral("Das Journal \"") + journalFile +
           QStringLiteral("\" kann nicht geschrieben werden: ") + why;
}

// Appends the lines and brings them onto the disk before it returns.
class JournalWriter
{
public:
    explicit JournalWriter(const QString& journalFile) : file_(journalFile) {}
    bool open(QString* error)
    {
        if (file_.open(QIODevice::WriteOnly | QIODevice::Append))
            return true;
        if (error)
            *error = journalProblem(file_.fileName(), FileErrorText(file_));
        return false;
    }
    bool write(const QByteArray& bytes, QString* error)
    {
        if (file_.write(bytes) == bytes.size())
            return true;
        if (error)
            *error = journalProblem(file_.fileName(), FileErrorText(file_));
        return false;
    }
    bool sync(QString* error)
    {
        bool ok = file_.flush();
#ifdef Q_OS_UNIX
        ok = ok && ::fsync(file_.handle()) == 0;
#endif
        if (!ok && error)
            *error = journalProblem(file_.fileName(),
                                    file_.errorString().isEmpty()
                                        ? QStringLiteral("es kann nicht auf die Platte gebracht werden")
                                        : FileErrorText(file_));
        file_.close();
        return ok;
    }

private:
    QFile file_;
};

bool appendToJournal(const QString& journalFile, const QByteArray& bytes, QString* error)
{
    JournalWriter w(journalFile);
    return w.open(error) && w.write(bytes, error) && w.sync(error);
}

// The journal's last change that has not been taken back: its header, its rows, and the lines
// between its header and the next change that cannot be read.
// One value of a journal line, as QJsonValue would give it.
struct JournalValue
{
    enum class Kind { Missing, String, Number, Null, Other };
    Kind kind = Kind::Missing;
    QString text;
    double number = 0;

    bool isString() const { return kind == Kind::String; }
    bool isNull() const { return kind == Kind::Null; }
    bool present() const { return kind != Kind::Missing; }
    QString toString() const { return kind == Kind::String ? text : QString(); }
    double toDouble() const { return kind == Kind::Number ? number : 0; }
    int toInt() const
    {
        if (kind != Kind::Number || number != std::floor(number) || number < INT_MIN || number > INT_MAX)
            return 0;
        return int(number);
    }
};

// The values of a journal line that the undo reads.
struct JournalLine
{
    JournalValue kind, number, table, artnr, lfdnr, id, file, rowid, before, after;

    JournalValue* field(QStringView key)
    {
        static const QString keys[] = {kKind,
                                       kNumber,
                                       kTable,
                                       QStringLiteral("artnr"),
                                       QStringLiteral("lfdnr"),
                                       QStringLiteral("id"),
                                       kFile,
                                       QStringLiteral("zeile"),
                                       kBefore,
                                       kAfter};
        JournalValue* fields[] = {&kind, &number, &table, &artnr,  &lfdnr,
                                  &id,   &file,   &rowid, &before, &after};
        for (size_t i = 0; i < std::size(keys); ++i)
            if (key == keys[i])
                return fields[i];
        return nullptr;
    }
};

// Reads a JSON text starting at `at` (after its opening quote) up to its closing quote; false when
// it is not a valid JSON text.
bool readJsonText(const QByteArray& line, qsizetype& at, QString* text)
{
    // The usual text: ASCII without escapes.
    qsizetype end = at;
    while (end < line.size() && line.at(end) != '"' && line.at(end) != '\\' && uchar(line.at(end)) >= 0x20 &&
           uchar(line.at(end)) < 0x80)
        ++end;
    if (end < line.size() && line.at(end) == '"') {
        *text = QString::fromLatin1(line.constData() + at, end - at);
        at = end + 1;
        return true;
    }
    QByteArray utf8;
    for (;;) {
        const qsizetype start = at;
        while (at < line.size() && line.at(at) != '"' && line.at(at) != '\\' && uchar(line.at(at)) >= 0x20)
            ++at;
        utf8.append(line.constData() + start, at - start);
        if (at >= line.size() || uchar(line.at(at)) < 0x20)
            return false;
        if (line.at(at) == '"') {
            ++at;
            break;
        }
        // An escape.
        if (++at >= line.size())
            return false;
        const char e = line.at(at++);
        switch (e) {
        case '"':
        case '\\':
        case '/':
            utf8 += e;
            break;
        case 'b':
            utf8 += '\b';
            break;
        case 'f':
            utf8 += '\f';
            break;
        case 'n':
            utf8 += '\n';
            break;
        case 'r':
            utf8 += '\r';
            break;
        case 't':
            utf8 += '\t';
            break;
        case 'u': {
            const auto hex4 = [&](uint* unit) {
                if (at + 4 > line.size())
                    return false;
                bool ok = false;
                *unit = QByteArray(line.constData() + at, 4).toUInt(&ok, 16);
                at += 4;
                return ok;
            };
            uint unit = 0;
            if (!hex4(&unit))
                return false;
            char32_t code = unit;
            if (QChar::isHighSurrogate(unit) && at + 1 < line.size() && line.at(at) == '\\' &&
                line.at(at + 1) == 'u') {
                at += 2;
                uint low = 0;
                if (!hex4(&low) || !QChar::isLowSurrogate(low))
                    return false;
                code = QChar::surrogateToUcs4(char16_t(unit), char16_t(low));
            } else if (QChar::isSurrogate(unit)) {
                return false;
            }
            utf8 += QString::fromUcs4(&code, 1).toUtf8();
            break;
        }
        default:
            return false;
        }
    }
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *text = decode(utf8);
    return !decode.hasError();
}

// A journal line written as this program writes it: one object of texts, numbers and nulls. False
// for anything else (QJsonDocument then reads it).
bool readFlatJournalLine(const QByteArray& line, JournalLine* out)
{
    qsizetype at = 0;
    const auto blanks = [&] {
        while (at < line.size() &&
               (line.at(at) == ' ' || line.at(at) == '\t' || line.at(at) == '\n' || line.at(at) == '\r'))
            ++at;
    };
    blanks();
    if (at >= line.size() || line.at(at++) != '{')
        return false;
    blanks();
    if (at < line.size() && line.at(at) == '}')
        ++at;
    else
        for (;;) {
            blanks();
            QString key;
            if (at >= line.size() || line.at(at++) != '"' || !readJsonText(line, at, &key))
                return false;
            blanks();
            if (at >= line.size() || line.at(at++) != ':')
                return false;
            blanks();
            if (at >= line.size())
                return false;
            JournalValue value;
            const char c = line.at(at);
            if (c == '"') {
                ++at;
                value.kind = JournalValue::Kind::String;
                if (!readJsonText(line, at, &value.text))
                    return false;
            } else if (c == 'n' && line.mid(at, 4) == "null") {
                at += 4;
                value.kind = JournalValue::Kind::Null;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                // An integer as this program writes it ("01", fractions and exponents are left to
                // QJsonDocument).
                const qsizetype start = at;
                if (line.at(at) == '-')
                    ++at;
                const qsizetype digits = at;
                while (at < line.size() && std::isdigit(uchar(line.at(at))))
                    ++at;
                if (at == digits || at - digits > 15 || (line.at(digits) == '0' && at - digits > 1) ||
                    (at < line.size() && (line.at(at) == '.' || line.at(at) == 'e' || line.at(at) == 'E')))
                    return false;
                bool ok = false;
                value.number = QByteArray(line.constData() + start, at - start).toDouble(&ok);
                if (!ok)
                    return false;
                value.kind = JournalValue::Kind::Number;
            } else {
                return false; // true, false, an object or a list: QJsonDocument reads the line
            }
            if (JournalValue* field = out->field(key))
                *field = std::move(value);
            blanks();
            if (at >= line.size())
                return false;
            const char next = line.at(at++);
            if (next == '}')
                break;
            if (next != ',')
                return false;
        }
    blanks();
    return at == line.size();
}

JournalValue journalValue(const QJsonValue& v)
{
    JournalValue value;
    if (v.isString()) {
        value.kind = JournalValue::Kind::String;
        value.text = v.toString();
    } else if (v.isDouble()) {
        value.kind = JournalValue::Kind::Number;
        value.number = v.toDouble();
    } else if (v.isNull()) {
        value.kind = JournalValue::Kind::Null;
    } else if (!v.isUndefined()) {
        value.kind = JournalValue::Kind::Other;
    }
    return value;
}

// A journal line; false when it is not a JSON object.
bool readJournalLine(const QByteArray& line, JournalLine* out)
{
    *out = {};
    if (readFlatJournalLine(line, out))
        return true;
    *out = {};
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (!doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it)
        if (JournalValue* field = out->field(it.key()))
            *field = journalValue(it.value());
    return true;
}

struct JournalChange
{
    QJsonObject header;
    QList<JournalLine> rows;
    int unreadable = 0;
};

bool readLastChange(const QString& journalFile, JournalChange* change, QString* error)
{
    QFile file(journalFile);
    if (!file.exists()) {
        if (error)
            *error = QStringLiteral("Es gibt keine Ordner-Änderung, die zurückgenommen werden kann.");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Das Journal \"") + journalFile +
                     QStringLiteral("\" kann nicht gelesen werden: ") + FileErrorText(file);
        return false;
    }
    QList<JournalChange> changes;
    QHash<QString, qsizetype> indexOf;
    QSet<QString> undone;
    // Rows of a change whose first line cannot be read, with the last change read before them.
    QList<QPair<QString, qsizetype>> orphans;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (std::all_of(line.cbegin(), line.cend(), [](char c) { return std::isspace(uchar(c)); }))
            continue;
        JournalLine o;
        const bool object = readJournalLine(line, &o);
        const QString kind = o.kind.toString();
        const QString number = o.number.toString();
        if (!object || number.isEmpty()) {
            // Garbled, or cut off by an interrupted write: it belongs to the change it follows.
            if (!changes.isEmpty())
                ++changes.last().unreadable;
            continue;
        }
        if (kind == kMoved) {
            indexOf.insert(number, changes.size());
            changes.append({QJsonDocument::fromJson(line).object(), {}, 0});
        } else if (kind == kUndone) {
            undone.insert(number);
        } else if (const auto it = indexOf.constFind(number); it != indexOf.cend()) {
            changes[*it].rows.append(std::move(o));
        } else {
            orphans.append({number, changes.size() - 1});
        }
    }
    qsizetype last = changes.size() - 1;
    while (last >= 0 && undone.contains(changes[last].header.value(kNumber).toString()))
        --last;
    // A later change whose first line cannot be read must not be passed over for an older one.
    for (const auto& [number, after] : orphans) {
        if (after >= last && !undone.contains(number)) {
            if (error)
                *error = QStringLiteral("Das Journal \"") + journalFile +
                         QStringLiteral(
                             "\" enthält eine Ordner-Änderung, deren erste Zeile unlesbar ist. Damit "
                             "nicht eine ältere Änderung an ihrer Stelle zurückgenommen wird, wird nichts "
                             "geändert; bitte prüfen Sie das Journal.");
            return false;
        }
    }
    if (last >= 0) {
        *change = std::move(changes[last]);
        return true;
    }
    if (error)
        *error = QStringLiteral("Es gibt keine Ordner-Änderung, die zurückgenommen werden kann.");
    return false;
}

void readLinks(AppContext& ctx, MovedFolderPlan& plan, const PathMap& map)
{
    Query q(QStringLiteral("qryMovedFolder"), nullptr, ctx.connectionName);
    q.setForwardOnly(true);
    // Files are tested once per name.
    QHash<QString, QPair<MovedFileState, QString>> tested;
    auto add = [&](MovedLink link) {
        if (!MovedFolderRewrite(link.folder, plan.oldFolder, plan.storedNewFolder, &link.newFolder))
            return;
        link.tooLong = link.newFolder.size() > LinkFolderLimit(tableOf(link.kind));
        const QString key = link.newFolder + u'\n' + link.fileName;
        auto it = tested.find(key);
        if (it == tested.end()) {
            QString reason;
            const MovedFileState state = testFile(link.newFolder, link.fileName, map, &reason);
            it = tested.insert(key, {state, reason});
        }
        link.fileState = it->first;
        if (link.fileState == MovedFileState::Unchecked)
            ++plan.uncheckedReasons[it->second];
        plan.links.append(link);
    };

    const bool sqlite = db::databaseType() == DatabaseType::SQLITE;
    OpenSql(q, {QStringLiteral("select ARTNR,LFDNR,PFADNAME,DATEINAME") +
                    (sqlite ? QStringLiteral(",rowid") : QString()) + QStringLiteral(" FROM ~MARTBILD"),
                candidateCondition(QStringLiteral("PFADNAME"), plan.oldFolder),
                QStringLiteral("ORDER BY ARTNR,LFDNR")});
    for (; !q.eof(); q.next()) {
        MovedLink link;
        link.kind = MovedLinkKind::Article;
        link.artnr = q.value(0).toString();
        link.lfdnr = q.value(1).toInt();
        link.folder = q.value(2).toString();
        link.fileNameNull = q.value(3).isNull();
        link.fileName = q.value(3).toString();
        if (sqlite)
            link.rowid = q.value(4).toLongLong();
        add(link);
    }
    CloseQuery(q);
    q.setForwardOnly(true);
    OpenSql(q, {QStringLiteral("select ID,D_BEZUG_EINGERCHNR,D_PFAD,D_DATEINAME FROM ~DOKUMENT"),
                candidateCondition(QStringLiteral("D_PFAD"), plan.oldFolder), QStringLiteral("ORDER BY ID")});
    for (; !q.eof(); q.next()) {
        MovedLink link;
        link.id = q.value(0).toLongLong();
        if (sqlite)
            link.rowid = link.id; // the table's integer key is its row number
        link.kind = !q.value(1).isNull() && q.value(1).toLongLong() > 0 ? MovedLinkKind::Invoice
                                                                        : MovedLinkKind::Contact;
        link.folder = q.value(2).toString();
        link.fileNameNull = q.value(3).isNull();
        link.fileName = q.value(3).toString();
        add(link);
    }
    CloseQuery(q);
}

QString kindCounts(const int counts[3])
{
    return QString::number(counts[0]) + QStringLiteral(" Artikel-Verknüpfungen, ") +
           QString::number(counts[1]) + QStringLiteral(" Kontakt-Dokumente, ") + QString::number(counts[2]) +
           QStringLiteral(" Eingangsrechnungs-Dokumente.");
}

} // namespace

MovedFolderCounts MovedFolderPlan::counts() const
{
    MovedFolderCounts c;
    for (const MovedLink& link : links) {
        const int k = int(link.kind);
        ++c.links[k];
        if (link.fileState == MovedFileState::Exists)
            ++c.existing[k];
        else if (link.fileState == MovedFileState::Unchecked)
            ++c.unchecked[k];
    }
    return c;
}

QList<MovedFolderEntry> MovedFolderPlan::folders() const
{
    QMap<QString, MovedFolderEntry> byFolder;
    for (const MovedLink& link : links) {
        MovedFolderEntry& e = byFolder[link.folder];
        e.folder = link.folder;
        e.newFolder = link.newFolder;
        ++e.links;
    }
    return byFolder.values();
}

bool IsAbsoluteFolder(const QString& folder)
{
    if (folder.startsWith(u'/'))
        return true;
    // "K:\..." or "K:/..." (a bare "K:" names the current folder of the drive), "\\server\...".
    if (folder.size() >= 3 && folder.at(1) == u':' && folder.at(0).unicode() < 128 &&
        folder.at(0).isLetter() && isSeparator(folder.at(2)))
        return true;
    return folder.size() > 2 && folder.at(0) == u'\\' && folder.at(1) == u'\\' && !isSeparator(folder.at(2));
}

QString MovedFolderStoredTarget(const QString& oldFolder, const QString& newFolder, const PathMap& map,
                                QString* problem)
{
    auto fail = [&](const QString& text) {
        if (problem)
            *problem = text;
        return QString();
    };
    if (oldFolder.isEmpty())
        return fail(QStringLiteral("Bitte geben Sie den alten Ordner an."));
    if (newFolder.isEmpty())
        return fail(QStringLiteral("Bitte geben Sie den neuen Ordner an."));
    if (!IsAbsoluteFolder(newFolder))
        return fail(
            QStringLiteral("Der neue Ordner \"") + newFolder +
            QStringLiteral("\" ist kein vollständiger Windows- oder Linux-Ordner (zum Beispiel K:\\Plaene\\, "
                           "\\\\srv\\dok\\Plaene\\ oder /mnt/k/Plaene/); es wird nichts geändert."));
    const bool oldWindows = windowsForm(oldFolder);
    QString stored = newFolder;
    if (oldWindows && !windowsForm(stored))
        stored = map.toStored(stored);
    if (oldWindows && !windowsForm(stored))
        return fail(
            QStringLiteral("Der alte Ordner \"") + oldFolder +
            QStringLiteral("\" ist ein Windows-Pfad, der neue \"") + newFolder +
            QStringLiteral("\" ein Ordner dieses Rechners, den keine Pfadzuordnung auf einen Windows-Pfad "
                           "abbildet. Die Windows-Arbeitsplätze könnten die Dateien dann nicht öffnen; es "
                           "wird nichts geändert. Geben Sie den neuen Ordner als Windows-Pfad an oder legen "
                           "Sie eine Pfadzuordnung an."));
    if (windowsForm(stored) && stored.contains(u'\\'))
        stored.replace(u'/', u'\\'); // one kind of separator
    const bool newWindows = windowsForm(stored);
    if (withoutTrailingSeparators(stored, newWindows) == withoutTrailingSeparators(oldFolder, oldWindows))
        return fail(QStringLiteral("Der neue Ordner ist derselbe wie der alte; es gibt nichts zu ändern."));
    if (problem)
        problem->clear();
    return stored;
}

QString MovedFolderProblem(const QString& oldFolder, const QString& newFolder, const PathMap& map)
{
    QString problem;
    MovedFolderStoredTarget(oldFolder, newFolder, map, &problem);
    return problem;
}

QString MovedFolderTarget(const QString& oldFolder, const QString& chosenFolder, const PathMap& map)
{
    if (chosenFolder.isEmpty())
        return chosenFolder;
    QString target = chosenFolder;
    if (windowsForm(oldFolder) && !windowsForm(target)) {
        const QString stored = map.toStored(target);
        if (windowsForm(stored))
            target = stored;
    }
    const bool oldEnds = oldFolder.endsWith(u'/') || oldFolder.endsWith(u'\\');
    const bool newEnds = target.endsWith(u'/') || target.endsWith(u'\\');
    if (!oldEnds || newEnds)
        return target;
    return target + separatorOf(target);
}

bool MovedFolderRewrite(const QString& folder, const QString& oldFolder, const QString& storedNew,
                        QString* newFolder)
{
    const bool oldWindows = windowsForm(oldFolder);
    const QString base = withoutTrailingSeparators(oldFolder, oldWindows);
    if (!folder.startsWith(base, Qt::CaseSensitive))
        return false;
    const bool newWindows = windowsForm(storedNew);
    const QString newBase = withoutTrailingSeparators(storedNew, newWindows);
    const QChar sep = separatorOf(storedNew);
    if (folder.size() == base.size()) {
        if (base.isEmpty())
            return false;
        // The old folder itself, stored without its last separator.
        *newFolder = newBase.isEmpty() || newBase.endsWith(u':') ? newBase + sep : newBase;
        return true;
    }
    if (!separatesAfter(folder, base.size(), oldWindows))
        return false;
    QString rest = folder.mid(base.size() + 1);
    if (sep == u'\\')
        rest.replace(u'/', u'\\');
    else if (oldWindows)
        rest.replace(u'\\', u'/');
    *newFolder = newBase + sep + rest;
    return true;
}

bool SplitMovedFolderPair(const QString& pair, QString* oldFolder, QString* newFolder, QString* problem)
{
    qsizetype found = -1;
    int candidates = 0;
    for (qsizetype eq = pair.indexOf(u'='); eq >= 0; eq = pair.indexOf(u'=', eq + 1)) {
        if (eq > 0 && IsAbsoluteFolder(pair.mid(eq + 1))) {
            ++candidates;
            found = eq;
        }
    }
    if (candidates == 1) {
        *oldFolder = pair.left(found);
        *newFolder = pair.mid(found + 1);
        return true;
    }
    if (problem) {
        if (candidates == 0)
            *problem =
                QStringLiteral("--move-folder: erwartet ALT=NEU (alter Ordner, \"=\", neuer Ordner als "
                               "vollständiger Windows- oder Linux-Ordner) oder ALT --to NEU; \"") +
                pair + QStringLiteral("\" ist das nicht.");
        else
            *problem = QStringLiteral("--move-folder: \"") + pair +
                       QStringLiteral("\" ist mehrdeutig: es kann an mehr als einem \"=\" geteilt werden. "
                                      "Geben Sie die Ordner getrennt an: --move-folder ALT --to NEU.");
    }
    return false;
}

MovedFolderPlan PlanMovedFolder(AppContext& ctx, const QString& oldFolder, const QString& newFolder,
                                const PathMap& map)
{
    MovedFolderPlan plan;
    plan.oldFolder = oldFolder;
    plan.newFolder = newFolder;
    plan.storedNewFolder = MovedFolderStoredTarget(oldFolder, newFolder, map, &plan.problem);
    if (!plan.problem.isEmpty())
        return plan;
    msg().setCursor(Messages::Cursor::Wait);
    try {
        readLinks(ctx, plan, map);
    } catch (...) {
        msg().setCursor(Messages::Cursor::Normal);
        throw;
    }
    msg().setCursor(Messages::Cursor::Normal);
    return plan;
}

QString MovedFolderCountsText(const MovedFolderPlan& plan)
{
    const MovedFolderCounts c = plan.counts();
    int tooLong = 0;
    for (const MovedLink& link : plan.links)
        tooLong += link.tooLong ? 1 : 0;
    QString text = QStringLiteral("Mit dem alten Ordner beginnen: ") + kindCounts(c.links) + u'\n' +
                   QStringLiteral("Davon benennen im neuen Ordner eine vorhandene Datei: ") +
                   kindCounts(c.existing);
    if (tooLong > 0)
        text += QStringLiteral(" ") + QString::number(tooLong) + QStringLiteral(" würden länger als ") +
                QString::number(LinkFolderLimit(LinkTable::Article)) +
                QStringLiteral(" Zeichen und bleiben unverändert.");
    if (c.totalUnchecked() > 0) {
        QStringList reasons;
        for (auto it = plan.uncheckedReasons.cbegin(); it != plan.uncheckedReasons.cend(); ++it)
            reasons << it.key() + QStringLiteral(": ") + QString::number(it.value());
        text += QStringLiteral("\nNicht prüfbar (weder vorhanden noch fehlend; \"nur vorhandene\" ändert sie "
                               "nicht): ") +
                kindCounts(c.unchecked).chopped(1) + QStringLiteral(" (") +
                reasons.join(QStringLiteral(", ")) + QStringLiteral(").");
    }
    return text;
}

QString MovedFolderListText(const MovedFolderPlan& plan, int maxLines)
{
    const QList<MovedFolderEntry> folders = plan.folders();
    if (folders.isEmpty())
        return {};
    QString text = QStringLiteral("Ordner, die sich ändern (gespeichert → neu, Verknüpfungen):");
    int shown = 0;
    for (const MovedFolderEntry& e : folders) {
        if (maxLines > 0 && shown == maxLines) {
            text += QStringLiteral("\n  … und ") + QString::number(folders.size() - shown) +
                    QStringLiteral(" weitere Ordner");
            break;
        }
        text += QStringLiteral("\n  ") + e.folder + QStringLiteral(" → ") + e.newFolder +
                QStringLiteral(" (") + QString::number(e.links) + u')';
        ++shown;
    }
    return text;
}

QString MovedFolderResultText(const MovedFolderResult& result)
{
    QString text = QString::number(result.changed) + QStringLiteral(" Verknüpfungen geändert");
    if (result.tooLong > 0)
        text += QStringLiteral(", ") + QString::number(result.tooLong) +
                QStringLiteral(" nicht geändert (der neue Ordner wäre länger als 200 Zeichen)");
    if (result.unchecked > 0)
        text += QStringLiteral(", ") + QString::number(result.unchecked) +
                QStringLiteral(" nicht geändert (ihre Datei konnte nicht geprüft werden)");
    if (result.gone > 0)
        text += QStringLiteral(", ") + QString::number(result.gone) +
                QStringLiteral(" nicht geändert (inzwischen an einem anderen Arbeitsplatz geändert oder "
                               "gelöscht)");
    return text + u'.';
}

QString MovedFolderUndoText(const MovedFolderResult& result)
{
    QString text = QString::number(result.changed) + QStringLiteral(" Verknüpfungen zurückgesetzt");
    if (result.notWritten > 0)
        text +=
            QStringLiteral(", ") + QString::number(result.notWritten) +
            QStringLiteral(" hatten ihren alten Ordner schon (von der Änderung nie geschrieben oder schon "
                           "zurückgesetzt)");
    if (result.gone > 0)
        text += QStringLiteral(", ") + QString::number(result.gone) +
                QStringLiteral(" nicht (inzwischen an einem anderen Arbeitsplatz geändert oder gelöscht)");
    if (result.noFileName > 0)
        text +=
            QStringLiteral(", ") + QString::number(result.noFileName) +
            QStringLiteral(" nicht (das Journal einer älteren Version nennt ihren Dateinamen nicht, so dass "
                           "eine neu angelegte Verknüpfung nicht zu unterscheiden wäre; ändern Sie sie bei "
                           "Bedarf mit einer Ordner-Änderung vom neuen zum alten Ordner)");
    text += u'.';
    if (result.unreadable > 0)
        text += u' ' + QString::number(result.unreadable) +
                QStringLiteral(
                    " Zeilen des Journals zu dieser Änderung sind unlesbar und wurden übergangen; ihre "
                    "Verknüpfungen sind unverändert.");
    return text;
}

bool ApplyMovedFolder(AppContext& ctx, const MovedFolderPlan& plan, bool onlyExisting,
                      const QString& journalFile, MovedFolderResult* result, QString* error,
                      const MovedFolderProgress& progress)
{
    *result = {};
    if (!plan.problem.isEmpty() || plan.storedNewFolder.isEmpty()) {
        if (error)
            *error =
                plan.problem.isEmpty() ? MovedFolderProblem(plan.oldFolder, plan.newFolder) : plan.problem;
        return false;
    }
    QList<const MovedLink*> todo;
    for (const MovedLink& link : plan.links) {
        if (onlyExisting && link.fileState != MovedFileState::Exists) {
            if (link.fileState == MovedFileState::Unchecked)
                ++result->unchecked;
            continue;
        }
        if (link.tooLong) {
            ++result->tooLong;
            continue;
        }
        todo.append(&link);
    }
    if (todo.isEmpty())
        return true;

    const QString number = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QJsonObject header;
    header[kKind] = kMoved;
    header[kNumber] = number;
    header[QStringLiteral("zeit")] = QDateTime::currentDateTime().toString(Qt::ISODate);
    header[QStringLiteral("alt")] = plan.oldFolder;
    header[QStringLiteral("neu")] = plan.storedNewFolder;
    {
        // Every row is on the disk before the first one is written into the database.
        JournalWriter journal(journalFile);
        if (!journal.open(error) || !journal.write(jsonLine(header), error))
            return false;
        const QByteArray numberUtf8 = number.toUtf8();
        QByteArray lines;
        for (const MovedLink* link : todo) {
            appendRowEntry(lines, numberUtf8, *link);
            if (lines.size() >= (1 << 20)) {
                if (!journal.write(lines, error))
                    return false;
                lines.clear();
            }
        }
        if (!journal.write(lines, error))
            return false;
        if (!journal.sync(error))
            return false;
    }
    result->journalWritten = true;

    QList<RowWrite> rows;
    rows.reserve(todo.size());
    for (const MovedLink* link : todo) {
        RowWrite r;
        r.article = link->kind == MovedLinkKind::Article;
        r.artnr = link->artnr;
        r.lfdnr = link->lfdnr;
        r.id = link->id;
        r.rowid = link->rowid;
        r.fileName = link->fileName;
        r.fileNameNull = link->fileNameNull;
        r.from = link->folder;
        r.to = link->newFolder;
        rows.append(r);
    }
    writeRows(ctx, rows, false, progress, result);
    return true;
}

bool HasMovedFolderUndo(const QString& journalFile, QString* description)
{
    JournalChange change;
    if (!readLastChange(journalFile, &change, nullptr))
        return false;
    if (description)
        *description = QStringLiteral("\"") + change.header.value(QStringLiteral("alt")).toString() +
                       QStringLiteral("\" nach \"") + change.header.value(QStringLiteral("neu")).toString() +
                       QStringLiteral("\" (") + QString::number(change.rows.size()) +
                       QStringLiteral(" Verknüpfungen)");
    return true;
}

bool UndoMovedFolder(AppContext& ctx, const QString& journalFile, MovedFolderResult* result, QString* error,
                     const MovedFolderProgress& progress)
{
    *result = {};
    JournalChange change;
    if (!readLastChange(journalFile, &change, error))
        return false;
    result->unreadable = change.unreadable;
    QList<RowWrite> rows;
    rows.reserve(change.rows.size());
    for (JournalLine& row : change.rows) {
        RowWrite r;
        const QString table = row.table.toString();
        if ((table != kArticleTable && table != kDocumentTable) || !row.before.isString() ||
            !row.after.isString()) {
            ++result->unreadable;
            continue;
        }
        r.article = table == kArticleTable;
        if (r.article) {
            r.artnr = std::move(row.artnr.text);
            r.lfdnr = row.lfdnr.toInt();
        } else {
            bool ok = false;
            r.id = row.id.toString().toLongLong(&ok);
            if (!ok) {
                ++result->unreadable;
                continue;
            }
        }
        if (!row.file.present()) {
            ++result->noFileName;
            continue;
        }
        r.fileNameNull = row.file.isNull();
        r.fileName = std::move(row.file.text);
        r.rowid = qint64(row.rowid.toDouble());
        r.from = std::move(row.after.text);
        r.to = std::move(row.before.text);
        rows.append(std::move(r));
    }
    writeRows(ctx, rows, true, progress, result);
    QJsonObject done;
    done[kKind] = kUndone;
    done[kNumber] = change.header.value(kNumber).toString();
    return appendToJournal(journalFile, jsonLine(done), error);
}

QString MovedFolderJournalFile(const QString& settingsFileName, const QString& shortName)
{
    const QString folder = QFileInfo(settingsFileName).absolutePath();
    QString name = shortName.isEmpty() ? QStringLiteral("KvDokMan") : shortName;
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 32)
            c = u'_';
    return folder + u'/' + name + QStringLiteral(".verschoben.journal");
}

void SetMovedFolderStatementHook(std::function<void(qint64 rowsSent)> hook)
{
    statementHook() = std::move(hook);
}

void SetMovedFolderTransactionRows(int rows)
{
    transactionRowsOverride() = rows;
}

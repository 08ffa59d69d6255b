// SPDX-License-Identifier: GPL-3.0-or-later
// The query operations on a temporary SQLite database.
#include "db/literals.h"
#include "db/rowstream.h"
#include "db/sqlitesupport.h"
#include "querycases.h"
#include "scriptedmessages.h"
#include "testdb.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>
#define KV_TEST_SQLITE_TRACE 1

namespace {
// Counts the statements SQLite runs on a connection while it exists.
class StatementCounter
{
public:
    explicit StatementCounter(const QSqlDatabase& db)
    {
        const QVariant handle = db.driver()->handle();
        if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
            sqlite_ = *static_cast<sqlite3* const*>(handle.data());
        if (sqlite_)
            sqlite3_trace_v2(sqlite_, SQLITE_TRACE_STMT, &StatementCounter::trace, this);
    }
    ~StatementCounter()
    {
        if (sqlite_)
            sqlite3_trace_v2(sqlite_, 0, nullptr, nullptr);
    }
    bool valid() const { return sqlite_ != nullptr; }
    QStringList statements;

private:
    static int trace(unsigned, void* self, void*, void* x)
    {
        static_cast<StatementCounter*>(self)->statements << QString::fromUtf8(static_cast<const char*>(x));
        return 0;
    }
    sqlite3* sqlite_ = nullptr;
};
} // namespace
#endif

class TestQueries : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> tdb;

private slots:
    void init()
    {
        tdb = std::make_unique<TestDatabase>();
        QVERIFY(tdb->isOpen());
    }
    void cleanup() { tdb.reset(); }

    void openReadEof() { querycases::openReadEof(QString()); }
    void execLines() { querycases::execLines(QString()); }
    void failures() { querycases::failures(QString(), QStringLiteral("MART")); }
    void translatedPrefix()
    {
        querycases::translatedPrefix(QString(), DatabaseType::SQLITE, QStringLiteral("main"));
    }
    void tildeValuesStored()
    {
        querycases::tildeValuesStored(QString(), DatabaseType::SQLITE, QStringLiteral("main"));
    }
    void fieldKinds() { querycases::fieldKinds(QString()); }
    void searchConditions() { querycases::searchConditions(QString()); }
    void modelAndSignals() { querycases::modelAndSignals(QString()); }

    // Queries on another named connection.
    void namedConnection()
    {
        TestDatabase other(QStringLiteral("second"));
        other.exec(QStringLiteral("INSERT INTO MART (ARTNR) VALUES ('X1')"));
        ScriptedMessages messages;
        Query q(QStringLiteral("qry1"), nullptr, QStringLiteral("second"));
        OpenSql(q, {QStringLiteral("SELECT COUNT(*) AS N FROM ~MART")});
        QCOMPARE(q.value(QStringLiteral("N")).toInt(), 1);
        CloseQuery(q);
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT COUNT(*) FROM MART")).toInt(), 0);
    }

    // Without an open connection every operation reports and aborts.
    void noConnection()
    {
        tdb.reset();
        ScriptedMessages messages;
        Query q(QStringLiteral("qry1"));
        QVERIFY_THROWS_EXCEPTION(AbortSignal, OpenSql(q, {QStringLiteral("SELECT 1")}));
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(!messages.shown[0].text.isEmpty());
        QVERIFY_THROWS_EXCEPTION(AbortSignal, ExecSql(q, {QStringLiteral("DELETE FROM ~MART")}));
        QCOMPARE(messages.shown.size(), 2);
    }

    // A statement that returns no rows cannot be opened.
    void openWithoutRows()
    {
        ScriptedMessages messages;
        Query q(QStringLiteral("qry1"));
        QVERIFY_THROWS_EXCEPTION(AbortSignal, OpenSql(q, {QStringLiteral("DELETE FROM ~MART")}));
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(!q.isOpen());
    }

    // Opening a query runs its statement and nothing else; the field kinds, read from the table
    // definitions when asked for, follow a table that was changed meanwhile.
    void openRunsOnlyTheStatement()
    {
#ifdef KV_TEST_SQLITE_TRACE
        ScriptedMessages messages;
        QVERIFY(tdb->exec(QStringLiteral("CREATE TABLE KVKIND (A INTEGER, B VARCHAR(10))")));
        Query q(QStringLiteral("qryMArt"));
        for (bool forwardOnly : {false, true}) {
            q.setForwardOnly(forwardOnly);
            StatementCounter counter(QSqlDatabase::database());
            QVERIFY(counter.valid());
            OpenSql(q, {QStringLiteral(
                           "SELECT MART.ARTNR, MARTBILD.LFDNR, KVKIND.A FROM ~MART MART "
                           "LEFT JOIN ~MARTBILD MARTBILD ON MARTBILD.ARTNR = MART.ARTNR, ~KVKIND KVKIND")});
            QCOMPARE(counter.statements.size(), 1);
            QCOMPARE(fieldKindName(q.fieldKind(QStringLiteral("LFDNR"))), fieldKindName(FieldKind::SmallInt));
            QCOMPARE(fieldKindName(q.fieldKind(QStringLiteral("A"))), fieldKindName(FieldKind::Integer));
            CloseQuery(q);
        }
        QVERIFY(tdb->exec({QStringLiteral("DROP TABLE KVKIND"),
                           QStringLiteral("CREATE TABLE KVKIND (A DATETIME, B VARCHAR(10))")}));
        OpenSql(q, {QStringLiteral("SELECT A FROM ~KVKIND")});
        QCOMPARE(fieldKindName(q.fieldKind(QStringLiteral("A"))), fieldKindName(FieldKind::DateTime));
        CloseQuery(q);
        // Another connection changed it (its own schema cookie is read again).
        {
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("changer"));
            other.setDatabaseName(tdb->fileName());
            QVERIFY(other.open());
            QSqlQuery c(other);
            QVERIFY(c.exec(QStringLiteral("ALTER TABLE KVKIND ADD COLUMN C DECIMAL(15,2)")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("changer"));
        OpenSql(q, {QStringLiteral("SELECT A, C FROM ~KVKIND")});
        QCOMPARE(fieldKindName(q.fieldKind(QStringLiteral("C"))), fieldKindName(FieldKind::BCD));
#else
        QSKIP("sqlite3.h is not available");
#endif
    }

    // A row of a forward-only result that cannot be fetched (here: SQLite's integer overflow in
    // the third row, raised while that row is computed) is reported with the database's text and
    // ends the action; it is not taken for the end of the data. The grid path reads all rows or
    // none.
    void forwardOnlyFetchError()
    {
        QStringList values;
        for (int i = 1; i <= 5; ++i)
            values << QStringLiteral("('A%1', %1)").arg(i);
        QVERIFY(tdb->exec(QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR) VALUES ") + values.join(u',')));
        const QString statement = QStringLiteral(
            "SELECT ARTNR, CASE WHEN LFDNR = 3 THEN abs(-9223372036854775807 - 1) ELSE LFDNR END AS N "
            "FROM ~MARTBILD ORDER BY ARTNR");
        ScriptedMessages messages;
        Query q(QStringLiteral("qry1"));
        q.setForwardOnly(true);
        OpenSql(q, {statement});
        QCOMPARE(q.value(QStringLiteral("N")).toInt(), 1);
        q.next();
        QCOMPARE(q.value(QStringLiteral("N")).toInt(), 2);
        QVERIFY(messages.shown.isEmpty());
        QVERIFY_THROWS_EXCEPTION(AbortSignal, q.next());
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].kind, Messages::Kind::Warning);
        QVERIFY2(messages.shown[0].text.contains(QStringLiteral("overflow")),
                 qPrintable(messages.shown[0].text));
        QVERIFY(q.eof());
        CloseQuery(q);

        // The same statement without an error reads to its end without a message.
        messages.clear();
        OpenSql(q, {QString(statement).replace(QStringLiteral("LFDNR = 3"), QStringLiteral("LFDNR = 30"))});
        int rows = 0;
        for (; !q.eof(); q.next())
            ++rows;
        QCOMPARE(rows, 5);
        QVERIFY(messages.shown.isEmpty());
    }

    // The fast reader of long scans gives what the query gives, reports a row that cannot be read
    // like the query does, and lets the connection write once it has ended.
    void rowStream()
    {
        QVERIFY(tdb->exec(QStringLiteral(
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES "
            "(' Ä''1 ', 1, 'a;b.pdf', NULL), ('B', 2, '', '/x/'), ('C', 3, 'c' || char(10) || 'd', 'K:\\'), "
            "('D', 4, '12', '4.5')")));
        const QString statement = QStringLiteral(
            "SELECT ARTNR, LFDNR, DATEINAME, PFADNAME, LFDNR * 1.5 AS F FROM ~MARTBILD ORDER BY LFDNR");
        ScriptedMessages messages;
        // The reference is read whole first: a connection reads one result at a time.
        Query reference(QStringLiteral("ref"));
        OpenSql(reference, {statement});
        reference.fetchAll();
        Query q(QStringLiteral("qry1"));
        q.addLine(statement);
        {
            RowStream rows(q);
            const QStringList fields{QStringLiteral("ARTNR"), QStringLiteral("lfdnr"),
                                     QStringLiteral("DATEINAME"), QStringLiteral("PFADNAME"),
                                     QStringLiteral("F")};
            QCOMPARE(rows.column(QStringLiteral("KEINE")), -1);
            int n = 0;
            for (; !rows.atEnd(); rows.next(), reference.next(), ++n) {
                QVERIFY(!reference.eof());
                for (const QString& field : fields) {
                    const int c = rows.column(field);
                    QVERIFY(c >= 0);
                    const QVariant expected = reference.value(field);
                    QCOMPARE(rows.value(c), expected);
                    QCOMPARE(rows.value(c).isNull(), expected.isNull());
                    QCOMPARE(rows.text(c), expected.toString());
                    QCOMPARE(rows.text(c).isNull(), expected.isNull());
                    QCOMPARE(rows.integer(c), expected.toInt());
                }
            }
            QCOMPARE(n, 4);
            QVERIFY(reference.eof());
        }
        CloseQuery(reference);
        // The statement has ended: a write on the same connection goes through.
        QString error;
        QVERIFY2(
            ExecSqlQuiet(q, {QStringLiteral("UPDATE ~MARTBILD SET DATEINAME='neu' WHERE LFDNR=2")}, &error),
            qPrintable(error));
        QVERIFY(messages.shown.isEmpty());

        // A row that cannot be read ends the action with the database's message.
        q.clearSql();
        q.addLine(
            QStringLiteral("SELECT CASE WHEN LFDNR = 3 THEN abs(-9223372036854775807 - 1) ELSE LFDNR END "
                           "AS N FROM ~MARTBILD ORDER BY ARTNR"));
        RowStream failing(q);
        QCOMPARE(failing.integer(failing.column(QStringLiteral("N"))), 1);
        failing.next();
        QCOMPARE(failing.integer(failing.column(QStringLiteral("N"))), 2);
        QVERIFY_THROWS_EXCEPTION(AbortSignal, failing.next());
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY2(messages.shown[0].text.contains(QStringLiteral("overflow")),
                 qPrintable(messages.shown[0].text));
        QVERIFY(failing.atEnd());
        CloseQuery(q);

        // A statement the database refuses is reported as an open reports it.
        messages.clear();
        q.addLine(QStringLiteral("SELECT NICHTDA FROM ~MARTBILD"));
        QVERIFY_THROWS_EXCEPTION(AbortSignal, RowStream{q});
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(messages.shown[0].text.contains(QStringLiteral("NICHTDA")));
        CloseQuery(q);
    }

    // A name that begins with U+FEFF (a byte-order mark that came along from a file name or a text
    // file) comes back exactly, through every way of reading and through UPPER() and the search.
    void leadingByteOrderMark_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("mark, then ascii") << QStringLiteral("\uFEFFbom.pdf");
        QTest::newRow("mark, then umlaut") << QStringLiteral("\uFEFFÄrger.pdf");
        QTest::newRow("two marks") << QStringLiteral("\uFEFF\uFEFFx.pdf");
        QTest::newRow("mark only") << QStringLiteral("\uFEFF");
        QTest::newRow("mark inside") << QStringLiteral("a\uFEFFb.pdf");
    }
    void leadingByteOrderMark()
    {
        QFETCH(QString, name);
        // Written as the program writes values: literals of the statement's text (a value bound as
        // UTF-16 would lose its leading U+FEFF inside SQLite, which takes it for a byte-order mark).
        {
            ScriptedMessages messages;
            Query write(QStringLiteral("qryExec"));
            QVERIFY(
                ExecSql(write, {QStringLiteral("INSERT INTO ~MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) "
                                               "VALUES ('A', 1, ") +
                                SqlExact(name) + QStringLiteral(", '/x/')")}));
            QVERIFY(messages.shown.isEmpty());
        }
        QVERIFY(tdb->exec(QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES "
                                         "('B', 1, '") +
                          name + QStringLiteral("', '/x/')")));
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT COUNT(*) FROM MARTBILD WHERE hex(DATEINAME)='") +
                             QString::fromLatin1(name.toUtf8().toHex().toUpper()) + u'\'')
                     .toInt(),
                 2);
        ScriptedMessages messages;
        for (const char* artnr : {"A", "B"}) {
            const QString where =
                QStringLiteral(" FROM ~MARTBILD WHERE ARTNR='") + QString::fromUtf8(artnr) + u'\'';
            Query q(QStringLiteral("qry1"));
            OpenSql(q, {QStringLiteral("SELECT DATEINAME, UPPER(DATEINAME) AS GROSS") + where});
            QCOMPARE(q.value(QStringLiteral("DATEINAME")).toString(), name);
            QCOMPARE(q.value(QStringLiteral("GROSS")).toString(), name.toUpper());
            CloseQuery(q);
            q.addLine(QStringLiteral("SELECT DATEINAME") + where);
            RowStream rows(q);
            QVERIFY(!rows.atEnd());
            QCOMPARE(rows.text(0), name);
            QCOMPARE(rows.value(0).toString(), name);
            std::vector<char16_t> buffer;
            QCOMPARE(rows.appendText(0, buffer), name.size());
            QCOMPARE(QStringView(buffer.data(), qsizetype(buffer.size())), QStringView(name));
        }
        // The search finds it by its mark, and not without it.
        if (db::HasSqliteUpperLike(QSqlDatabase::database(tdb->connectionName()))) {
            QCOMPARE(
                tdb->scalar(QStringLiteral("SELECT COUNT(*) FROM MARTBILD WHERE KV_UPPER_LIKE(DATEINAME, '") +
                            name.toUpper() + QStringLiteral("')"))
                    .toInt(),
                2);
            if (name.startsWith(QChar(0xFEFF)))
                QCOMPARE(tdb->scalar(QStringLiteral(
                                         "SELECT COUNT(*) FROM MARTBILD WHERE KV_UPPER_LIKE(DATEINAME, '") +
                                     name.mid(1).toUpper() + QStringLiteral("')"))
                             .toInt(),
                         0);
        }
        QVERIFY(messages.shown.isEmpty());
    }

    // A batch's texts are appended to one buffer: ASCII as it is, anything else decoded, whatever
    // the length and wherever the first byte above ASCII lies; NULL appends nothing.
    void appendText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("null");
        QTest::newRow("null") << QString() << true;
        QTest::newRow("empty") << QStringLiteral("") << false;
        for (int length : {1, 7, 8, 9, 15, 16, 17, 40}) {
            const QString ascii = QStringLiteral("abcdefgh~'%_=: ").repeated(3).left(length);
            QTest::addRow("ascii %d", length) << ascii << false;
            QTest::addRow("umlaut last, %d", length) << ascii.left(length - 1) + u'ä' << false;
            QTest::addRow("umlaut first, %d", length) << u'Ü' + ascii.mid(1) << false;
        }
        QTest::newRow("euro in the second word") << QStringLiteral("12345678€9") << false;
    }
    void appendText()
    {
        QFETCH(QString, value);
        QFETCH(bool, null);
        ScriptedMessages messages;
        Query write(QStringLiteral("qryExec"));
        QVERIFY(ExecSql(
            write,
            {QStringLiteral("INSERT INTO ~MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('A', 1, ") +
             (null ? QStringLiteral("NULL") : SqlExact(value)) + QStringLiteral(", '/x/')")}));
        Query q(QStringLiteral("qry1"));
        q.addLine(QStringLiteral("SELECT DATEINAME, PFADNAME FROM ~MARTBILD"));
        RowStream rows(q);
        QVERIFY(!rows.atEnd());
        std::vector<char16_t> buffer = {u'#'};
        QCOMPARE(rows.appendText(0, buffer), null ? qsizetype(-1) : value.size());
        QCOMPARE(rows.appendText(1, buffer), qsizetype(3));
        QCOMPARE(QStringView(buffer.data(), qsizetype(buffer.size())),
                 QString(u'#' + value + QStringLiteral("/x/")));
        QVERIFY(messages.shown.isEmpty());
    }

    // Case-insensitive search of umlauts needs the connection's Unicode UPPER().
    // Plain ASCII values take a shorter way than the others; both give the same case.
    void unicodeUpper_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected");
        const QString longAscii = QStringLiteral("abcXYZ 09-_~@[`{").repeated(40); // beyond 256 bytes
        QTest::newRow("umlauts") << "UPPER('müller straße é')"
                                 << "MÜLLER STRAßE É";
        QTest::newRow("lower umlauts") << "LOWER('MÜLLER É')"
                                       << "müller é";
        QTest::newRow("ascii") << "UPPER('Meier 12a-b@[`{')"
                               << "MEIER 12A-B@[`{";
        QTest::newRow("ascii lower") << "LOWER('Meier 12A-B@[`{')"
                                     << "meier 12a-b@[`{";
        QTest::newRow("long ascii") << QStringLiteral("UPPER('%1')").arg(longAscii) << longAscii.toUpper();
        QTest::newRow("ascii then umlaut")
            << QStringLiteral("UPPER('%1ä')").arg(longAscii) << longAscii.toUpper() + QStringLiteral("Ä");
        QTest::newRow("empty") << "UPPER('')"
                               << "";
        QTest::newRow("number") << "UPPER(12.5)"
                                << "12.5";
    }
    void unicodeUpper()
    {
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        const QVariant v = tdb->scalar(QStringLiteral("SELECT ") + expression);
        QVERIFY(!v.isNull());
        QCOMPARE(v.toString(), expected);
        QVERIFY(tdb->scalar(QStringLiteral("SELECT UPPER(NULL) IS NULL")).toBool());
    }

    // A write while a grid's result is only partly read (rows are fetched lazily) is committed at
    // once: another connection sees it.
    void writeCommittedBesideOpenResult()
    {
        ScriptedMessages messages;
        Query e(QStringLiteral("qryExec"));
        QStringList values;
        for (int i = 1; i <= 2000; ++i)
            values << QStringLiteral("('A', %1)").arg(i);
        ExecSql(e, {QStringLiteral("INSERT INTO ~MARTBILD (ARTNR, LFDNR) VALUES ") + values.join(u',')});
        Query grid(QStringLiteral("qryMArtBild"));
        OpenSql(grid, {QStringLiteral("SELECT * FROM ~MARTBILD ORDER BY LFDNR")});
        QVERIFY(grid.rowCount() < 2000); // rows are read as the grid needs them
        ExecSql(e, {QStringLiteral("INSERT INTO ~MART (ARTNR) VALUES ('NEU')")});
        {
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
            other.setDatabaseName(tdb->fileName());
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM MART WHERE ARTNR='NEU'")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 1);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("reader"));
        // The grid reads on undisturbed.
        QCOMPARE(grid.value(QStringLiteral("LFDNR")).toInt(), 1);
        grid.fetchAll();
        QCOMPARE(grid.rowCount(), 2000);
    }

    void sqlText()
    {
        Query q(QStringLiteral("qry1"));
        q.setSqlText(QStringLiteral("a\r\nb\nc\r\n"));
        // Lines end at CR LF only: a lone LF (or CR) is part of the line, so the text comes back
        // exactly, also when a value inside a literal holds a line break.
        QCOMPARE(q.sql(), (QStringList{QStringLiteral("a"), QStringLiteral("b\nc")}));
        QCOMPARE(q.sqlText(), QStringLiteral("a\r\nb\nc\r\n"));
        QCOMPARE(q.name(), QStringLiteral("qry1"));
    }
};

QTEST_MAIN(TestQueries)
#include "tst_queries.moc"

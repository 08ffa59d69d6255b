// SPDX-License-Identifier: GPL-3.0-or-later
// The query operations on a real MariaDB server (started by the test fixture), through every way
// the program connects: by data source and by driver connection, each through the native client
// and through ODBC.
#include "db/schema.h"
#include "mariadbtest.h"
#include "querycases.h"
#include "session/connection.h"
#include "util/inifile.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {
QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

// A way to connect: the configured data source ("" for one that does not exist, so that the
// driver connection follows), whether KORVAN.INI names an ODBC driver, and what the program
// must then use.
struct Way
{
    const char* name;
    bool dataSource;
    bool odbcDataSource;
    bool odbcDriverKey;
    const char* qtDriver;
    int variant;
};
const Way kWays[] = {
    {"dsn-native", true, false, false, "QMYSQL", 0},
    {"driver-native", false, false, false, "QMYSQL", 1},
    {"dsn-odbc", true, true, false, "QODBC", 0},
    {"driver-odbc", false, false, true, "QODBC", 1},
};

const QString kPassword = QStringLiteral("ge; h=eim {1");
} // namespace

class TestQueriesMariaDb : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir dir;

    // The configuration of a way, with its own KORVAN.INI.
    Config wayConfig(const Way& way) const
    {
        Config c = MariaDbTestConfig(dir.filePath(QString::fromLatin1(way.name) + QStringLiteral(".INI")));
        c.databaseAlias = !way.dataSource      ? QStringLiteral("NOSUCHDSN")
                          : way.odbcDataSource ? MariaDbTestSetting("DATABASE") + QStringLiteral("_ODBC")
                                               : MariaDbTestSetting("DATABASE");
        QFile::remove(c.iniFilePath);
        if (way.odbcDriverKey)
            IniFile(c.iniFilePath)
                .writeString(QStringLiteral("Options"), QStringLiteral("OdbcDriver"),
                             QStringLiteral("MariaDB Unicode"));
        return c;
    }
    static const Way& way(const QString& name)
    {
        for (const Way& w : kWays)
            if (name == QLatin1String(w.name))
                return w;
        qFatal("unknown way");
    }

    void useDialect() { db::setDialect(DatabaseType::MYSQL, QString()); }

    static QString scalar(const QString& connection, const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(connection));
        return q.exec(sql) && q.next() ? q.value(0).toString()
                                       : QStringLiteral("<%1>").arg(q.lastError().text());
    }

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<QString>("connection");
        for (const Way& w : kWays)
            QTest::newRow(w.name) << QString::fromLatin1(w.name);
    }

    // Each way connects as the program does, with the client the program chooses for it.
    void initTestCase()
    {
        KV_REQUIRE_MARIADB_TEST_SERVER();
        QVERIFY(dir.isValid());
        for (const Way& w : kWays) {
            ScriptedMessages messages;
            const Config c = wayConfig(w);
            ResetMySqlVariant();
            QVERIFY2(ConnectDatabase(c, QString::fromLatin1(w.name)),
                     qPrintable(QStringLiteral("%1: %2 (server log: %3)")
                                    .arg(QString::fromLatin1(w.name), messages.texts().join(u'|'),
                                         env("KV_MARIADB_LOG"))));
            QVERIFY(messages.shown.isEmpty());
            const QSqlDatabase db = QSqlDatabase::database(QString::fromLatin1(w.name));
            QCOMPARE(db.driverName(), QString::fromLatin1(w.qtDriver));
            QCOMPARE(MySqlVariant(), w.variant);
            // Only the driver connection after a failed data source is written down.
            QCOMPARE(
                IniFile(c.iniFilePath)
                    .readInteger(QStringLiteral("Options"), QStringLiteral("MySQLConncetionVariante"), 0),
                w.variant);
        }
        // The data source for ODBC only ran its statement after connecting: it went through ODBC;
        // the other data source did not.
        QCOMPARE(scalar(QStringLiteral("dsn-odbc"), QStringLiteral("SELECT @kv_way")),
                 QStringLiteral("odbc"));
        QCOMPARE(scalar(QStringLiteral("dsn-native"), QStringLiteral("SELECT COALESCE(@kv_way, 'native')")),
                 QStringLiteral("native"));

        // The ERP tables, lower-case as on a MariaDB server.
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("dsn-native")));
        for (const QString& t : schemaTables(DatabaseType::MYSQL))
            q.exec(QStringLiteral("DROP TABLE IF EXISTS ") + t);
        for (const QString& s : schemaStatements(DatabaseType::MYSQL))
            QVERIFY2(q.exec(s), qPrintable(q.lastError().text() + QStringLiteral(": ") + s));
    }

    void cleanupTestCase()
    {
        for (const Way& w : kWays) {
            QSqlDatabase::database(QString::fromLatin1(w.name), false).close();
            QSqlDatabase::removeDatabase(QString::fromLatin1(w.name));
        }
    }

    void init() { useDialect(); }

    void openReadEof()
    {
        QFETCH_GLOBAL(QString, connection);
        querycases::openReadEof(connection);
    }
    void execLines()
    {
        QFETCH_GLOBAL(QString, connection);
        querycases::execLines(connection);
    }
    void failures()
    {
        QFETCH_GLOBAL(QString, connection);
        querycases::failures(connection, QStringLiteral("mart"));
    }
    void translatedPrefix()
    {
        QFETCH_GLOBAL(QString, connection);
        // On MariaDB the schema prefix is the database's name.
        querycases::translatedPrefix(connection, DatabaseType::MYSQL, env("KV_MARIADB_DATABASE"));
    }
    void tildeValuesStored()
    {
        QFETCH_GLOBAL(QString, connection);
        querycases::tildeValuesStored(connection, DatabaseType::MYSQL, env("KV_MARIADB_DATABASE"));
    }
    void fieldKinds()
    {
        QFETCH_GLOBAL(QString, connection);
        querycases::fieldKinds(connection);
    }
    void searchConditions()
    {
        QFETCH_GLOBAL(QString, connection);
        querycases::searchConditions(connection);
    }
    void modelAndSignals()
    {
        QFETCH_GLOBAL(QString, connection);
        querycases::modelAndSignals(connection);
    }

    // What depends on the client: 4-byte characters (utf8mb4), NULL, numbers as text, the rows
    // an UPDATE counts (the driver connection's OPTION=3 counts matched rows, the data source
    // changed rows, through either client), and a statement while a forward-only result is open
    // (stopped: one result per connection).
    void clientBehaviour()
    {
        QFETCH_GLOBAL(QString, connection);
        const Way& w = way(connection);
        ScriptedMessages messages;
        Query exec(QStringLiteral("qryExec"), nullptr, connection);
        querycases::execOrFail(exec, {QStringLiteral("DELETE FROM ~MARTBILD")});
        querycases::execOrFail(
            exec,
            {QStringLiteral("INSERT INTO ~MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME, TEXT, BILDKENNZ) "
                            "VALUES ('Ä1', 1, 'Größe 😀.pdf', NULL, '', 1), ('Ä1', 2, 'b', '/x/', '', 0), "
                            "('Ä1', 3, 'c', '/x/', '', 0)")});
        Query q(QStringLiteral("qry1"), nullptr, connection);
        q.setForwardOnly(true);
        OpenSql(q, {QStringLiteral("SELECT ARTNR, LFDNR, DATEINAME, PFADNAME, BILDKENNZ FROM ~MARTBILD "
                                   "ORDER BY LFDNR")});
        QCOMPARE(q.text(QStringLiteral("ARTNR")), QStringLiteral("Ä1"));
        QCOMPARE(q.text(QStringLiteral("DATEINAME")), QStringLiteral("Größe 😀.pdf"));
        QVERIFY(q.isNull(QStringLiteral("PFADNAME")));
        QCOMPARE(q.text(QStringLiteral("LFDNR")), QStringLiteral("1"));
        QCOMPARE(q.text(QStringLiteral("BILDKENNZ")), QStringLiteral("1"));
        // Another statement on the same connection while the rows are being read: these clients
        // would take it, SQL Server would not, and the check of one result per connection
        // (db/oneresult.h, on in the tests) stops it before it is sent.
        QVERIFY_THROWS_EXCEPTION(
            AbortSignal,
            ExecSql(exec, {QStringLiteral("UPDATE ~MARTBILD SET PFADNAME = '/x/' WHERE LFDNR = 2")}));
        QVERIFY2(messages.lastText().contains(QStringLiteral("\"qry1\"")), qPrintable(messages.lastText()));
        messages.clear();
        q.next();
        QCOMPARE(q.text(QStringLiteral("LFDNR")), QStringLiteral("2"));
        QCOMPARE(q.text(QStringLiteral("PFADNAME")), QStringLiteral("/x/"));
        q.next();
        QCOMPARE(q.text(QStringLiteral("LFDNR")), QStringLiteral("3"));
        q.next();
        QVERIFY(q.eof());
        CloseQuery(q);
        // Read to its end: the statements go through.
        ExecSql(exec, {QStringLiteral("UPDATE ~MARTBILD SET PFADNAME = '/x/' WHERE LFDNR = 2")});
        QCOMPARE(exec.rowsAffected(), w.variant == 1 ? 1 : 0);
        ExecSql(exec, {QStringLiteral("UPDATE ~MARTBILD SET PFADNAME = '/y/' WHERE LFDNR >= 2")});
        QCOMPARE(exec.rowsAffected(), 2);
        QVERIFY(messages.shown.isEmpty());
    }

    // The driver connection works but KORVAN.INI cannot take the remembered variant: the user is
    // told once, in German, and the connection stands.
    void variantNotWrittenIsReported()
    {
        QFETCH_GLOBAL(QString, connection);
        const Way& w = way(connection);
        if (w.variant != 1)
            QSKIP("only the driver connection writes the variant");
        if (w.odbcDriverKey)
            QSKIP("a folder in place of KORVAN.INI cannot name the ODBC driver");
        ScriptedMessages messages;
        Config c = wayConfig(w);
        c.iniFilePath = dir.filePath(QStringLiteral("ORDNER.INI"));
        QVERIFY(QDir().mkpath(c.iniFilePath)); // a folder where the file should be
        const QString name = QStringLiteral("variant-unwritten");
        ResetMySqlVariant();
        QVERIFY(ConnectDatabase(c, name));
        QCOMPARE(MySqlVariant(), 1);
        QCOMPARE(messages.texts(),
                 QStringList{QStringLiteral("Die Einstellungen konnten nicht in die Datei ") +
                             QDir::toNativeSeparators(c.iniFilePath) +
                             QStringLiteral(
                                 " geschrieben werden.\nBitte prüfen Sie, ob die Datei beschreibbar ist.")});
        QVERIFY(QSqlDatabase::database(name, false).isOpen());
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }

    // A password with ";", "{", "=" and blanks reaches the server whole, through every way. A
    // password cut at the ";" does not get in, and the server's refusal is shown.
    void passwordWithSemicolon()
    {
        QFETCH_GLOBAL(QString, connection);
        const Way& w = way(connection);
        Config c = wayConfig(w);
        c.databaseUser = QStringLiteral("kvsemi");
        const QString name = QStringLiteral("semi-") + connection;
        for (const QString& pw : {kPassword, QStringLiteral("ge")}) {
            ScriptedMessages messages;
            c.databasePassword = pw;
            ResetMySqlVariant();
            const bool ok = ConnectDatabase(c, name);
            QVERIFY2(ok == (pw == kPassword), qPrintable(messages.texts().join(u'|')));
            if (ok) {
                QCOMPARE(MySqlVariant(), w.variant);
                QCOMPARE(QSqlDatabase::database(name, false).driverName(), QString::fromLatin1(w.qtDriver));
                QCOMPARE(scalar(name, QStringLiteral("SELECT CURRENT_USER()")).section(u'@', 0, 0),
                         QStringLiteral("kvsemi"));
            } else {
                QCOMPARE(messages.shown.size(), 2);
                QVERIFY2(messages.shown[0].text.contains(QStringLiteral("Access denied")),
                         qPrintable(messages.shown[0].text));
            }
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
};

QTEST_MAIN(TestQueriesMariaDb)
#include "tst_queries_mariadb.moc"

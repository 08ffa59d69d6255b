// SPDX-License-Identifier: GPL-3.0-or-later
// A moved folder on the MariaDB test server, which compares folders without regard to letter case
// and counts only rows whose values changed: the preview, apply and undo, rows changed meanwhile,
// column lengths and the command line through KORVAN.INI.
#include "app/connection.h"
#include "db/dialect.h"
#include "db/schema.h"
#include "linkintegrity.h"
#include "mariadbtest.h"
#include "movefoldercases.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Name of the Qt SQL connection opened once in initTestCase and passed to every LinkIntegrityEnv
// and to dropTables, so schema setup, the tests and teardown all act on the same MariaDB session.
const QString kConnection = QStringLiteral("movefolder-mariadb");
}

// Qt Test calls initTestCase once, then init, one test slot and cleanup for each test, then
// cleanupTestCase: the schema is created once per run, and each test gets a new environment on it.
class TestMoveFolderMariaDb : public QObject
{
    Q_OBJECT
    QTemporaryDir iniDir_;
    // Created in init and destroyed in cleanup. Held by pointer so cleanupTestCase can release it
    // before the connection is closed and removed.
    std::unique_ptr<LinkIntegrityEnv> env_;

    // Statement errors are not checked, and IF EXISTS lets this run whether or not the tables are
    // there, both before creating them and at the end.
    static void dropTables()
    {
        QSqlQuery q(QSqlDatabase::database(kConnection));
        for (const QString& t : schemaTables(DatabaseType::MYSQL))
            q.exec(QStringLiteral("DROP TABLE IF EXISTS ") + t);
    }

private slots:
    void initTestCase()
    {
        KV_REQUIRE_MARIADB_TEST_SERVER();
        {
            // Scoped to the connect call: the texts it collected are joined with '|' as the
            // failure message if ConnectDatabase fails.
            ScriptedMessages messages;
            ResetMySqlVariant();
            QVERIFY2(ConnectDatabase(MariaDbTestConfig(iniDir_.filePath(QStringLiteral("KORVAN.INI"))),
                                     kConnection),
                     qPrintable(messages.texts().join(u'|')));
        }
        db::setDialect(DatabaseType::MYSQL, QString());
        // Tables left by an earlier run are dropped first, so the CREATE statements that follow do
        // not meet existing tables.
        dropTables();
        QSqlQuery q(QSqlDatabase::database(kConnection));
        for (const QString& s : schemaStatements(DatabaseType::MYSQL))
            QVERIFY2(q.exec(s), qPrintable(q.lastError().text() + QStringLiteral(": ") + s));
    }
    void cleanupTestCase()
    {
        // Released first, so no object of the test environment still uses the connection when it
        // is closed and removed.
        env_.reset();
        dropTables();
        // The false argument fetches the connection without opening it again.
        QSqlDatabase::database(kConnection, false).close();
        QSqlDatabase::removeDatabase(kConnection);
    }
    void init()
    {
        db::setDialect(DatabaseType::MYSQL, QString());
        env_ = std::make_unique<LinkIntegrityEnv>(kConnection, true);
        env_->resetTables();
    }
    void cleanup() { env_.reset(); }

    void previewApplyUndo() { RunMoveFolderPreviewApplyUndo(*env_); }
    void changedMeanwhile() { RunMoveFolderChangedMeanwhile(*env_); }
    void lengths() { RunMoveFolderLengths(*env_); }
    void commandLine()
    {
        auto env = [](const char* name) { return MariaDbTestSetting(name); };
        QFile ini(iniDir_.filePath(QStringLiteral("KORVAN.INI")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Each setting is read from the test server's configuration. Lines end in CRLF, and host
        // and port share one value, joined by a colon.
        ini.write(
            QStringLiteral(
                "[Options]\r\nDatabaseDriverName=MYSQL\r\nDatabase=%1\r\nUseSQLUser=1\r\n"
                "DatabaseServerName=%2:%3\r\nDatabaseName=%4\r\nDatabaseUser=%5\r\nDatabasePW=%6\r\n")
                .arg(env("DSN"), env("HOST"), env("PORT"), env("DATABASE"), env("USER"), env("PASSWORD"))
                .toUtf8());
        // Closed so the written settings are on disk before the command reads them.
        ini.close();
        ScriptedMessages messages;
        ResetMySqlVariant();
        // The /K: argument is built from the folder where KORVAN.INI has just been written, so the
        // command connects with the settings from that file.
        RunMoveFolderCommand(*env_, QStringLiteral("/K:") + iniDir_.path() + QStringLiteral("/KORVAN"),
                             iniDir_.path());
    }
};

QTEST_MAIN(TestMoveFolderMariaDb)
#include "tst_movefolder_mariadb.moc"

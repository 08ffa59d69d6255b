// SPDX-License-Identifier: GPL-3.0-or-later
// Suggested files for missing links on the MariaDB test server, which compares text without regard
// to letter case and trailing blanks: the listed links, the relink of exactly one row, rows changed
// meanwhile, the path mapping.
#include "app/connection.h"
#include "db/dialect.h"
#include "db/schema.h"
#include "linkintegrity.h"
#include "mariadbtest.h"
#include "tst_suggest_cases.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Every lookup, close and removeDatabase in this class goes through this connection name, so the
// tables dropped and created here all live on that one connection.
const QString kConnection = QStringLiteral("suggest-mariadb");
}

class TestSuggestMariaDb : public QObject
{
    Q_OBJECT
    QTemporaryDir iniDir_;
    // A new environment is made in init for each test function and released in cleanup, so no test
    // sees the state of an earlier one.
    std::unique_ptr<LinkIntegrityEnv> env_;

    // Each statement's result is ignored and IF EXISTS is used, so this runs on a server that has
    // none, some or all of the tables.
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
            // The texts collected while connecting become the failure message, joined with "|".
            ScriptedMessages messages;
            ResetMySqlVariant();
            QVERIFY2(ConnectDatabase(MariaDbTestConfig(iniDir_.filePath(QStringLiteral("KORVAN.INI"))),
                                     kConnection),
                     qPrintable(messages.texts().join(u'|')));
        }
        db::setDialect(DatabaseType::MYSQL, QString());
        // Dropping first means the CREATE statements never meet tables left over from an earlier
        // run.
        dropTables();
        QSqlQuery q(QSqlDatabase::database(kConnection));
        for (const QString& s : schemaStatements(DatabaseType::MYSQL))
            QVERIFY2(q.exec(s), qPrintable(q.lastError().text() + QStringLiteral(": ") + s));
    }
    void cleanupTestCase()
    {
        // The environment is released before its tables are dropped and its connection is closed.
        env_.reset();
        dropTables();
        // The false argument keeps Qt from opening the connection again only to close it.
        QSqlDatabase::database(kConnection, false).close();
        QSqlDatabase::removeDatabase(kConnection);
    }
    void init()
    {
        // The dialect is set before each test, so every test starts on MySQL.
        db::setDialect(DatabaseType::MYSQL, QString());
        env_ = std::make_unique<LinkIntegrityEnv>(kConnection, true);
        env_->resetTables();
    }
    void cleanup() { env_.reset(); }

    // The cases themselves are shared; this class only supplies the MariaDB environment.
    void listAndRelink() { suggestcases::RunSuggestListAndRelink(*env_); }
    void changedMeanwhile() { suggestcases::RunSuggestChangedMeanwhile(*env_); }
    void throughPathMapping() { suggestcases::RunSuggestThroughPathMapping(*env_); }
};

QTEST_MAIN(TestSuggestMariaDb)
#include "tst_suggest_mariadb.moc"

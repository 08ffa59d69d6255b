// SPDX-License-Identifier: GPL-3.0-or-later
// The invalid-link report over links stored by Windows workplaces, on the MariaDB test server,
// connected as the program connects (KORVAN.INI and the ODBC data source).
#include "db/schema.h"
#include "mariadbtest.h"
#include "sharescancases.h"

#include <QDir>
#include <QTemporaryDir>

// Runs the shared report checks against MariaDB: tables are recreated over a "setup" connection,
// and the report then connects on its own through the KORVAN.INI written into a temporary folder.
class TestShareScanMariaDb : public QObject
{
    Q_OBJECT

    QString scalar(const QString& sql)
    {
        // Returns an empty string when the query fails or yields no row, so a failed lookup shows
        // up as a mismatch in the shared checks.
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("setup")));
        return q.exec(sql) && q.next() ? q.value(0).toString() : QString();
    }

private slots:
    void report()
    {
        KV_REQUIRE_MARIADB_TEST_SERVER();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString base = dir.path() + u'/';
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("setup"));
            db.setHostName(MariaDbTestSetting("HOST"));
            db.setPort(MariaDbTestSetting("PORT").toInt());
            db.setDatabaseName(MariaDbTestSetting("DATABASE"));
            db.setUserName(MariaDbTestSetting("USER"));
            db.setPassword(MariaDbTestSetting("PASSWORD"));
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            // Every schema table is dropped before the statements recreate it, so each run starts
            // from empty tables on the shared server.
            for (const QString& t : schemaTables(DatabaseType::MYSQL))
                QVERIFY(q.exec(QStringLiteral("DROP TABLE IF EXISTS ") + t));
            for (const QString& s : schemaStatements(DatabaseType::MYSQL))
                QVERIFY2(q.exec(s), qPrintable(q.lastError().text()));
            QVERIFY(sharescan::makeShares(base));
            // Lower-case table names, as the MariaDB schema creates them.
            QVERIFY(sharescan::fillLinks(db, base, QStringLiteral("martbild"), QStringLiteral("dokument"),
                                         QStringLiteral("eingangsrech")));
        }
        QFile ini(base + QStringLiteral("KORVAN.INI"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The ODBC data source goes into Database, host and port are joined as host:port in
        // DatabaseServerName, and UseSQLUser=1 makes DatabaseUser and DatabasePW the login.
        ini.write(QStringLiteral(
                      "[Options]\r\nDatabaseDriverName=MYSQL\r\nDatabase=%1\r\nUseSQLUser=1\r\n"
                      "DatabaseServerName=%2:%3\r\nDatabaseName=%4\r\nDatabaseUser=%5\r\nDatabasePW=%6\r\n")
                      .arg(MariaDbTestSetting("DSN"), MariaDbTestSetting("HOST"), MariaDbTestSetting("PORT"),
                           MariaDbTestSetting("DATABASE"), MariaDbTestSetting("USER"),
                           MariaDbTestSetting("PASSWORD"))
                      .toUtf8());
        ini.close();
        sharescan::checkReport(
            QStringLiteral("/K:") + base + QStringLiteral("KORVAN"), base,
            [this](const QString& sql) { return scalar(sql); }, QStringLiteral("martbild"));
        sharescan::checkFailingShare(QStringLiteral("/K:") + base + QStringLiteral("KORVAN"), base);
        // Removed only after both checks, because the scalar lambda reads through this connection.
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    }
};

QTEST_GUILESS_MAIN(TestShareScanMariaDb)
#include "tst_sharescan_mariadb.moc"

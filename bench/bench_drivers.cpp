// SPDX-License-Identifier: GPL-3.0-or-later
// The article-link statement of the invalid-link report fetched forward only, every column as
// text, through each way to a MariaDB server: QODBC through the data source, QODBC with a driver
// string (also with the driver's options for a forward-only read: FORWARDONLY, and OPTION bit
// 1048576 "do not cache"), the native QMYSQL driver, the program itself (connected by
// ConnectDatabase as a user configures it, by data source and by driver connection, and read
// through its Query), and the mariadb command-line client as the floor. Each is timed three
// times, alternating; the best time counts.
//
//   bench_drivers        (the server of the KV_MARIADB_* variables, its ODBC data source
//                         KV_MARIADB_DSN and the ODBC driver named by KV_MARIADB_ODBC_DRIVER,
//                         default "MariaDB Unicode"; make the data with gen_bigdb --mariadb)
#include "cli/reportcli.h"
#include "db/dialect.h"
#include "db/query.h"
#include "session/connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QString env(const char* name, const QString& fallback = QString())
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

QString statement()
{
    const QString p = env("KV_MARIADB_DATABASE") + u'.';
    return QStringLiteral("select MARTBILD.ARTNR,MARTBILD.LFDNR,MARTBILD.LFDNR,MARTBILD.DATEINAME,"
                          "MARTBILD.PFADNAME,MARTBILD.TEXT, MARTBILD.BILDKENNZ, MART.TYP,MART.BEZEICHNUNG "
                          "FROM %1martbild MARTBILD left outer join %1mart MART on MART.ARTNR=MARTBILD.ARTNR "
                          "ORDER BY MARTBILD.ARTNR,MARTBILD.DATEINAME")
        .arg(p);
}

// Opens the connection, runs the statement forward only and reads every value as text.
double fetchMs(const QString& driver, const std::function<void(QSqlDatabase&)>& setUp, qint64* rows)
{
    double result = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, QStringLiteral("bench"));
        setUp(db);
        if (!db.open()) {
            std::fprintf(stderr, "open: %s\n", qPrintable(db.lastError().text()));
        } else {
            QElapsedTimer t;
            t.start();
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(statement())) {
                std::fprintf(stderr, "exec: %s\n", qPrintable(q.lastError().text()));
            } else {
                const int columns = q.record().count();
                *rows = 0;
                while (q.next()) {
                    for (int c = 0; c < columns; ++c)
                        q.value(c).toString();
                    ++*rows;
                }
                if (q.lastError().isValid())
                    std::fprintf(stderr, "fetch: %s\n", qPrintable(q.lastError().text()));
                else
                    result = double(t.nsecsElapsed()) / 1e6;
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return result;
}

double clientMs()
{
    QProcess client;
    client.setStandardOutputFile(QProcess::nullDevice());
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("MYSQL_PWD"), env("KV_MARIADB_PASSWORD"));
    client.setProcessEnvironment(e);
    QElapsedTimer t;
    t.start();
    client.start(QStringLiteral("mariadb"),
                 {QStringLiteral("--batch"), QStringLiteral("--skip-column-names"), QStringLiteral("-h"),
                  env("KV_MARIADB_HOST"), QStringLiteral("-P"), env("KV_MARIADB_PORT"), QStringLiteral("-u"),
                  env("KV_MARIADB_USER"), QStringLiteral("-e"), statement()});
    client.waitForFinished(-1);
    return client.exitCode() == 0 ? double(t.nsecsElapsed()) / 1e6 : -1;
}

// The program: ConnectDatabase with the configuration a user writes (the data source, or one
// that does not exist so that the driver connection with server and port follows), then the
// statement through its Query, forward only, every value as text. *client: the Qt driver the
// program chose.
double programMs(bool dataSource, QString* client, qint64* rows)
{
    const QString name = QStringLiteral("bench-program");
    Config c;
    c.databaseType = DatabaseType::MYSQL;
    c.iniFilePath = QDir::temp().filePath(QStringLiteral("bench_drivers_KORVAN.INI"));
    QFile::remove(c.iniFilePath);
    c.useSqlUser = true;
    c.databaseAlias = dataSource ? env("KV_MARIADB_DSN") : QStringLiteral("NOSUCHDSN");
    c.databaseServerName = env("KV_MARIADB_HOST") + u':' + env("KV_MARIADB_PORT");
    c.databaseName = env("KV_MARIADB_DATABASE");
    c.databaseUser = env("KV_MARIADB_USER");
    c.databasePassword = env("KV_MARIADB_PASSWORD");
    ConsoleMessages console;
    const MessagesScope scope(&console);
    ResetMySqlVariant();
    double result = -1;
    if (ConnectDatabase(c, name)) {
        *client = QSqlDatabase::database(name).driverName();
        db::setDialect(DatabaseType::MYSQL, QString());
        QElapsedTimer t;
        t.start();
        try {
            Query q(QStringLiteral("qry1"), nullptr, name);
            q.setForwardOnly(true);
            q.setSql({statement()});
            q.open();
            const int columns = q.record().count();
            *rows = 0;
            for (; !q.eof(); q.next()) {
                for (int col = 0; col < columns; ++col)
                    q.value(col).toString();
                ++*rows;
            }
            result = double(t.nsecsElapsed()) / 1e6;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "program: %s\n", e.what());
        }
        QSqlDatabase::database(name, false).close();
    }
    QSqlDatabase::removeDatabase(name);
    QFile::remove(c.iniFilePath);
    return result;
}

QString driverString(const QString& options)
{
    return QStringLiteral("DRIVER={%1};SERVER=%2;PORT=%3;DATABASE=%4;UID=%5;PWD={%6};CHARSET=utf8mb4;%7")
        .arg(env("KV_MARIADB_ODBC_DRIVER", QStringLiteral("MariaDB Unicode")), env("KV_MARIADB_HOST"),
             env("KV_MARIADB_PORT"), env("KV_MARIADB_DATABASE"), env("KV_MARIADB_USER"),
             env("KV_MARIADB_PASSWORD"), options);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1) {
        std::fprintf(stderr,
                     "usage: bench_drivers   (no arguments: the server of the KV_MARIADB_* variables)\n");
        return 2;
    }
    struct Way
    {
        QByteArray name;
        std::function<double(qint64*)> run;
        double best = -1;
        qint64 rows = 0;
    };
    QString dsnClient, driverClient;
    auto odbc = [](const QString& connect, const QString& qtOptions) {
        return [connect, qtOptions](qint64* rows) {
            return fetchMs(
                QStringLiteral("QODBC"),
                [&](QSqlDatabase& db) {
                    db.setDatabaseName(connect);
                    db.setUserName(env("KV_MARIADB_USER"));
                    db.setPassword(env("KV_MARIADB_PASSWORD"));
                    db.setConnectOptions(qtOptions);
                },
                rows);
        };
    };
    std::vector<Way> ways = {
        {"mariadb client (floor)", [](qint64*) { return clientMs(); }},
        {"QODBC, data source", odbc(env("KV_MARIADB_DSN"), QString())},
        {"QODBC, driver string", odbc(driverString(QString()), QString())},
        {"QODBC, driver string, OPTION=1048576;FORWARDONLY=1",
         odbc(driverString(QStringLiteral("OPTION=1048576;FORWARDONLY=1;")), QString())},
        {"QODBC, data source, SQL_ATTR_ODBC_VERSION=3.0 (Qt option)",
         odbc(env("KV_MARIADB_DSN"), QStringLiteral("SQL_ATTR_ODBC_VERSION=SQL_OV_ODBC3"))},
        {"QMYSQL",
         [](qint64* rows) {
             return fetchMs(
                 QStringLiteral("QMYSQL"),
                 [](QSqlDatabase& db) {
                     db.setHostName(env("KV_MARIADB_HOST"));
                     db.setPort(env("KV_MARIADB_PORT").toInt());
                     db.setDatabaseName(env("KV_MARIADB_DATABASE"));
                     db.setUserName(env("KV_MARIADB_USER"));
                     db.setPassword(env("KV_MARIADB_PASSWORD"));
                 },
                 rows);
         }},
        {"program, data source", [&](qint64* rows) { return programMs(true, &dsnClient, rows); }},
        {"program, driver connection", [&](qint64* rows) { return programMs(false, &driverClient, rows); }},
    };
    for (int round = 0; round < 3; ++round)
        for (Way& w : ways) {
            const double ms = w.run(&w.rows);
            if (ms >= 0 && (w.best < 0 || ms < w.best))
                w.best = ms;
        }
    ways[ways.size() - 2].name += " (" + dsnClient.toUtf8() + ')';
    ways.back().name += " (" + driverClient.toUtf8() + ')';
    const double floor = ways.front().best;
    std::printf("article-link statement, forward only, every column as text (best of 3):\n");
    for (const Way& w : ways)
        std::printf("  %-58s %8.0f ms  %6lld rows  ratio to the client %5.2f\n", w.name.constData(), w.best,
                    static_cast<long long>(w.rows), floor > 0 && w.best > 0 ? w.best / floor : 0.0);
    return 0;
}

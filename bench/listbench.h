// SPDX-License-Identifier: GPL-3.0-or-later
// What bench_articles and bench_contacts share: the database to run on (a SQLite file made by
// gen_bigdb --sqlite, or the MariaDB server that the KV_MARIADB_* variables name, filled by
// gen_bigdb --mariadb), figures with median / p90 / max, and the floors the figures are held
// against: the same statement through the database's own client (the sqlite3 shell, the mariadb
// command-line client) and a bare QSqlQuery loop on the program's connection.
#pragma once

#include "db/dialect.h"
#include "db/sqlitesupport.h"
#include "session/config.h"
#include "session/connection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace listbench {

struct Stats
{
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    void addNs(qint64 ns) { ms.push_back(double(ns) / 1e6); }
    bool empty() const { return ms.empty(); }
    double quantile(double q) const
    {
        if (ms.empty())
            return 0;
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        const size_t i = std::min(s.size() - 1, size_t(q * double(s.size() - 1) + 0.5));
        return s[i];
    }
    double median() const { return quantile(0.5); }
    double p90() const { return quantile(0.9); }
    double max() const { return quantile(1.0); }
    // target > 0: whether the p90 meets it.
    void print(const char* what, double target = 0) const
    {
        std::printf("%-52s n=%4zu  median %8.2f  p90 %8.2f  max %8.2f ms", what, ms.size(), median(), p90(),
                    max());
        if (target > 0)
            std::printf("   p90 < %.0f ms: %s", target, p90() < target ? "met" : "NOT MET");
        std::printf("\n");
    }
    // This figure against its floor, quantile by quantile ("-" where the floor reads 0 ms: the
    // mariadb client gives its times in whole milliseconds).
    void printRatio(const char* what, const Stats& floor) const
    {
        auto r = [&](double q) {
            char buf[32];
            if (floor.quantile(q) > 0)
                std::snprintf(buf, sizeof buf, "%8.2f", quantile(q) / floor.quantile(q));
            else
                std::snprintf(buf, sizeof buf, "%8s", "-");
            return std::string(buf);
        };
        std::printf("%-52s          median %s  p90 %s  max %s x\n", what, r(0.5).c_str(), r(0.9).c_str(),
                    r(1.0).c_str());
    }
};

// Where the benchmark runs.
struct Target
{
    bool mariadb = false;
    QString way;        // MariaDB: "odbc" (the program's connection, by data source) or "qmysql"
    QString sqliteFile; // SQLite
    QString database = QStringLiteral("kvbig");
    QString describe;
};

inline QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

inline QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromUtf8(f.readAll().trimmed());
}

inline QString cpuModel()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("model name"))
                return QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
    return QStringLiteral("unknown");
}

// Opens the default connection for the target and sets the dialect as the program does. For
// "odbc" the connection is made by the program's own ConnectDatabase through the data source
// KVBIG (add it to $ODBCINI next to the test server's KVTEST, with DATABASE=kvbig).
inline bool openTarget(Target& t, const QString& iniDir)
{
    if (!t.mariadb) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(t.sqliteFile);
        if (!db.open()) {
            std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(t.sqliteFile),
                         qPrintable(db.lastError().text()));
            return false;
        }
        db::installSqliteFunctions(db);
        db::setDialect(DatabaseType::SQLITE, QString());
        t.describe = QStringLiteral("SQLite %1 (%2 MB)")
                         .arg(t.sqliteFile)
                         .arg(QFileInfo(t.sqliteFile).size() / 1e6, 0, 'f', 0);
        return true;
    }
    if (t.way == u"qmysql") {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"));
        db.setHostName(env("KV_MARIADB_HOST"));
        db.setPort(env("KV_MARIADB_PORT").toInt());
        db.setUserName(env("KV_MARIADB_USER"));
        db.setPassword(env("KV_MARIADB_PASSWORD"));
        db.setDatabaseName(t.database);
        if (!db.open()) {
            std::fprintf(stderr, "QMYSQL: %s\n", qPrintable(db.lastError().text()));
            return false;
        }
        t.describe = QStringLiteral("MariaDB %1:%2/%3 through QMYSQL (native client library)")
                         .arg(env("KV_MARIADB_HOST"), env("KV_MARIADB_PORT"), t.database);
    } else {
        Config c;
        c.databaseType = DatabaseType::MYSQL;
        c.iniFilePath = QDir(iniDir).filePath(QStringLiteral("KORVAN.INI"));
        c.useSqlUser = true;
        c.databaseAlias = env("KV_BIG_DSN").isEmpty() ? QStringLiteral("KVBIG") : env("KV_BIG_DSN");
        c.databaseServerName = env("KV_MARIADB_HOST") + u':' + env("KV_MARIADB_PORT");
        c.databaseName = t.database;
        c.databaseUser = env("KV_MARIADB_USER");
        c.databasePassword = env("KV_MARIADB_PASSWORD");
        if (!ConnectDatabase(c)) {
            std::fprintf(stderr, "the program's connection (data source %s) failed\n",
                         qPrintable(c.databaseAlias));
            return false;
        }
        t.describe = QStringLiteral(
                         "MariaDB %1:%2/%3 through the program's connection (%4, data source %5, variant %6)")
                         .arg(env("KV_MARIADB_HOST"), env("KV_MARIADB_PORT"), t.database,
                              QSqlDatabase::database().driverName(), c.databaseAlias)
                         .arg(MySqlVariant());
    }
    db::setDialect(DatabaseType::MYSQL, QString());
    return true;
}

// Parses "--mariadb odbc|qmysql [--database DB]" or a SQLite file; the rest goes to rest.
inline bool parseTarget(const QStringList& args, Target& t, QStringList& rest)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--mariadb" && i + 1 < args.size()) {
            t.mariadb = true;
            t.way = args[++i];
        } else if (a == u"--database" && i + 1 < args.size()) {
            t.database = args[++i];
        } else if (!t.mariadb && t.sqliteFile.isEmpty() && !a.startsWith(u"--") && QFileInfo::exists(a)) {
            t.sqliteFile = a;
        } else {
            rest << a;
        }
    }
    if (t.mariadb)
        return t.way == u"odbc" || t.way == u"qmysql";
    return !t.sqliteFile.isEmpty();
}

// The floor of a statement on the program's connection: a bare forward-only QSqlQuery runs it and
// reads up to maxRows rows, every column as text. In ms; -1 when it fails.
inline double bareFetchMs(const QString& statement, int maxRows)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q;
    q.setForwardOnly(true);
    if (!q.exec(statement))
        return -1;
    const int columns = q.record().count();
    for (int row = 0; row < maxRows && q.next(); ++row)
        for (int c = 0; c < columns; ++c)
            q.value(c).toString();
    return double(t.nsecsElapsed()) / 1e6;
}

// The floor through the database's own client: the statements run one after the other in one
// client process (the sqlite3 shell with .timer on, the mariadb client with -vvv); each
// statement's time as the client reports it (execution and receiving the rows), in ms. Empty when
// the client is missing or fails.
inline std::vector<double> clientMs(const Target& t, const QStringList& statements)
{
    std::vector<double> result;
    QProcess p;
    QString input;
    if (t.mariadb) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("MYSQL_PWD"), env("KV_MARIADB_PASSWORD"));
        p.setProcessEnvironment(e);
        p.start(QStringLiteral("mariadb"),
                {QStringLiteral("--no-defaults"), QStringLiteral("-vvv"), QStringLiteral("--batch"),
                 QStringLiteral("-h"), env("KV_MARIADB_HOST"), QStringLiteral("-P"), env("KV_MARIADB_PORT"),
                 QStringLiteral("-u"), env("KV_MARIADB_USER"), t.database});
    } else {
        input = QStringLiteral(".timer on\n");
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), t.sqliteFile});
    }
    // The sqlite3 shell lacks the program's KV_UPPER_LIKE(C, 'p'); it gets "UPPER(C) LIKE 'p'" with
    // its own UPPER() (A to Z only) in its place.
    const QRegularExpression upperLike(QStringLiteral("KV_UPPER_LIKE\\((\\w+), ('(?:[^']|'')*')\\)"));
    for (QString s : statements) {
        if (!t.mariadb)
            s.replace(upperLike, QStringLiteral("UPPER(\\1) LIKE \\2"));
        input += s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed() + QStringLiteral(";\n");
    }
    if (!p.waitForStarted(5000))
        return result;
    p.write(input.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(600000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // mariadb: "N rows in set (0.012 sec)" or "Empty set (0.001 sec)"; sqlite3: "Run Time: real 0.012 ...".
    const QRegularExpression re(t.mariadb ? QStringLiteral("(?:rows? in set|Empty set) \\(([0-9.]+) sec\\)")
                                          : QStringLiteral("Run Time: real ([0-9.]+)"));
    auto it = re.globalMatch(out);
    while (it.hasNext())
        result.push_back(it.next().captured(1).toDouble() * 1000.0);
    if (result.size() != size_t(statements.size())) {
        std::fprintf(stderr, "client floor: %zu times for %lld statements; %s\n", result.size(),
                     qlonglong(statements.size()), p.readAllStandardError().constData());
        result.clear();
    }
    return result;
}

inline void printHeader(const Target& t)
{
    std::printf("machine: %d logical CPUs, %s; load average %s\n", QThread::idealThreadCount(),
                qPrintable(cpuModel()), qPrintable(loadAverage()));
    std::printf("database: %s; Qt %s\n", qPrintable(t.describe), qVersion());
}

} // namespace listbench

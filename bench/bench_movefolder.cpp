// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of a moved folder: N links under "K:\Zeichnungen\" (article links and, a tenth of them,
// contact documents) in folders of --per-folder links each, and decoys under "K:\Zeichnungen-alt\"
// that must stay. It times the preview (read and file tests), the change (apply: journal, synced,
// and the batched writes) and its undo, beside the floor: one set-based UPDATE per table
// ("SET PFADNAME = NEW || SUBSTR(...) WHERE PFADNAME LIKE 'OLD%'") on a copy of the same data on
// the same database. It prints each time and the ratio of the change to the floor.
//
//   bench_movefolder [--links N] [--per-folder M] [--mariadb]
//
// N defaults to 200000, M to 50 (M = 1: every link in a folder of its own, the worst case for the
// change's statements). --mariadb runs on the server the KV_MARIADB_* variables name
// (scripts/mariadb-test-server.sh env DIR PORT) instead of an SQLite file; its tables are created
// anew in that database.
#include "db/dialect.h"
#include "db/literals.h"
#include "db/schema.h"
#include "repair/movefolder.h"
#include "session/appcontext.h"
#include "session/config.h"
#include "session/connection.h"
#include "util/messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <sys/resource.h>

namespace {

// Shared streams for the whole run: figures go to out, while messages and failed statements go to
// err.
QTextStream out(stdout);
QTextStream err(stderr);

// Both prefixes end in a backslash. A pattern 'K:\Zeichnungen\%' therefore never matches the decoy
// folder "K:\Zeichnungen-alt\", whose character after "Zeichnungen" is a hyphen and not a
// backslash.
const QString kOld = QStringLiteral("K:\\Zeichnungen\\");
const QString kNew = QStringLiteral("K:\\Plaene\\");

// Messages sink for the benchmark. It prints each message to stderr and never waits on a dialog,
// so no timed call stops for a user.
class QuietMessages : public Messages
{
public:
    // Any question asked during the preview, the change or the undo gets Answer::No, never a
    // confirmation.
    Answer show(Kind, const QString& text, Buttons, const QString&) override
    {
        err << "message: " << text << Qt::endl;
        return Answer::No;
    }
    void playSound(Sound) override {}
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    int execDialog(QDialog&) override { return 0; }
    bool openUrl(const QUrl&) override { return false; }
    bool startDetached(const QString&, const QStringList&) override { return false; }
    void setCursor(Cursor) override {}
};

// CPU time of this process in milliseconds (the machine may be busy with other work: the wall
// clock then counts waiting as well).
double cpuMs()
{
    // User plus system time of this process. Example: user 1 s 250000 us and system 0 s 500000 us
    // give (1 + 0) * 1e3 + (250000 + 500000) / 1e3 = 1750 ms.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

// Runs one statement on the named connection. On failure it prints the driver's error with the
// first 300 characters of the statement and returns false, leaving it to the caller whether to
// stop.
bool exec(const QString& connection, const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(connection));
    if (q.exec(sql))
        return true;
    err << "statement failed: " << q.lastError().text() << "\n  " << sql.left(300) << Qt::endl;
    return false;
}

// On MariaDB the table names are used in lower case ("MARTBILD" becomes "martbild"); on SQLite
// they are used as written.
QString table(const char* name, bool mariadb)
{
    return mariadb ? QString::fromLatin1(name).toLower() : QString::fromLatin1(name);
}

// The schema and the links: articles A0000000.., documents with ids from 1, decoys after them.
bool fill(const QString& connection, bool mariadb, int links, int perFolder)
{
    // The MariaDB database outlives the run, so its tables are dropped before the schema is
    // created again; drop failures are ignored, but any failing schema statement ends the fill.
    const DatabaseType type = mariadb ? DatabaseType::MYSQL : DatabaseType::SQLITE;
    if (mariadb)
        for (const QString& t : schemaTables(type))
            exec(connection, QStringLiteral("DROP TABLE IF EXISTS ") + t);
    for (const QString& s : schemaStatements(type))
        if (!exec(connection, s))
            return false;
    QSqlDatabase db = QSqlDatabase::database(connection);
    // All inserts run in one transaction; the result of its commit is what fill returns.
    db.transaction();
    // The links split into documents and articles, so articles + documents = links; the decoys
    // come on top. With links = 200000: 20000 documents, 180000 articles and 10000 decoys.
    const int documents = links / 10;
    const int articles = links - documents;
    const int decoys = links / 20;
    // Link i lies in folder "Projekt NNNNNN\", where NNNNNN is i / perFolder padded to six digits.
    // Example: perFolder 50 and i = 123 give "Projekt 000002\". Decoys use the -alt prefix instead
    // of kOld.
    auto folderOf = [&](int i, bool decoy) {
        return (decoy ? QStringLiteral("K:\\Zeichnungen-alt\\") : kOld) +
               QStringLiteral("Projekt %1\\").arg(i / perFolder, 6, 10, QChar(u'0'));
    };
    // Rows are sent 500 at a time as one multi-row INSERT each.
    const int chunk = 500;
    for (int start = 0; start < articles + decoys; start += chunk) {
        QStringList values;
        // Indices below articles become links under kOld, and indices from articles up to articles
        // + decoys become decoys. ARTNR is "A" plus seven digits, LFDNR is always 1 and TEXT is
        // empty.
        for (int i = start; i < std::min(articles + decoys, start + chunk); ++i)
            values << QStringLiteral("(%1,1,%2,%3,'')")
                          .arg(SqlExact(QStringLiteral("A%1").arg(i, 7, 10, QChar(u'0'))),
                               SqlExact(QStringLiteral("zeichnung %1.pdf").arg(i)),
                               SqlExact(folderOf(i, i >= articles)));
        if (!exec(connection, QStringLiteral("INSERT INTO ") + table("MARTBILD", mariadb) +
                                  QStringLiteral(" (ARTNR,LFDNR,DATEINAME,PFADNAME,TEXT) VALUES ") +
                                  values.join(u',')))
            return false;
    }
    // Documents get ids from 1 and D_BEZUG_EINGERCHNR 0. Their folders come from the same folderOf
    // numbering as the articles, so document i shares a folder with article i.
    for (int start = 0; start < documents; start += chunk) {
        QStringList values;
        for (int i = start; i < std::min(documents, start + chunk); ++i)
            values << QStringLiteral("(%1,0,%2,%3)")
                          .arg(i + 1)
                          .arg(SqlExact(folderOf(i, false)), SqlExact(QStringLiteral("brief %1.pdf").arg(i)));
        // The single-argument arg fills %1 with the id, then the two-argument arg fills %2 (the
        // folder, for D_PFAD) and %3 (the file name, for D_DATEINAME), matching the column list.
        if (!exec(connection, QStringLiteral("INSERT INTO ") + table("DOKUMENT", mariadb) +
                                  QStringLiteral(" (ID,D_BEZUG_EINGERCHNR,D_PFAD,D_DATEINAME) VALUES ") +
                                  values.join(u',')))
            return false;
    }
    return db.commit();
}

// Adds the counts of both tables whose path matches the folder followed by '%', with '|' declared
// as LIKE's escape character. It returns -1 when the query yields no row, for instance when it
// fails.
qint64 countUnder(const QString& connection, bool mariadb, const QString& folder)
{
    QSqlQuery q(QSqlDatabase::database(connection));
    const QString pattern = SqlExact(folder + u'%');
    q.exec(QStringLiteral(
               "SELECT (SELECT COUNT(*) FROM %1 WHERE PFADNAME LIKE %3 ESCAPE '|') + (SELECT COUNT(*) "
               "FROM %2 WHERE D_PFAD LIKE %3 ESCAPE '|')")
               .arg(table("MARTBILD", mariadb), table("DOKUMENT", mariadb), pattern));
    return q.next() ? q.value(0).toLongLong() : -1;
}

// The floor: one UPDATE per table.
double floorMs(const QString& connection, bool mariadb, double* cpu)
{
    // n is the length of the old prefix, so SUBSTR from n + 1 (1-based) is what follows it.
    // Example: kOld has 15 characters, so "K:\Zeichnungen\Projekt 000002\" becomes "K:\Plaene\" +
    // "Projekt 000002\".
    const qsizetype n = kOld.size();
    auto expression = [&](const QString& column) {
        const QString rest = QStringLiteral("SUBSTR(%1, %2)").arg(column).arg(n + 1);
        // MariaDB concatenates with CONCAT, SQLite with the || operator.
        return mariadb ? QStringLiteral("CONCAT(%1, %2)").arg(SqlExact(kNew), rest)
                       : SqlExact(kNew) + QStringLiteral(" || ") + rest;
    };
    QElapsedTimer t;
    t.start();
    const double cpu0 = cpuMs();
    QSqlDatabase db = QSqlDatabase::database(connection);
    // Both UPDATEs run in one transaction. Because of &&, the second is skipped when the first
    // fails, and any failure makes the result -1.
    db.transaction();
    const bool ok =
        exec(connection, QStringLiteral("UPDATE %1 SET PFADNAME = %2 WHERE PFADNAME LIKE %3 ESCAPE '|'")
                             .arg(table("MARTBILD", mariadb), expression(QStringLiteral("PFADNAME")),
                                  SqlExact(kOld + u'%'))) &&
        exec(connection, QStringLiteral("UPDATE %1 SET D_PFAD = %2 WHERE D_PFAD LIKE %3 ESCAPE '|'")
                             .arg(table("DOKUMENT", mariadb), expression(QStringLiteral("D_PFAD")),
                                  SqlExact(kOld + u'%')));
    db.commit();
    *cpu = cpuMs() - cpu0;
    // Wall time in milliseconds with fractions; the CPU figure is written through *cpu in every
    // case.
    return ok ? t.nsecsElapsed() / 1e6 : -1;
}

// Builds a Config either from the KV_MARIADB_* variables or from the SQLite file name, and sets
// the matching SQL dialect before ConnectDatabase.
bool connect(const QString& connection, bool mariadb, const QString& sqliteFile)
{
    Config c;
    if (mariadb) {
        c.databaseType = DatabaseType::MYSQL;
        c.useSqlUser = true;
        c.databaseAlias = env("KV_MARIADB_DSN");
        c.databaseServerName = env("KV_MARIADB_HOST") + u':' + env("KV_MARIADB_PORT");
        c.databaseName = env("KV_MARIADB_DATABASE");
        c.databaseUser = env("KV_MARIADB_USER");
        c.databasePassword = env("KV_MARIADB_PASSWORD");
        db::setDialect(DatabaseType::MYSQL, QString());
    } else {
        c.databaseType = DatabaseType::SQLITE;
        c.databaseName = sqliteFile;
        db::setDialect(DatabaseType::SQLITE, QString());
    }
    if (!ConnectDatabase(c, connection)) {
        err << "no connection to the database" << Qt::endl;
        return false;
    }
    return true;
}

// The false argument fetches the connection without opening it. Removing the name afterwards lets
// connect register the same name again for the floor's file.
void disconnect(const QString& connection)
{
    QSqlDatabase::database(connection, false).close();
    QSqlDatabase::removeDatabase(connection);
}

int usage()
{
    err << "usage: bench_movefolder [--links N] [--per-folder M] [--mariadb]" << Qt::endl;
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int links = 200000;
    int perFolder = 50;
    bool mariadb = false;
    const QStringList args = app.arguments().mid(1);
    // Each option is checked right after it is read: a missing value, a non-number, or a count
    // below 1 for --links or --per-folder ends in the usage text with exit code 2.
    for (int i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == QStringLiteral("--links") && i + 1 < args.size())
            links = args[++i].toInt(&ok);
        else if (args[i] == QStringLiteral("--per-folder") && i + 1 < args.size())
            perFolder = args[++i].toInt(&ok);
        else if (args[i] == QStringLiteral("--mariadb"))
            mariadb = true;
        else
            return usage();
        if (!ok || links < 1 || perFolder < 1)
            return usage();
    }
    // --mariadb is only usable when KV_MARIADB_HOST is set; the other variables are taken as they
    // are.
    if (mariadb && env("KV_MARIADB_HOST").isEmpty()) {
        err << "--mariadb: the KV_MARIADB_* variables are not set (scripts/mariadb-test-server.sh env DIR "
               "PORT)"
            << Qt::endl;
        return 2;
    }
    QuietMessages messages;
    Messages::setInstance(&messages);
    // The temporary folder holds both SQLite files and the journal, and is removed when dir goes
    // out of scope at the end of main.
    QTemporaryDir dir;
    const QString connection = QStringLiteral("bench");
    const QString moveFile = dir.filePath(QStringLiteral("move.db"));
    const QString floorFile = dir.filePath(QStringLiteral("floor.db"));

    out << "moved folder: " << links << " links under " << kOld << " (" << perFolder << " per folder, "
        << links / 10 << " of them documents), " << links / 20 << " decoys under K:\\Zeichnungen-alt\\, on "
        << (mariadb ? QStringLiteral("MariaDB %1:%2").arg(env("KV_MARIADB_HOST"), env("KV_MARIADB_PORT"))
                    : QStringLiteral("SQLite"))
        << Qt::endl;

    // The change and its undo.
    if (!mariadb) {
        QFile created(moveFile);
        if (!created.open(QIODevice::WriteOnly))
            return 1;
    }
    if (!connect(connection, mariadb, moveFile) || !fill(connection, mariadb, links, perFolder))
        return 1;
    // The floor must start from the same rows as the change. The connection is closed around the
    // copy and reopened afterwards, and QFile::copy fails if floor.db already exists.
    if (!mariadb) {
        // The floor's copy: the same file before anything moved.
        QSqlDatabase::database(connection).close();
        if (!QFile::copy(moveFile, floorFile))
            return 1;
        QSqlDatabase::database(connection).open();
    }
    AppContext ctx;
    ctx.connectionName = connection;
    const QString journal = dir.filePath(QStringLiteral("bench.verschoben.journal"));
    QElapsedTimer t;
    t.start();
    // The preview is timed on its own, before and apart from the change.
    const MovedFolderPlan plan = PlanMovedFolder(ctx, kOld, kNew, PathMap());
    const double planMs = t.nsecsElapsed() / 1e6;
    MovedFolderResult result;
    QString error;
    qint64 progressCalls = 0;
    t.restart();
    double cpu0 = cpuMs();
    if (!ApplyMovedFolder(ctx, plan, false, journal, &result, &error,
                          [&](qint64, qint64) { ++progressCalls; })) {
        err << error << Qt::endl;
        return 1;
    }
    const double applyMs = t.nsecsElapsed() / 1e6;
    const double applyCpu = cpuMs() - cpu0;
    // Both counts are taken after the change and before the undo, and both feed the final check.
    const qint64 moved = countUnder(connection, mariadb, kNew);
    const qint64 decoys = countUnder(connection, mariadb, QStringLiteral("K:\\Zeichnungen-alt\\"));
    t.restart();
    cpu0 = cpuMs();
    MovedFolderResult undone;
    // The undo works from the journal the change wrote; after it, every link should be back under
    // kOld.
    if (!UndoMovedFolder(ctx, journal, &undone, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    const double undoMs = t.nsecsElapsed() / 1e6;
    const double undoCpu = cpuMs() - cpu0;
    const qint64 back = countUnder(connection, mariadb, kOld);
    // MariaDB has no file to copy, so fill drops and recreates the tables, giving the floor the
    // same data. SQLite switches to the copy made before the change.
    if (mariadb) {
        // The floor's copy: the same data made anew.
        if (!fill(connection, mariadb, links, perFolder))
            return 1;
    } else {
        disconnect(connection);
        if (!connect(connection, mariadb, floorFile))
            return 1;
    }
    double floorCpu = 0;
    const double floor = floorMs(connection, mariadb, &floorCpu);
    const qint64 floorMoved = countUnder(connection, mariadb, kNew);
    disconnect(connection);

    out << "preview (read " << plan.links.size() << " links, test their files): " << qRound(planMs) << " ms"
        << Qt::endl;
    out << "change: " << result.changed << " rows written in " << qRound(applyMs) << " ms, CPU "
        << qRound(applyCpu) << " ms (" << progressCalls << " progress steps; " << moved
        << " links under the new folder, " << decoys << " decoys untouched)" << Qt::endl;
    out << "undo: " << undone.changed << " rows reset in " << qRound(undoMs) << " ms, CPU " << qRound(undoCpu)
        << " ms (" << back << " links under the old folder again)" << Qt::endl;
    out << "floor, one UPDATE per table: " << floorMoved << " rows in " << qRound(floor) << " ms, CPU "
        << qRound(floorCpu) << " ms" << Qt::endl;
    // Ratios of wall time. Example: change 3000 ms against a floor of 600 ms prints 5.00.
    out << QStringLiteral("change / floor = %1, undo / floor = %2 (wall clock)")
               .arg(applyMs / floor, 0, 'f', 2)
               .arg(undoMs / floor, 0, 'f', 2)
        << Qt::endl;
    // The CPU ratio is printed only on SQLite. On MariaDB the server process does the statements'
    // work, and this process's CPU time does not include it.
    if (!mariadb)
        out << QStringLiteral("change / floor = %1, undo / floor = %2 (CPU of this process)")
                   .arg(applyCpu / floorCpu, 0, 'f', 2)
                   .arg(undoCpu / floorCpu, 0, 'f', 2)
            << Qt::endl;
    // Each count must match what fill made: all links changed, moved and back again, every decoy
    // left in place (links / 20), and the floor moving every link. Otherwise the exit code is 1.
    const bool right = result.changed == links && moved == links && decoys == links / 20 && back == links &&
                       floorMoved == links;
    if (!right)
        err << "the rows do not add up" << Qt::endl;
    return right ? 0 : 1;
}

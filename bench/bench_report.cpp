// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of the invalid-link report on a large database: the whole refresh of the report page
// (queries, file tests, page text, page shown) with each phase's share, the floor of the file
// tests, the command-line report, and the print preview (layout into recorded pages, paging,
// zooming) with time and peak memory.
//
//   bench_report [--data DIR] [--links N] [--invoices N] [--compare]
//   bench_report --sqlite FILE [--sqlite FILE ...] [--data DIR] [--program PATH]
//                the command-line report on each FILE (gen_bigdb --sqlite), one after the other
//   bench_report --mariadb dsn|server [--mariadb-database NAME ...] [--data DIR] [--program PATH]
//                the same on the MariaDB server that the KV_MARIADB_* variables name
//                (scripts/mariadb-test-server.sh env; gen_bigdb --mariadb), on each database NAME
//                (default KV_MARIADB_DATABASE)
//
// The command-line report is timed as a whole process (the real "kvdokman --report", PATH, by
// default the kvdokman beside the bench folder) beside its floor as a whole process, three runs
// each, alternating, with the CPU time (user + system) of each process: the sqlite3 shell (or the
// mariadb client) fetching the same two result sets. Then the same report inside this process, and
// on SQLite a bare QSqlQuery loop reading the result sets as text. The figures that count are the
// whole processes' best of three and their ratio; the CPU time is the figure that load from
// elsewhere disturbs least.
//
// Without --data the database and the files are generated under ./bench_report_data (kept for the
// next run): N article links (default 300000) and N invoice document links (default 20000), in a
// 2 % and a 10 % missing variant. Each scenario runs in a child process of its own so that its
// peak memory is its own. --compare also times QTextBrowser on the 5,000-row report page.
#include "cli/reportcli.h"
#include "db/dialect.h"
#include "db/query.h"
#include "db/schema.h"
#include "htmlview/htmldocument.h"
#include "htmlview/reportviewer.h"
#include "printing/previewform.h"
#include "report/reportpage.h"
#include "scan/linkscan.h"
#include "session/appcontext.h"
#include "session/connection.h"
#include "util/sharecheck.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextBrowser>
#include <QTextStream>
#include <QThread>
#include <QToolButton>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// The process environment, passed unchanged to each spawned child; this is how a variable set with
// qputenv, such as MYSQL_PWD, reaches the child.
extern char** environ;

namespace {

QTextStream out(stdout);

// Nanoseconds to milliseconds.
double ms(qint64 ns)
{
    return ns / 1e6;
}

// CPU time of the process (user + system), ms: the figures next to the wall clock when the machine
// is shared.
double cpuMs()
{
    // User plus system CPU time of this process: seconds * 1000 plus microseconds / 1000.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Returns the first field of /proc/loadavg (the one-minute load average), or "?" when the file
// cannot be read.
QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 0);
}

// ru_maxrss counts kilobytes on Linux, so dividing by 1024 gives whole megabytes.
long peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// Defaults of a plain run. scenario and missingPercent are set only through --scenario and
// --missing, which the parent process passes to its children.
struct Options
{
    QString dataDir = QStringLiteral("bench_report_data");
    int links = 300000;
    int invoices = 20000;
    bool compare = false;
    QString scenario;
    int missingPercent = 2;
    QStringList sqliteFiles; // --sqlite FILE (repeated): the command-line report on those databases
    // --mariadb dsn|server: the command-line report on the server the KV_MARIADB_* variables
    // name (the test server's), configured through the data source or by server and port.
    QString mariadb;
    QStringList mariadbDatabases; // --mariadb-database NAME (repeated); default KV_MARIADB_DATABASE
    QString program;              // --program PATH: the kvdokman executable timed as a whole process
};

// A child process timed as a whole: wall clock from the spawn to its end, CPU time (user + system)
// from wait4().
struct ProcessRun
{
    double wallMs = -1; // -1: could not be started
    double cpuMs = 0;
    int exitCode = -1;
};

// Runs program with arguments, its standard input read from inputFile (/dev/null when empty), its
// standard output written to outputFile (likewise); standard error stays the bench's.
ProcessRun runProcess(const QString& program, const QStringList& arguments, const QString& inputFile,
                      const QString& outputFile)
{
    ProcessRun r;
    // argBytes owns the encoded bytes and argv only points into them, so argBytes must live until
    // the spawn. argv ends with the null pointer that posix_spawnp needs.
    std::vector<QByteArray> argBytes;
    argBytes.push_back(QFile::encodeName(program));
    for (const QString& a : arguments)
        argBytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // An empty file name stands for /dev/null, for both input and output.
    const QByteArray in = inputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(inputFile);
    const QByteArray outName = outputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(outputFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 0 is opened read-only. Descriptor 1 is created or truncated with mode 0644.
    // Descriptor 2 is left alone, so the child's errors appear on the bench's stderr.
    posix_spawn_file_actions_addopen(&actions, 0, in.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The timer starts before the spawn, so the wall time includes starting the process.
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    // posix_spawnp searches PATH, so "sqlite3" and "mariadb" are found by name. It returns an
    // error number instead of setting errno, which is why strerror takes rc.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "bench_report: cannot start %s: %s\n", argv[0], std::strerror(rc));
        return r;
    }
    int status = 0;
    rusage u{};
    // wait4 is retried when a signal interrupts it. Its rusage holds the CPU time of this child
    // alone, not the bench's.
    while (::wait4(pid, &status, 0, &u) < 0 && errno == EINTR) {
    }
    r.wallMs = ms(t.nsecsElapsed());
    r.cpuMs =
        (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
    // A child ended by a signal gets exit code -1, like one that never started.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The best (least) of a few runs, wall clock and CPU apart.
struct Best
{
    double wallMs = -1;
    double cpuMs = -1;
    // Runs that never started (wallMs < 0) are skipped. The minima are kept apart, so the best
    // wall time and the best CPU time may come from different runs, e.g. wall 900/950 with CPU
    // 400/380 gives 900 and 380.
    void add(const ProcessRun& r)
    {
        if (r.wallMs < 0)
            return;
        if (wallMs < 0 || r.wallMs < wallMs)
            wallMs = r.wallMs;
        if (cpuMs < 0 || r.cpuMs < cpuMs)
            cpuMs = r.cpuMs;
    }
};

QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

// The floor on MariaDB: the mariadb command-line client fetching the same two result sets (its
// output thrown away), the statements read from sqlFile.
ProcessRun mariadbClientRun(const QString& database, const QString& sqlFile)
{
    // The password reaches the client through MYSQL_PWD, which the child inherits, instead of its
    // command line.
    qputenv("MYSQL_PWD", env("KV_MARIADB_PASSWORD").toUtf8());
    // --batch and --skip-column-names make plain output, which is thrown away; the statements come
    // on standard input from sqlFile.
    return runProcess(QStringLiteral("mariadb"),
                      {QStringLiteral("--batch"), QStringLiteral("--skip-column-names"), QStringLiteral("-h"),
                       env("KV_MARIADB_HOST"), QStringLiteral("-P"), env("KV_MARIADB_PORT"),
                       QStringLiteral("-u"), env("KV_MARIADB_USER"), database},
                      sqlFile, QString());
}

// The Qt driver the program connects with for the INI file ini (QMYSQL: the native client).
QString programClient(const QString& ini)
{
    // The /K: argument is the INI path without its four-character ".INI", e.g. ".../KORVAN0.INI"
    // becomes "/K:.../KORVAN0". The result stays "(no connection)" when the configuration cannot
    // be read or the connection fails.
    ConsoleMessages console;
    const MessagesScope scope(&console);
    Config config;
    QString client = QStringLiteral("(no connection)");
    if (ReadHeadlessConfig({QStringLiteral("/K:") + ini.chopped(4)}, config, console)) {
        ResetMySqlVariant();
        if (ConnectDatabase(config, QStringLiteral("bench-client")))
            client = QSqlDatabase::database(QStringLiteral("bench-client")).driverName();
        // The connection is fetched without opening it, closed, and its name removed in every
        // case, so a later call can register "bench-client" again.
        QSqlDatabase::database(QStringLiteral("bench-client"), false).close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-client"));
    return client;
}

// The statements of the report's scan, as the program sends them to SQLite (no table prefix).
const char* const kScanStatements[] = {
    "select MARTBILD.ARTNR,MARTBILD.LFDNR,MARTBILD.LFDNR,MARTBILD.DATEINAME,MARTBILD.PFADNAME,"
    "MARTBILD.TEXT, MARTBILD.BILDKENNZ, MART.TYP,MART.BEZEICHNUNG FROM MARTBILD MARTBILD left outer join "
    "MART MART on MART.ARTNR=MARTBILD.ARTNR ORDER BY MARTBILD.ARTNR,MARTBILD.DATEINAME",
    "select DOKUMENT.D_BEZUG_EINGERCHNR, DOKUMENT.D_EMPF_KURZNAME, DOKUMENT.D_PFAD, DOKUMENT.D_DATEINAME, "
    "EINGANGSRECH.ERFDATUM, EINGANGSRECH.BUCHNR FROM DOKUMENT DOKUMENT left outer join EINGANGSRECH "
    "EINGANGSRECH on EINGANGSRECH.ID=DOKUMENT.D_BEZUG_EINGERCHNR where D_BEZUG_EINGERCHNR > 0 ORDER BY "
    "EINGANGSRECH.ID",
};

// The floor of the report's database work: the sqlite3 shell fetching the same result sets (its
// output thrown away), the statements read from sqlFile.
ProcessRun sqliteShellRun(const QString& file, const QString& sqlFile)
{
    // The sqlite3 shell in batch mode, with the statements on standard input and its output thrown
    // away.
    return runProcess(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file}, sqlFile, QString());
}

// Another floor: a bare loop of QSqlQuery (forward only) reading every column as text.
double bareFetchMs(const QString& file, qint64* rows)
{
    // The time includes opening the database. The inner scope destroys db and each query before
    // removeDatabase, and rows adds up over both statements.
    QElapsedTimer t;
    t.start();
    *rows = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("floor"));
        db.setDatabaseName(file);
        if (!db.open())
            return -1;
        for (const char* statement : kScanStatements) {
            QSqlQuery q(db);
            // A forward-only query keeps no rows for scrolling back, as a plain loop over a result
            // set would.
            q.setForwardOnly(true);
            if (!q.exec(QString::fromLatin1(statement)))
                return -1;
            const int columns = q.record().count();
            while (q.next()) {
                for (int c = 0; c < columns; ++c)
                    q.value(c).toString();
                ++*rows;
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("floor"));
    return ms(t.nsecsElapsed());
}

// Database file of one variant, e.g. percent 2 gives DIR/links-2pct.db.
QString dbFile(const Options& o, int percent)
{
    return QDir(o.dataDir).absoluteFilePath(QStringLiteral("links-%1pct.db").arg(percent));
}

QString filesDir(const Options& o)
{
    return QDir(o.dataDir).absoluteFilePath(QStringLiteral("files"));
}

bool execOrDie(QSqlQuery& q, const QString& sql)
{
    if (q.exec(sql))
        return true;
    out << "SQL failed: " << q.lastError().text() << " in " << sql << Qt::endl;
    return false;
}

// Folder of link i and the file names.
QString linkFolder(const Options& o, int i)
{
    // Each folder holds 1000 files: i = 123456 goes to "files/d0123/". linkFile makes a
    // seven-digit name, e.g. 42 gives "Zeichnung-0000042.pdf".
    return filesDir(o) + QStringLiteral("/d%1/").arg(i / 1000, 4, 10, QLatin1Char('0'));
}

QString linkFile(int i)
{
    return QStringLiteral("Zeichnung-%1.pdf").arg(i, 7, 10, QLatin1Char('0'));
}

bool generateFiles(const Options& o, int total)
{
    // The stamp carries the total in its name, so files already made for the same total are not
    // made again, while a new total makes them anew. The files are empty: each is created and
    // closed right away.
    const QString stamp = QDir(o.dataDir).absoluteFilePath(QStringLiteral("files-%1.done").arg(total));
    if (QFile::exists(stamp))
        return true;
    out << "generating " << total << " files ..." << Qt::endl;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < total; ++i) {
        // A folder is created at the first file of every thousand, which is where linkFolder
        // changes.
        if (i % 1000 == 0)
            QDir().mkpath(linkFolder(o, i));
        QFile f(linkFolder(o, i) + linkFile(i));
        if (!f.open(QIODevice::WriteOnly)) {
            out << "cannot create " << f.fileName() << Qt::endl;
            return false;
        }
    }
    QFile s(stamp);
    s.open(QIODevice::WriteOnly);
    out << "files generated in " << t.elapsed() << " ms" << Qt::endl;
    return true;
}

bool generateDatabase(const Options& o, int percent)
{
    // An existing database is reused. A new one is built in a .tmp file and renamed only on
    // success, so a file left half-written is never taken as finished.
    const QString file = dbFile(o, percent);
    if (QFile::exists(file))
        return true;
    out << "generating " << file << " ..." << Qt::endl;
    const QString tmp = file + QStringLiteral(".tmp");
    QFile::remove(tmp);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("gen"));
        db.setDatabaseName(tmp);
        if (!db.open())
            return false;
        QSqlQuery q(db);
        // Without syncing and without a rollback journal, the one-time generation writes faster.
        execOrDie(q, QStringLiteral("PRAGMA synchronous=OFF"));
        execOrDie(q, QStringLiteral("PRAGMA journal_mode=OFF"));
        for (const QString& s : schemaStatements(DatabaseType::SQLITE))
            ok = ok && execOrDie(q, s);
        db.transaction();
        // Example: percent 2 gives every = 50 and percent 10 gives every = 10. Each link whose
        // index is a multiple of that gets the prefix "fehlt-", naming a file that generateFiles
        // never creates.
        const int every = 100 / percent; // every n-th link names a missing file
        // Articles: three links each.
        q.prepare(QStringLiteral("INSERT INTO MART (ARTNR, TYP, BEZEICHNUNG) VALUES (?, ?, ?)"));
        // Three links belong to each article (i / 3), so links / 3 + 1 articles cover every index;
        // 300000 links need articles 0 to 99999 and make 100001.
        for (int a = 0; ok && a < o.links / 3 + 1; ++a) {
            q.addBindValue(QStringLiteral("A%1").arg(a, 7, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("Typ %1").arg(a % 40));
            q.addBindValue(QStringLiteral("Bezeichnung des Artikels Nr. %1").arg(a));
            ok = q.exec();
        }
        q.prepare(QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME, TEXT, BILDKENNZ) "
                                 "VALUES (?, ?, ?, ?, '', 0)"));
        // Link i belongs to article i / 3 with LFDNR 1, 2 or 3; its folder is the one its file was
        // created in.
        for (int i = 0; ok && i < o.links; ++i) {
            q.addBindValue(QStringLiteral("A%1").arg(i / 3, 7, 10, QLatin1Char('0')));
            q.addBindValue(i % 3 + 1);
            q.addBindValue(i % every == 0 ? QStringLiteral("fehlt-") + linkFile(i) : linkFile(i));
            q.addBindValue(linkFolder(o, i));
            ok = q.exec();
        }
        q.prepare(QStringLiteral(
            "INSERT INTO EINGANGSRECH (ID, BUCHNR, ERFDATUM) VALUES (?, ?, '2024-03-05 10:00:00')"));
        // Each invoice row is shared by two documents, since document k refers to k / 2 + 1; k = 0
        // and 1 both refer to invoice 1.
        for (int r = 1; ok && r <= o.invoices / 2; ++r) {
            q.addBindValue(r);
            q.addBindValue(100000 + r);
            ok = q.exec();
        }
        q.prepare(QStringLiteral(
            "INSERT INTO DOKUMENT (D_BEZUG_ADRNR, D_EMPF_KURZNAME, D_BEZUG_EINGERCHNR, D_PFAD, "
            "D_DATEINAME) VALUES (?, ?, ?, ?, ?)"));
        for (int k = 0; ok && k < o.invoices; ++k) {
            // Document k uses file index links + k, so its file does not clash with an article
            // link's; generateFiles made links + invoices files.
            const int i = o.links + k;
            q.addBindValue(k % 500);
            q.addBindValue(QStringLiteral("LIEF%1").arg(k % 500));
            q.addBindValue(k / 2 + 1);
            q.addBindValue(linkFolder(o, i));
            q.addBindValue(k % every == 0 ? QStringLiteral("fehlt-") + linkFile(i) : linkFile(i));
            ok = q.exec();
        }
        // Contact documents: not part of the report.
        for (int k = 0; ok && k < o.invoices; ++k) {
            q.addBindValue(k % 500);
            q.addBindValue(QStringLiteral("KUNDE%1").arg(k % 500));
            q.addBindValue(0);
            q.addBindValue(QStringLiteral("/nirgends/"));
            q.addBindValue(QStringLiteral("brief.doc"));
            ok = q.exec();
        }
        if (!ok)
            out << "insert failed: " << q.lastError().text() << Qt::endl;
        // The commit also runs after a failure; ok then blocks the rename, so the .tmp file is
        // never taken as the database.
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("gen"));
    return ok && QFile::rename(tmp, file);
}

// Opens the SQLite file as Qt's default connection, which the plain QSqlQuery objects later in
// this file use.
bool openDatabase(const QString& file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(file);
    db::setDialect(DatabaseType::SQLITE, QString());
    return db.open();
}

// The report page in a window of the main window's size, on the general queries.
struct ShownPage
{
    // page is declared after the context and the queries, so it is destroyed before them.
    AppContext ctx;
    Query qry1{QStringLiteral("qry1")};
    Query qryExec{QStringLiteral("qryExec")};
    std::unique_ptr<ReportPage> page;
    ReportViewer* viewer = nullptr;
    ShownPage()
    {
        ctx.qry1 = &qry1;
        ctx.qryExec = &qryExec;
        page = std::make_unique<ReportPage>(ctx);
        viewer = page->HTMLViewer1;
        // The page is shown at 1227 x 700 and events are processed before any timing, so the first
        // run does not pay for showing the window.
        page->resize(1227, 700);
        page->show();
        QCoreApplication::processEvents();
    }
};

// One refresh as the button runs it, until the page is painted; returns the total in ns.
qint64 refresh(ShownPage& shown, ReportScanTimings& t, qint64* shownNs)
{
    // The timings are attached for this one refresh only. The direct repaint puts the painting
    // inside the measured time. Whatever the phases leave over counts as showing the page: e.g.
    // total 5000 ms minus query 2000, waiting 500 and page 1000 leaves 1500 ms.
    shown.page->setScanTimings(&t);
    QElapsedTimer total;
    total.start();
    shown.page->btnUngueltigeVerknRefreshClick();
    shown.viewer->viewport()->repaint();
    const qint64 ns = total.nsecsElapsed();
    *shownNs = ns - (t.queryNs + t.waitNs + t.pageNs + t.correctNs);
    shown.page->setScanTimings(nullptr);
    return ns;
}

int scenarioRefresh(const Options& o)
{
    if (!openDatabase(dbFile(o, o.missingPercent)))
        return 2;
    ShownPage shown;
    out << "== refresh, " << o.missingPercent << "% missing (load average " << loadAverage() << " on "
        << QThread::idealThreadCount() << " cores)" << Qt::endl;
    qint64 best = -1;
    // Three refreshes on the same page; best keeps the smallest total.
    for (int run = 1; run <= 3; ++run) {
        ReportScanTimings t;
        qint64 shownNs = 0;
        const double cpu0 = cpuMs();
        const qint64 total = refresh(shown, t, &shownNs);
        const ReportScanResult& r = shown.page->lastScanResult();
        const PageBuffer& page = shown.page->pageBuffer();
        const double cpu = cpuMs() - cpu0;
        if (best < 0 || total < best)
            best = total;
        const double tot = ms(total);
        out << QStringLiteral(
                   "run %1: total %2 ms (CPU %3 ms) | queries and rows %4 ms (%5%) | waiting for file "
                   "tests %6 ms (%7%) | page text %8 ms (%9%) | page shown %10 ms (%11%) | file tests "
                   "beside the reading %12 ms")
                   .arg(run)
                   .arg(tot, 0, 'f', 0)
                   .arg(cpu, 0, 'f', 0)
                   .arg(ms(t.queryNs), 0, 'f', 0)
                   .arg(100 * ms(t.queryNs) / tot, 0, 'f', 0)
                   .arg(ms(t.waitNs), 0, 'f', 0)
                   .arg(100 * ms(t.waitNs) / tot, 0, 'f', 0)
                   .arg(ms(t.pageNs + t.correctNs), 0, 'f', 0)
                   .arg(100 * ms(t.pageNs + t.correctNs) / tot, 0, 'f', 0)
                   .arg(ms(shownNs), 0, 'f', 0)
                   .arg(100 * ms(shownNs) / tot, 0, 'f', 0)
                   .arg(ms(t.fileTestNs), 0, 'f', 0)
            << Qt::endl;
        if (run == 1)
            out << "  links tested " << r.linksTested << ", listed rows " << r.invalidArticleLinks << " + "
                << r.invalidInvoiceLinks << ", page " << page.size() << " lines, document height "
                << shown.viewer->documentHeight() << " px" << Qt::endl;
    }
    // The floor: a loop that only tests the same files.
    QStringList names;
    {
        QSqlQuery q;
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT PFADNAME, DATEINAME FROM MARTBILD"));
        while (q.next())
            names << TrimBlanksAndControls(q.value(0).toString() + q.value(1).toString());
        q.exec(QStringLiteral("SELECT D_PFAD, D_DATEINAME FROM DOKUMENT WHERE D_BEZUG_EINGERCHNR > 0"));
        while (q.next())
            names << TrimBlanksAndControls(q.value(0).toString() + q.value(1).toString());
    }
    QElapsedTimer floor;
    // Only the file tests are timed, since the names were read beforehand. QFileInfo::isFile is
    // timed second, on the same names, for comparison.
    const double floorCpu0 = cpuMs();
    floor.start();
    int found = 0;
    for (const QString& n : names)
        found += IsRegularFile(n) ? 1 : 0;
    const qint64 floorNs = floor.nsecsElapsed();
    const double floorCpu = cpuMs() - floorCpu0;
    QElapsedTimer info;
    info.start();
    int found2 = 0;
    for (const QString& n : names)
        found2 += QFileInfo(n).isFile() ? 1 : 0;
    const qint64 infoNs = info.nsecsElapsed();
    out << QStringLiteral(
               "file-test floor: %1 stat() tests in %2 ms, CPU %7 ms (%3 us each; QFileInfo::isFile "
               "%4 ms); best refresh %5 ms = %6 x the floor")
               .arg(names.size())
               .arg(ms(floorNs), 0, 'f', 0)
               .arg(floorNs / 1000.0 / qMax<qsizetype>(1, names.size()), 0, 'f', 2)
               .arg(ms(infoNs), 0, 'f', 0)
               .arg(ms(best), 0, 'f', 0)
               .arg(double(best) / floorNs, 0, 'f', 2)
               .arg(floorCpu, 0, 'f', 0)
        << Qt::endl;
    Q_UNUSED(found)
    Q_UNUSED(found2)
    out << "peak memory " << peakRssMb() << " MB" << Qt::endl;
    return 0;
}

// The figures of one database, for the summary at the end.
struct CliFigures
{
    QString label;
    Best program, floor;
    double inProcessMs = -1;
};

// Prints "-" when either figure is not positive, such as a floor whose runs never started (-1).
QString ratioText(double program, double floor)
{
    return program > 0 && floor > 0 ? QString::number(program / floor, 'f', 2) : QStringLiteral("-");
}

// The command-line report on one database (an SQLite file, or a database of the MariaDB server).
CliFigures cliOnDatabase(const Options& o, const QString& database, int index)
{
    const bool mariadb = !o.mariadb.isEmpty();
    CliFigures fig;
    fig.label = mariadb ? QStringLiteral("MariaDB ") + database : QFileInfo(database).fileName();
    // Every file name carries the index, so several databases in one run do not overwrite each
    // other's INI, SQL or report files.
    const QString ini = QDir(o.dataDir).absoluteFilePath(QStringLiteral("KORVAN%1.INI").arg(index));
    const QString sqlFile = QDir(o.dataDir).absoluteFilePath(QStringLiteral("scan%1.sql").arg(index));
    {
        // Both files are written inside this block, so they are flushed and closed before any
        // process reads them. If either cannot be opened, fig is returned with all figures at -1.
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly))
            return fig;
        QFile sql(sqlFile);
        if (!sql.open(QIODevice::WriteOnly))
            return fig;
        if (!mariadb) {
            f.write(QStringLiteral("[Options]\r\nDatabaseDriverName=SQLITE\r\nDatabaseName=%1\r\n")
                        .arg(database)
                        .toUtf8());
            for (const char* statement : kScanStatements)
                sql.write(QByteArray(statement) + ";\n");
        } else {
            // As a user configures it: the data source, or the server with its port.
            const bool dsn = o.mariadb == QStringLiteral("dsn");
            f.write(QStringLiteral("[Options]\r\nDatabaseDriverName=MYSQL\r\nDatabase=%1\r\nUseSQLUser=1\r\n"
                                   "DatabaseServerName=%2:%3\r\nDatabaseName=%4\r\nDatabaseUser=%5\r\n"
                                   "DatabasePW=%6\r\n")
                        .arg(dsn ? env("KV_MARIADB_DSN") : QString(), env("KV_MARIADB_HOST"),
                             env("KV_MARIADB_PORT"), database, env("KV_MARIADB_USER"),
                             env("KV_MARIADB_PASSWORD"))
                        .toUtf8());
            // For MariaDB each statement gets "~" before its table names and goes through
            // db::TranslateSqlText with the database name and a dot. The client thus receives the
            // statements in the form the program's translation produces for this database.
            for (const char* statement : kScanStatements)
                sql.write(db::TranslateSqlText(
                              QString::fromLatin1(statement)
                                  .replace(QStringLiteral("FROM MARTBILD"), QStringLiteral("FROM ~MARTBILD"))
                                  .replace(QStringLiteral("join MART "), QStringLiteral("join ~MART "))
                                  .replace(QStringLiteral("FROM DOKUMENT"), QStringLiteral("FROM ~DOKUMENT"))
                                  .replace(QStringLiteral("join EINGANGSRECH "),
                                           QStringLiteral("join ~EINGANGSRECH ")),
                              DatabaseType::MYSQL, database + u'.')
                              .toUtf8() +
                          ";\n");
            out << "database: MariaDB " << env("KV_MARIADB_HOST") << ":" << env("KV_MARIADB_PORT") << " "
                << database << (dsn ? " through the data source " : " by server (driver connection) ")
                << Qt::endl;
        }
    }
    if (mariadb)
        out << "the program connects through " << programClient(ini) << Qt::endl;
    const QString floorName = mariadb ? QStringLiteral("mariadb client") : QStringLiteral("sqlite3 shell");
    out << "== command-line report on " << fig.label << " (load average " << loadAverage() << ")" << Qt::endl;
    const QString report = QDir(o.dataDir).absoluteFilePath(QStringLiteral("bericht%1.html").arg(index));
    const QString summaryFile = QDir(o.dataDir).absoluteFilePath(QStringLiteral("summary%1.txt").arg(index));
    // Each run writes the same report file; the program's standard output goes to summaryFile.
    const QStringList reportArguments = {QStringLiteral("/K:") + ini.chopped(4), QStringLiteral("--report"),
                                         report};
    double bestBare = -1;
    qint64 rows = 0;
    for (int run = 1; run <= 3; ++run) {
        // The floor alternates with the program's runs, so that load from elsewhere hits both.
        const ProcessRun floor =
            mariadb ? mariadbClientRun(database, sqlFile) : sqliteShellRun(database, sqlFile);
        // The floor counts only with exit code 0. For the program, codes 0 and 1 both count as a
        // finished report, while other codes and failed starts are left out of the best.
        if (floor.exitCode == 0)
            fig.floor.add(floor);
        const ProcessRun program = runProcess(o.program, reportArguments, QString(), summaryFile);
        if (program.exitCode == 0 || program.exitCode == 1)
            fig.program.add(program);
        QString summary;
        {
            QFile f(summaryFile);
            if (f.open(QIODevice::ReadOnly))
                summary = QString::fromUtf8(f.readAll()).trimmed();
        }
        out << QStringLiteral(
                   "run %1 (load %2): whole processes: program %3 ms (CPU %4 ms), exit %5; %6 %7 ms "
                   "(CPU %8 ms), exit %9")
                   .arg(run)
                   .arg(loadAverage())
                   .arg(program.wallMs, 0, 'f', 0)
                   .arg(program.cpuMs, 0, 'f', 0)
                   .arg(program.exitCode)
                   .arg(floorName)
                   .arg(floor.wallMs, 0, 'f', 0)
                   .arg(floor.cpuMs, 0, 'f', 0)
                   .arg(floor.exitCode)
            << Qt::endl;
        if (run == 1)
            out << "  " << summary << Qt::endl;
        // The same inside this process (no process start), and the bare loop.
        QString inSummary, errors;
        QTextStream so(&inSummary), se(&errors);
        QElapsedTimer t;
        const double cpu0 = cpuMs();
        t.start();
        // The same arguments inside this process, without starting one. Runs with exit code 2 are
        // left out of the in-process best.
        const int code = runReportCommand(reportArguments, &so, &se);
        const qint64 ns = t.nsecsElapsed();
        const double cpu = cpuMs() - cpu0;
        if (code != 2 && (fig.inProcessMs < 0 || ms(ns) < fig.inProcessMs))
            fig.inProcessMs = ms(ns);
        // se is flushed so errors holds all of its text before it is printed.
        se.flush();
        // The bare loop runs only on SQLite; rows is counted again on each run.
        const double bareMs = mariadb ? -1 : bareFetchMs(database, &rows);
        if (bareMs >= 0 && (bestBare < 0 || bareMs < bestBare))
            bestBare = bareMs;
        out << QStringLiteral("        in this process: program %1 ms (CPU %2 ms), exit %3")
                   .arg(ms(ns), 0, 'f', 0)
                   .arg(cpu, 0, 'f', 0)
                   .arg(code);
        if (bareMs >= 0)
            out << QStringLiteral("; bare QSqlQuery loop %1 ms (%2 rows)").arg(bareMs, 0, 'f', 0).arg(rows);
        out << errors << Qt::endl;
    }
    // The ratios use each side's own best, of the wall time and of the CPU time separately.
    out << QStringLiteral("best of 3, whole processes: program %1 ms (CPU %2 ms), %3 %4 ms (CPU %5 ms): "
                          "ratio %6 (CPU ratio %7)")
               .arg(fig.program.wallMs, 0, 'f', 0)
               .arg(fig.program.cpuMs, 0, 'f', 0)
               .arg(floorName)
               .arg(fig.floor.wallMs, 0, 'f', 0)
               .arg(fig.floor.cpuMs, 0, 'f', 0)
               .arg(ratioText(fig.program.wallMs, fig.floor.wallMs))
               .arg(ratioText(fig.program.cpuMs, fig.floor.cpuMs))
        << Qt::endl;
    out << QStringLiteral("best of 3, in this process: program %1 ms, ratio %2 against the %3 process")
               .arg(fig.inProcessMs, 0, 'f', 0)
               .arg(ratioText(fig.inProcessMs, fig.floor.wallMs))
               .arg(floorName);
    if (bestBare > 0)
        out << QStringLiteral("; bare fetch loop %1 ms, ratio %2")
                   .arg(bestBare, 0, 'f', 0)
                   .arg(ratioText(fig.inProcessMs, bestBare));
    out << Qt::endl;
    // QFileInfo::size is 0 when the report was never written.
    out << "report file " << QFileInfo(report).size() / 1024 << " KB" << Qt::endl;
    return fig;
}

int scenarioCli(const Options& o)
{
    // The databases come, in order of choice, from the MariaDB names (default
    // KV_MARIADB_DATABASE), from the --sqlite files, or from the generated database of
    // missingPercent.
    QStringList databases = o.mariadb.isEmpty() ? o.sqliteFiles : o.mariadbDatabases;
    if (!o.mariadb.isEmpty() && databases.isEmpty())
        databases << env("KV_MARIADB_DATABASE");
    if (databases.isEmpty())
        databases << dbFile(o, o.missingPercent);
    // Without an executable program nothing is run and the exit code is 2.
    if (!QFileInfo(o.program).isExecutable()) {
        std::fprintf(stderr, "bench_report: no program %s (give --program PATH)\n", qPrintable(o.program));
        return 2;
    }
    out << "program: " << o.program << "; " << QThread::idealThreadCount() << " cores" << Qt::endl;
    std::vector<CliFigures> figures;
    for (qsizetype i = 0; i < databases.size(); ++i)
        figures.push_back(cliOnDatabase(o, databases[i], int(i)));
    out << "== summary (best of 3, whole processes; load average now " << loadAverage() << ")" << Qt::endl;
    for (const CliFigures& f : figures)
        out << QStringLiteral("%1: program %2 ms (CPU %3 ms) / %4 %5 ms (CPU %6 ms) = %7")
                   .arg(f.label)
                   .arg(f.program.wallMs, 0, 'f', 0)
                   .arg(f.program.cpuMs, 0, 'f', 0)
                   .arg(o.mariadb.isEmpty() ? QStringLiteral("sqlite3 shell")
                                            : QStringLiteral("mariadb client"))
                   .arg(f.floor.wallMs, 0, 'f', 0)
                   .arg(f.floor.cpuMs, 0, 'f', 0)
                   .arg(ratioText(f.program.wallMs, f.floor.wallMs))
            << Qt::endl;
    out << "peak memory " << peakRssMb() << " MB" << Qt::endl;
    return 0;
}

int scenarioPreview(const Options& o)
{
    if (!openDatabase(dbFile(o, o.missingPercent)))
        return 2;
    ShownPage shown;
    ReportScanTimings t;
    qint64 shownNs = 0;
    const qint64 total = refresh(shown, t, &shownNs);
    const ReportScanResult& r = shown.page->lastScanResult();
    out << "== refresh and preview, " << o.missingPercent
        << "% missing: " << r.invalidArticleLinks + r.invalidInvoiceLinks << " rows" << Qt::endl;
    out << QStringLiteral("refresh %1 ms (page shown %2 ms); memory after refresh %3 MB")
               .arg(ms(total), 0, 'f', 0)
               .arg(ms(shownNs), 0, 'f', 0)
               .arg(peakRssMb())
        << Qt::endl;
    // The preview lays out onto an A4 PDF printer at high resolution. The time of the TPreviewForm
    // constructor counts as layout time.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QElapsedTimer lt;
    lt.start();
    bool cancelled = false;
    TPreviewForm preview(nullptr, *shown.viewer, printer, QString(), &cancelled);
    const qint64 layoutNs = lt.nsecsElapsed();
    qint64 bytes = 0;
    // The recorded size is the sum of the QPicture sizes of all laid-out pages.
    for (const QPicture& p : preview.recorder().pages)
        bytes += p.size();
    out << QStringLiteral(
               "preview laid out: %1 pages in %2 ms (%3 ms/page), recorded %4 MB; peak memory %5 MB")
               .arg(preview.pageCount())
               .arg(ms(layoutNs), 0, 'f', 0)
               .arg(ms(layoutNs) / qMax(1, preview.pageCount()), 0, 'f', 1)
               .arg(bytes / 1048576.0, 0, 'f', 1)
               .arg(peakRssMb())
        << Qt::endl;
    preview.setWindowState(Qt::WindowNoState);
    preview.resize(1100, 800);
    QElapsedTimer st;
    st.start();
    preview.show();
    preview.repaint();
    out << "preview shown " << st.elapsed() << " ms" << Qt::endl;
    st.restart();
    // Twenty page steps, each followed by a direct repaint of PB1, so painting is part of the
    // time.
    for (int i = 0; i < 20; ++i) {
        preview.NextPageButClick();
        preview.PB1->repaint();
    }
    out << QStringLiteral("paging: 20 pages in %1 ms").arg(st.elapsed()) << Qt::endl;
    st.restart();
    preview.LastPageSpeedClick();
    preview.PB1->repaint();
    out << QStringLiteral("last page: %1 ms").arg(st.elapsed()) << Qt::endl;
    // Each zoom index is set on the box, and ZoomBoxChange is then called directly before the
    // repaint; the printed name is the box's own text at that index.
    for (int index : {9, 11, 3, 1, 0}) {
        st.restart();
        preview.ZoomBox->setCurrentIndex(index);
        preview.ZoomBoxChange();
        preview.repaint();
        out << QStringLiteral("zoom \"%1\": %2 ms").arg(preview.ZoomBox->itemText(index)).arg(st.elapsed())
            << Qt::endl;
    }
    st.restart();
    preview.TwoPageBut->click();
    preview.repaint();
    preview.GridBut->click();
    preview.repaint();
    out << QStringLiteral("two pages with grid: %1 ms").arg(st.elapsed()) << Qt::endl;
    const QString pdf = QDir(o.dataDir).absoluteFilePath(QStringLiteral("vorschau.pdf"));
    printer.setOutputFileName(pdf);
    st.restart();
    // Prints pages 1 to 9999 of the viewer to vorschau.pdf in the data folder.
    shown.viewer->printPages(printer, 1, 9999, {});
    out << QStringLiteral("printing all pages to PDF: %1 ms, %2 KB")
               .arg(st.elapsed())
               .arg(QFileInfo(pdf).size() / 1024)
        << Qt::endl;
    out << "peak memory " << peakRssMb() << " MB" << Qt::endl;
    return 0;
}

// The report page of the first n listed rows of the 2 % database.
QString pageOfRows(const Options& o, int rows)
{
    // Runs the full scan of the 2 % database on the default connection into a page buffer, then
    // cuts it down to the requested rows.
    if (!openDatabase(dbFile(o, 2)))
        return {};
    Query qry1(QStringLiteral("qry1"));
    Query qryExec(QStringLiteral("qryExec"));
    InvalidLinkScan scan(qry1, qryExec);
    PageBuffer page;
    scan.run(page);
    // Keep the head, the first n rows and the end.
    PageBuffer cut;
    int seen = 0;
    bool inRows = true;
    for (const QString& line : page) {
        if (line == QStringLiteral("<tr>"))
            ++seen;
        // Lines are dropped once more than rows + 1 "<tr>" lines have been seen, until the first
        // "</table>". Example with rows = 2: the first three <tr> blocks stay and the fourth is
        // dropped. Every line after that "</table>" is kept, whatever it holds.
        if (seen > rows + 1 && inRows && line != QStringLiteral("</table>"))
            continue;
        if (line == QStringLiteral("</table>"))
            inRows = false;
        cut << line;
    }
    // The kept lines are joined with CR LF into one HTML text.
    return cut.join(QStringLiteral("\r\n"));
}

int scenarioPreview5000(const Options& o)
{
    const QString html = pageOfRows(o, 5000);
    ShownPage shown;
    QElapsedTimer t;
    t.start();
    // The HTML is loaded straight into the viewer, without a refresh, and the time includes the
    // direct repaint.
    shown.viewer->loadFromString(html);
    shown.viewer->viewport()->repaint();
    out << "== 5,000-row report: shown in " << t.elapsed() << " ms" << Qt::endl;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    t.restart();
    bool cancelled = false;
    TPreviewForm preview(nullptr, *shown.viewer, printer, QString(), &cancelled);
    out << "preview opened (" << preview.pageCount() << " pages laid out) in " << t.elapsed() << " ms"
        << Qt::endl;
    preview.setWindowState(Qt::WindowNoState);
    preview.resize(1100, 800);
    preview.show();
    t.restart();
    // Steps through as many pages as the preview counts, each with a direct repaint.
    for (int i = 0; i < preview.pageCount(); ++i) {
        preview.NextPageButClick();
        preview.PB1->repaint();
    }
    out << "paged through all " << preview.pageCount() << " pages in " << t.elapsed() << " ms" << Qt::endl;
    t.restart();
    // Selects the zoom tool and clicks six times at (100, 100); the resulting zoom is printed as a
    // percentage.
    preview.ZoomCursorBut->click();
    for (int i = 0; i < 6; ++i)
        preview.PB1MouseDown(Qt::LeftButton, QPoint(100, 100));
    preview.repaint();
    out << "6 zoom-tool clicks (to " << int(preview.zoom() * 100) << "%) in " << t.elapsed() << " ms"
        << Qt::endl;
    out << "peak memory " << peakRssMb() << " MB" << Qt::endl;
    if (o.compare) {
        QTextBrowser browser;
        // For comparison, a QTextBrowser of about the page's size, with its scroll bar always
        // shown. It is shown and given its events before the timer starts.
        browser.resize(1227, 730);
        browser.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        browser.show();
        QCoreApplication::processEvents();
        t.restart();
        browser.setHtml(html);
        browser.viewport()->repaint();
        out << "for comparison, QTextBrowser shows the same page in " << t.elapsed() << " ms" << Qt::endl;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // With neither a platform nor a display set, Qt's offscreen platform lets the bench run
    // without a screen. It has to be set before QApplication is created.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments().mid(1);
    // Numbers are read without checking, so a non-number gives 0.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--data") && i + 1 < args.size())
            o.dataDir = args[++i];
        else if (a == QStringLiteral("--links") && i + 1 < args.size())
            o.links = args[++i].toInt();
        else if (a == QStringLiteral("--invoices") && i + 1 < args.size())
            o.invoices = args[++i].toInt();
        else if (a == QStringLiteral("--compare"))
            o.compare = true;
        else if (a == QStringLiteral("--scenario") && i + 1 < args.size())
            o.scenario = args[++i];
        else if (a == QStringLiteral("--missing") && i + 1 < args.size())
            o.missingPercent = args[++i].toInt();
        else if (a == QStringLiteral("--sqlite") && i + 1 < args.size())
            o.sqliteFiles << QFileInfo(args[++i]).absoluteFilePath();
        else if (a == QStringLiteral("--mariadb") && i + 1 < args.size())
            o.mariadb = args[++i];
        else if (a == QStringLiteral("--mariadb-database") && i + 1 < args.size())
            o.mariadbDatabases << args[++i];
        else if (a == QStringLiteral("--program") && i + 1 < args.size())
            o.program = QFileInfo(args[++i]).absoluteFilePath();
        else {
            std::fprintf(stderr,
                         "bench_report: unknown argument %s\nusage: bench_report [--data DIR] [--links N] "
                         "[--invoices N] [--compare] | --sqlite FILE [--sqlite FILE ...] [--data DIR] "
                         "[--program PATH] | --mariadb dsn|server [--mariadb-database NAME ...] [--data DIR] "
                         "[--program PATH]\n",
                         qPrintable(a));
            return 2;
        }
    }
    // The data folder is made absolute before any path is built from it, so paths written into INI
    // files and passed to other processes all name the same place.
    o.dataDir = QDir(o.dataDir).absolutePath();
    // By default the program timed is kvdokman in the folder above the bench executable.
    if (o.program.isEmpty())
        o.program =
            QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../kvdokman"));
    // --sqlite or --mariadb runs only the command-line report, on the given databases, and
    // generates no data.
    if (!o.sqliteFiles.isEmpty() || !o.mariadb.isEmpty()) {
        QDir().mkpath(o.dataDir);
        return scenarioCli(o);
    }

    // With --scenario this process is one of the children and runs only that scenario, returning
    // its code.
    if (o.scenario == QStringLiteral("refresh"))
        return scenarioRefresh(o);
    if (o.scenario == QStringLiteral("cli"))
        return scenarioCli(o);
    if (o.scenario == QStringLiteral("preview"))
        return scenarioPreview(o);
    if (o.scenario == QStringLiteral("preview5000"))
        return scenarioPreview5000(o);

    // The parent generates files for links + invoices and the 2 % and 10 % databases, then starts
    // itself once for each scenario, with the child's output forwarded. It returns 0 once all four
    // have finished.
    QDir().mkpath(o.dataDir);
    if (!generateFiles(o, o.links + o.invoices) || !generateDatabase(o, 2) || !generateDatabase(o, 10))
        return 1;
    out << "data: " << o.links << " article links, " << o.invoices << " invoice document links in "
        << o.dataDir << Qt::endl;
    const QList<QStringList> runs = {{QStringLiteral("refresh"), QStringLiteral("2")},
                                     {QStringLiteral("cli"), QStringLiteral("2")},
                                     {QStringLiteral("preview"), QStringLiteral("10")},
                                     {QStringLiteral("preview5000"), QStringLiteral("2")}};
    for (const QStringList& r : runs) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList childArgs = {QStringLiteral("--data"),    o.dataDir, QStringLiteral("--scenario"), r[0],
                                 QStringLiteral("--missing"), r[1]};
        if (o.compare)
            childArgs << QStringLiteral("--compare");
        child.start(QCoreApplication::applicationFilePath(), childArgs);
        // No time limit; each child runs to its end before the next one starts.
        child.waitForFinished(-1);
    }
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of the invalid-link report over a file share with network latency: the files lie
// behind slowfs (a FUSE view that answers every metadata request after a fixed delay), the links
// name them by a Windows drive ("K:\d0001\...") that a path pair maps to the mount point, and the
// command-line report runs over them. In the same run, stat-floor tests the same full paths with
// 64 tests in flight: the floor a parallel scan can approach. Prints the report's time, the floor
// and their ratio for each number of links.
//
//   bench_sharescan [--data DIR] [--tools DIR] [--delay-us N | --smb [--smb-port N]] [--links N[,N...]]
//
// --tools names the folder with slowfs and stat-floor (built by the slowshare tool's build script;
// default: $SLOWSHARE_BIN, else ./slowshare-bin). Defaults: --data ./bench_sharescan_data (kept for
// the next run), --delay-us 1000, --links 20000,320000. 2 % of the links name missing files.
// Needs /dev/fuse and the right to mount FUSE file systems.
//
// With --smb the files lie on a real SMB share instead: Samba on loopback, mounted through smbnetfs
// (scripts/smb-test-server.sh, root needed), and beside stat-floor the run times list-floor (each
// folder listed once, the rest tested by itself), the floor of a scan that reads folders whole.
// --delay-us does not apply there; --smb-port chooses the server's port (default 44990).
#include "cli/reportcli.h"
#include "db/dialect.h"
#include "db/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>
#include <sys/resource.h>

namespace {

QTextStream out(stdout);

struct Options
{
    QString dataDir = QStringLiteral("bench_sharescan_data");
    QString tools;
    int delayUs = 1000;
    QList<int> sizes{20000, 320000};
    bool smb = false;
    int smbPort = 44990;
};

// The project's scripts: beside this program's source folder (compiled in), or $KV_SOURCE_DIR.
QString sourceDir()
{
    const QString fromEnv = qEnvironmentVariable("KV_SOURCE_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(KV_SOURCE_DIR) : fromEnv;
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 0);
}

double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

QString folderName(int i)
{
    return QStringLiteral("d%1").arg(i / 1000, 4, 10, QLatin1Char('0'));
}

QString fileName(int i)
{
    return QStringLiteral("Zeichnung-%1.pdf").arg(i, 7, 10, QLatin1Char('0'));
}

bool missing(int i)
{
    return i % 50 == 0; // 2 %
}

// The files of the largest run under DIR/share (the missing ones are left out).
bool generateFiles(const QString& share, int total)
{
    const QString stamp = share + QStringLiteral("-%1.done").arg(total);
    if (QFile::exists(stamp))
        return true;
    out << "generating " << total << " files ..." << Qt::endl;
    for (int i = 0; i < total; ++i) {
        if (i % 1000 == 0 && !QDir().mkpath(share + u'/' + folderName(i)))
            return false;
        if (missing(i))
            continue;
        QFile f(share + u'/' + folderName(i) + u'/' + fileName(i));
        if (!f.open(QIODevice::WriteOnly)) {
            out << "cannot create " << f.fileName() << Qt::endl;
            return false;
        }
    }
    QFile s(stamp);
    return s.open(QIODevice::WriteOnly);
}

// N article links, stored as the Windows workplaces store them: "K:\d0001\" + file name.
bool generateDatabase(const QString& file, int links)
{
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
        q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        q.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
        for (const QString& s : schemaStatements(DatabaseType::SQLITE))
            ok = ok && q.exec(s);
        db.transaction();
        q.prepare(QStringLiteral("INSERT INTO MART (ARTNR, TYP, BEZEICHNUNG) VALUES (?, ?, ?)"));
        for (int a = 0; ok && a < links / 3 + 1; ++a) {
            q.addBindValue(QStringLiteral("A%1").arg(a, 7, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("Typ %1").arg(a % 40));
            q.addBindValue(QStringLiteral("Artikel %1").arg(a));
            ok = q.exec();
        }
        q.prepare(QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME, TEXT, BILDKENNZ) "
                                 "VALUES (?, ?, ?, ?, '', 0)"));
        for (int i = 0; ok && i < links; ++i) {
            q.addBindValue(QStringLiteral("A%1").arg(i / 3, 7, 10, QLatin1Char('0')));
            q.addBindValue(i % 3 + 1);
            q.addBindValue(fileName(i));
            q.addBindValue(QString(QStringLiteral("K:\\") + folderName(i) + u'\\'));
            ok = q.exec();
        }
        if (!ok)
            out << "insert failed: " << q.lastError().text() << Qt::endl;
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("gen"));
    return ok && QFile::rename(tmp, file);
}

bool isMounted(const QString& point)
{
    QFile f(QStringLiteral("/proc/self/mounts"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray needle = ' ' + QFile::encodeName(point) + ' ';
    return f.readAll().contains(needle);
}

int runTool(const QString& program, const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted()) {
        out << "cannot start " << program << Qt::endl;
        return -1;
    }
    p.waitForFinished(-1);
    const QString text = QString::fromLocal8Bit(p.readAll());
    if (output)
        *output = text;
    else if (!text.trimmed().isEmpty())
        out << text.trimmed() << Qt::endl;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int run(const Options& o)
{
    const QString slowfs = QDir(o.tools).absoluteFilePath(QStringLiteral("slowfs"));
    const QString statFloor = QDir(o.tools).absoluteFilePath(QStringLiteral("stat-floor"));
    const QString listFloor = QDir(o.tools).absoluteFilePath(QStringLiteral("list-floor.py"));
    if ((!o.smb && !QFileInfo(slowfs).isExecutable()) || !QFileInfo(statFloor).isExecutable() ||
        (o.smb && !QFileInfo::exists(listFloor))) {
        out << "slowfs, stat-floor and list-floor.py not found in " << o.tools
            << " (build them with ../shared/tools/slowshare/build DIR, copy list-floor.py there too, and "
               "pass "
               "--tools DIR)"
            << Qt::endl;
        return 2;
    }
    QDir().mkpath(o.dataDir);
    const QDir data(QFileInfo(o.dataDir).absoluteFilePath());
    const QString smbBase = data.absoluteFilePath(QStringLiteral("smb"));
    const QString smbScript = sourceDir() + QStringLiteral("/scripts/smb-test-server.sh");
    const QString share =
        o.smb ? smbBase + QStringLiteral("/share") : data.absoluteFilePath(QStringLiteral("share"));
    const QString mount = o.smb ? smbBase + QStringLiteral("/mnt/127.0.0.1:%1/dok").arg(o.smbPort)
                                : data.absoluteFilePath(QStringLiteral("mnt"));
    int largest = 0;
    for (int n : o.sizes)
        largest = qMax(largest, n);
    if (o.smb) {
        // The server's start empties its share: the files come after it.
        QFile::remove(share + QStringLiteral("-%1.done").arg(largest));
        if (runTool(QStringLiteral("bash"),
                    {smbScript, QStringLiteral("start"), smbBase, QString::number(o.smbPort)}) != 0 ||
            QFile::exists(smbBase + QStringLiteral("/unavailable"))) {
            out << "no SMB share (see the line above)" << Qt::endl;
            return 2;
        }
        if (!generateFiles(share, largest))
            return 2;
    } else {
        if (!generateFiles(share, largest))
            return 2;
        QDir().mkpath(mount);
        if (isMounted(mount))
            runTool(QStringLiteral("fusermount3"), {QStringLiteral("-u"), mount});
        if (runTool(slowfs, {share, QString::number(o.delayUs), mount}) != 0 || !isMounted(mount)) {
            out << "slowfs could not mount " << mount << Qt::endl;
            return 2;
        }
    }
    // No pairs but the one given on the command line.
    qputenv("KVDOKMAN_PATHMAP_FILE", QFile::encodeName(data.absoluteFilePath(QStringLiteral("keine.ini"))));
    if (o.smb)
        out << "share: Samba on loopback through smbnetfs; ";
    else
        out << "share: slowfs, " << o.delayUs << " us per request; ";
    out << QThread::idealThreadCount() << " cores, load average " << loadAverage() << Qt::endl;
    int status = 0;
    for (int n : o.sizes) {
        const QString db = data.absoluteFilePath(QStringLiteral("links-%1.db").arg(n));
        if (!generateDatabase(db, n)) {
            status = 2;
            break;
        }
        const QString ini = data.absoluteFilePath(QStringLiteral("KORVAN-%1.INI").arg(n));
        {
            QFile f(ini);
            if (!f.open(QIODevice::WriteOnly))
                return 2;
            f.write(QStringLiteral("[Options]\r\nDatabaseDriverName=SQLITE\r\nDatabaseName=%1\r\n")
                        .arg(db)
                        .toUtf8());
        }
        // The full paths the report tests, for the floor.
        const QString paths = data.absoluteFilePath(QStringLiteral("paths-%1.txt").arg(n));
        {
            QFile f(paths);
            if (!f.open(QIODevice::WriteOnly))
                return 2;
            QByteArray text;
            for (int i = 0; i < n; ++i)
                text += QFile::encodeName(mount + u'/' + folderName(i) + u'/' + fileName(i)) + '\n';
            f.write(text);
        }

        // The first pass over names the kernel has never seen runs nearly one request at a time
        // (a name not yet in the kernel's name cache is looked up under its folder's lock; later
        // passes only revalidate, in parallel), whoever makes it. One pass of stat-floor first, so
        // that the report and the floor meet the same share; then report and floor alternate
        // twice, and the best of each counts.
        QString warmText;
        runTool(statFloor, {paths, QStringLiteral("64")}, &warmText);
        out << QStringLiteral("%1 links: warm-up (stat-floor) %2").arg(n).arg(warmText.trimmed()) << Qt::endl;
        double bestReport = -1;
        double bestFloor = -1;
        int code = -1;
        for (int round = 1; round <= 2; ++round) {
            QString summary, errors;
            QTextStream so(&summary), se(&errors);
            const double cpu0 = cpuMs();
            QElapsedTimer t;
            t.start();
            code = runReportCommand({QStringLiteral("/K:") + ini.chopped(4), QStringLiteral("--report"),
                                     data.absoluteFilePath(QStringLiteral("bericht-%1.html").arg(n)),
                                     QStringLiteral("--path-map"), QStringLiteral("K:\\=") + mount},
                                    &so, &se);
            const double reportMs = t.nsecsElapsed() / 1e6;
            const double reportCpu = cpuMs() - cpu0;
            so.flush();
            se.flush();

            QString floorText;
            if (o.smb)
                runTool(QStringLiteral("python3"), {listFloor, paths, QStringLiteral("64")}, &floorText);
            else
                runTool(statFloor, {paths, QStringLiteral("64")}, &floorText);
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("([0-9.]+) ?(ms|s)\\b")).match(floorText);
            const double floorMs =
                m.hasMatch() ? m.captured(1).toDouble() * (m.captured(2) == QStringLiteral("s") ? 1000 : 1)
                             : 0;
            if (bestReport < 0 || reportMs < bestReport)
                bestReport = reportMs;
            if (floorMs > 0 && (bestFloor < 0 || floorMs < bestFloor))
                bestFloor = floorMs;

            out << QStringLiteral("%1 links, round %2: report %3 ms (CPU %4 ms, exit %5: %6)")
                       .arg(n)
                       .arg(round)
                       .arg(reportMs, 0, 'f', 0)
                       .arg(reportCpu, 0, 'f', 0)
                       .arg(code)
                       .arg(summary.trimmed() + errors.trimmed())
                << Qt::endl;
            out << QStringLiteral("%1 links, round %2: %3 %4")
                       .arg(n)
                       .arg(round)
                       .arg(o.smb ? QStringLiteral("list-floor") : QStringLiteral("stat-floor"))
                       .arg(floorText.trimmed())
                << Qt::endl;
        }
        if (bestFloor > 0)
            out << QStringLiteral(
                       "%1 links: best report %2 ms, best floor %3 ms, report / floor = %4 (load average %5)")
                       .arg(n)
                       .arg(bestReport, 0, 'f', 0)
                       .arg(bestFloor, 0, 'f', 0)
                       .arg(bestReport / bestFloor, 0, 'f', 2)
                       .arg(loadAverage())
                << Qt::endl;
        if (code != 1)
            status = 1; // 2 % of the links are missing: the report must list them
    }
    if (o.smb)
        runTool(QStringLiteral("bash"),
                {smbScript, QStringLiteral("stop"), smbBase, QString::number(o.smbPort)});
    else
        runTool(QStringLiteral("fusermount3"), {QStringLiteral("-u"), mount});
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    Options o;
    o.tools = qEnvironmentVariable("SLOWSHARE_BIN", QStringLiteral("slowshare-bin"));
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QStringLiteral("--data") && hasValue)
            o.dataDir = args[++i];
        else if (a == QStringLiteral("--tools") && hasValue)
            o.tools = args[++i];
        else if (a == QStringLiteral("--delay-us") && hasValue)
            o.delayUs = args[++i].toInt();
        else if (a == QStringLiteral("--smb"))
            o.smb = true;
        else if (a == QStringLiteral("--smb-port") && hasValue)
            o.smbPort = args[++i].toInt();
        else if (a == QStringLiteral("--links") && hasValue) {
            o.sizes.clear();
            for (const QString& n : args[++i].split(u','))
                if (n.toInt() > 0)
                    o.sizes << n.toInt();
        } else {
            out << "usage: bench_sharescan [--data DIR] [--tools DIR] [--delay-us N | --smb [--smb-port N]] "
                   "[--links N[,N...]]"
                << Qt::endl;
            return 2;
        }
    }
    return run(o);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The invalid-link report over a real SMB share: Samba on loopback, mounted through smbnetfs (the
// share ignores letter case and answers EIO while its server is away). Links are stored as the
// Windows workplaces store them (K:\...) and read through a path pair onto the mount.
#include "cli/movefoldercli.h"
#include "cli/reportcli.h"
#include "db/query.h"
#include "scan/linkscan.h"
#include "smbshare.h"
#include "testdb.h"

#include <QFile>
#include <QTextStream>

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// The article numbers of the rows the page lists as missing.
QStringList listedArticles(const PageBuffer& page)
{
    QStringList listed;
    static const QRegularExpression anchor(QStringLiteral("#VerknLoe\\(([^/]+)/[0-9]+\\)"));
    for (const QString& line : page) {
        const QRegularExpressionMatch m = anchor.match(line);
        if (m.hasMatch())
            listed << m.captured(1);
    }
    return listed;
}

void addLink(TestDatabase& tdb, const QString& artnr, const QString& folder, const QString& file)
{
    QSqlQuery q(QSqlDatabase::database(tdb.connectionName()));
    QVERIFY(
        q.prepare(QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME, TEXT, BILDKENNZ) "
                                 "VALUES (?, 1, ?, ?, '', 0)")));
    q.addBindValue(artnr);
    q.addBindValue(file);
    q.addBindValue(folder);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

ReportScanResult scan(const SmbShare& share, PageBuffer& page, bool autoCorrect = false)
{
    Query qry1(QStringLiteral("qry1"));
    Query qryExec(QStringLiteral("qryExec"));
    InvalidLinkScan s(qry1, qryExec);
    s.setAutoCorrect(autoCorrect);
    PathMap map;
    map.add(QStringLiteral("K:\\"), share.mountedFolder());
    s.setPathMap(map);
    return s.run(page);
}

// The KORVAN.INI of the command-line runs: the test database.
QString writeIni(const TestDatabase& tdb)
{
    const QString base = tdb.dir() + QStringLiteral("/KORVAN");
    QFile ini(base + QStringLiteral(".INI"));
    if (!ini.open(QIODevice::WriteOnly))
        return {};
    ini.write(QStringLiteral("[Options]\r\nDatabaseDriverName=SQLITE\r\nDatabaseName=%1\r\n")
                  .arg(tdb.fileName())
                  .toUtf8());
    return QStringLiteral("/K:") + base;
}

struct Run
{
    int code = -1;
    QString out;
    QString err;
};

template <typename Command> Run runCommand(Command command, const QStringList& arguments)
{
    Run r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    r.code = command(arguments, &out, &err);
    out.flush();
    err.flush();
    return r;
}

// Resets the scan's test hooks and starts the server again whatever way a test ends.
struct ScanHooksGuard
{
    ~ScanHooksGuard()
    {
        SetReportScanTestHooks(ReportScanTestHooks());
        SmbShare::startServer();
    }
};

} // namespace

class TestReportSmb : public QObject
{
    Q_OBJECT
private slots:
    void init() { KV_REQUIRE_SMB(); }

    // Files present on the share are not listed, whatever the letter case of the link (the share
    // ignores it, as the Windows workplaces that stored the link do); a missing one is.
    void presentFilesAreNotListed()
    {
        SmbShare share(QString::fromLatin1(QTest::currentTestFunction()));
        TestDatabase tdb;
        QVERIFY(share.putFile(QStringLiteral("Zeichnungen/Plan.pdf")));
        // Enough files in one folder that the scan reads the folder as a whole.
        for (int i = 0; i < 40; ++i) {
            QVERIFY(share.putFile(QStringLiteral("Zeichnungen/z%1.dwg").arg(i)));
            addLink(tdb, QStringLiteral("Z%1").arg(i, 2, 10, QLatin1Char('0')),
                    QStringLiteral("K:\\Zeichnungen\\"), QStringLiteral("z%1.dwg").arg(i));
        }
        addLink(tdb, QStringLiteral("A1"), QStringLiteral("K:\\Zeichnungen\\"), QStringLiteral("Plan.pdf"));
        addLink(tdb, QStringLiteral("A2"), QStringLiteral("K:\\ZEICHNUNGEN\\"), QStringLiteral("PLAN.PDF"));
        addLink(tdb, QStringLiteral("A3"), QStringLiteral("K:\\Zeichnungen\\"), QStringLiteral("fehlt.pdf"));
        PageBuffer page;
        const ReportScanResult r = scan(share, page);
        QCOMPARE(r.notChecked, 0);
        QCOMPARE(r.linksTested, 43);
        QCOMPARE(listedArticles(page), QStringList{QStringLiteral("A3")});
    }

    // A server that is gone before the scan: nothing under the share is listed, every link is
    // counted as not checked.
    void serverGoneBeforeTheScan()
    {
        SmbShare share(QString::fromLatin1(QTest::currentTestFunction()));
        TestDatabase tdb;
        QVERIFY(share.putFile(QStringLiteral("a.pdf")));
        addLink(tdb, QStringLiteral("A1"), QStringLiteral("K:\\"), QStringLiteral("a.pdf"));
        addLink(tdb, QStringLiteral("A2"), QStringLiteral("K:\\"), QStringLiteral("fehlt.pdf"));
        QVERIFY(SmbShare::stopServer());
        PageBuffer page;
        const ReportScanResult r = scan(share, page);
        QVERIFY(SmbShare::startServer());
        QCOMPARE(r.notChecked, 2);
        QCOMPARE(listedArticles(page), QStringList());
    }

    // The file server stops in the middle of a scan (after the first of three batches) and stays
    // away: the share's answers are EIO, not "no such file". No link is listed as missing, not even
    // the one proven missing before the server went (the root failed at the end), nothing is
    // corrected, and the command line says exit 3 with the root in its summary.
    void serverGoneInTheMiddleOfAScan()
    {
        SmbShare share(QString::fromLatin1(QTest::currentTestFunction()));
        TestDatabase tdb;
        for (int i = 0; i < 30; ++i) {
            const QString artnr = QStringLiteral("B%1").arg(i, 2, 10, QLatin1Char('0'));
            if (i == 3)
                addLink(tdb, artnr, QStringLiteral("K:\\Zeichnungen\\"), QStringLiteral("fehlt.pdf"));
            else if (i == 25) {
                // The "P-" family: the renamed file is there, the correction would relink.
                QVERIFY(share.putFile(QStringLiteral("Zeichnungen/4711-P.dwg")));
                addLink(tdb, artnr, QStringLiteral("K:\\Zeichnungen\\"), QStringLiteral("P-4711.dwg"));
            } else {
                QVERIFY(share.putFile(QStringLiteral("Zeichnungen/z%1.dwg").arg(i)));
                addLink(tdb, artnr, QStringLiteral("K:\\Zeichnungen\\"), QStringLiteral("z%1.dwg").arg(i));
            }
        }
        const QString iniSwitch = writeIni(tdb);
        QVERIFY(!iniSwitch.isEmpty());
        ScanHooksGuard guard;
        ReportScanTestHooks hooks;
        hooks.batchRows = 10;
        int stoppedAfter = 0;
        hooks.afterBatch = [&](int batch) {
            if (batch == 1 && SmbShare::stopServer())
                stoppedAfter = batch;
        };
        SetReportScanTestHooks(hooks);
        const QString reportFile = tdb.dir() + QStringLiteral("/bericht.html");
        const QString csvFile = tdb.dir() + QStringLiteral("/bericht.csv");
        const Run r = runCommand(runReportCommand,
                                 {iniSwitch, QStringLiteral("--report"), reportFile, QStringLiteral("--csv"),
                                  csvFile, QStringLiteral("--auto-correct"), QStringLiteral("--path-map"),
                                  QStringLiteral("K:\\=") + share.mountedFolder()});
        QCOMPARE(stoppedAfter, 1);
        QCOMPARE(r.code, 3);
        QVERIFY2(r.out.contains(QStringLiteral("30 nicht geprüft")), qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(share.mountedFolder()), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("0 ungültige Artikel-Verknüpfungen")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral(", 0 korrigiert")), qPrintable(r.out));
        QCOMPARE(tdb.scalar(QStringLiteral("SELECT DATEINAME FROM MARTBILD WHERE ARTNR='B25'")).toString(),
                 QStringLiteral("P-4711.dwg"));
        QFile page(reportFile);
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray html = page.readAll();
        QVERIFY(!html.contains("#VerknLoe("));
        QFile csv(csvFile);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString csvText = QString::fromUtf8(csv.readAll());
        QVERIFY2(!csvText.contains(QStringLiteral("Datei fehlt")), qPrintable(csvText));
    }

    // A name Windows forbids (":" "?" "*" "<" ">" "|" "\"") is judged without asking the share: on
    // a real SMB share such a request makes the share answer EIO to every test in flight, so the
    // valid links beside it would come out as not checked or missing.
    void forbiddenNamesDoNotTouchTheShare()
    {
        SmbShare share(QString::fromLatin1(QTest::currentTestFunction()));
        TestDatabase tdb;
        for (int i = 0; i < 40; ++i) {
            QVERIFY(share.putFile(QStringLiteral("Rechnungen/r%1.pdf").arg(i)));
            addLink(tdb, QStringLiteral("R%1").arg(i, 2, 10, QLatin1Char('0')),
                    QStringLiteral("K:\\Rechnungen\\"), QStringLiteral("r%1.pdf").arg(i));
        }
        const QStringList forbidden{QStringLiteral("a:b.pdf"),    QStringLiteral("frage?.pdf"),
                                    QStringLiteral("stern*.pdf"), QStringLiteral("<klein.pdf"),
                                    QStringLiteral("groß>.pdf"),  QStringLiteral("rohr|.pdf"),
                                    QStringLiteral("zitat\".pdf")};
        for (int i = 0; i < forbidden.size(); ++i)
            addLink(tdb, QStringLiteral("X%1").arg(i), QStringLiteral("K:\\Rechnungen\\"), forbidden[i]);
        addLink(tdb, QStringLiteral("Y1"), QStringLiteral("K:\\Ordner:neu\\"), QStringLiteral("r1.pdf"));
        PageBuffer page;
        const ReportScanResult r = scan(share, page);
        QCOMPARE(r.notChecked, 0);
        QStringList expected;
        for (int i = 0; i < forbidden.size(); ++i)
            expected << QStringLiteral("X%1").arg(i);
        expected << QStringLiteral("Y1");
        QCOMPARE(listedArticles(page), expected);
        QVERIFY(page.join(QString()).contains(QStringLiteral("Name unter Windows nicht zulässig")));
    }

    // Windows drops a trailing dot and blank of a name: "Angebot.pdf." names "Angebot.pdf" on the
    // share, and the share ignores the case of the folder and the name.
    void trailingDotsAndBlanksAsWindowsReadsThem()
    {
        SmbShare share(QString::fromLatin1(QTest::currentTestFunction()));
        TestDatabase tdb;
        QVERIFY(share.putFile(QStringLiteral("Angebote/Angebot.pdf")));
        addLink(tdb, QStringLiteral("T1"), QStringLiteral("K:\\Angebote\\"), QStringLiteral("Angebot.pdf."));
        addLink(tdb, QStringLiteral("T2"), QStringLiteral("K:\\Angebote\\"), QStringLiteral("Angebot.pdf. "));
        addLink(tdb, QStringLiteral("T3"), QStringLiteral("K:\\ANGEBOTE.\\"), QStringLiteral("ANGEBOT.PDF"));
        addLink(tdb, QStringLiteral("T4"), QStringLiteral("K:\\Angebote\\"), QStringLiteral("Angebot.pd"));
        PageBuffer page;
        const ReportScanResult r = scan(share, page);
        QCOMPARE(r.notChecked, 0);
        QCOMPARE(listedArticles(page), QStringList{QStringLiteral("T4")});
    }

    // A moved folder over the share: the stored K:\ folders change, and "only existing" tests the
    // new place through the path pair on the share (a link whose file is not at the new place stays).
    void moveFolderOverTheShare()
    {
        SmbShare share(QString::fromLatin1(QTest::currentTestFunction()));
        TestDatabase tdb;
        QVERIFY(share.putFile(QStringLiteral("Plaene/a.pdf")));
        QVERIFY(share.putFile(QStringLiteral("Plaene/Sub/b.pdf")));
        addLink(tdb, QStringLiteral("M1"), QStringLiteral("K:\\Zeichnungen\\"), QStringLiteral("a.pdf"));
        addLink(tdb, QStringLiteral("M2"), QStringLiteral("K:\\Zeichnungen\\Sub\\"), QStringLiteral("B.PDF"));
        addLink(tdb, QStringLiteral("M3"), QStringLiteral("K:\\Zeichnungen\\"), QStringLiteral("weg.pdf"));
        addLink(tdb, QStringLiteral("M4"), QStringLiteral("K:\\Zeichnungen-alt\\"), QStringLiteral("a.pdf"));
        const QString iniSwitch = writeIni(tdb);
        const Run r = runCommand(
            runMoveFolderCommand,
            {iniSwitch, QStringLiteral("--move-folder"), QStringLiteral("K:\\Zeichnungen"),
             QStringLiteral("--to"), QStringLiteral("K:\\Plaene\\"), QStringLiteral("--only-existing"),
             QStringLiteral("--path-map"), QStringLiteral("K:\\=") + share.mountedFolder()});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        const auto folder = [&](const char* artnr) {
            return tdb
                .scalar(QStringLiteral("SELECT PFADNAME FROM MARTBILD WHERE ARTNR='%1'")
                            .arg(QLatin1String(artnr)))
                .toString();
        };
        QCOMPARE(folder("M1"), QStringLiteral("K:\\Plaene\\"));
        QCOMPARE(folder("M2"), QStringLiteral("K:\\Plaene\\Sub\\"));
        QCOMPARE(folder("M3"), QStringLiteral("K:\\Zeichnungen\\"));
        QCOMPARE(folder("M4"), QStringLiteral("K:\\Zeichnungen-alt\\"));
        QVERIFY2(r.out.contains(QStringLiteral("2 Verknüpfungen geändert")), qPrintable(r.out));
    }
};

QTEST_GUILESS_MAIN(TestReportSmb)
#include "tst_report_smb.moc"

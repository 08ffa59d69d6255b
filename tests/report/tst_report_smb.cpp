// SPDX-License-Identifier: GPL-3.0-or-later
// The invalid-link report over a real SMB share: Samba on loopback, mounted through smbnetfs (the
// share ignores letter case and answers EIO while its server is away). Links are stored as the
// Windows workplaces store them (K:\...) and read through a path pair onto the mount.
#include "db/query.h"
#include "report/linkscan.h"
#include "smbshare.h"
#include "testdb.h"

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
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME, TEXT, BILDKENNZ) "
                                     "VALUES (?, 1, ?, ?, '', 0)")));
    q.addBindValue(artnr);
    q.addBindValue(file);
    q.addBindValue(folder);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

ReportScanResult scan(const SmbShare& share, PageBuffer& page)
{
    Query qry1(QStringLiteral("qry1"));
    Query qryExec(QStringLiteral("qryExec"));
    InvalidLinkScan s(qry1, qryExec);
    PathMap map;
    map.add(QStringLiteral("K:\\"), share.mountedFolder());
    s.setPathMap(map);
    return s.run(page);
}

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
            addLink(tdb, QStringLiteral("Z%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("K:\\Zeichnungen\\"),
                    QStringLiteral("z%1.dwg").arg(i));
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
};

QTEST_GUILESS_MAIN(TestReportSmb)
#include "tst_report_smb.moc"

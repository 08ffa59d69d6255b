// SPDX-License-Identifier: GPL-3.0-or-later
// The invalid-link report over links stored by Windows workplaces, on a temporary SQLite database.
#include "db/query.h"
#include "scan/linkscan.h"
#include "sharescancases.h"
#include "testdb.h"

#include <QDir>
#include <QRegularExpression>

class TestShareScan : public QObject
{
    Q_OBJECT
private slots:
    void report()
    {
        // base ends with a separator, so the share folders and KORVAN.INI land in the database's
        // own folder by plain concatenation.
        TestDatabase tdb;
        const QString base = tdb.dir() + u'/';
        QVERIFY(sharescan::makeShares(base));
        // Table names are given in upper case here and in lower case in the MariaDB test, so the
        // same helper fills the tables on either server.
        QVERIFY(sharescan::fillLinks(QSqlDatabase::database(tdb.connectionName()), base,
                                     QStringLiteral("MARTBILD"), QStringLiteral("DOKUMENT"),
                                     QStringLiteral("EINGANGSRECH")));
        // The report is started with /K:<base>KORVAN, so the INI must be named KORVAN.INI inside
        // base; CRLF line ends match the form the file has on a Windows workplace.
        QFile ini(base + QStringLiteral("KORVAN.INI"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Options]\r\nDatabaseDriverName=SQLITE\r\nDatabaseName=%1\r\n")
                      .arg(tdb.fileName())
                      .toUtf8());
        ini.close();
        // The lambda lets the shared checks read single values through this test's own connection.
        sharescan::checkReport(
            QStringLiteral("/K:") + base + QStringLiteral("KORVAN"), base,
            [&](const QString& sql) { return tdb.scalar(sql).toString(); }, QStringLiteral("MARTBILD"));
        sharescan::checkFailingShare(QStringLiteral("/K:") + base + QStringLiteral("KORVAN"), base);
    }

    // More links than the scan tests in one go: every missing file is listed, in the query's order,
    // and no other.
    void manyLinksKeepTheirOrder()
    {
        TestDatabase tdb;
        const QString base = tdb.dir() + u'/';
        // With 10000 links, i / 1000 spreads them over ten folders d0 to d9, and i % 7 == 3 leaves
        // 1429 of them without a file (i = 3, 10, ... 9999).
        const int links = 10000;
        QSqlDatabase db = QSqlDatabase::database(tdb.connectionName());
        // All inserts go into one transaction and are committed together before the scan reads the
        // table.
        QVERIFY(db.transaction());
        QSqlQuery q(db);
        QVERIFY(q.prepare(
            QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME, TEXT, BILDKENNZ) "
                           "VALUES (?, 1, ?, ?, '', 0)")));
        QStringList expected;
        for (int i = 0; i < links; ++i) {
            // The zero padding keeps the string order of ARTNR equal to the order of i: 42 gives
            // A00042, which sorts before A00100 from 100.
            const QString artnr = QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0'));
            const QString file = QStringLiteral("f%1.pdf").arg(i);
            const QString folder = QStringLiteral("S:\\d%1\\").arg(i / 1000);
            // Only links whose file is not written are expected in the report, and expected is
            // built in the order of i.
            if (i % 7 == 3)
                expected << artnr;
            else
                QVERIFY(WriteTestFile(base + QStringLiteral("s/d%1/").arg(i / 1000) + file));
            q.addBindValue(artnr);
            q.addBindValue(file);
            q.addBindValue(folder);
            QVERIFY(q.exec());
        }
        QVERIFY(db.commit());
        Query qry1(QStringLiteral("qry1"));
        Query qryExec(QStringLiteral("qryExec"));
        InvalidLinkScan scan(qry1, qryExec);
        PathMap map;
        QVERIFY(map.add(QStringLiteral("S:\\"), base + QStringLiteral("s")));
        scan.setPathMap(map);
        PageBuffer page;
        const ReportScanResult result = scan.run(page);
        QCOMPARE(result.linksTested, links);
        QCOMPARE(result.notChecked, 0);
        QCOMPARE(result.invalidArticleLinks, int(expected.size()));
        QStringList listed;
        // The anchor captures the article number from "#VerknLoe(A.../1)"; the 1 is the LFDNR that
        // every inserted row has.
        static const QRegularExpression anchor(QStringLiteral("#VerknLoe\\((A[0-9]+)/1\\)"));
        for (const QString& line : std::as_const(page)) {
            const QRegularExpressionMatch m = anchor.match(line);
            if (m.hasMatch())
                listed << m.captured(1);
        }
        // Comparing the lists checks both which articles are listed and their order.
        QCOMPARE(listed, expected);
    }
};

QTEST_GUILESS_MAIN(TestShareScan)
#include "tst_sharescan.moc"

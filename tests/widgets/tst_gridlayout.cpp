// SPDX-License-Identifier: GPL-3.0-or-later
// The grid layout store: widths read from the layout file stay within a column's sane range.
#include "db/queryops.h"
#include "testdb.h"
#include "util/inifile.h"
#include "widgets/gridlayout.h"

#include <QHeaderView>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QtTest>

class TestGridLayout : public QObject
{
    Q_OBJECT
private slots:
    // Junk widths (far beyond an int, at its limit, negative, not a number) neither overflow nor
    // leave the range of a column: the widest column is 1000 characters; no width keeps the default.
    void junkWidthsAreClamped_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("chars"); // expected width in characters; 0: the default width
        QTest::newRow("huge") << "99999999999999999999" << 1000;
        QTest::newRow("int max") << "2147483647" << 1000;
        QTest::newRow("large") << "999999999" << 1000;
        QTest::newRow("widest") << "1000" << 1000;
        QTest::newRow("plain") << "12" << 12;
        QTest::newRow("negative") << "-5" << 0;
        QTest::newRow("huge negative") << "-99999999999999999999" << 0;
        QTest::newRow("junk") << "breit" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void junkWidthsAreClamped()
    {
        QFETCH(QString, stored);
        QFETCH(int, chars);
        TestDatabase tdb;
        QVERIFY(tdb.exec("INSERT INTO MART (ARTNR, BEZEICHNUNG) VALUES ('1', 'Schraube')"));
        GridLayoutStore::setLayoutFilePath(tdb.dir() + "/layout.ini");
        QVERIFY(IniFile(GridLayoutStore::layoutFilePath())
                    .writeSection("FrmMaingrdArtikel",
                                  {{"BEZEICHNUNG", stored + ";;Bez.;;F"}, {"ARTNR", "8;;Nr.;;F"}}));

        QTableView grid;
        Query q("qryMArt");
        q.addLine("SELECT ARTNR, BEZEICHNUNG FROM ~MART");
        grid.setModel(q.model());
        GridLayoutStore store(&grid, &q, "FrmMaingrdArtikel");
        store.setDefaultWidths({{"BEZEICHNUNG", 30}});
        QVERIFY(OpenQuery(q));

        QHeaderView* h = grid.horizontalHeader();
        const int bez = q.model()->record().indexOf("BEZEICHNUNG");
        const int cw = grid.fontMetrics().averageCharWidth();
        QCOMPARE(h->visualIndex(bez), 0);
        QCOMPARE(q.model()->headerData(bez, Qt::Horizontal).toString(), QString("Bez."));
        if (chars > 0)
            QCOMPARE(h->sectionSize(bez), chars * cw);
        else
            QVERIFY(h->sectionSize(bez) >= 30 * cw);
        CloseQuery(q);
        GridLayoutStore::setLayoutFilePath(QString());
    }
};

QTEST_MAIN(TestGridLayout)
#include "tst_gridlayout.moc"

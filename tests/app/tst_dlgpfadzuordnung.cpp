// SPDX-License-Identifier: GPL-3.0-or-later
// The path mapping dialog on a temporary SQLite database and real temporary folders standing for
// the mounts: the workstation's and the user's pairs, the test of each pair (reachable, links that
// use the prefix), and storing the user's pairs.
#include "app/dlgpfadzuordnung.h"
#include "db/query.h"
#include "scriptedmessages.h"
#include "testdb.h"
#include "testfiles.h"
#include "util/inifile.h"

#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

// Test case for the path mapping dialog and for counting the links that fall under each pair;
// every test builds its own temporary database and folders.
class TestDlgPfadZuordnung : public QObject
{
    Q_OBJECT

    QString cell(TDlgPfadZuordnung& dlg, int row, int column)
    {
        // Reads the text of the item at the given row and column; the cell must hold an item, as
        // every cell of the dialog's rows does in these tests.
        return dlg.grdPfade->item(row, column)->text();
    }

private slots:
    // Runs after every test: the OK button in testAndStore sets the mapping of the run, and a
    // mapping left behind would change how later paths are translated.
    void cleanup() { SetCurrentPathMap(PathMap()); }

    // Two tables hold links: MARTBILD keeps them in PFADNAME and DOKUMENT in D_PFAD, and both are
    // counted.
    void countsPerPair()
    {
        TestDatabase tdb;
        QVERIFY(tdb.exec({
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('1', 1, 'a.pdf', 'K:\\a\\')",
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('1', 2, 'b.pdf', 'k:\\a\\')",
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('1', 3, 'c.pdf', "
            "'K:\\Zeichnungen\\')",
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('2', 1, 'd.pdf', 'Q:\\x\\')",
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('2', 2, 'e.pdf', '/srv/dok/')",
            "INSERT INTO DOKUMENT (ID, D_BEZUG_ADRNR, D_PFAD, D_DATEINAME) VALUES (1, 5, "
            "'\\\\SRV\\dok\\b\\', "
            "'f.pdf')",
            "INSERT INTO DOKUMENT (ID, D_BEZUG_ADRNR, D_PFAD, D_DATEINAME) VALUES (2, 5, 'K:\\c\\', 'g.pdf')",
        }));
        // The pairs are given in a mixed form: with and without a trailing backslash, and a UNC
        // share in lower case while the table holds it in capitals.
        PathMap map;
        map.add(QStringLiteral("K:\\"), QStringLiteral("/mnt/k"));
        map.add(QStringLiteral("K:\\Zeichnungen"), QStringLiteral("/mnt/z"));
        map.add(QStringLiteral("\\\\srv\\dok\\"), QStringLiteral("/media/dok"));
        map.add(QStringLiteral("P:\\"), QStringLiteral("/mnt/p"));
        Query q(QStringLiteral("qry2"));
        QCOMPARE(CountLinksPerPair(map, q), (QList<int>{3, 1, 1, 0}));
        // The query handed in is left closed after counting.
        QVERIFY(!q.isOpen());
    }

    // The whole path through the dialog: rows from both files, the test button, refused deletion
    // and input, then storing the user's pairs and setting the mapping of the run.
    void testAndStore()
    {
        TestDatabase tdb;
        QVERIFY(tdb.exec({
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('1', 1, 'a.pdf', 'K:\\a\\')",
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('1', 2, 'b.pdf', 'Q:\\x\\')",
        }));
        // Under the database's folder, k/a/a.pdf stands for a mounted K: drive, and the empty
        // folder leer stands for a share that is not mounted.
        const QString base = tdb.dir() + u'/';
        QVERIFY(WriteTestFile(base + QStringLiteral("k/a/a.pdf")));
        QVERIFY(QDir().mkpath(base + QStringLiteral("leer")));
        const QString system = base + QStringLiteral("pfadzuordnung.ini");
        const QString user = base + QStringLiteral("MK.CFG");
        QVERIFY(WriteTestFile(system,
                              ("[Pfadzuordnung]\r\nK:\\=" + base + "k\r\nQ:\\=" + base + "q\r\n").toUtf8()));
        QVERIFY(WriteTestFile(
            user, ("[KvDokMan]\r\nchkArtikelNurMitDoks=1\r\n[KvDokManPfade]\r\nq:\\=" + base + "leer\r\n")
                      .toUtf8()));
        ScriptedMessages messages;
        Query q(QStringLiteral("qry2"));
        // The dialog gets the workstation file, the user's file and the query it counts links
        // with.
        TDlgPfadZuordnung dlg(system, user, &q);
        // Three rows: the two system pairs come first and the one user pair comes after them.
        QCOMPARE(dlg.grdPfade->rowCount(), 3);
        QCOMPARE(cell(dlg, 0, TDlgPfadZuordnung::ColSource), QStringLiteral("System"));
        QCOMPARE(cell(dlg, 2, TDlgPfadZuordnung::ColSource), QStringLiteral("Benutzer"));
        // System rows are shown read-only, and only user rows can be edited.
        QVERIFY(!(dlg.grdPfade->item(0, TDlgPfadZuordnung::ColLocal)->flags() & Qt::ItemIsEditable));
        QVERIFY(dlg.grdPfade->item(2, TDlgPfadZuordnung::ColLocal)->flags() & Qt::ItemIsEditable);

        // The test button fills the reachable and links columns of every row.
        QTest::mouseClick(dlg.btnPruefen, Qt::LeftButton);
        QCOMPARE(cell(dlg, 0, TDlgPfadZuordnung::ColReachable), QStringLiteral("ja"));
        QCOMPARE(cell(dlg, 0, TDlgPfadZuordnung::ColLinks), QStringLiteral("1"));
        // The system's Q:\ is replaced by the user's, whose folder is empty: not mounted.
        QCOMPARE(cell(dlg, 1, TDlgPfadZuordnung::ColReachable), QStringLiteral("ersetzt"));
        // The user's empty folder counts as not reachable, yet its prefix still matches b.pdf's
        // 'Q:\x\' case-insensitively, so the links column shows 1.
        QCOMPARE(cell(dlg, 2, TDlgPfadZuordnung::ColReachable), QStringLiteral("nein"));
        QCOMPARE(cell(dlg, 2, TDlgPfadZuordnung::ColLinks), QStringLiteral("1"));

        // A system row cannot be deleted.
        dlg.grdPfade->setCurrentCell(0, 0);
        // Deleting a system row is refused with exactly one message, and the row stays.
        QTest::mouseClick(dlg.btnLoeschen, Qt::LeftButton);
        QCOMPARE(dlg.grdPfade->rowCount(), 3);
        QCOMPARE(messages.shown.size(), 1);

        // A new row with a relative folder is refused and nothing is stored.
        QTest::mouseClick(dlg.btnNeu, Qt::LeftButton);
        // The new row is row index 3; its prefix goes in column 0 and its local folder in column
        // 1.
        dlg.grdPfade->item(3, 0)->setText(QStringLiteral("\\\\srv\\dok"));
        // A local folder without a leading slash is relative and is refused when OK is pressed.
        dlg.grdPfade->item(3, 1)->setText(QStringLiteral("media/dok"));
        QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
        // The message counts rows from 1, so row index 3 is named "Zeile 4".
        QVERIFY(messages.lastText().startsWith(QStringLiteral("Zeile 4:")));
        // The dialog stays open, and the user's file still holds only its one old pair.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(PathMap::loadUserPairs(user).size(), 1);

        dlg.grdPfade->item(3, 1)->setText(QStringLiteral("/media/dok/"));
        dlg.grdPfade->setCurrentCell(2, 0);
        QTest::mouseClick(dlg.btnLoeschen, Qt::LeftButton);
        QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
        // Accepted: the user's file now holds exactly the new pair, stored as typed with its
        // trailing separators.
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(PathMap::loadUserPairs(user), (QList<PathPair>{PathPair{"\\\\srv\\dok\\", "/media/dok/"}}));
        // Saving the pairs keeps the other sections of the user's file.
        QCOMPARE(IniFile(user).readString(QStringLiteral("KvDokMan"), QStringLiteral("chkArtikelNurMitDoks")),
                 QStringLiteral("1"));
        // The mapping of the run: the system's pairs with the user's.
        QCOMPARE(CurrentPathMap().toLocal(QStringLiteral("q:\\x\\b.pdf")),
                 base + QStringLiteral("q/x/b.pdf"));
        QCOMPARE(CurrentPathMap().toLocal(QStringLiteral("\\\\SRV\\dok\\b.pdf")),
                 QStringLiteral("/media/dok/b.pdf"));
    }
};

// Generates the test program's main function for this test case.
QTEST_MAIN(TestDlgPfadZuordnung)
#include "tst_dlgpfadzuordnung.moc"

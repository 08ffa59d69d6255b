// SPDX-License-Identifier: GPL-3.0-or-later
// A moved folder on SQLite: the preview, apply and undo, rows changed meanwhile, column lengths, the
// command line and the report page's dialog.
#include "htmlview/reportviewer.h"
#include "linkintegrity.h"
#include "movefoldercases.h"
#include "repair/movefolder.h"
#include "repair/movefolderdialog.h"
#include "report/reportpage.h"
#include "session/appcontext.h"
#include "testdb.h"
#include "testfiles.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

// Qt Test runs each private slot below as a test function, calling init() before and cleanup()
// after every one of them, so each test starts on a freshly started SQLite fixture.
class TestMoveFolder : public QObject
{
    Q_OBJECT
    LinkTestFixture fixture_;
    // Points into fixture_ and is valid only between init() and cleanup(); the test functions
    // dereference it without checking.
    LinkIntegrityEnv* env_ = nullptr;

private slots:
    // If starting the SQLite test fails, QVERIFY2 returns from init() with the error text and Qt
    // Test skips the test function, so env_ is never dereferenced while null.
    void init()
    {
        const QString error = fixture_.startSqliteTest();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        env_ = &fixture_.env();
    }
    void cleanup()
    {
        // Cleared before the fixture stops so no pointer into a stopped environment is left behind
        // between tests.
        env_ = nullptr;
        fixture_.stop();
    }

    // These slots run shared scenarios from movefoldercases.h against this fixture's SQLite
    // environment, so the same checks can be run on other database setups.
    void previewApplyUndo() { RunMoveFolderPreviewApplyUndo(*env_); }
    void changedMeanwhile() { RunMoveFolderChangedMeanwhile(*env_); }
    void lengths() { RunMoveFolderLengths(*env_); }
    // Qt Test pairs cases_data() with cases() by name and runs cases() once per row added here.
    void cases_data() { AddMoveFolderCaseRows(); }
    void cases() { RunMoveFolderCase(*env_); }
    void onlyExistingThroughMap() { RunMoveFolderOnlyExistingThroughMap(*env_); }
    void undoRelinked() { RunMoveFolderUndoRelinked(*env_); }
    void journalDamaged() { RunMoveFolderJournalDamaged(*env_); }
    void journalSpellings() { RunMoveFolderJournalSpellings(*env_); }
    void killedMidway() { RunMoveFolderKilledMidway(*env_); }
    void joinedMeanwhile() { RunMoveFolderJoinedMeanwhile(*env_); }
    // Writes an INI file with CRLF line ends naming the SQLite driver and this test's database
    // file, then passes the database directory joined with KORVAN, the INI's base name, as the /K:
    // argument; the INI must be written and closed before the command reads it.
    void commandLine()
    {
        QFile ini(fixture_.database().dir() + QStringLiteral("/KORVAN.INI"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Options]\r\nDatabaseDriverName=SQLITE\r\nDatabaseName=%1\r\n")
                      .arg(fixture_.database().fileName())
                      .toUtf8());
        ini.close();
        RunMoveFolderCommand(*env_,
                             QStringLiteral("/K:") + fixture_.database().dir() + QStringLiteral("/KORVAN"),
                             fixture_.database().dir());
    }

    // Rows show that the chosen folder gets a trailing separator in its own style only when the
    // old folder ended with one: "/a/alt/" with "/b/neu" gives "/b/neu/", "K:\Alt\" with
    // "/mnt/neu" gives "/mnt/neu/", and an empty choice (cancelled) gives an empty target.
    void problemsAndTarget_data()
    {
        QTest::addColumn<QString>("oldFolder");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("target");
        QTest::newRow("separator added") << "/a/alt/"
                                         << "/b/neu"
                                         << "/b/neu/";
        QTest::newRow("separator kept") << "/a/alt/"
                                        << "/b/neu/"
                                        << "/b/neu/";
        QTest::newRow("old without separator") << "/a/alt"
                                               << "/b/neu"
                                               << "/b/neu";
        QTest::newRow("backslashes") << "K:\\Alt\\"
                                     << "L:\\Neu"
                                     << "L:\\Neu\\";
        QTest::newRow("mixed old, chosen with slashes") << "K:\\Alt\\"
                                                        << "/mnt/neu"
                                                        << "/mnt/neu/";
        QTest::newRow("cancelled") << "/a/"
                                   << ""
                                   << "";
    }
    void problemsAndTarget()
    {
        QFETCH(QString, oldFolder);
        QFETCH(QString, chosen);
        QFETCH(QString, target);
        QCOMPARE(MovedFolderTarget(oldFolder, chosen), target);
        // These checks do not depend on the row: an empty old or new folder is a problem, and so
        // is an identical pair.
        QVERIFY(!MovedFolderProblem(QString(), QStringLiteral("/b/")).isEmpty());
        QVERIFY(!MovedFolderProblem(QStringLiteral("/a/"), QString()).isEmpty());
        QVERIFY(!MovedFolderProblem(QStringLiteral("/a/"), QStringLiteral("/a/")).isEmpty());
        // "/a/" and "/A/" differ only in case and are accepted, so the comparison is
        // case-sensitive.
        QVERIFY(MovedFolderProblem(QStringLiteral("/a/"), QStringLiteral("/A/")).isEmpty());
    }

    // A '=' may also appear inside a folder name; a pair splits only when exactly one '=' leaves
    // two absolute folders. "/a=/b=/c" could split two ways and is ambiguous, while a relative or
    // empty side fails with the expected-format message.
    void pairSplitting_data()
    {
        QTest::addColumn<QString>("pair");
        QTest::addColumn<QString>("oldFolder");
        QTest::addColumn<QString>("newFolder");
        QTest::addColumn<QString>("problem");
        QTest::newRow("plain") << "K:\\Alt\\=K:\\Neu\\"
                               << "K:\\Alt\\"
                               << "K:\\Neu\\" << QString();
        QTest::newRow("= in the old folder") << "K:\\a=b\\=K:\\neu\\"
                                             << "K:\\a=b\\"
                                             << "K:\\neu\\" << QString();
        QTest::newRow("= in the new folder") << "K:\\a\\=K:\\b=c\\"
                                             << "K:\\a\\"
                                             << "K:\\b=c\\" << QString();
        QTest::newRow("Linux") << "/a=/b/"
                               << "/a"
                               << "/b/" << QString();
        QTest::newRow("UNC") << "\\\\srv\\a=\\\\srv\\b"
                             << "\\\\srv\\a"
                             << "\\\\srv\\b" << QString();
        QTest::newRow("two ways") << "/a=/b=/c" << QString() << QString() << "mehrdeutig";
        QTest::newRow("two ways, Windows") << "K:\\a=K:\\b=K:\\c" << QString() << QString() << "mehrdeutig";
        QTest::newRow("no =") << "K:\\Alt" << QString() << QString() << "erwartet ALT=NEU";
        QTest::newRow("relative new folder")
            << "K:\\a\\=neu\\" << QString() << QString() << "erwartet ALT=NEU";
        QTest::newRow("empty old folder") << "=K:\\neu" << QString() << QString() << "erwartet ALT=NEU";
    }
    void pairSplitting()
    {
        QFETCH(QString, pair);
        QFETCH(QString, oldFolder);
        QFETCH(QString, newFolder);
        QFETCH(QString, problem);
        QString o, n, p;
        // The result is true exactly when no problem is expected; the split folders are checked
        // only on success, otherwise the problem text must contain the expected German substring.
        QCOMPARE(SplitMovedFolderPair(pair, &o, &n, &p), problem.isEmpty());
        if (problem.isEmpty()) {
            QCOMPARE(o, oldFolder);
            QCOMPARE(n, newFolder);
        } else {
            QVERIFY2(p.contains(problem), qPrintable(p));
        }
    }

    // The folder dialog gives a folder of this workstation: for Windows-form links its stored form
    // when a pair maps it.
    void targetThroughPair()
    {
        PathMap map;
        QVERIFY(map.addPairText(QStringLiteral("K:\\=/mnt/k/")));
        QCOMPARE(MovedFolderTarget(QStringLiteral("K:\\Alt\\"), QStringLiteral("/mnt/k/Neu"), map),
                 QStringLiteral("K:\\Neu\\"));
        // The old folder has no trailing separator, so none is added; the space and umlaut pass
        // through unchanged.
        QCOMPARE(MovedFolderTarget(QStringLiteral("K:\\Alt"), QStringLiteral("/mnt/k/Neu/Ä b"), map),
                 QStringLiteral("K:\\Neu\\Ä b"));
        // An old folder in Linux form keeps the chosen local path, only adding the separator.
        QCOMPARE(MovedFolderTarget(QStringLiteral("/srv/alt/"), QStringLiteral("/mnt/k/Neu"), map),
                 QStringLiteral("/mnt/k/Neu/"));
        // A chosen folder outside every mapping cannot be stored in Windows form, so it is
        // returned as chosen, and the check below reports that pair as a problem.
        QCOMPARE(MovedFolderTarget(QStringLiteral("K:\\Alt\\"), QStringLiteral("/anderswo"), map),
                 QStringLiteral("/anderswo/"));
        QCOMPARE(
            MovedFolderStoredTarget(QStringLiteral("K:\\Alt\\"), QStringLiteral("/mnt/k/Neu/"), map, nullptr),
            QStringLiteral("K:\\Neu\\"));
        QVERIFY(
            !MovedFolderProblem(QStringLiteral("K:\\Alt\\"), QStringLiteral("/anderswo/"), map).isEmpty());
    }

    void journalName()
    {
        // The journal lies beside the settings file and is named after the short name plus
        // ".verschoben.journal".
        QCOMPARE(MovedFolderJournalFile(QStringLiteral("/home/u/.kvdokman/MUELLER.ini"),
                                        QStringLiteral("MUELLER")),
                 QStringLiteral("/home/u/.kvdokman/MUELLER.verschoben.journal"));
        // '/' and ':' in the short name become '_', so "A/B:C" gives "A_B_C.verschoben.journal".
        QCOMPARE(MovedFolderJournalFile(QStringLiteral("/s/x.ini"), QStringLiteral("A/B:C")),
                 QStringLiteral("/s/A_B_C.verschoben.journal"));
    }

    // The button sits beside "Drucken" in the main window's bar of the page and in the page's own bar.
    void buttonBesidePrint()
    {
        // The holder owns the frame, and the layout imitates the main window's bar with a back
        // button and a stretch; the page given this bar puts its buttons into it instead of into
        // its own bar.
        QWidget holder;
        auto* frame = new QFrame(&holder);
        auto* bar = new QHBoxLayout(frame);
        bar->addWidget(new QPushButton(QStringLiteral("Zurück"), frame));
        bar->addStretch(1);
        ReportPage inBar(env_->ctx, &holder, bar);
        QCOMPARE(inBar.btnArbeitsliste->parentWidget(), frame);
        // The work-list button must follow the print button directly.
        QCOMPARE(bar->indexOf(inBar.btnArbeitsliste), bar->indexOf(inBar.btnUngueltigeVerknDruck) + 1);

        ReportPage alone(env_->ctx);
        // Without an outside bar, the first item of the page's layout is its own button bar.
        auto* own = qobject_cast<QBoxLayout*>(alone.layout()->itemAt(0)->layout());
        QVERIFY(own);
        QCOMPARE(own->indexOf(alone.btnArbeitsliste), own->indexOf(alone.btnUngueltigeVerknDruck) + 1);
        // The work-list button's menu holds exactly these three actions in this order.
        QCOMPARE(inBar.btnArbeitsliste->menu()->actions(),
                 (QList<QAction*>{inBar.actOrdnerVerschoben, inBar.actAlsCsv, inBar.actVorschlaegeSuchen}));
    }

    // The page's dialog: preview before anything is written, apply to existing files, undo; the
    // page is scanned again after each change.
    void csvFromPage();
    void folderOfRowUnderPointer();

    void dialogOnReportPage()
    {
        LinkIntegrityEnv& env = *env_;
        // Two article links point into the old folder, but only da.pdf is created in the new one,
        // so the preview counts one existing file and applying changes only row 1.
        const QString oldFolder = env.path(QStringLiteral("alt/"));
        // The new folder's name has a space, tilde, umlaut and apostrophe, so the update is done
        // with these characters in the path.
        const QString newFolder = env.path(QStringLiteral("neu ~Ä'/"));
        QVERIFY(env.exec(QStringLiteral("INSERT INTO MARTBILD (ARTNR,LFDNR,DATEINAME,PFADNAME,TEXT) VALUES "
                                        "('M',1,'da.pdf','%1',''),('M',2,'weg.pdf','%1','')")
                             .arg(oldFolder)));
        QVERIFY(WriteTestFile(newFolder + QStringLiteral("da.pdf")));
        // Pointing the settings file into the test directory puts the journal there, at the name
        // computed just below.
        env.ctx.settingsFileName = env.path(QStringLiteral("TEST.ini"));
        const QString journal = MovedFolderJournalFile(env.ctx.settingsFileName, env.ctx.shortName);
        // Snapshot of all rows before any change, compared after the preview and after undo.
        const auto original = env.snapshot();

        ReportPage page(env.ctx);
        page.btnUngueltigeVerknRefreshClick();
        // Both links name missing files before the move.
        QCOMPARE(page.lastScanResult().invalidArticleLinks, 2);

        // Records how far the handler got; every failed check returns Rejected early with a lower
        // step, which QCOMPARE(step, 2) then reports.
        int step = 0;
        // The queued handler acts as the user in the dialog the page opens, and its return value
        // stands for the dialog's result.
        env.msgs.dialogHandlers.enqueue([&](QDialog& d) {
            auto& dialog = dynamic_cast<MovedFolderDialog&>(d);
            dialog.edtAlterOrdner->setText(oldFolder);
            // The folder dialog's answer lacks the trailing slash; the dialog adds it back like
            // MovedFolderTarget, so the field must equal newFolder.
            env.msgs.fileNames.enqueue(newFolder.chopped(1));
            dialog.btnNeuerOrdnerWaehlen->click();
            if (dialog.edtNeuerOrdner->text() != newFolder)
                return QDialog::Rejected;
            // No change before the preview.
            if (dialog.btnVorhandeneAendern->isEnabled() || dialog.btnAlleAendern->isEnabled() ||
                dialog.btnZuruecknehmen->isEnabled())
                return QDialog::Rejected;
            dialog.btnVorschau->click();
            // The preview must count the one existing file and list the folder pair with its 2
            // links, and the snapshot check proves that the preview wrote nothing.
            if (!dialog.lblVorschau->text().contains(QStringLiteral("eine vorhandene Datei: 1 Artikel")) ||
                !dialog.lblVorschau->text().contains(QStringLiteral("\n  ") + oldFolder +
                                                     QStringLiteral(" → ") + newFolder +
                                                     QStringLiteral(" (2)")) ||
                env.snapshot() != original)
                return QDialog::Rejected;
            // Answers the confirmation question asked before links are changed.
            env.msgs.answers.enqueue(Messages::Answer::Yes);
            dialog.btnVorhandeneAendern->click();
            step = 1;
            if (!dialog.lblErgebnis->text().startsWith(QStringLiteral("1 Verknüpfungen geändert")) ||
                !dialog.btnZuruecknehmen->isEnabled())
                return QDialog::Rejected;
            step = 2;
            return QDialog::Rejected;
        });
        page.btnOrdnerVerschobenClick();
        QCOMPARE(step, 2);
        // Only the link to da.pdf, whose file exists in the new folder, was changed; weg.pdf keeps
        // its old folder.
        QCOMPARE(ChangedLinkKeys(original, env.snapshot()), QStringList{QStringLiteral("A|M|1")});
        // The change showed its progress through the messages and closed it.
        QCOMPARE(env.msgs.progressSteps, (QList<QPair<qint64, qint64>>{{1, 1}}));
        QCOMPARE(env.msgs.progressEnded, 1);
        QVERIFY(QFile::exists(journal));
        // Scanned again: the moved link names an existing file now.
        QCOMPARE(page.lastScanResult().invalidArticleLinks, 1);

        // The dialog is opened again; undo works from the journal written by the first change, and
        // the queued Yes answers its confirmation.
        env.msgs.dialogHandlers.enqueue([&](QDialog& d) {
            auto& dialog = dynamic_cast<MovedFolderDialog&>(d);
            env.msgs.answers.enqueue(Messages::Answer::Yes);
            dialog.btnZuruecknehmen->click();
            step = dialog.lblErgebnis->text().startsWith(QStringLiteral("1 Verknüpfungen zurückgesetzt"))
                       ? 3
                       : -1;
            return QDialog::Rejected;
        });
        page.btnOrdnerVerschobenClick();
        QCOMPARE(step, 3);
        // Undo restores every row exactly, and the rescan counts both links as invalid again.
        QCOMPARE(env.snapshot(), original);
        QCOMPARE(page.lastScanResult().invalidArticleLinks, 2);
    }
};

// "Als CSV speichern…" writes the rows of the last scan; before a scan and when cancelled nothing.
void TestMoveFolder::csvFromPage()
{
    LinkIntegrityEnv& env = *env_;
    // The key holds ';' and the file name holds double quotes, so both must be quoted in the CSV.
    QVERIFY(env.exec(QStringLiteral("INSERT INTO MARTBILD (ARTNR,LFDNR,DATEINAME,PFADNAME,TEXT) VALUES "
                                    "('M;1',1,'weg \"1\".pdf','%1','')")
                         .arg(env.path(QStringLiteral("alt/")))));
    const QString csv = env.path(QStringLiteral("liste.csv"));
    ReportPage page(env.ctx);
    // Before any scan there are no rows, so only a message pointing to "Liste aktualisieren"
    // appears and no file is written.
    page.actAlsCsv->trigger();
    QCOMPARE(env.msgs.shown.size(), 1);
    QVERIFY(env.msgs.lastText().contains(QStringLiteral("Liste aktualisieren")));
    QVERIFY(!QFile::exists(csv));

    page.btnUngueltigeVerknRefreshClick();
    // An empty file name stands for the cancelled save dialog.
    env.msgs.fileNames.enqueue(QString()); // cancelled
    page.actAlsCsv->trigger();
    QVERIFY(!QFile::exists(csv));

    env.msgs.fileNames.enqueue(csv);
    page.actAlsCsv->trigger();
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Fields with ';' or '"' are enclosed in quotes with inner quotes doubled, and each line ends
    // with CRLF.
    QCOMPARE(bytes, InvalidLinksCsv(page.lastScanResult().rows));
    QVERIFY(bytes.contains(QStringLiteral("Artikel;\"M;1\";1;;;%1;\"weg \"\"1\"\".pdf\";Datei fehlt\r\n")
                               .arg(env.path(QStringLiteral("alt/")))
                               .toUtf8()));
    // A successful save shows no further message.
    QCOMPARE(env.msgs.shown.size(), 1);

    // The folder "fehlt" does not exist, so writing fails and an error message is shown.
    env.msgs.fileNames.enqueue(env.path(QStringLiteral("fehlt/liste.csv")));
    page.actAlsCsv->trigger();
    QCOMPARE(env.msgs.shown.size(), 2);
    QVERIFY(env.msgs.lastText().contains(QStringLiteral("kann nicht geschrieben werden")));
}

// Right-clicking a row offers "Ordner verschoben…" with the row's stored folder: article and
// invoice rows, never a header row.
void TestMoveFolder::folderOfRowUnderPointer()
{
    LinkIntegrityEnv& env = *env_;
    // The folder name has an apostrophe, which is doubled for the SQL literal below.
    const QString a = env.path(QStringLiteral("alt ~'Ä  zwei/"));
    const QString b = env.path(QStringLiteral("rechnungen/"));
    QVERIFY(env.exec(QStringLiteral("INSERT INTO MARTBILD (ARTNR,LFDNR,DATEINAME,PFADNAME,TEXT) VALUES "
                                    "('M',1,'weg.pdf','%1','')")
                         .arg(QString(a).replace(u'\'', QStringLiteral("''")))));
    QVERIFY(env.exec(QStringLiteral("INSERT INTO DOKUMENT (D_BEZUG_EINGERCHNR, D_PFAD, D_DATEINAME) VALUES "
                                    "(3, '%1', 'r.pdf')")
                         .arg(b)));
    ReportPage page(env.ctx);
    // The page is sized and shown so the viewer lays out its rows and viewport positions map to
    // them.
    page.resize(900, 600);
    page.show();
    page.btnUngueltigeVerknRefreshClick();
    QCOMPARE(page.lastScanResult().invalidArticleLinks, 1);
    QCOMPARE(page.listedFolderAt(QPoint(10, 10)), QString()); // above the table
    // The viewport rectangle of the article row's link anchor, whose centre lies on that row.
    const QRect anchor = page.HTMLViewer1->anchorViewportRect(QStringLiteral("#VerknNeu(M/1)"));
    QVERIFY(!anchor.isNull());
    QCOMPARE(page.listedFolderAt(anchor.center()), a);
    QStringList seen;
    // Walks the viewport from top to bottom, recording each change of the folder under the pointer
    // and skipping empty results before the first row; the expected sequence is the article row, a
    // part with no folder, the invoice row, then empty again.
    for (int y = 0; y < page.HTMLViewer1->viewport()->height(); ++y) {
        const QString folder = page.listedFolderAt(QPoint(20, y));
        if (seen.isEmpty() ? !folder.isEmpty() : folder != seen.last())
            seen << folder;
    }
    QCOMPARE(seen, (QStringList{a, QString(), b, QString()}));

    int asked = 0;
    env.msgs.dialogHandlers.enqueue([&](QDialog& d) {
        asked = dynamic_cast<MovedFolderDialog&>(d).edtAlterOrdner->text() == a ? 1 : -1;
        return QDialog::Rejected;
    });
    // Opening the dialog with the row's folder prefills the old-folder field, which the handler
    // checks.
    page.openMovedFolder(page.listedFolderAt(anchor.center()));
    QCOMPARE(asked, 1);
}

QTEST_MAIN(TestMoveFolder)
#include "tst_movefolder.moc"

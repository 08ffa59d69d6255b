// SPDX-License-Identifier: GPL-3.0-or-later
// The file manager window on a temporary folder and a temporary SQLite database.
#include "busyfile.h"
#include "db/queryops.h"
#include "filemanager/dlgdateimanager.h"
#include "links/articlelinkdrop.h"
#include "links/filelinks.h"
#include "links/linkedfile.h"
#include "scriptedmessages.h"
#include "session/appcontext.h"
#include "testdb.h"
#include "testfiles.h"
#include "util/inifile.h"
#include "widgets/dlginputpara.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QFileSystemModel>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QtTest>
#include <memory>

namespace {

// QVERIFY returns only from this helper, so a failed write marks the test as failed but the
// calling test goes on running.
void writeFile(const QString& path, const QByteArray& content = "x")
{
    QVERIFY(WriteTestFile(path, content));
}

// Builds the mouse event by hand and delivers it at once with sendEvent, so no real pointer or
// window-system event queue is involved.
void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods)
{
    // The button that changed is the left one for press and release and none for a move; the
    // buttons argument separately carries what is still held down.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The global position is mapped from the widget position, so handlers that read either one see
    // the same point.
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

// Press, move past the drag threshold, release.
void dragGesture(QWidget* w, QPoint from, Qt::KeyboardModifiers mods)
{
    // The gesture runs press, move and release on the same widget, with the same modifiers held
    // throughout, so a Ctrl test keeps Ctrl down for the whole drag.
    sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
    // Moving startDragDistance plus 5 pixels sideways is always past Qt's drag threshold, whatever
    // the platform's value.
    sendMouse(w, QEvent::MouseMove, from + QPoint(QApplication::startDragDistance() + 5, 0), Qt::LeftButton,
              mods);
    // The release reports no buttons held, because the left button has just come up.
    sendMouse(w, QEvent::MouseButtonRelease, from + QPoint(QApplication::startDragDistance() + 5, 0),
              Qt::NoButton, mods);
}

} // namespace

// Each test runs on a fresh database, folder tree and set of links built by init. The window is
// created only when first shown, and cleanup tears everything down again.
class TestDlgDateiManager : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> tdb;
    // The window reaches both queries through ctx as raw pointers, so cleanup deletes the window
    // before resetting them.
    std::unique_ptr<Query> qry1;
    std::unique_ptr<Query> qryExec;
    // Tests change ctx.viewDocument after the window exists and the window uses the new callback,
    // so the window sees this context as it is now, not a copy made when it was built.
    AppContext ctx;
    QString root; // the test's folder tree: docs/ (plan.pdf, notiz.txt, sub/), other/ (plan.pdf)
    QString docs; // with trailing separator
    // Built by LinkFolderOf just like docs, so it ends with a separator and matches PFADNAME
    // verbatim in linksOf.
    QString other;
    // Null until showFileManager first runs; cleanup deletes it and sets it back to null.
    TDlgDateiManager* w = nullptr;

    // Stores the folder exactly as passed as PFADNAME, always with TEXT 't' and BILDKENNZ 1. The
    // lookup grid's check column and the link counts in the rename and delete tests rely on these
    // rows.
    void addLink(const QString& artnr, int lfdnr, const QString& name, const QString& folder)
    {
        QVERIFY(tdb->exec(
            QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME, TEXT, BILDKENNZ) "
                           "VALUES ('%1', %2, '%3', '%4', 't', 1)")
                .arg(artnr)
                .arg(lfdnr)
                .arg(name, folder)));
    }
    // Gives each link of a file name as "ARTNR/LFDNR folder", sorted by article and then number.
    // For example, the row A2, 3 in docs becomes "A2/3 docs", and a path matching neither folder
    // shows as "?".
    QStringList linksOf(const QString& name)
    {
        QStringList r;
        // Uses the default connection, the one TestDatabase opened.
        QSqlQuery q(QSqlDatabase::database());
        q.exec("SELECT ARTNR, LFDNR, PFADNAME FROM MARTBILD WHERE DATEINAME='" + name +
               "' ORDER BY ARTNR, LFDNR");
        while (q.next())
            r << q.value(0).toString() + "/" + q.value(1).toString() +
                     (q.value(2).toString() == docs    ? " docs"
                      : q.value(2).toString() == other ? " other"
                                                       : " ?");
        return r;
    }
    // Writes the three keys the window reads each time it is shown. view is the combo box index: 0
    // large icons, 1 list, 2 details, 3 small icons.
    void writeSettings(int view, bool lookup, const QString& rootFolder)
    {
        IniFile ini(ctx.settingsFileName);
        ini.writeInteger("KvDokManDatMan", "cboAnsichtItemIndex", view);
        ini.writeBool("KvDokManDatMan", "chkSucheDateiInDok", lookup);
        ini.writeString("KvDokManDatMan", "RootFolder", rootFolder);
    }
    // The file manager of this run, as the main window keeps it: created on first use, shown again
    // later.
    TDlgDateiManager* showFileManager()
    {
        // Created once and reused on every later call, which lets oneInstanceHiddenOnClose compare
        // pointers.
        if (!w)
            w = new TDlgDateiManager(ctx, nullptr);
        w->show();
        w->raise();
        return w;
    }
    // Shows the file manager on a folder and waits until the list shows its entries.
    void openAt(const QString& folder, int entries)
    {
        // Always the details view with the lookup off, so the tests start from the same state
        // whatever the last test left in the settings.
        writeSettings(TDlgDateiManager::Details, false, folder);
        w = showFileManager();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // entries counts every direct child, folders included: docs holds plan.pdf, notiz.txt and
        // sub, so 3.
        waitForEntries(folder, entries);
    }
    void waitForEntries(const QString& folder, int entries)
    {
        // cleanPath drops the trailing separator that docs carries, because QFileSystemModel finds
        // an index only under the plain path.
        const QModelIndex dir = w->fileModel()->index(QDir::cleanPath(folder));
        // QFileSystemModel loads folders on a background thread, so the count is polled until it
        // matches or QTRY_COMPARE times out.
        QTRY_COMPARE(w->fileModel()->rowCount(dir), entries);
    }
    QModelIndex entry(const QString& path) { return w->fileModel()->index(QDir::cleanPath(path)); }
    void select(const QString& path,
                QItemSelectionModel::SelectionFlags how = QItemSelectionModel::ClearAndSelect)
    {
        // An invalid index means the model has not loaded that entry yet or the path is wrong; the
        // select is then skipped.
        const QModelIndex i = entry(path);
        QVERIFY(i.isValid());
        // Rows widens the selection to every column of the entry, as a click in the details view
        // would.
        w->fileSelection()->select(i, how | QItemSelectionModel::Rows);
    }
    // Captures what a started drag carries and drops it onto a link grid.
    struct DropTarget
    {
        // A model with cells, so the grid has something under the drop point (5, 5).
        QStandardItemModel model{2, 2};
        QTableView grid;
        // Counts calls of the refresh callback, which happen only when a drop created a link.
        int refreshed = 0;
        // Counts the drags the window started, whether or not the drop then linked anything.
        int drags = 0;
        // What the drop filter asks for as the current article; while it stays empty, a drop
        // creates no link.
        QString artnr;
    };
    void connectDrag(DropTarget& t)
    {
        t.grid.setModel(&t.model);
        // The first lambda supplies the article to link to and the second runs after a link was
        // stored. Both capture t by reference.
        ArticleLinkDropFilter::install(
            &t.grid, ctx, [&t] { return t.artnr; }, [&t] { ++t.refreshed; });
        // Replaces running the drag for real, which would wait for real mouse input. Instead each
        // drag is delivered straight to the grid's viewport.
        w->setDragExecutor([&t](QDrag& drag) {
            ++t.drags;
            // Over the grid, then dropped on it.
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, drag.mimeData(), Qt::LeftButton,
                                  Qt::NoModifier);
            // The enter event goes first, as in a real drag, so the filter sees and can accept the
            // data before the drop arrives.
            QApplication::sendEvent(t.grid.viewport(), &enter);
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(t.grid.viewport(), &drop);
        });
    }

private slots:
    // QStandardPaths then answers with test locations instead of the user's own folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // A new TestDatabase for every test, so the links added in init are the only rows in
        // MARTBILD.
        tdb = std::make_unique<TestDatabase>();
        QVERIFY(tdb->isOpen());
        qry1 = std::make_unique<Query>("qry1");
        qryExec = std::make_unique<Query>("qryExec");
        ctx.qry1 = qry1.get();
        ctx.qryExec = qryExec.get();
        // The settings file lies in this test's own folder, so every test starts without settings
        // until it writes some.
        ctx.settingsFileName = tdb->dir() + "/TEST.CFG";
        root = tdb->dir() + "/ablage";
        docs = LinkFolderOf(root + "/docs");
        other = LinkFolderOf(root + "/other");
        writeFile(docs + "plan.pdf", "plan");
        writeFile(docs + "notiz.txt", "notiz");
        // docs thus holds two files and one folder, the 3 entries that openAt(docs, 3) waits for.
        QDir().mkpath(docs + "sub");
        writeFile(other + "plan.pdf", "anderer plan");
        // Only A1 has an article row, so in the lookup grid only A1's link shows a type and a
        // name.
        QVERIFY(tdb->exec("INSERT INTO MART (ARTNR, TYP, BEZEICHNUNG) VALUES ('A1', 'Zeichnung', 'Welle')"));
        // plan.pdf has two links in docs (A1/1, A2/3) and one in other (A3/1); notiz.txt has one
        // (A4/1). The counts in the rename, delete and drop tests all start from these.
        addLink("A1", 1, "plan.pdf", docs);
        addLink("A2", 3, "plan.pdf", docs);
        addLink("A3", 1, "plan.pdf", other);
        addLink("A4", 1, "notiz.txt", docs);
        // Removes the geometry group from the previous test, so settingsRoundTrip sees only what
        // its own close stored.
        QSettings("KvDokMan", "KvDokMan").remove("DateiManager");
    }
    void cleanup()
    {
        // The window goes first because it uses the queries and ctx. ctx is then reset, which also
        // drops the callbacks that captured test locals, and the database is closed last.
        delete w;
        w = nullptr;
        qryExec.reset();
        qry1.reset();
        ctx = AppContext();
        tdb.reset();
    }

    // One window per run: the command shows the same window again; closing only hides it, and the
    // fields survive.
    void oneInstanceHiddenOnClose()
    {
        openAt(docs, 3);
        // The title is the cleaned folder in native separators, without the trailing separator
        // docs has.
        QCOMPARE(w->windowTitle(), QDir::toNativeSeparators(QDir::cleanPath(docs)));
        select(docs + "plan.pdf");
        // close reports success even though the window is only hidden.
        QVERIFY(w->close());
        QVERIFY(!w->isVisible());
        // The same pointer comes back: the hidden window is shown again, not a new one built.
        QCOMPARE(showFileManager(), w);
        QVERIFY(w->isVisible());
        // The field filled before closing still holds its text after the window is shown again.
        QCOMPARE(w->editDatei->text(), QStringLiteral("plan.pdf"));
    }

    // A file fills both fields; a folder empties them; of several the first in the list counts.
    void selectionFillsFields()
    {
        openAt(docs, 3);
        select(docs + "plan.pdf");
        QCOMPARE(w->editDatei->text(), QStringLiteral("plan.pdf"));
        QCOMPARE(w->editPfad->text(), docs);
        // With the lookup off, selecting a file never opens the query that feeds the link grid.
        QVERIFY(!w->linkQuery()->isOpen()); // the lookup is off

        // Selecting a folder clears both fields.
        select(docs + "sub");
        QVERIFY(w->editDatei->text().isEmpty());
        QVERIFY(w->editPfad->text().isEmpty());

        // Several selected: the first in the order of the list (by name).
        QTRY_VERIFY(entry(docs + "notiz.txt").row() < entry(docs + "plan.pdf").row());
        select(docs + "plan.pdf");
        select(docs + "notiz.txt", QItemSelectionModel::Select);
        // notiz.txt was selected second, yet it fills the field because it comes first in the
        // list.
        QCOMPARE(w->editDatei->text(), QStringLiteral("notiz.txt")); // before plan.pdf in the list
        QCOMPARE(w->fileSelection()->selectedRows().size(), 2);

        // Nothing selected: the fields stay.
        w->fileSelection()->clearSelection();
        // Clearing the selection keeps the last values in the fields.
        QCOMPARE(w->editDatei->text(), QStringLiteral("notiz.txt"));
    }

    // With the check box ticked, a selected file's links of that name in any folder are listed; a
    // folder leaves the list as it was.
    void lookupListsLinksOfNameInAnyFolder()
    {
        openAt(docs, 3);
        // Ticking the box alone opens nothing; the lookup runs on the next file selection.
        w->chkSucheDateiInDok->setChecked(true);
        select(docs + "plan.pdf");
        QVERIFY(w->linkQuery()->isOpen());
        QAbstractItemModel* grid = w->grdMArtBild->model();
        // All three links named plan.pdf, the one in other included.
        QCOMPARE(grid->rowCount(), 3);

        QHeaderView* header = w->grdMArtBild->horizontalHeader();
        QStringList titles;
        // Walks the header in visual order and skips hidden columns, so titles lists what the user
        // sees, left to right.
        for (int visual = 0; visual < header->count(); ++visual) {
            const int col = header->logicalIndex(visual);
            if (!w->grdMArtBild->isColumnHidden(col))
                titles << grid->headerData(col, Qt::Horizontal).toString();
        }
        QCOMPARE(titles,
                 (QStringList{"Typ", "Bezeichnung", "Art.Nr.", "LfdNr", "Datei", "Pfad", "Auftr.Bild?"}));
        // Logical columns are taken from visual positions, because the grid shows its columns in
        // an order different from the model's.
        const int artnrCol = header->logicalIndex(2);
        const int flagCol = header->logicalIndex(6);
        QCOMPARE(grid->index(0, artnrCol).data().toString(), QStringLiteral("A1"));
        QCOMPARE(grid->index(0, header->logicalIndex(0)).data().toString(), QStringLiteral("Zeichnung"));
        // BILDKENNZ 1 from addLink appears as a checked box, not as text.
        QCOMPARE(grid->index(0, flagCol).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // The third row is A3, the only link in other, so its path column holds that folder.
        QCOMPARE(grid->index(2, header->logicalIndex(5)).data().toString(), other);

        select(docs + "sub");
        // Still 3 rows: selecting a folder leaves the list as it was.
        QCOMPARE(grid->rowCount(), 3);
        select(docs + "notiz.txt");
        // notiz.txt has only the A4 link.
        QCOMPARE(grid->rowCount(), 1);
    }

    // The rename asks for the name and for confirmation; the links of that folder and name follow.
    void renameUpdatesLinksOfThatFolder()
    {
        openAt(docs, 3);
        select(docs + "plan.pdf");
        ScriptedMessages m;
        QString caption, prompt, label1, start;
        bool row2Hidden = false;
        // The handler answers the rename input dialog in place of a user. The cast relies on the
        // dialog being a TDlgInputPara.
        m.dialogHandlers.enqueue([&](QDialog& d) {
            auto& dlg = static_cast<TDlgInputPara&>(d);
            caption = dlg.windowTitle();
            prompt = dlg.labText->text();
            label1 = dlg.Label1->text();
            start = dlg.fldInput1->text();
            // An empty second label means the dialog's second input row is unused.
            row2Hidden = dlg.Label2->text().isEmpty();
            dlg.fldInput1->setText("plan-2.pdf");
            return int(QDialog::Accepted);
        });
        // Answers the confirmation question that follows the input dialog.
        m.answers.enqueue(Messages::Answer::Yes);
        QTest::mouseClick(w->btnArtikelDokuUmbenennen, Qt::LeftButton);

        QCOMPARE(caption, QStringLiteral("Dokument umbenennen"));
        QCOMPARE(prompt, "Dokument " + docs + " umbenennen");
        QCOMPARE(label1, QStringLiteral("Neuer Name:"));
        QCOMPARE(start, QStringLiteral("plan.pdf"));
        QVERIFY(row2Hidden);
        // The question names the links that follow the file.
        QCOMPARE(m.texts().size(), 1);
        // The note counts only the two links in docs. The A3 link names a plan.pdf in other, so it
        // is not renamed.
        QCOMPARE(m.texts().first(),
                 LinkedRenameQuestion(docs, "plan.pdf", "plan-2.pdf", {}, nullptr) + "\r\n\r\n" +
                     QString::fromUtf8("Auf diese Datei verweisen 2 Verknüpfungen (Artikel: 2, "
                                       "Kontakte/Eingangsrechnungen: 0); sie werden mit umbenannt."));
        QVERIFY(QFile::exists(docs + "plan-2.pdf"));
        QVERIFY(!QFile::exists(docs + "plan.pdf"));
        // Both links in docs now name the new file; the link in other is unchanged.
        QCOMPARE(linksOf("plan-2.pdf"), (QStringList{"A1/1 docs", "A2/3 docs"}));
        QCOMPARE(linksOf("plan.pdf"), QStringList{"A3/1 other"});
        // After the rename the field shows the new name.
        QCOMPARE(w->editDatei->text(), QStringLiteral("plan-2.pdf"));
    }

    void renameOntoExistingNameChangesNothing()
    {
        openAt(docs, 3);
        select(docs + "plan.pdf");
        ScriptedMessages m;
        m.dialogHandlers.enqueue([](QDialog& d) {
            static_cast<TDlgInputPara&>(d).fldInput1->setText("notiz.txt");
            return int(QDialog::Accepted);
        });
        m.answers.enqueue(Messages::Answer::Yes);
        QTest::mouseClick(w->btnArtikelDokuUmbenennen, Qt::LeftButton);
        // The confirmation comes first and the warning second, so the target is checked only after
        // the user said yes.
        QCOMPARE(m.shown.size(), 2); // the question, then why nothing was renamed
        QCOMPARE(m.shown[1].kind, Messages::Kind::Warning);
        QVERIFY(m.shown[1].text.contains(QStringLiteral(
            "umbenannt werden: Eine Datei oder ein Ordner dieses Namens ist dort schon vorhanden.")));
        QFile f(docs + "notiz.txt");
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The existing notiz.txt still has its own content, so it was not overwritten.
        QCOMPARE(f.readAll(), QByteArray("notiz"));
        QVERIFY(QFile::exists(docs + "plan.pdf"));
        // No link moved, so no link points at a name that the file does not have.
        QCOMPARE(linksOf("plan.pdf"), (QStringList{"A1/1 docs", "A2/3 docs", "A3/1 other"}));
        QCOMPARE(linksOf("notiz.txt"), QStringList{"A4/1 docs"});
        QCOMPARE(w->editDatei->text(), QStringLiteral("plan.pdf"));
    }

    // A file held open at another workplace (here held busy by the kernel: EBUSY, as a share
    // answers): the file manager says so in German, and nothing changes.
    void renameOfBusyFileSaysWhy()
    {
        openAt(docs, 3);
        select(docs + "plan.pdf");
        // BusyFile holds the file busy where the system allows it; elsewhere the test is skipped
        // with the reason.
        BusyFile busy(docs + "plan.pdf");
        if (!busy.busy())
            QSKIP(qPrintable(busy.whyNot()));
        ScriptedMessages m;
        m.dialogHandlers.enqueue([](QDialog& d) {
            static_cast<TDlgInputPara&>(d).fldInput1->setText("plan-2.pdf");
            return int(QDialog::Accepted);
        });
        m.answers.enqueue(Messages::Answer::Yes);
        QTest::mouseClick(w->btnArtikelDokuUmbenennen, Qt::LeftButton);
        QCOMPARE(m.shown.size(), 2);
        QCOMPARE(m.shown[1].kind, Messages::Kind::Warning);
        // The whole warning is compared: both paths, the German reason for a busy file, and the
        // statement that nothing changed.
        QCOMPARE(
            m.shown[1].text,
            QString::fromUtf8("Die Datei\r\n\r\n") + docs + "plan.pdf" +
                QString::fromUtf8("\r\n\r\nkonnte nicht in\r\n\r\n") + docs + "plan-2.pdf" +
                QString::fromUtf8("\r\n\r\numbenannt werden: Die Datei ist an einem anderen Arbeitsplatz "
                                  "oder in einem anderen Programm geöffnet oder gesperrt.\r\n\r\n"
                                  "Es wurde nichts geändert: Die Datei und ihre Verknüpfungen behalten "
                                  "den alten Namen."));
        // The file keeps its old name, and no file exists under the new name.
        QVERIFY(QFile::exists(docs + "plan.pdf"));
        QVERIFY(!QFile::exists(docs + "plan-2.pdf"));
        QCOMPARE(linksOf("plan.pdf"), (QStringList{"A1/1 docs", "A2/3 docs", "A3/1 other"}));
        QCOMPARE(w->editDatei->text(), QStringLiteral("plan.pdf"));
    }

    void renameCancelledOrDeclined()
    {
        openAt(docs, 3);
        select(docs + "plan.pdf");
        // The dialog closes without acceptance, so no question and no rename follow.
        ScriptedMessages m; // no dialog handler: the dialog is cancelled
        QTest::mouseClick(w->btnArtikelDokuUmbenennen, Qt::LeftButton);
        // Exactly one dialog ran, and no message was shown.
        QCOMPARE(m.dialogsRun, 1);
        QVERIFY(m.shown.isEmpty());
        m.dialogHandlers.enqueue([](QDialog& d) {
            static_cast<TDlgInputPara&>(d).fldInput1->setText("neu.pdf");
            return int(QDialog::Accepted);
        });
        // The second attempt gets past the dialog but is declined at the question, so again
        // nothing is renamed.
        m.answers.enqueue(Messages::Answer::No);
        QTest::mouseClick(w->btnArtikelDokuUmbenennen, Qt::LeftButton);
        QVERIFY(QFile::exists(docs + "plan.pdf"));
        QVERIFY(!QFile::exists(docs + "neu.pdf"));
    }

    // The delete looks the file's links up itself (the check box is clear), asks with their number
    // and removes the file and the links that name it in its folder.
    void deleteAsksWithCountAndDeletes()
    {
        openAt(docs, 3);
        // The lookup is off, yet the delete still counts the links on its own.
        QVERIFY(!w->chkSucheDateiInDok->isChecked());
        select(docs + "plan.pdf");
        ScriptedMessages m;
        m.answers.enqueue(Messages::Answer::No);
        QTest::mouseClick(w->btnDokuLoeschen, Qt::LeftButton);
        // The list shows three links; the question counts the two of this file and says why.
        QCOMPARE(m.texts(), QStringList{DeleteFileQuestion(2) + TDlgDateiManager::OtherFolderLinksNote(1)});
        QVERIFY(
            m.lastText().contains(QStringLiteral("1 weitere Verknüpfung(en) auf eine gleichnamige Datei in "
                                                 "einem anderen Ordner")));
        QVERIFY(QFile::exists(docs + "plan.pdf"));
        QCOMPARE(linksOf("plan.pdf").size(), 3);
        // The delete's own lookup fills the grid with every link of that name, all three.
        QCOMPARE(w->grdMArtBild->model()->rowCount(), 3); // the lookup shows every link of that name

        // The second round answers yes and must show the same question again.
        m.clear();
        m.answers.enqueue(Messages::Answer::Yes);
        QTest::mouseClick(w->btnDokuLoeschen, Qt::LeftButton);
        QCOMPARE(m.texts(), QStringList{DeleteFileQuestion(2) + TDlgDateiManager::OtherFolderLinksNote(1)});
        QVERIFY(!QFile::exists(docs + "plan.pdf"));
        QVERIFY(QFile::exists(other + "plan.pdf"));
        // Only the links in the deleted file's folder go away; A3 in other and the notiz.txt link
        // stay.
        QCOMPARE(linksOf("plan.pdf"), QStringList{"A3/1 other"});
        QCOMPARE(linksOf("notiz.txt"), QStringList{"A4/1 docs"});
        // After a delete the field is empty, since its file no longer exists.
        QVERIFY(w->editDatei->text().isEmpty());
    }

    void deleteFileWithoutLinks()
    {
        writeFile(docs + "lose.txt");
        openAt(docs, 4);
        select(docs + "lose.txt");
        ScriptedMessages m;
        m.answers.enqueue(Messages::Answer::Yes);
        QTest::mouseClick(w->btnDokuLoeschen, Qt::LeftButton);
        // A count of 0 and no note: no link names lose.txt in any folder.
        QCOMPARE(m.texts(), QStringList{DeleteFileQuestion(0)});
        QVERIFY(!QFile::exists(docs + "lose.txt"));
        // All four links from init remain.
        QCOMPARE(tdb->scalar("SELECT COUNT(*) FROM MARTBILD").toInt(), 4);
    }

    void deleteOfUndeletableFileWarnsAndKeepsLinks()
    {
        openAt(docs, 3);
        select(docs + "plan.pdf");
        // Something that cannot be deleted as a file takes its place.
        QVERIFY(QFile::remove(docs + "plan.pdf"));
        // Writing a file below the name leaves a non-empty folder where plan.pdf was, which the
        // delete cannot remove as a file.
        writeFile(docs + "plan.pdf/inhalt.txt");
        // The field still names plan.pdf, so the delete acts on the swapped entry.
        QCOMPARE(w->editDatei->text(), QStringLiteral("plan.pdf"));
        ScriptedMessages m;
        m.answers.enqueue(Messages::Answer::Yes);
        QTest::mouseClick(w->btnDokuLoeschen, Qt::LeftButton);
        // The question counts links just as for a real file; the second message explains that the
        // entry is a folder and that nothing was changed.
        QCOMPARE(m.texts(), (QStringList{DeleteFileQuestion(2) + TDlgDateiManager::OtherFolderLinksNote(1),
                                         QString::fromUtf8("Die Datei konnte nicht gelöscht werden!\r\n"
                                                           "Das ist ein Ordner, keine Datei.\r\n"
                                                           "Es wurde nichts geändert: Die Datei und ihre "
                                                           "Verknüpfungen bleiben.")}));
        QCOMPARE(linksOf("plan.pdf"), (QStringList{"A1/1 docs", "A2/3 docs", "A3/1 other"}));
        QVERIFY(QFileInfo(docs + "plan.pdf").isDir());
    }

    void commandsNeedAFile()
    {
        openAt(docs, 3);
        QStringList viewed;
        ctx.viewDocument = [&](const QString& p) { viewed << p; };
        ScriptedMessages m;
        select(docs + "sub");
        // With a folder selected, none of the four commands opens, shows, asks or runs a dialog.
        for (QPushButton* b : {w->btnOpenDok, w->btnViewDok, w->btnDokuLoeschen, w->btnArtikelDokuUmbenennen})
            QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(m.openedUrls.isEmpty());
        QVERIFY(viewed.isEmpty());
        QVERIFY(m.shown.isEmpty());
        QCOMPARE(m.dialogsRun, 0);

        select(docs + "plan.pdf");
        QTest::mouseClick(w->btnOpenDok, Qt::LeftButton);
        // Opening goes through the messages object, which records the URL instead of starting
        // another program.
        QCOMPARE(m.openedUrls, QList<QUrl>{QUrl::fromLocalFile(docs + "plan.pdf")});
        QTest::mouseClick(w->btnViewDok, Qt::LeftButton);
        // Viewing goes through ctx.viewDocument with the full path.
        QCOMPARE(viewed, QStringList{docs + "plan.pdf"});
    }

    // Dragging from the arrow picture, or from the list with Ctrl held, links the selected file to
    // the current article of the grid it is dropped on.
    void dropCreatesLinkOnlyWithArticleAndFile()
    {
        openAt(docs, 3);
        ScriptedMessages m;
        DropTarget t;
        connectDrag(t);
        QWidget* arrow = w->imgVerknuepfungDateiManager;
        // The middle of the arrow picture, where a drag is started.
        const QPoint inArrow = arrow->rect().center();

        // No file selected: nothing is dragged.
        dragGesture(arrow, inArrow, Qt::NoModifier);
        // Without a selected file the executor is never called.
        QCOMPARE(t.drags, 0);

        // A file, but no current article.
        select(docs + "notiz.txt");
        dragGesture(arrow, inArrow, Qt::NoModifier);
        // The drag starts and is dropped, but with no current article no link is stored and no
        // refresh happens.
        QCOMPARE(t.drags, 1);
        QCOMPARE(t.refreshed, 0);
        QCOMPARE(linksOf("notiz.txt"), QStringList{"A4/1 docs"});

        // A file and an article.
        t.artnr = "A4";
        dragGesture(arrow, inArrow, Qt::NoModifier);
        // One refresh after the link is stored. A4 already had number 1, so the new link gets 2.
        QCOMPARE(t.refreshed, 1);
        QCOMPARE(linksOf("notiz.txt"), (QStringList{"A4/1 docs", "A4/2 docs"}));

        // From the list only with Ctrl held.
        select(docs + "plan.pdf");
        QWidget* list = w->fileView()->viewport();
        // A point near the bottom of the list, below its entries.
        const QPoint empty(list->width() / 2, list->height() - 5);
        dragGesture(list, empty, Qt::NoModifier);
        // Without Ctrl a drag in the list starts no link drag, so the count stays at 2.
        QCOMPARE(t.drags, 2);
        dragGesture(list, empty, Qt::ControlModifier);
        QCOMPARE(t.drags, 3);
        // A4 now holds numbers 1 and 2, so the link to plan.pdf gets 3: numbers run per article
        // across all its files.
        QCOMPARE(linksOf("plan.pdf"), (QStringList{"A1/1 docs", "A2/3 docs", "A3/1 other", "A4/3 docs"}));

        // A folder selected: the fields are empty and nothing is dragged.
        select(docs + "sub");
        dragGesture(arrow, inArrow, Qt::NoModifier);
        // With a folder selected the fields are empty and no drag starts.
        QCOMPARE(t.drags, 3);
        QVERIFY(m.shown.isEmpty());
    }

    // A Ctrl-drag of another entry than the selected one links the dragged file, which becomes the
    // selected one.
    void ctrlDragLinksTheDraggedFile()
    {
        openAt(docs, 3);
        DropTarget t;
        connectDrag(t);
        t.artnr = "A9";
        select(docs + "notiz.txt");
        QCOMPARE(w->editDatei->text(), QStringLiteral("notiz.txt"));
        QAbstractItemView* view = w->fileView();
        // A valid rectangle means plan.pdf is laid out in the view and can be hit.
        const QRect planRect = view->visualRect(entry(docs + "plan.pdf"));
        QVERIFY(planRect.isValid());
        // The drag starts on plan.pdf while notiz.txt is still selected.
        dragGesture(view->viewport(), planRect.center(), Qt::ControlModifier);
        QCOMPARE(t.drags, 1);
        // A9 had no links yet, so its first link gets number 1.
        QCOMPARE(linksOf("plan.pdf"), (QStringList{"A1/1 docs", "A2/3 docs", "A3/1 other", "A9/1 docs"}));
        QCOMPARE(linksOf("notiz.txt"), QStringList{"A4/1 docs"});
        // The dragged entry becomes the selection, and the fields follow it.
        QCOMPARE(w->editDatei->text(), QStringLiteral("plan.pdf"));
        QVERIFY(w->fileSelection()->isRowSelected(entry(docs + "plan.pdf").row(),
                                                  entry(docs + "plan.pdf").parent()));
    }

    // The details view: sizes and dates in the program's formats, the column "Attr", and a context
    // menu with the window's commands.
    void detailsColumnsAndContextMenu()
    {
        // German number and date formats: a decimal comma in sizes.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // 18186 bytes divided by 1024 gives about 17.76, which one decimal and a German comma turn
        // into the expected "17,8 kB".
        writeFile(docs + "gross.bin", QByteArray(18186, 'x'));
        // Read-only for the owner, so the attribute column shows "R".
        QFile::setPermissions(docs + "gross.bin", QFile::ReadOwner | QFile::ReadUser);
        openAt(docs, 4);
        const QModelIndex big = entry(docs + "gross.bin");
        QFileSystemModel* model = w->fileModel();
        // The four columns of QFileSystemModel plus the window's "Attr" column.
        QCOMPARE(model->columnCount(big.parent()), 5);
        QCOMPARE(model->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Attr"));
        QCOMPARE(big.siblingAtColumn(1).data().toString(), QStringLiteral("17,8 kB"));
        const QDateTime modified = QFileInfo(docs + "gross.bin").lastModified();
        // The date is compared against the file's own time in the program's format, so the test
        // does not depend on when it runs.
        QCOMPARE(big.siblingAtColumn(3).data().toString(),
                 modified.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
        QCOMPARE(big.siblingAtColumn(4).data().toString(), QStringLiteral("R"));
        // Folders show "D" and have no size.
        QCOMPARE(entry(docs + "sub").siblingAtColumn(4).data().toString(), QStringLiteral("D"));
        QCOMPARE(entry(docs + "sub").siblingAtColumn(1).data().toString(), QString());
        // Shown in the order Name, Type, Size, Attr, Date.
        QHeaderView* header = w->lstDetails->header();
        QStringList order;
        for (int visual = 0; visual < header->count(); ++visual)
            order << QString::number(header->logicalIndex(visual));
        // The visual order maps logical columns 0 Name, 2 Type, 1 Size, 4 Attr, 3 Date.
        QCOMPARE(order, (QStringList{"0", "2", "1", "4", "3"}));
        // Gives back write permission so the test folder can be removed.
        QFile::setPermissions(docs + "gross.bin", QFile::ReadOwner | QFile::WriteOwner);

        // The context menu runs the window's commands on the selected file.
        ScriptedMessages m;
        QStringList viewed;
        ctx.viewDocument = [&](const QString& p) { viewed << p; };
        QStringList names;
        for (QAction* a : w->popDateien->actions())
            names << a->objectName();
        // The menu holds exactly these four actions, in this order.
        QCOMPARE(names, (QStringList{"popOeffnen", "popAnzeigen", "popUmbenennen", "popLoeschen"}));
        select(docs + "notiz.txt");
        w->popDateien->findChild<QAction*>("popOeffnen")->trigger();
        QCOMPARE(m.openedUrls, QList<QUrl>{QUrl::fromLocalFile(docs + "notiz.txt")});
        w->popDateien->findChild<QAction*>("popAnzeigen")->trigger();
        QCOMPARE(viewed, QStringList{docs + "notiz.txt"});
        // Rename through the window's command: the link follows.
        m.dialogHandlers.enqueue([](QDialog& d) {
            static_cast<TDlgInputPara&>(d).fldInput1->setText(QStringLiteral("notiz-neu.txt"));
            return int(QDialog::Accepted);
        });
        m.answers.enqueue(Messages::Answer::Yes);
        w->popDateien->findChild<QAction*>("popUmbenennen")->trigger();
        QVERIFY(QFile::exists(docs + "notiz-neu.txt"));
        QCOMPARE(linksOf("notiz-neu.txt"), QStringList{"A4/1 docs"});
        // Delete through the window's command: the link goes with the file.
        QTRY_VERIFY(entry(docs + "notiz-neu.txt").isValid());
        select(docs + "notiz-neu.txt");
        m.answers.enqueue(Messages::Answer::Yes);
        w->popDateien->findChild<QAction*>("popLoeschen")->trigger();
        QVERIFY(!QFile::exists(docs + "notiz-neu.txt"));
        QVERIFY(linksOf("notiz-neu.txt").isEmpty());
        // With a folder selected the commands are not offered.
        select(docs + "sub");
        // Emitting aboutToShow runs the menu's enabling code without opening the menu.
        emit w->popDateien->aboutToShow();
        for (QAction* a : w->popDateien->actions())
            QVERIFY(!a->isEnabled());
    }

    // The settings are read at every show and written at every close; the tree starts at the folder
    // last shown.
    void settingsRoundTrip()
    {
        // Small icons with the lookup on. The root is given in native separators, as the window
        // itself writes it.
        writeSettings(TDlgDateiManager::SmallIcons, true, QDir::toNativeSeparators(root));
        w = showFileManager();
        // Combo index 3 stands for small icons, the same index mapping viewStyles uses.
        QCOMPARE(w->cboAnsicht->currentIndex(), 3);
        QCOMPARE(w->viewStyle(), TDlgDateiManager::SmallIcons);
        // The stacked widget shows the icon list, which small icons share with large icons and
        // list.
        QCOMPARE(w->LMDShellList1->currentWidget(), static_cast<QWidget*>(w->lstSymbole));
        QVERIFY(w->chkSucheDateiInDok->isChecked());
        QCOMPARE(w->rootFolder(), QDir::cleanPath(root));
        QCOMPARE(w->currentFolder(), QDir::cleanPath(root));
        QCOMPARE(w->windowTitle(), QDir::toNativeSeparators(QDir::cleanPath(root)));

        // Changes each of the values that close must write.
        w->setCurrentFolder(docs + "sub");
        w->cboAnsicht->setCurrentIndex(1);
        w->chkSucheDateiInDok->setChecked(false);
        w->resize(900, 500);
        QVERIFY(w->close());
        const IniFile ini(ctx.settingsFileName);
        // Every value written is the one current at close, not the one read at show.
        QCOMPARE(ini.readInteger("KvDokManDatMan", "cboAnsichtItemIndex", -1), 1);
        QCOMPARE(ini.readBool("KvDokManDatMan", "chkSucheDateiInDok", true), false);
        // The root written is the folder current at close, so the next show starts there.
        QCOMPARE(ini.readString("KvDokManDatMan", "RootFolder", QString()),
                 QDir::toNativeSeparators(docs + "sub"));
        // The window geometry goes to QSettings, not to the INI file.
        QVERIFY(!QSettings("KvDokMan", "KvDokMan").value("DateiManager/Geometry").toByteArray().isEmpty());

        // Showing again reads the settings again, so the folder, view and check box written at
        // close come back.
        showFileManager();
        QCOMPARE(w->rootFolder(), QDir::cleanPath(docs + "sub"));
        QCOMPARE(w->viewStyle(), TDlgDateiManager::List);
        QVERIFY(!w->chkSucheDateiInDok->isChecked());
        // The tree then holds a single top node, the root folder itself.
        QCOMPARE(w->LMDShellTree1->model()->rowCount(w->LMDShellTree1->rootIndex()), 1); // the top node alone
    }

    // Folders and files carry a picture even where the desktop has no icon theme (as here).
    void foldersAndFilesHavePictures()
    {
        // No settings written first, so the window starts from its defaults; setCurrentFolder
        // moves it to docs.
        w = showFileManager();
        w->setCurrentFolder(docs);
        QFileSystemModel* files = w->fileModel();
        QTRY_VERIFY(files->rowCount(files->index(QDir::cleanPath(docs))) > 0);
        const QModelIndex folder = files->index(docs + "sub");
        QVERIFY(folder.isValid());
        const QIcon folderIcon = files->data(folder, Qt::DecorationRole).value<QIcon>();
        QVERIFY(!folderIcon.isNull());
        QVERIFY(!w->folderModel()
                     ->data(w->folderModel()->index(docs + "sub"), Qt::DecorationRole)
                     .value<QIcon>()
                     .isNull());
        // Every entry in docs, file or folder, is checked for a picture.
        for (int row = 0; row < files->rowCount(folder.parent()); ++row) {
            const QModelIndex i = files->index(row, 0, folder.parent());
            QVERIFY2(!files->data(i, Qt::DecorationRole).value<QIcon>().isNull(),
                     qPrintable(files->fileName(i)));
        }
    }

    void settingsDefaultsAndTop()
    {
        // Without settings the window shows large icons in icon mode, the lookup off, and the
        // system root.
        w = showFileManager(); // no settings yet
        QCOMPARE(w->cboAnsicht->currentIndex(), 0);
        QCOMPARE(w->viewStyle(), TDlgDateiManager::LargeIcons);
        QCOMPARE(static_cast<QListView*>(w->fileView())->viewMode(), QListView::IconMode);
        QVERIFY(!w->chkSucheDateiInDok->isChecked());
        QCOMPARE(w->rootFolder(), QDir::rootPath());
        w->close();
        // Closing writes the root even though it was never set.
        QCOMPARE(IniFile(ctx.settingsFileName).readString("KvDokManDatMan", "RootFolder", QString()),
                 QDir::toNativeSeparators(QDir::rootPath()));

        // A folder that no longer exists starts at the top as well.
        writeSettings(2, false, root + "/weg");
        // Shown directly, since showFileManager would only repeat the same show.
        w->show();
        QCOMPARE(w->rootFolder(), QDir::rootPath());
        QCOMPARE(w->viewStyle(), TDlgDateiManager::Details);
        QCOMPARE(w->fileView(), static_cast<QAbstractItemView*>(w->lstDetails));
    }

    // Each row gives the combo index, the view style it selects, whether the details view is used,
    // and the list mode; -1 where the details view makes the mode irrelevant.
    void viewStyles_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("details");
        QTest::addColumn<int>("mode");
        QTest::newRow("Symbol") << 0 << int(TDlgDateiManager::LargeIcons) << false
                                << int(QListView::IconMode);
        QTest::newRow("Liste") << 1 << int(TDlgDateiManager::List) << false << int(QListView::ListMode);
        QTest::newRow("Details") << 2 << int(TDlgDateiManager::Details) << true << -1;
        QTest::newRow("Kleines Symbol")
            << 3 << int(TDlgDateiManager::SmallIcons) << false << int(QListView::ListMode);
    }
    void viewStyles()
    {
        QFETCH(int, index);
        QFETCH(int, style);
        QFETCH(bool, details);
        QFETCH(int, mode);
        openAt(docs, 3);
        // Moves to another index first (openAt starts at 2), because setting the current index
        // again emits no change and the view would not switch.
        w->cboAnsicht->setCurrentIndex(index == 2 ? 0 : 2);
        w->cboAnsicht->setCurrentIndex(index);
        QCOMPARE(int(w->viewStyle()), style);
        QCOMPARE(w->fileView() == w->lstDetails, details);
        // Only the icon list has a list mode to compare.
        if (!details)
            QCOMPARE(int(w->lstSymbole->viewMode()), mode);
        // Both views show the same entries and share the selection.
        select(docs + "plan.pdf");
        // The selection made through fileSelection shows in whichever view is current, so the
        // views share it.
        QVERIFY(w->fileView()->selectionModel()->isSelected(entry(docs + "plan.pdf")));
    }

    void historyBackAndForward()
    {
        // root holds docs and other, the 2 entries.
        openAt(root, 2);
        const QString top = QDir::cleanPath(root);
        const QString d = QDir::cleanPath(docs);
        // A fresh history has nowhere to go back or forward.
        QVERIFY(!w->btnPfadZurueck->isEnabled());
        QVERIFY(!w->btnPfadVor->isEnabled());

        // Into a folder of the list (Enter on it), then through the tree.
        w->fileView()->setFocus();
        w->fileView()->setCurrentIndex(entry(d));
        // Enter on a folder entry opens it, just as a double-click would.
        QTest::keyClick(w->fileView(), Qt::Key_Return);
        QCOMPARE(w->currentFolder(), d);
        QCOMPARE(w->windowTitle(), QDir::toNativeSeparators(d));
        // The tree shows folderModel through a proxy, so the source index must be mapped before it
        // can be used in the tree.
        const QModelIndex subInTree = static_cast<QSortFilterProxyModel*>(w->LMDShellTree1->model())
                                          ->mapFromSource(w->folderModel()->index(d + "/sub"));
        // The tree loads sub asynchronously, so the mapped index is polled until it is valid.
        QTRY_VERIFY(subInTree.isValid());
        w->LMDShellTree1->setCurrentIndex(subInTree);
        QCOMPARE(w->currentFolder(), d + "/sub");
        // Each move through list or tree adds one entry to the history, in order.
        QCOMPARE(w->history(), (QStringList{top, d, d + "/sub"}));

        QTest::mouseClick(w->btnPfadZurueck, Qt::LeftButton);
        QCOMPARE(w->currentFolder(), d);
        QTest::mouseClick(w->btnPfadZurueck, Qt::LeftButton);
        QCOMPARE(w->currentFolder(), top);
        // At the oldest entry the back button is disabled.
        QVERIFY(!w->btnPfadZurueck->isEnabled());
        QTest::mouseClick(w->btnPfadVor, Qt::LeftButton);
        QCOMPARE(w->currentFolder(), d);
        // After one step forward the next entry still lies ahead, so forward stays enabled.
        QVERIFY(w->btnPfadVor->isEnabled());
        // A new way drops what lay ahead.
        w->setCurrentFolder(QDir::cleanPath(other));
        QVERIFY(!w->btnPfadVor->isEnabled());
        QCOMPARE(w->history(), (QStringList{top, d, QDir::cleanPath(other)}));
        // The list shows the folder now current.
        waitForEntries(other, 1);
        // The list's root index follows the current folder.
        QCOMPARE(w->fileView()->rootIndex(), entry(other));
    }

    void notePanel()
    {
        openAt(docs, 3);
        QVERIFY(!w->panHinwVerknuepfung->isVisible());
        QTest::mouseClick(w->btnHilfeVerknuepfungen, Qt::LeftButton);
        QVERIFY(w->panHinwVerknuepfung->isVisible());
        // The note consists of five paragraphs separated by blank lines.
        QCOMPARE(w->labHinweis->text().split("\n\n").size(), 5);
        QVERIFY(w->labHinweis->text().startsWith("Wenn Sie eine Verknüpfung erstellen wollen"));
        // The close button hides the panel again.
        QTest::mouseClick(w->btnHinweisClose, Qt::LeftButton);
        QVERIFY(!w->panHinwVerknuepfung->isVisible());
    }
};

// Creates the QApplication that the widgets, the model threads and the sent events need, and then
// runs every test slot.
QTEST_MAIN(TestDlgDateiManager)
#include "tst_dlgdateimanager.moc"

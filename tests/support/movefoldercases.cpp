// SPDX-License-Identifier: GPL-3.0-or-later
#include "movefoldercases.h"

#include "cli/movefoldercli.h"
#include "repair/movefolder.h"
#include "testfiles.h"
#include "util/pathmap.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTextStream>

namespace {

// Folders and journal path that fill() computes, kept so that the scenario functions can compare
// stored values against them.
struct Fixture
{
    QString oldFolder;
    QString newFolder;
    // Only the letter case differs from oldFolder, so a case-blind match would reach the decoy
    // rows stored under it.
    QString otherCase; // the old folder in other letter case
    // The journal file that ApplyMovedFolder writes and UndoMovedFolder reads back.
    QString journal;
};

// A literal for the setup statements. Values are not bound: the MariaDB ODBC driver stores a bound
// text with a NUL character at its end.
QString lit(const LinkIntegrityEnv& env, const QString& value)
{
    // The value is escaped in a copy because it is built into the SQL text directly.
    QString v = value;
    // env.lower is set for the MariaDB server, so only there are backslashes doubled: "K:\a" is
    // written as 'K:\\a' on MariaDB and as 'K:\a' on SQLite.
    if (env.lower) // MariaDB reads backslashes in literals as escapes
        v.replace(u'\\', QStringLiteral("\\\\"));
    // Single quotes are doubled as SQL requires: O'BRIEN becomes 'O''BRIEN'.
    v.replace(u'\'', QStringLiteral("''"));
    return u'\'' + v + u'\'';
}

// TEXT is always written as ''; the result of exec is returned so that callers can wrap the call
// in QVERIFY.
bool insertArticleLink(LinkIntegrityEnv& env, const QString& artnr, int lfdnr, const QString& folder,
                       const QString& name)
{
    return env.exec(QStringLiteral("INSERT INTO ") + env.table("MARTBILD") +
                    QStringLiteral(" (ARTNR,LFDNR,DATEINAME,PFADNAME,TEXT) VALUES (") + lit(env, artnr) +
                    u',' + QString::number(lfdnr) + u',' + lit(env, name) + u',' + lit(env, folder) +
                    QStringLiteral(",'')"));
}

// invoice 0: a contact document; NULL when invoice < 0.
bool insertDocument(LinkIntegrityEnv& env, qint64 id, int invoice, const QString& folder, const QString& name)
{
    // A negative invoice writes SQL NULL into D_BEZUG_EINGERCHNR. The tests count such a row as a
    // contact document: document 10 is inserted with -1 and appears in the contact column.
    return env.exec(QStringLiteral("INSERT INTO ") + env.table("DOKUMENT") +
                    QStringLiteral(" (ID,D_BEZUG_EINGERCHNR,D_PFAD,D_DATEINAME) VALUES (") +
                    QString::number(id) + u',' +
                    (invoice < 0 ? QStringLiteral("NULL") : QString::number(invoice)) + u',' +
                    lit(env, folder) + u',' + lit(env, name) + u')');
}

bool setFolder(LinkIntegrityEnv& env, const QString& key, const QString& folder)
{
    // Keys use the snapshot's format: "D|id" for a document, where the text after the
    // two-character prefix goes into the WHERE clause unquoted.
    if (key.startsWith(QStringLiteral("D|")))
        return env.exec(QStringLiteral("UPDATE ") + env.table("DOKUMENT") + QStringLiteral(" SET D_PFAD=") +
                        lit(env, folder) + QStringLiteral(" WHERE ID=") + key.mid(2));
    // "A|artnr|lfdnr" splits into the artnr at index 1 and the lfdnr at index 2; split does not
    // trim, so " VICTIM" keeps its leading blank.
    const QStringList parts = key.split(u'|');
    return env.exec(QStringLiteral("UPDATE ") + env.table("MARTBILD") + QStringLiteral(" SET PFADNAME=") +
                    lit(env, folder) + QStringLiteral(" WHERE ARTNR=") + lit(env, parts.value(1)) +
                    QStringLiteral(" AND LFDNR=") + parts.value(2));
}

QString folderOf(const QMap<QString, QString>& snapshot, const QString& key)
{
    // A snapshot value is folder + "|" + name.
    const QString row = snapshot.value(key);
    // Cutting at the last '|' keeps the folder whole even when the folder holds a '|'.
    // "K:\Alt\|a.pdf" gives "K:\Alt\". For an absent key the value is empty, and left(-1) returns
    // it unchanged, so the result is "".
    return row.left(row.lastIndexOf(u'|'));
}

// Article links " VICTIM"/1 (file exists at the new place), O'BRIEN/2, X/2 (newline in its
// folder); contact document 10 (exists), invoice documents 11 and 13 (13 exists); VICTIM/7 and
// document 12 in the old folder's other letter case.
void fill(LinkIntegrityEnv& env, Fixture& f)
{
    // Blanks, a tilde, a quote and umlauts in the folder names test quoting, LIKE patterns and
    // non-ASCII matching.
    f.oldFolder = env.path(QStringLiteral("alt ~Update 'Ä/"));
    f.newFolder = env.path(QStringLiteral("neu ~From Ö'/"));
    f.otherCase = env.path(QStringLiteral("ALT ~update 'ä/"));
    f.journal = env.path(QStringLiteral("TEST.verschoben.journal"));
    // The leading blank in " VICTIM" means that a trimmed key would land on the decoy "VICTIM"
    // rows instead.
    QVERIFY(insertArticleLink(env, QStringLiteral(" VICTIM"), 1, f.oldFolder + QStringLiteral("sub/"),
                              QStringLiteral("a.pdf")));
    QVERIFY(insertArticleLink(env, QStringLiteral("O'BRIEN"), 2, f.oldFolder, QStringLiteral("b ~1.pdf")));
    // A newline inside a folder name has to survive the planning, the journal and the undo
    // unchanged.
    QVERIFY(insertArticleLink(env, QStringLiteral("X"), 2, f.oldFolder + QStringLiteral("zeile\numbruch/"),
                              QStringLiteral("n.pdf")));
    // VICTIM/7 lies under otherCase, so only a case-blind prefix match would move it.
    QVERIFY(insertArticleLink(env, QStringLiteral("VICTIM"), 7, f.otherCase + QStringLiteral("sub/"),
                              QStringLiteral("a.pdf")));
    QVERIFY(insertDocument(env, 10, -1, f.oldFolder, QStringLiteral("c.pdf")));
    QVERIFY(insertDocument(env, 11, 5, f.oldFolder + QStringLiteral("rech/"), QStringLiteral("d.pdf")));
    QVERIFY(insertDocument(env, 12, 0, f.otherCase, QStringLiteral("c.pdf")));
    QVERIFY(insertDocument(env, 13, 6, f.oldFolder + QStringLiteral("rech/"), QStringLiteral("e.pdf")));
    // Files at the new place exist for " VICTIM"/1, document 10 and document 13: one per column.
    // This gives the existing counts {1, 1, 1} and the three rows that an only-existing apply
    // changes.
    QVERIFY(WriteTestFile(f.newFolder + QStringLiteral("sub/a.pdf")));
    QVERIFY(WriteTestFile(f.newFolder + QStringLiteral("c.pdf")));
    QVERIFY(WriteTestFile(f.newFolder + QStringLiteral("rech/e.pdf")));
    // The old places of these files exist as well: the preview looks at the new place only.
    QVERIFY(WriteTestFile(f.oldFolder + QStringLiteral("rech/d.pdf")));
}

// The three counters are packed into arrays so that a mismatch prints all three. Going by the
// counts text, the order is article links, contact documents, invoice documents.
void compareCounts(const MovedFolderCounts& c, std::array<int, 3> links, std::array<int, 3> existing)
{
    QCOMPARE((std::array<int, 3>{c.links[0], c.links[1], c.links[2]}), links);
    QCOMPARE((std::array<int, 3>{c.existing[0], c.existing[1], c.existing[2]}), existing);
}

struct CliRun
{
    // Stays -1 unless runMoveFolderCommand returns.
    int code = -1;
    QString out;
    QString err;
};

CliRun runCli(const QStringList& args)
{
    CliRun r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    // The command runs in this process, with text streams over r.out and r.err in place of the
    // console.
    r.code = runMoveFolderCommand(args, &out, &err);
    // QTextStream buffers its output, so both streams are flushed before r is returned; otherwise
    // text could be missing from r.out and r.err.
    out.flush();
    err.flush();
    return r;
}

} // namespace

void RunMoveFolderPreviewApplyUndo(LinkIntegrityEnv& env)
{
    Fixture f;
    fill(env, f);
    // A failing QVERIFY inside fill() returns only from fill(), so the test stops here instead of
    // running on half-filled tables.
    if (QTest::currentTestFailed())
        return;
    const auto original = env.snapshot();
    MovedFolderPlan plan = PlanMovedFolder(env.ctx, f.oldFolder, f.newFolder);
    // Three article links (" VICTIM"/1, O'BRIEN/2, X/2), one contact document (10) and two invoice
    // documents (11, 13). VICTIM/7 and document 12 are absent because their folder differs only in
    // letter case.
    compareCounts(plan.counts(), {3, 1, 2}, {1, 1, 1});
    // Planning alone writes nothing.
    QCOMPARE(env.snapshot(), original);
    QVERIFY(MovedFolderCountsText(plan).contains(
        QStringLiteral("3 Artikel-Verknüpfungen, 1 Kontakt-Dokumente, 2 Eingangsrechnungs-Dokumente")));

    MovedFolderResult result;
    QString error;
    // With true, only links whose file exists at the new place are changed: " VICTIM"/1, 10 and
    // 13. Document 11 has its file only at the old place, so it is left alone.
    QVERIFY2(ApplyMovedFolder(env.ctx, plan, true, f.journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, 3);
    QCOMPARE(result.gone + result.tooLong, 0);
    const auto afterFirst = env.snapshot();
    QCOMPARE(ChangedLinkKeys(original, afterFirst),
             (QStringList{QStringLiteral("A| VICTIM|1"), QStringLiteral("D|10"), QStringLiteral("D|13")}));
    QCOMPARE(folderOf(afterFirst, QStringLiteral("A| VICTIM|1")), f.newFolder + QStringLiteral("sub/"));
    QCOMPARE(folderOf(afterFirst, QStringLiteral("D|10")), f.newFolder);
    QCOMPARE(folderOf(afterFirst, QStringLiteral("D|13")), f.newFolder + QStringLiteral("rech/"));

    // A fresh plan finds only the three rows the first apply left, none with a file at the new
    // place.
    plan = PlanMovedFolder(env.ctx, f.oldFolder, f.newFolder);
    compareCounts(plan.counts(), {2, 0, 1}, {0, 0, 0});
    QVERIFY2(ApplyMovedFolder(env.ctx, plan, false, f.journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, 3);
    const auto afterAll = env.snapshot();
    // Only the rows left over by the first apply change in the second.
    QCOMPARE(ChangedLinkKeys(afterFirst, afterAll),
             (QStringList{QStringLiteral("A|O'BRIEN|2"), QStringLiteral("A|X|2"), QStringLiteral("D|11")}));
    QCOMPARE(folderOf(afterAll, QStringLiteral("A|X|2")), f.newFolder + QStringLiteral("zeile\numbruch/"));
    QCOMPARE(folderOf(afterAll, QStringLiteral("A|O'BRIEN|2")), f.newFolder);
    // Nothing begins with the old folder any more; the other letter case was never touched.
    compareCounts(PlanMovedFolder(env.ctx, f.oldFolder, f.newFolder).counts(), {0, 0, 0}, {0, 0, 0});
    QCOMPARE(afterAll.value(QStringLiteral("A|VICTIM|7")), original.value(QStringLiteral("A|VICTIM|7")));
    QCOMPARE(afterAll.value(QStringLiteral("D|12")), original.value(QStringLiteral("D|12")));

    QString description;
    // The description is that of the latest change, the second apply with its three links.
    QVERIFY(HasMovedFolderUndo(f.journal, &description));
    QVERIFY(description.contains(QStringLiteral("(3 Verknüpfungen)")));
    // Each undo takes back only the latest change still in the journal: the first returns to
    // afterFirst, the second to original.
    QVERIFY2(UndoMovedFolder(env.ctx, f.journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, 3);
    QCOMPARE(result.gone, 0);
    QCOMPARE(env.snapshot(), afterFirst);
    QVERIFY2(UndoMovedFolder(env.ctx, f.journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, 3);
    QCOMPARE(env.snapshot(), original);
    // Once both changes are taken back, the journal offers no undo, and a further undo fails with
    // a fixed text and changes nothing.
    QVERIFY(!HasMovedFolderUndo(f.journal));
    QVERIFY(!UndoMovedFolder(env.ctx, f.journal, &result, &error));
    QCOMPARE(error, QStringLiteral("Es gibt keine Ordner-Änderung, die zurückgenommen werden kann."));
    QCOMPARE(env.snapshot(), original);
    // No message went through ScriptedMessages during the whole sequence.
    QVERIFY(env.msgs.texts().isEmpty());
}

void RunMoveFolderChangedMeanwhile(LinkIntegrityEnv& env)
{
    Fixture f;
    fill(env, f);
    if (QTest::currentTestFailed())
        return;
    const auto original = env.snapshot();
    // The plan is taken before the other workplace acts, so it still lists O'BRIEN/2 and document
    // 11.
    const MovedFolderPlan plan = PlanMovedFolder(env.ctx, f.oldFolder, f.newFolder);
    // Another workplace points O'BRIEN elsewhere and deletes document 11 after the preview.
    QVERIFY(setFolder(env, QStringLiteral("A|O'BRIEN|2"), QStringLiteral("/anders/")));
    QVERIFY(
        env.exec(QStringLiteral("DELETE FROM ") + env.table("DOKUMENT") + QStringLiteral(" WHERE ID=11")));
    MovedFolderResult result;
    QString error;
    QVERIFY2(ApplyMovedFolder(env.ctx, plan, false, f.journal, &result, &error), qPrintable(error));
    // Six rows were planned. O'BRIEN/2 no longer holds its planned folder and document 11 is gone,
    // so four are changed and two are counted as gone.
    QCOMPARE(result.changed, 4);
    QCOMPARE(result.gone, 2);
    auto now = env.snapshot();
    // The apply writes only rows that still hold the planned folder, so the other workplace's
    // value stays.
    QCOMPARE(folderOf(now, QStringLiteral("A|O'BRIEN|2")), QStringLiteral("/anders/"));

    // And then " VICTIM"/1 after the change: the undo leaves it with its newer value.
    QVERIFY(setFolder(env, QStringLiteral("A| VICTIM|1"), f.otherCase));
    QVERIFY2(UndoMovedFolder(env.ctx, f.journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, 3); // X/2, 10, 13
    QCOMPARE(result.gone, 3);    // O'BRIEN/2 and 11 never changed, " VICTIM"/1 changed meanwhile
    now = env.snapshot();
    QCOMPARE(folderOf(now, QStringLiteral("A| VICTIM|1")), f.otherCase);
    QCOMPARE(folderOf(now, QStringLiteral("A|O'BRIEN|2")), QStringLiteral("/anders/"));
    // The three rows that the undo reached are back to their values from before the apply.
    for (const QString& key : {QStringLiteral("A|X|2"), QStringLiteral("D|10"), QStringLiteral("D|13")})
        QCOMPARE(now.value(key), original.value(key));
}

void RunMoveFolderLengths(LinkIntegrityEnv& env)
{
    const QString oldFolder = env.path(QStringLiteral("o/"));
    const QString newFolder = env.path(QStringLiteral("nn/"));
    // The column's length limit; the counts text below shows it as 200.
    const int limit = LinkFolderLimit(LinkTable::Article);
    // The new folder plus fits is exactly limit characters, and plus over it is one more. With
    // limit 200 and a 30-character new folder, fits is 169 'r' and '/', giving 200 after the move;
    // over gives 201.
    const QString fits = QString(limit - newFolder.size() - 1, u'r') + u'/';
    const QString over = QString(limit - newFolder.size(), u'r') + u'/';
    QVERIFY(insertArticleLink(env, QStringLiteral("L"), 1, oldFolder + fits, QStringLiteral("f.pdf")));
    QVERIFY(insertArticleLink(env, QStringLiteral("L"), 2, oldFolder + over, QStringLiteral("f.pdf")));
    // Document 20 has the same over-long rest, so it counts as too long as well.
    QVERIFY(insertDocument(env, 20, 3, oldFolder + over, QStringLiteral("f.pdf")));
    const auto before = env.snapshot();
    const MovedFolderPlan plan = PlanMovedFolder(env.ctx, oldFolder, newFolder);
    // The two rows that would become too long are still part of the plan's total.
    QCOMPARE(plan.counts().total(), 3);
    QVERIFY(MovedFolderCountsText(plan).contains(QStringLiteral("2 würden länger als 200 Zeichen")));
    MovedFolderResult result;
    QString error;
    QVERIFY2(ApplyMovedFolder(env.ctx, plan, false, env.path(QStringLiteral("j")), &result, &error),
             qPrintable(error));
    QCOMPARE(result.changed, 1);
    QCOMPARE(result.tooLong, 2);
    const auto after = env.snapshot();
    // Only A|L|1 changes; it is stored at exactly the limit.
    QCOMPARE(ChangedLinkKeys(before, after), QStringList{QStringLiteral("A|L|1")});
    QCOMPARE(folderOf(after, QStringLiteral("A|L|1")).size(), limit);

    // A journal that cannot be written: nothing is changed.
    const MovedFolderPlan back = PlanMovedFolder(env.ctx, newFolder, oldFolder);
    // Moving back finds only L/1, the one row now under newFolder.
    QCOMPARE(back.counts().total(), 1);
    // The journal's folder "fehlt" does not exist, so the apply fails before it changes any row.
    QVERIFY(!ApplyMovedFolder(env.ctx, back, false, env.path(QStringLiteral("fehlt/j")), &result, &error));
    QVERIFY(error.contains(QStringLiteral("kann nicht geschrieben werden")));
    QCOMPARE(env.snapshot(), after);
}

void RunMoveFolderCommand(LinkIntegrityEnv& env, const QString& iniSwitch, const QString& iniFolder)
{
    Fixture f;
    fill(env, f);
    if (QTest::currentTestFailed())
        return;
    const auto original = env.snapshot();
    const QString pair = f.oldFolder + u'=' + f.newFolder;
    // The command line writes its journal next to the KORVAN.INI of the chosen installation.
    const QString journal = iniFolder + QStringLiteral("/KORVAN.verschoben.journal");
    // An earlier run's journal is removed so that the checks below see only this run's journal.
    QFile::remove(journal);

    CliRun r = runCli({iniSwitch, QStringLiteral("--move-folder"), pair, QStringLiteral("--dry-run")});
    QCOMPARE(r.code, 0);
    QVERIFY2(
        r.out.contains(QStringLiteral("3 Artikel-Verknüpfungen, 1 Kontakt-Dokumente, 2 "
                                      "Eingangsrechnungs-Dokumente.\nDavon benennen im neuen Ordner eine "
                                      "vorhandene Datei: 1 Artikel-Verknüpfungen, 1 Kontakt-Dokumente, 1 "
                                      "Eingangsrechnungs-Dokumente.")),
        qPrintable(r.out));
    // A dry run says so, changes no row and writes no journal.
    QVERIFY(r.out.contains(QStringLiteral("Probelauf")));
    QCOMPARE(env.snapshot(), original);
    QVERIFY(!QFile::exists(journal));

    // The attached "--move-folder=pair" form, with --only-existing, reaches the same three rows as
    // ApplyMovedFolder with true.
    r = runCli({iniSwitch, QStringLiteral("--move-folder=") + pair, QStringLiteral("--only-existing")});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(QStringLiteral("3 Verknüpfungen geändert. Journal: ") + journal),
             qPrintable(r.out));
    QCOMPARE(ChangedLinkKeys(original, env.snapshot()),
             (QStringList{QStringLiteral("A| VICTIM|1"), QStringLiteral("D|10"), QStringLiteral("D|13")}));
    QVERIFY(HasMovedFolderUndo(journal));
    MovedFolderResult result;
    QString error;
    // The undo is done through the library, so the next run starts from the original rows again.
    QVERIFY2(UndoMovedFolder(env.ctx, journal, &result, &error), qPrintable(error));
    QCOMPARE(env.snapshot(), original);

    r = runCli({iniSwitch, QStringLiteral("--move-folder"), pair});
    QCOMPARE(r.code, 0);
    // Without --only-existing all six planned rows change.
    QVERIFY2(r.out.contains(QStringLiteral("6 Verknüpfungen geändert.")), qPrintable(r.out));

    r = runCli({iniSwitch, QStringLiteral("--undo-move-folder")});
    QCOMPARE(r.code, 0);
    // The command-line undo takes back all six.
    QVERIFY2(r.out.contains(QStringLiteral("6 Verknüpfungen zurückgesetzt.")), qPrintable(r.out));
    QCOMPARE(env.snapshot(), original);

    // The two-value form: the preview lists the distinct folders that would change.
    r = runCli({iniSwitch, QStringLiteral("--move-folder"), f.oldFolder, QStringLiteral("--to"), f.newFolder,
                QStringLiteral("--dry-run")});
    QCOMPARE(r.code, 0);
    // O'BRIEN/2 and document 10 share the old folder itself (2); " VICTIM"/1 is the only row under
    // sub/ (1).
    QVERIFY2(r.out.contains(QStringLiteral("Ordner, die sich ändern")) &&
                 r.out.contains(QStringLiteral("\n  ") + f.oldFolder + QStringLiteral(" → ") + f.newFolder +
                                QStringLiteral(" (2)\n")) &&
                 r.out.contains(QStringLiteral("\n  ") + f.oldFolder + QStringLiteral("sub/ → ") +
                                f.newFolder + QStringLiteral("sub/ (1)\n")),
             qPrintable(r.out));
    QCOMPARE(env.snapshot(), original);
    // Nothing to change: no journal is written, none is named.
    r = runCli({iniSwitch, QStringLiteral("--move-folder"), env.path(QStringLiteral("nirgends/")),
                QStringLiteral("--to"), env.path(QStringLiteral("anders/"))});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(QStringLiteral("0 Verknüpfungen geändert.")) &&
                 !r.out.contains(QStringLiteral("Journal")),
             qPrintable(r.out));
    QCOMPARE(env.snapshot(), original);
    // The empty run wrote no journal and the six were already taken back, so nothing is left to
    // undo: exit code 2 and the message.
    r = runCli({iniSwitch, QStringLiteral("--undo-move-folder")});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(QStringLiteral("keine Ordner-Änderung")), qPrintable(r.err));

    const auto after = env.snapshot();
    // Each malformed or ambiguous command line must fail with code 2 and a "kvdokman: " prefix,
    // and no row may change.
    for (const QStringList& bad :
         {QStringList{iniSwitch, QStringLiteral("--move-folder"), QStringLiteral("ohne-gleichheitszeichen")},
          QStringList{iniSwitch, QStringLiteral("--move-folder"), QStringLiteral("/a/=/a/")},
          QStringList{iniSwitch, QStringLiteral("--move-folder")},
          QStringList{iniSwitch, QStringLiteral("--move-folder"), pair, QStringLiteral("--trocken")},
          QStringList{iniSwitch, QStringLiteral("--move-folder"), pair, QStringLiteral("--undo-move-folder")},
          QStringList{iniSwitch, QStringLiteral("--move-folder"), QStringLiteral("/a/b=/c=/d/")},
          QStringList{iniSwitch, QStringLiteral("--move-folder"), f.oldFolder, QStringLiteral("--to"),
                      QStringLiteral("relativ/")},
          QStringList{iniSwitch, QStringLiteral("--to"), f.newFolder},
          QStringList{iniSwitch, QStringLiteral("--move-folder"), f.oldFolder, QStringLiteral("--to")},
          QStringList{iniSwitch, QStringLiteral("--move-folder"), pair, QStringLiteral("--path-map"),
                      QStringLiteral("K:\\=relativ")},
          QStringList{iniSwitch, QStringLiteral("--move-folder"), pair, QStringLiteral("--path-map"),
                      QStringLiteral("/x=/y=/z")},
          QStringList{iniSwitch, QStringLiteral("--move-folder"), QStringLiteral("K:\\a\\=/mnt/k/a/")},
          QStringList{QStringLiteral("/K:") + iniFolder + QStringLiteral("/FEHLT"),
                      QStringLiteral("--move-folder"), pair}}) {
        r = runCli(bad);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.startsWith(QStringLiteral("kvdokman: ")), qPrintable(r.err));
        // Values with two '=' could be split in more than one place; the error has to say they are
        // ambiguous.
        if (bad.contains(QStringLiteral("/a/b=/c=/d/")) || bad.contains(QStringLiteral("/x=/y=/z")))
            QVERIFY2(r.err.contains(QStringLiteral("mehrdeutig")), qPrintable(r.err));
    }
    QCOMPARE(env.snapshot(), after);
}

namespace {

// "A|artnr|lfdnr|folder|name" or "D|id|invoice|folder|name"; name "<NULL>" for NULL.
bool insertRow(LinkIntegrityEnv& env, const QString& rowText)
{
    // A row text has five fields split on '|', such as "A|Z1|4|K:\Zeich|d.pdf". Any other field
    // count returns false, so QVERIFY2 prints the row.
    const QStringList p = rowText.split(u'|');
    if (p.size() != 5)
        return false;
    // "<NULL>" stores an SQL NULL name. The folder is always written as a literal, never as NULL.
    const QString name = p[4] == QStringLiteral("<NULL>") ? QStringLiteral("NULL") : lit(env, p[4]);
    // The lfdnr of an article row, and the id and invoice of a document row, go into the SQL
    // unquoted.
    if (p[0] == QStringLiteral("A"))
        return env.exec(QStringLiteral("INSERT INTO ") + env.table("MARTBILD") +
                        QStringLiteral(" (ARTNR,LFDNR,DATEINAME,PFADNAME,TEXT) VALUES (") + lit(env, p[1]) +
                        u',' + p[2] + u',' + name + u',' + lit(env, p[3]) + QStringLiteral(",'')"));
    return env.exec(QStringLiteral("INSERT INTO ") + env.table("DOKUMENT") +
                    QStringLiteral(" (ID,D_BEZUG_EINGERCHNR,D_PFAD,D_DATEINAME) VALUES (") + p[1] + u',' +
                    p[2] + u',' + lit(env, p[3]) + u',' + name + u')');
}

// "@" in a local folder stands for the test's folder.
PathMap mapOf(LinkIntegrityEnv& env, const QStringList& pairs)
{
    PathMap map;
    for (QString pair : pairs) {
        // Every '@' becomes the test's temporary folder, so a pair can name a real local folder.
        pair.replace(u'@', env.dir.path());
        // A pair the map refuses only produces a warning; the test goes on with the map as it then
        // is.
        if (!map.addPairText(pair))
            qWarning("bad pair in test table: %s", qPrintable(pair));
    }
    return map;
}

} // namespace

void AddMoveFolderCaseRows()
{
    // Each row: the link rows to insert, the old and new folder of the move, the pairs for the
    // path map, and the expected results.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("oldFolder");
    QTest::addColumn<QString>("newFolder");
    QTest::addColumn<QStringList>("pairs");
    // "key=new folder" of every row that changes; for a refused pair, "!" + the start of the text.
    QTest::addColumn<QStringList>("expected");

    // Only whole path steps match "K:\Zeich": Zeichnungen and Zeichen stay. Z1/4, stored as
    // exactly "K:\Zeich" without a separator, becomes "K:\Plan".
    QTest::newRow("whole steps: a name's start is no folder")
        << QStringList{"A|Z1|1|K:\\Zeichnungen\\|a.pdf", "A|Z1|2|K:\\Zeich\\|b.pdf",
                       "A|Z1|3|K:\\Zeich\\sub\\|c.pdf", "A|Z1|4|K:\\Zeich|d.pdf",
                       "D|31|0|K:\\Zeichen\\|e.pdf"}
        << "K:\\Zeich"
        << "K:\\Plan" << QStringList{}
        << QStringList{"A|Z1|2=K:\\Plan\\", "A|Z1|3=K:\\Plan\\sub\\", "A|Z1|4=K:\\Plan"};
    // Folders that only start with the same text (-alt, 2) are siblings and stay; invoice document
    // 32 in the folder itself moves.
    QTest::newRow("whole steps: a sibling with a suffix stays")
        << QStringList{"A|S|1|K:\\Zeichnungen-alt\\|a.pdf", "A|S|2|K:\\Zeichnungen\\a\\|b.pdf",
                       "A|S|3|K:\\Zeichnungen2\\|c.pdf", "D|32|7|K:\\Zeichnungen\\|r.pdf"}
        << "K:\\Zeichnungen"
        << "K:\\Plaene" << QStringList{} << QStringList{"A|S|2=K:\\Plaene\\a\\", "D|32=K:\\Plaene\\"};
    // The old folder matches whether or not it ends in a separator, and a new folder without one
    // still gets the separator before the rest: "K:\Plaene\a\".
    QTest::newRow("old with or without its last separator")
        << QStringList{"A|T|1|K:\\Zeichnungen\\a\\|a.pdf", "A|T|2|K:\\Zeichnungen-alt\\|b.pdf"}
        << "K:\\Zeichnungen\\"
        << "K:\\Plaene" << QStringList{} << QStringList{"A|T|1=K:\\Plaene\\a\\"};
    // The prefix match keeps letter case, so the lower-case and upper-case spellings stay. The
    // rest after the prefix (Ä, ä) is kept exactly.
    QTest::newRow("letter case counts")
        << QStringList{"A|C|1|k:\\zeichnungen\\a\\|a.pdf", "A|C|2|K:\\ZEICHNUNGEN\\|b.pdf",
                       "A|C|3|K:\\Zeichnungen\\|c.pdf", "D|33|0|K:\\Zeichnungen\\Ä\\|d.pdf",
                       "D|34|0|K:\\Zeichnungen\\ä\\|d.pdf"}
        << "K:\\Zeichnungen\\"
        << "K:\\Plaene\\" << QStringList{}
        << QStringList{"A|C|3=K:\\Plaene\\", "D|33=K:\\Plaene\\Ä\\", "D|34=K:\\Plaene\\ä\\"};
    // '%' and '_' in the old folder are taken literally, not as LIKE wildcards, so W/2 and W/3
    // stay. A blank before the separator (W/4) or a leading blank (W'/5) also stays. W/6, with a
    // NULL name, still moves.
    QTest::newRow("LIKE wildcards, quotes, tilde, blanks")
        << QStringList{"A|W|1|K:\\50%_x ~Update 'O\\a\\|a.pdf", "A|W|2|K:\\50ab_x ~Update 'O\\|b.pdf",
                       "A|W|3|K:\\50%Ax ~Update 'O\\|c.pdf",    "A|W|4|K:\\50%_x ~Update 'O \\|d.pdf",
                       "A|W'|5| K:\\50%_x ~Update 'O\\|e.pdf",  "A|W|6|K:\\50%_x ~Update 'O\\|<NULL>"}
        << "K:\\50%_x ~Update 'O\\"
        << "K:\\neu [1] ~From 'x\\" << QStringList{}
        << QStringList{"A|W|1=K:\\neu [1] ~From 'x\\a\\", "A|W|6=K:\\neu [1] ~From 'x\\"};
    // '=' is an ordinary character inside a folder. E/3 only contains the new folder's text in its
    // middle, so it stays.
    QTest::newRow("= in folder names")
        << QStringList{"A|E|1|K:\\a=b\\c\\|a.pdf", "A|E|2|K:\\a\\|b.pdf", "A|E|3|b\\=K:\\neu\\|c.pdf",
                       "D|35|0|K:\\a=b\\|d.pdf"}
        << "K:\\a=b\\"
        << "K:\\neu=1\\" << QStringList{} << QStringList{"A|E|1=K:\\neu=1\\c\\", "D|35=K:\\neu=1\\"};
    // The rest takes the new folder's separator: "K:\Alt/x/y\" becomes "K:\Neu\x\y\".
    QTest::newRow("rest follows the new separator")
        << QStringList{"A|R|1|K:\\Alt/x/y\\|a.pdf", "A|R|2|K:\\Alt\\x\\|b.pdf"} << "K:\\Alt\\"
        << "K:\\Neu\\" << QStringList{} << QStringList{"A|R|1=K:\\Neu\\x\\y\\", "A|R|2=K:\\Neu\\x\\"};
    // A new folder written with '/' turns the rest's separators into '/' too.
    QTest::newRow("new Windows folder with slashes")
        << QStringList{"A|F|1|K:\\Alt\\x\\|a.pdf"} << "K:\\Alt\\"
        << "K:/Neu/" << QStringList{} << QStringList{"A|F|1=K:/Neu/x/"};
    // A UNC old folder moves to a drive; "Alter" is a sibling and stays.
    QTest::newRow("UNC to drive") << QStringList{"A|U|1|\\\\srv\\dok\\Alt\\x/y\\|a.pdf",
                                                 "A|U|2|\\\\srv\\dok\\Alter\\|b.pdf"}
                                  << "\\\\srv\\dok\\Alt"
                                  << "K:\\Neu\\" << QStringList{} << QStringList{"A|U|1=K:\\Neu\\x\\y\\"};
    // Under a Linux old folder a backslash is part of a name, so "alt\x/" is no subfolder of
    // "alt/". L/3, equal to the old folder without its slash, becomes "/srv/dok/neu".
    QTest::newRow("Linux folders: a backslash is part of a name")
        << QStringList{"A|L|1|/srv/dok/alt\\x/|a.pdf", "A|L|2|/srv/dok/alt/x\\y/|b.pdf",
                       "A|L|3|/srv/dok/alt|c.pdf"}
        << "/srv/dok/alt/"
        << "/srv/dok/neu/" << QStringList{} << QStringList{"A|L|2=/srv/dok/neu/x\\y/", "A|L|3=/srv/dok/neu"};
    // The Linux new folder is translated back through the pair, so the stored values keep the
    // Windows spelling "K:\Plaene\...".
    QTest::newRow("a Linux new folder through a pair")
        << QStringList{"A|M|1|K:\\Zeichnungen\\a\\|a.pdf", "D|36|4|K:\\Zeichnungen\\|b.pdf"}
        << "K:\\Zeichnungen\\"
        << "@/k/Plaene" << QStringList{"K:\\=@/k/"}
        << QStringList{"A|M|1=K:\\Plaene\\a\\", "D|36=K:\\Plaene\\"};
    // The only pair maps Q:, so the Windows old folder has no way to reach the Linux new folder,
    // and the move is refused.
    QTest::newRow("a Linux new folder no pair maps: refused")
        << QStringList{"A|N|1|K:\\a\\sub\\tief\\|a.pdf"} << "K:\\a\\"
        << "/mnt/k/a/" << QStringList{"Q:\\=/mnt/q/"}
        << QStringList{"!Der alte Ordner \"K:\\a\\\" ist ein Windows-Pfad"};
    QTest::newRow("a relative new folder: refused")
        << QStringList{"A|N|1|K:\\a\\|a.pdf"} << "K:\\a\\"
        << "Plaene\\" << QStringList{} << QStringList{"!Der neue Ordner \"Plaene\\\" ist kein vollständiger"};
    QTest::newRow("a bare drive as new folder: refused")
        << QStringList{"A|N|1|K:\\a\\|a.pdf"} << "K:\\a\\"
        << "L:" << QStringList{} << QStringList{"!Der neue Ordner \"L:\" ist kein vollständiger"};
    QTest::newRow("the same folder: refused")
        << QStringList{"A|N|1|K:\\a\\|a.pdf"} << "K:\\a"
        << "K:\\a\\" << QStringList{} << QStringList{"!Der neue Ordner ist derselbe wie der alte"};
}

// One row of AddMoveFolderCaseRows: inserts its links, plans the move, then checks the refusal or
// checks apply, snapshot and undo.
void RunMoveFolderCase(LinkIntegrityEnv& env)
{
    QFETCH(QStringList, rows);
    QFETCH(QString, oldFolder);
    QFETCH(QString, newFolder);
    QFETCH(QStringList, pairs);
    QFETCH(QStringList, expected);
    // The new folder may also use '@' for the test's folder, as in "@/k/Plaene".
    newFolder.replace(u'@', env.dir.path());
    for (const QString& row : rows)
        QVERIFY2(insertRow(env, row), qPrintable(row));
    const PathMap map = mapOf(env, pairs);
    const QString journal = env.path(QStringLiteral("fall.verschoben.journal"));
    const auto original = env.snapshot();

    const MovedFolderPlan plan = PlanMovedFolder(env.ctx, oldFolder, newFolder, map);
    // A refused case: the problem starts with the expected text after '!'. MovedFolderProblem
    // gives the same text without the database. The plan holds no links, and the apply fails with
    // that text without writing a journal or a row.
    if (!expected.isEmpty() && expected.first().startsWith(u'!')) {
        QVERIFY2(plan.problem.startsWith(expected.first().mid(1)), qPrintable(plan.problem));
        QCOMPARE(MovedFolderProblem(oldFolder, newFolder, map), plan.problem);
        QVERIFY(plan.links.isEmpty());
        MovedFolderResult result;
        QString error;
        QVERIFY(!ApplyMovedFolder(env.ctx, plan, false, journal, &result, &error));
        QCOMPARE(error, plan.problem);
        QVERIFY(!result.journalWritten);
        QVERIFY(!QFile::exists(journal));
        QCOMPARE(env.snapshot(), original);
        return;
    }
    QVERIFY2(plan.problem.isEmpty(), qPrintable(plan.problem));
    // The wanted snapshot is the original with each expected row's folder replaced and its "|name"
    // part kept. "A|Z1|2=K:\Plan\" with the stored "K:\Zeich\|b.pdf" wants "K:\Plan\|b.pdf".
    QMap<QString, QString> wanted = original;
    for (const QString& e : expected) {
        // The first '=' ends the key, since keys hold none; a new folder like "K:\neu=1\c\" keeps
        // its own '='.
        const qsizetype eq = e.indexOf(u'=');
        const QString key = e.left(eq);
        QVERIFY2(original.contains(key), qPrintable(key));
        const QString row = original.value(key);
        wanted[key] = e.mid(eq + 1) + row.mid(row.lastIndexOf(u'|'));
    }
    // The plan holds exactly the rows that are expected to change.
    QCOMPARE(plan.links.size(), expected.size());
    // The preview lists every distinct stored folder that changes, with its count.
    const QString list = MovedFolderListText(plan);
    for (const MovedFolderEntry& f : plan.folders())
        QVERIFY2(list.contains(QStringLiteral("  ") + f.folder + QStringLiteral(" → ") + f.newFolder +
                               QStringLiteral(" (") + QString::number(f.links) + u')'),
                 qPrintable(list));

    MovedFolderResult result;
    QString error;
    QVERIFY2(ApplyMovedFolder(env.ctx, plan, false, journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, int(expected.size()));
    QCOMPARE(result.gone, 0);
    // A journal is written only when at least one row changes; with nothing to change there is
    // also nothing to undo.
    QCOMPARE(result.journalWritten, !expected.isEmpty());
    QCOMPARE(env.snapshot(), wanted);

    if (expected.isEmpty())
        return;
    QVERIFY2(UndoMovedFolder(env.ctx, journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, int(expected.size()));
    // A clean undo of a whole change leaves nothing unwritten, gone, nameless or unreadable.
    QCOMPARE(result.notWritten + result.gone + result.noFileName + result.unreadable, 0);
    QCOMPARE(env.snapshot(), original);
    QVERIFY(env.msgs.texts().isEmpty());
}

void RunMoveFolderOnlyExistingThroughMap(LinkIntegrityEnv& env)
{
    const QString local = env.path(QStringLiteral("share/"));
    // The pair lets this workstation reach the UNC share's files in a local folder.
    const PathMap map = mapOf(env, {QStringLiteral("\\\\srv\\dok\\=") + local});
    // The files at the new place, reached through the pair; the old place holds none.
    QVERIFY(WriteTestFile(local + QStringLiteral("Plaene/a/da 1.pdf")));
    QVERIFY(WriteTestFile(local + QStringLiteral("Plaene/da 2.pdf")));
    // A folder named like the file: it exists, but XM/3 does not count it as an existing file.
    QVERIFY(QDir().mkpath(local + QStringLiteral("Plaene/ordner.pdf")));
    // A symbolic link to itself: its test fails with "too many levels", not "no such file".
    QVERIFY(
        QFile::link(local + QStringLiteral("Plaene/schleife"), local + QStringLiteral("Plaene/schleife")));
    // XM/1 and document 40 find their files; XM/2 finds none; XM/3 finds a folder; XM/4's path
    // runs through the loop; XM/5 has a NULL name.
    for (const QString& row : {QStringLiteral("A|XM|1|\\\\srv\\dok\\Zeichnungen\\a\\|da 1.pdf"),
                               QStringLiteral("A|XM|2|\\\\srv\\dok\\Zeichnungen\\a\\|fehlt.pdf"),
                               QStringLiteral("D|40|3|\\\\srv\\dok\\Zeichnungen\\|da 2.pdf"),
                               QStringLiteral("A|XM|3|\\\\srv\\dok\\Zeichnungen\\|ordner.pdf"),
                               QStringLiteral("A|XM|4|\\\\srv\\dok\\Zeichnungen\\schleife\\|s.pdf"),
                               QStringLiteral("A|XM|5|\\\\srv\\dok\\Zeichnungen\\|<NULL>")})
        QVERIFY2(insertRow(env, row), qPrintable(row));
    const auto original = env.snapshot();

    const MovedFolderPlan plan = PlanMovedFolder(env.ctx, QStringLiteral("\\\\srv\\dok\\Zeichnungen\\"),
                                                 QStringLiteral("\\\\srv\\dok\\Plaene\\"), map);
    QVERIFY2(plan.problem.isEmpty(), qPrintable(plan.problem));
    const MovedFolderCounts c = plan.counts();
    // Five article links and one invoice document (invoice 3). One of each column finds an
    // existing file; only the loop counts as unchecked.
    QCOMPARE((std::array<int, 3>{c.links[0], c.links[1], c.links[2]}), (std::array<int, 3>{5, 0, 1}));
    QCOMPARE((std::array<int, 3>{c.existing[0], c.existing[1], c.existing[2]}),
             (std::array<int, 3>{1, 0, 1}));
    QCOMPARE(c.totalUnchecked(), 1);
    const QString text = MovedFolderCountsText(plan);
    QVERIFY2(
        text.contains(QStringLiteral("eine vorhandene Datei: 1 Artikel-Verknüpfungen, 0 Kontakt-Dokumente, 1 "
                                     "Eingangsrechnungs-Dokumente.")),
        qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Nicht prüfbar")) &&
                 text.contains(QStringLiteral("Fehler beim Zugriff")),
             qPrintable(text));

    const QString journal = env.path(QStringLiteral("j"));
    MovedFolderResult result;
    QString error;
    // With only-existing, the two rows with files change. The unchecked loop row is left alone and
    // reported separately.
    QVERIFY2(ApplyMovedFolder(env.ctx, plan, true, journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, 2);
    QCOMPARE(result.unchecked, 1);
    QVERIFY(MovedFolderResultText(result).contains(
        QStringLiteral("1 nicht geändert (ihre Datei konnte nicht geprüft")));
    QCOMPARE(ChangedLinkKeys(original, env.snapshot()),
             (QStringList{QStringLiteral("A|XM|1"), QStringLiteral("D|40")}));
    // The stored value keeps the UNC spelling; the local folder is used only to test the files.
    QCOMPARE(folderOf(env.snapshot(), QStringLiteral("A|XM|1")), QStringLiteral("\\\\srv\\dok\\Plaene\\a\\"));

    // Without the pair the files cannot be tested at all on this workstation: none counts as existing.
    const MovedFolderPlan unmapped = PlanMovedFolder(env.ctx, QStringLiteral("\\\\srv\\dok\\Zeichnungen\\"),
                                                     QStringLiteral("\\\\srv\\dok\\Plaene\\"), PathMap());
    // Without a pair none of the UNC paths can be tested, and the counts text names the unmapped
    // share.
    QCOMPARE(unmapped.counts().totalExisting(), 0);
    QCOMPARE(unmapped.counts().totalUnchecked(), 3); // X/2, X/3, X/4; the NULL name names no file
    QVERIFY(
        MovedFolderCountsText(unmapped).contains(QStringLiteral("keine Zuordnung für \\\\srv\\dok\\: 3")));
}

void RunMoveFolderUndoRelinked(LinkIntegrityEnv& env)
{
    for (const QString& row :
         {QStringLiteral("A|R|1|K:\\Alt\\|a.pdf"), QStringLiteral("A|R|2|K:\\Alt\\|b.pdf"),
          QStringLiteral("D|50|0|K:\\Alt\\|c.pdf")})
        QVERIFY(insertRow(env, row));
    const auto original = env.snapshot();
    const QString journal = env.path(QStringLiteral("j"));
    const MovedFolderPlan plan =
        PlanMovedFolder(env.ctx, QStringLiteral("K:\\Alt\\"), QStringLiteral("K:\\Neu\\"), PathMap());
    MovedFolderResult result;
    QString error;
    QVERIFY2(ApplyMovedFolder(env.ctx, plan, false, journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, 3);
    // R/2 and document 50 deleted and linked anew under the same keys, to other files in the new folder.
    QVERIFY(env.exec(QStringLiteral("DELETE FROM ") + env.table("MARTBILD") +
                     QStringLiteral(" WHERE ARTNR='R' AND LFDNR=2")));
    // The same key R/2, now holding another file name in the new folder.
    QVERIFY(insertRow(env, QStringLiteral("A|R|2|K:\\Neu\\|neu.pdf")));
    QVERIFY(
        env.exec(QStringLiteral("DELETE FROM ") + env.table("DOKUMENT") + QStringLiteral(" WHERE ID=50")));
    // Document 50 comes back under the same ID with a NULL name.
    QVERIFY(insertRow(env, QStringLiteral("D|50|0|K:\\Neu\\|<NULL>")));
    const auto relinked = env.snapshot();

    // The undo compares the file name as well as the folder. R/2 and 50 now name other files, so
    // they are counted as gone and keep their new values; only R/1 is reset.
    QVERIFY2(UndoMovedFolder(env.ctx, journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, 1);
    QCOMPARE(result.gone, 2);
    QCOMPARE(result.notWritten, 0);
    const auto after = env.snapshot();
    QCOMPARE(ChangedLinkKeys(relinked, after), QStringList{QStringLiteral("A|R|1")});
    QCOMPARE(after.value(QStringLiteral("A|R|1")), original.value(QStringLiteral("A|R|1")));
    QVERIFY(MovedFolderUndoText(result).contains(
        QStringLiteral("2 nicht (inzwischen an einem anderen Arbeitsplatz")));
}

void RunMoveFolderJournalDamaged(LinkIntegrityEnv& env)
{
    for (const QString& row :
         {QStringLiteral("A|J|1|K:\\Alt\\|a.pdf"), QStringLiteral("A|J|2|K:\\Alt\\|b.pdf"),
          QStringLiteral("A|J|3|K:\\Alt\\|c.pdf")})
        QVERIFY(insertRow(env, row));
    const auto original = env.snapshot();
    const QString journal = env.path(QStringLiteral("j"));
    const MovedFolderPlan plan =
        PlanMovedFolder(env.ctx, QStringLiteral("K:\\Alt\\"), QStringLiteral("K:\\Neu\\"), PathMap());
    MovedFolderResult result;
    QString error;
    QVERIFY2(ApplyMovedFolder(env.ctx, plan, false, journal, &result, &error), qPrintable(error));
    const auto moved = env.snapshot();
    // The line of J/2 garbled.
    QFile file(journal);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // The journal line that holds J/2's key.
    const qsizetype at = bytes.indexOf("\"artnr\":\"J\",\"lfdnr\":2");
    QVERIFY(at > 0);
    // The byte at at+3 lies inside the key name "artnr", and the "}{" inserted before the key
    // splits the object, so this line can no longer be read.
    bytes[at + 3] = '\x01';
    bytes.insert(at, "}{");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    // The undo still succeeds: J/1 and J/3 are reset, and the unreadable J/2 line is counted and
    // its row left moved.
    QVERIFY2(UndoMovedFolder(env.ctx, journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, 2);
    QCOMPARE(result.unreadable, 1);
    QVERIFY2(MovedFolderUndoText(result).contains(
                 QStringLiteral("1 Zeilen des Journals zu dieser Änderung sind unlesbar")),
             qPrintable(MovedFolderUndoText(result)));
    auto now = env.snapshot();
    QCOMPARE(ChangedLinkKeys(original, now), QStringList{QStringLiteral("A|J|2")});
    QCOMPARE(now.value(QStringLiteral("A|J|2")), moved.value(QStringLiteral("A|J|2")));

    // A later change whose first line is garbled: the undo refuses rather than take back an older one.
    const MovedFolderPlan again =
        PlanMovedFolder(env.ctx, QStringLiteral("K:\\Alt\\"), QStringLiteral("K:\\Neu2\\"), PathMap());
    QVERIFY2(ApplyMovedFolder(env.ctx, again, false, journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, 2);
    QVERIFY(file.open(QIODevice::ReadOnly));
    bytes = file.readAll();
    file.close();
    // lastIndexOf finds the header of the latest change, and its first byte, the quote before art,
    // is overwritten.
    const qsizetype header = bytes.lastIndexOf("\"art\":\"verschoben\"");
    QVERIFY(header > 0);
    bytes[header] = '!';
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    now = env.snapshot();
    // A garbled header makes the undo refuse and change nothing; the journal then offers no undo
    // either.
    QVERIFY(!UndoMovedFolder(env.ctx, journal, &result, &error));
    QVERIFY2(error.contains(QStringLiteral("deren erste Zeile unlesbar ist")), qPrintable(error));
    QCOMPARE(env.snapshot(), now);
    QVERIFY(!HasMovedFolderUndo(journal));

    // A journal of an older version: rows without their file name are left alone and counted.
    const QString old = env.path(QStringLiteral("alt.journal"));
    QFile oldFile(old);
    QVERIFY(oldFile.open(QIODevice::WriteOnly));
    // The row line lacks "datei", the file name, so the undo cannot check the file and counts the
    // row as noFileName.
    oldFile.write(
        "{\"art\":\"verschoben\",\"nr\":\"n1\",\"zeit\":\"x\",\"alt\":\"K:\\\\Alt\\\\\",\"neu\":\"K:"
        "\\\\Neu\\\\\"}\n"
        "{\"nr\":\"n1\",\"tabelle\":\"MARTBILD\",\"artnr\":\"J\",\"lfdnr\":2,\"vorher\":\"K:\\\\Alt\\\\\","
        "\"nachher\":\"K:\\\\Neu\\\\\"}\n");
    oldFile.close();
    QVERIFY2(UndoMovedFolder(env.ctx, old, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, 0);
    QCOMPARE(result.noFileName, 1);
    QVERIFY(MovedFolderUndoText(result).contains(QStringLiteral("älteren Version")));
    QCOMPARE(env.snapshot(), now);
    QVERIFY(!HasMovedFolderUndo(old));
}

void RunMoveFolderKilledMidway(LinkIntegrityEnv& env)
{
    QStringList rows;
    // Seven article links in subfolders and three documents in the folder itself: ten planned
    // rows.
    for (int i = 1; i <= 7; ++i)
        rows << QStringLiteral("A|K|%1|K:\\Alt\\%1\\|f.pdf").arg(i);
    for (int i = 1; i <= 3; ++i)
        rows << QStringLiteral("D|%1|0|K:\\Alt\\|d%1.pdf").arg(60 + i);
    for (const QString& row : rows)
        QVERIFY(insertRow(env, row));
    const auto original = env.snapshot();
    const QString journal = env.path(QStringLiteral("j"));
    const MovedFolderPlan plan =
        PlanMovedFolder(env.ctx, QStringLiteral("K:\\Alt\\"), QStringLiteral("K:\\Neu\\"), PathMap());
    QCOMPARE(plan.links.size(), 10);

    // The destructor restores the hook and the transaction size even when a failing QVERIFY
    // returns early, so later tests run with the defaults.
    struct Reset
    {
        ~Reset()
        {
            SetMovedFolderStatementHook({});
            SetMovedFolderTransactionRows(0);
        }
    } reset;
    // Three rows per transaction, so the ten rows go out in batches of 3, 3, 3 and 1.
    SetMovedFolderTransactionRows(3);
    // Ended after the statement that sent rows 4 to 6, before their commit.
    SetMovedFolderStatementHook([](qint64 sent) {
        if (sent >= 6)
            throw AbortSignal();
    });
    QList<QPair<qint64, qint64>> steps;
    MovedFolderResult result;
    QString error;
    bool aborted = false;
    try {
        // The progress callback records each (done, total) pair it is given.
        ApplyMovedFolder(env.ctx, plan, false, journal, &result, &error,
                         [&](qint64 done, qint64 total) { steps << qMakePair(done, total); });
    } catch (const AbortSignal&) {
        aborted = true;
    }
    SetMovedFolderStatementHook({});
    QVERIFY(aborted);
    // Only the first batch was committed, and the journal was already written before it, so the
    // undo can still use it.
    QCOMPARE(result.changed, 3);
    QVERIFY(result.journalWritten);
    // Progress is reported once, after the first commit: 3 of 10.
    QCOMPARE(steps, (QList<QPair<qint64, qint64>>{{3, 10}}));
    const auto midway = env.snapshot();
    QCOMPARE(ChangedLinkKeys(original, midway).size(), 3);
    for (const QString& key : ChangedLinkKeys(original, midway))
        QVERIFY(folderOf(midway, key).startsWith(QStringLiteral("K:\\Neu\\")));

    steps.clear();
    QVERIFY2(UndoMovedFolder(env.ctx, journal, &result, &error,
                             [&](qint64 done, qint64 total) { steps << qMakePair(done, total); }),
             qPrintable(error));
    QCOMPARE(result.changed, 3);
    // The journal lists all ten rows: three are reset, and seven already hold their old folder
    // because the killed apply never wrote them.
    QCOMPARE(result.notWritten, 7);
    QCOMPARE(result.gone, 0);
    // Progress reaches the journal's full ten rows.
    QCOMPARE(steps.last(), qMakePair(qint64(10), qint64(10)));
    QVERIFY2(MovedFolderUndoText(result).startsWith(QStringLiteral(
                 "3 Verknüpfungen zurückgesetzt, 7 hatten ihren alten Ordner schon (von der Änderung nie "
                 "geschrieben")),
             qPrintable(MovedFolderUndoText(result)));
    QCOMPARE(env.snapshot(), original);
    // After a successful undo the journal offers nothing more.
    QVERIFY(!HasMovedFolderUndo(journal));
}

void RunMoveFolderJoinedMeanwhile(LinkIntegrityEnv& env)
{
    for (const QString& row :
         {QStringLiteral("A|JM|1|K:\\Alt\\a\\|a.pdf"), QStringLiteral("A|JM|2|K:\\Sonst\\|b.pdf"),
          QStringLiteral("A|JM|3|K:\\Alt\\b\\|c.pdf"), QStringLiteral("D|70|0|K:\\Alt\\|d.pdf"),
          QStringLiteral("D|71|0|K:\\Sonst\\|e.pdf"), QStringLiteral("D|72|0|K:\\Alt\\|f.pdf")})
        QVERIFY(insertRow(env, row));
    const QString journal = env.path(QStringLiteral("j"));
    const MovedFolderPlan plan =
        PlanMovedFolder(env.ctx, QStringLiteral("K:\\Alt\\"), QStringLiteral("K:\\Neu\\"), PathMap());
    QCOMPARE(plan.links.size(), 4);
    // JM/2 and document 71 move into the old folder only after the plan, as another workplace
    // would.
    QVERIFY(setFolder(env, QStringLiteral("A|JM|2"), QStringLiteral("K:\\Alt\\c\\")));
    QVERIFY(setFolder(env, QStringLiteral("D|71"), QStringLiteral("K:\\Alt\\")));
    const auto before = env.snapshot();
    MovedFolderResult result;
    QString error;
    QVERIFY2(ApplyMovedFolder(env.ctx, plan, false, journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, 4);
    QCOMPARE(result.gone, 0);
    const auto after = env.snapshot();
    QCOMPARE(ChangedLinkKeys(before, after), (QStringList{QStringLiteral("A|JM|1"), QStringLiteral("A|JM|3"),
                                                          QStringLiteral("D|70"), QStringLiteral("D|72")}));
    QCOMPARE(folderOf(after, QStringLiteral("A|JM|2")), QStringLiteral("K:\\Alt\\c\\"));
    QCOMPARE(folderOf(after, QStringLiteral("D|71")), QStringLiteral("K:\\Alt\\"));
    QVERIFY2(UndoMovedFolder(env.ctx, journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, 4);
    // The undo restores exactly the state before the apply, late arrivals included.
    QCOMPARE(env.snapshot(), before);
}

void RunMoveFolderJournalSpellings(LinkIntegrityEnv& env)
{
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
    // Quotes and an umlaut in the file name must match the escaped "datei" of the journal.
    QVERIFY(insertRow(env, QStringLiteral("A|U|1|K:\\Neu\\") + emoji + QStringLiteral("\\|ä \"x\".pdf")));
    QVERIFY(insertRow(env, QStringLiteral("D|70|0|K:\\Neu\\|<NULL>")));
    QVERIFY(insertRow(env, QStringLiteral("A|U|3|K:\\Neu\\|c.pdf")));
    const auto before = env.snapshot();
    // A journal as another writer may spell it: keys in another order, escapes for every character,
    // blanks between the parts, a value of a kind this program does not write; one line cut off.
    const QString journal = env.path(QStringLiteral("spellings.journal"));
    QFile file(journal);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"art\":\"verschoben\",\"nr\":\"n1\",\"zeit\":\"x\",\"alt\":\"K:\\\\Alt\\\\\",\"neu\":\"K:"
               "\\\\Neu\\\\\"}\n"
               "{\"artnr\":\"\\u0055\",\"datei\":\"\\u00e4 \\\"x\\\".pdf\",\"lfdnr\":1,"
               "\"nachher\":\"K:\\\\Neu\\\\\\ud83d\\ude00\\\\\",\"nr\":\"n1\",\"tabelle\":\"MARTBILD\","
               "\"vorher\":\"K:\\\\Alt\\\\\\ud83d\\ude00\\/\"}\n"
               " { \"nr\" : \"n1\" , \"tabelle\" : \"DOKUMENT\" , \"id\" : \"70\" , \"datei\" : null , "
               "\"vorher\" : \"K:\\\\Alt\\\\\" , \"nachher\" : \"K:\\\\Neu\\\\\" , \"neu\" : true } \r\n"
               "{\"nr\":\"n1\",\"tabelle\":\"MARTBILD\",\"artnr\":\"U\",\"lfdnr\":3,\"datei\":\"c.pdf\","
               "\"vorher\":\"K:\\\\Alt\\\\\",\"nachher\":\"K:\\\\Neu\\\\\"\n");
    file.close();
    MovedFolderResult result;
    QString error;
    QVERIFY2(UndoMovedFolder(env.ctx, journal, &result, &error), qPrintable(error));
    // U/1 and 70 are reset; the cut-off U/3 line counts as unreadable, and U/3 keeps K:\Neu\.
    QCOMPARE(result.changed, 2);
    QCOMPARE(result.unreadable, 1);
    QCOMPARE(result.gone + result.notWritten + result.noFileName, 0);
    const auto after = env.snapshot();
    QCOMPARE(ChangedLinkKeys(before, after), (QStringList{QStringLiteral("A|U|1"), QStringLiteral("D|70")}));
    // The vorher value, escapes resolved, is written back: the "\/" becomes the folder's final
    // '/'.
    QCOMPARE(after.value(QStringLiteral("A|U|1")),
             QStringLiteral("K:\\Alt\\") + emoji + QStringLiteral("/|ä \"x\".pdf"));
    // The NULL name of document 70 shows as nothing after the '|', and its folder is reset as
    // well.
    QCOMPARE(after.value(QStringLiteral("D|70")), QStringLiteral("K:\\Alt\\|"));
}

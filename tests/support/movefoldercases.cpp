// SPDX-License-Identifier: GPL-3.0-or-later
#include "movefoldercases.h"

#include "report/movefolder.h"
#include "report/movefoldercli.h"
#include "testfiles.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTextStream>

namespace {

struct Fixture
{
    QString oldFolder;
    QString newFolder;
    QString otherCase; // the old folder in other letter case
    QString journal;
};

// A literal for the setup statements. Values are not bound: the MariaDB ODBC driver stores a bound
// text with a NUL character at its end.
QString lit(const LinkIntegrityEnv& env, const QString& value)
{
    QString v = value;
    if (env.lower) // MariaDB reads backslashes in literals as escapes
        v.replace(u'\\', QStringLiteral("\\\\"));
    v.replace(u'\'', QStringLiteral("''"));
    return u'\'' + v + u'\'';
}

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
    return env.exec(QStringLiteral("INSERT INTO ") + env.table("DOKUMENT") +
                    QStringLiteral(" (ID,D_BEZUG_EINGERCHNR,D_PFAD,D_DATEINAME) VALUES (") +
                    QString::number(id) + u',' +
                    (invoice < 0 ? QStringLiteral("NULL") : QString::number(invoice)) + u',' +
                    lit(env, folder) + u',' + lit(env, name) + u')');
}

bool setFolder(LinkIntegrityEnv& env, const QString& key, const QString& folder)
{
    if (key.startsWith(QStringLiteral("D|")))
        return env.exec(QStringLiteral("UPDATE ") + env.table("DOKUMENT") + QStringLiteral(" SET D_PFAD=") +
                        lit(env, folder) + QStringLiteral(" WHERE ID=") + key.mid(2));
    const QStringList parts = key.split(u'|');
    return env.exec(QStringLiteral("UPDATE ") + env.table("MARTBILD") + QStringLiteral(" SET PFADNAME=") +
                    lit(env, folder) + QStringLiteral(" WHERE ARTNR=") + lit(env, parts.value(1)) +
                    QStringLiteral(" AND LFDNR=") + parts.value(2));
}

QString folderOf(const QMap<QString, QString>& snapshot, const QString& key)
{
    const QString row = snapshot.value(key);
    return row.left(row.lastIndexOf(u'|'));
}

// Article links " VICTIM"/1 (file exists at the new place), O'BRIEN/2, X/2 (newline in its
// folder); contact document 10 (exists), invoice documents 11 and 13 (13 exists); VICTIM/7 and
// document 12 in the old folder's other letter case.
void fill(LinkIntegrityEnv& env, Fixture& f)
{
    f.oldFolder = env.path(QStringLiteral("alt ~Update 'Ä/"));
    f.newFolder = env.path(QStringLiteral("neu ~From Ö'/"));
    f.otherCase = env.path(QStringLiteral("ALT ~update 'ä/"));
    f.journal = env.path(QStringLiteral("TEST.verschoben.journal"));
    QVERIFY(insertArticleLink(env, QStringLiteral(" VICTIM"), 1, f.oldFolder + QStringLiteral("sub/"),
                              QStringLiteral("a.pdf")));
    QVERIFY(insertArticleLink(env, QStringLiteral("O'BRIEN"), 2, f.oldFolder, QStringLiteral("b ~1.pdf")));
    QVERIFY(insertArticleLink(env, QStringLiteral("X"), 2, f.oldFolder + QStringLiteral("zeile\numbruch/"),
                              QStringLiteral("n.pdf")));
    QVERIFY(insertArticleLink(env, QStringLiteral("VICTIM"), 7, f.otherCase + QStringLiteral("sub/"),
                              QStringLiteral("a.pdf")));
    QVERIFY(insertDocument(env, 10, -1, f.oldFolder, QStringLiteral("c.pdf")));
    QVERIFY(insertDocument(env, 11, 5, f.oldFolder + QStringLiteral("rech/"), QStringLiteral("d.pdf")));
    QVERIFY(insertDocument(env, 12, 0, f.otherCase, QStringLiteral("c.pdf")));
    QVERIFY(insertDocument(env, 13, 6, f.oldFolder + QStringLiteral("rech/"), QStringLiteral("e.pdf")));
    QVERIFY(WriteTestFile(f.newFolder + QStringLiteral("sub/a.pdf")));
    QVERIFY(WriteTestFile(f.newFolder + QStringLiteral("c.pdf")));
    QVERIFY(WriteTestFile(f.newFolder + QStringLiteral("rech/e.pdf")));
    // The old places of these files exist as well: the preview looks at the new place only.
    QVERIFY(WriteTestFile(f.oldFolder + QStringLiteral("rech/d.pdf")));
}

void compareCounts(const MovedFolderCounts& c, std::array<int, 3> links, std::array<int, 3> existing)
{
    QCOMPARE((std::array<int, 3>{c.links[0], c.links[1], c.links[2]}), links);
    QCOMPARE((std::array<int, 3>{c.existing[0], c.existing[1], c.existing[2]}), existing);
}

struct CliRun
{
    int code = -1;
    QString out;
    QString err;
};

CliRun runCli(const QStringList& args)
{
    CliRun r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    r.code = runMoveFolderCommand(args, &out, &err);
    out.flush();
    err.flush();
    return r;
}

} // namespace

void RunMoveFolderPreviewApplyUndo(LinkIntegrityEnv& env)
{
    Fixture f;
    fill(env, f);
    if (QTest::currentTestFailed())
        return;
    const auto original = env.snapshot();
    MovedFolderPlan plan = PlanMovedFolder(env.ctx, f.oldFolder, f.newFolder);
    compareCounts(plan.counts(), {3, 1, 2}, {1, 1, 1});
    QCOMPARE(env.snapshot(), original);
    QVERIFY(MovedFolderCountsText(plan).contains(
        QStringLiteral("3 Artikel-Verknüpfungen, 1 Kontakt-Dokumente, 2 Eingangsrechnungs-Dokumente")));

    MovedFolderResult result;
    QString error;
    QVERIFY2(ApplyMovedFolder(env.ctx, plan, true, f.journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, 3);
    QCOMPARE(result.gone + result.tooLong, 0);
    const auto afterFirst = env.snapshot();
    QCOMPARE(ChangedLinkKeys(original, afterFirst),
             (QStringList{QStringLiteral("A| VICTIM|1"), QStringLiteral("D|10"), QStringLiteral("D|13")}));
    QCOMPARE(folderOf(afterFirst, QStringLiteral("A| VICTIM|1")), f.newFolder + QStringLiteral("sub/"));
    QCOMPARE(folderOf(afterFirst, QStringLiteral("D|10")), f.newFolder);
    QCOMPARE(folderOf(afterFirst, QStringLiteral("D|13")), f.newFolder + QStringLiteral("rech/"));

    plan = PlanMovedFolder(env.ctx, f.oldFolder, f.newFolder);
    compareCounts(plan.counts(), {2, 0, 1}, {0, 0, 0});
    QVERIFY2(ApplyMovedFolder(env.ctx, plan, false, f.journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, 3);
    const auto afterAll = env.snapshot();
    QCOMPARE(ChangedLinkKeys(afterFirst, afterAll),
             (QStringList{QStringLiteral("A|O'BRIEN|2"), QStringLiteral("A|X|2"), QStringLiteral("D|11")}));
    QCOMPARE(folderOf(afterAll, QStringLiteral("A|X|2")), f.newFolder + QStringLiteral("zeile\numbruch/"));
    QCOMPARE(folderOf(afterAll, QStringLiteral("A|O'BRIEN|2")), f.newFolder);
    // Nothing begins with the old folder any more; the other letter case was never touched.
    compareCounts(PlanMovedFolder(env.ctx, f.oldFolder, f.newFolder).counts(), {0, 0, 0}, {0, 0, 0});
    QCOMPARE(afterAll.value(QStringLiteral("A|VICTIM|7")), original.value(QStringLiteral("A|VICTIM|7")));
    QCOMPARE(afterAll.value(QStringLiteral("D|12")), original.value(QStringLiteral("D|12")));

    QString description;
    QVERIFY(HasMovedFolderUndo(f.journal, &description));
    QVERIFY(description.contains(QStringLiteral("(3 Verknüpfungen)")));
    QVERIFY2(UndoMovedFolder(env.ctx, f.journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, 3);
    QCOMPARE(result.gone, 0);
    QCOMPARE(env.snapshot(), afterFirst);
    QVERIFY2(UndoMovedFolder(env.ctx, f.journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, 3);
    QCOMPARE(env.snapshot(), original);
    QVERIFY(!HasMovedFolderUndo(f.journal));
    QVERIFY(!UndoMovedFolder(env.ctx, f.journal, &result, &error));
    QCOMPARE(error, QStringLiteral("Es gibt keine Ordner-Änderung, die zurückgenommen werden kann."));
    QCOMPARE(env.snapshot(), original);
    QVERIFY(env.msgs.texts().isEmpty());
}

void RunMoveFolderChangedMeanwhile(LinkIntegrityEnv& env)
{
    Fixture f;
    fill(env, f);
    if (QTest::currentTestFailed())
        return;
    const auto original = env.snapshot();
    const MovedFolderPlan plan = PlanMovedFolder(env.ctx, f.oldFolder, f.newFolder);
    // Another workplace points O'BRIEN elsewhere and deletes document 11 after the preview.
    QVERIFY(setFolder(env, QStringLiteral("A|O'BRIEN|2"), QStringLiteral("/anders/")));
    QVERIFY(
        env.exec(QStringLiteral("DELETE FROM ") + env.table("DOKUMENT") + QStringLiteral(" WHERE ID=11")));
    MovedFolderResult result;
    QString error;
    QVERIFY2(ApplyMovedFolder(env.ctx, plan, false, f.journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, 4);
    QCOMPARE(result.gone, 2);
    auto now = env.snapshot();
    QCOMPARE(folderOf(now, QStringLiteral("A|O'BRIEN|2")), QStringLiteral("/anders/"));

    // And then " VICTIM"/1 after the change: the undo leaves it with its newer value.
    QVERIFY(setFolder(env, QStringLiteral("A| VICTIM|1"), f.otherCase));
    QVERIFY2(UndoMovedFolder(env.ctx, f.journal, &result, &error), qPrintable(error));
    QCOMPARE(result.changed, 3); // X/2, 10, 13
    QCOMPARE(result.gone, 3);    // O'BRIEN/2 and 11 never changed, " VICTIM"/1 changed meanwhile
    now = env.snapshot();
    QCOMPARE(folderOf(now, QStringLiteral("A| VICTIM|1")), f.otherCase);
    QCOMPARE(folderOf(now, QStringLiteral("A|O'BRIEN|2")), QStringLiteral("/anders/"));
    for (const QString& key : {QStringLiteral("A|X|2"), QStringLiteral("D|10"), QStringLiteral("D|13")})
        QCOMPARE(now.value(key), original.value(key));
}

void RunMoveFolderLengths(LinkIntegrityEnv& env)
{
    const QString oldFolder = env.path(QStringLiteral("o/"));
    const QString newFolder = env.path(QStringLiteral("nn/"));
    const int limit = LinkFolderLimit(LinkTable::Article);
    const QString fits = QString(limit - newFolder.size() - 1, u'r') + u'/';
    const QString over = QString(limit - newFolder.size(), u'r') + u'/';
    QVERIFY(insertArticleLink(env, QStringLiteral("L"), 1, oldFolder + fits, QStringLiteral("f.pdf")));
    QVERIFY(insertArticleLink(env, QStringLiteral("L"), 2, oldFolder + over, QStringLiteral("f.pdf")));
    QVERIFY(insertDocument(env, 20, 3, oldFolder + over, QStringLiteral("f.pdf")));
    const auto before = env.snapshot();
    const MovedFolderPlan plan = PlanMovedFolder(env.ctx, oldFolder, newFolder);
    QCOMPARE(plan.counts().total(), 3);
    QVERIFY(MovedFolderCountsText(plan).contains(QStringLiteral("2 würden länger als 200 Zeichen")));
    MovedFolderResult result;
    QString error;
    QVERIFY2(ApplyMovedFolder(env.ctx, plan, false, env.path(QStringLiteral("j")), &result, &error),
             qPrintable(error));
    QCOMPARE(result.changed, 1);
    QCOMPARE(result.tooLong, 2);
    const auto after = env.snapshot();
    QCOMPARE(ChangedLinkKeys(before, after), QStringList{QStringLiteral("A|L|1")});
    QCOMPARE(folderOf(after, QStringLiteral("A|L|1")).size(), limit);

    // A journal that cannot be written: nothing is changed.
    const MovedFolderPlan back = PlanMovedFolder(env.ctx, newFolder, oldFolder);
    QCOMPARE(back.counts().total(), 1);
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
    const QString journal = iniFolder + QStringLiteral("/KORVAN.verschoben.journal");
    QFile::remove(journal);

    CliRun r = runCli({iniSwitch, QStringLiteral("--move-folder"), pair, QStringLiteral("--dry-run")});
    QCOMPARE(r.code, 0);
    QVERIFY2(
        r.out.contains(QStringLiteral("3 Artikel-Verknüpfungen, 1 Kontakt-Dokumente, 2 "
                                      "Eingangsrechnungs-Dokumente.\nDavon benennen im neuen Ordner eine "
                                      "vorhandene Datei: 1 Artikel-Verknüpfungen, 1 Kontakt-Dokumente, 1 "
                                      "Eingangsrechnungs-Dokumente.")),
        qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("Probelauf")));
    QCOMPARE(env.snapshot(), original);
    QVERIFY(!QFile::exists(journal));

    r = runCli({iniSwitch, QStringLiteral("--move-folder=") + pair, QStringLiteral("--only-existing")});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(QStringLiteral("3 Verknüpfungen geändert. Journal: ") + journal),
             qPrintable(r.out));
    QCOMPARE(ChangedLinkKeys(original, env.snapshot()),
             (QStringList{QStringLiteral("A| VICTIM|1"), QStringLiteral("D|10"), QStringLiteral("D|13")}));
    QVERIFY(HasMovedFolderUndo(journal));
    MovedFolderResult result;
    QString error;
    QVERIFY2(UndoMovedFolder(env.ctx, journal, &result, &error), qPrintable(error));
    QCOMPARE(env.snapshot(), original);

    r = runCli({iniSwitch, QStringLiteral("--move-folder"), pair});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(QStringLiteral("6 Verknüpfungen geändert.")), qPrintable(r.out));

    r = runCli({iniSwitch, QStringLiteral("--undo-move-folder")});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(QStringLiteral("6 Verknüpfungen zurückgesetzt.")), qPrintable(r.out));
    QCOMPARE(env.snapshot(), original);
    r = runCli({iniSwitch, QStringLiteral("--undo-move-folder")});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(QStringLiteral("keine Ordner-Änderung")), qPrintable(r.err));

    const auto after = env.snapshot();
    for (const QStringList& bad :
         {QStringList{iniSwitch, QStringLiteral("--move-folder"), QStringLiteral("ohne-gleichheitszeichen")},
          QStringList{iniSwitch, QStringLiteral("--move-folder"), QStringLiteral("/a/=/a/")},
          QStringList{iniSwitch, QStringLiteral("--move-folder")},
          QStringList{iniSwitch, QStringLiteral("--move-folder"), pair, QStringLiteral("--trocken")},
          QStringList{iniSwitch, QStringLiteral("--move-folder"), pair, QStringLiteral("--undo-move-folder")},
          QStringList{QStringLiteral("/K:") + iniFolder + QStringLiteral("/FEHLT"),
                      QStringLiteral("--move-folder"), pair}}) {
        r = runCli(bad);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.startsWith(QStringLiteral("kvdokman: ")), qPrintable(r.err));
    }
    QCOMPARE(env.snapshot(), after);
}

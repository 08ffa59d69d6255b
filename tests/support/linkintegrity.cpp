// SPDX-License-Identifier: GPL-3.0-or-later
#include "linkintegrity.h"

#include "db/dialect.h"
#include "db/literals.h"
#include "db/queryops.h"
#include "db/schema.h"
#include "linkrows/linkwrite.h"
#include "links/articlelinkdrop.h"
#include "links/articlelinks.h"
#include "links/contactlinks.h"
#include "links/linkedfile.h"
#include "mariadbtest.h"
#include "scan/linkscan.h"
#include "session/connection.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// Decoy links: each is what a trimmed key, a key with "'" turned into "´", a key cut at a "(" or
// a name compared without regard to case would reach.
struct Decoy
{
    // Article key, stored exactly as written here.
    const char* artnr;
    // Running number of the link within its article.
    int lfdnr;
    // File name; resetTables creates each one in the folder "decoy/".
    const char* name;
};
// VICTIM holds running numbers 1 to 5. Its "Case.pdf" differs from RunCaseAndContactRename's
// "case.pdf" in case only, and "O´BRIEN" differs from the hostile "O'BRIEN" only in its
// apostrophe.
const Decoy kDecoys[] = {
    {"VICTIM", 1, "v1.pdf"}, {"VICTIM", 2, "v2.pdf"},   {"VICTIM", 3, "v3.pdf"},
    {"VICTIM", 4, "v4.pdf"}, {"VICTIM", 5, "Case.pdf"}, {"O\u00B4BRIEN", 1, "ob.pdf"},
    {"X", 1, "x.pdf"},       {"A", 1, "a.pdf"},
};

QString abs(LinkIntegrityEnv& env, const QString& relative)
{
    return env.path(relative);
}

} // namespace

// The two queries belong to this object; ctx keeps only raw pointers to them, so ctx is usable
// only while this object lives.
LinkIntegrityEnv::LinkIntegrityEnv(const QString& connectionName, bool lowerCaseTables)
    : connection(connectionName), lower(lowerCaseTables)
{
    qry1 = std::make_unique<Query>(QStringLiteral("qry1"), nullptr, connection);
    qryExec = std::make_unique<Query>(QStringLiteral("qryExec"), nullptr, connection);
    ctx.qry1 = qry1.get();
    ctx.qryExec = qryExec.get();
    ctx.connectionName = connection;
    ctx.shortName = QStringLiteral("TEST");
}

LinkIntegrityEnv::~LinkIntegrityEnv() = default;

// With lower set, "MARTBILD" becomes "martbild"; otherwise the name stays as given.
QString LinkIntegrityEnv::table(const char* upperName) const
{
    const QString name = QString::fromLatin1(upperName);
    return lower ? name.toLower() : name;
}

// Runs one set-up statement. On failure it logs the SQL and the driver's error and returns false,
// so that the caller's QVERIFY fails.
bool LinkIntegrityEnv::exec(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(connection));
    if (!q.exec(sql)) {
        qWarning() << "setup statement failed:" << sql << q.lastError().text();
        return false;
    }
    return true;
}

// QVERIFY and QCOMPARE return only from this helper on failure; the calling test goes on unless it
// checks for a failure itself.
void LinkIntegrityEnv::resetTables()
{
    QVERIFY(exec(QStringLiteral("DELETE FROM ") + table("MARTBILD")));
    QVERIFY(exec(QStringLiteral("DELETE FROM ") + table("DOKUMENT")));
    QVERIFY(exec(QStringLiteral("DELETE FROM ") + table("MART")));
    const QString decoyFolder = path(QStringLiteral("decoy/"));
    // Literals, not bound values: MariaDB's ODBC driver stores bound text with a NUL at its end.
    for (const Decoy& d : kDecoys) {
        // Every decoy file is written before its row goes in, so the decoys are valid links and
        // the report never lists them.
        const QString artnr = QString::fromUtf8(d.artnr);
        QVERIFY(WriteTestFile(decoyFolder + QString::fromUtf8(d.name)));
        // The values go in through SqlExact literals, which is the reason the comment above gives.
        QVERIFY(exec(QStringLiteral("INSERT INTO ") + table("MARTBILD") +
                     QStringLiteral(" (ARTNR,LFDNR,DATEINAME,PFADNAME,TEXT) VALUES (") + SqlExact(artnr) +
                     u',' + QString::number(d.lfdnr) + u',' + SqlExact(QString::fromUtf8(d.name)) + u',' +
                     SqlExact(decoyFolder) + QStringLiteral(",'')")));
    }
    QSqlQuery count(QSqlDatabase::database(connection));
    QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table("MARTBILD")) && count.next());
    // One row for each entry of kDecoys, that is 8.
    QCOMPARE(count.value(0).toInt(), int(std::size(kDecoys)));
    // The decoys hold exactly their values (a key compared exactly finds VICTIM's five links).
    QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table("MARTBILD") +
                       QStringLiteral(" WHERE ARTNR='VICTIM' AND PFADNAME=") + SqlExact(decoyFolder)) &&
            count.next());
    // Five rows with exactly 'VICTIM' and this folder: neither the key nor the folder gained or
    // lost a character on the way into the table.
    QCOMPARE(count.value(0).toInt(), 5);
    // Each test then starts with no shown message and nothing queued.
    msgs.clear();
}

// Article rows get the key "A|ARTNR|LFDNR" and document rows the key "D|ID", both with the value
// "folder|name". For example, VICTIM 1 gives "A|VICTIM|1" → "<decoy folder>|v1.pdf". toString()
// turns NULL into an empty text, so a snapshot cannot tell NULL from "".
QMap<QString, QString> LinkIntegrityEnv::snapshot()
{
    QMap<QString, QString> rows;
    QSqlQuery q(QSqlDatabase::database(connection));
    q.exec(QStringLiteral("SELECT ARTNR, LFDNR, PFADNAME, DATEINAME FROM ") + table("MARTBILD"));
    while (q.next())
        rows.insert(ArticleLinkKey(q.value(0).toString(), q.value(1).toInt()),
                    q.value(2).toString() + u'|' + q.value(3).toString());
    q.exec(QStringLiteral("SELECT ID, D_PFAD, D_DATEINAME FROM ") + table("DOKUMENT"));
    while (q.next())
        rows.insert(QStringLiteral("D|") + q.value(0).toString(),
                    q.value(1).toString() + u'|' + q.value(2).toString());
    return rows;
}

// The "A|" prefix keeps article keys apart from the "D|" keys of documents, for example ("X", 2)
// gives "A|X|2".
QString ArticleLinkKey(const QString& artnr, int lfdnr)
{
    return QStringLiteral("A|") + artnr + u'|' + QString::number(lfdnr);
}

// A key of before counts as changed when after holds another value or lacks it; in that case it
// reads as the "\x01gone" text. Keys that only after has are added. For example, before {A|X|1:
// "f|a"} and after {A|X|1: "f|b", A|X|2: "f|a"} give ["A|X|1", "A|X|2"], sorted.
QStringList ChangedLinkKeys(const QMap<QString, QString>& before, const QMap<QString, QString>& after)
{
    QStringList changed;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (after.value(it.key(), QStringLiteral("\x01gone")) != it.value())
            changed << it.key();
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            changed << it.key();
    changed.sort();
    return changed;
}

// Each row is an article key, a folder relative to the test folder (ending in "/") and a file
// name; each row mixes characters that a key or name must keep exactly.
void AddHostileLinkRows()
{
    QTest::addColumn<QString>("artnr");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("leading blank in key")
        << QStringLiteral(" VICTIM") << QStringLiteral("k1/") << QStringLiteral("plan.pdf");
    QTest::newRow("apostrophes") << QStringLiteral("O'BRIEN") << QStringLiteral("Bob's/")
                                 << QStringLiteral("Bob's plan.pdf");
    QTest::newRow("slash and parentheses in key")
        << QStringLiteral("A/B(1)") << QStringLiteral("k2/") << QStringLiteral("x (1).pdf");
    QTest::newRow("anchor inside key") << QStringLiteral("X)#VerknNeu(VICTIM") << QStringLiteral("k3/")
                                       << QStringLiteral("#VerknNeu(VICTIM_4).pdf");
    QTest::newRow("tilde after UPDATE")
        << QStringLiteral("T1") << QStringLiteral("Update ~x/") << QStringLiteral("P-Soft UPDATE ~1.dwg");
    QTest::newRow("tilde after FROM, SELECT, SET")
        << QStringLiteral("T2") << QStringLiteral("a FROM ~Archiv/")
        << QStringLiteral("x SELECT ~a SET ~b WHERE ~c.pdf");
    QTest::newRow("tilde after INSERT INTO, VALUES, TABLE")
        << QStringLiteral("T3") << QStringLiteral("DOKUME~1/")
        << QStringLiteral("INSERT INTO ~MART VALUES ~x TABLE ~y INDEX ~z.pdf");
    QTest::newRow("colon in name") << QStringLiteral("T4") << QStringLiteral("k4/")
                                   << QStringLiteral("Plan 12:30.pdf");
    QTest::newRow("wildcards and umlauts")
        << QStringLiteral("T5") << QStringLiteral("Ärger %_/") << QStringLiteral("50%_Überstunden ß.pdf");
    QTest::newRow("blanks at the ends of the name")
        << QStringLiteral("T6") << QStringLiteral("k6/") << QStringLiteral(" blank .pdf ");
    QTest::newRow("newline in name") << QStringLiteral("T7") << QStringLiteral("k7/")
                                     << QStringLiteral("zwei\nZeilen.pdf");
    QTest::newRow("backslash in folder")
        << QStringLiteral("T8") << QStringLiteral("a\\'b\\/") << QStringLiteral("c.pdf");
    // 96 letters plus ".pdf" make 100 characters, the largest name that RunLinkLengthCase shows an
    // article link accepts.
    QTest::newRow("name at the column's length")
        << QStringLiteral("T9") << QStringLiteral("k9/") << QString(96, u'n') + QStringLiteral(".pdf");
}

// One link goes through insert, change, rename, the report, automatic correction, a drop, a
// contact document and deletion. After each step a snapshot diff must name exactly the keys that
// step may touch, so any write that reaches a decoy fails the test.
void RunHostileLinkCase(LinkIntegrityEnv& env, const QString& artnr, const QString& folder,
                        const QString& name)
{
    env.msgs.clear();
    const QString folderAbs = abs(env, folder);
    const QString full = folderAbs + name;
    QVERIFY(WriteTestFile(full));

    // New link: the article's first running number, the values exactly as on disk.
    auto before = env.snapshot();
    const int lfdnr = InsertArticleLink(env.ctx, artnr, full);
    // 1, because no row holds this exact key; if " VICTIM" were trimmed, VICTIM's five decoys
    // would give 6.
    QCOMPARE(lfdnr, 1);
    auto after = env.snapshot();
    const QString key = ArticleLinkKey(artnr, lfdnr);
    QCOMPARE(ChangedLinkKeys(before, after), QStringList{key});
    QCOMPARE(after.value(key), folderAbs + u'|' + name);
    QVERIFY(LinkFileExists(folderAbs, name));
    QVERIFY2(env.msgs.shown.isEmpty(), qPrintable(env.msgs.texts().join(u'|')));

    // Change: another folder, same name.
    const QString folder2 = folderAbs + QStringLiteral("neu ~x/");
    QVERIFY(WriteTestFile(folder2 + name));
    // The queued name is the file the change then stores, as the next checks show.
    env.msgs.fileNames.enqueue(folder2 + name);
    before = after;
    QVERIFY(ChangeArticleLink(env.ctx, artnr, lfdnr));
    after = env.snapshot();
    QCOMPARE(ChangedLinkKeys(before, after), QStringList{key});
    QCOMPARE(after.value(key), folder2 + u'|' + name);
    QVERIFY2(env.msgs.shown.isEmpty(), qPrintable(env.msgs.texts().join(u'|')));

    // Rename the file with its link: only this link names it.
    const QString newName =
        name.size() < 100 ? QStringLiteral("r") + name : QStringLiteral("r") + name.mid(1);
    // newName stays within the length: a 100-character name loses its first character before the
    // "r" is put in front, so it stays at 100.
    LinkedRow current;
    current.artnr = artnr;
    current.lfdnr = lfdnr;
    current.folder = folder2;
    current.fileName = name;
    // Exactly one link, this one, names the file, so the rename must change no other row.
    const QList<LinkedRow> links = FindLinksOfFile(env.ctx, current);
    QCOMPARE(links.size(), 1);
    before = after;
    QCOMPARE(RenameLinkedFile(env.ctx, folder2, name, newName, links), LinkedRenameResult::Renamed);
    after = env.snapshot();
    QCOMPARE(ChangedLinkKeys(before, after), QStringList{key});
    QCOMPARE(after.value(key), folder2 + u'|' + newName);
    QVERIFY(!QFile::exists(folder2 + name));
    QVERIFY(LinkFileExists(folder2, newName));
    QVERIFY2(env.msgs.shown.isEmpty(), qPrintable(env.msgs.texts().join(u'|')));

    // The report lists the link once its file is gone; its anchors decode to this link or to none.
    QVERIFY(QFile::remove(folder2 + newName));
    PageBuffer page;
    // The file was just removed, while every decoy file exists, so the scan finds exactly this one
    // invalid article link.
    ReportScanResult result = InvalidLinkScan(*env.ctx.qry1, *env.ctx.qryExec).run(page);
    QCOMPARE(result.invalidArticleLinks, 1);
    QVERIFY(result.anchors.contains(ChangeLinkTarget(artnr, lfdnr)));
    bool decodable = false;
    for (const QString& anchor : std::as_const(result.anchors)) {
        for (const QString& marker : {QStringLiteral("#VerknNeu"), QStringLiteral("#VerknLoe")}) {
            QString a;
            int n = 0;
            // Every anchor that decodes with either marker must give this link's key and number;
            // an anchor that decoded to a decoy would let the page act on the wrong row.
            if (DecodeLinkTarget(anchor, marker, &a, &n)) {
                QCOMPARE(a, artnr);
                QCOMPARE(n, lfdnr);
                decodable = true;
            }
        }
    }
    // "Neu verkn." of the report: the page acts only through a decodable anchor.
    if (decodable) {
        env.msgs.fileNames.enqueue(full);
        before = env.snapshot();
        QVERIFY(ChangeArticleLink(env.ctx, artnr, lfdnr));
        after = env.snapshot();
        QCOMPARE(ChangedLinkKeys(before, after), QStringList{key});
        QCOMPARE(after.value(key), folderAbs + u'|' + name);
    } else {
        // No anchor decoded: only keys with "/", "(" or ")" may have that result. The link goes
        // back to the original file directly.
        QVERIFY(artnr.contains(u'/') || artnr.contains(u'(') || artnr.contains(u')'));
        env.msgs.fileNames.enqueue(full);
        QVERIFY(ChangeArticleLink(env.ctx, artnr, lfdnr));
    }

    // The automatic correction: a link to "P-" + name whose file now carries the corrected name.
    const QString pName = QStringLiteral("P-") + name;
    // The step runs only while "P-" + name fits the article name limit, so a name already at the
    // limit skips it.
    if (pName.size() <= LinkFileNameLimit(LinkTable::Article)) {
        // The link is set to pName by a direct UPDATE, while only the corrected name exists on
        // disk, so the scan must find the corrected file and write its name.
        const QString corrected = AutoCorrectedName(pName);
        QVERIFY(WriteTestFile(folderAbs + corrected));
        QVERIFY(env.exec(QStringLiteral("UPDATE ") + env.table("MARTBILD") +
                         QStringLiteral(" SET DATEINAME=") + SqlExact(pName) +
                         QStringLiteral(" WHERE ARTNR=") + SqlExact(artnr) + QStringLiteral(" AND LFDNR=") +
                         QString::number(lfdnr)));
        QCOMPARE(env.snapshot().value(key), folderAbs + u'|' + pName);
        before = env.snapshot();
        InvalidLinkScan scan(*env.ctx.qry1, *env.ctx.qryExec);
        scan.setAutoCorrect(true);
        page.clear();
        result = scan.run(page);
        after = env.snapshot();
        QCOMPARE(result.corrected, 1);
        QCOMPARE(ChangedLinkKeys(before, after), QStringList{key});
        QCOMPARE(after.value(key), folderAbs + u'|' + corrected);
        QVERIFY(QFile::remove(folderAbs + corrected));
        // Back to the file itself for the steps below.
        env.msgs.fileNames.enqueue(full);
        // The link points at the original file again, so the drop and delete steps below start
        // from it.
        QVERIFY(ChangeArticleLink(env.ctx, artnr, lfdnr));
    }

    // A drop from the file manager adds the next running number of this article, and only that.
    before = env.snapshot();
    // The lambda hands the drop this article's key; the new row must take the next running number,
    // lfdnr + 1, here 2.
    ArticleLinkDropFilter drop(env.ctx, [artnr] { return artnr; }, {});
    QVERIFY(drop.dropFile(full));
    after = env.snapshot();
    const QString dropKey = ArticleLinkKey(artnr, lfdnr + 1);
    QCOMPARE(ChangedLinkKeys(before, after), QStringList{dropKey});
    QCOMPARE(after.value(dropKey), folderAbs + u'|' + name);

    // A contact document of the file: new, then deleted.
    before = after;
    // The new document's ID is not known beforehand, so the diff finds it as the only added key.
    InsertContactLink(env.ctx, 7, QStringLiteral("KUNDE"), full);
    after = env.snapshot();
    const QStringList added = ChangedLinkKeys(before, after);
    QCOMPARE(added.size(), 1);
    QVERIFY(added.first().startsWith(QStringLiteral("D|")));
    QCOMPARE(after.value(added.first()), folderAbs + u'|' + name);
    // Yes is queued as the answer to the question that the delete asks.
    env.msgs.answers.enqueue(Messages::Answer::Yes);
    // mid(2) strips "D|" from the key and leaves the document ID.
    QVERIFY(DeleteContactLink(env.ctx, added.first().mid(2).toLongLong()));
    // The delete removes exactly the row that the insert added.
    QCOMPARE(ChangedLinkKeys(after, env.snapshot()), added);

    // Delete, as the page and the report's "Löschen" do: exactly these rows go.
    env.msgs.clear();
    before = env.snapshot();
    QVERIFY(DeleteArticleLink(env.ctx, artnr, lfdnr, false));
    QVERIFY(DeleteArticleLink(env.ctx, artnr, lfdnr + 1, false));
    // Both article rows of this test go, and no decoy does.
    QCOMPARE(ChangedLinkKeys(before, env.snapshot()), (QStringList{key, dropKey}));
    QVERIFY2(env.msgs.shown.isEmpty(), qPrintable(env.msgs.texts().join(u'|')));
    QVERIFY(QFile::exists(full)); // a delete never touches the file
}

// Article file names fit up to 100 characters and article folders up to 200; contact documents
// accept names up to 200. At each limit, a value one character longer must abort with a single
// message and change nothing.
void RunLinkLengthCase(LinkIntegrityEnv& env)
{
    env.msgs.clear();
    const QString folder = env.path(QStringLiteral("len/"));
    const QString at = QString(96, u'a') + QStringLiteral(".pdf");
    const QString over = QString(97, u'a') + QStringLiteral(".pdf");
    QVERIFY(WriteTestFile(folder + at));
    QVERIFY(WriteTestFile(folder + over));

    auto before = env.snapshot();
    // 97 letters plus ".pdf" make 101 characters: the insert throws AbortSignal before anything is
    // written.
    QVERIFY_THROWS_EXCEPTION(AbortSignal, InsertArticleLink(env.ctx, QStringLiteral("L1"), folder + over));
    QCOMPARE(env.snapshot(), before);
    QCOMPARE(env.msgs.shown.size(), 1);
    QVERIFY(env.msgs.lastText().contains(QStringLiteral("höchstens 100 Zeichen")));

    QCOMPARE(InsertArticleLink(env.ctx, QStringLiteral("L1"), folder + at), 1);
    QCOMPARE(env.snapshot().value(ArticleLinkKey(QStringLiteral("L1"), 1)), folder + u'|' + at);

    // A rename to a name one over the length: refused before the file is touched.
    LinkedRow current;
    current.artnr = QStringLiteral("L1");
    current.lfdnr = 1;
    current.folder = folder;
    current.fileName = at;
    env.msgs.clear();
    before = env.snapshot();
    // "x" + over makes 102 characters, which is refused before the rename touches disk or table.
    QCOMPARE(
        RenameLinkedFile(env.ctx, folder, at, QStringLiteral("x") + over, FindLinksOfFile(env.ctx, current)),
        LinkedRenameResult::Refused);
    QCOMPARE(env.snapshot(), before);
    QVERIFY(QFile::exists(folder + at));
    QVERIFY(!QFile::exists(folder + QStringLiteral("x") + over));
    QCOMPARE(env.msgs.shown.size(), 1);

    // Folders: 200 characters fit, 201 do not (the file need not exist for a link).
    QString longFolder = folder;
    // The folder is padded to 199 characters, and the closing "/" makes 200.
    while (longFolder.size() < 199)
        longFolder += u'f';
    longFolder += u'/';
    QCOMPARE(longFolder.size(), 200);
    env.msgs.clear();
    QCOMPARE(InsertArticleLink(env.ctx, QStringLiteral("L2"), longFolder + QStringLiteral("a.pdf")), 1);
    before = env.snapshot();
    QVERIFY_THROWS_EXCEPTION(
        AbortSignal,
        InsertArticleLink(env.ctx, QStringLiteral("L2"), longFolder.chopped(1) + QStringLiteral("g/a.pdf")));
    QCOMPARE(env.snapshot(), before);
    QVERIFY(env.msgs.lastText().contains(QStringLiteral("höchstens 200 Zeichen")));

    // Contact documents hold names of up to 200 characters.
    env.msgs.clear();
    // 196 letters plus ".pdf" make 200 characters; the extra "c" below makes 201.
    const QString contactAt = QString(196, u'c') + QStringLiteral(".pdf");
    InsertContactLink(env.ctx, 7, QStringLiteral("KUNDE"), folder + contactAt);
    before = env.snapshot();
    QVERIFY_THROWS_EXCEPTION(
        AbortSignal, InsertContactLink(env.ctx, 7, QStringLiteral("KUNDE"), folder + u'c' + contactAt));
    QCOMPARE(env.snapshot(), before);
    QCOMPARE(env.msgs.shown.size(), 1);
    // The 200-character document is in the snapshot, so that insert was stored in full.
    QVERIFY(before.values().contains(folder + u'|' + contactAt));
}

// "case.pdf" sits next to VICTIM's "Case.pdf" in the same folder. The rename must take C1, C2 and
// the contact document, which name the file exactly, and leave the file and link that differ only
// in case.
void RunCaseAndContactRename(LinkIntegrityEnv& env)
{
    env.msgs.clear();
    const QString folder = env.path(QStringLiteral("decoy/"));
    QVERIFY(WriteTestFile(folder + QStringLiteral("case.pdf"), "klein"));
    QCOMPARE(InsertArticleLink(env.ctx, QStringLiteral("C1"), folder + QStringLiteral("case.pdf")), 1);
    QCOMPARE(InsertArticleLink(env.ctx, QStringLiteral("C2"), folder + QStringLiteral("case.pdf")), 1);
    InsertContactLink(env.ctx, 7, QStringLiteral("KUNDE"), folder + QStringLiteral("case.pdf"));
    const auto before = env.snapshot();

    LinkedRow current;
    current.artnr = QStringLiteral("C1");
    current.lfdnr = 1;
    current.folder = folder;
    current.fileName = QStringLiteral("case.pdf");
    const QList<LinkedRow> links = FindLinksOfFile(env.ctx, current);
    QCOMPARE(links.size(), 3); // C1, C2 and the contact document, not VICTIM's "Case.pdf"
    // The question leaves out the current link and counts the others by kind: C2 as an article and
    // the document as a contact.
    const QString question =
        LinkedRenameQuestion(folder, QStringLiteral("case.pdf"), QStringLiteral("neu.pdf"), links, &current);
    QVERIFY2(question.contains(
                 QStringLiteral("Außerdem verweisen 2 weitere Verknüpfungen auf diese Datei (Artikel: "
                                "1, Kontakte/Eingangsrechnungen: 1)")),
             qPrintable(question));

    QCOMPARE(RenameLinkedFile(env.ctx, folder, QStringLiteral("case.pdf"), QStringLiteral("neu.pdf"), links),
             LinkedRenameResult::Renamed);
    const auto after = env.snapshot();
    QStringList expected{ArticleLinkKey(QStringLiteral("C1"), 1), ArticleLinkKey(QStringLiteral("C2"), 1)};
    // Besides C1 and C2, every document row of before is expected to change to the new name.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (it.key().startsWith(QStringLiteral("D|")))
            expected << it.key();
    expected.sort();
    QCOMPARE(ChangedLinkKeys(before, after), expected);
    for (const QString& k : expected)
        QCOMPARE(after.value(k), folder + QStringLiteral("|neu.pdf"));
    // VICTIM's decoy keeps its name, and its file stays where it was.
    QCOMPARE(after.value(ArticleLinkKey(QStringLiteral("VICTIM"), 5)), folder + QStringLiteral("|Case.pdf"));
    QVERIFY(QFile::exists(folder + QStringLiteral("Case.pdf")));
    QVERIFY(QFile::exists(folder + QStringLiteral("neu.pdf")));
    QVERIFY(!QFile::exists(folder + QStringLiteral("case.pdf")));
    QVERIFY(env.msgs.shown.isEmpty());
}

// The link list becomes stale while another workplace deletes rows, and writes must then touch
// nothing but what still exists.
void RunGoneLinkCase(LinkIntegrityEnv& env)
{
    env.msgs.clear();
    const QString folder = env.path(QStringLiteral("gone/"));
    QVERIFY(WriteTestFile(folder + QStringLiteral("g.pdf")));
    QVERIFY(WriteTestFile(folder + QStringLiteral("h.pdf")));
    QCOMPARE(InsertArticleLink(env.ctx, QStringLiteral("G1"), folder + QStringLiteral("g.pdf")), 1);
    QCOMPARE(InsertArticleLink(env.ctx, QStringLiteral("G2"), folder + QStringLiteral("g.pdf")), 1);

    // Pointing a link at the file it names already changes no value: still a success, no message
    // (MariaDB reports no changed row for it).
    env.msgs.fileNames.enqueue(folder + QStringLiteral("g.pdf"));
    QVERIFY(ChangeArticleLink(env.ctx, QStringLiteral("G1"), 1));
    QVERIFY2(env.msgs.shown.isEmpty(), qPrintable(env.msgs.texts().join(u'|')));

    // The rename lists both links; another workplace deletes G2's meanwhile.
    LinkedRow current;
    current.artnr = QStringLiteral("G1");
    current.lfdnr = 1;
    current.folder = folder;
    current.fileName = QStringLiteral("g.pdf");
    const QList<LinkedRow> links = FindLinksOfFile(env.ctx, current);
    QCOMPARE(links.size(), 2);
    // The list above still holds G2; deleting G2 now copies another workplace acting between
    // listing and renaming.
    QVERIFY(env.exec(QStringLiteral("DELETE FROM ") + env.table("MARTBILD") +
                     QStringLiteral(" WHERE ARTNR='G2'")));
    int gone = 0;
    QCOMPARE(
        RenameLinkedFile(env.ctx, folder, QStringLiteral("g.pdf"), QStringLiteral("g2.pdf"), links, &gone),
        LinkedRenameResult::Renamed);
    // gone counts the listed links that the rename no longer found: G2.
    QCOMPARE(gone, 1);
    QCOMPARE(env.snapshot().value(ArticleLinkKey(QStringLiteral("G1"), 1)),
             folder + QStringLiteral("|g2.pdf"));

    // Delete and change of a link that is gone: said, nothing else changes.
    QVERIFY(env.exec(QStringLiteral("DELETE FROM ") + env.table("MARTBILD") +
                     QStringLiteral(" WHERE ARTNR='G1'")));
    const auto before = env.snapshot();
    // Deleting a link that is gone returns false and shows LinkGoneText once.
    QVERIFY(!DeleteArticleLink(env.ctx, QStringLiteral("G1"), 1, false));
    QCOMPARE(env.msgs.texts(), QStringList{LinkGoneText()});
    env.msgs.clear();
    env.msgs.fileNames.enqueue(folder + QStringLiteral("h.pdf"));
    // The change still returns true here, but shows only LinkGoneText and writes nothing, as the
    // final snapshot compare checks.
    QVERIFY(ChangeArticleLink(env.ctx, QStringLiteral("G1"), 1));
    QCOMPARE(env.msgs.texts(), QStringList{LinkGoneText()});
    QCOMPARE(env.snapshot(), before);
}

LinkTestFixture::~LinkTestFixture()
{
    // stop() drops the environment before the database it works on.
    stop();
}

// Returns an empty text on success, otherwise one line on why the test cannot run; SQLite keeps
// the table names in upper case.
QString LinkTestFixture::startSqliteTest()
{
    db_ = std::make_unique<TestDatabase>();
    if (!db_->isOpen())
        return QStringLiteral("the SQLite test database does not open");
    env_ = std::make_unique<LinkIntegrityEnv>(db_->connectionName(), false);
    env_->resetTables();
    return {};
}

QString LinkTestFixture::openMariaDb()
{
    {
        // The messages exist only while the connection is made; their texts become the failure
        // reason.
        ScriptedMessages messages;
        ResetMySqlVariant();
        if (!ConnectDatabase(MariaDbTestConfig(iniDir_.filePath(QStringLiteral("KORVAN.INI"))), connection_))
            return messages.texts().join(u'|');
    }
    db::setDialect(DatabaseType::MYSQL, QString());
    // Leftover tables are dropped first, so the schema below is created on an empty database; the
    // first failing statement is returned with its error.
    dropMariaDbTables();
    QSqlQuery q(QSqlDatabase::database(connection_));
    for (const QString& s : schemaStatements(DatabaseType::MYSQL))
        if (!q.exec(s))
            return q.lastError().text() + QStringLiteral(": ") + s;
    return {};
}

// Needs openMariaDb() to have set up connection_; the tables are then used with lower-case names.
QString LinkTestFixture::startMariaDbTest()
{
    db::setDialect(DatabaseType::MYSQL, QString());
    env_ = std::make_unique<LinkIntegrityEnv>(connection_, true);
    env_->resetTables();
    return {};
}

void LinkTestFixture::stop()
{
    // env_ owns Query objects on the database's connection, so it goes before db_.
    env_.reset();
    db_.reset();
}

void LinkTestFixture::closeMariaDb()
{
    // The queries go before the connection is closed and removed; database(connection_, false)
    // returns the connection without opening it again.
    env_.reset();
    dropMariaDbTables();
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
}

void LinkTestFixture::dropMariaDbTables()
{
    QSqlQuery q(QSqlDatabase::database(connection_));
    // Failed drops are not checked; "IF EXISTS" keeps missing tables from being errors.
    for (const QString& t : schemaTables(DatabaseType::MYSQL))
        q.exec(QStringLiteral("DROP TABLE IF EXISTS ") + t);
}

// Each row stores a link with a folder and a name, lists both as "held" values, and expects a
// write only when both listed values still match the stored ones, where NULL matches only NULL and
// "" only "". A change or delete by another workplace meanwhile must block the write.
void AddHeldValueRows()
{
    QTest::addColumn<bool>("article");
    QTest::addColumn<QVariant>("folder"); // as stored; an invalid QVariant stands for NULL
    QTest::addColumn<QVariant>("name");
    QTest::addColumn<QVariant>("listedFolder"); // as the write lists the row
    QTest::addColumn<QVariant>("listedName");
    QTest::addColumn<QString>("meanwhile"); // another workplace: "folder", "name", "delete" or ""
    QTest::addColumn<bool>("written");
    const QVariant null;
    // empty holds a string and is a valid QVariant; null is invalid, and sqlOrNull and
    // LinkColumn::read see the difference.
    const QVariant empty = QString();
    // A blank, an apostrophe, a tilde and SQL wildcards, so the held comparison must be exact.
    const QVariant name = QStringLiteral("a b'~%_.pdf");
    const QVariant folder = QStringLiteral("K:\\Zeichnungen\\");
    QTest::newRow("NULL folder listed as NULL") << true << null << name << null << name << QString() << true;
    QTest::newRow("NULL folder listed as empty")
        << true << null << name << empty << name << QString() << false;
    QTest::newRow("empty folder listed as NULL")
        << true << empty << name << null << name << QString() << false;
    QTest::newRow("empty folder listed as empty")
        << true << empty << name << empty << name << QString() << true;
    QTest::newRow("NULL name listed as NULL")
        << true << folder << null << folder << null << QString() << true;
    QTest::newRow("NULL name listed as empty")
        << true << folder << null << folder << empty << QString() << false;
    QTest::newRow("NULL folder changed meanwhile")
        << true << null << name << null << name << QStringLiteral("folder") << false;
    QTest::newRow("name changed meanwhile")
        << true << folder << name << folder << name << QStringLiteral("name") << false;
    QTest::newRow("deleted meanwhile")
        << true << null << name << null << name << QStringLiteral("delete") << false;
    // The stored name already equals the new one, and this still has to count as written.
    QTest::newRow("new name already stored")
        << true << folder << QVariant(QStringLiteral("neu.pdf")) << folder
        << QVariant(QStringLiteral("neu.pdf")) << QString() << true;
    QTest::newRow("contact: NULL folder listed as NULL")
        << false << null << name << null << name << QString() << true;
    QTest::newRow("contact: NULL folder listed as empty")
        << false << null << name << empty << name << QString() << false;
    QTest::newRow("contact: NULL folder changed meanwhile")
        << false << null << name << null << name << QStringLiteral("folder") << false;
}

namespace {

// An invalid QVariant becomes the SQL literal NULL, and any other value becomes an exact text
// literal.
QString sqlOrNull(const QVariant& value)
{
    return value.isNull() ? QStringLiteral("NULL") : SqlExact(value.toString());
}

} // namespace

// The row is stored, then changed as "meanwhile" says, then written with the listed values as held
// values and "neu.pdf" as the new name. After that it must hold exactly the expected values, and
// no other row may have changed.
void RunHeldValueCase(LinkIntegrityEnv& env)
{
    QFETCH(bool, article);
    QFETCH(QVariant, folder);
    QFETCH(QVariant, name);
    QFETCH(QVariant, listedFolder);
    QFETCH(QVariant, listedName);
    QFETCH(QString, meanwhile);
    QFETCH(bool, written);
    const QString table = env.table(article ? "MARTBILD" : "DOKUMENT");
    const QString folderColumn = article ? QStringLiteral("PFADNAME") : QStringLiteral("D_PFAD");
    const QString nameColumn = article ? QStringLiteral("DATEINAME") : QStringLiteral("D_DATEINAME");
    // 'N''1' is the SQL literal of the key N'1.
    const QString key = article ? QStringLiteral("ARTNR='N''1' AND LFDNR=1") : QStringLiteral("ID=4711");
    if (article)
        QVERIFY(env.exec(QStringLiteral("INSERT INTO ") + table +
                         QStringLiteral(" (ARTNR,LFDNR,DATEINAME,PFADNAME,TEXT) VALUES ('N''1',1,") +
                         sqlOrNull(name) + u',' + sqlOrNull(folder) + QStringLiteral(",'')")));
    else
        QVERIFY(env.exec(QStringLiteral("INSERT INTO ") + table +
                         QStringLiteral(" (ID,D_BEZUG_ADRNR,D_PFAD,D_DATEINAME) VALUES (4711,7,") +
                         sqlOrNull(folder) + u',' + sqlOrNull(name) + u')'));
    // The other rows must stay as they are, so the test row is left out of the comparison.
    const auto others = [&] {
        QMap<QString, QString> rows = env.snapshot();
        rows.remove(article ? ArticleLinkKey(QStringLiteral("N'1"), 1) : QStringLiteral("D|4711"));
        return rows;
    };
    const QMap<QString, QString> before = others();

    // What the other workplace leaves, and what the row must hold afterwards.
    QVariant expectedFolder = folder;
    QVariant expectedName = name;
    bool exists = true;
    if (meanwhile == QStringLiteral("folder")) {
        expectedFolder = QStringLiteral("K:\\Anderswo\\");
        QVERIFY(env.exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + folderColumn + u'=' +
                         SqlExact(expectedFolder.toString()) + QStringLiteral(" WHERE ") + key));
    } else if (meanwhile == QStringLiteral("name")) {
        expectedName = QStringLiteral("anders.pdf");
        QVERIFY(env.exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + nameColumn + u'=' +
                         SqlExact(expectedName.toString()) + QStringLiteral(" WHERE ") + key));
    } else if (meanwhile == QStringLiteral("delete")) {
        exists = false;
        QVERIFY(env.exec(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + key));
    }
    // The new name is expected only when the write is meant to happen; otherwise the row keeps
    // what the other workplace left.
    if (written)
        expectedName = QStringLiteral("neu.pdf");

    LinkRowWrite write;
    write.table = article ? LinkTable::Article : LinkTable::Contact;
    write.key = article ? ArticleRowKey(QStringLiteral("N'1"), 1) : ContactRowKey(4711);
    // The isNull flag carries NULL apart from an empty text, since toString() gives "" for both.
    write.held = {LinkColumn::read(folderColumn, listedFolder.toString(), listedFolder.isNull()),
                  LinkColumn::read(nameColumn, listedName.toString(), listedName.isNull())};
    write.values = {LinkColumn::exact(nameColumn, QStringLiteral("neu.pdf"))};
    // The result is 1 when the held values matched and the row was written, and 0 otherwise.
    QCOMPARE(WriteLinkRow(*env.qryExec, write), written ? 1 : 0);
    QVERIFY2(env.msgs.shown.isEmpty(), qPrintable(env.msgs.texts().join(u'|')));

    QSqlQuery q(QSqlDatabase::database(env.connection));
    QVERIFY(q.exec(QStringLiteral("SELECT ") + folderColumn + u',' + nameColumn + QStringLiteral(" FROM ") +
                   table + QStringLiteral(" WHERE ") + key));
    QCOMPARE(q.next(), exists);
    if (exists) {
        // The nullness is compared apart from the text, since both NULL and "" read as an empty
        // string.
        QCOMPARE(q.value(0).isNull(), expectedFolder.isNull());
        QCOMPARE(q.value(0).toString(), expectedFolder.toString());
        QCOMPARE(q.value(1).isNull(), expectedName.isNull());
        QCOMPARE(q.value(1).toString(), expectedName.toString());
    }
    QCOMPARE(others(), before);
}

// A NULL folder and an empty folder both name a file of the current folder; the rename must find
// both links, rename the file once, and keep each folder as stored.
void RunFolderlessRename(LinkIntegrityEnv& env)
{
    // A link stored with its file name only (no folder: NULL) names a file of the current folder.
    const QString here = QDir::currentPath();
    // Back restores the working folder on every exit, also when a QVERIFY returns early.
    struct Back
    {
        QString folder;
        ~Back() { QDir::setCurrent(folder); }
    } back{here};
    // The link rows have no folder, so the file is found relative to the working folder, which is
    // the test folder here.
    QVERIFY(QDir::setCurrent(env.dir.path()));
    QVERIFY(WriteTestFile(env.path(QStringLiteral("ohne.pdf"))));
    QVERIFY(env.exec(
        QStringLiteral("INSERT INTO ") + env.table("MARTBILD") +
        QStringLiteral(" (ARTNR,LFDNR,DATEINAME,PFADNAME,TEXT) VALUES ('O1',1,'ohne.pdf',NULL,'')")));
    QVERIFY(
        env.exec(QStringLiteral("INSERT INTO ") + env.table("MARTBILD") +
                 QStringLiteral(" (ARTNR,LFDNR,DATEINAME,PFADNAME,TEXT) VALUES ('O1',2,'ohne.pdf','','')")));
    // The search by an empty folder finds both the NULL row and the "" row.
    QCOMPARE(FindLinksOfFile(env.ctx, QString(), QStringLiteral("ohne.pdf")).size(), 2);
    // From the page, which shows the NULL folder as an empty one.
    LinkedRow current;
    current.artnr = QStringLiteral("O1");
    current.lfdnr = 1;
    current.fileName = QStringLiteral("ohne.pdf");
    const QList<LinkedRow> links = FindLinksOfFile(env.ctx, current);
    QCOMPARE(links.size(), 2);
    // The listed row keeps the NULL folder apart from "", so the write can hold it as NULL.
    QVERIFY(links.first().folderIsNull);
    QVERIFY(LinkedRenameQuestion(QString(), QStringLiteral("ohne.pdf"), QStringLiteral("mit.pdf"), links,
                                 &current)
                .contains(QStringLiteral("Außerdem verweist 1 weitere Verknüpfung")));
    // -1 shows that the rename really set the count.
    int gone = -1;
    QCOMPARE(RenameLinkedFile(env.ctx, QString(), QStringLiteral("ohne.pdf"), QStringLiteral("mit.pdf"),
                              links, &gone),
             LinkedRenameResult::Renamed);
    QCOMPARE(gone, 0);
    QVERIFY(QFileInfo(env.path(QStringLiteral("mit.pdf"))).isFile());
    QSqlQuery q(QSqlDatabase::database(env.connection));
    QVERIFY(q.exec(QStringLiteral("SELECT LFDNR,PFADNAME,DATEINAME FROM ") + env.table("MARTBILD") +
                   QStringLiteral(" WHERE ARTNR='O1' ORDER BY LFDNR")));
    QVERIFY(q.next());
    QVERIFY(q.value(1).isNull()); // still NULL, not turned into ""
    QCOMPARE(q.value(2).toString(), QStringLiteral("mit.pdf"));
    QVERIFY(q.next());
    // The second row keeps its empty text and is not turned into NULL.
    QVERIFY(!q.value(1).isNull());
    QCOMPARE(q.value(1).toString(), QString());
    QCOMPARE(q.value(2).toString(), QStringLiteral("mit.pdf"));
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The article link operations once on a real MariaDB server (started by the test fixture), through
// the ODBC data source as the program connects for MYSQL: numbering, exact file names (apostrophes,
// backslashes, surrounding blanks), change, delete, rename and its roll-back.
#include "articles/articlelist.h"
#include "casefoldmount.h"
#include "db/dialect.h"
#include "db/query.h"
#include "db/schema.h"
#include "links/articlelinks.h"
#include "links/linkedfile.h"
#include "mariadbtest.h"
#include "scriptedmessages.h"
#include "session/appcontext.h"
#include "session/connection.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kConnection = QStringLiteral("links-mariadb");
} // namespace

// Test slots run in declaration order and share state. insertNumbersAndKeepsNamesExactly leaves M1
// with rows 1, 5 and 6, and changeAndDelete changes and deletes row 5. The files created by
// touch() also stay in dir_ until the object is destroyed. Moving or running a slot on its own
// therefore changes what the later checks see.
class TestArticleLinksMariaDb : public QObject
{
    Q_OBJECT
private:
    // Holds the connection's config file and every test file. Paths built from it are what the
    // link rows store as folder and name.
    QTemporaryDir dir_;
    // Receives raw pointers to the two queries in initTestCase. The unique_ptr members below own
    // them, so they must outlive every call that gets ctx_.
    AppContext ctx_;
    std::unique_ptr<Query> qry1_;
    std::unique_ptr<Query> qryExec_;

    // Looks the connection up by name on each call, so it works only between ConnectDatabase in
    // initTestCase and removeDatabase in cleanupTestCase.
    QSqlDatabase db() const { return QSqlDatabase::database(kConnection); }
    // Creates an empty file in dir_ and returns its full path. qFatal ends the whole run if the
    // file cannot be made, because later checks depend on the file existing.
    QString touch(const QString& name)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot create test file");
        return path;
    }
    // Gives one string per martbild row of the article, in LFDNR order, as
    // number|folder+name|text. A NULL text is written as NULL so it differs from an empty one. For
    // example, LFDNR 1, '/x/', 'a.pdf' and NULL give "1|/x/a.pdf|NULL". The expected "1|...|"
    // strings therefore assert an empty, non-NULL TEXT.
    QStringList links(const QString& artnr)
    {
        QStringList r;
        QSqlQuery q(db());
        // A failed statement only warns and leaves the list empty. The caller's QCOMPARE then
        // fails with the warning above it.
        if (!q.exec(QStringLiteral("SELECT LFDNR, PFADNAME, DATEINAME, TEXT FROM martbild WHERE ARTNR='%1' "
                                   "ORDER BY LFDNR")
                        .arg(artnr)))
            qWarning("%s", qPrintable(q.lastError().text()));
        while (q.next())
            r << q.value(0).toString() + u'|' + q.value(1).toString() + q.value(2).toString() + u'|' +
                     (q.value(3).isNull() ? QStringLiteral("NULL") : q.value(3).toString());
        return r;
    }

private slots:
    void initTestCase()
    {
        KV_REQUIRE_MARIADB_TEST_SERVER();
        QVERIFY(dir_.isValid());
        // The config file is written into the temporary folder, so nothing outside it is read or
        // changed.
        const Config c = MariaDbTestConfig(dir_.filePath(QStringLiteral("KORVAN.INI")));
        {
            // Any messages shown while connecting become the failure text. The block ends this
            // capture before the slots create their own.
            ScriptedMessages messages;
            ResetMySqlVariant();
            QVERIFY2(ConnectDatabase(c, kConnection), qPrintable(messages.texts().join(u'|')));
        }
        // TranslateSqlText and the link functions build their statements for the dialect set here.
        db::setDialect(DatabaseType::MYSQL, QString());

        QSqlQuery q(db());
        // The whole schema: a rename looks up the contact documents of a file as well.
        for (const char* t : {"martbild", "mart", "dokument", "adr", "eingangsrech", "artgrupp", "agruppen",
                              "agrupp2", "mrluser"})
            q.exec(QStringLiteral("DROP TABLE IF EXISTS ") + QLatin1String(t));
        // Guards against an empty statement list. Without it, the loop would pass without creating
        // any table.
        bool created = false;
        for (const QString& s : schemaStatements(DatabaseType::MYSQL)) {
            QVERIFY2(q.exec(s), qPrintable(q.lastError().text() + QStringLiteral(": ") + s));
            created = true;
        }
        QVERIFY(created);

        // Both queries run on the test connection. They are released in cleanupTestCase before
        // that connection is removed.
        qry1_ = std::make_unique<Query>(QStringLiteral("qry1"), nullptr, kConnection);
        qryExec_ = std::make_unique<Query>(QStringLiteral("qryExec"), nullptr, kConnection);
        ctx_.qry1 = qry1_.get();
        ctx_.qryExec = qryExec_.get();
        ctx_.connectionName = kConnection;
    }

    // The queries are reset and the local QSqlQuery goes out of scope before removeDatabase. Qt
    // warns when a connection is removed while queries still use it. Only martbild and mart are
    // dropped here.
    void cleanupTestCase()
    {
        qry1_.reset();
        qryExec_.reset();
        {
            QSqlQuery q(db());
            q.exec(QStringLiteral("DROP TABLE IF EXISTS martbild"));
            q.exec(QStringLiteral("DROP TABLE IF EXISTS mart"));
        }
        QSqlDatabase::database(kConnection, false).close();
        QSqlDatabase::removeDatabase(kConnection);
    }

    // The article list statement as the page builds it, on lower-case table names: the count
    // sub-query names the outer table, which the server only knows through its alias.
    void articleListRunsOnTheServer_data()
    {
        // Each row gives the filter inputs and the expected result as ARTNR:document-count pairs
        // joined by commas, in the returned order.
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<QString>("mainGroup");
        QTest::addColumn<bool>("onlyWithDocuments");
        QTest::addColumn<QString>("expected");
        // L2 has no martbild rows and still appears with count 0. With onlyWithDocuments set, it
        // is left out.
        QTest::newRow("all") << QString() << "ARTNR" << QString() << false << "L1:2,L2:0,L3:1";
        QTest::newRow("documents only") << QString() << "ARTNR" << QString() << true << "L1:2,L3:1";
        // "bohr*" matches both Bohrmaschine and Bohrfutter. The group WERKZEUG, written in upper
        // case, still matches the stored 'Werkzeug', which leaves only L1.
        QTest::newRow("search and group") << "bohr*"
                                          << "BEZEICHNUNG"
                                          << "WERKZEUG" << false << "L1:2";
        // The apostrophe in the group must reach the statement as a valid literal and match the
        // stored O'Neil.
        QTest::newRow("apostrophe group") << QString() << "ARTNR"
                                          << "O'NEIL" << true << "L3:1";
    }
    void articleListRunsOnTheServer()
    {
        QFETCH(QString, search);
        QFETCH(QString, orderBy);
        QFETCH(QString, mainGroup);
        QFETCH(bool, onlyWithDocuments);
        QFETCH(QString, expected);
        QSqlQuery q(db());
        // Each data row empties mart and the L rows of martbild first, so the rows never see each
        // other's data. The M and S rows of the other slots are kept.
        QVERIFY(q.exec(QStringLiteral("DELETE FROM mart")));
        QVERIFY(q.exec(QStringLiteral("DELETE FROM martbild WHERE ARTNR LIKE 'L%'")));
        QVERIFY2(
            q.exec(QStringLiteral("INSERT INTO mart (ARTNR, OBERGRUPPE, BEZEICHNUNG, ARTIKELART) VALUES "
                                  "('L1', 'Werkzeug', 'Bohrmaschine', 1), ('L2', 'Werkzeug', 'Hammer', 2), "
                                  "('L3', 'O''Neil', 'Bohrfutter', 1)")),
            qPrintable(q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO martbild (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES "
                                      "('L1', 1, 'a.pdf', '/x/'), ('L1', 2, 'b.pdf', '/x/'), "
                                      "('L3', 1, 'c.pdf', '/x/')")));
        ArticleListFilter filter;
        filter.searchText = ArticleSearchText(search);
        filter.orderBy = orderBy;
        filter.mainGroup = mainGroup;
        filter.onlyWithDocuments = onlyWithDocuments;
        // The builder returns the statement as lines. They are joined with newlines and then
        // translated for the MYSQL dialect set in initTestCase.
        const QString sql = db::TranslateSqlText(BuildArticleListSql(filter).join(u'\n'));
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text() + QStringLiteral(": ") + sql));
        QStringList rows;
        // Columns are read by name. ANZBILDER is the count column the list statement produces.
        while (q.next())
            rows << q.value(QStringLiteral("ARTNR")).toString() + u':' +
                        q.value(QStringLiteral("ANZBILDER")).toString();
        QCOMPARE(rows.join(u','), expected);
    }

    void insertNumbersAndKeepsNamesExactly()
    {
        ScriptedMessages msgs;
        const QString folder = dir_.path() + u'/';
        const QString plain = touch(QStringLiteral("plan.pdf"));
        // Numbering takes the highest LFDNR plus one, not the row count. After row 2 is moved to
        // 5, the third insert gets 6 although only two rows exist.
        QCOMPARE(InsertArticleLink(ctx_, QStringLiteral("M1"), plain), 1);
        QCOMPARE(InsertArticleLink(ctx_, QStringLiteral("M1"), plain), 2);
        // The result is not checked. The next comparison fails anyway if the move did not happen.
        QSqlQuery(db()).exec(QStringLiteral("UPDATE martbild SET LFDNR=5 WHERE ARTNR='M1' AND LFDNR=2"));
        QCOMPARE(InsertArticleLink(ctx_, QStringLiteral("M1"), plain), 6);

        // Apostrophe, backslash and surrounding blanks reach the table as they are.
        const QString odd = QStringLiteral(" O'Brien \\ Plan.pdf ");
        const QString file = touch(odd);
        QCOMPARE(InsertArticleLink(ctx_, QStringLiteral("M2"), file), 1);
        // PFADNAME followed by DATEINAME must give exactly folder plus the odd name, with the
        // blanks kept. TEXT is written as an empty string.
        QCOMPARE(links(QStringLiteral("M2")), QStringList{QStringLiteral("1|") + folder + odd + u'|'});
        // M1 now holds rows 1, 5 and 6, which changeAndDelete relies on.
        QCOMPARE(links(QStringLiteral("M1")).size(), 3);
        // msgs.shown stays empty only if no message box appeared during any of the inserts.
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'|')));
    }

    void changeAndDelete()
    {
        ScriptedMessages msgs;
        const QString other = touch(QStringLiteral("anders's.pdf"));
        // The queued name is what the file dialog returns during ChangeArticleLink.
        msgs.fileNames.enqueue(other);
        QVERIFY(ChangeArticleLink(ctx_, QStringLiteral("M1"), 5));
        // value(1) is the second row in LFDNR order, which is row 5. A missing row gives an empty
        // string, and the comparison fails.
        QCOMPARE(links(QStringLiteral("M1")).value(1), QStringLiteral("5|") + other + u'|');

        // A No answer makes DeleteArticleLink return false and leaves all three rows in place.
        msgs.answers.enqueue(Messages::Answer::No);
        QVERIFY(!DeleteArticleLink(ctx_, QStringLiteral("M1"), 5, true));
        QCOMPARE(links(QStringLiteral("M1")).size(), 3);
        msgs.answers.enqueue(Messages::Answer::Yes);
        QVERIFY(DeleteArticleLink(ctx_, QStringLiteral("M1"), 5, true));
        QCOMPARE(links(QStringLiteral("M1")).size(), 2);
        // Deleting a link removes only the row. The file on disk stays.
        QVERIFY(QFile::exists(other));
        QCOMPARE(msgs.shown.size(), 2); // the two questions
    }

    void renameAndRollBack()
    {
        ScriptedMessages msgs;
        const QString folder = dir_.path() + u'/';
        touch(QStringLiteral("r.pdf"));
        // Clears M3 rows so the insert below is numbered 1, the value current.lfdnr assumes. The
        // insert's result is not checked.
        QSqlQuery(db()).exec(QStringLiteral("DELETE FROM martbild WHERE ARTNR='M3'"));
        InsertArticleLink(ctx_, QStringLiteral("M3"), folder + QStringLiteral("r.pdf"));

        // Describes the link whose file is renamed. FindLinksOfFile collects every row pointing at
        // that file, and the rename updates all of them.
        LinkedRow current;
        current.artnr = QStringLiteral("M3");
        current.lfdnr = 1;
        current.folder = folder;
        current.fileName = QStringLiteral("r.pdf");
        QCOMPARE(RenameLinkedFile(ctx_, folder, current.fileName, QStringLiteral("Bob's r.pdf"),
                                  FindLinksOfFile(ctx_, current)),
                 LinkedRenameResult::Renamed);
        QCOMPARE(links(QStringLiteral("M3")),
                 QStringList{QStringLiteral("1|") + folder + QStringLiteral("Bob's r.pdf|")});
        // Keeps current in step with the file's new name for the next two renames.
        current.fileName = QStringLiteral("Bob's r.pdf");

        // A name longer than the column holds is refused before anything changes (in any sql_mode).
        const QString longName = QString(97, u'x') + QStringLiteral(".pdf");
        QCOMPARE(RenameLinkedFile(ctx_, folder, current.fileName, longName, FindLinksOfFile(ctx_, current)),
                 LinkedRenameResult::Refused);
        QVERIFY(QFile::exists(folder + current.fileName));
        QVERIFY(!QFile::exists(folder + longName));
        // The refusal is the only message. Neither the file nor the row was touched.
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY(msgs.shown.at(0).text.contains(QStringLiteral("höchstens 100 Zeichen")));

        // The server refuses the update: the file is renamed back.
        QSqlQuery trigger(db());
        // The trigger makes every update on martbild fail with SQLSTATE 45000 and the text
        // gesperrt. The file rename then succeeds, but the link update does not.
        QVERIFY2(
            trigger.exec(QStringLiteral("CREATE TRIGGER no_update BEFORE UPDATE ON martbild FOR EACH ROW "
                                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='gesperrt'")),
            qPrintable(trigger.lastError().text()));
        // Drops the earlier refusal message so the indices below start at the messages of this
        // call.
        msgs.clear();
        QCOMPARE(RenameLinkedFile(ctx_, folder, current.fileName, QStringLiteral("neu.pdf"),
                                  FindLinksOfFile(ctx_, current)),
                 LinkedRenameResult::LinkUpdateFailed);
        // Dropped right after the call, before the checks, so later slots can update martbild
        // again.
        QSqlQuery(db()).exec(QStringLiteral("DROP TRIGGER no_update"));
        QVERIFY(QFile::exists(folder + current.fileName));
        QVERIFY(!QFile::exists(folder + QStringLiteral("neu.pdf")));
        QCOMPARE(links(QStringLiteral("M3")),
                 QStringList{QStringLiteral("1|") + folder + QStringLiteral("Bob's r.pdf|")});
        // There are two messages: the server error carrying the trigger's text, then the notice
        // that the file was renamed back.
        QCOMPARE(msgs.shown.size(), 2);
        QVERIFY(msgs.shown.at(0).text.contains(QStringLiteral("gesperrt")));
        QVERIFY(msgs.shown.at(1).text.contains(QStringLiteral("wieder zurück umbenannt")));
    }

    // On a share that ignores letter case the links of the file in every case are found through
    // the server's own comparison and follow the rename, contact documents included; a link to a
    // local file of that name does not.
    void renameOnCaseInsensitiveShare()
    {
        // The file lives under quelle/Zeichnungen and is reached through the mount. The plan.pdf
        // created directly in dir_ has the same name in another folder and must stay out of the
        // rename.
        const QString source = dir_.filePath(QStringLiteral("quelle"));
        QVERIFY(QDir().mkpath(source + QStringLiteral("/Zeichnungen")));
        touch(QStringLiteral("quelle/Zeichnungen/Plan.pdf"));
        touch(QStringLiteral("plan.pdf"));
        // CaseFoldMount makes quelle visible under freigabe. If that cannot be done here, the slot
        // is skipped with the reason.
        CaseFoldMount share(source, dir_.filePath(QStringLiteral("freigabe")));
        if (!share.mounted())
            QSKIP(qPrintable(share.whyNot()));
        const QString folder = share.folder() + QStringLiteral("Zeichnungen/");
        QSqlQuery q(db());
        QVERIFY(q.exec(QStringLiteral("DELETE FROM martbild WHERE ARTNR LIKE 'S%'")));
        // Starts without a contact document 70, so the insert below is the only row with that ID.
        QVERIFY(q.exec(QStringLiteral("DELETE FROM dokument WHERE ID=70")));
        // S1 to S3 name the shared file with differing case in folder or name. S4 names the local
        // plan.pdf and must not match.
        const struct
        {
            const char* artnr;
            QString folder;
            const char* name;
        } rows[] = {{"S1", folder, "Plan.pdf"},
                    {"S2", folder, "PLAN.PDF"},
                    {"S3", share.folder() + QStringLiteral("zeichnungen/"), "plan.PDF"},
                    {"S4", dir_.path() + u'/', "plan.pdf"}};
        // Values are concatenated into the statement. None of these names or folders contains an
        // apostrophe.
        for (const auto& r : rows)
            QVERIFY2(q.exec(QStringLiteral(
                                "INSERT INTO martbild (ARTNR, LFDNR, DATEINAME, PFADNAME, TEXT) VALUES ('") +
                            QLatin1String(r.artnr) + QStringLiteral("', 1, '") + QLatin1String(r.name) +
                            QStringLiteral("', '") + r.folder + QStringLiteral("', '')")),
                     qPrintable(q.lastError().text()));
        // This is a contact document for the same file, with yet another casing (pLAN.pdf). It
        // must be found and renamed along with the article links.
        QVERIFY2(
            q.exec(QStringLiteral(
                       "INSERT INTO dokument (ID, D_BEZUG_ADRNR, D_PFAD, D_DATEINAME) VALUES (70, 5, '") +
                   folder + QStringLiteral("', 'pLAN.pdf')")),
            qPrintable(q.lastError().text()));

        // Article rows are keyed by ARTNR and contact rows by ID. The expected list is S1, S2, S3,
        // then 70, with S4 absent.
        const QList<LinkedRow> found = FindLinksOfFile(ctx_, folder, QStringLiteral("Plan.pdf"));
        QStringList keys;
        for (const LinkedRow& r : found)
            keys << (r.table == LinkTable::Article ? r.artnr : QString::number(r.id));
        QCOMPARE(keys, (QStringList{QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3"),
                                    QStringLiteral("70")}));
        ScriptedMessages msgs;
        QCOMPARE(RenameLinkedFile(ctx_, folder, QStringLiteral("Plan.pdf"), QStringLiteral("Neu.pdf"), found),
                 LinkedRenameResult::Renamed);
        QVERIFY(msgs.shown.isEmpty());
        QVERIFY(q.exec(
            QStringLiteral("SELECT ARTNR, DATEINAME FROM martbild WHERE ARTNR LIKE 'S%' ORDER BY ARTNR")));
        QStringList names;
        while (q.next())
            names << q.value(0).toString() + u':' + q.value(1).toString();
        // Every found row takes the exact new name Neu.pdf. S4 keeps plan.pdf.
        QCOMPARE(names, (QStringList{QStringLiteral("S1:Neu.pdf"), QStringLiteral("S2:Neu.pdf"),
                                     QStringLiteral("S3:Neu.pdf"), QStringLiteral("S4:plan.pdf")}));
        QVERIFY(q.exec(QStringLiteral("SELECT D_DATEINAME FROM dokument WHERE ID=70")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Neu.pdf"));
        // The source folder behind the mount holds only Neu.pdf, so the single file was renamed
        // once for all four links.
        QCOMPARE(QDir(source + QStringLiteral("/Zeichnungen")).entryList(QDir::Files),
                 QStringList{QStringLiteral("Neu.pdf")});
        // The local file with the same name is not touched.
        QVERIFY(QFile::exists(dir_.filePath(QStringLiteral("plan.pdf"))));
    }
};

QTEST_MAIN(TestArticleLinksMariaDb)
#include "tst_articlelinks_mariadb.moc"

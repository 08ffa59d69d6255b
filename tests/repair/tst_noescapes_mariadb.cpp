// SPDX-License-Identifier: GPL-3.0-or-later
// Link writes on a MariaDB server started with the SQL mode NO_BACKSLASH_ESCAPES, where a "\" in a
// literal is an ordinary character: a new link, a changed link, a renamed file, a moved folder, the
// report's automatic correction and a relink by a suggestion store exactly the Windows folders
// ("K:\Zeichnungen\neu\…" with single backslashes). Each runs twice: with the session's mode as the
// program sets it, and with a session that keeps NO_BACKSLASH_ESCAPES (as if the server refused to
// drop it), where the literals must be built for that mode. The stored values are read through a
// connection of the test's own in the server's own mode.
#include "db/dialect.h"
#include "db/literals.h"
#include "db/sqlmode.h"
#include "linkintegrity.h"
#include "links/articlelinks.h"
#include "links/linkedfile.h"
#include "mariadbtest.h"
#include "repair/movefolder.h"
#include "repair/suggest.h"
#include "scan/htmlwriter.h"
#include "scan/linkscan.h"
#include "testfiles.h"
#include "util/pathmap.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
const QString kConnection = QStringLiteral("noescapes-mariadb");
const QString kReader = QStringLiteral("noescapes-reader");
// Sub folders whose names would be escapes after a backslash: "\n", "\t", "\0", "\b", "\Z", "\%"
// and "\_" (the last two are kept as two characters by an escaping server, the others are not).
const QString kRoot = QStringLiteral("K:\\Zeichnungen\\");
const QString kSub = QStringLiteral("neu\\temp\\0\\b\\Z\\%_\\");
} // namespace

class TestNoEscapesMariaDb : public QObject
{
    Q_OBJECT
    LinkTestFixture fixture_{kConnection};
    LinkIntegrityEnv* env_ = nullptr;
    PathMap savedMap_;

    QString local(const QString& stored) const { return CurrentPathMap().toLocal(stored); }

    // Folder and name of an article link as stored ("" when there is no such row).
    QString stored(const QString& artnr, int lfdnr)
    {
        QSqlQuery q(QSqlDatabase::database(kReader));
        q.prepare(QStringLiteral("SELECT PFADNAME, DATEINAME FROM martbild WHERE ARTNR=? AND LFDNR=?"));
        q.addBindValue(artnr);
        q.addBindValue(lfdnr);
        if (!q.exec() || !q.next())
            return q.lastError().isValid() ? q.lastError().text() : QString();
        return q.value(0).toString() + u'|' + q.value(1).toString();
    }

    // An article link written with a literal for the session's mode.
    bool insertLink(const QString& artnr, int lfdnr, const QString& folder, const QString& name)
    {
        return env_->exec(
            QStringLiteral("INSERT INTO martbild (ARTNR,LFDNR,DATEINAME,PFADNAME,TEXT) VALUES (") +
            SqlExact(artnr) + u',' + QString::number(lfdnr) + u',' + SqlExact(name) + u',' +
            SqlExact(folder) + QStringLiteral(",'')"));
    }

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<bool>("sessionKeepsMode");
        QTest::newRow("mode set for the program") << false;
        QTest::newRow("session keeps NO_BACKSLASH_ESCAPES") << true;
    }

    void initTestCase()
    {
        KV_REQUIRE_MARIADB_TEST_SERVER();
        const QString error = fixture_.openMariaDb();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The reader: the server's own mode, no set-up of the program.
        const QString readerError = OpenMariaDbTestConnection(kReader);
        QVERIFY2(readerError.isEmpty(), qPrintable(readerError));
        QSqlQuery q(QSqlDatabase::database(kReader));
        QVERIFY(q.exec(QStringLiteral("SELECT @@GLOBAL.sql_mode")) && q.next());
        QVERIFY2(q.value(0).toString().contains(QStringLiteral("NO_BACKSLASH_ESCAPES")),
                 qPrintable(q.value(0).toString()));
        // The program's session drops the flag and builds literals with escapes.
        QSqlQuery s(QSqlDatabase::database(kConnection));
        QVERIFY(s.exec(QStringLiteral("SELECT @@SESSION.sql_mode")) && s.next());
        QVERIFY2(!s.value(0).toString().contains(QStringLiteral("NO_BACKSLASH_ESCAPES")),
                 qPrintable(s.value(0).toString()));
        QVERIFY(db::backslashEscapes());
    }

    void cleanupTestCase()
    {
        QSqlDatabase::database(kReader, false).close();
        QSqlDatabase::removeDatabase(kReader);
        fixture_.closeMariaDb();
    }

    void init()
    {
        QFETCH_GLOBAL(bool, sessionKeepsMode);
        QSqlDatabase db = QSqlDatabase::database(kConnection);
        // Back to the program's own set-up, then (second row) the server's mode again.
        QString error;
        QVERIFY2(db::PrepareMySqlSession(db, &error), qPrintable(error));
        if (sessionKeepsMode) {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral(
                "SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')")));
            db::setBackslashEscapes(false);
        }
        const QString startError = fixture_.startMariaDbTest();
        QVERIFY2(startError.isEmpty(), qPrintable(startError));
        env_ = &fixture_.env();
        savedMap_ = CurrentPathMap();
        PathMap map;
        QVERIFY(map.addPairText(kRoot + u'=' + env_->dir.path() + u'/'));
        SetCurrentPathMap(map);
        QVERIFY(QDir().mkpath(local(kRoot + kSub)));
    }

    void cleanup()
    {
        SetCurrentPathMap(savedMap_);
        env_ = nullptr;
        fixture_.stop();
        db::setBackslashEscapes(true);
    }

    void literalsFollowTheSession()
    {
        QFETCH_GLOBAL(bool, sessionKeepsMode);
        db::setDialect(DatabaseType::MYSQL, QString());
        QCOMPARE(SqlExact(QStringLiteral("K:\\a\\")),
                 sessionKeepsMode ? QStringLiteral("'K:\\a\\'") : QStringLiteral("'K:\\\\a\\\\'"));
        QSqlQuery q(QSqlDatabase::database(kConnection));
        QVERIFY(q.exec(QStringLiteral("SELECT ") + SqlExact(kRoot + kSub) + QStringLiteral(", ") +
                       SqlStr(kRoot)) &&
                q.next());
        QCOMPARE(q.value(0).toString(), kRoot + kSub);
        QCOMPARE(q.value(1).toString(), kRoot);
    }

    void newChangeRename()
    {
        const QString folder = kRoot + kSub;
        QVERIFY(WriteTestFile(local(folder + QStringLiteral("Teil 1.pdf"))));
        const int lfdnr =
            InsertArticleLink(env_->ctx, QStringLiteral("NB1"), local(folder + QStringLiteral("Teil 1.pdf")));
        QCOMPARE(lfdnr, 1);
        QCOMPARE(stored(QStringLiteral("NB1"), 1), folder + QStringLiteral("|Teil 1.pdf"));

        // Change: a file one folder up.
        QVERIFY(WriteTestFile(local(kRoot + QStringLiteral("neu\\Teil 2.pdf"))));
        env_->msgs.fileNames.enqueue(local(kRoot + QStringLiteral("neu\\Teil 2.pdf")));
        QVERIFY(ChangeArticleLink(env_->ctx, QStringLiteral("NB1"), 1));
        QCOMPARE(stored(QStringLiteral("NB1"), 1), kRoot + QStringLiteral("neu\\|Teil 2.pdf"));

        // Rename the file with its link.
        LinkedRow row;
        row.artnr = QStringLiteral("NB1");
        row.lfdnr = 1;
        row.folder = kRoot + QStringLiteral("neu\\");
        row.fileName = QStringLiteral("Teil 2.pdf");
        const QList<LinkedRow> links = FindLinksOfFile(env_->ctx, row);
        QCOMPARE(links.size(), 1);
        QCOMPARE(RenameLinkedFile(env_->ctx, row.folder, row.fileName, QStringLiteral("Teil 3.pdf"), links),
                 LinkedRenameResult::Renamed);
        QCOMPARE(stored(QStringLiteral("NB1"), 1), kRoot + QStringLiteral("neu\\|Teil 3.pdf"));
        QVERIFY(QFile::exists(local(kRoot + QStringLiteral("neu\\Teil 3.pdf"))));
        QVERIFY2(env_->msgs.shown.isEmpty(), qPrintable(env_->msgs.texts().join(u'|')));
    }

    void movedFolder()
    {
        const QString from = kRoot + kSub;
        const QString to = kRoot + QStringLiteral("Archiv\\neu\\");
        QVERIFY(insertLink(QStringLiteral("NB2"), 1, from, QStringLiteral("a.pdf")));
        QVERIFY(
            insertLink(QStringLiteral("NB2"), 2, from + QStringLiteral("tief\\"), QStringLiteral("b.pdf")));
        QCOMPARE(stored(QStringLiteral("NB2"), 1), from + QStringLiteral("|a.pdf"));
        const MovedFolderPlan plan = PlanMovedFolder(env_->ctx, from, to);
        QVERIFY2(plan.problem.isEmpty(), qPrintable(plan.problem));
        QCOMPARE(plan.links.size(), 2);
        MovedFolderResult result;
        QString error;
        QVERIFY2(ApplyMovedFolder(env_->ctx, plan, false, env_->dir.filePath(QStringLiteral("j.journal")),
                                  &result, &error),
                 qPrintable(error));
        QCOMPARE(result.changed, 2);
        QCOMPARE(result.gone, 0);
        QCOMPARE(stored(QStringLiteral("NB2"), 1), to + QStringLiteral("|a.pdf"));
        QCOMPARE(stored(QStringLiteral("NB2"), 2), to + QStringLiteral("tief\\|b.pdf"));
        // And back.
        QVERIFY2(UndoMovedFolder(env_->ctx, env_->dir.filePath(QStringLiteral("j.journal")), &result, &error),
                 qPrintable(error));
        QCOMPARE(result.changed, 2);
        QCOMPARE(stored(QStringLiteral("NB2"), 1), from + QStringLiteral("|a.pdf"));
        QCOMPARE(stored(QStringLiteral("NB2"), 2), from + QStringLiteral("tief\\|b.pdf"));
    }

    void correction()
    {
        const QString folder = kRoot + kSub;
        QVERIFY(insertLink(QStringLiteral("NB3"), 1, folder, QStringLiteral("P-4711.dwg")));
        QVERIFY(WriteTestFile(local(folder + QStringLiteral("4711-P.dwg"))));
        InvalidLinkScan scan(*env_->ctx.qry1, *env_->ctx.qryExec);
        scan.setAutoCorrect(true);
        scan.setPathMap(CurrentPathMap());
        PageBuffer page;
        const ReportScanResult result = scan.run(page);
        QCOMPARE(result.corrected, 1);
        QCOMPARE(stored(QStringLiteral("NB3"), 1), folder + QStringLiteral("|4711-P.dwg"));
    }

    void suggestionRelink()
    {
        const QString folder = kRoot + kSub;
        QVERIFY(
            insertLink(QStringLiteral("NB4"), 1, kRoot + QStringLiteral("alt\\"), QStringLiteral("c.pdf")));
        QVERIFY(WriteTestFile(local(folder + QStringLiteral("c.pdf"))));
        MissingLink link;
        link.artnr = QStringLiteral("NB4");
        link.lfdnr = 1;
        link.folder = kRoot + QStringLiteral("alt\\");
        link.fileName = QStringLiteral("c.pdf");
        QVERIFY(ApplySuggestion(env_->ctx, link, local(folder + QStringLiteral("c.pdf"))));
        QCOMPARE(stored(QStringLiteral("NB4"), 1), folder + QStringLiteral("|c.pdf"));
        QVERIFY2(env_->msgs.shown.isEmpty(), qPrintable(env_->msgs.texts().join(u'|')));
    }
};

QTEST_MAIN(TestNoEscapesMariaDb)
#include "tst_noescapes_mariadb.moc"

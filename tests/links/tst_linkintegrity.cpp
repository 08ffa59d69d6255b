// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile keys and names through every link write on SQLite: after each operation the table and the
// disk agree, and exactly the intended row changed.
#include "linkintegrity.h"
#include "links/articlelinks.h"
#include "links/contactlinks.h"
#include "links/linkedfile.h"
#include "testdb.h"
#include "testfiles.h"
#include "util/pathmap.h"

#include <QFile>
#include <QtTest>

class TestLinkIntegrity : public QObject
{
    Q_OBJECT
    LinkTestFixture fixture_;
    LinkIntegrityEnv* env_ = nullptr;

private slots:
    void init()
    {
        const QString error = fixture_.startSqliteTest();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        env_ = &fixture_.env();
    }
    void cleanup()
    {
        env_ = nullptr;
        fixture_.stop();
    }

    void hostileValues_data() { AddHostileLinkRows(); }
    void hostileValues()
    {
        QFETCH(QString, artnr);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        RunHostileLinkCase(*env_, artnr, folder, name);
    }
    void columnLengths() { RunLinkLengthCase(*env_); }
    void caseAndContactsInRename() { RunCaseAndContactRename(*env_); }
    void linkGoneMeanwhile() { RunGoneLinkCase(*env_); }
    void heldValues_data() { AddHeldValueRows(); }
    void heldValues() { RunHeldValueCase(*env_); }
    void renameOfLinkWithoutFolder() { RunFolderlessRename(*env_); }

    // With a path pair, a local file under the mapped folder is stored in the Windows form the other
    // workplaces open; a file outside every mapped folder is stored as it is, and the user is told
    // once. A rename from a page (which passes the stored folder) renames the local file and keeps
    // the stored form.
    void writesThroughThePathMapping()
    {
        const QString mount = env_->path(QStringLiteral("mnt/k/"));
        QVERIFY(WriteTestFile(mount + QStringLiteral("Zeichnungen/a b.pdf")));
        QVERIFY(WriteTestFile(env_->path(QStringLiteral("lokal/c.pdf"))));
        PathMap map;
        QVERIFY(map.add(QStringLiteral("K:\\"), mount));
        SetCurrentPathMap(map);
        ResetOutsideMappedFoldersNotice();
        struct Reset
        {
            ~Reset() { SetCurrentPathMap(PathMap()); }
        } reset;

        QCOMPARE(
            InsertArticleLink(env_->ctx, QStringLiteral("W1"), mount + QStringLiteral("Zeichnungen/a b.pdf")),
            1);
        QCOMPARE(env_->snapshot().value(ArticleLinkKey(QStringLiteral("W1"), 1)),
                 QStringLiteral("K:\\Zeichnungen\\|a b.pdf"));
        QVERIFY(env_->msgs.shown.isEmpty());

        // Outside every mapped folder: stored as it is, said once.
        QCOMPARE(
            InsertArticleLink(env_->ctx, QStringLiteral("W1"), env_->path(QStringLiteral("lokal/c.pdf"))), 2);
        QCOMPARE(env_->snapshot().value(ArticleLinkKey(QStringLiteral("W1"), 2)),
                 env_->path(QStringLiteral("lokal/")) + QStringLiteral("|c.pdf"));
        QCOMPARE(env_->msgs.shown.size(), 1);
        QCOMPARE(env_->msgs.shown.first().kind, Messages::Kind::Information);
        InsertContactLink(env_->ctx, 7, QStringLiteral("KUNDE"), env_->path(QStringLiteral("lokal/c.pdf")));
        QCOMPARE(env_->msgs.shown.size(), 1);

        // Rename from the article page: the stored folder goes in, the local file is renamed.
        LinkedRow current;
        current.artnr = QStringLiteral("W1");
        current.lfdnr = 1;
        current.folder = QStringLiteral("K:\\Zeichnungen\\");
        current.fileName = QStringLiteral("a b.pdf");
        const QList<LinkedRow> links = FindLinksOfFile(env_->ctx, current);
        QCOMPARE(links.size(), 1);
        QCOMPARE(
            RenameLinkedFile(env_->ctx, current.folder, current.fileName, QStringLiteral("neu.pdf"), links),
            LinkedRenameResult::Renamed);
        QVERIFY(QFile::exists(mount + QStringLiteral("Zeichnungen/neu.pdf")));
        QVERIFY(!QFile::exists(mount + QStringLiteral("Zeichnungen/a b.pdf")));
        QCOMPARE(env_->snapshot().value(ArticleLinkKey(QStringLiteral("W1"), 1)),
                 QStringLiteral("K:\\Zeichnungen\\|neu.pdf"));

        // The file manager's lookup of the local file finds the link stored in the Windows form.
        QCOMPARE(FindLinksOfFile(env_->ctx, mount + QStringLiteral("Zeichnungen/"), QStringLiteral("neu.pdf"))
                     .size(),
                 1);
    }
};

QTEST_MAIN(TestLinkIntegrity)
#include "tst_linkintegrity.moc"

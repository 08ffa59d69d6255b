// SPDX-License-Identifier: GPL-3.0-or-later
// One result per connection: a long list left half read while a link is renamed. Sent past the
// statement operations (as the rename was sent before), the statement is stopped by the check the
// test suite turns on; through the operations, the list is read to its end first and the rename
// goes through, the list keeping its rows and its current row. A result read row by row cannot be
// read ahead: a statement sent meanwhile is stopped and reported.
#include "db/oneresult.h"
#include "db/queryops.h"
#include "db/rowstream.h"
#include "linkintegrity.h"
#include "links/linkedfile.h"
#include "testfiles.h"

#include <QSqlQueryModel>
#include <QtTest>

namespace {
const int kLinks = 700; // more than a grid reads at once
}

class TestOneResult : public QObject
{
    Q_OBJECT
    LinkTestFixture fixture_;
    LinkIntegrityEnv* env_ = nullptr;

    QString folder() const { return env_->path(QStringLiteral("teile/")); }

    // kLinks links of article "L", the first to a file that exists.
    void addLinks()
    {
        QVERIFY(WriteTestFile(folder() + QStringLiteral("a.pdf")));
        QVERIFY(env_->exec(QStringLiteral("BEGIN")));
        for (int i = 1; i <= kLinks; ++i)
            QVERIFY(env_->exec(
                QStringLiteral("INSERT INTO MARTBILD (ARTNR,LFDNR,DATEINAME,PFADNAME,TEXT) VALUES "
                               "('L',%1,'%2','%3','')")
                    .arg(i)
                    .arg(i == 1 ? QStringLiteral("a.pdf") : QStringLiteral("x%1.pdf").arg(i), folder())));
        QVERIFY(env_->exec(QStringLiteral("COMMIT")));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db::OneResultCheckOn(), "KV_ONE_RESULT_CHECK=1 is not set: run this test through ctest");
    }
    void init()
    {
        const QString error = fixture_.startSqliteTest();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        env_ = &fixture_.env();
        addLinks();
    }
    void cleanup()
    {
        env_ = nullptr;
        fixture_.stop();
    }

    void halfReadListAndRename()
    {
        Query list(QStringLiteral("qryMArtBild"), nullptr, env_->connection);
        QVERIFY(OpenSql(list, {QStringLiteral("SELECT ARTNR, LFDNR, DATEINAME, PFADNAME FROM ~MARTBILD"),
                               QStringLiteral("ORDER BY ARTNR, LFDNR")}));
        list.setCurrentRow(3);
        const QString current =
            list.text(QStringLiteral("ARTNR")) + u'|' + list.text(QStringLiteral("LFDNR"));
        QVERIFY(list.model()->canFetchMore());
        QVERIFY(list.rowCount() < kLinks);
        QCOMPARE(db::ResultBeingRead(*env_->ctx.qryExec), &list);

        // The rename's statement sent past the operations: stopped, nothing written.
        const QStringList update{
            QStringLiteral("UPDATE MARTBILD SET DATEINAME='b.pdf' WHERE ARTNR='L' AND LFDNR=1")};
        env_->ctx.qryExec->setSql(update);
        try {
            env_->ctx.qryExec->execute();
            QFAIL("a statement was sent while the list was half read");
        } catch (const DbError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("\"qryMArtBild\"")), qPrintable(e.text()));
            QVERIFY2(e.text().contains(QStringLiteral("\"qryExec\"")), qPrintable(e.text()));
        }
        QCOMPARE(env_->snapshot().value(QStringLiteral("A|L|1")), folder() + QStringLiteral("|a.pdf"));

        // The rename through the operations: the list is read to its end first.
        LinkedRow row;
        row.artnr = QStringLiteral("L");
        row.lfdnr = 1;
        row.folder = folder();
        row.fileName = QStringLiteral("a.pdf");
        const QList<LinkedRow> links = FindLinksOfFile(env_->ctx, row);
        QCOMPARE(links.size(), 1);
        QCOMPARE(
            RenameLinkedFile(env_->ctx, folder(), QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), links),
            LinkedRenameResult::Renamed);
        QVERIFY2(env_->msgs.shown.isEmpty(), qPrintable(env_->msgs.texts().join(u'|')));
        QCOMPARE(env_->snapshot().value(QStringLiteral("A|L|1")), folder() + QStringLiteral("|b.pdf"));
        QVERIFY(!list.model()->canFetchMore());
        const QStringList keys = env_->snapshot().keys();
        QCOMPARE(list.rowCount(), keys.filter(QRegularExpression(QStringLiteral("^A\\|"))).size());
        QVERIFY(list.rowCount() >= kLinks);
        QCOMPARE(list.currentRow(), 3);
        QCOMPARE(list.text(QStringLiteral("ARTNR")) + u'|' + list.text(QStringLiteral("LFDNR")), current);
        QCOMPARE(db::ResultBeingRead(*env_->ctx.qryExec), nullptr);
    }

    void rowByRowReadingAndAStatement()
    {
        Query scan(QStringLiteral("qryScan"), nullptr, env_->connection);
        scan.setSql({QStringLiteral("SELECT ARTNR, LFDNR FROM ~MARTBILD ORDER BY LFDNR")});
        {
            RowStream rows(scan);
            QVERIFY(!rows.atEnd());
            rows.next();
            QCOMPARE(db::ResultBeingRead(*env_->ctx.qryExec), &scan);
            // Cannot be read ahead: the statement is stopped and reported.
            QVERIFY_THROWS_EXCEPTION(
                AbortSignal,
                ExecSql(*env_->ctx.qryExec, {QStringLiteral("DELETE FROM ~MARTBILD WHERE LFDNR=2")}));
            QVERIFY2(env_->msgs.lastText().contains(QStringLiteral("\"qryScan\"")),
                     qPrintable(env_->msgs.lastText()));
            QVERIFY(env_->snapshot().contains(QStringLiteral("A|L|2")));
            while (!rows.atEnd())
                rows.next();
            // Read to its end: the connection is free.
            QCOMPARE(db::ResultBeingRead(*env_->ctx.qryExec), nullptr);
        }
        CloseQuery(scan);
        env_->msgs.clear();
        QVERIFY(ExecSql(*env_->ctx.qryExec, {QStringLiteral("DELETE FROM ~MARTBILD WHERE LFDNR=2")}));
        QVERIFY(!env_->snapshot().contains(QStringLiteral("A|L|2")));
    }
};

QTEST_MAIN(TestOneResult)
#include "tst_oneresult.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile keys and names through every link write on the MariaDB test server (which compares names
// without regard to case and blanks at the end, and counts only rows whose values changed), and two
// workplaces adding links to one article at once.
#include "db/dialect.h"
#include "db/schema.h"
#include "linkintegrity.h"
#include "links/articlelinks.h"
#include "mariadbtest.h"
#include "session/connection.h"
#include "testfiles.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>

namespace {
// Name of the connection the fixture opens. The race test reads its settings from it to build the
// other workplace's connection, and runs its final checks through it.
const QString kConnection = QStringLiteral("integrity-mariadb");
}

// Runs the shared link-integrity cases against the MariaDB test server, plus one race between two
// writers. The connection is opened once for the whole run, and each test starts from the state
// that startMariaDbTest sets up.
class TestLinkIntegrityMariaDb : public QObject
{
    Q_OBJECT
    LinkTestFixture fixture_{kConnection};
    LinkIntegrityEnv* env_ = nullptr;

private slots:
    // Without a test server, KV_REQUIRE_MARIADB_TEST_SERVER ends the run here. Otherwise the
    // connection opened here serves every test until cleanupTestCase.
    void initTestCase()
    {
        KV_REQUIRE_MARIADB_TEST_SERVER();
        const QString error = fixture_.openMariaDb();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase() { fixture_.closeMariaDb(); }
    // Each test gets a fresh environment, and env_ points into the fixture until cleanup.
    void init()
    {
        const QString error = fixture_.startMariaDbTest();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        env_ = &fixture_.env();
    }
    void cleanup()
    {
        env_ = nullptr;
        fixture_.stop();
    }

    // The data rows and case bodies are shared with the SQLite test, so both databases are held to
    // the same outcomes.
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

    // Another workplace adds links to the same article at the same time, numbering them as the
    // highest number plus one without a second try. Ours never fail and never share a number.
    void twoWorkplacesAddLinksAtOnce()
    {
        // The file is written first, so our inserts link a file that exists on disk.
        const QString file = env_->path(QStringLiteral("race/plan.pdf"));
        QVERIFY(WriteTestFile(file));
        // Each side makes 300 attempts. Our side expects every one to succeed, so kEach is also
        // our row count.
        constexpr int kEach = 300;
        // The other thread connects first and then spins on go, so the connection setup does not
        // give our loop a head start.
        std::atomic<bool> go{false};
        std::atomic<int> theirs{0};
        std::atomic<int> theirFailures{0};
        // A connection belongs to the thread that made it: the other workplace makes its own.
        const QSqlDatabase mine = QSqlDatabase::database(kConnection);
        // Plain copies of the settings are taken here, because the thread captures them by
        // reference and must not touch mine.
        const QString driver = mine.driverName(), name = mine.databaseName(), user = mine.userName(),
                      password = mine.password(), host = mine.hostName(), options = mine.connectOptions();
        const int port = mine.port();
        // The inner scope destroys q and db before removeDatabase. Otherwise Qt would find the
        // connection still in use when it is removed.
        std::thread other([&] {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(driver, QStringLiteral("racer"));
                db.setDatabaseName(name);
                db.setUserName(user);
                db.setPassword(password);
                db.setHostName(host);
                db.setPort(port);
                db.setConnectOptions(options);
                if (!db.open()) {
                    qWarning() << "the other workplace cannot connect:" << db.lastError().text();
                    return;
                }
                QSqlQuery q(db);
                while (!go)
                    std::this_thread::yield();
                // Reading MAX+1 and inserting are two separate statements with no retry. Our
                // insert can take the number in between, and the failed insert then counts in
                // theirFailures. A failed SELECT is skipped without being counted.
                for (int i = 0; i < kEach; ++i) {
                    if (!q.exec(QStringLiteral(
                            "SELECT COALESCE(MAX(LFDNR),0)+1 FROM martbild WHERE ARTNR='RACE'")) ||
                        !q.next())
                        continue;
                    const int n = q.value(0).toInt();
                    if (q.exec(QStringLiteral(
                                   "INSERT INTO martbild (ARTNR,LFDNR,DATEINAME,PFADNAME,TEXT) VALUES "
                                   "('RACE',%1,'theirs.pdf','/x/','')")
                                   .arg(n)))
                        ++theirs;
                    else
                        ++theirFailures;
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("racer"));
        });
        QList<int> ours;
        // Set only after the thread is started, so both loops run at the same time.
        go = true;
        bool aborted = false;
        // If an insert throws AbortSignal, the loop ends, but the thread is still joined before
        // the check. Destroying a std::thread that is still joinable calls std::terminate.
        try {
            for (int i = 0; i < kEach; ++i)
                ours << InsertArticleLink(env_->ctx, QStringLiteral("RACE"), file);
        } catch (const AbortSignal&) {
            aborted = true;
        }
        other.join();
        QVERIFY2(!aborted, qPrintable(env_->msgs.texts().join(u'|')));

        // No message may have been shown. Our inserts must have resolved every clash without
        // telling the user.
        QVERIFY2(env_->msgs.shown.isEmpty(), qPrintable(env_->msgs.texts().join(u'|')));
        // Sorting and then checking adjacent_find proves that no number was handed out twice among
        // our results.
        QList<int> sorted = ours;
        std::sort(sorted.begin(), sorted.end());
        QVERIFY(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
        QSqlQuery q(QSqlDatabase::database(kConnection));
        // Only our rows have the name plan.pdf, because the other thread writes theirs.pdf. The
        // stored numbers must therefore equal the ones InsertArticleLink returned.
        QVERIFY(
            q.exec(QStringLiteral("SELECT LFDNR FROM martbild WHERE ARTNR='RACE' AND DATEINAME='plan.pdf'")));
        QList<int> stored;
        while (q.next())
            stored << q.value(0).toInt();
        std::sort(stored.begin(), stored.end());
        QCOMPARE(stored, sorted);
        // The total must be kEach plus the other side's successes. Each of our calls added exactly
        // one row and lost none of theirs.
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM martbild WHERE ARTNR='RACE'")) && q.next());
        QCOMPARE(q.value(0).toInt(), kEach + theirs);
        // This is for information only. How many of their inserts clashed depends on timing and is
        // not checked.
        qInfo("the other workplace added %d links; %d of its inserts found their number taken", int(theirs),
              int(theirFailures));
    }
};

QTEST_MAIN(TestLinkIntegrityMariaDb)
#include "tst_linkintegrity_mariadb.moc"

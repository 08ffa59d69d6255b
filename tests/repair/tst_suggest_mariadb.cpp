// SPDX-License-Identifier: GPL-3.0-or-later
// Suggested files for missing links on the MariaDB test server, which compares text without regard
// to letter case and trailing blanks: the listed links, the relink of exactly one row, rows changed
// meanwhile, the path mapping.
#include "db/dialect.h"
#include "db/schema.h"
#include "linkintegrity.h"
#include "mariadbtest.h"
#include "session/connection.h"
#include "tst_suggest_cases.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kConnection = QStringLiteral("suggest-mariadb");
}

class TestSuggestMariaDb : public QObject
{
    Q_OBJECT
    LinkTestFixture fixture_{kConnection};
    LinkIntegrityEnv* env_ = nullptr;

private slots:
    void initTestCase()
    {
        KV_REQUIRE_MARIADB_TEST_SERVER();
        const QString error = fixture_.openMariaDb();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase() { fixture_.closeMariaDb(); }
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

    void listAndRelink() { suggestcases::RunSuggestListAndRelink(*env_); }
    void changedMeanwhile() { suggestcases::RunSuggestChangedMeanwhile(*env_); }
    void throughPathMapping() { suggestcases::RunSuggestThroughPathMapping(*env_); }
};

QTEST_MAIN(TestSuggestMariaDb)
#include "tst_suggest_mariadb.moc"

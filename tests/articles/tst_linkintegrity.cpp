// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile keys and names through every link write on SQLite: after each operation the table and the
// disk agree, and exactly the intended row changed.
#include "linkintegrity.h"
#include "testdb.h"

#include <QtTest>

class TestLinkIntegrity : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<LinkIntegrityEnv> env_;

private slots:
    void init()
    {
        db_ = std::make_unique<TestDatabase>();
        QVERIFY(db_->isOpen());
        env_ = std::make_unique<LinkIntegrityEnv>(db_->connectionName(), false);
        env_->resetTables();
    }
    void cleanup()
    {
        env_.reset();
        db_.reset();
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
};

QTEST_MAIN(TestLinkIntegrity)
#include "tst_linkintegrity.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "db/query.h"
#include "scriptedmessages.h"
#include "session/appcontext.h"
#include "testdb.h"

#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

// Hostile keys and names through the real link operations, on whatever database the connection
// holds (SQLite or the MariaDB test server). After every operation the link tables and the disk
// must agree, and exactly the intended row must have changed.
//
//   LinkIntegrityEnv env(connectionName, lowerCaseTables);
//   env.resetTables();                       // empty link tables, the decoy links
//   RunHostileLinkCase(env, artnr, folder, name);   // QVERIFY/QCOMPARE inside

class LinkIntegrityEnv
{
public:
    LinkIntegrityEnv(const QString& connection, bool lowerCaseTables);
    ~LinkIntegrityEnv();

    QString connection;
    bool lower;
    QTemporaryDir dir;
    std::unique_ptr<Query> qry1;
    std::unique_ptr<Query> qryExec;
    AppContext ctx;
    ScriptedMessages msgs;

    QString table(const char* upperName) const;
    bool exec(const QString& sql);
    // Empties MART, MARTBILD and DOKUMENT and adds the decoys: articles and links that a trimmed,
    // changed or case-blind key or name would reach instead of the intended one.
    void resetTables();
    // Every link row: "A|artnr|lfdnr" or "D|id" -> folder + "|" + name.
    QMap<QString, QString> snapshot();
    QString path(const QString& relative) const { return dir.path() + u'/' + relative; }
};

// The set-up the link tests share. On SQLite: a fresh database and environment for each test
// (startSqliteTest / stop). On the MariaDB test server: one connection and the schema for the whole
// test program (openMariaDb / closeMariaDb), emptied tables and a fresh environment for each test
// (startMariaDbTest / stop). The functions return an error text, empty on success.
class LinkTestFixture
{
public:
    explicit LinkTestFixture(const QString& mariaDbConnection = QString()) : connection_(mariaDbConnection) {}
    ~LinkTestFixture();

    QString startSqliteTest();
    QString openMariaDb();
    QString startMariaDbTest();
    void stop();
    void closeMariaDb();

    LinkIntegrityEnv& env() { return *env_; }
    TestDatabase& database() { return *db_; }         // SQLite
    QString iniDir() const { return iniDir_.path(); } // MariaDB: the folder of its KORVAN.INI

private:
    void dropMariaDbTables();

    QString connection_;
    QTemporaryDir iniDir_;
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<LinkIntegrityEnv> env_;
};

// The keys whose rows differ between two snapshots (added, removed or changed).
QStringList ChangedLinkKeys(const QMap<QString, QString>& before, const QMap<QString, QString>& after);
QString ArticleLinkKey(const QString& artnr, int lfdnr);

// New link, change, the report's anchors and correction, rename with every link of the file, drop,
// delete: for one article number and one file (folder relative to env.dir, with its trailing "/").
void RunHostileLinkCase(LinkIntegrityEnv& env, const QString& artnr, const QString& folder,
                        const QString& name);
// Names and folders one over their column's length are refused, nothing changes; at the length
// they are stored.
void RunLinkLengthCase(LinkIntegrityEnv& env);
// Renaming "case.pdf" leaves the links of "Case.pdf" alone; contact documents of the file follow.
void RunCaseAndContactRename(LinkIntegrityEnv& env);
// A link deleted or changed at another workplace: the write says so and changes nothing else.
void RunGoneLinkCase(LinkIntegrityEnv& env);
// A write of one link row that lists its values, NULLs among them (NULL matches only NULL, "" only
// ""), while another workplace may change or delete the row: only a row that still holds what was
// listed is changed, and the writer says how many rows it reached.
void AddHeldValueRows();
// Runs the current row of that table.
void RunHeldValueCase(LinkIntegrityEnv& env);
// A file renamed through its links, one of them stored without a folder (NULL), one with "": both
// follow, the NULL stays NULL.
void RunFolderlessRename(LinkIntegrityEnv& env);
// Fills a table of hostile cases (columns artnr, folder, name) for a _data() function.
void AddHostileLinkRows();

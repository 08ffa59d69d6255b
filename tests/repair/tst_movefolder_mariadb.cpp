// SPDX-License-Identifier: GPL-3.0-or-later
// A moved folder on the MariaDB test server, which compares folders without regard to letter case
// and counts only rows whose values changed: the preview, apply and undo, rows changed meanwhile,
// column lengths and the command line through KORVAN.INI.
#include "db/dialect.h"
#include "db/schema.h"
#include "linkintegrity.h"
#include "mariadbtest.h"
#include "movefoldercases.h"
#include "session/connection.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Connection name handed to the fixture, under which every slot's MariaDB session runs.
const QString kConnection = QStringLiteral("movefolder-mariadb");
}

// Qt Test class whose slots hand the environment of the running test to the shared move-folder
// cases, so those cases run here against the MariaDB server.
class TestMoveFolderMariaDb : public QObject
{
    Q_OBJECT
    LinkTestFixture fixture_{kConnection};
    // Points into fixture_ and is valid only from init to cleanup; a slot that reads it outside
    // that span dereferences null.
    LinkIntegrityEnv* env_ = nullptr;

private slots:
    void initTestCase()
    {
        KV_REQUIRE_MARIADB_TEST_SERVER();
        // An empty error text means the connection opened; otherwise QVERIFY2 stops the test case
        // and shows that text.
        const QString error = fixture_.openMariaDb();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase() { fixture_.closeMariaDb(); }
    void init()
    {
        // Every test slot starts its own MariaDB test run and ends it in cleanup, so the slots do
        // not see each other's rows.
        const QString error = fixture_.startMariaDbTest();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        env_ = &fixture_.env();
    }
    void cleanup()
    {
        env_ = nullptr;
        fixture_.stop();
    }

    void previewApplyUndo() { RunMoveFolderPreviewApplyUndo(*env_); }
    void changedMeanwhile() { RunMoveFolderChangedMeanwhile(*env_); }
    void lengths() { RunMoveFolderLengths(*env_); }
    // Supplies the data rows; Qt Test then calls cases once per row, each time between its own
    // init and cleanup.
    void cases_data() { AddMoveFolderCaseRows(); }
    void cases() { RunMoveFolderCase(*env_); }
    void onlyExistingThroughMap() { RunMoveFolderOnlyExistingThroughMap(*env_); }
    void undoRelinked() { RunMoveFolderUndoRelinked(*env_); }
    void journalDamaged() { RunMoveFolderJournalDamaged(*env_); }
    void journalSpellings() { RunMoveFolderJournalSpellings(*env_); }
    void killedMidway() { RunMoveFolderKilledMidway(*env_); }
    void joinedMeanwhile() { RunMoveFolderJoinedMeanwhile(*env_); }
    void commandLine()
    {
        // Reads one connection setting of the test server by name, so the INI below describes the
        // same server the fixture opened.
        auto env = [](const char* name) { return MariaDbTestSetting(name); };
        // The INI is written with CRLF line ends into the fixture's INI folder.
        QFile ini(fixture_.iniDir() + QStringLiteral("/KORVAN.INI"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(
            QStringLiteral(
                "[Options]\r\nDatabaseDriverName=MYSQL\r\nDatabase=%1\r\nUseSQLUser=1\r\n"
                "DatabaseServerName=%2:%3\r\nDatabaseName=%4\r\nDatabaseUser=%5\r\nDatabasePW=%6\r\n")
                .arg(env("DSN"), env("HOST"), env("PORT"), env("DATABASE"), env("USER"), env("PASSWORD"))
                .toUtf8());
        ini.close();
        ScriptedMessages messages;
        ResetMySqlVariant();
        // The /K: switch names the INI by its path without ".INI", matching the KORVAN.INI written
        // above.
        RunMoveFolderCommand(*env_, QStringLiteral("/K:") + fixture_.iniDir() + QStringLiteral("/KORVAN"),
                             fixture_.iniDir());
    }
};

QTEST_MAIN(TestMoveFolderMariaDb)
#include "tst_movefolder_mariadb.moc"

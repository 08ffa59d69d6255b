// SPDX-License-Identifier: GPL-3.0-or-later
// The connection strings, the messages of a failed connection and the MYSQL fallback.
#include "db/schema.h"
#include "scriptedmessages.h"
#include "session/connection.h"
#include "util/inifile.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The warnings name the key to fill in and the INI file it belongs in.
QString serverWarning(const QString& ini)
{
    // Builds the exact warning expected when the server name is missing: lines are separated by
    // CRLF, and the INI path is spliced in so the comparison holds only for the temporary
    // KORVAN.INI of this test.
    return "Server-Name fehlt!\r\n\r\nIn der Datenbank-Konfiguration muss ein Server-Name angegeben "
           "werden.\r\n"
           "Administrator: in der Datei " +
           ini + " im Abschnitt [Options] den Schlüssel DatabaseServerName eintragen.";
}
// Same shape as serverWarning, but for a missing database name. When both are missing, the "mssql
// nothing" row expects this warning before the server warning, so the order of the list matters.
QString nameWarning(const QString& ini)
{
    return "Datenbank-Name fehlt!\r\n\r\nIn der Datenbank-Konfiguration muss ein Datenbank-Name "
           "angegeben werden.\r\n"
           "Administrator: in der Datei " +
           ini + " im Abschnitt [Options] den Schlüssel DatabaseName eintragen.";
}
// Start of the yes/no question that follows a failed MSSQL connection and a failed MySQL run. Most
// tests match only this prefix; adoFailureQuestionText compares the whole text.
const QString kAdoQuestionStart =
    QStringLiteral("PROBLEM: Die Verbindung mit ADO ist fehlgeschlagen!\r\n\r\n\r\n");

// Answers the connection attempts from a list and records them.
struct FakeOpener
{
    // Consumed from the front, one entry per attempt. Once the list is empty, every further
    // attempt fails, so an empty list makes every attempt fail.
    QList<bool> results;
    // Given back as the error text of each failure. mssqlFailureOpensNotes checks that the MSSQL
    // messages leave it out; mysqlBothFail checks that MySQL shows it.
    QString errorText = QStringLiteral("[unixODBC][Driver Manager]Data source name not found");
    // Empty by default. The rows of mysqlWays set MySQL codes here to steer which attempt comes
    // next after a native failure.
    QString errorCode; // the native error code of a failure
    // Every settings object handed to the opener, in call order, successes included. The tests
    // read the attempted strings, clients and descriptions from it.
    QList<DbConnectSettings> seen;
    // The returned lambda captures this, so the FakeOpener must outlive the ConnectDatabase call.
    // Every test keeps both in the same scope.
    DbOpener opener()
    {
        return [this](const DbConnectSettings& s, QString* e) {
            seen << s;
            // Example: with results {false, true} the first attempt fails, the second succeeds,
            // and a third would fail because the list is then empty.
            const bool ok = results.isEmpty() ? false : results.takeFirst();
            if (!ok) {
                *e = errorText;
                // Each failure also passes errorCode to NoteOpenErrorCode. That is how a test row
                // puts a native error code such as "2003" in front of the code under test.
                NoteOpenErrorCode(errorCode);
            }
            return ok;
        };
    }
    // "QMYSQL dsn", "QODBC driver", ...: the client and the variant of each attempt.
    QStringList attempts() const
    {
        // Labels each attempt by its Qt client plus " dsn" when the ADO string starts with
        // Provider=MSDASQL, else " driver". For example, QMYSQL with
        // "Provider=MSDASQL;DSN=KORVAN;" gives "QMYSQL dsn".
        QStringList list;
        for (const DbConnectSettings& s : seen)
            list << s.qtDriver + (s.adoString.startsWith(QStringLiteral("Provider=MSDASQL"))
                                      ? QStringLiteral(" dsn")
                                      : QStringLiteral(" driver"));
        return list;
    }
};

// Truncates, so each call replaces the whole file. A failed QVERIFY here returns only from this
// helper: the failure is recorded, but the calling test goes on.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}
} // namespace

// Qt Test runs each private slot as a test. initTestCase runs once, init runs before every test,
// and each *_data slot feeds its rows to the slot of the same name.
class TestConnection : public QObject
{
    Q_OBJECT
private:
    // One temporary folder shared by all tests. It holds KORVAN.INI, the user's odbc.ini and the
    // odbcsys folder, so nothing outside it is read or written.
    QTemporaryDir dir;
    // Only the type and the INI path are set. The expected strings show the defaults the tests
    // rely on: database, user and data source name all come out as KORVAN when left unset.
    Config config(DatabaseType type)
    {
        Config c;
        c.databaseType = type;
        c.iniFilePath = dir.filePath(QStringLiteral("KORVAN.INI"));
        return c;
    }

private slots:
    // The ODBC configuration of the test: a user's file and the system's folder of its own.
    void initTestCase()
    {
        // Every path below lives in this folder, so the whole test case stops here if it could not
        // be created.
        QVERIFY(dir.isValid());
        QDir().mkpath(dir.filePath(QStringLiteral("odbcsys")));
        // unixODBC reads the user's data sources from ODBCINI and the system's from the folder in
        // ODBCSYSINI. Both point into the temporary folder, so the machine's own ODBC setup plays
        // no part.
        qputenv("ODBCINI", QFile::encodeName(dir.filePath(QStringLiteral("odbc.ini"))));
        qputenv("ODBCSYSINI", QFile::encodeName(dir.filePath(QStringLiteral("odbcsys"))));
        // Without ODBCINSTINI, odbcinst.ini is taken from the ODBCSYSINI folder, which is the file
        // written next.
        qunsetenv("ODBCINSTINI");
        // Registers two driver names with their libraries. The MariaDB name is the one the MySQL
        // tests expect as the default ODBC driver; FreeTDS backs the data source that the native
        // client must not replace.
        writeFile(dir.filePath(QStringLiteral("odbcsys/odbcinst.ini")),
                  "[MariaDB Unicode]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so\n"
                  "[FreeTDS]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\n");
    }

    // Runs before every test function, so no test inherits the state of the one before.
    void init()
    {
        // The MySQL variant is process-wide state that a successful driver connection sets to 1.
        // Without this reset, mysqlDataSourceWorks would see the 1 left by an earlier test.
        ResetMySqlVariant();
        // Several tests assert that a run did not create the INI file, which only holds if it is
        // absent at the start.
        QFile::remove(dir.filePath(QStringLiteral("KORVAN.INI")));
        QFile::remove(dir.filePath(QStringLiteral("odbc.ini")));
        // Only dataSourceRead writes the system odbc.ini. Removing it keeps its sections out of
        // the other tests.
        QFile::remove(dir.filePath(QStringLiteral("odbcsys/odbc.ini")));
    }

    // Rows for MssqlAdoString. The type column is an int because the enum is cast back in the
    // test.
    void adoStrings_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("useSqlUser");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("warnings");
        const int ms = int(DatabaseType::MSSQL);
        // Without a SQL user the string switches to Integrated Security=SSPI and keeps a literal
        // User ID="". The database name is present and the server empty, so only the server
        // warning is expected.
        QTest::newRow("mssql defaults")
            << ms << false << "KORVAN"
            << ""
            << "KORVAN"
            << ""
            << "Provider=SQLOLEDB.1;Persist Security Info=True;Integrated Security=SSPI;"
               "User ID=\"\";database=KORVAN;"
            << QStringList{serverWarning(dir.filePath("KORVAN.INI"))};
        // With a SQL user, User ID and Password replace integrated security, and a server with a
        // backslash instance name is copied as is.
        QTest::newRow("mssql sql user")
            << ms << true << "sa"
            << "geheim"
            << "ERP"
            << "srv\\SQL"
            << "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Password=geheim;"
               "database=ERP;Server=srv\\SQL;"
            << QStringList{};
        // An empty user drops both User ID and Password, even though a password "x" is set.
        QTest::newRow("mssql sql user empty")
            << ms << true << ""
            << "x"
            << "ERP"
            << "srv"
            << "Provider=SQLOLEDB.1;Persist Security Info=True;database=ERP;Server=srv;" << QStringList{};
        // With both names empty, neither database= nor Server= appears, and both warnings are
        // expected, name first.
        QTest::newRow("mssql nothing")
            << ms << false << ""
            << ""
            << ""
            << ""
            << "Provider=SQLOLEDB.1;Persist Security Info=True;Integrated Security=SSPI;"
               "User ID=\"\";"
            << QStringList{nameWarning(dir.filePath("KORVAN.INI")),
                           serverWarning(dir.filePath("KORVAN.INI"))};
        QTest::newRow("mssql semicolon")
            << ms << true << "sa"
            << "a;b"
            << "ERP"
            << "srv"
            << "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Password=a;b;"
               "database=ERP;Server=srv;"
            << QStringList{};
    }
    // Checks the string and the warnings directly, then again through ConnectDatabase, where the
    // same warnings must come as messages ahead of the question.
    void adoStrings()
    {
        QFETCH(int, type);
        QFETCH(bool, useSqlUser);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, database);
        QFETCH(QString, server);
        QFETCH(QString, expected);
        QFETCH(QStringList, warnings);
        Config c = config(DatabaseType(type));
        c.useSqlUser = useSqlUser;
        c.databaseUser = user;
        c.databasePassword = password;
        c.databaseName = database;
        c.databaseServerName = server;
        // Collects the warnings that MssqlAdoString reports instead of showing them.
        QStringList shown;
        QCOMPARE(MssqlAdoString(c, &shown), expected);
        QCOMPARE(shown, warnings);

        // The same through ConnectDatabase: warnings in order, then the failure question.
        ScriptedMessages messages;
        // The single scripted answer is for the final question. Answering No must leave openedUrls
        // empty.
        messages.answers << Messages::Answer::No;
        FakeOpener fake;
        // results is empty, so the single attempt fails and the question follows.
        QVERIFY(!ConnectDatabase(c, QStringLiteral("t"), fake.opener()));
        QCOMPARE(fake.seen.size(), 1);
        QCOMPARE(fake.seen[0].adoString, expected);
        // The MSSQL attempt goes through Qt's ODBC client while still carrying the ADO string.
        QCOMPARE(fake.seen[0].qtDriver, QStringLiteral("QODBC"));
        // One message per warning, plus the closing question.
        QCOMPARE(messages.shown.size(), warnings.size() + 1);
        for (int i = 0; i < warnings.size(); ++i) {
            QCOMPARE(messages.shown[i].text, warnings[i]);
            QCOMPARE(messages.shown[i].kind, Messages::Kind::Warning);
            QCOMPARE(messages.shown[i].buttons, Messages::Buttons::Ok);
        }
        QVERIFY(messages.shown.last().text.startsWith(kAdoQuestionStart));
        QCOMPARE(messages.shown.last().buttons, Messages::Buttons::YesNo);
        // Only a Yes opens a document; compare mssqlFailureOpensNotes.
        QVERIFY(messages.openedUrls.isEmpty());
    }

    // Each row gives four strings: ADO through the data source, ADO through the old driver, ODBC
    // through the data source, and ODBC through the MariaDB Unicode driver.
    void mysqlStrings_data()
    {
        QTest::addColumn<bool>("useSqlUser");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("dsnAdo");
        QTest::addColumn<QString>("driverAdo");
        QTest::addColumn<QString>("dsnOdbc");
        QTest::addColumn<QString>("driverOdbc");
        // The same values feed all four forms. The ADO forms use User/Password or USER/PASSWORD;
        // the ODBC forms use UID/PWD and add CHARSET=utf8mb4.
        QTest::newRow("sql user")
            << true << "KORVAN"
            << "erp"
            << "pw"
            << "korvan"
            << "db1"
            << "Provider=MSDASQL;DSN=KORVAN;User=erp;Password=pw;"
            << "DRIVER={MySQL ODBC 3.51 Driver};SERVER=db1;DATABASE=korvan;USER=erp;PASSWORD=pw;"
               "OPTION=3;"
            << ";DSN=KORVAN;UID=erp;PWD=pw"
            << "DRIVER={MariaDB Unicode};SERVER=db1;DATABASE=korvan;UID=erp;PWD=pw;OPTION=3;"
               "CHARSET=utf8mb4";
        // Without a SQL user, both data source forms drop user and password, yet both driver forms
        // still carry them. The empty server drops SERVER=.
        QTest::newRow("no sql user: dsn without user")
            << false << "KORVAN"
            << "erp"
            << "pw"
            << "korvan"
            << ""
            << "Provider=MSDASQL;DSN=KORVAN;"
            << "DRIVER={MySQL ODBC 3.51 Driver};DATABASE=korvan;USER=erp;"
               "PASSWORD=pw;OPTION=3;"
            << ";DSN=KORVAN"
            << "DRIVER={MariaDB Unicode};DATABASE=korvan;UID=erp;PWD=pw;"
               "OPTION=3;CHARSET=utf8mb4";
        // An empty alias leaves bare "Provider=MSDASQL;" and ";DSN=". Only the ODBC driver form
        // splits "h:3307" into SERVER=h;PORT=3307; the ADO form keeps it whole.
        QTest::newRow("no alias, no user")
            << true << ""
            << ""
            << ""
            << ""
            << "h:3307"
            << "Provider=MSDASQL;"
            << "DRIVER={MySQL ODBC 3.51 Driver};SERVER=h:3307;OPTION=3;"
            << ";DSN="
            << "DRIVER={MariaDB Unicode};SERVER=h;PORT=3307;OPTION=3;CHARSET=utf8mb4";
        // Only the ODBC forms wrap a value containing ";" in braces, e.g. PWD={ge;heim}. The host
        // and port are split as in the row above.
        QTest::newRow("semicolon password quoted")
            << true << "K"
            << "u"
            << "ge;heim"
            << "d"
            << "127.0.0.1:33061"
            << "Provider=MSDASQL;DSN=K;User=u;Password=ge;heim;"
            << "DRIVER={MySQL ODBC 3.51 Driver};SERVER=127.0.0.1:33061;"
               "DATABASE=d;USER=u;PASSWORD=ge;heim;OPTION=3;"
            << ";DSN=K;UID=u;PWD={ge;heim}"
            << "DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=33061;DATABASE=d;"
               "UID=u;PWD={ge;heim};OPTION=3;CHARSET=utf8mb4";
        // A leading blank, "=" or "{" also makes the ODBC forms wrap the value in braces. A "{"
        // inside braces is allowed, unlike "}".
        QTest::newRow("blanks and braces quoted")
            << true << "My DSN"
            << "u"
            << " x=1 {"
            << "d"
            << ""
            << "Provider=MSDASQL;DSN=My DSN;User=u;Password= x=1 {;"
            << "DRIVER={MySQL ODBC 3.51 Driver};DATABASE=d;USER=u;"
               "PASSWORD= x=1 {;OPTION=3;"
            << ";DSN=My DSN;UID=u;PWD={ x=1 {}"
            << "DRIVER={MariaDB Unicode};DATABASE=d;UID=u;PWD={ x=1 {};OPTION=3;"
               "CHARSET=utf8mb4";
    }
    void mysqlStrings()
    {
        QFETCH(bool, useSqlUser);
        QFETCH(QString, alias);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, database);
        QFETCH(QString, server);
        QFETCH(QString, dsnAdo);
        QFETCH(QString, driverAdo);
        QFETCH(QString, dsnOdbc);
        QFETCH(QString, driverOdbc);
        Config c = config(DatabaseType::MYSQL);
        c.useSqlUser = useSqlUser;
        c.databaseAlias = alias;
        c.databaseUser = user;
        c.databasePassword = password;
        c.databaseName = database;
        c.databaseServerName = server;
        QCOMPARE(MySqlDsnAdoString(c), dsnAdo);
        QCOMPARE(MySqlDriverAdoString(c), driverAdo);
        // One error string serves both ODBC calls, so the check below proves that neither reported
        // a problem.
        QString error;
        QCOMPARE(MySqlDsnOdbcString(c, &error), dsnOdbc);
        QCOMPARE(MySqlDriverOdbcString(c, QStringLiteral("MariaDB Unicode"), &error), driverOdbc);
        QVERIFY(error.isEmpty());
    }

    // A "}" cannot be passed to ODBC: the connection is refused with a clear message, never
    // attempted with a cut password.
    void closingBraceRefused()
    {
        // Only the password is set. closingBraceRefused checks that a "}" stops the connection
        // before any attempt.
        Config c = config(DatabaseType::MYSQL);
        c.useSqlUser = true;
        c.databasePassword = QStringLiteral("a}b");
        QString error;
        // The refusal is an empty string plus an error naming the password field
        // (Datenbank-Kennwort).
        QVERIFY(MySqlDsnOdbcString(c, &error).isEmpty());
        QVERIFY(error.contains(QStringLiteral("Datenbank-Kennwort")));
        ScriptedMessages messages;
        FakeOpener fake;
        // The opener is never called: the refusal happens while the strings are built.
        QVERIFY(!ConnectDatabase(c, QStringLiteral("t"), fake.opener()));
        QVERIFY(fake.seen.isEmpty());
        // The refusal is followed by a second message. For MySQL only the first one is checked.
        QCOMPARE(messages.shown.size(), 2);
        QVERIFY(messages.shown[0].text.startsWith(QStringLiteral(
            "Beim Verbinden mit dem Datenbank-Server ist ein Fehler aufgetreten.\r\n\r\nDer Wert für das "
            "Datenbank-Kennwort enthält das Zeichen \"}\"")));

        // MSSQL refuses a "}" the same way, and then asks the usual failure question.
        Config m = config(DatabaseType::MSSQL);
        m.useSqlUser = true;
        m.databaseServerName = QStringLiteral("srv");
        m.databasePassword = QStringLiteral("}");
        // Clearing the messages lets the same recorder count the MSSQL run on its own. fake.seen
        // is still empty, so it can be checked again.
        messages.clear();
        QVERIFY(!ConnectDatabase(m, QStringLiteral("t"), fake.opener()));
        QVERIFY(fake.seen.isEmpty());
        QCOMPARE(messages.shown.size(), 2);
        QVERIFY(messages.shown[0].text.contains(QStringLiteral("Datenbank-Kennwort")));
        QVERIFY(messages.shown[1].text.startsWith(kAdoQuestionStart));
    }

    void mssqlOdbc()
    {
        // A comma-separated port, "sql1,1434", becomes SERVER=sql1;PORT=1434. Without a SQL user
        // the string uses Trusted_Connection=Yes. DATABASE shows the KORVAN default.
        Config c = config(DatabaseType::MSSQL);
        c.databaseServerName = QStringLiteral("sql1,1434");
        QString error;
        QCOMPARE(
            MssqlOdbcString(c, QStringLiteral("FreeTDS"), &error),
            QStringLiteral("DRIVER={FreeTDS};Trusted_Connection=Yes;DATABASE=KORVAN;SERVER=sql1;PORT=1434;"
                           "TDS_Version=7.4;ClientCharset=UTF-8"));
        // With a SQL user the default user appears as UID=KORVAN and the password in braces. A
        // backslash instance name stays whole with no PORT.
        c.useSqlUser = true;
        c.databasePassword = QStringLiteral("p;w");
        c.databaseServerName = QStringLiteral("sql1\\ERP");
        QCOMPARE(MssqlOdbcString(c, QStringLiteral("FreeTDS"), &error),
                 QStringLiteral("DRIVER={FreeTDS};UID=KORVAN;PWD={p;w};DATABASE=KORVAN;SERVER=sql1\\ERP;"
                                "TDS_Version=7.4;ClientCharset=UTF-8"));
        // Another driver named in KORVAN.INI.
        IniFile(c.iniFilePath)
            .writeString(QStringLiteral("Options"), QStringLiteral("OdbcDriver"),
                         QStringLiteral("ODBC Driver 18 for SQL Server"));
        ScriptedMessages messages;
        FakeOpener fake;
        // One success, so ConnectDatabase must succeed on its first attempt.
        fake.results << true;
        QVERIFY(ConnectDatabase(c, QStringLiteral("t"), fake.opener()));
        // databaseName carries the ODBC connection string, here built with the driver named by the
        // INI's OdbcDriver key instead of FreeTDS.
        QVERIFY(
            fake.seen[0].databaseName.startsWith(QStringLiteral("DRIVER={ODBC Driver 18 for SQL Server};")));
        // Both ODBC timeouts are set to 30 and passed as connect options.
        QCOMPARE(fake.seen[0].connectOptions,
                 QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=30;SQL_ATTR_CONNECTION_TIMEOUT=30"));
        // A successful connection shows nothing.
        QVERIFY(messages.shown.isEmpty());
    }

    void mssqlFailureOpensNotes()
    {
        Config c = config(DatabaseType::MSSQL);
        c.databaseServerName = QStringLiteral("srv");
        ScriptedMessages messages;
        // Yes to the question must open exactly one document, a PDF.
        messages.answers << Messages::Answer::Yes;
        FakeOpener fake;
        QVERIFY(!ConnectDatabase(c, QStringLiteral("t"), fake.opener()));
        // Server given and database name defaulted, so there is no warning, only the question.
        QCOMPARE(messages.shown.size(), 1);
        // The error text of the failure itself is not shown for MSSQL.
        QVERIFY(!messages.shown[0].text.contains(fake.errorText));
        QCOMPARE(messages.shown[0].kind, Messages::Kind::Warning);
        QCOMPARE(messages.openedUrls.size(), 1);
        QVERIFY(messages.openedUrls[0].toString().endsWith(QStringLiteral(".pdf")));
    }

    // With the default alias KORVAN and one success, the first attempt, through the data source,
    // is enough.
    void mysqlDataSourceWorks()
    {
        Config c = config(DatabaseType::MYSQL);
        ScriptedMessages messages;
        FakeOpener fake;
        fake.results << true;
        QVERIFY(ConnectDatabase(c, QStringLiteral("t"), fake.opener()));
        QCOMPARE(fake.seen.size(), 1);
        QCOMPARE(fake.seen[0].adoString, QStringLiteral("Provider=MSDASQL;DSN=KORVAN;"));
        // Variant 0 stands for the data source connection. It is not written to the INI, which is
        // why the file must not exist afterwards.
        QCOMPARE(MySqlVariant(), 0);
        QVERIFY(messages.shown.isEmpty());
        QVERIFY(!QFile::exists(c.iniFilePath));
    }

    void mysqlDriverFallback()
    {
        Config c = config(DatabaseType::MYSQL);
        c.databaseServerName = QStringLiteral("dbhost");
        // A key written beforehand checks that storing the variant keeps the other keys of
        // [Options].
        IniFile(c.iniFilePath)
            .writeString(QStringLiteral("Options"), QStringLiteral("Database"), QStringLiteral("KORVAN"));
        ScriptedMessages messages;
        FakeOpener fake;
        // The data source attempt fails and the driver attempt succeeds.
        fake.results << false << true;
        QVERIFY(ConnectDatabase(c, QStringLiteral("t"), fake.opener()));
        QCOMPARE(fake.seen.size(), 2);
        // Even without a SQL user, the driver form carries the default user and an empty
        // PASSWORD=.
        QCOMPARE(fake.seen[1].adoString,
                 QStringLiteral("DRIVER={MySQL ODBC 3.51 Driver};SERVER=dbhost;DATABASE=KORVAN;"
                                "USER=KORVAN;PASSWORD=;OPTION=3;"));
        QVERIFY(
            fake.seen[1].databaseName.startsWith(QStringLiteral("DRIVER={MariaDB Unicode};SERVER=dbhost;")));
        // Through the native client, with the driver connection's values.
        QCOMPARE(fake.seen[1].qtDriver, QStringLiteral("QMYSQL"));
        // The native client gets host, database and user taken apart from the driver connection's
        // values.
        QCOMPARE(fake.seen[1].mysql.host, QStringLiteral("dbhost"));
        QCOMPARE(fake.seen[1].mysql.database, QStringLiteral("KORVAN"));
        QCOMPARE(fake.seen[1].mysql.user, QStringLiteral("KORVAN"));
        QVERIFY(messages.shown.isEmpty());
        // A successful fallback plays no sound; mysqlBothFail expects one Question sound.
        QVERIFY(messages.sounds.isEmpty());
        QCOMPARE(MySqlVariant(), 1);
        const IniFile ini(c.iniFilePath);
        // The default -1 makes a missing key fail the check instead of passing as 0.
        QCOMPARE(ini.readInteger(QStringLiteral("Options"), QStringLiteral("MySQLConncetionVariante"), -1),
                 1);
        QCOMPARE(ini.readString(QStringLiteral("Options"), QStringLiteral("Database")),
                 QStringLiteral("KORVAN"));
    }

    // With no results every attempt fails. Code 2003 counts as final (see nativeFailureFinal), so
    // only two attempts are made.
    void mysqlBothFail()
    {
        Config c = config(DatabaseType::MYSQL);
        ScriptedMessages messages;
        messages.answers << Messages::Answer::No;
        FakeOpener fake;
        fake.errorText = QStringLiteral("Can't connect to server on 'x'");
        fake.errorCode = QStringLiteral("2003");
        QVERIFY(!ConnectDatabase(c, QStringLiteral("t"), fake.opener()));
        QCOMPARE(fake.seen.size(), 2);
        QCOMPARE(messages.sounds, QList<Messages::Sound>{Messages::Sound::Question});
        QCOMPARE(messages.shown.size(), 2);
        // Unlike MSSQL, MySQL shows the driver's own error text after a fixed header, with an OK
        // button, before the question.
        QCOMPARE(messages.shown[0].text,
                 QStringLiteral("Beim Verbinden mit dem Datenbank-Server ist ein Fehler aufgetreten.\r\n\r\n"
                                "Can't connect to server on 'x'"));
        QCOMPARE(messages.shown[0].buttons, Messages::Buttons::Ok);
        QVERIFY(messages.shown[1].text.startsWith(kAdoQuestionStart));
        QVERIFY(messages.openedUrls.isEmpty());
        // A failed connection writes no variant, so the INI is not created.
        QVERIFY(!QFile::exists(c.iniFilePath));
    }

    // What each attempt stands for in messages: the data source or the driver and server (the
    // MariaDB/MySQL client where it stands in for the ODBC driver), as the driver reads them from the
    // connection text (without blanks at the ends, a value with ";"
    // whole), never the password.
    void attemptDescriptions_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("expected");
        // The alias loses its outer blanks but keeps its ";". The blanks around the host are
        // dropped before ":3307". After duplicates are removed, three descriptions remain: data
        // source, native client, ODBC driver.
        QTest::newRow("mysql") << int(DatabaseType::MYSQL) << QStringLiteral(" KV;Daten ")
                               << QStringLiteral(" db.firma.de :3307")
                               << QStringList{"Verbindung über die ODBC-Datenquelle \"KV;Daten\"",
                                              "Verbindung über den MariaDB/MySQL-Client zum Server "
                                              "\"db.firma.de:3307\"",
                                              "Verbindung über den ODBC-Treiber \"MariaDB Unicode\" zum "
                                              "Server \"db.firma.de:3307\""};
        // A server with ";" and no port is named whole in every description.
        QTest::newRow("mysql, server without a port")
            << int(DatabaseType::MYSQL) << QStringLiteral("KORVAN") << QStringLiteral("db;1")
            << QStringList{"Verbindung über die ODBC-Datenquelle \"KORVAN\"",
                           "Verbindung über den MariaDB/MySQL-Client zum Server \"db;1\"",
                           "Verbindung über den ODBC-Treiber \"MariaDB Unicode\" zum Server \"db;1\""};
        // The MSSQL comma port is shown as ":1433". There is a single description, for the FreeTDS
        // driver.
        QTest::newRow("mssql") << int(DatabaseType::MSSQL) << QString() << QStringLiteral("sql01,1433")
                               << QStringList{"Verbindung über den ODBC-Treiber \"FreeTDS\" zum Server "
                                              "\"sql01:1433\""};
        // Without a server, the description ends after the driver name.
        QTest::newRow("mssql without a server")
            << int(DatabaseType::MSSQL) << QString() << QString()
            << QStringList{"Verbindung über den ODBC-Treiber \"FreeTDS\""};
    }
    void attemptDescriptions()
    {
        QFETCH(int, type);
        QFETCH(QString, alias);
        QFETCH(QString, server);
        QFETCH(QStringList, expected);
        Config c = config(DatabaseType(type));
        c.databaseAlias = alias;
        c.databaseServerName = server;
        c.databaseName = QStringLiteral("korvan");
        c.useSqlUser = true;
        c.databaseUser = QStringLiteral("korvan");
        // The password contains ";" and "{" and must not appear in any description, quoted or not.
        c.databasePassword = QStringLiteral("geheim;{x");
        ScriptedMessages messages;
        messages.answers << Messages::Answer::No;
        FakeOpener fake;
        QVERIFY(!ConnectDatabase(c, QStringLiteral("t"), fake.opener()));
        QVERIFY(!fake.seen.isEmpty());
        QStringList descriptions;
        for (const DbConnectSettings& s : std::as_const(fake.seen)) {
            QVERIFY2(!s.description.contains(QStringLiteral("geheim")), qPrintable(s.description));
            descriptions << s.description;
        }
        // Several attempts share a description, e.g. the same data source through QMYSQL and
        // QODBC. removeDuplicates keeps the first of each, in order.
        descriptions.removeDuplicates();
        QCOMPARE(descriptions, expected);
    }

    // Which client each attempt uses, and when a failed native attempt is tried again through
    // ODBC: not after the server's answer or an unreachable server, but after a failure of the
    // client itself.
    void mysqlWays_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<bool>("odbcDriverKey");
        QTest::addColumn<QList<bool>>("results");
        QTest::addColumn<QString>("failureCode");
        QTest::addColumn<QStringList>("attempts");
        QTest::addColumn<int>("variant");
        // An empty list makes every attempt fail.
        const QList<bool> none;
        const QList<bool> secondWorks{false, true};
        // KORVAN is defined with the MariaDB driver, so the native client takes the data source
        // first and succeeds; the variant stays 0.
        QTest::newRow("data source natively")
            << "KORVAN" << false << QList<bool>{true} << "" << QStringList{"QMYSQL dsn"} << 0;
        // 1045 is final, so the data source is not retried through ODBC. The driver connection
        // follows natively, and its success sets variant 1.
        QTest::newRow("login refused: on to the driver connection")
            << "KORVAN" << false << secondWorks << "1045" << QStringList{"QMYSQL dsn", "QMYSQL driver"} << 1;
        // 2059 is not final, so the same data source is retried through QODBC. That success leaves
        // variant 0.
        QTest::newRow("client failure: the data source through ODBC")
            << "KORVAN" << false << secondWorks << "2059" << QStringList{"QMYSQL dsn", "QODBC dsn"} << 0;
        // NIRGENDS is in no odbc.ini, so there is no native data source attempt: QODBC tries it,
        // then the native client takes the driver connection.
        QTest::newRow("data source not defined")
            << "NIRGENDS" << false << secondWorks << "" << QStringList{"QODBC dsn", "QMYSQL driver"} << 1;
        // An empty alias skips the data source entirely; the first success is the native driver
        // connection, variant 1.
        QTest::newRow("no data source name: no attempt")
            << "" << false << QList<bool>{true} << "" << QStringList{"QMYSQL driver"} << 1;
        // TDS uses FreeTDS, so only ODBC tries it.
        QTest::newRow("data source of another driver")
            << "TDS" << false << QList<bool>{true} << "" << QStringList{"QODBC dsn"} << 0;
        // MITINIT sets INITSTMT, so only ODBC tries it.
        QTest::newRow("data source with a setting only ODBC carries out")
            << "MITINIT" << false << QList<bool>{true} << "" << QStringList{"QODBC dsn"} << 0;
        // With OdbcDriver set, the driver connection goes through QODBC, not the native client.
        QTest::newRow("OdbcDriver names the driver")
            << "NIRGENDS" << true << secondWorks << "" << QStringList{"QODBC dsn", "QODBC driver"} << 1;
        // A final code ends each native attempt without an ODBC retry: two attempts, both failing.
        QTest::newRow("server unreachable")
            << "KORVAN" << false << none << "2003" << QStringList{"QMYSQL dsn", "QMYSQL driver"} << 1;
        // An empty code is not final, so each native failure is retried through ODBC: four
        // attempts.
        QTest::newRow("nothing works, no code")
            << "KORVAN" << false << none << ""
            << QStringList{"QMYSQL dsn", "QODBC dsn", "QMYSQL driver", "QODBC driver"} << 1;
    }
    void mysqlWays()
    {
        QFETCH(QString, alias);
        QFETCH(bool, odbcDriverKey);
        QFETCH(QList<bool>, results);
        QFETCH(QString, failureCode);
        QFETCH(QStringList, attempts);
        QFETCH(int, variant);
        // KORVAN gives host dbhost, port 3307 and database erp. TDS uses FreeTDS. MITINIT adds
        // INITSTMT.
        writeFile(dir.filePath(QStringLiteral("odbc.ini")),
                  "[KORVAN]\nDriver=MariaDB Unicode\nSERVER=dbhost\nPORT=3307\nDATABASE=erp\n"
                  "[TDS]\nDriver=FreeTDS\nSERVER=dbhost\n"
                  "[MITINIT]\nDriver=MariaDB Unicode\nSERVER=dbhost\nINITSTMT=SET NAMES utf8mb4\n");
        Config c = config(DatabaseType::MYSQL);
        c.databaseAlias = alias;
        c.useSqlUser = true;
        c.databaseUser = QStringLiteral("erp");
        // The blank, ";", "=" and "{" force braces in the ODBC strings, and the native client must
        // get the same text unquoted.
        c.databasePassword = QStringLiteral("ge; h=eim {1");
        // Split into host srv and port 3308 for the driver connection.
        c.databaseServerName = QStringLiteral("srv:3308");
        if (odbcDriverKey)
            IniFile(c.iniFilePath)
                .writeString(QStringLiteral("Options"), QStringLiteral("OdbcDriver"),
                             QStringLiteral("MySQL ODBC 8.0 Unicode Driver"));
        ScriptedMessages messages;
        messages.answers << Messages::Answer::No;
        FakeOpener fake;
        fake.results = results;
        fake.errorCode = failureCode;
        // ConnectDatabase succeeds exactly when one of the scripted results is true; every row
        // with a true reaches it.
        QCOMPARE(ConnectDatabase(c, QStringLiteral("t"), fake.opener()), results.contains(true));
        QCOMPARE(fake.attempts(), attempts);
        QCOMPARE(MySqlVariant(), variant);
        for (const DbConnectSettings& s : std::as_const(fake.seen)) {
            // Data source attempts are recognised by their Provider=MSDASQL ADO string, as in
            // attempts().
            const bool dsn = s.adoString.startsWith(QStringLiteral("Provider=MSDASQL"));
            // Every attempt stands for its ODBC connection string, which messages name.
            QCOMPARE(s.databaseName,
                     dsn ? QStringLiteral(";DSN=") + alias + QStringLiteral(";UID=erp;PWD={ge; h=eim {1}")
                         : QStringLiteral("DRIVER={") +
                               (odbcDriverKey ? QStringLiteral("MySQL ODBC 8.0 Unicode Driver")
                                              : QStringLiteral("MariaDB Unicode")) +
                               QStringLiteral("};SERVER=srv;PORT=3308;DATABASE=KORVAN;UID=erp;"
                                              "PWD={ge; h=eim {1};OPTION=3;CHARSET=utf8mb4"));
            // Only QMYSQL attempts fill the mysql fields.
            if (s.qtDriver != u"QMYSQL")
                continue;
            // The configured user and password replace the data source's, unquoted.
            QCOMPARE(s.mysql.user, QStringLiteral("erp"));
            QCOMPARE(s.mysql.password, QStringLiteral("ge; h=eim {1"));
            // Data source attempts take host, port and database from odbc.ini (dbhost, 3307, erp).
            // Driver attempts take them from the configuration (srv, 3308, KORVAN).
            QCOMPARE(s.mysql.host, dsn ? QStringLiteral("dbhost") : QStringLiteral("srv"));
            QCOMPARE(s.mysql.port, dsn ? 3307 : 3308);
            QCOMPARE(s.mysql.database, dsn ? QStringLiteral("erp") : QStringLiteral("KORVAN"));
            // The native client gets a 30-second connect timeout, as ODBC gets its login timeout.
            QVERIFY(s.connectOptions.contains(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=30")));
            // The driver connection's OPTION=3 counts matched rows; the data source sets no OPTION.
            QCOMPARE(s.connectOptions.contains(QStringLiteral("CLIENT_FOUND_ROWS")), !dsn);
        }
        // Only a working driver connection after a failed data source is written down.
        QCOMPARE(IniFile(c.iniFilePath)
                     .readInteger(QStringLiteral("Options"), QStringLiteral("MySQLConncetionVariante"), 0),
                 results.contains(true) && variant == 1 ? 1 : 0);
        // After a total failure come the error and the question; after any success, nothing.
        if (!results.contains(true))
            QCOMPARE(messages.shown.size(), 2);
        else
            QVERIFY(messages.shown.isEmpty());
    }

    // A data source as unixODBC keeps it: the user's file before the system's, the driver by its
    // name in odbcinst.ini or by its library, names without regard to case, comments, blanks
    // around "=", values kept whole.
    void dataSourceRead()
    {
        // The user's file uses a lower-case driver name, blanks around "=", and comments starting
        // with "#" and ";". The password contains ";", blanks and "{".
        writeFile(dir.filePath(QStringLiteral("odbc.ini")),
                  "# user data sources\n[Erp]\n Driver = mariadb unicode \nServer = db.example \n"
                  "Port=3310\nDatabase=KORVAN\nUID=erp\nPWD=ge; h=eim {1\n; a comment\nSOCKET=/run/my.sock\n"
                  "OPTION=3\nCHARSET=latin1\n[Other]\nSERVER=elsewhere\n");
        // The system file also has [ERP], with FreeTDS. The read must take the user's [Erp]
        // instead, which the mariaDb check below confirms.
        writeFile(dir.filePath(QStringLiteral("odbcsys/odbc.ini")),
                  "[ERP]\nDriver=FreeTDS\n[SYS]\nDriver=/opt/lib/libmyodbc8w.so\nSERVER=sys\n"
                  "[Bad]\nDriver=MariaDB Unicode\nOPTION=512\n[BadPort]\nDriver=MariaDB Unicode\nPORT=x\n"
                  "[Pipe]\nDriver=MariaDB Unicode\nSOCKET=/run/a;b\n");
        // The name is looked up in both files without regard to case.
        MySqlDataSource ds = ReadMySqlDataSource(QStringLiteral("ERP"));
        QVERIFY(ds.found);
        QVERIFY(ds.mariaDb);
        QCOMPARE(ds.notNative, QString());
        QCOMPARE(ds.client.host, QStringLiteral("db.example"));
        QCOMPARE(ds.client.port, 3310);
        QCOMPARE(ds.client.database, QStringLiteral("KORVAN"));
        QCOMPARE(ds.client.user, QStringLiteral("erp"));
        // The value is kept whole, inner ";" and blanks included, with no braces to strip.
        QCOMPARE(ds.client.password, QStringLiteral("ge; h=eim {1"));
        QCOMPARE(ds.socket, QStringLiteral("/run/my.sock"));
        // OPTION=3 becomes CLIENT_FOUND_ROWS, and CHARSET=latin1 does not stop the native client.
        QCOMPARE(ds.clientFlags, QStringLiteral("CLIENT_FOUND_ROWS"));

        // A driver named by its library path is recognised as well; with no PORT the port is 0.
        ds = ReadMySqlDataSource(QStringLiteral("SYS"));
        QVERIFY(ds.mariaDb);
        QCOMPARE(ds.client.host, QStringLiteral("sys"));
        QCOMPARE(ds.client.port, 0);

        // Data sources the native client does not stand in for.
        for (const char* name : {"Other", "Bad", "BadPort", "Pipe", "NIRGENDS"}) {
            // Other names no driver, Bad sets OPTION=512, BadPort a non-numeric PORT, Pipe a
            // SOCKET containing ";", and NIRGENDS is in neither file. Each must give a non-empty
            // reason in notNative.
            ds = ReadMySqlDataSource(QString::fromLatin1(name));
            QVERIFY2(!ds.notNative.isEmpty(), name);
        }
        QVERIFY(!ReadMySqlDataSource(QStringLiteral("NIRGENDS")).found);
        QVERIFY(!ReadMySqlDataSource(QStringLiteral("Other")).mariaDb);
        QVERIFY(ReadMySqlDataSource(QStringLiteral("Bad")).notNative.contains(QStringLiteral("OPTION=512")));

        // The data source's own user when the configuration gives none.
        Config c = config(DatabaseType::MYSQL);
        // "erp" matches the section [Erp] through the case-insensitive lookup.
        c.databaseAlias = QStringLiteral("erp");
        // Without a SQL user, user and password come from the data source.
        c.useSqlUser = false;
        DbConnectSettings s;
        QString why;
        // 0 is the same value MySqlVariant reports after a data source connection.
        QVERIFY2(MySqlNativeSettings(c, 0, &s, &why), qPrintable(why));
        QCOMPARE(s.mysql.user, QStringLiteral("erp"));
        QCOMPARE(s.mysql.password, QStringLiteral("ge; h=eim {1"));
        // The options are ";"-separated: the timeout, then CLIENT_FOUND_ROWS from OPTION=3, then
        // UNIX_SOCKET from SOCKET.
        QCOMPARE(s.connectOptions, QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=30;CLIENT_FOUND_ROWS;"
                                                  "UNIX_SOCKET=/run/my.sock"));
    }

    void nativeFailureFinal_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("final");
        // The codes are strings as NoteOpenErrorCode receives them. Final codes end the native
        // attempt; the others are retried through ODBC.
        QTest::newRow("access denied") << "1045" << true;
        QTest::newRow("unknown database") << "1049" << true;
        QTest::newRow("no socket") << "2002" << true;
        QTest::newRow("refused") << "2003" << true;
        QTest::newRow("unknown host") << "2005" << true;
        QTest::newRow("auth plugin") << "2059" << false;
        QTest::newRow("TLS") << "2026" << false;
        QTest::newRow("lost during handshake") << "2013" << false;
        // An empty code counts as a failure of the client itself, so ODBC gets another try.
        QTest::newRow("no code (driver missing)") << "" << false;
    }
    void nativeFailureFinal()
    {
        QFETCH(QString, code);
        QFETCH(bool, final);
        QCOMPARE(MySqlNativeFailureFinal(code), final);
    }

    void oracleAndInterbaseNotConnected()
    {
        // These types fail at once, with no attempt and no message.
        for (DatabaseType t : {DatabaseType::ORACLE, DatabaseType::Interbase}) {
            ScriptedMessages messages;
            FakeOpener fake;
            QVERIFY(!ConnectDatabase(config(t), QStringLiteral("t"), fake.opener()));
            QVERIFY(fake.seen.isEmpty());
            QVERIFY(messages.shown.isEmpty());
        }
    }

    void adoFailureQuestionText()
    {
        Config c = config(DatabaseType::MSSQL);
        c.databaseServerName = QStringLiteral("s");
        ScriptedMessages messages;
        FakeOpener fake;
        // The return value is ignored: only the full question text is checked.
        ConnectDatabase(c, QStringLiteral("t"), fake.opener());
        QCOMPARE(
            messages.shown.last().text,
            QStringLiteral(
                "PROBLEM: Die Verbindung mit ADO ist fehlgeschlagen!\r\n\r\n\r\nMit der Version 9 "
                "beginnt für KORVAN ein neues Zeitalter:\r\nSchrittweise wird der Zugriff auf sämtliche "
                "Tabellen im Korvan auf ADO (ActiveX Data Objects) umgestellt.\r\n\r\nDer "
                "Datenbankzugriff mit ADO weist gegenüber dem Vorgänger  wesentliche Verbesserungen in "
                "der Ausführungsgeschwindigkeit auf.\r\n\r\nSie müssen entsprechende Änderungen in Ihren "
                "Korvan-Einstellungen durchführen.\r\n\r\nWollen Sie weitere Einzelheiten dazu "
                "erfahren?\r\n\r\n"));
    }

    // SQLite: a real connection to a file named relative to the INI file's folder.
    void sqliteRelativeToIni()
    {
        const QString sub = dir.filePath(QStringLiteral("demo"));
        QDir().mkpath(sub);
        {
            // The inner scope destroys the QSqlDatabase handle before removeDatabase, which Qt
            // expects for a connection no longer in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
            db.setDatabaseName(sub + QStringLiteral("/kv.db"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            // The file gets the real schema, so the connection below opens a populated database.
            for (const QString& s : schemaStatements(DatabaseType::SQLITE))
                QVERIFY(q.exec(s));
            // The stored name is lower case with ü. The query below expects a count of 1, so UPPER
            // on this connection must map ü to Ü, which SQLite's built-in UPPER does not do for
            // non-ASCII letters.
            QVERIFY(q.exec(QStringLiteral("INSERT INTO MART (ARTNR, BEZEICHNUNG) VALUES ('1', 'müller')")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("make"));
        Config c = config(DatabaseType::SQLITE);
        // The INI is placed in sub, so the relative name kv.db resolves against that folder.
        c.iniFilePath = sub + QStringLiteral("/KORVAN.INI");
        c.databaseName = QStringLiteral("kv.db");
        QCOMPARE(SqliteDatabaseFile(c), sub + QStringLiteral("/kv.db"));
        ScriptedMessages messages;
        // Called without an opener, so the connection named "lite" is really opened, as the isOpen
        // check confirms.
        QVERIFY(ConnectDatabase(c, QStringLiteral("lite")));
        {
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("lite"));
            QVERIFY(db.isOpen());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM MART WHERE UPPER(BEZEICHNUNG) = 'MÜLLER'")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 1);
        }
        // Runs after the scope closes, for the same reason as above.
        QSqlDatabase::removeDatabase(QStringLiteral("lite"));
        QVERIFY(messages.shown.isEmpty());

        // A missing file is reported, not created.
        c.databaseName = QStringLiteral("missing.db");
        // QSQLITE would create a missing file on open. ConnectDatabase must refuse first, with a
        // message naming the file.
        QVERIFY(!ConnectDatabase(c, QStringLiteral("lite2")));
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(messages.shown[0].text.contains(QStringLiteral("missing.db")));
        QVERIFY(!QFile::exists(sub + QStringLiteral("/missing.db")));
        QSqlDatabase::removeDatabase(QStringLiteral("lite2"));
    }
};

// QTEST_MAIN supplies main(), and the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestConnection)
#include "tst_connection.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// A broken connection to a real MariaDB server: the test runs a second server of its own (the
// shared one of the other MariaDB tests stays up), stops it, acts, starts it again and acts again,
// as the program connects: through the native client (data source KVTEST) and through ODBC (data
// source KVTEST_ODBC). One message per
// action, none per further keystroke, the restarted server used again, and no write sent twice.
// A statement that must work is checked with QVERIFY_THROWS_NO_EXCEPTION: its abort signal fails
// the test instead of ending the run.
#include "articles/articlepage.h"
#include "contacts/contactpage.h"
#include "db/connectionloss.h"
#include "db/firstscreen.h"
#include "db/queryops.h"
#include "db/rowstream.h"
#include "db/schema.h"
#include "mariadbtest.h"
#include "scan/linkscan.h"
#include "scriptedmessages.h"
#include "session/appcontext.h"
#include "session/connection.h"
#include "testfiles.h"
#include "widgets/gridlayout.h"

#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kOdbc = QStringLiteral("lost-odbc");
const QString kNative = QStringLiteral("lost-native");

// A TCP port on the loopback that nothing listens on right now.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// The test's own MariaDB server: its folder in the build tree (a server that a crashed run left
// behind is stopped by the next run), a free port.
class PrivateServer
{
public:
    bool isValid() const { return !folder().isEmpty() && port_ > 0; }
    QString folder() const
    {
        const QString build = qEnvironmentVariable("KV_BINARY_DIR");
        return build.isEmpty() ? QString() : build + "/mariadb-connectionloss";
    }
    int port() const { return port_; }

    // "start" (initialise once, create the test database), "stop", "resume" (start again, data kept).
    bool run(const char* action)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"),
                {qEnvironmentVariable("KV_SOURCE_DIR") + "/scripts/mariadb-test-server.sh",
                 QString::fromLatin1(action), folder(), QString::number(port_)});
        if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning("mariadb-test-server.sh %s: %s", action, p.readAll().constData());
            return false;
        }
        return true;
    }

private:
    int port_ = freeLoopbackPort();
};

// The main window's context for a page on one connection.
struct PageContext
{
    explicit PageContext(const QString& connection)
        : qry1("qry1", nullptr, connection), qryExec("qryExec", nullptr, connection),
          qryHelp("qryHelp", nullptr, connection), qry2("qry2", nullptr, connection)
    {
        ctx.connectionName = connection;
        ctx.shortName = "ABC";
        ctx.qry1 = &qry1;
        ctx.qryExec = &qryExec;
        ctx.qryHelp = &qryHelp;
        ctx.qry2 = &qry2;
    }
    Query qry1, qryExec, qryHelp, qry2;
    AppContext ctx;
};

} // namespace

class TestConnectionLossMariaDb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanupTestCase();

    void readAndWriteWhileServerStopped();
    void restartedServerUsedAgain();
    void writeLostWhileSentIsNotRepeated();
    void readRunsAgainOnReopenedConnection();
    void reportReadWhileServerStopped();
    void noResultSetOnDeadConnection();
    void typingInContactSearch();
    void typingInArticleSearch();

private:
    QString connection() const;
    // A new user action, as a key press starts one.
    void userAction() { QTest::keyClick(&actionSource_, Qt::Key_Shift); }
    // Statements through a connection of their own (opened for each call: the server restarts).
    bool check(const QString& sql);
    QStringList checkColumn(const QString& sql);
    QStringList linkNames() { return checkColumn("SELECT DATEINAME FROM martbild ORDER BY DATEINAME"); }
    static QStringList insertLink(const QString& name)
    {
        return {"INSERT INTO ~MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME, TEXT)",
                "SELECT '4711', COALESCE(MAX(LFDNR), 0) + 1, '" + name + "', '/srv/', '' FROM ~MARTBILD"};
    }

    PrivateServer server_;
    QLineEdit actionSource_;
};

void TestConnectionLossMariaDb::initTestCase_data()
{
    QTest::addColumn<QString>("connection");
    QTest::newRow("odbc") << kOdbc;
    QTest::newRow("native") << kNative;
}

void TestConnectionLossMariaDb::initTestCase()
{
    KV_REQUIRE_MARIADB_TEST_SERVER();
    QVERIFY(server_.isValid());
    // A server left running by a run that crashed, on another port.
    QVERIFY(server_.run("stop"));
    QVERIFY(server_.run("start"));
    // The data source KVTEST of this process is the one of the test's own server.
    qputenv("ODBCSYSINI", QFile::encodeName(server_.folder() + "/odbc"));
    qputenv("ODBCINI", QFile::encodeName(server_.folder() + "/odbc/odbc.ini"));
    GridLayoutStore::setLayoutFilePath(server_.folder() + "/kvdokman.ini");
    db::setDialect(DatabaseType::MYSQL, QString());

    ScriptedMessages messages;
    Config c;
    c.databaseType = DatabaseType::MYSQL;
    c.iniFilePath = server_.folder() + "/KORVAN.INI";
    c.useSqlUser = true;
    c.databaseAlias = "KVTEST";
    c.databaseServerName = "127.0.0.1:" + QString::number(server_.port());
    c.databaseName = "KVTEST";
    c.databaseUser = "kvtest";
    c.databasePassword = "kvtest";
    for (const QString& name : {kOdbc, kNative}) {
        c.databaseAlias = name == kOdbc ? "KVTEST_ODBC" : "KVTEST";
        ResetMySqlVariant();
        QVERIFY2(ConnectDatabase(c, name), qPrintable(messages.texts().join(" | ")));
        QCOMPARE(MySqlVariant(), 0);
        QCOMPARE(QSqlDatabase::database(name, false).driverName(),
                 QString(name == kOdbc ? "QODBC" : "QMYSQL"));
    }

    for (const QString& s : schemaStatements(DatabaseType::MYSQL))
        QVERIFY2(check(s), qPrintable(s));
}

void TestConnectionLossMariaDb::init()
{
    // A test that failed half-way may have left the server stopped.
    QVERIFY(server_.run("resume"));
    db::setDialect(DatabaseType::MYSQL, QString());
    QVERIFY(check("DELETE FROM martbild"));
    QVERIFY(check("DELETE FROM mart"));
    QVERIFY(check("DELETE FROM adr"));
    QVERIFY(check("INSERT INTO mart (ARTNR, BEZEICHNUNG) VALUES ('4711', 'Schraube'), ('4712', 'Mutter')"));
    QVERIFY(check("INSERT INTO adr (ADRNR, KURZNAME, ORT) VALUES (1, 'MUELLER', 'Berlin'), "
                  "(2, 'MUELLHEIM', 'Baden'), (3, 'SCHULZE', 'Bonn')"));
    userAction();
}

void TestConnectionLossMariaDb::cleanupTestCase()
{
    for (const QString& name : {kOdbc, kNative}) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    if (server_.isValid())
        server_.run("stop");
}

QString TestConnectionLossMariaDb::connection() const
{
    QFETCH_GLOBAL(QString, connection);
    return connection;
}

bool TestConnectionLossMariaDb::check(const QString& sql)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", "check");
        db.setHostName("127.0.0.1");
        db.setPort(server_.port());
        db.setDatabaseName("KVTEST");
        db.setUserName("kvtest");
        db.setPassword("kvtest");
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok)
                qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        } else {
            qWarning("check connection: %s", qPrintable(db.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase("check");
    return ok;
}

QStringList TestConnectionLossMariaDb::checkColumn(const QString& sql)
{
    QStringList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", "check");
        db.setHostName("127.0.0.1");
        db.setPort(server_.port());
        db.setDatabaseName("KVTEST");
        db.setUserName("kvtest");
        db.setPassword("kvtest");
        if (db.open()) {
            QSqlQuery q(db);
            if (!q.exec(sql))
                qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            while (q.next())
                values << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase("check");
    return values;
}

// Stop the server, act (a read and a write in one action, then a write and a read in the next),
// start it again, act again.
void TestConnectionLossMariaDb::readAndWriteWhileServerStopped()
{
    const QString name = connection();
    ScriptedMessages sm;
    Query list("qryMArt", nullptr, name);
    Query q("qryTest", nullptr, name);
    const QStringList readArticles = {"SELECT ARTNR FROM ~MART ORDER BY ARTNR"};
    QVERIFY_THROWS_NO_EXCEPTION(OpenSql(list, readArticles));
    QCOMPARE(ColumnValues(&list, "ARTNR"), (QVariantList{"4711", "4712"}));
    QVERIFY_THROWS_NO_EXCEPTION(ExecSql(q, insertLink("before.pdf")));

    QVERIFY(server_.run("stop"));
    userAction();
    QVERIFY_THROWS_EXCEPTION(ConnectionLostSignal, OpenSql(q, readArticles));
    QCOMPARE(sm.texts(), QStringList{db::ConnectionLostText()});
    QCOMPARE(sm.shown[0].kind, Messages::Kind::Warning);
    QCOMPARE(sm.cursors.last(), Messages::Cursor::Normal);
    // The rest of the action: no further message.
    QVERIFY_THROWS_EXCEPTION(ConnectionLostSignal, ExecSql(q, insertLink("action1.pdf")));
    QVERIFY_THROWS_EXCEPTION(ConnectionLostSignal, OpenQuery(q));
    QCOMPARE(sm.shown.size(), 1);
    QVERIFY(db::ConnectionMarkedLost(name));
    // The list read before keeps its rows while the server is away.
    QVERIFY(list.isOpen());
    QCOMPARE(ColumnValues(&list, "ARTNR"), (QVariantList{"4711", "4712"}));
    // Without the report flag: false, no message.
    QVERIFY(!OpenQuery(q, false));
    QCOMPARE(sm.shown.size(), 1);

    // The next action, still without a server: it tries to reconnect and says once that it could not.
    userAction();
    QVERIFY_THROWS_EXCEPTION(ConnectionLostSignal, ExecSql(q, insertLink("action2.pdf")));
    QVERIFY_THROWS_EXCEPTION(ConnectionLostSignal, OpenSql(q, readArticles));
    QCOMPARE(sm.shown.size(), 2);
    QVERIFY2(sm.shown[1].text.startsWith(db::ReconnectFailedText(QString()).left(60)),
             qPrintable(sm.shown[1].text));
    QVERIFY2(sm.shown[1].text.contains("Can't connect"), qPrintable(sm.shown[1].text));

    // Server back: the next action reconnects and works, without a message.
    QVERIFY(server_.run("resume"));
    userAction();
    sm.clear();
    QVERIFY_THROWS_NO_EXCEPTION(OpenSql(q, readArticles));
    QCOMPARE(ColumnValues(&q, "ARTNR"), (QVariantList{"4711", "4712"}));
    QVERIFY_THROWS_NO_EXCEPTION(ExecSql(q, insertLink("after.pdf")));
    QCOMPARE(q.rowsAffected(), 1);
    QVERIFY2(sm.shown.isEmpty(), qPrintable(sm.texts().join(" | ")));
    QVERIFY(!db::ConnectionMarkedLost(name));
    // The list read before the loss gave up its result with the old connection; it reads again.
    QVERIFY(!list.isOpen());
    QVERIFY_THROWS_NO_EXCEPTION(OpenSql(list, readArticles));
    QCOMPARE(ColumnValues(&list, "ARTNR"), (QVariantList{"4711", "4712"}));
    // No write that failed was sent again.
    QCOMPARE(linkNames(), (QStringList{"after.pdf", "before.pdf"}));
}

// A server restarted between two actions: the next action uses it again without a word, whether
// it begins with a read or with a write, and the write is done once.
void TestConnectionLossMariaDb::restartedServerUsedAgain()
{
    const QString name = connection();
    ScriptedMessages sm;
    Query q("qryTest", nullptr, name);
    QVERIFY_THROWS_NO_EXCEPTION(OpenSql(q, {"SELECT COUNT(*) AS N FROM ~MART"}));

    QVERIFY(server_.run("stop"));
    QVERIFY(server_.run("resume"));
    userAction();
    QVERIFY_THROWS_NO_EXCEPTION(ExecSql(q, insertLink("first.pdf")));
    QCOMPARE(q.rowsAffected(), 1);

    QVERIFY(server_.run("stop"));
    QVERIFY(server_.run("resume"));
    userAction();
    QVERIFY_THROWS_NO_EXCEPTION(OpenSql(q, {"SELECT COUNT(*) AS N FROM ~MARTBILD"}));
    QCOMPARE(q.value("N").toInt(), 1);
    QVERIFY_THROWS_NO_EXCEPTION(ExecSql(q, insertLink("second.pdf")));

    QVERIFY2(sm.shown.isEmpty(), qPrintable(sm.texts().join(" | ")));
    QCOMPARE(linkNames(), (QStringList{"first.pdf", "second.pdf"}));
}

// The connection ends while a write is on its way (here: the server ends it just before): the
// user learns that the outcome is unknown, and the write is not sent again, neither at once nor
// by the next action.
void TestConnectionLossMariaDb::writeLostWhileSentIsNotRepeated()
{
    const QString name = connection();
    ScriptedMessages sm;
    Query q("qryTest", nullptr, name);
    QVERIFY_THROWS_NO_EXCEPTION(OpenSql(q, {"SELECT CONNECTION_ID() AS ID"}));
    const QString id = q.value("ID").toString();
    QVERIFY(!id.isEmpty());
    QVERIFY(check("KILL CONNECTION " + id));

    QVERIFY_THROWS_EXCEPTION(ConnectionLostSignal, ExecSql(q, insertLink("lost.pdf")));
    QCOMPARE(sm.texts(), QStringList{db::WriteOutcomeUnknownText()});
    QVERIFY(db::ConnectionMarkedLost(name));

    userAction();
    QVERIFY_THROWS_NO_EXCEPTION(OpenSql(q, {"SELECT CONNECTION_ID() AS ID"}));
    QVERIFY(q.value("ID").toString() != id);
    QCOMPARE(sm.shown.size(), 1);
    QCOMPARE(linkNames(), QStringList{});
}

// A read that meets a connection ended by the server runs once more on a new connection.
// The report reads its rows through a forward-only cursor: a server gone at its first read gives
// the one message of a lost connection, not a statement's failure with the SQL.
void TestConnectionLossMariaDb::reportReadWhileServerStopped()
{
    const QString name = connection();
    ScriptedMessages sm;
    {
        Query warm("qryWarm", nullptr, name);
        QVERIFY_THROWS_NO_EXCEPTION(OpenSql(warm, {"SELECT ARTNR FROM ~MART"}));
        CloseQuery(warm);
    }
    QVERIFY(server_.run("stop"));
    userAction();
    Query qry1("qry1", nullptr, name);
    Query qryExec("qryExec", nullptr, name);
    InvalidLinkScan scan(qry1, qryExec);
    PageBuffer page;
    QVERIFY_THROWS_EXCEPTION(ConnectionLostSignal, scan.run(page));
    QCOMPARE(sm.texts(), QStringList{db::ConnectionLostText()});
    QVERIFY(db::ConnectionMarkedLost(name));

    // A forward-only read by itself, in the next action: the reconnection fails, and says so once.
    sm.clear();
    userAction();
    Query q("qryTest", nullptr, name);
    q.addLine("SELECT ARTNR FROM ~MART ORDER BY ARTNR");
    QVERIFY_THROWS_EXCEPTION(ConnectionLostSignal, RowStream{q});
    QCOMPARE(sm.shown.size(), 1);
    QVERIFY2(!sm.shown[0].text.contains("keine Datenmenge") && !sm.shown[0].text.contains("SELECT"),
             qPrintable(sm.shown[0].text));
    CloseQuery(q);
    QVERIFY(server_.run("resume"));
}

// A statement that ran without an error but gave no result set, where rows were expected: on a
// live connection "keine Datenmenge"; on a connection that died under it, the lost connection (so
// that the user gets its one message instead of a statement's failure with the SQL).
void TestConnectionLossMariaDb::noResultSetOnDeadConnection()
{
    const QString name = connection();
    ScriptedMessages sm;
    {
        // A statement through the program's way first: a connection lost by a test before is
        // reopened.
        Query warm("qryWarm", nullptr, name);
        QVERIFY_THROWS_NO_EXCEPTION(OpenSql(warm, {"SELECT ARTNR FROM ~MART"}));
        CloseQuery(warm);
    }
    QSqlDatabase db = QSqlDatabase::database(name, false);
    QSqlQuery set(db);
    QVERIFY(set.exec("SET @kv_x = 1"));
    QVERIFY(!set.isSelect());
    const DbError alive = NoDataSetError(set, db);
    QCOMPARE(alive.text(), QString("Die Anweisung liefert keine Datenmenge."));
    QVERIFY(!alive.connectionLost());

    QVERIFY(server_.run("stop"));
    const DbError dead = NoDataSetError(set, db);
    QVERIFY2(dead.connectionLost(), qPrintable(dead.text()));
    QVERIFY(!dead.text().contains("Datenmenge"));
    QVERIFY(server_.run("resume"));
}

void TestConnectionLossMariaDb::readRunsAgainOnReopenedConnection()
{
    const QString name = connection();
    ScriptedMessages sm;
    Query q("qryTest", nullptr, name);
    QVERIFY_THROWS_NO_EXCEPTION(OpenSql(q, {"SELECT CONNECTION_ID() AS ID"}));
    const QString id = q.value("ID").toString();
    QVERIFY(check("KILL CONNECTION " + id));

    CloseQuery(q);
    q.addLine("SELECT ARTNR, CONNECTION_ID() AS ID FROM ~MART ORDER BY ARTNR");
    QVERIFY_THROWS_NO_EXCEPTION(OpenQuery(q));
    QCOMPARE(ColumnValues(&q, "ARTNR"), (QVariantList{"4711", "4712"}));
    QVERIFY(q.value("ID").toString() != id);
    QVERIFY2(sm.shown.isEmpty(), qPrintable(sm.texts().join(" | ")));
    QVERIFY(!db::ConnectionMarkedLost(name));
}

// Typing into the contact search while the server is stopped: one message for the first key, none
// for the keys after it; the list shows nothing. With the server back the next key finds again.
void TestConnectionLossMariaDb::typingInContactSearch()
{
    ScriptedMessages sm;
    PageContext context(connection());
    auto page = std::make_unique<ContactPage>(context.ctx);
    page->resize(1200, 600);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QLineEdit* edit = page->editSearchKontakte;
    edit->setFocus();

    QTest::keyClicks(edit, "MUEL");
    QVERIFY2(sm.shown.isEmpty(), qPrintable(sm.texts().join(" | ")));
    QCOMPARE(ColumnValues(page->qryAdrSearch, "KURZNAME"), (QVariantList{"MUELLER", "MUELLHEIM"}));

    QVERIFY(server_.run("stop"));
    QTest::keyClicks(edit, "LH");
    QCOMPARE(sm.texts(), QStringList{db::ConnectionLostText()});
    QVERIFY(!page->qryAdrSearch->isOpen());
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, "E");
    QCOMPARE(sm.shown.size(), 1);

    QVERIFY(server_.run("resume"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), "MUELL");
    QCOMPARE(ColumnValues(page->qryAdrSearch, "KURZNAME"), (QVariantList{"MUELLER", "MUELLHEIM"}));
    QTest::keyClicks(edit, "E");
    QCOMPARE(ColumnValues(page->qryAdrSearch, "KURZNAME"), QVariantList{"MUELLER"});
    QCOMPARE(sm.shown.size(), 1);
    page.reset();
}

// The same for the article search.
void TestConnectionLossMariaDb::typingInArticleSearch()
{
    ScriptedMessages sm;
    PageContext context(connection());
    auto page = std::make_unique<ArticlePage>(context.ctx);
    page->resize(1600, 600);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    auto* edit = page->findChild<QLineEdit*>("EditSearch");
    auto* articles = page->findChild<Query*>("qryMArt");
    QVERIFY(edit && articles);
    edit->setFocus();

    QTest::keyClicks(edit, "47");
    QVERIFY2(sm.shown.isEmpty(), qPrintable(sm.texts().join(" | ")));
    QCOMPARE(ColumnValues(articles, "ARTNR"), (QVariantList{"4711", "4712"}));

    QVERIFY(server_.run("stop"));
    QTest::keyClicks(edit, "11");
    QCOMPARE(sm.texts(), QStringList{db::ConnectionLostText()});
    QVERIFY(!articles->isOpen());

    QVERIFY(server_.run("resume"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), "471");
    QCOMPARE(ColumnValues(articles, "ARTNR"), (QVariantList{"4711", "4712"}));
    QTest::keyClicks(edit, "2");
    QCOMPARE(ColumnValues(articles, "ARTNR"), QVariantList{"4712"});
    QCOMPARE(sm.shown.size(), 1);
    page.reset();
}

QTEST_MAIN(TestConnectionLossMariaDb)
#include "tst_connectionloss_mariadb.moc"

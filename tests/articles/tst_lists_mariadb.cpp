// SPDX-License-Identifier: GPL-3.0-or-later
// The article and contact lists on large results, on SQLite and on a real MariaDB server (started
// by the test fixture) through the program's ODBC connection and through Qt's native driver: the
// rows a grid scrolls to all arrive, once each, in the statement's order, with their document
// counts; a search finds exactly its rows; other statements run on the connection while a list
// has shown only its first screen; a failure while further rows are read is told.
#include "articles/articlelist.h"
#include "articles/articlepage.h"
#include "contacts/contactsearch.h"
#include "db/collation.h"
#include "db/dialect.h"
#include "db/firstscreen.h"
#include "db/query.h"
#include "db/queryops.h"
#include "db/schema.h"
#include "mariadbtest.h"
#include "scriptedmessages.h"
#include "session/appcontext.h"
#include "session/connection.h"
#include "testdb.h"

#include <QLineEdit>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

// More rows than two screens, so that a list is read in more than one piece.
constexpr int kArticles = 2 * kFirstScreenRows + 77;
constexpr int kContacts = 2 * kFirstScreenRows + 31;

const QString kSqlite = QStringLiteral("lists-sqlite");
const QString kOdbc = QStringLiteral("lists-odbc");
const QString kNative = QStringLiteral("lists-qmysql");

QString artnr(int n)
{
    return QStringLiteral("A%1").arg(n, 4, 10, QLatin1Char('0'));
}
// Few descriptions, so that many articles share one: the order within them must still hold.
QString description(int n)
{
    return QStringLiteral("TEIL %1").arg((n * 7) % 5);
}
int articleLinks(int n)
{
    return n % 4;
}
QString kurzname(int n)
{
    return QStringLiteral("K%1").arg((n * 3) % 4);
}
QString ort(int n)
{
    return n % 3 == 0 ? QStringLiteral("BERLIN") : QStringLiteral("HAMBURG");
}
int contactDocuments(int n)
{
    return n % 3;
}

// The ERP data of the lists, the same on every database.
QStringList fixtureStatements(bool mysql)
{
    auto t = [mysql](const char* name) {
        const QString n = QString::fromLatin1(name);
        return mysql ? n.toLower() : n;
    };
    QStringList s;
    QStringList rows;
    for (int n = 1; n <= kArticles; ++n)
        rows << QStringLiteral("('%1','%2',%3)").arg(artnr(n), description(n)).arg(n % 2 + 1);
    s << QStringLiteral("INSERT INTO %1 (ARTNR, BEZEICHNUNG, ARTIKELART) VALUES ").arg(t("MART")) +
             rows.join(u',');
    rows.clear();
    for (int n = 1; n <= kArticles; ++n)
        for (int l = 1; l <= articleLinks(n); ++l)
            rows << QStringLiteral("('%1',%2,'f%2.pdf','/x/')").arg(artnr(n)).arg(l);
    s << QStringLiteral("INSERT INTO %1 (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ").arg(t("MARTBILD")) +
             rows.join(u',');
    rows.clear();
    for (int n = 1; n <= kContacts; ++n)
        rows << QStringLiteral("(%1,'%2','%3')").arg(n).arg(kurzname(n), ort(n));
    s << QStringLiteral("INSERT INTO %1 (ADRNR, KURZNAME, ORT) VALUES ").arg(t("ADR")) + rows.join(u',');
    rows.clear();
    int id = 0;
    for (int n = 1; n <= kContacts; ++n)
        for (int d = 0; d < contactDocuments(n); ++d)
            rows << QStringLiteral("(%1,%2,'/x/','d.pdf')").arg(++id).arg(n);
    s << QStringLiteral("INSERT INTO %1 (ID, D_BEZUG_ADRNR, D_PFAD, D_DATEINAME) VALUES ")
                 .arg(t("DOKUMENT")) +
             rows.join(u',');
    return s;
}

struct Row
{
    QString key;
    QString sortValue;
    int count = 0;
};

// Every row of an open list query, fetched as a grid scrolling to the end fetches them.
QList<Row> scrollToEnd(Query& q, const QString& keyField, const QString& sortField, const QString& countField)
{
    QSqlQueryModel* m = q.model();
    while (m->canFetchMore())
        m->fetchMore();
    const int key = m->record().indexOf(keyField);
    const int sort = m->record().indexOf(sortField);
    const int count = m->record().indexOf(countField);
    QList<Row> rows;
    for (int r = 0; r < m->rowCount(); ++r)
        rows.append({m->data(m->index(r, key), Qt::EditRole).toString(),
                     m->data(m->index(r, sort), Qt::EditRole).toString(),
                     m->data(m->index(r, count), Qt::EditRole).toInt()});
    return rows;
}

} // namespace

class TestListsMariaDb : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir dir_;
    std::unique_ptr<TestDatabase> sqlite_;

    bool mysql(const QString& connection) const { return connection != kSqlite; }
    void useDialect(const QString& connection)
    {
        db::setDialect(mysql(connection) ? DatabaseType::MYSQL : DatabaseType::SQLITE, QString());
    }
    void backends()
    {
        QTest::addColumn<QString>("connection");
        QTest::newRow("sqlite") << kSqlite;
        QTest::newRow("mariadb-odbc") << kOdbc;
        QTest::newRow("mariadb-qmysql") << kNative;
    }

private slots:
    void initTestCase()
    {
        KV_REQUIRE_MARIADB_TEST_SERVER();
        QVERIFY(dir_.isValid());
        sqlite_ = std::make_unique<TestDatabase>(kSqlite);
        QVERIFY(sqlite_->exec(fixtureStatements(false)));

        {
            ScriptedMessages messages;
            ResetMySqlVariant();
            const Config c = MariaDbTestConfig(dir_.filePath(QStringLiteral("KORVAN.INI")));
            QVERIFY2(ConnectDatabase(c, kOdbc), qPrintable(messages.texts().join(u'|')));
        }
        const QString nativeError = OpenMariaDbTestConnection(kNative);
        QVERIFY2(nativeError.isEmpty(), qPrintable(nativeError));

        QSqlQuery q(QSqlDatabase::database(kOdbc));
        for (const char* t : {"martbild", "mart", "dokument", "adr", "eingangsrech", "artgrupp", "agruppen",
                              "agrupp2", "mrluser"})
            q.exec(QStringLiteral("DROP TABLE IF EXISTS ") + QLatin1String(t));
        QStringList statements = schemaStatements(DatabaseType::MYSQL);
        statements << fixtureStatements(true);
        for (const QString& s : statements)
            QVERIFY2(q.exec(s), qPrintable(q.lastError().text() + QStringLiteral(": ") + s.left(200)));
    }

    void cleanupTestCase()
    {
        for (const QString& name : {kOdbc, kNative}) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        sqlite_.reset();
    }

    // The article list read a screen at a time: before scrolling only the first screen is there
    // (MariaDB) and the connection is free for other statements; scrolled to the end, every
    // article of the search is there once, in the order of the sort column and then of the
    // article number, with its number of documents.
    void articleListScrolledToTheEnd_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("kind");
        for (const QString& c : {kSqlite, kOdbc, kNative}) {
            const QByteArray name = c.toUtf8();
            QTest::newRow(QByteArray(name + " by number").constData()) << c << "ARTNR" << QString() << 0;
            QTest::newRow(QByteArray(name + " by description").constData())
                << c << "BEZEICHNUNG" << QString() << 0;
            QTest::newRow(QByteArray(name + " search, kind").constData()) << c << "BEZEICHNUNG"
                                                                          << "teil 3*" << 2;
            QTest::newRow(QByteArray(name + " search finding nothing").constData()) << c << "ARTNR"
                                                                                    << "B*" << 0;
        }
    }
    void articleListScrolledToTheEnd()
    {
        QFETCH(QString, connection);
        QFETCH(QString, orderBy);
        QFETCH(QString, search);
        QFETCH(int, kind);
        useDialect(connection);
        ScriptedMessages messages;
        Query list(QStringLiteral("qryMArt"), nullptr, connection);
        list.setFirstScreenRows(kFirstScreenRows);
        ArticleListFilter filter;
        filter.searchText = ArticleSearchText(search);
        filter.orderBy = orderBy;
        filter.kindIndex = kind;
        list.setSql(BuildArticleListSql(filter));
        QVERIFY(OpenQuery(list, true));

        QList<Row> expected;
        const QString upper = filter.searchText.chopped(filter.searchText.endsWith(u'%') ? 1 : 0);
        for (int n = 1; n <= kArticles; ++n)
            if ((kind == 0 || n % 2 + 1 == kind) &&
                (orderBy == u"ARTNR" ? artnr(n) : description(n)).startsWith(upper))
                expected.append({artnr(n), orderBy == u"ARTNR" ? artnr(n) : description(n), articleLinks(n)});
        std::sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) {
            return a.sortValue != b.sortValue ? a.sortValue < b.sortValue : a.key < b.key;
        });
        if (mysql(connection) && expected.size() > kFirstScreenRows) {
            QCOMPARE(list.model()->rowCount(), kFirstScreenRows);
            QVERIFY(list.model()->canFetchMore());
        }

        // Another statement on the same connection while the rest is still to come.
        Query links(QStringLiteral("qryMArtBild"), nullptr, connection);
        QVERIFY(OpenSql(links, {QStringLiteral("select COUNT(*) as N from ~MARTBILD")}));
        int allLinks = 0;
        for (int n = 1; n <= kArticles; ++n)
            allLinks += articleLinks(n);
        QCOMPARE(links.value(QStringLiteral("N")).toInt(), allLinks);

        const QList<Row> rows =
            scrollToEnd(list, QStringLiteral("ARTNR"), orderBy, QStringLiteral("ANZBILDER"));
        QCOMPARE(rows.size(), expected.size());
        for (int i = 0; i < rows.size(); ++i) {
            // SQLite gives rows of one description in an order of its own.
            if (mysql(connection) || orderBy == u"ARTNR")
                QCOMPARE(rows[i].key, expected[i].key);
            QCOMPARE(rows[i].sortValue, expected[i].sortValue);
        }
        QHash<QString, int> counts;
        for (const Row& r : rows)
            counts.insert(r.key, r.count);
        QCOMPARE(counts.size(), rows.size()); // every article once
        for (const Row& e : expected)
            QCOMPARE(counts.value(e.key, -1), e.count);
        QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(u'|')));
    }

    // The contact list likewise: all contacts reachable by scrolling with their document counts,
    // sorted by the chosen column and then by contact number; a search finds exactly its contacts
    // (fewer than a screen: read at once and complete).
    void contactListScrolledToTheEnd_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("orderBy");
        for (const QString& c : {kSqlite, kOdbc, kNative}) {
            const QByteArray name = c.toUtf8();
            QTest::newRow(QByteArray(name + " all by short name").constData())
                << c << QString() << "KURZNAME";
            QTest::newRow(QByteArray(name + " all by document count").constData())
                << c << QString() << "ANZAHL";
            QTest::newRow(QByteArray(name + " town").constData()) << c << "berl"
                                                                  << "KURZNAME";
        }
    }
    void contactListScrolledToTheEnd()
    {
        QFETCH(QString, connection);
        QFETCH(QString, search);
        QFETCH(QString, orderBy);
        useDialect(connection);
        ScriptedMessages messages;
        Query list(QStringLiteral("qryAdrSearch"), nullptr, connection);
        list.setFirstScreenRows(kFirstScreenRows);
        ContactFilter filter;
        filter.searchText = search;
        filter.orderBy = orderBy;
        list.setSql(BuildContactListSql(filter, db::databaseType()));
        QVERIFY(OpenQuery(list, true));

        QList<Row> expected;
        for (int n = 1; n <= kContacts; ++n)
            if (search.isEmpty() || ort(n).contains(search.toUpper()))
                expected.append({QString::number(n),
                                 orderBy == u"ANZAHL" ? QString::number(contactDocuments(n)) : kurzname(n),
                                 contactDocuments(n)});
        std::sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) {
            return a.sortValue != b.sortValue ? a.sortValue < b.sortValue : a.key.toInt() < b.key.toInt();
        });
        if (expected.size() < kFirstScreenRows) {
            QCOMPARE(list.model()->rowCount(), expected.size());
            QVERIFY(!list.model()->canFetchMore());
        }

        const QList<Row> rows = scrollToEnd(list, QStringLiteral("ADRNR"), orderBy, QStringLiteral("ANZAHL"));
        QCOMPARE(rows.size(), expected.size());
        QSet<QString> seen;
        for (int i = 0; i < rows.size(); ++i) {
            if (mysql(connection))
                QCOMPARE(rows[i].key, expected[i].key);
            QCOMPARE(rows[i].sortValue, expected[i].sortValue);
            QCOMPARE(rows[i].count, contactDocuments(rows[i].key.toInt()));
            seen.insert(rows[i].key);
        }
        QCOMPARE(seen.size(), rows.size());
        QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(u'|')));
    }

    // On the page: the current article beyond the first screen shows its own links, and the
    // article list scrolled past its first screen keeps the current article.
    void articlePageBeyondTheFirstScreen_data() { backends(); }
    void articlePageBeyondTheFirstScreen()
    {
        QFETCH(QString, connection);
        useDialect(connection);
        ScriptedMessages messages;
        Query qry1(QStringLiteral("qry1"), nullptr, connection),
            qryExec(QStringLiteral("qryExec"), nullptr, connection);
        AppContext ctx;
        ctx.connectionName = connection;
        ctx.qry1 = &qry1;
        ctx.qryExec = &qryExec;
        ArticlePage page(ctx);
        page.resize(1200, 700);
        page.show();
        page.RefreshArticleList();
        auto* art = page.findChild<Query*>(QStringLiteral("qryMArt"));
        auto* links = page.findChild<Query*>(QStringLiteral("qryMArtBild"));
        QVERIFY(art && links && art->isOpen());
        QCOMPARE(page.currentArtNr(), artnr(1));

        const int target = kFirstScreenRows + 40; // row of article target + 1
        art->setCurrentRow(target);
        QCOMPARE(page.currentArtNr(), artnr(target + 1));
        QCOMPARE(links->rowCount(), articleLinks(target + 1));
        art->setCurrentRow(3);
        QCOMPARE(page.currentArtNr(), artnr(4));
        QCOMPARE(links->rowCount(), articleLinks(4));
        page.closeQueries();
        QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(u'|')));
    }

    // Where the server compares text without letter case, the searches leave out UPPER(), and
    // find the same rows: the test database's text columns are case-insensitive.
    void caseInsensitiveColumnsLoseUpper()
    {
        useDialect(kOdbc);
        for (const QString& connection : {kOdbc, kNative}) {
            const QSet<QString> columns =
                db::CaseInsensitiveColumns(QSqlDatabase::database(connection), "~MART");
            QVERIFY2(columns.contains("BEZEICHNUNG") && columns.contains("ARTNR") &&
                         columns.contains("OBERGRUPPE"),
                     qPrintable(QStringList(columns.values()).join(u',')));
            QVERIFY(!columns.contains("ARTIKELART"));
            QVERIFY(
                db::CaseInsensitiveColumns(QSqlDatabase::database(connection), "~ADR").contains("KURZNAME"));
        }
        QVERIFY(db::CaseInsensitiveColumns(QSqlDatabase::database(kSqlite), "~MART").isEmpty());

        ScriptedMessages messages;
        Query qry1(QStringLiteral("qry1"), nullptr, kNative),
            qryExec(QStringLiteral("qryExec"), nullptr, kNative);
        AppContext ctx;
        ctx.connectionName = kNative;
        ctx.qry1 = &qry1;
        ctx.qryExec = &qryExec;
        ArticlePage page(ctx);
        page.grdArtikelTitleButtonClick(QStringLiteral("BEZEICHNUNG"));
        auto* edit = page.findChild<QLineEdit*>(QStringLiteral("EditSearch"));
        edit->setText(QStringLiteral("teil 2"));
        page.RefreshArticleList();
        auto* art = page.findChild<Query*>(QStringLiteral("qryMArt"));
        QVERIFY2(art->sqlText().contains(QStringLiteral("BEZEICHNUNG LIKE 'TEIL 2%'")) &&
                     !art->sqlText().contains(QStringLiteral("UPPER(")),
                 qPrintable(art->sqlText()));
        const QList<Row> rows =
            scrollToEnd(*art, QStringLiteral("ARTNR"), "BEZEICHNUNG", QStringLiteral("ANZBILDER"));
        int expected = 0;
        for (int n = 1; n <= kArticles; ++n)
            expected += description(n) == QStringLiteral("TEIL 2") ? 1 : 0;
        QCOMPARE(rows.size(), expected);
        page.closeQueries();
        QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(u'|')));
    }

    // A failure of the statement that reads the rows beyond the first screen is told in a warning
    // box with the database's text; the rows shown stay and the list does not pretend to be
    // complete with a wrong end.
    void failureBeyondTheFirstScreenIsTold_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::newRow("mariadb-odbc") << kOdbc;
        QTest::newRow("mariadb-qmysql") << kNative;
    }
    void failureBeyondTheFirstScreenIsTold()
    {
        QFETCH(QString, connection);
        useDialect(connection);
        ScriptedMessages messages;
        Query list(QStringLiteral("qryMArt"), nullptr, connection);
        list.setFirstScreenRows(kFirstScreenRows);
        ArticleListFilter filter;
        filter.orderBy = QStringLiteral("ARTNR");
        list.setSql(BuildArticleListSql(filter));
        QVERIFY(OpenQuery(list, true));
        QCOMPARE(list.model()->rowCount(), kFirstScreenRows);

        QSqlQuery admin(QSqlDatabase::database(connection));
        QVERIFY2(admin.exec(QStringLiteral("RENAME TABLE martbild TO martbild_away")),
                 qPrintable(admin.lastError().text()));
        list.model()->fetchMore();
        QCoreApplication::processEvents();
        QVERIFY(admin.exec(QStringLiteral("RENAME TABLE martbild_away TO martbild")));

        QCOMPARE(messages.shown.size(), 1);
        QVERIFY2(messages.lastText().contains(QStringLiteral("martbild")), qPrintable(messages.lastText()));
        QCOMPARE(list.model()->data(list.model()->index(0, 0), Qt::EditRole).toString(), artnr(1));
    }
};

QTEST_MAIN(TestListsMariaDb)
#include "tst_lists_mariadb.moc"

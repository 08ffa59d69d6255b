// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the contact page on a large database (made by gen_bigdb), on SQLite or MariaDB:
//  - a keystroke in the search box: key press and release into the real page (the release
//    requeries the contact list, which moves to its first contact and reads that contact's
//    documents), then the painting it causes (pending events processed);
//  - the first screen of the unfiltered list (open and paint);
//  - switching the current contact: the Down key in the search box, with its painting;
// each with its floor (the statements the page sent, run again through the database's own client
// and through a bare QSqlQuery loop on the same connection) and the ratio to it.
//  - for information: a refresh that returns to a contact far down.
//
//   bench_contacts DATABASE.db                       (default: $KV_BIGDB, else kvbig.db)
//   bench_contacts --mariadb odbc|qmysql [--database kvbig] [--whole|--as-before]
//
// --mariadb: the server the KV_MARIADB_* variables name (scripts/mariadb-test-server.sh env),
// database kvbig (gen_bigdb --mariadb); "odbc" connects as the program does (ConnectDatabase,
// data source KVBIG in $ODBCINI), "qmysql" through Qt's native MariaDB driver. --whole reads the
// list as a whole at each requery (no first screen first), for comparison; --as-before besides
// keeps UPPER() on columns the server compares without letter case (the statements as they were).
// Runs under the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "contacts/contactpage.h"
#include "db/collation.h"
#include "db/dialect.h"
#include "db/firstscreen.h"
#include "db/query.h"
#include "db/sqlitesupport.h"
#include "listbench.h"
#include "session/appcontext.h"
#include "util/messages.h"
#include "widgets/gridlayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using listbench::Stats;

namespace {

// Message boxes answered at once and printed, so that a failure shows in the output.
class QuietMessages : public Messages
{
public:
    Answer show(Kind, const QString& text, Buttons, const QString&) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        ++shown;
        return Answer::Ok;
    }
    void playSound(Sound) override {}
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    int execDialog(QDialog&) override { return 0; }
    bool openUrl(const QUrl&) override { return false; }
    bool startDetached(const QString&, const QStringList&) override { return false; }
    void setCursor(Cursor) override {}
    int shown = 0;
};

// CPU time of the calling thread (the window thread does all the work, SQLite included), so that
// the figures stay meaningful on a machine shared with other work.
double threadCpuMs()
{
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
#else
    return double(std::clock()) * 1e3 / CLOCKS_PER_SEC;
#endif
}

// Counts the paint events of the two grids, to show that the figures include painting.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Wall-clock and CPU time of one user action: its handler, then the painting it caused.
struct Timing
{
    double wall = 0, cpu = 0, handler = 0;
};

template <typename F> Timing timeAction(F&& action)
{
    QElapsedTimer t;
    const double cpu0 = threadCpuMs();
    t.start();
    action();
    const double handler = double(t.nsecsElapsed()) / 1e6;
    QApplication::processEvents(); // paints what the action changed
    return {double(t.nsecsElapsed()) / 1e6, threadCpuMs() - cpu0, handler};
}

void sendKey(QWidget* w, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

int keyOf(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return Qt::Key_0 + (c.unicode() - u'0');
    if (c >= u'A' && c <= u'Z')
        return Qt::Key_A + (c.unicode() - u'A');
    if (c == u' ')
        return Qt::Key_Space;
    return c.unicode();
}

qint64 scalar(const QString& sql)
{
    QSqlQuery q;
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

// The statement the list query sent for its first screen: on MYSQL the one limited to the first
// screen (unless the list is read whole), on SQLite the statement itself, of which the grid
// reads the first screen.
QString sentStatement(const Query& q, bool whole)
{
    const QString limited = whole ? QString() : FirstRowsStatement(q.sqlText(), kFirstScreenRows + 1);
    return limited.isEmpty() ? q.sqlText() : limited;
}

// What the database's client takes for the statements: on SQLite the grid reads only the first
// screen, so the shell gets the statement limited to it as well.
QString clientStatement(const listbench::Target& t, const QString& sent)
{
    return t.mariadb ? sent : sent.trimmed() + QStringLiteral(" LIMIT ") + QString::number(kFirstScreenRows);
}

void printFloors(const char* what, const Stats& program, const Stats& bare, const Stats& client)
{
    std::printf("  %s\n", what);
    bare.print("    floor: bare QSqlQuery loop, same connection");
    if (!client.empty()) {
        client.print("    floor: the database's own client");
        program.printRatio("    ratio to the client", client);
    }
    program.printRatio("    ratio to the bare loop", bare);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        args << qEnvironmentVariable("KV_BIGDB", QStringLiteral("kvbig.db"));
    listbench::Target target;
    QStringList rest;
    if (!listbench::parseTarget(args, target, rest)) {
        std::fprintf(stderr, "usage: bench_contacts DATABASE.db | --mariadb odbc|qmysql [--database DB] "
                             "[--whole|--as-before]\n(make the database with gen_bigdb --sqlite FILE or "
                             "gen_bigdb --mariadb)\n");
        return 2;
    }
    for (const QString& a : std::as_const(rest))
        if (a != u"--as-before" && a != u"--whole") {
            std::fprintf(stderr,
                         "bench_contacts: unknown argument %s\nusage: bench_contacts DATABASE.db | "
                         "--mariadb odbc|qmysql [--database DB] [--whole|--as-before]\n",
                         qPrintable(a));
            return 2;
        }
    const bool asBefore = rest.contains(QStringLiteral("--as-before"));
    const bool whole = rest.contains(QStringLiteral("--whole")) || asBefore;
    db::SetLeaveOutUpper(!asBefore);
    QuietMessages quiet;
    Messages::setInstance(&quiet);
    QTemporaryDir tmp;
    if (!listbench::openTarget(target, tmp.path()))
        return 1;
    listbench::printHeader(target);
    std::printf("%lld contacts, %lld documents; list read %s\n",
                scalar(db::TranslateSqlText(QStringLiteral("SELECT COUNT(*) FROM ~ADR"))),
                scalar(db::TranslateSqlText(QStringLiteral("SELECT COUNT(*) FROM ~DOKUMENT"))),
                whole ? (asBefore ? "whole at each requery, UPPER() kept on every column (--as-before)"
                                  : "whole at each requery (--whole)")
                      : "a first screen first");

    GridLayoutStore::setLayoutFilePath(tmp.filePath(QStringLiteral("kvdokman.ini")));

    AppContext ctx;
    ctx.shortName = QStringLiteral("BENCH");
    Query qry1(QStringLiteral("qry1")), qryExec(QStringLiteral("qryExec")),
        qryHelp(QStringLiteral("qryHelp")), qry2(QStringLiteral("qry2"));
    ctx.qry1 = &qry1;
    ctx.qryExec = &qryExec;
    ctx.qryHelp = &qryHelp;
    ctx.qry2 = &qry2;

    {
        ContactPage page(ctx);
        if (whole)
            page.qryAdrSearch->setFirstScreenRows(0);
        page.resize(1600, 900);
        page.show();
        QApplication::processEvents();
        QLineEdit* edit = page.editSearchKontakte;
        edit->setFocus();
        PaintCounter painted;
        page.grdAdrSearch->viewport()->installEventFilter(&painted);
        page.grdDok->viewport()->installEventFilter(&painted);

        // Warm-up: the first query reads the database into the cache.
        page.RefreshContactList(0);

        // Keystrokes: terms typed letter by letter into an empty box.
        const QStringList terms = {QStringLiteral("KD4711"),  QStringLiteral("FIRMA 2345"),
                                   QStringLiteral("BERLIN"),  QStringLiteral("HAUPTSTR"),
                                   QStringLiteral("12345"),   QStringLiteral("MÜNCHEN"),
                                   QStringLiteral("KD49999"), QStringLiteral("GMBH"),
                                   QStringLiteral("HAMBURG"), QStringLiteral("XYZ")};
        Stats keys, keysCpu, keyHandler, keyBare;
        QStringList keyStatements;
        for (int round = 0; round < 3; ++round) {
            for (const QString& term : terms) {
                edit->clear();
                QApplication::processEvents();
                for (const QChar c : term) {
                    const Timing t = timeAction([&] { sendKey(edit, keyOf(c), QString(c)); });
                    if (c == u' ')
                        continue; // the space key does not requery
                    keys.add(t.wall);
                    keysCpu.add(t.cpu);
                    keyHandler.add(t.handler);
                    const QString sent = sentStatement(*page.qryAdrSearch, whole);
                    keyBare.add(listbench::bareFetchMs(sent, kFirstScreenRows + 1));
                    keyStatements << clientStatement(target, sent);
                }
            }
        }
        Stats keyClient;
        for (double v : listbench::clientMs(target, keyStatements))
            keyClient.add(v);
        std::printf("\n(%d grid paint events during the keystrokes)", painted.paints);
        if (edit->text() != terms.last())
            std::fprintf(stderr, "bench_contacts: the search box holds \"%s\"\n", qPrintable(edit->text()));
        std::printf("\nsearch keystroke (requery, first contact's documents, painting):\n");
        keys.print("  keystroke, wall clock", 50);
        keysCpu.print("  keystroke, CPU time of the window thread");
        keyHandler.print("  keystroke, handler only (wall)");
        printFloors("floors of the list statements the keystrokes sent:", keys, keyBare, keyClient);

        // The first screen of the unfiltered list.
        Stats full, fullBare;
        QStringList fullStatements;
        edit->clear();
        for (int i = 0; i < 5; ++i) {
            full.add(timeAction([&] { page.RefreshContactList(0); }).wall);
            const QString sent = sentStatement(*page.qryAdrSearch, whole);
            fullBare.add(listbench::bareFetchMs(sent, kFirstScreenRows + 1));
            fullStatements << clientStatement(target, sent);
        }
        Stats fullClient;
        for (double v : listbench::clientMs(target, fullStatements))
            fullClient.add(v);
        std::printf("\nfirst screen of the unfiltered list (%d rows in the grid):\n",
                    page.qryAdrSearch->rowCount());
        full.print("  open the whole contact list and paint (wall)", 100);
        printFloors("floors:", full, fullBare, fullClient);

        // Switching the current contact: Down in the search box.
        for (const bool marking : {false, true}) {
            page.chkKontakteUngueltVerknMark->setChecked(marking);
            page.RefreshContactList(0);
            Stats sw, swCpu, handler, swBare;
            QStringList swStatements;
            for (int i = 0; i < 300; ++i) {
                const Timing t = timeAction([&] { sendKey(edit, Qt::Key_Down, QString()); });
                sw.add(t.wall);
                swCpu.add(t.cpu);
                handler.add(t.handler);
                if (i % 10 == 0) {
                    swBare.add(listbench::bareFetchMs(page.qryDokument->sqlText(), 1000));
                    swStatements << page.qryDokument->sqlText();
                }
            }
            Stats swClient;
            for (double v : listbench::clientMs(target, swStatements))
                swClient.add(v);
            std::printf("\nswitching the current contact (Down key, documents read, painting), marking %s:\n",
                        marking ? "on" : "off");
            sw.print("  switch, wall clock", 10);
            swCpu.print("  switch, CPU time");
            handler.print("  switch, handler only (wall)");
            printFloors("floors of the document statements (every tenth switch):", sw, swBare, swClient);
            std::printf("  %d grid paint events so far;", painted.paints);
            std::printf("  now at row %d, contact %lld, %d documents\n", page.qryAdrSearch->currentRow(),
                        page.currentAdrnr(), page.qryDokument->rowCount());
        }

        // A refresh that returns to a contact far down the list.
        Stats fetchAll;
        fetchAll.add(timeAction([&] { page.qryAdrSearch->fetchAll(); }).wall);
        page.qryAdrSearch->setCurrentRow(page.qryAdrSearch->rowCount() - 1);
        const qint64 last = page.currentAdrnr();
        Stats back;
        for (int i = 0; i < 3; ++i)
            back.add(timeAction([&] { page.btnKontakteRefreshClick(); }).wall);
        std::printf("\nscrolling to the end: %d contacts in the grid\n", page.qryAdrSearch->rowCount());
        fetchAll.print("  all rows fetched (wall)");
        std::printf("refresh returning to the last contact (found: %s):\n",
                    page.currentAdrnr() == last ? "yes" : "NO");
        back.print("  refresh and locate (wall)");
        page.closeQueries();
    }
    std::printf("load average at the end: %s\n", qPrintable(listbench::loadAverage()));
    return quiet.shown == 0 ? 0 : 1;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the article page on a large database made by gen_bigdb, on SQLite or MariaDB:
//
//   bench_articles FILE.db [rounds]
//   bench_articles --mariadb odbc|qmysql [--database kvbig] [--whole|--as-before] [rounds]
//
// Drives a real article page (offscreen) and prints median / p90 / max of:
//   - the group tree build (a fresh page per round),
//   - a keystroke in the search box: the requery with the document count sub-query, the link list
//     of the new current article, and the first screen of both grids painted (search on ARTNR and
//     on BEZEICHNUNG),
//   - the first screen of the unfiltered list,
//   - switching the current article with the Down key: the link list requery and its grid painted,
//   - one repaint of the link grid with the invalid-link marking on,
// each list figure with its floor (the statements the page sent, through the database's own client
// and through a bare QSqlQuery loop on the same connection) and the ratio to it.
// --mariadb: the server the KV_MARIADB_* variables name (scripts/mariadb-test-server.sh env),
// database kvbig (gen_bigdb --mariadb); "odbc" connects as the program does (ConnectDatabase,
// data source KVBIG in $ODBCINI), "qmysql" through Qt's native MariaDB driver. --whole reads the
// list as a whole at each requery (no first screen first), for comparison; --as-before besides
// keeps UPPER() on columns the server compares without letter case (the statements as they were).

#include "articles/articlepage.h"
#include "db/collation.h"
#include "db/dialect.h"
#include "db/firstscreen.h"
#include "db/query.h"
#include "db/queryops.h"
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
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cstdio>
#include <vector>

using listbench::Stats;

namespace {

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

// A key press and release as the keyboard sends them.
void typeKey(QWidget* w, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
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

// The program's figure with the floors of the statements it sent.
struct Figure
{
    Stats program, bare;
    QStringList statements;
    void floor(const listbench::Target& t, const QString& sent, int rows)
    {
        bare.add(listbench::bareFetchMs(sent, rows));
        statements << clientStatement(t, sent);
    }
    void print(const listbench::Target& t, const char* what, double target)
    {
        Stats client;
        for (double v : listbench::clientMs(t, statements))
            client.add(v);
        program.print(what, target);
        bare.print("    floor: bare QSqlQuery loop, same connection");
        if (!client.empty()) {
            client.print("    floor: the database's own client");
            program.printRatio("    ratio to the client", client);
        }
        program.printRatio("    ratio to the bare loop", bare);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    listbench::Target target;
    QStringList rest;
    const auto usage = [] {
        std::fprintf(stderr,
                     "usage: bench_articles FILE.db [rounds] | --mariadb odbc|qmysql [--database DB] "
                     "[--whole|--as-before] [rounds]\n(make the database with gen_bigdb --sqlite FILE.db or "
                     "gen_bigdb --mariadb)\n");
        return 2;
    };
    if (!listbench::parseTarget(app.arguments().mid(1), target, rest))
        return usage();
    const bool asBefore = rest.removeAll(QStringLiteral("--as-before")) > 0;
    const bool whole = rest.removeAll(QStringLiteral("--whole")) > 0 || asBefore;
    // What is left is at most the number of rounds; anything else (--help, a misspelt switch) is
    // refused rather than run as a benchmark.
    bool roundsOk = true;
    if (!rest.isEmpty())
        rest.first().toInt(&roundsOk);
    if (rest.size() > 1 || !roundsOk)
        return usage();
    db::SetLeaveOutUpper(!asBefore);
    const int rounds = !rest.isEmpty() ? std::max(1, rest.first().toInt()) : 40;

    QuietMessages quiet;
    Messages::setInstance(&quiet);
    QTemporaryDir tmp;
    GridLayoutStore::setLayoutFilePath(tmp.filePath(QStringLiteral("layout.ini")));
    if (!listbench::openTarget(target, tmp.path()))
        return 1;
    listbench::printHeader(target);
    std::printf("list read %s%s\n", whole ? "whole at each requery" : "a first screen first",
                asBefore ? ", UPPER() kept on every column (--as-before)" : "");

    Query qry1(QStringLiteral("qry1")), qryExec(QStringLiteral("qryExec")),
        qryHelp(QStringLiteral("qryHelp")), qry2(QStringLiteral("qry2"));
    AppContext ctx;
    ctx.qry1 = &qry1;
    ctx.qryExec = &qryExec;
    ctx.qryHelp = &qryHelp;
    ctx.qry2 = &qry2;

    QElapsedTimer t;
    try {
        // Group tree: once per page, so a fresh page per round.
        Stats tree;
        int nodes = 0;
        for (int i = 0; i < std::min(rounds, 10); ++i) {
            ArticlePage page(ctx);
            t.start();
            page.pageEntered();
            tree.addNs(t.nsecsElapsed());
            if (nodes == 0)
                for (QTreeWidgetItemIterator it(page.findChild<QTreeWidget*>(QStringLiteral("TreeView1")));
                     *it; ++it)
                    ++nodes;
        }

        ArticlePage page(ctx);
        page.resize(1600, 900);
        page.show();
        QApplication::processEvents();
        auto* edit = page.findChild<QLineEdit*>(QStringLiteral("EditSearch"));
        auto* articles = page.findChild<QTableView*>(QStringLiteral("grdArtikel"));
        auto* links = page.findChild<QTableView*>(QStringLiteral("grdMArtBild"));
        auto* art = page.findChild<Query*>(QStringLiteral("qryMArt"));
        auto* linkQuery = page.findChild<Query*>(QStringLiteral("qryMArtBild"));
        if (whole)
            art->setFirstScreenRows(0);
        edit->setFocus();
        page.RefreshArticleList(); // warm-up

        // Keystrokes: typing an article number and taking it back again, then a description
        // search sorted by description.
        Figure keys;
        auto keystroke = [&](int key, const QString& text) {
            t.start();
            typeKey(edit, key, text);
            articles->viewport()->grab();
            links->viewport()->grab();
            keys.program.addNs(t.nsecsElapsed());
            keys.floor(target, sentStatement(*art, whole), kFirstScreenRows + 1);
        };
        const QString number = QStringLiteral("A00123");
        while (int(keys.program.ms.size()) < rounds) {
            for (const QChar c : number)
                keystroke(c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A + (c.unicode() - u'A'),
                          QString(c));
            for (int i = 0; i < number.size(); ++i)
                keystroke(Qt::Key_Backspace, QString());
        }

        page.grdArtikelTitleButtonClick(QStringLiteral("BEZEICHNUNG"));
        edit->clear();
        Figure descKeys;
        const QString word = QStringLiteral("FLANSCH");
        while (int(descKeys.program.ms.size()) < rounds / 2) {
            for (const QChar c : word) {
                t.start();
                typeKey(edit, Qt::Key_A + (c.unicode() - u'A'), QString(c));
                articles->viewport()->grab();
                links->viewport()->grab();
                descKeys.program.addNs(t.nsecsElapsed());
                descKeys.floor(target, sentStatement(*art, whole), kFirstScreenRows + 1);
            }
            edit->clear();
        }

        // The first screen of the unfiltered list, sorted by article number.
        page.grdArtikelTitleButtonClick(QStringLiteral("ARTNR"));
        edit->clear();
        Figure first;
        for (int i = 0; i < std::max(5, rounds / 4); ++i) {
            t.start();
            page.RefreshArticleList();
            articles->viewport()->grab();
            links->viewport()->grab();
            first.program.addNs(t.nsecsElapsed());
            first.floor(target, sentStatement(*art, whole), kFirstScreenRows + 1);
        }
        const int firstRows = art->rowCount();

        // Switching the current article.
        Figure down;
        int linkRows = 0;
        for (int i = 0; i < std::max(rounds, 200); ++i) {
            t.start();
            typeKey(edit, Qt::Key_Down, QString());
            links->viewport()->grab();
            down.program.addNs(t.nsecsElapsed());
            linkRows += linkQuery->rowCount();
            if (i % 10 == 0)
                down.floor(target, linkQuery->sqlText(), 100000);
        }

        // Scrolling to the end of the unfiltered list.
        Stats scroll;
        t.start();
        art->fetchAll();
        scroll.addNs(t.nsecsElapsed());
        const int allRows = art->rowCount();

        // The invalid-link marking: one repaint tests each visible row's file once.
        page.findChild<QCheckBox*>(QStringLiteral("chkArtUngueltVerknMark"))->setChecked(true);
        Stats marking;
        const int testsBefore = page.fileExistenceTests();
        for (int i = 0; i < rounds; ++i) {
            t.start();
            links->viewport()->grab();
            marking.addNs(t.nsecsElapsed());
        }

        std::printf("group tree: %d tree items\n", nodes);
        tree.print("group tree build (pageEntered on a fresh page)");
        std::printf("\nsearch-box keystroke (requery + link list + both grids painted):\n");
        keys.print(target, "  on ARTNR, typing and deleting A00123", 50);
        descKeys.print(target, "  on BEZEICHNUNG, typing FLANSCH", 50);
        std::printf("\nfirst screen of the unfiltered list (%d rows in the grid):\n", firstRows);
        first.print(target, "  open and paint", 100);
        std::printf("\nswitching: %.1f links per article on average\n",
                    double(linkRows) / down.program.ms.size());
        down.print(target, "  Down key: next article, link list + grid painted", 10);
        std::printf("\nscrolling to the end of the unfiltered list: %d rows\n", allRows);
        scroll.print("  all further rows fetched");
        std::printf("\n");
        marking.print("link grid repaint with marking on", 10);
        std::printf("file tests per marking repaint: %.1f (visible link rows)\n",
                    double(page.fileExistenceTests() - testsBefore) / rounds);
    } catch (const AbortSignal&) {
        std::fprintf(stderr, "aborted after a database error\n");
        return 1;
    }
    std::printf("load average at the end: %s\n", qPrintable(listbench::loadAverage()));
    return quiet.shown == 0 ? 0 : 1;
}

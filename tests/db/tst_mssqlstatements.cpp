// SPDX-License-Identifier: GPL-3.0-or-later
// The statements the program sends with DatabaseDriverName=MSSQL, as SQL Server would get them,
// checked without a server: by sqlglot's T-SQL grammar (Debian's python3-sqlglot, through
// tests/db/tsqlcheck.py) and by the dialect's rules the grammar lets pass (no LIMIT, OFFSET only
// with ORDER BY and FETCH, no backslash escapes in literals, LIKE patterns that write "[" as SQL
// Server reads it). The statements come from the real operations: the lists, every link write, the
// report with its correction, the moved folder with its undo and the relink by a suggestion run on
// SQLite with the MSSQL dialect (the literals and the translation are those of MSSQL, and the
// generic ways of writing are taken that SQL Server gets), and every statement the query layer
// sends is recorded. The test prints the table of statements with the verdict of each; statements
// known to be wrong for SQL Server are checked beside them, to show that the check finds them.
#include "../repair/tst_suggest_cases.h"
#include "articles/articlelist.h"
#include "contacts/contactsearch.h"
#include "db/dialect.h"
#include "db/queryops.h"
#include "db/statementlog.h"
#include "linkintegrity.h"
#include "links/articlelinks.h"
#include "links/filelinks.h"
#include "links/linkedfile.h"
#include "movefoldercases.h"
#include "repair/movefolder.h"
#include "repair/suggest.h"
#include "scan/htmlwriter.h"
#include "scan/linkscan.h"
#include "testfiles.h"
#include "util/pathmap.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

const char* const kPython = "/usr/bin/python3";

struct Sent
{
    QString step;
    QString query;
    QString text;
    bool mustFail = false;
};

QString checker()
{
    return qEnvironmentVariable("KV_SOURCE_DIR") + QStringLiteral("/tests/db/tsqlcheck.py");
}

} // namespace

class TestMssqlStatements : public QObject
{
    Q_OBJECT
    LinkTestFixture fixture_;
    LinkIntegrityEnv* env_ = nullptr;
    QList<Sent> sent_;
    QString step_;

    void list(const QStringList& lines)
    {
        QVERIFY(OpenSql(*env_->ctx.qry1, lines));
        CloseQuery(*env_->ctx.qry1);
    }

    // The verdicts of the checker for the statements, in their order.
    QJsonArray judge(const QStringList& statements)
    {
        QTemporaryFile file;
        if (!file.open())
            return {};
        file.write(QJsonDocument(QJsonArray::fromStringList(statements)).toJson());
        file.close();
        QProcess python;
        python.start(QString::fromLatin1(kPython), {checker(), file.fileName()});
        if (!python.waitForFinished(300000) || python.exitCode() != 0) {
            qWarning("tsqlcheck.py: %s", python.readAllStandardError().constData());
            return {};
        }
        return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(checker()), qPrintable(checker()));
        QProcess python;
        python.start(QString::fromLatin1(kPython), {QStringLiteral("-c"), QStringLiteral("import sqlglot")});
        QVERIFY(python.waitForFinished(60000));
        QVERIFY2(python.exitCode() == 0,
                 "Debian's python3-sqlglot is not installed (scripts/setup.sh installs it)");
    }

    void init()
    {
        const QString error = fixture_.startSqliteTest();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        env_ = &fixture_.env();
        db::setDialect(DatabaseType::MSSQL, QString());
        db::SetStatementObserver([this](const QString& query, const QString& text) {
            if (!step_.isEmpty())
                sent_.append({step_, query, text});
        });
    }
    void cleanup()
    {
        db::SetStatementObserver({});
        step_.clear();
        env_ = nullptr;
        fixture_.stop();
    }

    void lists()
    {
        step_ = QStringLiteral("Artikelliste");
        for (const QString& search :
             {QString(), QStringLiteral("SCHRAUBE [M6]%"), QStringLiteral("O'BRIEN_%")}) {
            ArticleListFilter filter;
            filter.searchText = search;
            filter.orderBy = QStringLiteral("BEZEICHNUNG");
            filter.mainGroup = QStringLiteral("Haupt [1]");
            filter.group = QStringLiteral("Gr'uppe");
            filter.subGroup = QStringLiteral("*");
            filter.kindIndex = search.isEmpty() ? 0 : 1;
            filter.onlyWithDocuments = !search.isEmpty();
            list(BuildArticleListSql(filter));
        }
        step_ = QStringLiteral("Kontaktliste");
        for (const QString& search : {QString(), QStringLiteral("Müller [alt] 50%_'x")}) {
            ContactFilter filter;
            filter.searchText = search;
            filter.statusIndex = search.isEmpty() ? -1 : 0;
            filter.kindIndex = search.isEmpty() ? -1 : 1;
            filter.onlyWithDocs = !search.isEmpty();
            list(BuildContactListSql(filter, DatabaseType::MSSQL));
        }
        list(BuildContactLinksSql(4711));
        step_ = QStringLiteral("Dateimanager");
        list(FileLinksSql(QStringLiteral("Plan [2] 50%_'.pdf")));
    }

    void links()
    {
        step_ = QStringLiteral("Verknüpfungen");
        RunHostileLinkCase(*env_, QStringLiteral("A'1 [x]"), QStringLiteral("K ordner ~x [1] 50%_/"),
                           QStringLiteral("P-teil [2]'s 50%_.pdf"));
        RunCaseAndContactRename(*env_);
    }
    void contacts()
    {
        step_ = QStringLiteral("Verknüpfungen");
        RunCaseAndContactRename(*env_);
    }
    void gone()
    {
        step_ = QStringLiteral("Verknüpfungen");
        RunGoneLinkCase(*env_);
    }
    void movedFolder()
    {
        step_ = QStringLiteral("Verschoben");
        RunMoveFolderPreviewApplyUndo(*env_);
    }
    void suggestion()
    {
        step_ = QStringLiteral("Vorschlag");
        suggestcases::RunSuggestListAndRelink(*env_);
    }

    // Links in the Windows form the other workplaces open ("K:\..." through a path pair): new link,
    // change, rename, moved folder, correction and relink, in folders with "[", "%", "_" and "'".
    void windowsFolders()
    {
        step_ = QStringLiteral("Windows-Pfade");
        const PathMap saved = CurrentPathMap();
        PathMap map;
        QVERIFY(map.addPairText(QStringLiteral("K:\\Zeichnungen\\=") + env_->dir.path() + u'/'));
        SetCurrentPathMap(map);
        const QString folder = QStringLiteral("K:\\Zeichnungen\\[alt] 50%_ O'Neil\\");
        const auto local = [&map](const QString& stored) { return map.toLocal(stored); };
        QVERIFY(WriteTestFile(local(folder + QStringLiteral("P-4711.dwg"))));
        QVERIFY(WriteTestFile(local(folder + QStringLiteral("b [1].pdf"))));
        const int lfdnr = InsertArticleLink(env_->ctx, QStringLiteral("W[1]"),
                                            local(folder + QStringLiteral("P-4711.dwg")));
        QCOMPARE(lfdnr, 1);
        env_->msgs.fileNames.enqueue(local(folder + QStringLiteral("b [1].pdf")));
        QVERIFY(ChangeArticleLink(env_->ctx, QStringLiteral("W[1]"), 1));
        LinkedRow row;
        row.artnr = QStringLiteral("W[1]");
        row.lfdnr = 1;
        row.folder = folder;
        row.fileName = QStringLiteral("b [1].pdf");
        QCOMPARE(RenameLinkedFile(env_->ctx, folder, row.fileName, QStringLiteral("P-4711.dwg.neu"),
                                  FindLinksOfFile(env_->ctx, row)),
                 LinkedRenameResult::Renamed);
        // The correction: the link names "P-4711.dwg", the file is "4711-P.dwg".
        QVERIFY(ExecSql(*env_->ctx.qryExec,
                        {QStringLiteral("UPDATE ~MARTBILD SET DATEINAME='P-4711.dwg' WHERE LFDNR=1")}));
        QVERIFY(QFile::rename(local(folder + QStringLiteral("P-4711.dwg")),
                              local(folder + QStringLiteral("4711-P.dwg"))));
        InvalidLinkScan scan(*env_->ctx.qry1, *env_->ctx.qryExec);
        scan.setAutoCorrect(true);
        PageBuffer page;
        QCOMPARE(scan.run(page).corrected, 1);
        // Moved folder and back.
        const QString moved = QStringLiteral("K:\\Zeichnungen\\neu [2]\\");
        const MovedFolderPlan plan = PlanMovedFolder(env_->ctx, folder, moved);
        QVERIFY2(plan.problem.isEmpty(), qPrintable(plan.problem));
        MovedFolderResult result;
        QString error;
        const QString journal = env_->dir.filePath(QStringLiteral("j.journal"));
        QVERIFY2(ApplyMovedFolder(env_->ctx, plan, false, journal, &result, &error), qPrintable(error));
        QCOMPARE(result.changed, 1);
        QVERIFY2(UndoMovedFolder(env_->ctx, journal, &result, &error), qPrintable(error));
        // Relink by a suggestion.
        MissingLink link;
        link.artnr = QStringLiteral("W[1]");
        link.lfdnr = 1;
        link.folder = folder;
        link.fileName = QStringLiteral("4711-P.dwg");
        QVERIFY(ApplySuggestion(env_->ctx, link, local(folder + QStringLiteral("P-4711.dwg.neu"))));
        QCOMPARE(env_->snapshot().value(QStringLiteral("A|W[1]|1")),
                 folder + QStringLiteral("|P-4711.dwg.neu"));
        SetCurrentPathMap(saved);
    }

    // The table of every statement recorded above, with the verdicts.
    void statementTable()
    {
        db::SetStatementObserver({});
        // Sent past the query layer on MSSQL: the date order of a new session, the test of a
        // connection.
        sent_.append(
            {QStringLiteral("Verbindung"), QStringLiteral("-"), QStringLiteral("SET DATEFORMAT dmy")});
        sent_.append({QStringLiteral("Verbindung"), QStringLiteral("-"), QStringLiteral("SELECT 1")});
        // What the check is there to find.
        const QStringList wrong{
            QStringLiteral("SELECT ARTNR FROM MART ORDER BY ARTNR LIMIT 257"),
            QStringLiteral("SELECT ARTNR FROM MART ORDER BY ARTNR OFFSET 10"),
            QStringLiteral("UPDATE MARTBILD SET PFADNAME='K:\\\\neu\\\\' WHERE ARTNR='1'"),
            QStringLiteral("SELECT ARTNR FROM MART WHERE UPPER(BEZEICHNUNG) LIKE('[ALT]%')"),
            QStringLiteral("SELECT ARTNR FROM MART WHERE BEZEICHNUNG LIKE '50\\%%'"),
            QStringLiteral("SELECT ARTNR FROM MART WHERE ARTNR='1"),
            QStringLiteral("SELECT ARTNR FRM MART WHERE")};
        for (const QString& text : wrong)
            sent_.append({QStringLiteral("Gegenprobe"), QStringLiteral("-"), text, true});

        // One row per distinct statement text.
        QList<Sent> rows;
        QSet<QString> seen;
        QHash<QString, int> perStep;
        for (const Sent& s : std::as_const(sent_)) {
            ++perStep[s.step];
            if (!seen.contains(s.text)) {
                seen.insert(s.text);
                rows.append(s);
            }
        }
        for (const char* step :
             {"Artikelliste", "Kontaktliste", "Dateimanager", "Verknüpfungen", "Verschoben", "Vorschlag"})
            QVERIFY2(perStep.value(QString::fromUtf8(step)) > 0, step);
        QStringList texts;
        for (const Sent& s : std::as_const(rows))
            texts << s.text;
        const QJsonArray verdicts = judge(texts);
        QCOMPARE(verdicts.size(), rows.size());

        qInfo("%4s  %-13s %-12s %-6s %s", "Nr", "Vorgang", "Abfrage", "Urteil", "Anweisung");
        QStringList failures;
        for (int i = 0; i < rows.size(); ++i) {
            const Sent& s = rows.at(i);
            const QJsonObject v = verdicts.at(i).toObject();
            const bool ok = v.value(QStringLiteral("ok")).toBool();
            QStringList reasons;
            for (const QJsonValue& r : v.value(QStringLiteral("reasons")).toArray())
                reasons << r.toString();
            QString oneLine = s.text.simplified();
            if (oneLine.size() > 150)
                oneLine = oneLine.left(147) + QStringLiteral("...");
            qInfo("%4d  %-13s %-12s %-6s %s%s", i + 1, qPrintable(s.step), qPrintable(s.query),
                  ok ? "ok" : "FEHLER", qPrintable(oneLine),
                  reasons.isEmpty()
                      ? ""
                      : qPrintable(QStringLiteral("\n      -> ") + reasons.join(QStringLiteral("; "))));
            if (ok == s.mustFail)
                failures << QString::number(i + 1) + u' ' + s.text.simplified() + QStringLiteral(" -> ") +
                                (ok ? QStringLiteral("angenommen") : reasons.join(QStringLiteral("; ")));
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    }
};

QTEST_MAIN(TestMssqlStatements)
#include "tst_mssqlstatements.moc"

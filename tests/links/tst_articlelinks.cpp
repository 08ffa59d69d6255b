// SPDX-License-Identifier: GPL-3.0-or-later
// The article link operations without a window: numbering, exact file names, delete with its
// question, change link, rename with its roll-back, and the path helpers.
#include "db/query.h"
#include "links/articlelinks.h"
#include "links/linkedfile.h"
#include "scriptedmessages.h"
#include "session/appcontext.h"
#include "testdb.h"
#include "testfiles.h"
#include "util/helpers.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

class TestArticleLinks : public QObject
{
    Q_OBJECT
private:
    // Holds one database, two named queries wired into the AppContext, and a ScriptedMessages that
    // records shown messages and replays queued answers and file names. Each slot builds its own
    // Fixture, so no state passes between slots.
    struct Fixture
    {
        TestDatabase db;
        Query qry1{QStringLiteral("qry1")};
        Query qryExec{QStringLiteral("qryExec")};
        // Declared after the queries, so it is destroyed before the members it points to.
        AppContext ctx;
        ScriptedMessages msgs;
        Fixture()
        {
            // The context keeps raw pointers to these members and must not outlive the Fixture.
            ctx.qry1 = &qry1;
            ctx.qryExec = &qryExec;
        }
        // Creates a file under the database's folder and returns its absolute path. The whole run
        // stops with qFatal if the file cannot be written.
        QString touch(const QString& relative)
        {
            const QString path = db.dir() + u'/' + relative;
            if (!WriteTestFile(path))
                qFatal("cannot create test file");
            return path;
        }
        // Inserts a MARTBILD row directly, with bound values and an empty TEXT. Tests can set any
        // LFDNR this way, gaps included, without going through InsertArticleLink.
        void addLink(const QString& artnr, int lfdnr, const QString& folder, const QString& name)
        {
            QSqlQuery q;
            q.prepare(QStringLiteral(
                "INSERT INTO MARTBILD (ARTNR,LFDNR,DATEINAME,PFADNAME,TEXT) VALUES (?,?,?,?,'')"));
            q.addBindValue(artnr);
            q.addBindValue(lfdnr);
            q.addBindValue(name);
            q.addBindValue(folder);
            if (!q.exec())
                qFatal("cannot insert link");
        }
        // The article page's rename of the link's file: this link and every other one of the file.
        LinkedRenameResult rename(const QString& artnr, int lfdnr, const QString& folder,
                                  const QString& oldName, const QString& newName)
        {
            LinkedRow current;
            current.artnr = artnr;
            current.lfdnr = lfdnr;
            current.folder = folder;
            current.fileName = oldName;
            // Describes the link being renamed as a LinkedRow and passes it, together with every
            // link FindLinksOfFile finds for that file, to RenameLinkedFile.
            return RenameLinkedFile(ctx, folder, oldName, newName, FindLinksOfFile(ctx, current));
        }
        // Lists an article's links ordered by LFDNR as "LFDNR|PFADNAME|DATEINAME|TEXT", with a
        // NULL TEXT shown as "NULL". A link with folder /alt/, name alt.pdf and empty TEXT gives
        // "1|/alt/|alt.pdf|".
        QStringList links(const QString& artnr)
        {
            QStringList r;
            QSqlQuery q;
            q.exec(
                QStringLiteral(
                    "SELECT LFDNR, PFADNAME, DATEINAME, TEXT FROM MARTBILD WHERE ARTNR='%1' ORDER BY LFDNR")
                    .arg(artnr));
            while (q.next())
                r << q.value(0).toString() + u'|' + q.value(1).toString() + u'|' + q.value(2).toString() +
                         u'|' + (q.value(3).isNull() ? QStringLiteral("NULL") : q.value(3).toString());
            return r;
        }
    };

private slots:
    void splitLinkPath_data()
    {
        // Each row gives a full path, the expected folder with its trailing separator, the name,
        // and the folder without that separator.
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initialDir");
        QTest::newRow("windows") << "C:\\Daten\\Zeichnung.pdf"
                                 << "C:\\Daten\\"
                                 << "Zeichnung.pdf"
                                 << "C:\\Daten";
        // At a drive root the folder without separator keeps its backslash, so it still names the
        // root.
        QTest::newRow("drive root") << "C:\\a.doc"
                                    << "C:\\"
                                    << "a.doc"
                                    << "C:\\";
        QTest::newRow("drive colon") << "D:liste.xls"
                                     << "D:"
                                     << "liste.xls"
                                     << "D:";
        QTest::newRow("unix") << "/srv/dok/a b.pdf"
                              << "/srv/dok/"
                              << "a b.pdf"
                              << "/srv/dok";
        // Likewise the Unix root keeps its "/".
        QTest::newRow("unix root") << "/a.pdf"
                                   << "/"
                                   << "a.pdf"
                                   << "/";
        QTest::newRow("unc") << "\\\\srv\\share\\x.txt"
                             << "\\\\srv\\share\\"
                             << "x.txt"
                             << "\\\\srv\\share";
        // Without any separator the folder is empty and the whole text is the name.
        QTest::newRow("no folder") << "x.txt"
                                   << ""
                                   << "x.txt"
                                   << "";
        // A ":" inside a Linux name is part of the name; only a drive letter is split off.
        QTest::newRow("colon in name") << "/srv/dok/Plan 12:30.pdf"
                                       << "/srv/dok/"
                                       << "Plan 12:30.pdf"
                                       << "/srv/dok";
        // Two letters before the colon are no drive letter, so nothing is split off.
        QTest::newRow("colon, no folder") << "ab:c.pdf"
                                          << ""
                                          << "ab:c.pdf"
                                          << "";
        // A colon after a slash stays part of the folder.
        QTest::newRow("colon in folder") << "/srv/12:30/x"
                                         << "/srv/12:30/"
                                         << "x"
                                         << "/srv/12:30";
    }
    void splitLinkPath()
    {
        QFETCH(QString, full);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, initialDir);
        QString f;
        QString n;
        // SplitFilePath fills both out-parameters. Folder plus name must give back the input
        // exactly, so nothing is trimmed or normalised.
        SplitFilePath(full, &f, &n);
        QCOMPARE(f, folder);
        QCOMPARE(n, name);
        QCOMPARE(f + n, full);
        QCOMPARE(FolderWithoutSeparator(full), initialDir);
    }

    void insertNumbersAfterTheHighestLink()
    {
        Fixture fx;
        const QString file = fx.touch(QStringLiteral("dok/plan.pdf"));
        // InsertArticleLink returns the new LFDNR; an article's first link gets 1, and its folder
        // is stored with a trailing slash.
        QCOMPARE(InsertArticleLink(fx.ctx, QStringLiteral("4711"), file), 1);
        const QString folder = fx.db.dir() + QStringLiteral("/dok/");
        QCOMPARE(fx.links(QStringLiteral("4711")),
                 QStringList{QStringLiteral("1|") + folder + QStringLiteral("|plan.pdf|")});

        // Gaps are not filled: 1, 2 and 5 give 6.
        fx.addLink(QStringLiteral("0815"), 1, folder, QStringLiteral("a"));
        fx.addLink(QStringLiteral("0815"), 2, folder, QStringLiteral("b"));
        fx.addLink(QStringLiteral("0815"), 5, folder, QStringLiteral("c"));
        QCOMPARE(InsertArticleLink(fx.ctx, QStringLiteral("0815"), file), 6);
        QCOMPARE(fx.links(QStringLiteral("0815")).last(),
                 QStringLiteral("6|") + folder + QStringLiteral("|plan.pdf|"));
        // Other articles' numbers do not count.
        QCOMPARE(InsertArticleLink(fx.ctx, QStringLiteral("4711"), file), 2);
        // After a successful insert, qry1 is closed, its SQL is cleared and no message was shown.
        QVERIFY(!fx.qry1.isOpen());
        QVERIFY(fx.qry1.sql().isEmpty());
        QVERIFY(fx.msgs.shown.isEmpty());
    }

    void insertKeepsFileNamesExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("apostrophe") << QStringLiteral("O'Brien Zeichnung.pdf");
        QTest::newRow("surrounding blanks") << QStringLiteral(" Angebot .doc ");
        QTest::newRow("two apostrophes") << QStringLiteral("a''b.txt");
    }
    // Names with apostrophes or surrounding blanks must reach DATEINAME unchanged.
    void insertKeepsFileNamesExactly()
    {
        QFETCH(QString, name);
        Fixture fx;
        // The folder holds an apostrophe as well, so PFADNAME is checked too.
        const QString file = fx.touch(QStringLiteral("it's here/") + name);
        InsertArticleLink(fx.ctx, QStringLiteral("4711"), file);
        QSqlQuery q(QStringLiteral("SELECT PFADNAME, DATEINAME FROM MARTBILD"));
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), name);
        // Folder and name together give back the absolute path, so the folder ends in its
        // separator.
        QCOMPARE(q.value(0).toString() + q.value(1).toString(), file);
        QVERIFY(LinkFileExists(q.value(0).toString(), q.value(1).toString()));
    }

    void failingInsertIsReportedAndClosesTheQuery()
    {
        Fixture fx;
        // Every insert into MARTBILD aborts with the database error "gesperrt".
        fx.db.exec(QStringLiteral("CREATE TRIGGER no_insert BEFORE INSERT ON MARTBILD BEGIN "
                                  "SELECT RAISE(ABORT, 'gesperrt'); END"));
        // The failure shows exactly one message carrying the database's text, then throws
        // AbortSignal. qry1's SQL is still cleared.
        QVERIFY_THROWS_EXCEPTION(
            AbortSignal, InsertArticleLink(fx.ctx, QStringLiteral("4711"), QStringLiteral("/x/y.pdf")));
        QCOMPARE(fx.msgs.shown.size(), 1);
        QVERIFY(fx.msgs.lastText().contains(QStringLiteral("gesperrt")));
        QVERIFY(fx.qry1.sql().isEmpty());
    }

    void deleteAsksAndKeepsTheFile()
    {
        Fixture fx;
        const QString file = fx.touch(QStringLiteral("a.pdf"));
        fx.addLink(QStringLiteral("4711"), 1, fx.db.dir() + u'/', QStringLiteral("a.pdf"));
        fx.addLink(QStringLiteral("4711"), 2, fx.db.dir() + u'/', QStringLiteral("b.pdf"));

        // Queued answers are used in order by the questions that are asked.
        fx.msgs.answers.enqueue(Messages::Answer::No);
        // Answering No returns false after one Yes/No question, and both links stay.
        QVERIFY(!DeleteArticleLink(fx.ctx, QStringLiteral("4711"), 1, true));
        QCOMPARE(fx.msgs.shown.size(), 1);
        QCOMPARE(fx.msgs.shown.first().text,
                 QStringLiteral("Wollen Sie diese Dokumenten-Verknüpfung jetzt wirklich löschen? "));
        QCOMPARE(fx.msgs.shown.first().buttons, Messages::Buttons::YesNo);
        QCOMPARE(fx.links(QStringLiteral("4711")).size(), 2);

        fx.msgs.answers.enqueue(Messages::Answer::Yes);
        // Answering Yes deletes only LFDNR 1; the linked file stays on disk.
        QVERIFY(DeleteArticleLink(fx.ctx, QStringLiteral("4711"), 1, true));
        QCOMPARE(fx.links(QStringLiteral("4711")).size(), 1);
        QVERIFY(fx.links(QStringLiteral("4711")).first().startsWith(QStringLiteral("2|")));
        QVERIFY(QFile::exists(file));

        // Without confirmation (the file manager after deleting the file) nothing is asked.
        fx.msgs.clear();
        QVERIFY(DeleteArticleLink(fx.ctx, QStringLiteral("4711"), 2, false));
        QVERIFY(fx.msgs.shown.isEmpty());
        QVERIFY(fx.links(QStringLiteral("4711")).isEmpty());
    }

    void changeLinkPointsAtTheChosenFile()
    {
        Fixture fx;
        fx.addLink(QStringLiteral("4711"), 3, QStringLiteral("/alt/"), QStringLiteral("alt.pdf"));
        fx.ctx.settings.OpenDialog1InitialDir = QStringLiteral("/start");

        // Cancelled: nothing changes.
        QVERIFY(!ChangeArticleLink(fx.ctx, QStringLiteral("4711"), 3));
        QCOMPARE(fx.links(QStringLiteral("4711")), QStringList{QStringLiteral("3|/alt/|alt.pdf|")});
        QCOMPARE(fx.ctx.settings.OpenDialog1InitialDir, QStringLiteral("/start"));

        const QString chosen = fx.touch(QStringLiteral("neu/Bob's Plan.pdf"));
        fx.msgs.fileNames.enqueue(chosen);
        // The chosen file's folder and name replace the link's, LFDNR stays 3 and TEXT stays
        // empty. The dialog's initial folder becomes the chosen folder without its trailing slash.
        QVERIFY(ChangeArticleLink(fx.ctx, QStringLiteral("4711"), 3));
        QCOMPARE(fx.links(QStringLiteral("4711")),
                 QStringList{QStringLiteral("3|") + fx.db.dir() + QStringLiteral("/neu/|Bob's Plan.pdf|")});
        QCOMPARE(fx.ctx.settings.OpenDialog1InitialDir, fx.db.dir() + QStringLiteral("/neu"));
    }

    void renameFileAndLink()
    {
        // The cases run in order on one link; each one starts from the name the previous one left.
        Fixture fx;
        const QString folder = fx.db.dir() + u'/';
        fx.touch(QStringLiteral("alt.pdf"));
        fx.touch(QStringLiteral("belegt.pdf"));
        fx.addLink(QStringLiteral("4711"), 1, folder, QStringLiteral("alt.pdf"));

        // The target exists: nothing changes, and the warning says why.
        QCOMPARE(fx.rename(QStringLiteral("4711"), 1, folder, QStringLiteral("alt.pdf"),
                           QStringLiteral("belegt.pdf")),
                 LinkedRenameResult::RenameFailed);
        // After the failure both the file and the link keep the old name.
        QVERIFY(QFile::exists(folder + QStringLiteral("alt.pdf")));
        QCOMPARE(fx.links(QStringLiteral("4711")).first(),
                 QStringLiteral("1|") + folder + QStringLiteral("|alt.pdf|"));
        // One message gives the reason and says that nothing was changed.
        QCOMPARE(fx.msgs.shown.size(), 1);
        QVERIFY(fx.msgs.shown[0].text.contains(QStringLiteral(
            "umbenannt werden: Eine Datei oder ein Ordner dieses Namens ist dort schon vorhanden.")));
        QVERIFY(
            fx.msgs.shown[0].text.endsWith(QString::fromUtf8("Es wurde nichts geändert: Die Datei und ihre "
                                                             "Verknüpfungen behalten den alten Namen.")));
        // Cleared so that the later check counts only messages from the successful renames.
        fx.msgs.shown.clear();

        // Success, with a name the literal rules of ordinary texts would have changed.
        const QString newName = QStringLiteral(" Bob's neu.pdf");
        // The leading blank and the apostrophe are kept both on disk and in DATEINAME.
        QCOMPARE(fx.rename(QStringLiteral("4711"), 1, folder, QStringLiteral("alt.pdf"), newName),
                 LinkedRenameResult::Renamed);
        QVERIFY(!QFile::exists(folder + QStringLiteral("alt.pdf")));
        QVERIFY(QFile::exists(folder + newName));
        QCOMPARE(fx.links(QStringLiteral("4711")).first(),
                 QStringLiteral("1|") + folder + u'|' + newName + u'|');

        // A name with a sub folder moves the file there, and the link still names it.
        QDir(folder).mkdir(QStringLiteral("archiv"));
        // The link's folder stays as it was, and its name becomes the relative "archiv/a.pdf",
        // which LinkFileExists resolves.
        QCOMPARE(fx.rename(QStringLiteral("4711"), 1, folder, newName, QStringLiteral("archiv/a.pdf")),
                 LinkedRenameResult::Renamed);
        QVERIFY(QFile::exists(folder + QStringLiteral("archiv/a.pdf")));
        QVERIFY(LinkFileExists(folder, QStringLiteral("archiv/a.pdf")));
        // The successful renames show no message at all.
        QVERIFY(fx.msgs.shown.isEmpty());
    }

    void renameRollsTheFileBackWhenTheLinkUpdateFails()
    {
        Fixture fx;
        const QString folder = fx.db.dir() + u'/';
        fx.touch(QStringLiteral("alt.pdf"));
        fx.addLink(QStringLiteral("4711"), 1, folder, QStringLiteral("alt.pdf"));
        // Every update of MARTBILD aborts, so the link cannot follow the new name.
        fx.db.exec(QStringLiteral("CREATE TRIGGER no_update BEFORE UPDATE ON MARTBILD BEGIN "
                                  "SELECT RAISE(ABORT, 'Datensatz gesperrt'); END"));

        // The result is LinkUpdateFailed. The file carries its old name again, no file has the new
        // name, and the link still names alt.pdf.
        QCOMPARE(fx.rename(QStringLiteral("4711"), 1, folder, QStringLiteral("alt.pdf"),
                           QStringLiteral("neu.pdf")),
                 LinkedRenameResult::LinkUpdateFailed);
        QVERIFY(QFile::exists(folder + QStringLiteral("alt.pdf")));
        QVERIFY(!QFile::exists(folder + QStringLiteral("neu.pdf")));
        QCOMPARE(fx.links(QStringLiteral("4711")).first(),
                 QStringLiteral("1|") + folder + QStringLiteral("|alt.pdf|"));
        // First the database's error from the query layer, then what happened to the file.
        QCOMPARE(fx.msgs.shown.size(), 2);
        QVERIFY(fx.msgs.shown.at(0).text.contains(QStringLiteral("Datensatz gesperrt")));
        // The second message is a warning that names the full path the file was given back.
        QCOMPARE(fx.msgs.shown.at(1).kind, Messages::Kind::Warning);
        QVERIFY(fx.msgs.shown.at(1).text.contains(QStringLiteral("wieder zurück umbenannt")));
        QVERIFY(fx.msgs.shown.at(1).text.contains(folder + QStringLiteral("alt.pdf")));
    }

    void linkFileExistsTrimsSurroundingBlanks()
    {
        Fixture fx;
        const QString folder = fx.db.dir() + u'/';
        fx.touch(QStringLiteral("da.pdf"));
        // This file's real name ends in a blank.
        fx.touch(QStringLiteral("blank.pdf "));
        QVERIFY(LinkFileExists(folder, QStringLiteral("da.pdf")));
        // Blanks around a stored folder and name are dropped for a file that exists without them.
        QVERIFY(LinkFileExists(QStringLiteral("  ") + folder, QStringLiteral("da.pdf  ")));
        QCOMPARE(ResolveLinkPath(QStringLiteral("  ") + folder, QStringLiteral("da.pdf  ")),
                 folder + QStringLiteral("da.pdf"));
        // A file whose own name ends in a blank is found as stored.
        QVERIFY(LinkFileExists(folder, QStringLiteral("blank.pdf ")));
        QCOMPARE(ResolveLinkPath(folder, QStringLiteral("blank.pdf ")),
                 folder + QStringLiteral("blank.pdf "));
        QVERIFY(!LinkFileExists(folder, QStringLiteral("weg.pdf")));
        // An empty name gives false even though the folder exists.
        QVERIFY(!LinkFileExists(folder, QString())); // the folder itself is no file
    }
};

QTEST_MAIN(TestArticleLinks)
#include "tst_articlelinks.moc"

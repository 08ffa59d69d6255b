// SPDX-License-Identifier: GPL-3.0-or-later
// The contact page's search and link operations on a real MariaDB server (started by the test
// fixture), connected through ODBC by data source name as the program connects: the search with
// an apostrophe and a backslash, new link, list order, delete, rename (also renamed back when the
// update fails) and marking.
#include "contacts/contactpage.h"
#include "db/query.h"
#include "db/schema.h"
#include "mariadbtest.h"
#include "scriptedmessages.h"
#include "session/appcontext.h"
#include "session/connection.h"
#include "testfiles.h"
#include "widgets/dlginputpara.h"
#include "widgets/gridlayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {
const QString kConnection = "kvcontacts";

} // namespace

// init builds a fresh schema, the sample rows, a context and a shown ContactPage for every test
// slot, and cleanup tears them down. No slot depends on another slot's rows.
class TestContactLinksMariaDb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void searchWithApostropheAndBackslash();
    void linkOperations();
    void renameBackWhenUpdateFails();

private:
    // The warning names both the statement and the server error, so a failing QVERIFY(exec(...))
    // shows its cause in the log.
    bool exec(const QString& sql);
    QVariant scalar(const QString& sql);
    QList<qint64> listedAdrnrs() const;
    QStringList listedDocuments() const;
    void search(const QString& text);
    void answerRename(const QString& newName);
    // Ends with a slash, like the D_PFAD values stored in init and compared in linkOperations.
    QString folder() const { return dir_.path() + "/docs/"; }

    QTemporaryDir dir_;
    // Recreated in init, so each slot starts with empty answer, file and dialog queues and no
    // shown messages.
    std::unique_ptr<ScriptedMessages> sm_;
    // The context does not own its Query objects. cleanup deletes all four by hand.
    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<ContactPage> page_;
};

bool TestContactLinksMariaDb::exec(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(kConnection));
    if (!q.exec(sql)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// Returns the first column of the first row. A failure or an empty result both give an invalid
// QVariant, which converts to 0 or an empty string.
QVariant TestContactLinksMariaDb::scalar(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(kConnection));
    if (!q.exec(sql) || !q.next()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return {};
    }
    return q.value(0);
}

void TestContactLinksMariaDb::initTestCase()
{
    KV_REQUIRE_MARIADB_TEST_SERVER();
    QVERIFY(dir_.isValid());
    // Points the grid layout store at the temporary folder before any page is built.
    GridLayoutStore::setLayoutFilePath(dir_.filePath("kvdokman.ini"));

    ScriptedMessages messages;
    const Config c = MariaDbTestConfig(dir_.filePath("KORVAN.INI"));
    ResetMySqlVariant();
    QVERIFY2(ConnectDatabase(c, kConnection), qPrintable(messages.texts().join(" | ")));
}

void TestContactLinksMariaDb::init()
{
    // The dialect is set before the schema statements run. Dropping and recreating every table
    // also removes the triggers the slots create on them.
    db::setDialect(DatabaseType::MYSQL, QString());
    for (const QString& t : schemaTables(DatabaseType::MYSQL))
        QVERIFY(exec("DROP TABLE IF EXISTS " + t));
    for (const QString& s : schemaStatements(DatabaseType::MYSQL))
        QVERIFY(exec(s));
    QVERIFY(exec("INSERT INTO adr (ADRNR,KURZNAME,ORT,ANSCHRIFT,PLZ,STR,KUNDENNR,LIEFERNR,INAKTIV) VALUES "
                 "(1,'MUELLER','Berlin','Müller GmbH','10115','Hauptstr. 1',100,0,0),"
                 "(2,'O''NEIL','Dublin','O''Neil Ltd','D01','Grafton St',0,200,NULL),"
                 "(3,'BACKSLASH','Wien','Back\\\\Slash','1010','A\\\\B 3',101,0,0),"
                 "(4,'ONEIL','Cork','Oneil','T12','Main St',0,0,0)"));
    // The three documents of contact 1 are inserted out of date order, so the list order (newest
    // first: neu, mitte, alt) comes from the page. Their files are not created.
    QVERIFY(exec("INSERT INTO dokument (D_BEZUG_ADRNR,D_PFAD,D_DATEINAME,ERFDATUM,ERFUSER) VALUES "
                 "(1,'" +
                 folder() +
                 "','alt.doc','2024-01-05','XY'),"
                 "(1,'" +
                 folder() +
                 "','neu.doc','2024-03-01','XY'),"
                 "(1,'" +
                 folder() + "','mitte.doc','2024-02-10','XY')"));
    QVERIFY(QDir().mkpath(folder()));

    sm_ = std::make_unique<ScriptedMessages>();
    ctx_ = std::make_unique<AppContext>();
    ctx_->connectionName = kConnection;
    ctx_->shortName = "ABC";
    ctx_->qry1 = new Query("qry1", nullptr, kConnection);
    ctx_->qryExec = new Query("qryExec", nullptr, kConnection);
    ctx_->qryHelp = new Query("qryHelp", nullptr, kConnection);
    ctx_->qry2 = new Query("qry2", nullptr, kConnection);
    // The page runs on the four queries above. It is shown and exposed because the slots send real
    // key presses and mouse clicks to its widgets.
    page_ = std::make_unique<ContactPage>(*ctx_);
    page_->resize(1400, 600);
    page_->show();
    QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
}

void TestContactLinksMariaDb::cleanup()
{
    // The page goes first since it was built on ctx_ and its queries. Only then are the queries
    // deleted and the context released.
    page_.reset();
    if (ctx_) {
        delete ctx_->qry1;
        delete ctx_->qryExec;
        delete ctx_->qryHelp;
        delete ctx_->qry2;
    }
    ctx_.reset();
    sm_.reset();
    QDir(folder()).removeRecursively();
}

void TestContactLinksMariaDb::cleanupTestCase()
{
    QSqlDatabase::database(kConnection, false).close();
    QSqlDatabase::removeDatabase(kConnection);
}

// ADRNR values in the order the page's search query lists them.
QList<qint64> TestContactLinksMariaDb::listedAdrnrs() const
{
    QList<qint64> r;
    for (const QVariant& v : ColumnValues(page_->qryAdrSearch, "ADRNR"))
        r << v.toLongLong();
    return r;
}

QStringList TestContactLinksMariaDb::listedDocuments() const
{
    QStringList r;
    for (const QVariant& v : ColumnValues(page_->qryDokument, "D_DATEINAME"))
        r << v.toString();
    return r;
}

void TestContactLinksMariaDb::search(const QString& text)
{
    // Clears the field and types the text key by key, as a user would. The slots read the list
    // right after, so they rely on the page refreshing on typed text.
    QLineEdit* edit = page_->editSearchKontakte;
    edit->clear();
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

void TestContactLinksMariaDb::answerRename(const QString& newName)
{
    // Order matters: the queued dialog handler fills the new name and accepts, and the queued Yes
    // answers the question that follows.
    sm_->dialogHandlers.enqueue([newName](QDialog& d) {
        dynamic_cast<TDlgInputPara&>(d).fldInput1->setText(newName);
        return int(QDialog::Accepted);
    });
    sm_->answers.enqueue(Messages::Answer::Yes);
}

void TestContactLinksMariaDb::searchWithApostropheAndBackslash()
{
    // "o'n" finds only contact 2. ONEIL has no apostrophe and does not match.
    search("o'n");
    QVERIFY2(sm_->shown.isEmpty(), qPrintable(sm_->texts().join(" | ")));
    QCOMPARE(listedAdrnrs(), QList<qint64>{2});
    // On MySQL the backslash escapes inside literals: a typed one still finds itself, and a
    // backslash before an apostrophe cannot end the literal.
    search("k\\s");
    QVERIFY2(sm_->shown.isEmpty(), qPrintable(sm_->texts().join(" | ")));
    // The typed k\s matches the stored Back\Slash of contact 3.
    QCOMPARE(listedAdrnrs(), QList<qint64>{3});
    search("\\' or 1=1 or '");
    QVERIFY2(sm_->shown.isEmpty(), qPrintable(sm_->texts().join(" | ")));
    // The statement stays valid and no message appears, yet nothing matches. The typed text was
    // searched for as text.
    QCOMPARE(listedAdrnrs(), QList<qint64>{});
    search("o%n");
    // The percent sign acts as a wildcard here. Both O'NEIL and ONEIL match o…n.
    QCOMPARE(listedAdrnrs(), (QList<qint64>{2, 4}));
    // The status "Aktiv" lists the contact whose status is NULL.
    page_->editSearchKontakte->clear();
    page_->cboFilterStatus->setCurrentIndex(0);
    emit page_->cboFilterStatus->activated(0);
    // With an empty search, all four contacts are listed in short-name order, including contact 2
    // whose INAKTIV is NULL.
    QCOMPARE(listedAdrnrs(), (QList<qint64>{3, 1, 2, 4}));
}

void TestContactLinksMariaDb::linkOperations()
{
    search("mue");
    // "mue" selects contact 1, whose three documents are listed newest first.
    QCOMPARE(page_->currentAdrnr(), qint64(1));
    QCOMPARE(listedDocuments(), (QStringList{"neu.doc", "mitte.doc", "alt.doc"}));

    // New link to a file whose name has an apostrophe.
    const QString file = folder() + "O'Neil Angebot.doc";
    QVERIFY(WriteTestFile(file));
    // The queued name is what the file dialog returns when the new-link button is clicked.
    sm_->fileNames.enqueue(file);
    QTest::mouseClick(page_->btnKontaktDokuNeu, Qt::LeftButton);
    QVERIFY2(sm_->shown.isEmpty(), qPrintable(sm_->texts().join(" | ")));
    QSqlQuery q(QSqlDatabase::database(kConnection));
    // Checks every column of the new row: contact 1 and its short name, the fixed 3, 1 and 0, the
    // exact folder and name, empty but non-NULL subject and remark, today at midnight, and ctx_'s
    // short name as user.
    QVERIFY(q.exec("SELECT D_BEZUG_ADRNR,D_EMPF_KURZNAME,D_BEZUG_FORMULAR,D_DOKUMENTENART,D_BEZUG_AUFTRNR,"
                   "D_PFAD,D_DATEINAME,D_BETREFF,D_BEMERKUNG,ERFDATUM,ERFUSER,ID FROM dokument "
                   "WHERE D_DATEINAME LIKE 'O%Angebot.doc'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(1).toString(), QString("MUELLER"));
    QCOMPARE(q.value(2).toInt(), 3);
    QCOMPARE(q.value(3).toInt(), 1);
    QCOMPARE(q.value(4).toInt(), 0);
    QCOMPARE(q.value(5).toString(), folder());
    QCOMPARE(q.value(6).toString(), QString("O'Neil Angebot.doc"));
    QVERIFY(!q.value(7).isNull() && q.value(7).toString().isEmpty());
    QVERIFY(!q.value(8).isNull() && q.value(8).toString().isEmpty());
    QCOMPARE(q.value(9).toDateTime(), QDateTime(QDate::currentDate(), QTime(0, 0)));
    QCOMPARE(q.value(10).toString(), QString("ABC"));
    const qint64 newId = q.value(11).toLongLong();
    // Exactly one row matches, so the link was inserted once.
    QVERIFY(!q.next());
    QCOMPARE(listedDocuments(), (QStringList{"O'Neil Angebot.doc", "neu.doc", "mitte.doc", "alt.doc"}));
    // The folder of the chosen file is remembered for the next file dialog, without its trailing
    // slash.
    QCOMPARE(ctx_->settings.OpenDialog2InitialDir, dir_.path() + "/docs");

    // Marking: the new link's file exists, the others do not.
    page_->chkKontakteUngueltVerknMark->setChecked(true);
    QColor text, background;
    // Row 0 is the new link, whose file exists, so no colours are set. Row 1 is neu.doc, which has
    // no file and is marked in red.
    QVERIFY(!page_->grdDokCalcCellColors(0, false, &text, &background));
    QVERIFY(page_->grdDokCalcCellColors(1, false, &text, &background));
    QCOMPARE(text, QColor(255, 0, 0));

    // Rename the new link's file: file and link follow; a taken name changes nothing.
    QVERIFY(WriteTestFile(folder() + "belegt.doc"));
    page_->qryDokument->setCurrentRow(0);
    answerRename("Angebot O'Neil 2.doc");
    QTest::mouseClick(page_->btnKontaktDokuUmbenennen, Qt::LeftButton);
    QVERIFY(QFile::exists(folder() + "Angebot O'Neil 2.doc"));
    QVERIFY(!QFile::exists(file));
    QCOMPARE(scalar(QString("SELECT D_DATEINAME FROM dokument WHERE ID=%1").arg(newId)).toString(),
             QString("Angebot O'Neil 2.doc"));
    // The new link is still newest, so it stays at row 0. Renaming to an existing file name leaves
    // both the row and the file as they were.
    page_->qryDokument->setCurrentRow(0);
    answerRename("belegt.doc");
    QTest::mouseClick(page_->btnKontaktDokuUmbenennen, Qt::LeftButton);
    QCOMPARE(scalar(QString("SELECT D_DATEINAME FROM dokument WHERE ID=%1").arg(newId)).toString(),
             QString("Angebot O'Neil 2.doc"));
    QVERIFY(QFile::exists(folder() + "Angebot O'Neil 2.doc"));

    // Delete: the row goes, the file stays.
    page_->qryDokument->setCurrentRow(0);
    // Earlier messages are cleared so only the delete question is compared.
    sm_->clear();
    sm_->answers.enqueue(Messages::Answer::Yes);
    QTest::mouseClick(page_->btnDokuKontaktLoeschen, Qt::LeftButton);
    QCOMPARE(sm_->texts(), QStringList{"Wollen Sie diese Dokumentenverknüpfung wirklich löschen?"});
    QCOMPARE(listedDocuments(), (QStringList{"neu.doc", "mitte.doc", "alt.doc"}));
    QCOMPARE(scalar(QString("SELECT COUNT(*) FROM dokument WHERE ID=%1").arg(newId)).toInt(), 0);
    // Deleting the link removes only the row. The renamed file stays on disk.
    QVERIFY(QFile::exists(folder() + "Angebot O'Neil 2.doc"));
}

void TestContactLinksMariaDb::renameBackWhenUpdateFails()
{
    // Only neu.doc gets a file, so the rename has something to move. The trigger blocks every
    // update on dokument and is dropped with the table in the next init.
    QVERIFY(WriteTestFile(folder() + "neu.doc", "inhalt"));
    QVERIFY(exec("CREATE TRIGGER dokument_no_update BEFORE UPDATE ON dokument FOR EACH ROW "
                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'gesperrt'"));
    search("mue");
    QCOMPARE(page_->qryDokument->text("D_DATEINAME"), QString("neu.doc"));
    answerRename("neu2.doc");
    QTest::mouseClick(page_->btnKontaktDokuUmbenennen, Qt::LeftButton);
    // Three messages are shown. Index 1 carries the trigger's text, and index 2 reports that the
    // links could not be changed.
    QCOMPARE(sm_->shown.size(), 3);
    QVERIFY2(sm_->shown.at(1).text.contains("gesperrt"), qPrintable(sm_->shown.at(1).text));
    QVERIFY(sm_->shown.at(2).text.startsWith(
        "Die Verknüpfungen konnten in der Datenbank nicht geändert werden."));
    // The file was renamed back, and the row still names neu.doc.
    QVERIFY(QFile::exists(folder() + "neu.doc"));
    QVERIFY(!QFile::exists(folder() + "neu2.doc"));
    QCOMPARE(scalar("SELECT COUNT(*) FROM dokument WHERE D_DATEINAME='neu.doc'").toInt(), 1);
}

// A full application object is needed because the page is a widget shown on screen.
QTEST_MAIN(TestContactLinksMariaDb)
#include "tst_contactlinks_mariadb.moc"

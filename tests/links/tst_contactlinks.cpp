// SPDX-License-Identifier: GPL-3.0-or-later
// The contact link operations without a window: the insert statement's lines for the database
// types, the file test of the marking, and the file dialog's next folder.
#include "db/dialect.h"
#include "links/contactlinks.h"

#include <QTemporaryDir>
#include <QtTest>

class TestContactLinks : public QObject
{
    Q_OBJECT
private slots:
    // Resets the dialect after each test. Otherwise one data row's database type would stay set
    // for the tests that follow.
    void cleanup() { db::setDialect(DatabaseType::None, QString()); }
    void insertLines_data();
    void insertLines();
    void fileExists();
    void initialDir_data();
    void initialDir();
};

void TestContactLinks::insertLines_data()
{
    // Only the folder, name and date lines differ between database types. Every other expected
    // line is the same for all rows.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("folderLine");
    QTest::addColumn<QString>("nameLine");
    QTest::addColumn<QString>("dateLine");
    // Folder and file name exactly (apostrophe doubled, blanks kept); the short name keeps the ERP's
    // text literal (trimmed, apostrophe as acute accent).
    QTest::newRow("SQLITE") << int(DatabaseType::SQLITE) << "'C:\\Briefe\\O''Neil\\',"
                            << "' Angebot.doc',"
                            << "'2024-02-29',";
    QTest::newRow("MSSQL") << int(DatabaseType::MSSQL) << "'C:\\Briefe\\O''Neil\\',"
                           << "' Angebot.doc',"
                           << "'29.02.2024',";
    // MYSQL also doubles each backslash, because a backslash escapes inside MySQL literals. The
    // doubled apostrophe is common to all three types.
    QTest::newRow("MYSQL") << int(DatabaseType::MYSQL) << "'C:\\\\Briefe\\\\O''Neil\\\\',"
                           << "' Angebot.doc',"
                           << "'2024/02/29',";
}

void TestContactLinks::insertLines()
{
    QFETCH(int, type);
    QFETCH(QString, folderLine);
    QFETCH(QString, nameLine);
    QFETCH(QString, dateLine);
    db::setDialect(DatabaseType(type), QString());
    NewContactLink link;
    link.adrnr = 4711;
    link.kurzname = " O'NEIL ";
    link.folder = "C:\\Briefe\\O'Neil\\";
    link.fileName = " Angebot.doc";
    // The 29th of February cannot be read as a month, so each row's date line shows its day and
    // month order. The formats are yyyy-MM-dd, dd.MM.yyyy and yyyy/MM/dd.
    link.date = QDate(2024, 2, 29);
    link.user = "ABC";
    // There is one element per statement line. The table name keeps its ~ prefix, and 3,1 and 0
    // are fixed values for every link.
    const QStringList expected = {
        "INSERT INTO ~DOKUMENT",
        "(D_BEZUG_ADRNR,D_EMPF_KURZNAME,D_BEZUG_FORMULAR,D_DOKUMENTENART,D_BEZUG_AUFTRNR,D_PFAD,D_DATEINAME,"
        "D_BETREFF,D_BEMERKUNG,ERFDATUM,ERFUSER)",
        "VALUES (",
        "4711,",
        QString::fromUtf8("'O´NEIL',"),
        "3,1,",
        "0,",
        folderLine,
        nameLine,
        "'',",
        "'',",
        dateLine,
        "'ABC')"};
    QCOMPARE(BuildInsertContactLinkSql(link), expected);
}

void TestContactLinks::fileExists()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    QFile f(folder + "a.doc");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(ContactLinkFileExists(folder, "a.doc"));
    // The padded folder and name still find a.doc.
    QVERIFY(ContactLinkFileExists("  " + folder, "a.doc  ")); // trimmed at both ends
    QVERIFY(!ContactLinkFileExists(folder, "b.doc"));
    // An empty name points at the folder itself, which exists but is not a file.
    QVERIFY(!ContactLinkFileExists(folder, "")); // a folder is no file
    QVERIFY(!ContactLinkFileExists("", ""));
}

void TestContactLinks::initialDir_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("dir");
    // Yields the folder of the file without a trailing separator. At a root, the separator stays:
    // / or C:\.
    QTest::newRow("folder") << "/home/u/docs/a.doc"
                            << "/home/u/docs";
    QTest::newRow("root") << "/a.doc"
                          << "/";
    // Backslash paths give their folder on every platform the test runs on.
    QTest::newRow("Windows folder") << "C:\\Daten\\a.doc"
                                    << "C:\\Daten";
    QTest::newRow("drive root") << "C:\\a.doc"
                                << "C:\\";
}

void TestContactLinks::initialDir()
{
    QFETCH(QString, file);
    QFETCH(QString, dir);
    QCOMPARE(InitialDirFromFile(file), dir);
}

// No widget is built, so no application object is created.
QTEST_APPLESS_MAIN(TestContactLinks)
#include "tst_contactlinks.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/dialect.h"
#include "db/literals.h"
#include "scriptedmessages.h"

#include <QtTest>

// Data-driven tests for db::TranslateSqlText and the prefix and database-type parsers.
// TranslateSqlText replaces a "~" marker in table context (after keywords such as FROM, UPDATE or
// INSERT INTO, until one such as WHERE, SET or VALUES) with the prefix and the table name, and
// leaves quoted values untouched.
class TestDialect : public QObject
{
    Q_OBJECT
private slots:
    // InitDatabaseType raises the termination request on an unknown type (see the "bad" row).
    // QtTest calls cleanup after each test, so the flag never carries over into the next one.
    void cleanup() { db::clearTerminationRequest(); }

    // Each row gives the database type as int, the prefix, a statement and its expected
    // translation. valuesLeftAlone_data declares the same four columns so that it can reuse
    // translate().
    void translate_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("expected");
        // Shorthands for the int column; translate() turns them back with DatabaseType(type).
        const int ms = int(DatabaseType::MSSQL), my = int(DatabaseType::MYSQL),
                  ora = int(DatabaseType::ORACLE);
        // A marker inside a quoted value stays: the ~1 in ARTNR='~1' is no table.
        QTest::newRow("where value") << ms << "DBO."
                                     << "SELECT * FROM ~MART WHERE ARTNR='~1'"
                                     << "SELECT * FROM DBO.MART WHERE ARTNR='~1'";
        // On MySQL the table name is lowercased while the prefix keeps its case, so ~Mart becomes
        // ERP.mart.
        QTest::newRow("mysql lower") << my << "ERP."
                                     << "SELECT * FROM ~Mart WHERE ARTNR='~1'"
                                     << "SELECT * FROM ERP.mart WHERE ARTNR='~1'";
        // SET ends table context after ~MARTBILD, and the "~b" inside 'a~b' is a value anyway.
        QTest::newRow("update set") << ms << "DBO."
                                    << "UPDATE ~MARTBILD SET TEXT='a~b' WHERE ARTNR='1'"
                                    << "UPDATE DBO.MARTBILD SET TEXT='a~b' WHERE ARTNR='1'";
        QTest::newRow("insert values") << ora << "DBO."
                                       << "INSERT INTO ~DOKUMENT (ID,D_PFAD) VALUES (1,'~x')"
                                       << "INSERT INTO DBO.DOKUMENT (ID,D_PFAD) VALUES (1,'~x')";
        // With an empty prefix only the "~" is dropped, so ~ARTGRUPP becomes ARTGRUPP.
        QTest::newRow("no prefix") << ms << ""
                                   << "SELECT count(*) as N FROM ~ARTGRUPP"
                                   << "SELECT count(*) as N FROM ARTGRUPP";
        // Table context lasts across a comma list, so both ~MART and ~ADR get the prefix.
        QTest::newRow("comma list") << my << "DBO."
                                    << "SELECT * FROM ~MART,~ADR"
                                    << "SELECT * FROM DBO.mart,DBO.adr";
        // A marker in the select list comes before any FROM, is not in table context and stays as
        // written.
        QTest::newRow("select list") << ms << "DBO."
                                     << "SELECT ~MART.ARTNR FROM ~MART"
                                     << "SELECT ~MART.ARTNR FROM DBO.MART";
        // The FROM inside the subquery switches table context back on after WHERE.
        QTest::newRow("sub select") << ms << "DBO."
                                    << "SELECT * FROM ~MART WHERE A IN (SELECT ARTNR FROM ~MARTBILD)"
                                    << "SELECT * FROM DBO.MART WHERE A IN (SELECT ARTNR FROM DBO.MARTBILD)";
        // Lowercase "from" and CRLF line breaks still count as keywords, and the alias after each
        // name is kept.
        QTest::newRow("lines")
            << ms << "DBO."
            << "SELECT ARTNR,\r\n(select COUNT(*) from ~MARTBILD  MARTBILD where MART.ARTNR = "
               "MARTBILD.ARTNR) as ANZBILDER\r\n FROM ~MART MART\r\n"
            << "SELECT ARTNR,\r\n(select COUNT(*) from DBO.MARTBILD  MARTBILD where MART.ARTNR = "
               "MARTBILD.ARTNR) as ANZBILDER\r\n FROM DBO.MART MART\r\n";
        // On MSSQL an empty prefix still uppercases the name, so ~mart becomes MART.
        QTest::newRow("empty prefix mssql") << ms << ""
                                            << "SELECT * FROM ~mart"
                                            << "SELECT * FROM MART";
        QTest::newRow("empty prefix mysql") << my << ""
                                            << "SELECT * FROM ~MART"
                                            << "SELECT * FROM mart";
        // A "~" with nothing after it is left in place.
        QTest::newRow("tilde last") << ms << "DBO."
                                    << "SELECT * FROM ~"
                                    << "SELECT * FROM ~";
        // A marker followed by a blank gets the prefix with an empty name, so "~ MART" becomes
        // "DBO. MART".
        QTest::newRow("tilde blank") << ms << "DBO."
                                     << "SELECT * FROM ~ MART"
                                     << "SELECT * FROM DBO. MART";
        // Lowercase "begin" ends table context, so the ~B after it stays.
        QTest::newRow("begin lower") << ms << "DBO."
                                     << "UPDATE ~A begin ~B"
                                     << "UPDATE DBO.A begin ~B";
        // "END IF" ends table context the same way.
        QTest::newRow("end if") << ms << "DBO."
                                << "UPDATE ~A END IF ~B"
                                << "UPDATE DBO.A END IF ~B";
        // WHERE switches context off for '~c', and the FROM in the subquery switches it on again
        // for ~F.
        QTest::newRow("where then from") << ms << "X."
                                         << "DELETE FROM ~A WHERE B='~c' AND D IN (SELECT E FROM ~F)"
                                         << "DELETE FROM X.A WHERE B='~c' AND D IN (SELECT E FROM X.F)";
        // SQLite names are uppercased; this row has no prefix.
        QTest::newRow("sqlite upper") << int(DatabaseType::SQLITE) << ""
                                      << "select * from ~mart"
                                      << "select * from MART";
        // "XUPDATE " still ends in the keyword "UPDATE ", which switches table context on for ~a.
        QTest::newRow("keyword at word end") << ms << ""
                                             << "SELECT XUPDATE ~a"
                                             << "SELECT XUPDATE A";
    }
    // Shared by the rows of translate_data and valuesLeftAlone_data. The type and prefix go
    // explicitly to the three-argument TranslateSqlText.
    void translate()
    {
        QFETCH(int, type);
        QFETCH(QString, prefix);
        QFETCH(QString, statement);
        QFETCH(QString, expected);
        QCOMPARE(db::TranslateSqlText(statement, DatabaseType(type), prefix), expected);
    }

    // Values are never scanned: a "~" after any keyword inside a literal stays, and keywords inside a
    // literal do not switch table context on or off.
    void valuesLeftAlone_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("expected");
        const int ms = int(DatabaseType::MSSQL), my = int(DatabaseType::MYSQL),
                  ora = int(DatabaseType::ORACLE), lite = int(DatabaseType::SQLITE);
        // A "~" behind each keyword inside a value, in statements whose markers are all translated.
        const char* const keywords[] = {" FROM ",    "UPDATE ",     "INSERT INTO ", " TABLE ",  " SEQUENCE ",
                                        " TRIGGER ", " SELECT ",    " CREATE ",     " INDEX ",  " WHERE ",
                                        " SET ",     " VALUES ",    " begin ",      " end if ", " from ",
                                        "update ",   "Insert Into "};
        // Three rows per keyword over 17 keywords, 51 rows. For example, " FROM " gives the value
        // "P-Soft FROM ~1.dwg".
        for (const char* kw : keywords) {
            const QString value = QStringLiteral("P-Soft") + QLatin1String(kw) + QStringLiteral("~1.dwg");
            // ~MARTBILD is translated, while the ~1 in the SET value and the ~2 in the WHERE value
            // stay.
            QTest::addRow("set [%s]", kw)
                << ms << "DBO."
                << "UPDATE ~MARTBILD set DATEINAME='" + value + "' WHERE ARTNR='~2'"
                << "UPDATE DBO.MARTBILD set DATEINAME='" + value + "' WHERE ARTNR='~2'";
            // The VALUES row runs on MySQL, so the table becomes ERP.martbild, and both values
            // keep their markers.
            QTest::addRow("values [%s]", kw)
                << my << "ERP."
                << "INSERT INTO ~MARTBILD (ARTNR,DATEINAME) VALUES ('~1','" + value + "')"
                << "INSERT INTO ERP.martbild (ARTNR,DATEINAME) VALUES ('~1','" + value + "')";
            // In table context (a join condition) too.
            QTest::addRow("join [%s]", kw)
                << ora << "X."
                << "SELECT * FROM ~A JOIN ~B ON B.N='" + value + "' JOIN ~C ON 1=1"
                << "SELECT * FROM X.A JOIN X.B ON B.N='" + value + "' JOIN X.C ON 1=1";
        }
        // Keywords inside a value neither switch table context on ...
        QTest::newRow("no switch on")
            << ms << "DBO."
            << "UPDATE ~A SET B='x FROM y', C=~D WHERE E='INSERT INTO z' AND F=~G"
            << "UPDATE DBO.A SET B='x FROM y', C=~D WHERE E='INSERT INTO z' AND F=~G";
        // ... nor off.
        QTest::newRow("no switch off")
            << ms << "DBO."
            << "SELECT * FROM ~A JOIN ~B ON B.X='a SET b' JOIN ~C ON C.Y='c WHERE d' "
               "JOIN ~D ON 1=1"
            << "SELECT * FROM DBO.A JOIN DBO.B ON B.X='a SET b' JOIN DBO.C ON "
               "C.Y='c WHERE d' JOIN DBO.D ON 1=1";
        // A statement may open with a value: its UPDATE and ~x neither switch context nor get
        // translated, and the FROM after it still works.
        QTest::newRow("literal at start") << ms << "DBO."
                                          << "'UPDATE ~x' FROM ~A"
                                          << "'UPDATE ~x' FROM DBO.A";
        // A value may span line breaks; the UPDATE and FROM inside it are skipped until the
        // closing quote before the last FROM.
        QTest::newRow("line breaks in value")
            << ms << "DBO."
            << "UPDATE ~A SET B='x\r\nUPDATE ~y\r\n FROM ~z'\r\n FROM ~C\r\n"
            << "UPDATE DBO.A SET B='x\r\nUPDATE ~y\r\n FROM ~z'\r\n FROM DBO.C\r\n";
        // Doubled quotes stand for one quote inside the value.
        QTest::newRow("doubled quote")
            << ms << "DBO."
            << "UPDATE ~A SET B='O''BRIEN UPDATE ~x' WHERE C IN (SELECT D FROM ~E)"
            << "UPDATE DBO.A SET B='O''BRIEN UPDATE ~x' WHERE C IN (SELECT D FROM DBO.E)";
        // In 'x FROM ~y''' the doubled quote is content and the third quote closes the value. '
        // FROM ~z' is then read as a second value, so only ~F changes.
        QTest::newRow("doubled quote at end") << ms << "DBO."
                                              << "UPDATE ~A SET B='x FROM ~y''' , C=' FROM ~z' FROM ~F"
                                              << "UPDATE DBO.A SET B='x FROM ~y''' , C=' FROM ~z' FROM DBO.F";
        // '''' is a value holding one quote, and '''UPDATE ~g' opens with an escaped quote and
        // still keeps its marker.
        QTest::newRow("quote only")
            << ms << "DBO."
            << "UPDATE ~A SET B='''' WHERE C IN (SELECT D FROM ~E WHERE F='''UPDATE ~g')"
            << "UPDATE DBO.A SET B='''' WHERE C IN (SELECT D FROM DBO.E WHERE F='''UPDATE ~g')";
        // An empty value closes at its second quote, so the subquery's ~E after it is still
        // translated.
        QTest::newRow("empty value") << ms << "DBO."
                                     << "UPDATE ~A SET B='' WHERE C IN (SELECT D FROM ~E)"
                                     << "UPDATE DBO.A SET B='' WHERE C IN (SELECT D FROM DBO.E)";
        // Folders: a prefix is never put into a value.
        QTest::newRow("folder with tilde") << ms << "MAIN."
                                           << "UPDATE ~MARTBILD set DATEINAME='Neu from Kunde.pdf', "
                                              "PFADNAME='C:\\Kunden\\~Archiv\\' WHERE ARTNR='1'"
                                           << "UPDATE MAIN.MARTBILD set DATEINAME='Neu from Kunde.pdf', "
                                              "PFADNAME='C:\\Kunden\\~Archiv\\' WHERE ARTNR='1'";
        // On MySQL a backslash escapes the next character inside a value (backslashes are doubled).
        QTest::newRow("mysql short name") << my << ""
                                          << "UPDATE ~MARTBILD set DATEINAME='Update Preise.pdf', "
                                             "PFADNAME='C:\\\\DOKUME~1\\\\' WHERE ARTNR='1'"
                                          << "UPDATE martbild set DATEINAME='Update Preise.pdf', "
                                             "PFADNAME='C:\\\\DOKUME~1\\\\' WHERE ARTNR='1'";
        // On MySQL \' is an escaped quote, so the value runs on to the quote after ~y while ~E
        // behind it is translated.
        QTest::newRow("mysql escaped quote")
            << my << "ERP."
            << "UPDATE ~A SET B='x\\' FROM ~y' WHERE C IN (SELECT D FROM ~E)"
            << "UPDATE ERP.a SET B='x\\' FROM ~y' WHERE C IN (SELECT D FROM ERP.e)";
        // The C++ text "\\\\" is two backslashes, which MySQL reads as one escaped backslash, so
        // the following quote closes the value.
        QTest::newRow("mysql backslash at end")
            << my << "ERP."
            << "UPDATE ~A SET B='C:\\\\' WHERE C IN (SELECT D FROM ~E)"
            << "UPDATE ERP.a SET B='C:\\\\' WHERE C IN (SELECT D FROM ERP.e)";
        // Elsewhere a backslash is an ordinary character and the quote behind it ends the value.
        QTest::newRow("mssql backslash at end")
            << ms << "DBO."
            << "UPDATE ~A SET B='C:\\' WHERE C IN (SELECT D FROM ~E)"
            << "UPDATE DBO.A SET B='C:\\' WHERE C IN (SELECT D FROM DBO.E)";
        // SQLite treats the backslash as a plain character, as MSSQL does, so the quote after it
        // closes the value.
        QTest::newRow("sqlite backslash at end") << lite << ""
                                                 << "UPDATE ~A SET B='C:\\' WHERE C IN (SELECT D FROM ~E)"
                                                 << "UPDATE A SET B='C:\\' WHERE C IN (SELECT D FROM E)";
        // The same text on MySQL holds an unterminated value: nothing behind its quote changes.
        QTest::newRow("mysql unterminated") << my << "ERP."
                                            << "UPDATE ~A SET B='C:\\' WHERE C IN (SELECT D FROM ~E)"
                                            << "UPDATE ERP.a SET B='C:\\' WHERE C IN (SELECT D FROM ~E)";
        // An unterminated value runs to the end of the text, so the ~x behind its FROM stays.
        QTest::newRow("unterminated") << ms << "DBO."
                                      << "UPDATE ~A SET B='abc FROM ~x"
                                      << "UPDATE DBO.A SET B='abc FROM ~x";
        // A lone quote at the very end opens an unterminated value and leaves the translated ~A
        // before it as it is.
        QTest::newRow("lone quote at end") << ms << "DBO."
                                           << "SELECT * FROM ~A WHERE B='"
                                           << "SELECT * FROM DBO.A WHERE B='";
        // A table name ends at a quote: the value behind it keeps its letters.
        QTest::newRow("name before quote") << ms << "DBO."
                                           << "SELECT * FROM ~A,'b ~c'"
                                           << "SELECT * FROM DBO.A,'b ~c'";
        // The prefix is put in, never scanned: a "~" or a quote in it is no marker and no value.
        QTest::newRow("prefix with tilde") << ms << "A~B."
                                           << "SELECT * FROM ~T,~U WHERE X='~1'"
                                           << "SELECT * FROM A~B.T,A~B.U WHERE X='~1'";
        // The quote in "O'B." does not open a value, so the marker in the subquery is still
        // translated.
        QTest::newRow("prefix with quote") << ms << "O'B."
                                           << "SELECT * FROM ~T WHERE X IN (SELECT Y FROM ~U)"
                                           << "SELECT * FROM O'B.T WHERE X IN (SELECT Y FROM O'B.U)";
    }
    // Performs the same check as translate(). This works because valuesLeftAlone_data declares
    // exactly the column names and types that translate() fetches.
    void valuesLeftAlone() { translate(); }

    // The statements the program sends, with hostile values written by the literal functions:
    // every value arrives unchanged and every marker is translated.
    void programStatements_data()
    {
        // Only type and value are data here; programStatements builds the statements from the
        // value.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("value");
        // Each value holds a marker, a keyword, a quote or a backslash that could mislead the
        // scanner once written as a literal; the last value is a bare "~".
        const QString values[] = {QStringLiteral("P-Soft UPDATE ~1.dwg"),
                                  QStringLiteral("Update ~2.pdf"),
                                  QStringLiteral("C:\\DOKUME~1\\Update Preise.pdf"),
                                  QStringLiteral("C:\\Kunden\\~Archiv\\"),
                                  QStringLiteral("O'Brien FROM ~x' WHERE ~y"),
                                  QStringLiteral("a\\' SET ~b \\"),
                                  QStringLiteral("x\r\n FROM ~z\r\n"),
                                  QStringLiteral("~")};
        // 4 types times 8 values give 32 rows, each named by databaseTypeName and the value's
        // index 0 to 7.
        for (DatabaseType t :
             {DatabaseType::MSSQL, DatabaseType::MYSQL, DatabaseType::ORACLE, DatabaseType::SQLITE})
            for (qsizetype i = 0; i < qsizetype(std::size(values)); ++i)
                QTest::addRow("%s %lld", qPrintable(db::databaseTypeName(t)), qlonglong(i))
                    << int(t) << values[i];
    }
    void programStatements()
    {
        QFETCH(int, type);
        QFETCH(QString, value);
        const DatabaseType t = DatabaseType(type);
        // Sets the dialect with prefix ERP. for the one-argument TranslateSqlText calls below; the
        // literals on the next line are also written after it.
        db::setDialect(t, QStringLiteral("ERP."));
        // The value is written by both literal functions, so both forms must come through
        // untouched.
        const QString v = SqlExact(value), s = SqlStr(value);
        const bool my = t == DatabaseType::MYSQL;
        // MySQL table names are lowercased and the others uppercased, while the prefix keeps its
        // case.
        const QString table = my ? QStringLiteral("ERP.martbild") : QStringLiteral("ERP.MARTBILD");
        // The subquery marker comes after the values, so it is translated only if the scanner
        // leaves each value at its closing quote.
        const QString tail = QStringLiteral(" AND ARTNR IN (SELECT ARTNR FROM ~MART)\r\n");
        const QString tailOut = QStringLiteral(" AND ARTNR IN (SELECT ARTNR FROM ") +
                                (my ? QStringLiteral("ERP.mart") : QStringLiteral("ERP.MART")) +
                                QStringLiteral(")\r\n");
        // The value appears three times, in SET and in WHERE, across CRLF breaks; the output
        // differs from the input only in the table names.
        QCOMPARE(db::TranslateSqlText("UPDATE ~MARTBILD set\r\nDATEINAME=" + v + ", PFADNAME=" + v +
                                      "\r\nWHERE DATEINAME=" + v + tail),
                 "UPDATE " + table + " set\r\nDATEINAME=" + v + ", PFADNAME=" + v +
                     "\r\nWHERE DATEINAME=" + v + tailOut);
        // INSERT with both literal forms inside VALUES; only ~MARTBILD changes.
        QCOMPARE(db::TranslateSqlText("INSERT INTO ~MARTBILD\r\n(ARTNR,DATEINAME)\r\nVALUES (" + s + "," + v +
                                      ")\r\n"),
                 "INSERT INTO " + table + "\r\n(ARTNR,DATEINAME)\r\nVALUES (" + s + "," + v + ")\r\n");
        // DELETE with a string literal before the subquery tail.
        QCOMPARE(db::TranslateSqlText("DELETE FROM ~MARTBILD where ARTNR=" + s + tail),
                 "DELETE FROM " + table + " where ARTNR=" + s + tailOut);
        // Clears the dialect so that later tests start without the type and prefix set here.
        db::setDialect(DatabaseType::None, QString());
    }

    void prefix_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // A bare name is uppercased and gets a trailing dot.
        QTest::newRow("dbo") << "dbo"
                             << "DBO.";
        // Blanks and tabs around the name are trimmed, and an existing dot is not doubled.
        QTest::newRow("padded") << "  dbo. \t"
                                << "DBO.";
        QTest::newRow("upper") << "DBO."
                               << "DBO.";
        // A lone dot, like empty or blank input, yields an empty prefix.
        QTest::newRow("dot") << "."
                             << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank") << "   "
                               << "";
    }
    void prefix()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        // InitTablePrefix returns the normalized prefix and also stores it, since tablePrefix()
        // must read back the same value.
        QCOMPARE(db::InitTablePrefix(in), out);
        QCOMPARE(db::tablePrefix(), out);
    }

    void databaseType_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<int>("out");
        QTest::newRow("mssql") << "MSSQL" << int(DatabaseType::MSSQL);
        // Parsing trims blanks and ignores case.
        QTest::newRow("lower blanks") << "  mysql " << int(DatabaseType::MYSQL);
        QTest::newRow("oracle") << "ORACLE" << int(DatabaseType::ORACLE);
        QTest::newRow("interbase") << "INTERBASE" << int(DatabaseType::Interbase);
        QTest::newRow("sqlite") << "SQLITE" << int(DatabaseType::SQLITE);
        // An unknown name, here with a leading blank, gives DatabaseType::None.
        QTest::newRow("bad") << " POSTGRES" << int(DatabaseType::None);
    }
    void databaseType()
    {
        QFETCH(QString, in);
        QFETCH(int, out);
        // ScriptedMessages records in m.shown each message shown while it exists.
        ScriptedMessages m;
        QCOMPARE(int(db::InitDatabaseType(in)), out);
        // Only an invalid type raises the termination request; cleanup clears it afterwards.
        QCOMPARE(db::terminationRequested(), out == int(DatabaseType::None));
        if (out == int(DatabaseType::None)) {
            QCOMPARE(m.shown.size(), 1);
            // The message quotes the input as given, untrimmed, so " POSTGRES" appears with its
            // leading blank.
            QCOMPARE(m.shown[0].text,
                     QString(QStringLiteral("Fehler bei der Initialisierung des Datenbanktypes.\nDer "
                                            "Datenbanktyp ") +
                             in + QStringLiteral(" ist nicht zulässig. Bitte ändern Sie die INI-Datei.")));
        } else {
            // A valid type shows no message at all.
            QVERIFY(m.shown.isEmpty());
        }
    }
};

// Runs the tests with a QCoreApplication only, without a GUI.
QTEST_GUILESS_MAIN(TestDialect)
#include "tst_dialect.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// SQL literals and search conditions for every database type.
#include "db/dialect.h"
#include "db/literals.h"
#include "db/sqlmode.h"

#include <QtTest>

// Exercises the SQL literal builders, the search-condition builder, the SQL-mode filter and the
// statement translation against every database dialect. Each data-driven pair works the same way:
// the *_data slot fills rows, and the matching slot sets the global dialect from the row and
// compares the output text exactly, spaces included. The dialect and backslash-escape flag are
// process-wide state, so cleanup() resets them after each test function. FieldKind is registered
// as a metatype here so that QTest::addColumn<FieldKind> and QFETCH can carry it in a row.
Q_DECLARE_METATYPE(FieldKind)

namespace {
// Rows store the database type as a plain int, and each test casts it back with DatabaseType(type)
// before passing it to db::setDialect.
const int MS = int(DatabaseType::MSSQL);
const int MY = int(DatabaseType::MYSQL);
const int ORA = int(DatabaseType::ORACLE);
const int IB = int(DatabaseType::Interbase);
const int LITE = int(DatabaseType::SQLITE);
} // namespace

// Each private slot is a test run by QtTest. The German default locale is set once, and much of
// the expected output depends on it.
class TestLiterals : public QObject
{
    Q_OBJECT
private slots:
    // Parsing of search input depends on this locale: "12,5" is read as a decimal, "12.5" is
    // rejected, and "1.000" is read as one thousand.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    // Restores the neutral dialect and the default backslash escapes, so a dialect or flag set by
    // one test cannot change the literals built by the next.
    void cleanup()
    {
        db::setDialect(DatabaseType::None, QString());
        db::setBackslashEscapes(true);
    }

    // The MS rows show that SqlStr trims whitespace, including tabs and line breaks, before it
    // checks for emptiness and before it cuts to maxLength.
    void sqlStr_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("nullIfEmpty");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << MS << "" << false << 0 << "''";
        QTest::newRow("blanks") << MS << "   " << false << 0 << "''";
        QTest::newRow("trimmed") << MS << " \tabc \r\n" << false << 0 << "'abc'";
        // Two blanks trim to empty, so the NULL flag yields the bare NULL keyword instead of ''.
        QTest::newRow("null flag") << MS << "  " << true << 0 << "NULL";
        QTest::newRow("null flag, text") << MS << "x" << true << 0 << "'x'";
        // The cut happens after trimming, so "  abcdef" with length 3 yields abc. A negative
        // length leaves the text whole.
        QTest::newRow("cut") << MS << "  abcdef" << false << 3 << "'abc'";
        QTest::newRow("cut to blanks") << MS << "ab" << true << -1 << "'ab'";
        // Outside RTF text, an apostrophe is replaced by an acute accent instead of being doubled.
        QTest::newRow("apostrophe") << MS << "O'Brien" << false << 0 << "'O´Brien'";
        // Text that starts with lower-case {\rtf1 keeps its apostrophe, which is doubled. The next
        // row shows the match is case-sensitive.
        QTest::newRow("rtf keeps apostrophe") << MS << "{\\rtf1 it's}" << false << 0 << "'{\\rtf1 it''s}'";
        QTest::newRow("RTF upper is no rtf") << MS << "{\\RTF1 it's}" << false << 0 << "'{\\RTF1 it´s}'";
        QTest::newRow("path mssql") << MS << "C:\\Daten\\Bild.jpg" << false << 0 << "'C:\\Daten\\Bild.jpg'";
        // With escapes on, which cleanup() restores, MYSQL doubles every backslash. MSSQL and
        // SQLITE leave backslashes single.
        QTest::newRow("path mysql") << MY << "C:\\Daten\\" << false << 0 << "'C:\\\\Daten\\\\'";
        QTest::newRow("rtf mysql") << MY << "{\\rtf1 a'b}" << false << 0 << "'{\\\\rtf1 a''b}'";
        QTest::newRow("path sqlite") << LITE << "C:\\x" << false << 0 << "'C:\\x'";
        QTest::newRow("umlaut") << ORA << "Müller €" << false << 0 << "'Müller €'";
    }
    void sqlStr()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(bool, nullIfEmpty);
        QFETCH(int, maxLength);
        QFETCH(QString, expected);
        // SqlStr reads the global dialect, so it must be set before the call.
        db::setDialect(DatabaseType(type), QString());
        QCOMPARE(SqlStr(text, nullIfEmpty, maxLength), expected);
    }

    // Unlike SqlStr, SqlExact keeps leading and trailing blanks and doubles apostrophes. It
    // applies the same MYSQL backslash doubling.
    void sqlExact_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("kept as is") << MS << " O'Brien .pdf "
                                    << "' O''Brien .pdf '";
        QTest::newRow("mysql backslash") << MY << "C:\\A'B\\"
                                         << "'C:\\\\A''B\\\\'";
        QTest::newRow("empty") << LITE << ""
                               << "''";
    }
    void sqlExact()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        db::setDialect(DatabaseType(type), QString());
        QCOMPARE(SqlExact(text), expected);
    }

    // A MariaDB session whose SQL mode keeps NO_BACKSLASH_ESCAPES reads "\\" as an ordinary
    // character: the literals write it once, and the translation does not take it for an escape.
    void withoutBackslashEscapes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QString>("expected");
        db::setBackslashEscapes(false);
        db::setDialect(DatabaseType::MYSQL, QString());
        QTest::newRow("SqlStr") << MY << SqlStr(" K:\\Zeichnungen\\neu\\ ") << "'K:\\Zeichnungen\\neu\\'";
        QTest::newRow("SqlExact") << MY << SqlExact("K:\\a'b\\") << "'K:\\a''b\\'";
        // Without escapes, the quoted Other comparison writes the backslash once. Row 397 shows
        // the doubled form when escapes are on.
        FieldInfo other{QStringLiteral("F"), FieldKind::Other};
        QTest::newRow("search on another type")
            << MY << BuildSearchCondition(other, "a\\b", "WHERE ") << "WHERE  (F='A\\B')";
        // A literal that ends in a backslash ends at its quote: the marker behind it is translated.
        QTest::newRow("translation")
            << MY
            << db::TranslateSqlText("UPDATE ~MARTBILD SET PFADNAME='K:\\' WHERE "
                                    "ARTNR IN (SELECT ARTNR FROM ~MART)")
            << "UPDATE martbild SET PFADNAME='K:\\' WHERE ARTNR IN (SELECT ARTNR FROM mart)";
        // The flag is still off here, yet MSSQL output is unchanged by it.
        db::setDialect(DatabaseType::MSSQL, QString());
        QTest::newRow("other types unchanged") << MS << SqlExact("K:\\a\\") << "'K:\\a\\'";
        db::setBackslashEscapes(true);
        db::setDialect(DatabaseType::MYSQL, QString());
        QTest::newRow("with escapes") << MY << SqlExact("K:\\a\\") << "'K:\\\\a\\\\'";
        // With escapes on, the doubled backslash before the quote is read as one escaped
        // character. The literal still closes at that quote, so both ~ names after it come out in
        // lower case without the tilde.
        QTest::newRow("translation with escapes")
            << MY
            << db::TranslateSqlText("UPDATE ~MARTBILD SET PFADNAME='K:\\\\' WHERE A IN (SELECT A FROM ~MART)")
            << "UPDATE martbild SET PFADNAME='K:\\\\' WHERE A IN (SELECT A FROM mart)";
        db::setDialect(DatabaseType::None, QString());
    }
    void withoutBackslashEscapes()
    {
        QFETCH(QString, literal);
        QFETCH(QString, expected);
        QCOMPARE(literal, expected);
    }

    // The session's SQL mode: the server's less the flags that change how statements are read.
    void statementSqlMode_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("expected");
        QTest::newRow("MariaDB default")
            << "STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,"
               "NO_ENGINE_SUBSTITUTION"
            << "STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,"
               "NO_ENGINE_SUBSTITUTION";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("no backslash escapes only") << "NO_BACKSLASH_ESCAPES"
                                                   << "";
        // Strictness and date flags survive. Only the statement-reading flag is dropped.
        QTest::newRow("strictness stays") << "STRICT_ALL_TABLES,NO_BACKSLASH_ESCAPES,NO_ZERO_DATE"
                                          << "STRICT_ALL_TABLES,NO_ZERO_DATE";
        QTest::newRow("ANSI expanded") << "REAL_AS_FLOAT,PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,ANSI"
                                       << "REAL_AS_FLOAT,IGNORE_SPACE";
        QTest::newRow("ORACLE") << "PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,NO_KEY_OPTIONS,NO_TABLE_OPTIONS,"
                                   "NO_FIELD_OPTIONS,NO_AUTO_CREATE_USER,ORACLE,SIMULTANEOUS_ASSIGNMENT"
                                << "IGNORE_SPACE,NO_KEY_OPTIONS,NO_TABLE_OPTIONS,NO_FIELD_OPTIONS,"
                                   "NO_AUTO_CREATE_USER,SIMULTANEOUS_ASSIGNMENT";
        // When every entry is removed, the result is the empty string, not a stray comma.
        QTest::newRow("empty string is null, lower case") << "empty_string_is_null,mssql,db2,postgresql,maxdb"
                                                          << "";
        // Entries are trimmed and empty entries between commas are skipped.
        QTest::newRow("blanks and empty parts") << " NO_BACKSLASH_ESCAPES ,, NO_ZERO_IN_DATE "
                                                << "NO_ZERO_IN_DATE";
    }
    void statementSqlMode()
    {
        QFETCH(QString, server);
        QFETCH(QString, expected);
        QCOMPARE(db::StatementSqlMode(server), expected);
    }

    // SqlInt ignores the German locale, which would otherwise insert group separators, and it
    // takes 64-bit values beyond the int range.
    void sqlInt()
    {
        QCOMPARE(SqlInt(0), QStringLiteral("0"));
        QCOMPARE(SqlInt(1234567), QStringLiteral("1234567")); // no thousands separator in the German locale
        QCOMPARE(SqlInt(-42), QStringLiteral("-42"));
        QCOMPARE(SqlInt(Q_INT64_C(-9000000000)), QStringLiteral("-9000000000"));
    }

    // The expected date formats are: MSSQL dd.MM.yyyy, ORACLE TO_DATE with the same pattern, MYSQL
    // yyyy/MM/dd, SQLITE yyyy-MM-dd, and Interbase always empty.
    void sqlDate_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("expected");
        const QDate d(2003, 2, 1);
        // The rows treat this date, and any earlier or invalid date, as having no value. The
        // result is NULL, except 0 for MYSQL and empty for Interbase.
        const QDate zero(1899, 12, 30);
        QTest::newRow("mssql") << MS << d << "'01.02.2003'";
        QTest::newRow("oracle") << ORA << d << "TO_DATE('01.02.2003','DD.MM.YYYY')";
        QTest::newRow("mysql") << MY << d << "'2003/02/01'";
        QTest::newRow("interbase") << IB << d << "";
        QTest::newRow("sqlite") << LITE << d << "'2003-02-01'";
        QTest::newRow("zero mssql") << MS << zero << "NULL";
        QTest::newRow("zero oracle") << ORA << zero << "NULL";
        QTest::newRow("zero mysql") << MY << zero << "0";
        QTest::newRow("zero interbase") << IB << zero << "";
        QTest::newRow("zero sqlite") << LITE << zero << "NULL";
        QTest::newRow("before zero") << MS << QDate(1850, 1, 1) << "NULL";
        QTest::newRow("invalid") << MY << QDate() << "0";
        // The day after the boundary is formatted normally, so only dates up to 30.12.1899 count
        // as empty.
        QTest::newRow("day after zero") << MS << QDate(1899, 12, 31) << "'31.12.1899'";
    }
    void sqlDate()
    {
        QFETCH(int, type);
        QFETCH(QDate, date);
        QFETCH(QString, expected);
        db::setDialect(DatabaseType(type), QString());
        QCOMPARE(SqlDate(date), expected);
    }

    // In the expected text, the prefix "WHERE " is followed by two more spaces for LIKE and range
    // forms, or by one space and a parenthesis for equality forms. QCOMPARE checks this spacing
    // exactly.
    void searchCondition_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<FieldKind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("expected");
        using K = FieldKind;
        // The worked examples.
        QTest::newRow("ex string prefix") << MS << K::String << "BEZEICHNUNG"
                                          << "schraube*"
                                          << "WHERE   UPPER(BEZEICHNUNG) LIKE 'SCHRAUBE%'";
        QTest::newRow("ex string ?") << MS << K::String << "BEZEICHNUNG"
                                     << "M?6"
                                     << "WHERE   UPPER(BEZEICHNUNG) LIKE 'M%6%'";
        // A lone wildcard also matches NULL, because LIKE '%' never matches a NULL column.
        QTest::newRow("ex string *") << MS << K::String << "BEZEICHNUNG"
                                     << "*"
                                     << "WHERE  (UPPER(BEZEICHNUNG) LIKE '%' OR (BEZEICHNUNG IS NULL))";
        // Memo fields are compared without UPPER, but the search value is still upper-cased.
        QTest::newRow("ex memo") << MS << K::Memo << "TEXT"
                                 << "abc"
                                 << "WHERE   TEXT LIKE 'ABC%'";
        QTest::newRow("ex integer") << MS << K::Integer << "F"
                                    << "12"
                                    << "WHERE   F LIKE '12%'";
        // A trailing + gives >= and a trailing - gives <=. A lone - means <= 0.
        QTest::newRow("ex integer +") << MS << K::Integer << "F"
                                      << "100+"
                                      << "WHERE   F >= 100";
        QTest::newRow("ex lone minus") << MS << K::Integer << "F"
                                       << "-"
                                       << "WHERE   F <= 0";
        // Non-numeric input for a numeric kind gives the never-true 1=0, followed by a trailing
        // space.
        QTest::newRow("ex integer abc") << MS << K::Integer << "F"
                                        << "abc"
                                        << "WHERE  1=0 ";
        // Interbase uses an exact equality for integers instead of a LIKE prefix.
        QTest::newRow("ex interbase integer") << IB << K::Integer << "F"
                                              << "12"
                                              << "WHERE  (F=12)";
        // "12,5+" is parsed with the German comma and written with a point: >= 12.5.
        QTest::newRow("ex float german") << MS << K::Float << "F"
                                         << "12,5+"
                                         << "WHERE   F >= 12.5";
        // "1.2.2003" is padded to 01.02.2003 and written in the dialect's date literal form.
        QTest::newRow("ex date") << MS << K::Date << "F"
                                 << "1.2.2003"
                                 << "WHERE  (F>='01.02.2003')";
        QTest::newRow("ex date oracle") << ORA << K::Date << "F"
                                        << "01.02.2003"
                                        << "WHERE  (F>=TO_DATE('01.02.2003','DD.MM.YYYY'))";
        QTest::newRow("ex date mysql") << MY << K::Date << "F"
                                       << "01.02.2003"
                                       << "WHERE  (F>='2003/02/01')";
        QTest::newRow("ex date *") << MS << K::Date << "F"
                                   << "*"
                                   << "WHERE  (F>='')";
        // A year before 1900 is replaced by 1900 while day and month are kept: 01.02.1850 becomes
        // 01.02.1900.
        QTest::newRow("ex date 1850") << MS << K::Date << "F"
                                      << "01.02.1850"
                                      << "WHERE  (F>='01.02.1900')";
        QTest::newRow("ex boolean") << MS << K::Boolean << "F"
                                    << "1"
                                    << "WHERE  (F=1)";
        // The marker gives WHERE (0 = 1) with a single space, whatever the kind and dialect.
        QTest::newRow("ex empty marker") << MS << K::String << "F"
                                         << "##LEERSTRING##"
                                         << "WHERE (0 = 1)";
        QTest::newRow("ex empty marker date") << ORA << K::Date << "F"
                                              << "##LEERSTRING##"
                                              << "WHERE (0 = 1)";

        // Further edge cases.
        QTest::newRow("string % alone") << MS << K::String << "F"
                                        << "%"
                                        << "WHERE  (UPPER(F) LIKE '%' OR (F IS NULL))";
        QTest::newRow("string + literal") << MS << K::String << "F"
                                          << "a+"
                                          << "WHERE   UPPER(F) LIKE 'A+%'";
        // SQL Server reads "[" as the start of a set of characters; "[[]" is the character.
        QTest::newRow("bracket mssql") << MS << K::String << "F"
                                       << "[alt]*"
                                       << "WHERE   UPPER(F) LIKE '[[]ALT]%'";
        // The [ escape also applies to Memo and Integer LIKE patterns on MSSQL. Row 277 shows
        // MYSQL keeps [ as typed.
        QTest::newRow("bracket memo mssql") << MS << K::Memo << "F"
                                            << "a[1"
                                            << "WHERE   F LIKE 'A[[]1%'";
        QTest::newRow("bracket integer mssql") << MS << K::Integer << "F"
                                               << "1[*"
                                               << "WHERE   F LIKE '1[[]%'";
        QTest::newRow("bracket mysql") << MY << K::String << "F"
                                       << "[alt]"
                                       << "WHERE   UPPER(F) LIKE '[ALT]%'";
        // Apostrophes are removed from the pattern instead of being escaped.
        QTest::newRow("apostrophe dropped") << MS << K::String << "F"
                                            << "o'brien"
                                            << "WHERE   UPPER(F) LIKE 'OBRIEN%'";
        // Ü is upper-cased, while ß stays as typed.
        QTest::newRow("umlaut upper, ß kept") << LITE << K::String << "F"
                                              << "müß*"
                                              << "WHERE   UPPER(F) LIKE 'MÜß%'";
        QTest::newRow("memo *") << MY << K::Memo << "F"
                                << "*"
                                << "WHERE  (F LIKE '%' OR (F IS NULL))";
        QTest::newRow("smallint mysql") << MY << K::SmallInt << "F"
                                        << "3"
                                        << "WHERE   F LIKE '3%'";
        QTest::newRow("integer *") << MS << K::Integer << "F"
                                   << "*"
                                   << "WHERE  (F LIKE '%' OR (F IS NULL))";
        QTest::newRow("integer minus range") << ORA << K::Integer << "F"
                                             << "5-"
                                             << "WHERE   F <= 5";
        // "1.000+" reads the point as a German thousands separator, so 1000.
        QTest::newRow("integer thousands") << MS << K::Integer << "F"
                                           << "1.000+"
                                           << "WHERE   F >= 1000";
        // Only a trailing sign makes a range. A leading minus stays in the LIKE prefix.
        QTest::newRow("integer negative") << MS << K::Integer << "F"
                                          << "-5"
                                          << "WHERE   F LIKE '-5%'";
        QTest::newRow("largeint sqlite +") << LITE << K::LargeInt << "F"
                                           << "7+"
                                           << "WHERE   F >= 7";
        // On Interbase, + is ignored and the test is equality. A trailing * gives >= on the
        // number, and an empty number gives >= 0 OR NULL.
        QTest::newRow("integer + interbase") << IB << K::Integer << "F"
                                             << "100+"
                                             << "WHERE  (F=100)";
        QTest::newRow("integer % interbase") << IB << K::Integer << "F"
                                             << "1*"
                                             << "WHERE  (F>=1)";
        QTest::newRow("integer empty % interbase") << IB << K::Integer << "F"
                                                   << "*"
                                                   << "WHERE  (F>=0 OR F IS NULL)";
        QTest::newRow("float bad") << MS << K::Float << "F"
                                   << "1x"
                                   << "WHERE  1=0 ";
        // In the German locale the point is a thousands separator, so "12.5" fails as a float and
        // gives 1=0.
        QTest::newRow("float point is no german decimal") << MS << K::Float << "F"
                                                          << "12.5"
                                                          << "WHERE  1=0 ";
        QTest::newRow("float plain") << MS << K::Float << "F"
                                     << "12,5"
                                     << "WHERE   F LIKE '12,5%'";
        QTest::newRow("float lone plus") << MS << K::Float << "F"
                                         << "+"
                                         << "WHERE   F >= 0";
        QTest::newRow("float thousands") << MS << K::Float << "F"
                                         << "1.234,5-"
                                         << "WHERE   F <= 1234.5";
        // With a range sign, BCD input that does not parse falls back to 0. Without one, as in the
        // next row, it gives 1=0.
        QTest::newRow("bcd range unchecked") << MS << K::BCD << "F"
                                             << "x+"
                                             << "WHERE   F >= 0";
        QTest::newRow("bcd checked") << MS << K::BCD << "F"
                                     << "x"
                                     << "WHERE  1=0 ";
        QTest::newRow("bcd +") << MY << K::BCD << "F"
                               << "25+"
                               << "WHERE   F >= 25";
        // Currency is scaled by 100: 12,50 becomes 1250. Empty input gives the 0-or-NULL form.
        QTest::newRow("currency") << MS << K::Currency << "F"
                                  << "12,50"
                                  << "WHERE  (F>=1250)";
        QTest::newRow("currency empty") << MS << K::Currency << "F"
                                        << ""
                                        << "WHERE  (F>=0 OR F IS NULL)";
        // For Word the + is dropped and the test stays equality.
        QTest::newRow("word") << MS << K::Word << "F"
                              << "4+"
                              << "WHERE  (F=4)";
        QTest::newRow("autoinc") << MS << K::AutoInc << "F"
                                 << "12"
                                 << "WHERE  (F=12)";
        // Unparsable AutoInc input falls back to 0 and also matches NULL.
        QTest::newRow("autoinc 0") << MS << K::AutoInc << "F"
                                   << "x"
                                   << "WHERE  (F=0 OR F IS NULL)";
        // A two-digit year 03 is read as 2003.
        QTest::newRow("date two-digit year") << MS << K::Date << "F"
                                             << "1.2.03"
                                             << "WHERE  (F>='01.02.2003')";
        // A missing year means the current year, so the expected text is built at run time.
        QTest::newRow("date no year")
            << MS << K::DateTime << "F"
            << "24.12." << QStringLiteral("WHERE  (F>='24.12.%1')").arg(QDate::currentDate().year());
        // The * is dropped, and 20 is then read as a two-digit year, giving 2020.
        QTest::newRow("date % in it") << MS << K::Date << "F"
                                      << "1.2.20*"
                                      << "WHERE  (F>='01.02.2020')";
        QTest::newRow("date not a date") << MS << K::Date << "F"
                                         << "abc"
                                         << "WHERE  (F>='')";
        // 1850 becomes 1900, but 29.02.1900 does not exist because 1900 is not a leap year, so the
        // literal is empty.
        QTest::newRow("date 29.02.1850") << MS << K::Date << "F"
                                         << "29.02.1850"
                                         << "WHERE  (F>='')";
        QTest::newRow("date 31.02.") << MS << K::Date << "F"
                                     << "31.02.2003"
                                     << "WHERE  (F>='')";
        QTest::newRow("date * oracle") << ORA << K::Date << "F"
                                       << "*"
                                       << "WHERE  (F>=TO_DATE('01.01.1900','DD.MM.YYYY'))";
        // An unparsed date leaves only the MYSQL separators: '//'. ORACLE instead uses 01.01.1900,
        // and MSSQL and SQLITE give ''.
        QTest::newRow("date * mysql") << MY << K::Date << "F"
                                      << "*"
                                      << "WHERE  (F>='//')";
        // Interbase ignores the date and matches every value >= 0 or NULL.
        QTest::newRow("date interbase") << IB << K::Date << "F"
                                        << "1.2.2003"
                                        << "WHERE  (F>=0 OR F IS NULL)";
        QTest::newRow("date sqlite") << LITE << K::DateTime << "F"
                                     << "1.2.2003"
                                     << "WHERE  (F>='2003-02-01')";
        QTest::newRow("date * sqlite") << LITE << K::Date << "F"
                                       << "*"
                                       << "WHERE  (F>='')";
        QTest::newRow("time") << MS << K::Time << "F"
                              << "1.2.2003"
                              << "WHERE  (F>='01.02.2003')";
        // Other input that parses as a German number is compared unquoted with a point. Any other
        // input is upper-cased and quoted, so "1 OR 1=1" stays inside the literal.
        QTest::newRow("other numeric") << MS << K::Other << "F"
                                       << "12,5"
                                       << "WHERE  (F=12.5)";
        QTest::newRow("other text quoted") << MS << K::Other << "F"
                                           << "1 OR 1=1"
                                           << "WHERE  (F='1 OR 1=1')";
        QTest::newRow("other text mysql") << MY << K::Other << "F"
                                          << "a\\"
                                          << "WHERE  (F='A\\\\')";
    }
    // The dialect is set first because BuildSearchCondition reads the global dialect for literal
    // forms and for Interbase's equality rules.
    void searchCondition()
    {
        QFETCH(int, type);
        QFETCH(FieldKind, kind);
        QFETCH(QString, name);
        QFETCH(QString, search);
        QFETCH(QString, expected);
        db::setDialect(DatabaseType(type), QString());
        QCOMPARE(BuildSearchCondition(FieldInfo{name, kind}, search, QStringLiteral("WHERE ")), expected);
    }

    // The fourth argument is prefixed to the name. In the NULL branch the qualified name appears
    // upper-cased, while inside UPPER() it keeps the given case.
    void qualifierAndAlias()
    {
        db::setDialect(DatabaseType::MSSQL, QString());
        QCOMPARE(BuildSearchCondition({QStringLiteral("bezeichnung"), FieldKind::String}, QStringLiteral("*"),
                                      QStringLiteral(" AND "), QStringLiteral("MART.")),
                 QStringLiteral(" AND  (UPPER(MART.bezeichnung) LIKE '%' OR (MART.BEZEICHNUNG IS NULL))"));
        // With the fifth argument true, A_NAME becomes A.NAME. With it false, the name stays as
        // given.
        QCOMPARE(BuildSearchCondition({QStringLiteral("A_NAME"), FieldKind::String}, QStringLiteral("x"),
                                      QStringLiteral("WHERE "), QString(), true),
                 QStringLiteral("WHERE   UPPER(A.NAME) LIKE 'X%'"));
        QCOMPARE(BuildSearchCondition({QStringLiteral("A_NAME"), FieldKind::String}, QStringLiteral("x"),
                                      QStringLiteral("WHERE "), QString(), false),
                 QStringLiteral("WHERE   UPPER(A_NAME) LIKE 'X%'"));
        // AB_C keeps its underscore even with the flag set, so not every underscore is turned into
        // a dot.
        QCOMPARE(BuildSearchCondition({QStringLiteral("AB_C"), FieldKind::Integer}, QStringLiteral("3+"),
                                      QStringLiteral("WHERE "), QString(), true),
                 QStringLiteral("WHERE   AB_C >= 3"));
    }
};

// QTEST_MAIN supplies main() and runs every private slot. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestLiterals)
#include "tst_literals.moc"

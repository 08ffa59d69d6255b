// SPDX-License-Identifier: GPL-3.0-or-later
// The contact search's pieces that need no window: the key rule of the search box, the search
// text, and the LIKE patterns for the database types.
#include "articles/articlelist.h"
#include "contacts/contactsearch.h"
#include "db/sqlitesupport.h"
#include "db/sqlmode.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <QtTest>

// Checks, without a window, how the contact search turns key presses and typed text into database
// queries. keyRule maps Qt key events to Windows virtual-key codes through WindowsVirtualKey and
// asks SearchKeyRequeries whether each code reruns the search. searchText and likePattern follow
// the typed text through upper-casing, wildcard swapping and per-database escaping, and the two
// SQL tests read the lines BuildContactListSql returns by position. upperLikeFunction compares the
// program's own SQLite function with UPPER() plus LIKE on an in-memory connection named
// "upperlike", which initTestCase opens and every row of that test shares.
class TestContactSearch : public QObject
{
    Q_OBJECT
private slots:
    void keyRule_data();
    void keyRule();
    void searchText_data();
    void searchText();
    void likePattern_data();
    void likePattern();
    void likePatternWithoutBackslashEscapes();
    void mysqlSearchLines();
    void searchLinesForFasterForms();
    void upperLikeFunction_data();
    void upperLikeFunction();
    void initTestCase();
};

// Each row gives a Qt key, its modifiers, the text the event would carry, the virtual-key code
// expected back and whether that code reruns the search. The rows map star, percent, apostrophe
// and the umlaut alike to 186, while the keypad star (106) and keypad digit (101) keep codes of
// their own. Space, Shift, Return, Escape, the navigation keys and F7 to F9 are the rows that
// leave the search alone.
void TestContactSearch::keyRule_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("vk");
    QTest::addColumn<bool>("requeries");

    const int none = int(Qt::NoModifier);
    const int keypad = int(Qt::KeypadModifier);
    QTest::newRow("letter") << int(Qt::Key_M) << none << "m" << 77 << true;
    QTest::newRow("shifted letter") << int(Qt::Key_M) << int(Qt::ShiftModifier) << "M" << 77 << true;
    QTest::newRow("digit") << int(Qt::Key_0) << none << "0" << 48 << true;
    QTest::newRow("keypad digit") << int(Qt::Key_5) << keypad << "5" << 101 << true;
    QTest::newRow("keypad star") << int(Qt::Key_Asterisk) << keypad << "*" << 106 << true;
    QTest::newRow("star") << int(Qt::Key_Asterisk) << none << "*" << 186 << true;
    QTest::newRow("percent") << int(Qt::Key_Percent) << none << "%" << 186 << true;
    QTest::newRow("apostrophe") << int(Qt::Key_Apostrophe) << none << "'" << 186 << true;
    QTest::newRow("umlaut") << int(Qt::Key_Udiaeresis) << none << QString::fromUtf8("ü") << 186 << true;
    QTest::newRow("dead circumflex") << int(Qt::Key_Dead_Circumflex) << none << "" << 220 << true;
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << none << "\b" << 8 << true;
    QTest::newRow("delete") << int(Qt::Key_Delete) << none << "" << 46 << true;
    QTest::newRow("space") << int(Qt::Key_Space) << none << " " << 32 << false;
    QTest::newRow("shift") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "" << 16 << false;
    QTest::newRow("return") << int(Qt::Key_Return) << none << "\r" << 13 << false;
    QTest::newRow("escape") << int(Qt::Key_Escape) << none << "" << 27 << false;
    QTest::newRow("left") << int(Qt::Key_Left) << none << "" << 37 << false;
    QTest::newRow("page down") << int(Qt::Key_PageDown) << none << "" << 34 << false;
    QTest::newRow("home") << int(Qt::Key_Home) << none << "" << 36 << false;
    QTest::newRow("insert") << int(Qt::Key_Insert) << none << "" << 45 << false;
    QTest::newRow("F1") << int(Qt::Key_F1) << none << "" << 112 << true;
    QTest::newRow("F6") << int(Qt::Key_F6) << none << "" << 117 << true;
    QTest::newRow("F7") << int(Qt::Key_F7) << none << "" << 118 << false;
    QTest::newRow("F8") << int(Qt::Key_F8) << none << "" << 119 << false;
    QTest::newRow("F9") << int(Qt::Key_F9) << none << "" << 120 << false;
    QTest::newRow("F10") << int(Qt::Key_F10) << none << "" << 121 << true;
    QTest::newRow("F12") << int(Qt::Key_F12) << none << "" << 123 << true;
}

void TestContactSearch::keyRule()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(int, vk);
    QFETCH(bool, requeries);
    // The code is compared first and then fed to the code-based overload, so a wrong mapping fails
    // before a wrong rule can.
    const int got = WindowsVirtualKey(key, Qt::KeyboardModifiers(modifiers), text);
    QCOMPARE(got, vk);
    QCOMPARE(SearchKeyRequeries(got), requeries);
    // The article search follows the same rule, F7 to F9 included.
    QCOMPARE(SearchKeyRequeries(key, Qt::KeyboardModifiers(modifiers), text),
             requeries || (vk >= 118 && vk <= 120));
}

// Upper-casing comes first and the star is then swapped for the LIKE wildcard; a percent sign the
// user typed passes through unchanged, and empty text stays empty.
void TestContactSearch::searchText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("search");
    QTest::newRow("star becomes percent") << "mueller*"
                                          << "MUELLER%";
    QTest::newRow("percent stays") << "a%b"
                                   << "A%B";
    QTest::newRow("umlauts upper-cased") << QString::fromUtf8("müller") << QString::fromUtf8("MÜLLER");
    // The sharp s has no single upper-case letter; the database leaves it as well.
    QTest::newRow("sharp s kept") << QString::fromUtf8("straße") << QString::fromUtf8("STRAßE");
    QTest::newRow("empty") << ""
                           << "";
}

void TestContactSearch::searchText()
{
    QFETCH(QString, typed);
    QFETCH(QString, search);
    QCOMPARE(ContactSearchText(typed), search);
}

// Each row names a database type, the already upper-cased search text and what must stand between
// the quotes of the LIKE literal. Apostrophes are doubled for every type, and the wildcards % and
// _ stay active.
void TestContactSearch::likePattern_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inside");
    const int sqlite = int(DatabaseType::SQLITE), mssql = int(DatabaseType::MSSQL),
              mysql = int(DatabaseType::MYSQL);
    QTest::newRow("apostrophe doubled") << sqlite << "O'NEIL"
                                        << "O''NEIL";
    QTest::newRow("apostrophe MSSQL") << mssql << "D'AMATO%"
                                      << "D''AMATO%";
    // The doubled apostrophe keeps the closing parenthesis, the OR and the comment marker inside
    // the literal, so they are matched as plain characters.
    QTest::newRow("injection stays inside") << mssql << "X') OR 1=1 --"
                                            << "X'') OR 1=1 --";
    QTest::newRow("backslash plain for MSSQL") << mssql << "A\\B"
                                               << "A\\B";
    // With backslash escapes on, the single backslash of A\B becomes four: doubled once so LIKE
    // sees a literal backslash, then doubled again for the string literal.
    QTest::newRow("backslash for MYSQL") << mysql << "A\\B"
                                         << "A\\\\\\\\B";
    // A backslash in front of an apostrophe gets the same fourfold treatment and the apostrophe is
    // still doubled, so neither can end the literal early.
    QTest::newRow("MYSQL backslash-quote") << mysql << "\\'"
                                           << "\\\\\\\\''";
    // Only MSSQL reads [ as the start of a character class in LIKE, so only there it is wrapped as
    // [[]; SQLite keeps the bracket as typed.
    QTest::newRow("bracket MSSQL") << mssql << "[ALT]%_"
                                   << "[[]ALT]%_";
    QTest::newRow("bracket SQLite") << sqlite << "[ALT]"
                                    << "[ALT]";
    QTest::newRow("wildcards stay") << mysql << "%A_B%"
                                    << "%A_B%";
}

void TestContactSearch::likePattern()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QString, inside);
    QCOMPARE(LikePatternText(text, DatabaseType(type)), inside);
}

void TestContactSearch::likePatternWithoutBackslashEscapes()
{
    // A session that keeps NO_BACKSLASH_ESCAPES: LIKE has no escape character, "\" is itself.
    db::setBackslashEscapes(false);
    // The pattern is built while the setting is off and the setting is restored before the
    // compare, so a failing QCOMPARE cannot leave the other tests without backslash escapes.
    const QString pattern = LikePatternText(QStringLiteral("A\\B'"), DatabaseType::MYSQL);
    db::setBackslashEscapes(true);
    // Only the apostrophe is doubled; the backslash stays single.
    QCOMPARE(pattern, QStringLiteral("A\\B''"));
}

void TestContactSearch::mysqlSearchLines()
{
    // The five conditions carry the escaped pattern; the statement's other lines stay as they are.
    ContactFilter f;
    f.searchText = "o'*";
    const QStringList sql = BuildContactListSql(f, DatabaseType::MYSQL);
    // Twelve lines: four for the select and from part, seven for the condition block (the opening
    // AND, five LIKE conditions, the closing parenthesis) and one ORDER BY.
    QCOMPARE(sql.size(), 4 + 7 + 1);
    // The outer table carries the name the sub-query uses as its alias.
    QCOMPARE(sql.at(3), QStringLiteral("from ~ADR ADR where ADRNR > 0"));
    QCOMPARE(BuildContactListSql(f, DatabaseType::MSSQL).at(3), QStringLiteral("from ~ADR where ADRNR > 0"));
    QCOMPARE(sql.at(4), QStringLiteral(" AND ("));
    // Traced: o'* is upper-cased to O'*, the star becomes %, the apostrophe is doubled and the
    // result is wrapped in % on both sides, giving '%O''%%'.
    QCOMPARE(sql.at(5), QStringLiteral("   UPPER(KURZNAME) LIKE('%O''%%')"));
    QCOMPARE(sql.at(9), QStringLiteral("or UPPER(STR) LIKE('%O''%%')"));
    QCOMPARE(sql.at(10), QStringLiteral(" )"));
    // Rows of one short name in the order of their number: the list is read a screen at a time
    // (with a search, the number as an expression, which keeps the server off the name's index).
    QCOMPARE(sql.last(), QStringLiteral("ORDER BY KURZNAME,ADRNR+0"));
    f.searchText.clear();
    // Without search text the number is ordered as the plain column.
    QCOMPARE(BuildContactListSql(f, DatabaseType::MYSQL).last(), QStringLiteral("ORDER BY KURZNAME,ADRNR"));
    f.orderBy = QStringLiteral("adrnr");
    // An explicit order column is upper-cased and replaces the name-and-number pair, for MYSQL and
    // MSSQL alike.
    QCOMPARE(BuildContactListSql(f, DatabaseType::MYSQL).last(), QStringLiteral("ORDER BY ADRNR"));
    QCOMPARE(BuildContactListSql(f, DatabaseType::MSSQL).last(), QStringLiteral("ORDER BY ADRNR"));
    f.orderBy = QStringLiteral("ORT");
    QCOMPARE(BuildContactListSql(f, DatabaseType::MSSQL).last(), QStringLiteral("ORDER BY ORT"));
}

void TestContactSearch::initTestCase()
{
    // QtTest runs initTestCase before the first test function whatever its place in the class, so
    // this named in-memory connection exists when upperLikeFunction's rows query it.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("upperlike"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(db.open());
    QVERIFY(db::installSqliteFunctions(db));
    QVERIFY(db::HasSqliteUpperLike(db));
}

void TestContactSearch::searchLinesForFasterForms()
{
    // Columns the server compares without letter case lose their UPPER(); the others keep it, and
    // the typed text inside the pattern stays as typed.
    ContactFilter f;
    // The search text looks like SQL: it lands upper-cased inside the quoted pattern and is never
    // read as a function call.
    f.searchText = "upper(ort)";
    f.caseInsensitiveColumns = {QStringLiteral("KURZNAME"), QStringLiteral("ORT")};
    QStringList sql = BuildContactListSql(f, DatabaseType::MYSQL);
    QCOMPARE(sql.at(5), QStringLiteral("   KURZNAME LIKE('%UPPER(ORT)%')"));
    QCOMPARE(sql.at(6), QStringLiteral("or ORT LIKE('%UPPER(ORT)%')"));
    QCOMPARE(sql.at(7), QStringLiteral("or UPPER(ANSCHRIFT) LIKE('%UPPER(ORT)%')"));

    // SQLite with its own function: one call per column in place of UPPER() and LIKE.
    f.caseInsensitiveColumns.clear();
    f.upperLikeFunction = true;
    f.searchText = "o'*";
    sql = BuildContactListSql(f, DatabaseType::SQLITE);
    // Traced as in the MYSQL case, the same '%O''%%' pattern becomes the second argument of
    // KV_UPPER_LIKE.
    QCOMPARE(sql.at(5), QStringLiteral("   KV_UPPER_LIKE(KURZNAME, '%O''%%')"));
    QCOMPARE(sql.at(9), QStringLiteral("or KV_UPPER_LIKE(STR, '%O''%%')"));
    // With the SQLite function the order is the short name alone, without the number.
    QCOMPARE(sql.last(), QStringLiteral("ORDER BY KURZNAME"));
}

// KV_UPPER_LIKE(v, p) gives exactly what UPPER(v) LIKE p gives with the program's UPPER().
void TestContactSearch::upperLikeFunction_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("pattern");
    const QVariant null;
    // Thirteen values crossed with twenty patterns give 260 rows, plus the NULL row; the values
    // cover letters whose upper case differs in length or form, empty text, LIKE wildcards inside
    // the data and a character outside the basic plane.
    const QStringList values = {"Müller", "MUELLER", "mueller gmbh", "Straße 5", "STRASSE", "Yıldız", "ſchön",
                                "",       "a_b",     "100% Ware",    "Ärger",    "x😀y",     "O´Neil"};
    const QStringList patterns = {"%MÜLLER%", "%MUELL%", "%STRAS%", "%STRASSE%", "%STRAßE%",
                                  "%YILDIZ%", "%SCHÖN%", "%",       "%%%",       "",
                                  "A_B",      "A%B",     "%\\_%",   "_",         "X_Y",
                                  "%WARE",    "M%R",     "%ÄR%",    "%ärg%",     "O´%"};
    for (const QString& v : values)
        for (const QString& p : patterns)
            QTest::newRow(qPrintable(v + " / " + p)) << QVariant(v) << p;
    QTest::newRow("NULL") << null << QStringLiteral("%");
}
void TestContactSearch::upperLikeFunction()
{
    QFETCH(QVariant, value);
    QFETCH(QString, pattern);
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("upperlike")));
    // Each placeholder appears once, so value and pattern are bound twice, once for each side of
    // the comparison.
    QVERIFY(q.prepare(QStringLiteral("SELECT KV_UPPER_LIKE(:v, :p), UPPER(:v2) LIKE :p2")));
    q.bindValue(QStringLiteral(":v"), value);
    q.bindValue(QStringLiteral(":p"), pattern);
    q.bindValue(QStringLiteral(":v2"), value);
    q.bindValue(QStringLiteral(":p2"), pattern);
    QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
    // Comparing the QVariants also checks that a NULL value gives the same result from both
    // expressions.
    QCOMPARE(q.value(0), q.value(1));
}

QTEST_GUILESS_MAIN(TestContactSearch)
#include "tst_contactsearch.moc"

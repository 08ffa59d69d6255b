// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Database-facing cases of the query operations, run on SQLite (tst_queries) and on MariaDB
// (tst_queries_mariadb) alike. Each function expects an open connection with the ERP tables,
// the dialect set (db::setDialect) and a ScriptedMessages installed.

#include "db/connectionloss.h"
#include "db/dialect.h"
#include "db/literals.h"
#include "db/queryops.h"
#include "scriptedmessages.h"

#include <QSignalSpy>
#include <QSqlQueryModel>
#include <QtTest>

namespace querycases {

// Runs a statement that must succeed and turns the AbortSignal ExecSql throws on failure into a
// test failure that shows the whole statement, its lines joined by spaces.
inline void execOrFail(Query& q, const QStringList& lines)
{
    try {
        ExecSql(q, lines);
    } catch (const AbortSignal&) {
        QFAIL(qPrintable(QStringLiteral("statement failed: ") + lines.join(u' ')));
    }
}

// Resets the article tables to four known rows, picture rows first and then articles, so each case
// starts without pictures. Row 3000 has a NULL name and is inactive, and 1001 carries umlauts and
// the euro sign for the text round trips.
inline void fillArticles(const QString& connection)
{
    Query q(QStringLiteral("qryExec"), nullptr, connection);
    execOrFail(q, {QStringLiteral("DELETE FROM ~MARTBILD")});
    execOrFail(q, {QStringLiteral("DELETE FROM ~MART")});
    execOrFail(
        q, {QStringLiteral("INSERT INTO ~MART (ARTNR, BEZEICHNUNG, ARTIKELART, INAKTIV, VKPREIS, GEWICHT, "
                           "ERFDATUM) VALUES"),
            QStringLiteral("('1000', 'Sechskantschraube M6', 2, 0, 0.12, 0.01, '2003-02-01'),"),
            QStringLiteral("('1001', 'Müller-Dübel 8 mm €', 2, 0, 1.50, 0.02, '2003-02-02'),"),
            QStringLiteral("('2000', 'Bohrhammer', 1, 0, 25.00, 4.5, '2010-06-30'),"),
            QStringLiteral("('3000', NULL, 3, 1, 100.00, 0, '1999-12-31')")});
}

// Open, current row, end-of-data, fields by name, NULL values, texts with umlauts and "€".
inline void openReadEof(const QString& connection)
{
    fillArticles(connection);
    ScriptedMessages messages;
    Query q(QStringLiteral("qryMArt"), nullptr, connection);
    q.addLine(QStringLiteral("select ARTNR, BEZEICHNUNG, ARTIKELART, INAKTIV"));
    q.addLine(QStringLiteral(" FROM ~MART MART"));
    q.addLine(QStringLiteral("ORDER BY ARTNR"));
    // OpenQuery reads the lines added above; on success it returns true and shows no message.
    QVERIFY(OpenQuery(q));
    QVERIFY(q.isOpen());
    QVERIFY(!q.eof());
    QCOMPARE(q.text(QStringLiteral("ARTNR")), QStringLiteral("1000"));
    QCOMPARE(q.value(QStringLiteral("artikelart")).toInt(), 2); // names without regard to case
    // Three moves from row 1000 reach 3000, the fourth and last row, where eof is still false.
    q.next();
    QCOMPARE(q.text(QStringLiteral("BEZEICHNUNG")), QStringLiteral("Müller-Dübel 8 mm €"));
    q.next();
    q.next();
    QCOMPARE(q.text(QStringLiteral("ARTNR")), QStringLiteral("3000"));
    QVERIFY(q.isNull(QStringLiteral("BEZEICHNUNG")));
    // A NULL field reads as an empty string through text().
    QCOMPARE(q.text(QStringLiteral("BEZEICHNUNG")), QString());
    QVERIFY(!q.eof());
    q.next();
    QVERIFY(q.eof());
    // The last row stays current after the end was reached.
    QCOMPARE(q.text(QStringLiteral("ARTNR")), QStringLiteral("3000"));
    QVERIFY(q.hasField(QStringLiteral("INAKTIV")));
    QVERIFY(!q.hasField(QStringLiteral("NOSUCH")));
    QVERIFY(!q.value(QStringLiteral("NOSUCH")).isValid());
    QVERIFY(messages.shown.isEmpty());
    // The open sets the wait cursor for the statement and the normal one afterwards, in that
    // order.
    QCOMPARE(messages.cursors,
             (QList<Messages::Cursor>{Messages::Cursor::SqlWait, Messages::Cursor::Normal}));

    // No row: end-of-data right after the open.
    OpenSql(q, {QStringLiteral("SELECT * FROM ~MART WHERE ARTNR='nix'")});
    QVERIFY(q.eof());
    QVERIFY(q.isOpen());
    QCOMPARE(q.rowCount(), 0);
    // Closing drops both the open state and the statement lines; eof stays true on the closed
    // query.
    CloseQuery(q);
    QVERIFY(!q.isOpen());
    QVERIFY(q.sql().isEmpty());
    QVERIFY(q.eof());
}

// ExecSql sends its lines as one statement; OpenSql replaces the lines.
inline void execLines(const QString& connection)
{
    fillArticles(connection);
    ScriptedMessages messages;
    Query q(QStringLiteral("qryExec"), nullptr, connection);
    // The old line shows that ExecSql replaces the lines already held rather than appending to
    // them.
    q.addLine(QStringLiteral("old line"));
    QVERIFY(ExecSql(q, {QStringLiteral("UPDATE ~MART"), QStringLiteral("SET LAGERORT='R1'"),
                        QStringLiteral("WHERE ARTNR IN ('1000',"), QStringLiteral("'2000')")}));
    QCOMPARE(q.sql().size(), 4);
    QVERIFY(!q.sql().contains(QStringLiteral("old line")));
    Query r(QStringLiteral("qry1"), nullptr, connection);
    OpenSql(r, {QStringLiteral("SELECT COUNT(*) AS N FROM ~MART WHERE LAGERORT='R1'")});
    // Only 1000 and 2000 were updated, so the count is 2, which also shows the four lines ran as
    // one UPDATE.
    QCOMPARE(r.value(QStringLiteral("N")).toInt(), 2);
    // Values written through the literals come back exactly.
    const QString name = QStringLiteral("  O'Brien \\ Plan.pdf");
    // The file name goes through SqlExact and the other texts through SqlStr, so the read-back
    // below tells the two literals apart.
    QVERIFY(ExecSql(
        q, {QStringLiteral("INSERT INTO ~MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME, TEXT) VALUES ("),
            SqlStr(QStringLiteral("1000")) + u',' + SqlInt(1) + u',' + SqlExact(name) + u',',
            SqlStr(QStringLiteral("C:\\Daten\\")) + u',' + SqlStr(QStringLiteral("Rock 'n' Roll")) + u')'}));
    OpenSql(r, {QStringLiteral("SELECT * FROM ~MARTBILD WHERE ARTNR='1000'")});
    QCOMPARE(r.text(QStringLiteral("DATEINAME")), name);
    QCOMPARE(r.text(QStringLiteral("PFADNAME")), QStringLiteral("C:\\Daten\\"));
    // SqlStr stores the apostrophes of Rock 'n' Roll as acute accents and keeps the path's
    // backslashes, while SqlExact kept the leading spaces, the apostrophe and the backslash of the
    // name as written.
    QCOMPARE(r.text(QStringLiteral("TEXT")), QStringLiteral("Rock ´n´ Roll"));
    QVERIFY(messages.shown.isEmpty());
}

// The warning texts, the normal cursor after a failure and the abort signal.
inline void failures(const QString& connection, const QString& translatedMart)
{
    ScriptedMessages messages;
    Query q(QStringLiteral("qryTest"), nullptr, connection);
    q.addLine(QStringLiteral("SELECT NOSUCHCOLUMN"));
    q.addLine(QStringLiteral("FROM ~MART"));
    bool aborted = false;
    try {
        // With its default reporting OpenQuery shows the warning and then throws.
        OpenQuery(q);
    } catch (const AbortSignal& e) {
        aborted = true;
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Operation abgebrochen"));
        // An error of the statement, not a broken connection.
        QVERIFY(!dynamic_cast<const ConnectionLostSignal*>(&e));
    }
    QVERIFY(aborted);
    // Exactly one warning, with a single OK button.
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].kind, Messages::Kind::Warning);
    QCOMPARE(messages.shown[0].buttons, Messages::Buttons::Ok);
    const QString text = messages.shown[0].text;
    // The message ends with the query name and its lines joined by CR LF, the table marker
    // replaced by the translated name passed in; whatever precedes this tail is the database's own
    // error text.
    const QString tail = QStringLiteral("\n\nTabelle: qryTest\n\nSELECT NOSUCHCOLUMN\r\nFROM ") +
                         translatedMart + QStringLiteral("\r\n\r\r");
    QVERIFY2(text.endsWith(tail), qPrintable(text));
    // The error text alone is kept as the exact expectation for OpenSql below.
    const QString errorText = text.left(text.size() - tail.size());
    QVERIFY2(errorText.contains(QStringLiteral("NOSUCHCOLUMN"), Qt::CaseInsensitive), qPrintable(errorText));
    QCOMPARE(messages.cursors.last(), Messages::Cursor::Normal);
    QVERIFY(!q.isOpen());

    // Without the report flag: false and no message.
    messages.clear();
    // The same failing query with reporting off: OpenQuery returns false instead of throwing, and
    // the cursor is still restored.
    QVERIFY(!OpenQuery(q, false));
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(messages.cursors.last(), Messages::Cursor::Normal);

    // OpenSql and ExecSql show the database's text alone, and OpenSql resumes the grids.
    // expected empty: the text must name the column and must not show the statement.
    const auto expectAbort = [&](const std::function<void()>& op, const QString& expected) {
        // Each call starts from an empty record, so only the message of this operation is counted.
        messages.clear();
        bool thrown = false;
        try {
            op();
        } catch (const AbortSignal&) {
            thrown = true;
        }
        QVERIFY(thrown);
        QCOMPARE(messages.shown.size(), 1);
        const QString shown = messages.shown[0].text;
        // Neither the query-name block nor the statement text may appear in these messages.
        QVERIFY2(!shown.contains(QStringLiteral("Tabelle:")) && !shown.contains(QStringLiteral("UPDATE")),
                 qPrintable(shown));
        if (expected.isEmpty())
            QVERIFY2(shown.contains(QStringLiteral("NOSUCHCOLUMN"), Qt::CaseInsensitive), qPrintable(shown));
        else
            QCOMPARE(shown, expected);
        QCOMPARE(messages.shown[0].kind, Messages::Kind::Warning);
        QCOMPARE(messages.cursors.last(), Messages::Cursor::Normal);
    };
    int enabledSignals = 0;
    // Counts only the signals that switch the controls back on, to show a failing OpenSql still
    // resumes them exactly once.
    QObject::connect(&q, &Query::controlsEnabledChanged, [&](bool on) { enabledSignals += on ? 1 : 0; });
    expectAbort(
        [&] {
            OpenSql(q, {QStringLiteral("SELECT NOSUCHCOLUMN"), QStringLiteral("FROM ~MART")});
        },
        errorText);
    QVERIFY(!q.controlsDisabled());
    QCOMPARE(enabledSignals, 1);
    // The database's wording for a failed UPDATE is not fixed here, so the empty expectation only
    // demands that the column is named.
    expectAbort([&] { ExecSql(q, {QStringLiteral("UPDATE ~MART SET NOSUCHCOLUMN=1")}); }, QString());
    // Nothing written by a failed statement; the query can be used again. Each failure of the
    // one action above had its own message: none was taken for a broken connection.
    QVERIFY(!db::ConnectionMarkedLost(q.databaseConnectionName()));
    QVERIFY(OpenSql(q, {QStringLiteral("SELECT COUNT(*) AS N FROM ~MART")}));
    QVERIFY(!q.eof());
}

// A statement with "~" markers reaches the database in the configured case with the prefix.
inline void translatedPrefix(const QString& connection, DatabaseType type, const QString& prefix)
{
    fillArticles(connection);
    ScriptedMessages messages;
    // The current prefix is saved so every path below can restore it; the other cases expect the
    // configured one.
    const QString oldPrefix = db::tablePrefix();
    db::setDialect(type, db::InitTablePrefix(prefix));
    Query q(QStringLiteral("qryMArt"), nullptr, connection);
    q.addLine(QStringLiteral("select ARTNR,"));
    q.addLine(QStringLiteral(
        "(select COUNT(*) from ~MARTBILD  MARTBILD where MART.ARTNR = MARTBILD.ARTNR) as ANZBILDER"));
    q.addLine(QStringLiteral(" FROM ~MART MART"));
    q.addLine(QStringLiteral("WHERE ARTNR='2000'"));
    // Opened without reporting, so a failure returns false instead of throwing and the prefix is
    // restored before any check can end the function.
    const bool ok = OpenQuery(q, false);
    const QString sent = q.sqlText();
    db::setDialect(type, oldPrefix);
    QVERIFY2(ok, qPrintable(sent));
    // Traced: for MYSQL the table part of ~MART becomes mart after the prefix, for the other types
    // it stays MART, and the alias MART behind it is never changed.
    QVERIFY2(sent.contains(db::InitTablePrefix(prefix) + (type == DatabaseType::MYSQL
                                                              ? QStringLiteral("mart MART")
                                                              : QStringLiteral("MART MART"))),
             qPrintable(sent));
    QVERIFY(!sent.contains(u'~'));
    QCOMPARE(q.text(QStringLiteral("ARTNR")), QStringLiteral("2000"));
    QCOMPARE(q.value(QStringLiteral("ANZBILDER")).toInt(), 0);
    Query e(QStringLiteral("qryExec"), nullptr, connection);
    db::setDialect(type, db::InitTablePrefix(prefix));
    // The exception is caught for the same reason: the dialect goes back before QVERIFY can
    // return.
    bool execOk = true;
    try {
        ExecSql(e, {QStringLiteral("UPDATE ~MART SET TYP='X' WHERE ARTNR='2000'")});
    } catch (const AbortSignal&) {
        execOk = false;
    }
    db::setDialect(type, oldPrefix);
    QVERIFY(execOk);
    // The prefix follows UPDATE directly, so the marker right behind the keyword was translated.
    QVERIFY(e.sqlText().startsWith(QStringLiteral("UPDATE ") + db::InitTablePrefix(prefix)));
    db::setDialect(type, oldPrefix);
}

// Values with a "~" behind the keywords (and quotes and backslashes around it) are stored exactly as
// written through ExecSql, with a table prefix, and read back unchanged; the UPDATE finds its row by
// such a value.
inline void tildeValuesStored(const QString& connection, DatabaseType type, const QString& prefix)
{
    fillArticles(connection);
    ScriptedMessages messages;
    const QString oldPrefix = db::tablePrefix();
    db::setDialect(type, db::InitTablePrefix(prefix));
    // Each value puts a tilde right behind an SQL keyword, some with quotes or backslashes around
    // it, so the round trip shows markers inside literals are left as written.
    const QStringList values = {QStringLiteral("P-Soft UPDATE ~1.dwg"),
                                QStringLiteral("C:\\Kunden\\~Archiv\\"),
                                QStringLiteral("Update ~2.pdf"),
                                QStringLiteral("C:\\DOKUME~1\\Update Preise.pdf"),
                                QStringLiteral("O'Brien FROM ~x' WHERE ~y"),
                                QStringLiteral("a\\' SET ~b \\"),
                                QStringLiteral("/daten/Update ~x/ INSERT INTO ~z/")};
    Query e(QStringLiteral("qryExec"), nullptr, connection);
    Query r(QStringLiteral("qryRead"), nullptr, connection);
    // Reads one picture row back and closes the reader, so the next call starts from a fresh open.
    const auto stored = [&](int lfdnr) {
        OpenSql(r, {QStringLiteral("SELECT DATEINAME, PFADNAME, TEXT FROM ~MARTBILD"),
                    QStringLiteral("WHERE ARTNR='1000' AND LFDNR=") + SqlInt(lfdnr)});
        const QStringList row = {r.text(QStringLiteral("DATEINAME")), r.text(QStringLiteral("PFADNAME")),
                                 r.text(QStringLiteral("TEXT"))};
        CloseQuery(r);
        return row;
    };
    for (int i = 0; i < values.size(); ++i) {
        const QString& name = values[i];
        // The folder is the next value in the list, wrapping around: for the last value, i = 6, it
        // is values[0].
        const QString& folder = values[(i + 1) % values.size()];
        const int lfdnr = i + 1;
        // The TEXT literal with ~t and ~MART is written directly, not through SqlExact, and must
        // still come back with its tildes.
        execOrFail(e, {QStringLiteral("INSERT INTO ~MARTBILD"),
                       QStringLiteral("(ARTNR,LFDNR,DATEINAME,PFADNAME,TEXT)"),
                       QStringLiteral("VALUES ('1000',") + SqlInt(lfdnr) + u',' + SqlExact(name) + u',' +
                           SqlExact(folder) + QStringLiteral(",'~t FROM ~MART')")});
        QCOMPARE(stored(lfdnr), QStringList({name, folder, QStringLiteral("~t FROM ~MART")}));
        // The UPDATE swaps name and folder, finds its row by the exact old name and uses a
        // sub-query on ~MARTBILD, so one statement mixes real markers with tildes inside values.
        execOrFail(e, {QStringLiteral("UPDATE ~MARTBILD set"),
                       QStringLiteral("DATEINAME=") + SqlExact(folder) + QStringLiteral(", PFADNAME=") +
                           SqlExact(name),
                       QStringLiteral("WHERE ARTNR='1000' AND DATEINAME=") + SqlExact(name) +
                           QStringLiteral(" AND LFDNR IN (SELECT LFDNR FROM ~MARTBILD WHERE ARTNR='1000')")});
        // The real markers were translated, so the prefix appears in the sent text.
        QVERIFY2(e.sqlText().contains(db::tablePrefix()), qPrintable(e.sqlText()));
        QCOMPARE(stored(lfdnr), QStringList({folder, name, QStringLiteral("~t FROM ~MART")}));
    }
    db::setDialect(type, oldPrefix);
    QVERIFY(messages.shown.isEmpty());
}

// Field kinds of the ERP's column types, as the search conditions see them.
inline void fieldKinds(const QString& connection)
{
    ScriptedMessages messages;
    Query q(QStringLiteral("qryExec"), nullptr, connection);
    // The table may not exist yet, so a failing DROP is ignored.
    try {
        ExecSql(q, {QStringLiteral("DROP TABLE ~KVTYPES")});
    } catch (const AbortSignal&) {
    }
    execOrFail(q, {QStringLiteral(
                      "CREATE TABLE ~KVTYPES (FVARCHAR VARCHAR(20), FTEXT TEXT, FSMALLINT SMALLINT, "
                      "FINT INT, FINTEGER INTEGER, FBIGINT BIGINT, FDECIMAL DECIMAL(15,2), FFLOAT FLOAT, "
                      "FDATE DATE, FDATETIME DATETIME)")});
    execOrFail(q,
               {QStringLiteral("INSERT INTO ~KVTYPES VALUES ('a', 'b', 1, 2, 3, 4, 5.5, 6.5, '2003-02-01', "
                               "'2003-02-01 10:00:00')")});
    const QList<QPair<QString, FieldKind>> expected = {
        {QStringLiteral("FVARCHAR"), FieldKind::String},
        {QStringLiteral("FTEXT"), FieldKind::Memo},
        {QStringLiteral("FSMALLINT"), FieldKind::SmallInt},
        {QStringLiteral("FINT"), FieldKind::Integer},
        {QStringLiteral("FINTEGER"), FieldKind::Integer},
        {QStringLiteral("FBIGINT"), FieldKind::LargeInt},
        {QStringLiteral("FDECIMAL"), FieldKind::BCD},
        {QStringLiteral("FFLOAT"), FieldKind::Float},
        {QStringLiteral("FDATE"), FieldKind::Date},
        {QStringLiteral("FDATETIME"), FieldKind::DateTime},
    };
    // The same kinds must come out for a buffered and for a forward-only query.
    for (bool forwardOnly : {false, true}) {
        Query r(QStringLiteral("qry1"), nullptr, connection);
        r.setForwardOnly(forwardOnly);
        OpenSql(r, {QStringLiteral("SELECT * FROM ~KVTYPES")});
        for (const auto& [name, kind] : expected)
            QVERIFY2(r.fieldKind(name) == kind,
                     qPrintable(name + QStringLiteral(": ") + fieldKindName(r.fieldKind(name)) +
                                (forwardOnly ? QStringLiteral(" (forward-only)") : QString())));
        // Through an alias of a table column and in a join with table aliases.
        OpenSql(r, {QStringLiteral("SELECT T.FSMALLINT AS ART, T.FDATETIME FROM ~KVTYPES T")});
        // Through the alias T, FDATETIME must keep both its kind and its column name.
        QCOMPARE(fieldKindName(r.fieldKind(QStringLiteral("FDATETIME"))), fieldKindName(FieldKind::DateTime));
        QCOMPARE(r.fieldInfo(QStringLiteral("FDATETIME")).name, QStringLiteral("FDATETIME"));
    }
    execOrFail(q, {QStringLiteral("DROP TABLE ~KVTYPES")});
    // The ERP columns the article list searches on.
    fillArticles(connection);
    // The article table's own columns, read through the select the article list uses,
    // picture-count sub-query included.
    Query m(QStringLiteral("qryMArt"), nullptr, connection);
    OpenSql(m,
            {QStringLiteral("select ARTNR,BEZEICHNUNG,ARTIKELART,INAKTIV,VKPREIS,GEWICHT,LANGTEXT,ERFDATUM,"),
             QStringLiteral("(select COUNT(*) from ~MARTBILD  MARTBILD where MART.ARTNR = MARTBILD.ARTNR) as "
                            "ANZBILDER FROM ~MART MART")});
    QCOMPARE(fieldKindName(m.fieldKind(QStringLiteral("ARTNR"))), fieldKindName(FieldKind::String));
    QCOMPARE(fieldKindName(m.fieldKind(QStringLiteral("ARTIKELART"))), fieldKindName(FieldKind::SmallInt));
    QCOMPARE(fieldKindName(m.fieldKind(QStringLiteral("INAKTIV"))), fieldKindName(FieldKind::Integer));
    QCOMPARE(fieldKindName(m.fieldKind(QStringLiteral("VKPREIS"))), fieldKindName(FieldKind::BCD));
    QCOMPARE(fieldKindName(m.fieldKind(QStringLiteral("GEWICHT"))), fieldKindName(FieldKind::Float));
    QCOMPARE(fieldKindName(m.fieldKind(QStringLiteral("LANGTEXT"))), fieldKindName(FieldKind::Memo));
    QCOMPARE(fieldKindName(m.fieldKind(QStringLiteral("ERFDATUM"))), fieldKindName(FieldKind::DateTime));
}

// Search conditions built from the fields of an open query select the right rows.
inline void searchConditions(const QString& connection)
{
    fillArticles(connection);
    ScriptedMessages messages;
    // German number and date formats are needed for 0,5 and 1.2.2003 below; the default locale
    // goes back to C at the end.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Query m(QStringLiteral("qryMArt"), nullptr, connection);
    OpenSql(m, {QStringLiteral("SELECT * FROM ~MART")});
    struct Case
    {
        const char* field;
        const char* search;
        QStringList expected;
    };
    // Traced from fillArticles: 2+ on ARTIKELART keeps 1000 and 1001 (2) and 3000 (3); 1- keeps
    // only 2000 (1); 25+ keeps 2000 (25.00) and 3000; 0,5- keeps the weights 0.01, 0.02 and 0 and
    // drops 2000 (4.5); 1.2.2003 keeps the three rows dated on or after it and drops 3000 from
    // 1999. A star also keeps 3000, whose name is NULL, and text that is no number gives no rows,
    // not an error.
    const QList<Case> cases = {
        {"BEZEICHNUNG", "sechs*", {QStringLiteral("1000")}},
        {"BEZEICHNUNG", "mü?", {QStringLiteral("1001")}},
        {"BEZEICHNUNG",
         "*",
         {QStringLiteral("1000"), QStringLiteral("1001"), QStringLiteral("2000"), QStringLiteral("3000")}},
        {"BEZEICHNUNG", "o'bohr", {}},
        {"ARTNR", "10", {QStringLiteral("1000"), QStringLiteral("1001")}},
        {"ARTIKELART", "2+", {QStringLiteral("1000"), QStringLiteral("1001"), QStringLiteral("3000")}},
        {"ARTIKELART", "1-", {QStringLiteral("2000")}},
        {"ARTIKELART", "abc", {}},
        {"VKPREIS", "25+", {QStringLiteral("2000"), QStringLiteral("3000")}},
        {"GEWICHT", "0,5-", {QStringLiteral("1000"), QStringLiteral("1001"), QStringLiteral("3000")}},
        {"ERFDATUM", "1.2.2003", {QStringLiteral("1000"), QStringLiteral("1001"), QStringLiteral("2000")}},
        {"ERFDATUM",
         "*",
         {QStringLiteral("1000"), QStringLiteral("1001"), QStringLiteral("2000"), QStringLiteral("3000")}},
        {"ARTNR", "##LEERSTRING##", {}},
    };
    for (const Case& c : cases) {
        const FieldInfo f = m.fieldInfo(QString::fromLatin1(c.field));
        // Each condition is built from the field information of the open query m, then run in a
        // fresh query so a failure points at this case alone.
        const QString cond = BuildSearchCondition(f, QString::fromUtf8(c.search), QStringLiteral("WHERE "));
        Query r(QStringLiteral("qryMArt"), nullptr, connection);
        QStringList found;
        try {
            OpenSql(r,
                    {QStringLiteral("SELECT ARTNR FROM ~MART MART"), cond, QStringLiteral("ORDER BY ARTNR")});
            for (; !r.eof(); r.next())
                found << r.text(QStringLiteral("ARTNR"));
        } catch (const AbortSignal&) {
            // A statement error is reported with its condition and the last message shown.
            QFAIL(qPrintable(QStringLiteral("failed: ") + cond + QStringLiteral(": ") + messages.lastText()));
        }
        QVERIFY2(found == c.expected, qPrintable(QString::fromUtf8(c.search) + QStringLiteral(" -> ") + cond +
                                                 QStringLiteral(": ") + found.join(u',')));
    }
    QLocale::setDefault(QLocale::c());
}

// The model is made once and reused; rows come lazily; signals; suspended controls.
inline void modelAndSignals(const QString& connection)
{
    ScriptedMessages messages;
    Query e(QStringLiteral("qryExec"), nullptr, connection);
    execOrFail(e, {QStringLiteral("DELETE FROM ~MARTBILD")});
    QStringList values;
    // 1000 rows: LFDNR runs 1 to 1000 and ARTNR cycles through A0 to A6 by i % 7; they go in as
    // one INSERT with rows joined by CR LF.
    for (int i = 1; i <= 1000; ++i)
        values << QStringLiteral("('A%1', %2, 'f%2.pdf', '/tmp/', '', 0)").arg(i % 7).arg(i);
    execOrFail(e, {QStringLiteral(
                       "INSERT INTO ~MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME, TEXT, BILDKENNZ) VALUES"),
                   values.join(QStringLiteral(",\r\n"))});

    Query q(QStringLiteral("qryMArtBild"), nullptr, connection);
    // The model is taken before any open to show that opening reuses it rather than making a new
    // one.
    QSqlQueryModel* model = q.model();
    QSignalSpy opened(&q, &Query::afterOpen);
    QSignalSpy closing(&q, &Query::beforeClose);
    QSignalSpy moved(&q, &Query::currentChanged);
    int rowsAtAfterOpen = -1;
    QObject::connect(&q, &Query::afterOpen, [&] { rowsAtAfterOpen = q.model()->rowCount(); });
    int rowsAtBeforeClose = -1;
    QObject::connect(&q, &Query::beforeClose, [&] { rowsAtBeforeClose = q.model()->rowCount(); });
    OpenSql(q, {QStringLiteral("SELECT * FROM ~MARTBILD ORDER BY LFDNR")});
    QCOMPARE(q.model(), model);
    QCOMPARE(opened.count(), 1);
    // Only more than zero rows is required at afterOpen, since rows come lazily and need not all
    // be fetched yet.
    QVERIFY(rowsAtAfterOpen > 0);
    QCOMPARE(moved.count(), 1);
    int n = 0;
    // Walking to eof fetches every row; afterwards the model holds all 1000 and the last row stays
    // current.
    for (; !q.eof(); q.next())
        ++n;
    QCOMPARE(n, 1000);
    QCOMPARE(q.rowCount(), 1000);
    QCOMPARE(q.value(QStringLiteral("LFDNR")).toInt(), 1000);
    q.first();
    QCOMPARE(q.value(QStringLiteral("LFDNR")).toInt(), 1);
    // Rows count from zero, so row 499 holds LFDNR 500, the same value the model returns directly.
    q.setCurrentRow(499);
    QCOMPARE(q.value(QStringLiteral("LFDNR")).toInt(), 500);
    QCOMPARE(model->data(model->index(499, model->record().indexOf(QStringLiteral("DATEINAME")))).toString(),
             QStringLiteral("f500.pdf"));

    // Reopen: same model, beforeClose with the old rows, afterOpen with the new ones.
    moved.clear();
    OpenSql(q, {QStringLiteral("SELECT * FROM ~MARTBILD WHERE LFDNR <= 3")});
    QCOMPARE(closing.count(), 1);
    // beforeClose still sees the 1000 rows of the previous open.
    QCOMPARE(rowsAtBeforeClose, 1000);
    QCOMPARE(q.model(), model);
    QCOMPARE(model->rowCount(), 3);
    // Close and open each move the current row; OpenSql suspends the views, so the
    // move of its open is reported once when they are resumed.
    QVERIFY(moved.count() >= 1);
    CloseQuery(q);
    QCOMPARE(model->rowCount(), 0);

    // Suspended controls: no current-row signals until resumed, then one.
    OpenSql(q, {QStringLiteral("SELECT * FROM ~MARTBILD ORDER BY LFDNR")});
    moved.clear();
    // Two moves while suspended send no signal; resuming sends one for the final row, LFDNR 3, two
    // past the first.
    q.disableControls();
    q.next();
    q.next();
    QCOMPARE(moved.count(), 0);
    q.enableControls();
    QCOMPARE(moved.count(), 1);
    QCOMPARE(q.value(QStringLiteral("LFDNR")).toInt(), 3);

    // Forward-only: all rows, none kept in the model.
    Query f(QStringLiteral("qryScan"), nullptr, connection);
    f.setForwardOnly(true);
    OpenSql(f, {QStringLiteral("SELECT LFDNR, DATEINAME FROM ~MARTBILD ORDER BY LFDNR")});
    int sum = 0;
    n = 0;
    for (; !f.eof(); f.next()) {
        sum += f.value(QStringLiteral("LFDNR")).toInt();
        ++n;
    }
    QCOMPARE(n, 1000);
    // The sum of 1 to 1000 is 1000 × 1001 / 2 = 500500, so each row was read exactly once.
    QCOMPARE(sum, 500500);
    // A forward-only query reports -1 rows and keeps none in the model.
    QCOMPARE(f.rowCount(), -1);
    QCOMPARE(f.model()->rowCount(), 0);
    CloseQuery(f);
    // Pictures are removed again so later cases start without them.
    execOrFail(e, {QStringLiteral("DELETE FROM ~MARTBILD")});
}

} // namespace querycases

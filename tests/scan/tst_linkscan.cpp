// SPDX-License-Identifier: GPL-3.0-or-later
// The invalid-link scan on a temporary SQLite database and folder.
#include "db/query.h"
#include "faultfs.h"
#include "htmlview/htmldocument.h"
#include "scan/linkscan.h"
#include "scriptedmessages.h"
#include "testdb.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>

namespace {

// Creates or truncates the file and writes one byte so that the file exists for the scan. On
// failure QVERIFY2 returns only from this helper. The failure is recorded with the path as its
// message, and the calling test goes on.
void touch(const QString& path)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write("x");
}

// Turns text into an SQL string literal. Each single quote is doubled and the result is wrapped in
// quotes, so temporary folder paths can be spliced into INSERT statements. For example, a'b
// becomes 'a''b'.
QString q(const QString& s)
{
    QString t = s;
    t.replace(u'\'', QStringLiteral("''"));
    return u'\'' + t + u'\'';
}

// The lines of the page after the head that HtmlBeginPage writes.
QStringList body(const PageBuffer& page)
{
    // The head is rebuilt on each call, so the comparison follows whatever HtmlBeginPage writes
    // rather than a copy kept in the test.
    PageBuffer head;
    HtmlBeginPage(head);
    // A page that does not begin with exactly that head gives one marker line instead. Every
    // line-by-line comparison against an expected body then fails at its first line.
    if (page.mid(0, head.size()) != head)
        return {QStringLiteral("<head differs>")};
    // What follows the head is returned as the list of body lines that the tests compare with
    // opening(), the rows and closing().
    return page.mid(head.size());
}

// Expected header row of the article table as the scan writes it. It is one row with six titled
// cells whose widths add up to 100 percent (10+15+25+20+20+10).
QStringList articleHeader()
{
    return {
        QStringLiteral("<tr>"),
        QStringLiteral("   <td  class=\"cell\"  width=\"10%\" ALIGN=left VALIGN=center>ArtNr. </td>"),
        QStringLiteral("   <td  class=\"cell\"  width=\"15%\" ALIGN=left VALIGN=center>Typ </td>"),
        QStringLiteral("   <td  class=\"cell\"  width=\"25%\" ALIGN=left VALIGN=center>Bezeichnung </td>"),
        QStringLiteral("   <td  class=\"cell\"  width=\"20%\" ALIGN=left VALIGN=center>Datei-Pfad </td>"),
        QStringLiteral("   <td  class=\"cell\"  width=\"20%\" ALIGN=left VALIGN=center>Datei-Name </td>"),
        QStringLiteral("   <td  class=\"cell\"  width=\"10%\" ALIGN=left VALIGN=center>Aktion </td>"),
        QStringLiteral("</tr>")};
}

// Same layout and widths as the article header. Only the first three titles differ; they name the
// invoice number, the booking number with its date, and the supplier.
QStringList invoiceHeader()
{
    return {
        QStringLiteral("<tr>"),
        QStringLiteral("   <td  class=\"cell\"  width=\"10%\" ALIGN=left VALIGN=center>Eing.Rechn.Nr. </td>"),
        QStringLiteral("   <td  class=\"cell\"  width=\"15%\" ALIGN=left VALIGN=center>Buch.Nr./Datum </td>"),
        QStringLiteral("   <td  class=\"cell\"  width=\"25%\" ALIGN=left VALIGN=center>Lieferant </td>"),
        QStringLiteral("   <td  class=\"cell\"  width=\"20%\" ALIGN=left VALIGN=center>Datei-Pfad </td>"),
        QStringLiteral("   <td  class=\"cell\"  width=\"20%\" ALIGN=left VALIGN=center>Datei-Name </td>"),
        QStringLiteral("   <td  class=\"cell\"  width=\"10%\" ALIGN=left VALIGN=center>Aktion </td>"),
        QStringLiteral("</tr>")};
}

// One data cell as the scan writes it, with two blanks before the class and one blank before the
// closing tag. The content goes in as given, so callers pass text already in HTML form. For
// example, cell("A1&nbsp;") gives the cell class "cell", then A1&nbsp; followed by a blank and the
// closing tag.
QString cell(const QString& content, const QString& cls = QStringLiteral("cell"))
{
    return QStringLiteral("   <td  class=\"") + cls + QStringLiteral("\"  ALIGN=left VALIGN=top>") + content +
           QStringLiteral(" </td>");
}

// Lines that open the report body. First comes the heading, then the "Stand:" paragraph, built
// with ReportTimestamp so that it matches the scan under the same default locale. Last come the
// opening tags of the outer layout table and of the bordered inner table.
QStringList opening(const QDateTime& when)
{
    return {QStringLiteral("<h3>Ungültige Verknüpfungen</h3>"),
            QStringLiteral("<p>Stand: ") + ReportTimestamp(when) + QStringLiteral("</p>"),
            QStringLiteral("<table align=\"left\" border=\"0\" width=\"100%\">"),
            QStringLiteral("<tr> <td width=\"100%\" align=\"left\">"),
            QStringLiteral("<table align=\"left\" width=100% border=\"1\" bordercolorlight=\"#e1e1e1\" "
                           "bordercolordark=\"#828282\">")};
}

// Closes what opening() opened, in reverse order: inner table, outer cell and row, outer table. An
// empty line follows, then the closing body and html tags.
QStringList closing()
{
    return {QStringLiteral("</table>"), QStringLiteral("</td> </tr>"), QStringLiteral("</table>"), QString(),
            QStringLiteral("</body>"),  QStringLiteral("</html>")};
}

// Expected row for one invalid article link. Each value gets its own cell with &nbsp; appended.
// The last cell, of class kleinnormal, holds the change and delete anchors. The key is
// "ARTNR/LFDNR", so "A1/2" gives #VerknNeu(A1/2) and #VerknLoe(A1/2).
QStringList actionRow(const QStringList& values, const QString& key)
{
    QStringList lines{QStringLiteral("<tr>")};
    for (const QString& v : values)
        lines << cell(v + QStringLiteral("&nbsp;"));
    lines << cell(QStringLiteral("<a href=\"#VerknNeu(") + key +
                      QStringLiteral(")\">Neu verkn. | </a><a href=\"#VerknLoe(") + key +
                      QStringLiteral(")\"> Löschen</a>"),
                  QStringLiteral("kleinnormal"))
          << QStringLiteral("</tr>");
    return lines;
}

} // namespace

// Qt Test class. QTEST_MAIN runs each private slot as a test. A slot named X_data feeds rows to
// slot X, which reads them with QFETCH and QTEST.
class TestLinkScan : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests. The German default locale fixes how ReportTimestamp writes dates
    // and times on any machine. trimAndTimestamp leaves this locale briefly and restores it.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void autoCorrectedName_data();
    void autoCorrectedName();
    void trimAndTimestamp();
    void decodeTarget_data();
    void decodeTarget();

    // From here on, each test runs the scan against a TestDatabase and the files in its folder.
    // The two Query objects named qry1 and qryExec are handed to InvalidLinkScan.
    void pageTextOfSmallCase();
    void noInvalidLinks();
    void fileNameEdgeCases();
    void autoCorrection();
    void valuesAreEscaped();
    void manyRowsKeepTheirOrder();
    void failingQueryStopsScan();
    void failingCorrectionStopsScan();
    void manyMissingRule_data();
    void manyMissingRule();
    void manyMissingUnderOneRoot();
    void rowsForExport();
    void failedTestsAreNotMissing_data();
    void failedTestsAreNotMissing();
    void shareLostAfterReading();
    void shareLostForAWhile();
    void forbiddenNamesAreNeverAsked();
    void trailingDotOfWindowsNames();
    void leadingByteOrderMarkKept();
};

// Cases for AutoCorrectedName. A name starting with "P-" or "p-" becomes base + "-P" + extension,
// where the base ends at the first dot. An empty expected string means no correction is offered.
void TestLinkScan::autoCorrectedName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("P- with extension") << "P-4711.dwg"
                                       << "4711-P.dwg";
    QTest::newRow("lower-case p-") << "p-4711.dwg"
                                   << "4711-P.dwg";
    QTest::newRow("no extension") << "P-4711"
                                  << "4711-P";
    // The base stops at the first dot while the extension starts at the last one. "P-12.3.pdf"
    // gives base "12" and extension ".pdf", hence "12-P.pdf".
    QTest::newRow("base cut at first dot") << "P-12.3.pdf"
                                           << "12-P.pdf";
    // Only P counts as the prefix, and only with a dash right after it. This row and the next two
    // get no correction.
    QTest::newRow("other prefix") << "X-4711.dwg"
                                  << "";
    QTest::newRow("P without dash") << "P4711.dwg"
                                    << "";
    QTest::newRow("too short") << "P"
                               << "";
    // The first letter is not upper-cased outside ASCII, so "ä-" is not read as a prefix.
    QTest::newRow("non-ASCII letter not upper-cased") << QString::fromUtf8("ä-1.pdf") << "";
    // The last dot lies before the backslash, so "P-a.b\c" has no extension. The base still ends
    // at the first dot, giving "a-P".
    QTest::newRow("dot before a separator is no extension") << "P-a.b\\c"
                                                            << "a-P";
    // An empty base still yields a name: "P-" becomes "-P".
    QTest::newRow("only the prefix") << "P-"
                                     << "-P";
}

void TestLinkScan::autoCorrectedName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(AutoCorrectedName(name), expected);
}

void TestLinkScan::trimAndTimestamp()
{
    // Leading blanks and the tab are removed, as are the trailing CR, LF and the control character
    // 0x01. The blank inside "b c" stays.
    QCOMPARE(TrimBlanksAndControls(QStringLiteral(" \t/a/b c\r\n\x01")), QStringLiteral("/a/b c"));
    // Text made only of blanks trims to an empty string.
    QCOMPARE(TrimBlanksAndControls(QStringLiteral("   ")), QString());
    // The date in the program's format whatever the locale; the time as the locale writes it.
    QCOMPARE(ReportTimestamp(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))),
             QStringLiteral("05.03.2024 07:08:09"));
    // Under the English default locale the date keeps the dd.MM.yyyy form. The time is written the
    // English way, hence the 12-hour "2:53:49" for 14:53:49.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString english = ReportTimestamp(QDateTime(QDate(2026, 12, 12), QTime(14, 53, 49)));
    // The German default is restored before the checks. A failing QVERIFY2 returns from the test
    // and would otherwise leave the English locale for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY2(english.startsWith(QStringLiteral("12.12.2026 ")), qPrintable(english));
    QVERIFY2(english.contains(QStringLiteral("2:53:49")), qPrintable(english));
}

// Cases for DecodeLinkTarget. A target is the marker followed by "(ARTNR/LFDNR)". The artnr and
// lfdnr columns matter only in rows where ok is true.
void TestLinkScan::decodeTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("artnr");
    QTest::addColumn<int>("lfdnr");
    QTest::newRow("change") << "#VerknNeu(A1/3)"
                            << "#VerknNeu" << true << "A1" << 3;
    QTest::newRow("delete") << "#VerknLoe(4711-X/12)"
                            << "#VerknLoe" << true << "4711-X" << 12;
    // The longest article number and the largest running number these rows check still decode.
    QTest::newRow("20 characters and 5 digits") << "#VerknLoe(ABCDEFGHIJKLMNOPQRST/32767)"
                                                << "#VerknLoe" << true << "ABCDEFGHIJKLMNOPQRST" << 32767;
    // Markup characters in the article number are taken as they are, because the target carries
    // raw text.
    QTest::newRow("with markup") << "#VerknNeu(A&B <x>/1)"
                                 << "#VerknNeu" << true << "A&B <x>" << 1;
    QTest::newRow("no slash") << "#VerknNeu(A13)"
                              << "#VerknNeu" << false << "" << 0;
    QTest::newRow("no integer") << "#VerknNeu(A1/x)"
                                << "#VerknNeu" << false << "" << 0;
    QTest::newRow("empty") << "#VerknNeu()"
                           << "#VerknNeu" << false << "" << 0;
    // An article number may not hold a slash or a parenthesis. Either one makes the whole target
    // rejected rather than read in part.
    QTest::newRow("slash in article number") << "#VerknNeu(A/1/3)"
                                             << "#VerknNeu" << false << "" << 0;
    QTest::newRow("parenthesis in article number") << "#VerknLoe(A(1)/3)"
                                                   << "#VerknLoe" << false << "" << 0;
    // Read as the article "A" and running number 7 without the check: another link.
    QTest::newRow("slash and parenthesis") << "#VerknLoe(A/7)/3)"
                                           << "#VerknLoe" << false << "" << 0;
    // The marker must match the one asked for, so a change target is refused as a delete target.
    QTest::newRow("other marker") << "#VerknNeu(A1/3)"
                                  << "#VerknLoe" << false << "" << 0;
}

void TestLinkScan::decodeTarget()
{
    QFETCH(QString, target);
    QFETCH(QString, marker);
    QFETCH(bool, ok);
    // The outputs are preset to values no row expects. The else branch can then show that a
    // rejected target leaves the article number untouched.
    QString artnr = QStringLiteral("unchanged");
    int lfdnr = -1;
    QCOMPARE(DecodeLinkTarget(target, marker, &artnr, &lfdnr), ok);
    if (ok) {
        QTEST(artnr, "artnr");
        QTEST(lfdnr, "lfdnr");
        // Both markers plus "(" are ten characters, so mid(10) compares only "ARTNR/LFDNR)".
        // Rebuilding the target with ChangeLinkTarget checks that encoding the decoded values
        // gives back the same text, for change and delete rows alike.
        QCOMPARE(ChangeLinkTarget(artnr, lfdnr).mid(10), target.mid(10));
    } else {
        QCOMPARE(artnr, QStringLiteral("unchanged"));
    }
}

// Checks the whole page body line by line, plus the result counters, for a small mixed case. A1
// has one existing and one missing file, and B2 has no article row. Invoice 5 has one missing and
// one existing file, and one link points to invoice 9, which has no row. Two documents have
// invoice number 0 or NULL.
void TestLinkScan::pageTextOfSmallCase()
{
    TestDatabase tdb;
    // ScriptedMessages collects the messages the scan shows and the cursors it sets, which the end
    // of the test reads through shown and cursors.
    ScriptedMessages messages;
    // The folder keeps its trailing separator because the scan joins PFADNAME and DATEINAME
    // directly. fileNameEdgeCases shows that a folder without it counts as invalid.
    const QString dir = tdb.dir() + u'/';
    touch(dir + QStringLiteral("da.pdf"));
    touch(dir + QStringLiteral("rechnung-ok.pdf"));
    QVERIFY(tdb.exec({
        QStringLiteral("INSERT INTO MART (ARTNR, TYP, BEZEICHNUNG) VALUES ('A1', 'Blech', 'Winkel 40')"),
        QStringLiteral(
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('A1', 1, 'da.pdf', ") +
            q(dir) + u')',
        QStringLiteral(
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('A1', 2, 'weg.pdf', ") +
            q(dir) + u')',
        // Its article is gone: still tested.
        QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('B2', 7, "
                       "'fehlt.dwg', '/nirgends/')"),
        QStringLiteral(
            "INSERT INTO EINGANGSRECH (ID, BUCHNR, ERFDATUM) VALUES (5, 1234, '2024-03-05 10:00:00')"),
        QStringLiteral("INSERT INTO DOKUMENT (D_BEZUG_EINGERCHNR, D_EMPF_KURZNAME, D_PFAD, D_DATEINAME) "
                       "VALUES (5, 'MUELLER', ") +
            q(dir) + QStringLiteral(", 're-fehlt.pdf')"),
        QStringLiteral("INSERT INTO DOKUMENT (D_BEZUG_EINGERCHNR, D_EMPF_KURZNAME, D_PFAD, D_DATEINAME) "
                       "VALUES (5, 'MUELLER', ") +
            q(dir) + QStringLiteral(", 'rechnung-ok.pdf')"),
        // Its invoice row is missing: "/" alone.
        QStringLiteral("INSERT INTO DOKUMENT (D_BEZUG_EINGERCHNR, D_EMPF_KURZNAME, D_PFAD, D_DATEINAME) "
                       "VALUES (9, 'MEIER', '/x/', 'y.pdf')"),
        // Not invoice links: never tested.
        QStringLiteral("INSERT INTO DOKUMENT (D_BEZUG_EINGERCHNR, D_BEZUG_ADRNR, D_PFAD, D_DATEINAME) VALUES "
                       "(0, 3, '/x/', 'null.pdf')"),
        QStringLiteral("INSERT INTO DOKUMENT (D_BEZUG_EINGERCHNR, D_BEZUG_ADRNR, D_PFAD, D_DATEINAME) VALUES "
                       "(NULL, 3, '/x/', 'leer.pdf')"),
    }));

    Query qry1(QStringLiteral("qry1"));
    Query qryExec(QStringLiteral("qryExec"));
    // The scan works through the two queries it is handed. The end of this test checks the state
    // in which qry1 is left.
    InvalidLinkScan scan(qry1, qryExec);
    const QDateTime when(QDate(2024, 6, 1), QTime(12, 30, 15));
    // A fixed timestamp makes the "Stand:" line predictable instead of depending on the current
    // time.
    scan.setTimestamp(when);
    // The page starts with an unrelated line. body() below passes only if the run replaces that
    // earlier content with its own head.
    PageBuffer page{QStringLiteral("Memo für die HTML-Erzeugung")};
    const ReportScanResult r = scan.run(page);

    // Expected rows in order: first A1/2 with its article's type and description, then B2.
    QStringList expected = opening(when) + articleHeader();
    expected << actionRow({QStringLiteral("A1"), QStringLiteral("Blech"), QStringLiteral("Winkel 40"), dir,
                           QStringLiteral("weg.pdf")},
                          QStringLiteral("A1/2"));
    // B2 has no MART row, so its type and description are empty cells that still carry &nbsp;.
    expected << actionRow({QStringLiteral("B2"), QString(), QString(), QStringLiteral("/nirgends/"),
                           QStringLiteral("fehlt.dwg")},
                          QStringLiteral("B2/7"));
    // Invoice rows differ from article rows. The booking cell has no &nbsp;, and the last cell
    // holds only &nbsp; with no anchors.
    expected << invoiceHeader();
    // Ordered by the invoice: the link without its invoice row comes first.
    expected << QStringLiteral("<tr>") << cell(QStringLiteral("9&nbsp;")) << cell(QStringLiteral("/"))
             << cell(QStringLiteral("MEIER&nbsp;")) << cell(QStringLiteral("/x/&nbsp;"))
             << cell(QStringLiteral("y.pdf&nbsp;"))
             << cell(QStringLiteral("&nbsp;"), QStringLiteral("kleinnormal")) << QStringLiteral("</tr>");
    // The booking cell joins BUCHNR with the date of ERFDATUM in dd.MM.yyyy form, so 1234 and
    // 2024-03-05 give "1234/05.03.2024". The existing rechnung-ok.pdf gets no row.
    expected << QStringLiteral("<tr>") << cell(QStringLiteral("5&nbsp;"))
             << cell(QStringLiteral("1234/05.03.2024")) << cell(QStringLiteral("MUELLER&nbsp;"))
             << cell(dir + QStringLiteral("&nbsp;")) << cell(QStringLiteral("re-fehlt.pdf&nbsp;"))
             << cell(QStringLiteral("&nbsp;"), QStringLiteral("kleinnormal")) << QStringLiteral("</tr>");
    expected << closing();
    const QStringList got = body(page);
    // Comparing one index at a time reports the first line that differs. value() yields an empty
    // string past the end, so a difference in length is caught too.
    for (int i = 0; i < qMax(got.size(), expected.size()); ++i)
        QCOMPARE(got.value(i), expected.value(i));

    // Six links are tested: three article links and three invoice links. The documents with
    // invoice number 0 or NULL are not counted.
    QCOMPARE(r.linksTested, 6);
    QCOMPARE(r.invalidArticleLinks, 2);
    QCOMPARE(r.invalidInvoiceLinks, 2);
    QCOMPARE(r.corrected, 0);
    // After the run, the shared query qry1 is closed, holds no SQL and is not forward-only.
    QVERIFY(!qry1.isOpen());
    QVERIFY(qry1.sql().isEmpty());
    QVERIFY(!qry1.isForwardOnly());
    // The last cursor the scan asked for is the normal one, and no message was shown on a
    // successful run.
    QCOMPARE(messages.cursors.last(), Messages::Cursor::Normal);
    QVERIFY(messages.shown.isEmpty());
}

void TestLinkScan::noInvalidLinks()
{
    TestDatabase tdb;
    ScriptedMessages messages;
    Query qry1(QStringLiteral("qry1"));
    Query qryExec(QStringLiteral("qryExec"));
    InvalidLinkScan scan(qry1, qryExec);
    const QDateTime when(QDate(2024, 6, 1), QTime(8, 0, 0));
    scan.setTimestamp(when);
    PageBuffer page;
    const ReportScanResult r = scan.run(page);
    // An empty database still gives a complete page: both header rows with nothing between them,
    // then the closing lines.
    QCOMPARE(body(page), opening(when) + articleHeader() + invoiceHeader() + closing());
    QCOMPARE(r.linksTested, 0);
}

void TestLinkScan::fileNameEdgeCases()
{
    TestDatabase tdb;
    ScriptedMessages messages;
    const QString dir = tdb.dir() + u'/';
    // "ordner" is a folder, so a link naming it points at something that exists but is not a file.
    QDir(tdb.dir()).mkdir(QStringLiteral("ordner"));
    touch(dir + QStringLiteral("a.pdf"));
    QVERIFY(tdb.exec({
        // Valid: blanks around the joined name are trimmed.
        QStringLiteral(
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('OK', 1, 'a.pdf  ', ") +
            q(u"  " + dir) + u')',
        // Invalid: folder without its trailing separator, a folder, an empty name.
        QStringLiteral(
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('X1', 1, 'a.pdf', ") +
            q(tdb.dir()) + u')',
        QStringLiteral(
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('X2', 1, 'ordner', ") +
            q(dir) + u')',
        QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('X3', 1, '', ") +
            q(dir) + u')',
        QStringLiteral(
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('X4', 1, NULL, NULL)"),
    }));
    Query qry1(QStringLiteral("qry1"));
    Query qryExec(QStringLiteral("qryExec"));
    InvalidLinkScan scan(qry1, qryExec);
    PageBuffer page;
    const ReportScanResult r = scan.run(page);
    // All five rows count as tested, including the one whose name and folder are NULL; four of
    // them are invalid.
    QCOMPARE(r.linksTested, 5);
    QCOMPARE(r.invalidArticleLinks, 4);
    const QString text = page.join(u'\n');
    QVERIFY(!text.contains(QStringLiteral("#VerknNeu(OK/1)")));
    // Each invalid row is found by its delete anchor, and QVERIFY2 names the key that is missing.
    for (const char* key : {"X1/1", "X2/1", "X3/1", "X4/1"})
        QVERIFY2(text.contains(QStringLiteral("#VerknLoe(") + QString::fromLatin1(key) + u')'), key);
}

void TestLinkScan::autoCorrection()
{
    TestDatabase tdb;
    ScriptedMessages messages;
    const QString dir = tdb.dir() + u'/';
    // Files under the corrected names exist for A to D. E's corrected name has no file, and F does
    // not start with "P-".
    touch(dir + QStringLiteral("4711-P.dwg"));
    touch(dir + QStringLiteral("4712-P.dwg"));
    touch(dir + QStringLiteral("4713-P"));
    touch(dir + QStringLiteral("12-P.pdf"));
    QVERIFY(tdb.exec({
        QStringLiteral(
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('A', 1, 'P-4711.dwg', ") +
            q(dir) + u')',
        QStringLiteral(
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('B', 2, 'p-4712.dwg', ") +
            q(dir) + u')',
        QStringLiteral(
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('C', 3, 'P-4713', ") +
            q(dir) + u')',
        QStringLiteral(
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('D', 4, 'P-12.3.pdf', ") +
            q(dir) + u')',
        // No corrected file there: stays with its actions.
        QStringLiteral(
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('E', 5, 'P-99.dwg', ") +
            q(dir) + u')',
        // Not a "P-" name.
        QStringLiteral(
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('F', 6, '4711.dwg', ") +
            q(dir) + u')',
    }));
    Query qry1(QStringLiteral("qry1"));
    Query qryExec(QStringLiteral("qryExec"));
    InvalidLinkScan scan(qry1, qryExec);

    // Without the correction nothing changes.
    PageBuffer page;
    // With correction off, all six rows are listed as invalid and nothing is written to the
    // database.
    ReportScanResult r = scan.run(page);
    QCOMPARE(r.invalidArticleLinks, 6);
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT DATEINAME FROM MARTBILD WHERE ARTNR='A'")).toString(),
             QStringLiteral("P-4711.dwg"));

    // The same scan object runs again on the same page with correction on. The four links whose
    // corrected file exists are rewritten in the database and no longer count as invalid.
    scan.setAutoCorrect(true);
    r = scan.run(page);
    QCOMPARE(r.corrected, 4);
    QCOMPARE(r.invalidArticleLinks, 2);
    const QStringList lines = body(page);
    const QString korr =
        cell(QStringLiteral("Korrgiert P-4711.dwg-->4711-P.dwg"), QStringLiteral("kleinnormal"));
    // The note replaces the anchors in the action cell. A row has six cells: number, type,
    // description, folder, file and action. So five lines back from the note is the article number
    // cell of row A, and the row closes right after the note.
    const int at = int(lines.indexOf(korr));
    QVERIFY(at > 0);
    QCOMPARE(lines.at(at - 5), cell(QStringLiteral("A&nbsp;")));
    QCOMPARE(lines.at(at + 1), QStringLiteral("</tr>"));
    QVERIFY(lines.contains(
        cell(QStringLiteral("Korrgiert p-4712.dwg-->4712-P.dwg"), QStringLiteral("kleinnormal"))));
    QVERIFY(lines.contains(cell(QStringLiteral("Korrgiert P-4713-->4713-P"), QStringLiteral("kleinnormal"))));
    QVERIFY(lines.contains(
        cell(QStringLiteral("Korrgiert P-12.3.pdf-->12-P.pdf"), QStringLiteral("kleinnormal"))));
    const QString text = lines.join(u'\n');
    // A corrected row has no change anchor, while E and F, still invalid, keep theirs.
    QVERIFY(!text.contains(QStringLiteral("#VerknNeu(A/1)")));
    QVERIFY(text.contains(QStringLiteral("#VerknNeu(E/5)")));
    QVERIFY(text.contains(QStringLiteral("#VerknNeu(F/6)")));

    // The statements: only DATEINAME changed, the folder stays.
    const QStringList expectedNames{QStringLiteral("4711-P.dwg"), QStringLiteral("4712-P.dwg"),
                                    QStringLiteral("4713-P"),     QStringLiteral("12-P.pdf"),
                                    QStringLiteral("P-99.dwg"),   QStringLiteral("4711.dwg")};
    const QStringList articles{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                               QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F")};
    // Each article's stored file name is checked: corrected for A to D and unchanged for E and F.
    // The folder is the same for all six.
    for (int i = 0; i < articles.size(); ++i) {
        QCOMPARE(
            tdb.scalar(QStringLiteral("SELECT DATEINAME FROM MARTBILD WHERE ARTNR='") + articles[i] + u'\'')
                .toString(),
            expectedNames[i]);
        QCOMPARE(
            tdb.scalar(QStringLiteral("SELECT PFADNAME FROM MARTBILD WHERE ARTNR='") + articles[i] + u'\'')
                .toString(),
            dir);
    }
    // Gone from the next scan.
    r = scan.run(page);
    // The third run sees the corrected names as existing files, so nothing is corrected again and
    // no note appears. The page check also relies on run rewriting the page rather than appending
    // to it.
    QCOMPARE(r.corrected, 0);
    QCOMPARE(r.invalidArticleLinks, 2);
    QVERIFY(!page.join(u'\n').contains(QStringLiteral("Korrgiert")));
}

void TestLinkScan::valuesAreEscaped()
{
    TestDatabase tdb;
    ScriptedMessages messages;
    // Values full of markup and quotes are written to the page and read back through the HTML
    // parser. The type holds closing table tags, and the file name holds a quote and an attribute.
    const QString artnr = QStringLiteral("A<&\"1");
    const QString file = QStringLiteral("x<b>&amp;\" onclick=\".pdf");
    const QString type = QStringLiteral("</td></tr></table>");
    QVERIFY(tdb.exec({QStringLiteral("INSERT INTO MART (ARTNR, TYP, BEZEICHNUNG) VALUES (") + q(artnr) +
                          u',' + q(type) + QStringLiteral(", 'Öl & Fett')"),
                      QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES (") +
                          q(artnr) + QStringLiteral(", 3, ") + q(file) + QStringLiteral(", '/<p>/')")}));
    Query qry1(QStringLiteral("qry1"));
    Query qryExec(QStringLiteral("qryExec"));
    InvalidLinkScan scan(qry1, qryExec);
    PageBuffer page;
    scan.run(page);

    // What the viewer reads from the page: the values as typed, one row, the anchors intact.
    const reportview::Document doc = reportview::ParseHtml(page.join(QStringLiteral("\r\n")));
    // There is only one table, so the closing tags in the type did not end the table early.
    QCOMPARE(doc.tables.size(), 1);
    const auto& rows = doc.tables[0].rows;
    QCOMPARE(rows.size(), 3); // two header rows and the link
    // The link row sits between the article header row and the invoice header row.
    const auto& cells = rows[1].cells;
    QCOMPARE(cells.size(), 6);
    // The parser turns &nbsp; into U+00A0, so each value is compared with that character after it.
    const QChar nbsp(0x00A0);
    QCOMPARE(cells[0].text, artnr + nbsp);
    QCOMPARE(cells[1].text, type + nbsp);
    QCOMPARE(cells[2].text, QStringLiteral("Öl & Fett") + nbsp);
    QCOMPARE(cells[3].text, QStringLiteral("/<p>/") + nbsp);
    QCOMPARE(cells[4].text, file + nbsp);
    // The href values equal the targets built from the raw article number. Decoding the delete
    // target gives back that number and 3.
    QCOMPARE(cells[5].anchors.size(), 2);
    QCOMPARE(cells[5].anchors[0].href, ChangeLinkTarget(artnr, 3));
    QCOMPARE(cells[5].anchors[1].href, DeleteLinkTarget(artnr, 3));
    QString a;
    int n = 0;
    QVERIFY(DecodeLinkTarget(cells[5].anchors[1].href, QStringLiteral("#VerknLoe"), &a, &n));
    QCOMPARE(a, artnr);
    QCOMPARE(n, 3);
}

void TestLinkScan::manyRowsKeepTheirOrder()
{
    // Several batches of rows: the files of one batch are tested while the next is read.
    TestDatabase tdb;
    ScriptedMessages messages;
    const QString dir = tdb.dir() + u'/';
    touch(dir + QStringLiteral("da.pdf"));
    touch(dir + QStringLiteral("3-P.pdf"));
    // A recursive CTE inserts 7000 links, A00000 to A06999, each with running number 1. Every
    // seventh one (i % 7 == 0) names the missing weg.pdf, so 1000 are missing.
    QVERIFY(
        tdb.exec(QStringLiteral(
                     "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 6999) "
                     "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) "
                     "SELECT printf('A%05d', i), 1, CASE WHEN i % 7 = 0 THEN 'weg.pdf' ELSE 'da.pdf' END, ") +
                 q(dir) + QStringLiteral(" FROM n")));
    // A correction in the middle of the third batch.
    QVERIFY(tdb.exec(QStringLiteral("UPDATE MARTBILD SET DATEINAME='P-3.pdf' WHERE ARTNR='A04907'")));
    // A04907 is one of those 1000 (4907 = 7 × 701). Its new name P-3.pdf corrects to the existing
    // 3-P.pdf, which leaves 999 invalid.
    Query qry1(QStringLiteral("qry1"));
    Query qryExec(QStringLiteral("qryExec"));
    InvalidLinkScan scan(qry1, qryExec);
    scan.setAutoCorrect(true);
    PageBuffer page;
    const ReportScanResult r = scan.run(page);
    QCOMPARE(r.linksTested, 7000);
    QCOMPARE(r.corrected, 1);
    QCOMPARE(r.invalidArticleLinks, 999);
    QStringList expected;
    // The expected article numbers in order are every seventh one, A04907 included, since a
    // corrected row is still written to the page with its note.
    for (int i = 0; i < 7000; i += 7)
        expected << QString::asprintf("A%05d", i);
    QStringList listed;
    for (const QString& line : page) {
        // Only data cells of class "cell" whose content starts with "A" and holds "&" (from
        // &nbsp;) are taken. Header cells carry a width and so never match this prefix. The six
        // characters after the first '>' are the article number.
        if (line.startsWith(QStringLiteral("   <td  class=\"cell\"  ALIGN=left VALIGN=top>A")) &&
            line.contains(u'&'))
            listed << line.mid(line.indexOf(u'>') + 1, 6);
    }
    // The listed numbers must come out in the order in which the rows were read, across all
    // batches.
    QCOMPARE(listed, expected);
    QVERIFY(
        page.contains(cell(QStringLiteral("Korrgiert P-3.pdf-->3-P.pdf"), QStringLiteral("kleinnormal"))));
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT DATEINAME FROM MARTBILD WHERE ARTNR='A04907'")).toString(),
             QStringLiteral("3-P.pdf"));
}

void TestLinkScan::failingQueryStopsScan()
{
    TestDatabase tdb;
    ScriptedMessages messages;
    // Without EINGANGSRECH the invoice query fails. The scan shows one message naming the table
    // and throws AbortSignal. On that path it still closes qry1 and restores the normal cursor.
    QVERIFY(tdb.exec(QStringLiteral("DROP TABLE EINGANGSRECH")));
    Query qry1(QStringLiteral("qry1"));
    Query qryExec(QStringLiteral("qryExec"));
    InvalidLinkScan scan(qry1, qryExec);
    PageBuffer page;
    QVERIFY_THROWS_EXCEPTION(AbortSignal, scan.run(page));
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY(messages.lastText().contains(QStringLiteral("EINGANGSRECH")));
    QVERIFY(!qry1.isOpen());
    QCOMPARE(messages.cursors.last(), Messages::Cursor::Normal);
}

void TestLinkScan::failingCorrectionStopsScan()
{
    TestDatabase tdb;
    ScriptedMessages messages;
    const QString dir = tdb.dir() + u'/';
    touch(dir + QStringLiteral("1-P.pdf"));
    // The trigger aborts every UPDATE of MARTBILD with the text "gesperrt", so correcting P-1.pdf
    // to the existing 1-P.pdf fails. The error is shown once, and the run ends with AbortSignal
    // with qry1 closed.
    QVERIFY(tdb.exec(
        {QStringLiteral(
             "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('A', 1, 'P-1.pdf', ") +
             q(dir) + u')',
         QStringLiteral(
             "CREATE TRIGGER nein BEFORE UPDATE ON MARTBILD BEGIN SELECT RAISE(ABORT, 'gesperrt'); END")}));
    Query qry1(QStringLiteral("qry1"));
    Query qryExec(QStringLiteral("qryExec"));
    InvalidLinkScan scan(qry1, qryExec);
    scan.setAutoCorrect(true);
    PageBuffer page;
    QVERIFY_THROWS_EXCEPTION(AbortSignal, scan.run(page));
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY(messages.lastText().contains(QStringLiteral("gesperrt")));
    QVERIFY(!qry1.isOpen());
    QCOMPARE(messages.cursors.last(), Messages::Cursor::Normal);
}

void TestLinkScan::manyMissingRule_data()
{
    QTest::addColumn<int>("tested");
    QTest::addColumn<int>("missing");
    QTest::addColumn<bool>("many");
    QTest::newRow("none") << 0 << 0 << false;
    QTest::newRow("49 of 49: too few to tell") << 49 << 49 << false;
    QTest::newRow("45 of 50: exactly 90 %") << 50 << 45 << false;
    QTest::newRow("46 of 50") << 50 << 46 << true;
    QTest::newRow("all of 50") << 50 << 50 << true;
    // These counts lie near the int limit, where ten times either count does not fit in a 32-bit
    // int. The rule must still separate 1800000000 (exactly 90 percent) from one more.
    QTest::newRow("large, just under") << 2000000000 << 1800000000 << false;
    QTest::newRow("large, just over") << 2000000000 << 1800000001 << true;
}

void TestLinkScan::manyMissingRule()
{
    QFETCH(int, tested);
    QFETCH(int, missing);
    QFETCH(bool, many);
    QCOMPARE(ManyMissingUnderRoot(tested, missing), many);
}

void TestLinkScan::manyMissingUnderOneRoot()
{
    // A share mounted with only a few of its folders: 57 of 60 files under K:\ seem gone, and the
    // "renamed" file of one of them is there. Another folder has its usual few missing files.
    TestDatabase tdb;
    ScriptedMessages messages;
    // k is the mapped root and lokal a plain folder. The links name Windows paths under K:\, which
    // the PathMap turns into paths under k.
    const QString k = tdb.dir() + QStringLiteral("/k/");
    const QString local = tdb.dir() + QStringLiteral("/lokal/");
    QVERIFY(QDir().mkpath(k + QStringLiteral("teil")));
    QVERIFY(QDir().mkpath(local));
    QStringList statements;
    for (int i = 0; i < 60; ++i) {
        if (i < 3)
            touch(k + QStringLiteral("teil/d%1.pdf").arg(i, 2, 10, QLatin1Char('0')));
        statements << QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES "
                                     "('K%1', 1, 'd%1.pdf', 'K:\\teil\\')")
                          .arg(i, 2, 10, QLatin1Char('0'));
    }
    // K07 gets a "P-" name whose corrected file exists, but its root is incomplete, so it stays
    // uncorrected. L in lokal is the correction that still takes place.
    touch(k + QStringLiteral("teil/7-P.pdf"));
    statements << QStringLiteral("UPDATE MARTBILD SET DATEINAME='P-7.pdf' WHERE ARTNR='K07'");
    touch(local + QStringLiteral("8-P.pdf"));
    statements << QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('L', 1, "
                                 "'P-8.pdf', ") +
                      q(local) + u')';
    QVERIFY(tdb.exec(statements));
    Query qry1(QStringLiteral("qry1"));
    Query qryExec(QStringLiteral("qryExec"));
    InvalidLinkScan scan(qry1, qryExec);
    PathMap map;
    QVERIFY(map.add(QStringLiteral("K:\\"), k));
    scan.setPathMap(map);
    scan.setAutoCorrect(true);
    PageBuffer page;
    const ReportScanResult r = scan.run(page);

    QCOMPARE(r.incompleteRoots.size(), 1);
    // The root is reported as the local path the map gives, not as K:\.
    QCOMPARE(r.incompleteRoots[0].root, k);
    QCOMPARE(r.incompleteRoots[0].tested, 60);
    QCOMPARE(r.incompleteRoots[0].missing, 57);
    // The warning below the "Stand:" line; the rows stay listed.
    const QStringList lines = body(page);
    QCOMPARE(lines.value(2), QStringLiteral("<p><b>Unter ") + k +
                                 QStringLiteral(" fehlen 57 von 60 Dateien.</b> Vermutlich ist die Freigabe "
                                                "nicht vollständig eingebunden; die automatische Korrektur "
                                                "wurde dort nicht ausgeführt.</p>"));
    // All 57, K07 included, stay listed as invalid article links.
    QCOMPARE(r.invalidArticleLinks, 57);
    // Not corrected under K:\, corrected elsewhere.
    QCOMPARE(r.corrected, 1);
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT DATEINAME FROM MARTBILD WHERE ARTNR='K07'")).toString(),
             QStringLiteral("P-7.pdf"));
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT DATEINAME FROM MARTBILD WHERE ARTNR='L'")).toString(),
             QStringLiteral("8-P.pdf"));
    // K07 keeps its change anchor, which the result's anchors collect from the page.
    QVERIFY(r.anchors.contains(ChangeLinkTarget(QStringLiteral("K07"), 1)));

    // With the share's files back the warning is gone.
    for (int i = 3; i < 60; ++i)
        touch(k + QStringLiteral("teil/d%1.pdf").arg(i, 2, 10, QLatin1Char('0')));
    // Same scan, same page. With every file present except the one K07 now names, 1 of 60 is
    // missing and the rule no longer holds.
    const ReportScanResult again = scan.run(page);
    QVERIFY(again.incompleteRoots.isEmpty());
    QVERIFY(!page.join(u'\n').contains(QStringLiteral("Freigabe")));
}

void TestLinkScan::rowsForExport()
{
    // Every listed, corrected and untested link, in the order of the statements, with its reason.
    TestDatabase tdb;
    ScriptedMessages messages;
    const QString dir = tdb.dir() + u'/';
    const QString empty = tdb.dir() + QStringLiteral("/leer/");
    QVERIFY(QDir().mkpath(empty));
    touch(dir + QStringLiteral("da.pdf"));
    touch(dir + QStringLiteral("5-P.pdf"));
    QVERIFY(tdb.exec({
        QStringLiteral("INSERT INTO MART (ARTNR, TYP, BEZEICHNUNG) VALUES ('A1', 'Blech', 'Winkel; \"40\"')"),
        QStringLiteral(
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('A1', 1, 'da.pdf', ") +
            q(dir) + u')',
        QStringLiteral(
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('A1', 2, 'weg.pdf', ") +
            q(dir) + u')',
        QStringLiteral(
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('A2', 3, 'P-5.pdf', ") +
            q(dir) + u')',
        QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('A3', 1, 'x.pdf', "
                       "'L:\\')"),
        QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('A4', 1, 'y.pdf', "
                       "'Q:\\a\\')"),
        QStringLiteral("INSERT INTO EINGANGSRECH (ID, BUCHNR) VALUES (5, 77)"),
        QStringLiteral("INSERT INTO DOKUMENT (D_BEZUG_EINGERCHNR, D_EMPF_KURZNAME, D_PFAD, D_DATEINAME) "
                       "VALUES (5, 'MÜLLER', ") +
            q(dir) + QStringLiteral(", 're.pdf')"),
    }));
    Query qry1(QStringLiteral("qry1"));
    Query qryExec(QStringLiteral("qryExec"));
    InvalidLinkScan scan(qry1, qryExec);
    PathMap map;
    QVERIFY(map.add(QStringLiteral("L:\\"), empty));
    scan.setPathMap(map);
    scan.setAutoCorrect(true);
    PageBuffer page;
    // rows stays empty while collecting is off. This first run also corrects A2, so its stored
    // name is put back before the second run to get a corrected row again.
    QVERIFY(scan.run(page).rows.isEmpty()); // not asked for
    scan.setCollectRows(true);
    QVERIFY(tdb.exec(QStringLiteral("UPDATE MARTBILD SET DATEINAME='P-5.pdf' WHERE ARTNR='A2'")));
    const ReportScanResult r = scan.run(page);

    // Turns one CSV row into a '|'-joined string. The fields are "R" or "A", then number, running
    // number, type, name, folder, file name and reason text.
    auto text = [](const CsvLinkRow& c) {
        return QStringList{c.invoice ? QStringLiteral("R") : QStringLiteral("A"),
                           c.number,
                           c.lfdnr,
                           c.type,
                           c.name,
                           c.folder,
                           c.fileName,
                           CsvLinkReasonText(c.reason)}
            .join(u'|');
    };
    QStringList got;
    for (const CsvLinkRow& c : r.rows)
        got << text(c);
    // Rows carry values as stored, keeping the semicolon and quotes of the description. The
    // corrected row names its new file. A1/1 is valid and absent. The invoice row has no running
    // number or type and takes the supplier as its name.
    const QStringList expected{
        QStringLiteral("A|A1|2|Blech|Winkel; \"40\"|") + dir + QStringLiteral("|weg.pdf|Datei fehlt"),
        QStringLiteral("A|A2|3|||") + dir + QStringLiteral("|5-P.pdf|korrigiert"),
        QStringLiteral("A|A3|1|||L:\\|x.pdf|Ordner nicht erreichbar"),
        QStringLiteral("A|A4|1|||Q:\\a\\|y.pdf|Ordner nicht zugeordnet"),
        QStringLiteral("R|5|||MÜLLER|") + dir + QStringLiteral("|re.pdf|Datei fehlt"),
    };
    QCOMPARE(got, expected);
    QCOMPARE(r.notChecked, 2);
}

namespace {

// A share for the failing-share tests: its files in source, seen through faultfs under mnt.
//   K:\Zeichnungen\  a.pdf, 4711-P.dwg         K:\Privat\  p.pdf         K:\Rechnungen\  r1.pdf
// \\srv\dok\ is the same share. lokal/ is a plain local folder with 8-P.pdf.
// The links (in the order the scan reads them):
//   A1 K:\Zeichnungen\P-4711.dwg (missing, its correction is there)   A2 K:\Zeichnungen\fehlt.pdf
//   A3 K:\Zeichnungen\a.pdf   A4 K:\Privat\p.pdf   A5 K:\Rechnungen\r1.pdf
//   L1 lokal/fehlt2.pdf   L2 lokal/P-8.pdf (corrected to 8-P.pdf)
//   invoice 1: \\srv\dok\Rechnungen\r1.pdf (there), invoice 2: ...\r2.pdf (missing)
bool makeShareFiles(const QString& source, const QString& lokal)
{
    // Writes the share's files under source and the corrected file in lokal. && stops at the first
    // write that fails and returns false.
    return WriteTestFile(source + QStringLiteral("Zeichnungen/a.pdf")) &&
           WriteTestFile(source + QStringLiteral("Zeichnungen/4711-P.dwg")) &&
           WriteTestFile(source + QStringLiteral("Privat/p.pdf")) &&
           WriteTestFile(source + QStringLiteral("Rechnungen/r1.pdf")) &&
           WriteTestFile(lokal + QStringLiteral("8-P.pdf"));
}

bool fillShareLinks(TestDatabase& tdb, const QString& lokal)
{
    // Builds an INSERT with running number 1. The article number and file name go in without
    // quoting, and the folder goes through q().
    auto link = [](const char* artnr, const char* file, const QString& folder) -> QString {
        return QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('") +
               QString::fromUtf8(artnr) + QStringLiteral("', 1, '") + QString::fromUtf8(file) +
               QStringLiteral("', ") + q(folder) + u')';
    };
    // Backslashes need no escaping in SQL literals, so the invoice folder is stored as
    // \\srv\dok\Rechnungen\.
    return tdb.exec({
        link("A1", "P-4711.dwg", QStringLiteral("K:\\Zeichnungen\\")),
        link("A2", "fehlt.pdf", QStringLiteral("K:\\Zeichnungen\\")),
        link("A3", "a.pdf", QStringLiteral("K:\\Zeichnungen\\")),
        link("A4", "p.pdf", QStringLiteral("K:\\Privat\\")),
        link("A5", "r1.pdf", QStringLiteral("K:\\Rechnungen\\")),
        link("L1", "fehlt2.pdf", lokal),
        link("L2", "P-8.pdf", lokal),
        QStringLiteral("INSERT INTO EINGANGSRECH (ID, BUCHNR) VALUES (1, 77)"),
        QStringLiteral("INSERT INTO EINGANGSRECH (ID, BUCHNR) VALUES (2, 78)"),
        QStringLiteral("INSERT INTO DOKUMENT (D_BEZUG_EINGERCHNR, D_EMPF_KURZNAME, D_PFAD, D_DATEINAME) "
                       "VALUES (1, 'LIEF', '\\\\srv\\dok\\Rechnungen\\', 'r1.pdf')"),
        QStringLiteral("INSERT INTO DOKUMENT (D_BEZUG_EINGERCHNR, D_EMPF_KURZNAME, D_PFAD, D_DATEINAME) "
                       "VALUES (2, 'LIEF', '\\\\srv\\dok\\Rechnungen\\', 'r2.pdf')"),
    });
}

PathMap shareMap(const QString& mountPoint)
{
    PathMap map;
    map.add(QStringLiteral("K:\\"), mountPoint);
    map.add(QStringLiteral("\\\\srv\\dok"), mountPoint);
    return map;
}

// The listed rows' keys ("A2", "R2" for invoice 2) and the CSV rows as "key:reason".
QStringList listedKeys(const PageBuffer& page)
{
    QStringList keys;
    // Article keys come from delete anchors with running number 1, which all share links have.
    // Both expressions are static, so each is compiled once.
    static const QRegularExpression article(QStringLiteral("#VerknLoe\\(([A-Z0-9]+)/1\\)"));
    // An invoice key comes from a line that is exactly a "cell" cell holding only digits and
    // &nbsp;, which is the invoice number cell. Article number cells start with a letter, and the
    // booking cell holds a slash.
    static const QRegularExpression invoice(
        QStringLiteral("^   <td  class=\"cell\"  ALIGN=left VALIGN=top>([0-9]+)&nbsp; </td>$"));
    for (const QString& line : page) {
        QRegularExpressionMatch m = article.match(line);
        if (m.hasMatch())
            keys << m.captured(1);
        // One line can add at most one key of each kind, and keys follow the order of the page.
        m = invoice.match(line);
        if (m.hasMatch())
            keys << QStringLiteral("R") + m.captured(1);
    }
    return keys;
}

QStringList csvKeys(const ReportScanResult& r)
{
    QStringList keys;
    // For example, the unchecked A4 gives "A4:nicht geprüft (<reason>)" and a missing invoice 2
    // gives "R2:Datei fehlt".
    for (const CsvLinkRow& c : r.rows)
        keys << (c.invoice ? QStringLiteral("R") : QString()) + c.number + u':' +
                    (c.reasonDetail.isEmpty()
                         ? CsvLinkReasonText(c.reason)
                         : CsvLinkReasonText(c.reason) + QStringLiteral(" (") + c.reasonDetail + u')');
    return keys;
}

// Switches the scan's test hooks off again in every path.
struct HooksScope
{
    // Installs the hooks for the scans that run while this object lives.
    explicit HooksScope(const ReportScanTestHooks& hooks) { SetReportScanTestHooks(hooks); }
    // Resets to default hooks on every exit, including a thrown AbortSignal or a failed check, so
    // later tests scan without them.
    ~HooksScope() { SetReportScanTestHooks(ReportScanTestHooks()); }
};

} // namespace

void TestLinkScan::failedTestsAreNotMissing_data()
{
    // Each row gives a FaultFs rule, made of an error name and a path pattern, and the expected
    // key of notCheckedReasons.
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("reason"); // "@" stands for the share's root
    QTest::newRow("folder answers EIO") << "EIO=/Privat"
                                        << "@: Ein-/Ausgabefehler";
    // Access refusals name the folder below the root that refused, not the root itself.
    QTest::newRow("folder refuses access") << "EACCES=/Privat"
                                           << "keine Berechtigung: @Privat/";
    QTest::newRow("folder refuses, EPERM") << "EPERM=/Privat"
                                           << "keine Berechtigung: @Privat/";
    // The rule hits p.pdf itself, and the reason adds the advice to mount the share again.
    QTest::newRow("stale handle") << "ESTALE=p.pdf"
                                  << "@: veraltetes Datei-Handle (Freigabe neu einbinden)";
    QTest::newRow("not connected") << "ENOTCONN=/Privat/*"
                                   << "@: keine Verbindung zum Server";
    QTest::newRow("timed out") << "ETIMEDOUT=/Privat/*"
                               << "@: Zeitüberschreitung";
}

void TestLinkScan::failedTestsAreNotMissing()
{
    // One link's test fails with another error than "no such file": that link is not checked, with
    // its root and the cause, never listed; the other links are judged as usual; nothing is
    // corrected under that root, while the correction elsewhere goes ahead.
    QFETCH(QString, rule);
    QFETCH(QString, reason);
    TestDatabase tdb;
    ScriptedMessages messages;
    const QString source = tdb.dir() + QStringLiteral("/quelle/");
    const QString lokal = tdb.dir() + QStringLiteral("/lokal/");
    QVERIFY(makeShareFiles(source, lokal));
    QVERIFY(fillShareLinks(tdb, lokal));
    // The share's files are seen through the FaultFs mount under mnt, with the row's rule active
    // from the start.
    FaultFs fs(source, tdb.dir() + QStringLiteral("/mnt"), {rule});
    FAULTFS_OR_SKIP(fs);
    const QString root = fs.mountPoint() + u'/';
    // The real root takes the place of "@" in the expected reason.
    reason.replace(u'@', root);
    Query qry1(QStringLiteral("qry1"));
    Query qryExec(QStringLiteral("qryExec"));
    InvalidLinkScan scan(qry1, qryExec);
    scan.setPathMap(shareMap(fs.mountPoint()));
    scan.setAutoCorrect(true);
    scan.setCollectRows(true);
    PageBuffer page;
    const ReportScanResult r = scan.run(page);
    // Only A4 (p.pdf under Privat) fails its test, so 8 of the 9 links count as tested.
    QCOMPARE(r.notChecked, 1);
    QCOMPARE(r.notCheckedReasons, (QMap<QString, int>{{reason, 1}}));
    QCOMPARE(r.linksTested, 8);
    // A1 is listed with its correction held back, A2 and L1 because they are missing, and invoice
    // 2 as well. A3, A5 and invoice 1 exist, and A4 is not listed.
    QCOMPARE(listedKeys(page), (QStringList{"A1", "A2", "L1", "R2"}));
    QCOMPARE(r.invalidArticleLinks, 3);
    QCOMPARE(r.invalidInvoiceLinks, 1);
    // Only L2 is corrected. A1's correction is withheld because its root had a failed test, and
    // that root appears in uncorrectedRoots.
    QCOMPARE(r.corrected, 1);
    QCOMPARE(r.uncorrectedRoots, QStringList{root});
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT DATEINAME FROM MARTBILD WHERE ARTNR='A1'")).toString(),
             QStringLiteral("P-4711.dwg"));
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT DATEINAME FROM MARTBILD WHERE ARTNR='L2'")).toString(),
             QStringLiteral("8-P.pdf"));
    // The CSV still carries A4 with the reason in parentheses, and the corrected L2.
    QCOMPARE(csvKeys(r), (QStringList{"A1:Datei fehlt", "A2:Datei fehlt", "A4:nicht geprüft (" + reason + ")",
                                      "L1:Datei fehlt", "L2:korrigiert", "R2:Datei fehlt"}));
    const QString text = page.join(u'\n');
    // The page names the count and reason of the unchecked links, with the reason HTML-escaped. It
    // also names the root where nothing was corrected.
    QVERIFY(text.contains(QStringLiteral("<p><b>1 Verknüpfungen nicht geprüft</b> (") +
                          reason.toHtmlEscaped() +
                          QStringLiteral(": 1); sie sind unten nicht aufgeführt.</p>")));
    QVERIFY(text.contains(QStringLiteral("<p><b>Unter ") + root +
                          QStringLiteral(" wurde nichts korrigiert:</b>")));
}

void TestLinkScan::shareLostAfterReading()
{
    // The share goes away after the files were tested: at the end its root fails, and all its
    // links, the listed ones too, are not checked; nothing is corrected there.
    TestDatabase tdb;
    ScriptedMessages messages;
    const QString source = tdb.dir() + QStringLiteral("/quelle/");
    const QString lokal = tdb.dir() + QStringLiteral("/lokal/");
    QVERIFY(makeShareFiles(source, lokal));
    QVERIFY(fillShareLinks(tdb, lokal));
    FaultFs fs(source, tdb.dir() + QStringLiteral("/mnt"));
    FAULTFS_OR_SKIP(fs);
    const QString root = fs.mountPoint() + u'/';
    Query qry1(QStringLiteral("qry1"));
    Query qryExec(QStringLiteral("qryExec"));
    InvalidLinkScan scan(qry1, qryExec);
    scan.setPathMap(shareMap(fs.mountPoint()));
    scan.setAutoCorrect(true);
    scan.setCollectRows(true);
    PageBuffer page;
    ReportScanTestHooks hooks;
    // The hook runs inside run once the rows are read, and from then on every request to the share
    // fails with EIO. A failing QVERIFY in the lambda returns only from the lambda.
    hooks.afterReading = [&] { QVERIFY(fs.setFaults(QStringLiteral("EIO *"))); };
    // r lives outside the block, so the hooks are cleared as soon as run returns, before any check
    // can end the test.
    ReportScanResult r;
    {
        const HooksScope scope(hooks);
        r = scan.run(page);
    }
    // Only L1 and L2 in lokal count as tested. The seven share links, A1 to A5 and both invoices,
    // are not checked, and all share one reason.
    QCOMPARE(r.linksTested, 2);
    QCOMPARE(r.notChecked, 7);
    QCOMPARE(r.notCheckedReasons, (QMap<QString, int>{{root + QStringLiteral(" nicht erreichbar"), 7}}));
    // Only L1 stays listed; the share's missing links are dropped from the page.
    QCOMPARE(listedKeys(page), QStringList{"L1"});
    QCOMPARE(r.invalidArticleLinks, 1);
    QCOMPARE(r.invalidInvoiceLinks, 0);
    QCOMPARE(r.corrected, 1);
    QCOMPARE(r.uncorrectedRoots, QStringList{root});
    // The anchors of the dropped rows are gone as well, while L1's remain.
    QVERIFY(!r.anchors.contains(DeleteLinkTarget(QStringLiteral("A1"), 1)));
    QVERIFY(!r.anchors.contains(ChangeLinkTarget(QStringLiteral("A2"), 1)));
    QVERIFY(r.anchors.contains(DeleteLinkTarget(QStringLiteral("L1"), 1)));
    // A1 keeps its "P-" name.
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT DATEINAME FROM MARTBILD WHERE ARTNR='A1'")).toString(),
             QStringLiteral("P-4711.dwg"));
    // The listed links of the lost share are not checked now; those found are only counted.
    QCOMPARE(csvKeys(r), (QStringList{"A1:Ordner nicht erreichbar", "A2:Ordner nicht erreichbar",
                                      "L1:Datei fehlt", "L2:korrigiert", "R2:Ordner nicht erreichbar"}));
    // The page is whole: its rows and the table's lines are in order.
    const QStringList lines = body(page);
    // Dropping rows keeps each row's tags paired and the closing lines last. A2's file name
    // appears nowhere on the page.
    QCOMPARE(lines.count(QStringLiteral("<tr>")), lines.count(QStringLiteral("</tr>")));
    QCOMPARE(lines.mid(lines.size() - closing().size()), closing());
    QVERIFY(!page.join(u'\n').contains(QStringLiteral("fehlt.pdf")));
}

void TestLinkScan::shareLostForAWhile()
{
    // The server is gone while the second batch is tested and back for the end: that batch's
    // links are not checked (with the error), the others are judged, and nothing is corrected
    // under the root, the correction found in the first batch included.
    TestDatabase tdb;
    ScriptedMessages messages;
    const QString source = tdb.dir() + QStringLiteral("/quelle/");
    const QString lokal = tdb.dir() + QStringLiteral("/lokal/");
    QVERIFY(makeShareFiles(source, lokal));
    QVERIFY(fillShareLinks(tdb, lokal));
    FaultFs fs(source, tdb.dir() + QStringLiteral("/mnt"));
    FAULTFS_OR_SKIP(fs);
    const QString root = fs.mountPoint() + u'/';
    Query qry1(QStringLiteral("qry1"));
    Query qryExec(QStringLiteral("qryExec"));
    InvalidLinkScan scan(qry1, qryExec);
    scan.setPathMap(shareMap(fs.mountPoint()));
    scan.setAutoCorrect(true);
    scan.setCollectRows(true);
    PageBuffer page;
    ReportScanTestHooks hooks;
    // Two rows per batch make the seven article links four batches and the two invoice links a
    // fifth. afterBatch gets the number of each finished batch, counted from 1.
    hooks.batchRows = 2;
    QList<int> batches;
    // After batch 1 every request fails with ENOTCONN, and after batch 2 the faults are cleared.
    // So only batch 2's links, A3 and A4, meet the error.
    hooks.afterBatch = [&](int batch) {
        batches << batch;
        if (batch == 1)
            QVERIFY(fs.setFaults(QStringLiteral("ENOTCONN *")));
        if (batch == 2)
            QVERIFY(fs.setFaults(QString()));
    };
    ReportScanResult r;
    {
        const HooksScope scope(hooks);
        r = scan.run(page);
    }
    // Seven article links in four batches, two invoice links in one.
    QCOMPARE(batches, (QList<int>{1, 2, 3, 4, 5}));
    // Both unchecked links share this one reason, which names the root and the lost connection.
    const QString reason = root + QStringLiteral(": keine Verbindung zum Server");
    QCOMPARE(r.notCheckedReasons, (QMap<QString, int>{{reason, 2}}));
    QCOMPARE(r.notChecked, 2);
    QCOMPARE(listedKeys(page), (QStringList{"A1", "A2", "L1", "R2"}));
    QCOMPARE(r.corrected, 1); // L2, not A1
    // A1's correction was found in the first batch but is withheld, because its root had failed
    // tests later on.
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT DATEINAME FROM MARTBILD WHERE ARTNR='A1'")).toString(),
             QStringLiteral("P-4711.dwg"));
    QCOMPARE(r.uncorrectedRoots, QStringList{root});
    // A3 and A4 appear as not checked, with the reason. A5 and invoice 1 were found and are
    // absent.
    QCOMPARE(csvKeys(r), (QStringList{"A1:Datei fehlt", "A2:Datei fehlt", "A3:nicht geprüft (" + reason + ")",
                                      "A4:nicht geprüft (" + reason + ")", "L1:Datei fehlt", "L2:korrigiert",
                                      "R2:Datei fehlt"}));
}

void TestLinkScan::forbiddenNamesAreNeverAsked()
{
    // Names that Windows does not allow are listed as invalid without any request to the share
    // (a Windows server answers them with errors for every request in flight); the other links
    // are tested as usual, and the list is complete (nothing "not checked").
    TestDatabase tdb;
    ScriptedMessages messages;
    const QString source = tdb.dir() + QStringLiteral("/quelle/");
    const QString lokal = tdb.dir() + QStringLiteral("/lokal/");
    QVERIFY(makeShareFiles(source, lokal));
    // The corrected file for F4 exists, so only the forbidden folder name keeps F4 from being
    // corrected.
    QVERIFY(WriteTestFile(source + QStringLiteral("Zeichnungen/1-P.pdf")));
    // Here both file and folder go through q(), since some names hold quotes.
    auto link = [](const char* artnr, const char* file, const char* folder) -> QString {
        return QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('") +
               QString::fromUtf8(artnr) + QStringLiteral("', 1, ") + q(QString::fromUtf8(file)) +
               QStringLiteral(", ") + q(QString::fromUtf8(folder)) + u')';
    };
    // F1 to F5 hold ? < : * " in the name or folder, and F6 holds | under the unmapped Q:\.
    // Invoice 3's name holds a colon. G1 is a valid link to an existing file.
    QVERIFY(tdb.exec({
        link("F1", "a?.pdf", "K:\\Zeichnungen\\"),
        link("F2", "b<1>.pdf", "K:\\Zeichnungen\\"),
        link("F3", "c.pdf", "K:\\Zeich:nungen\\"),
        link("F4", "P-1.pdf", "K:\\Zeich*nungen\\"),
        link("F5", "d\"e\".pdf", "K:\\Zeichnungen\\"),
        link("F6", "e|f.pdf", "Q:\\ohne Zuordnung\\"),
        link("G1", "a.pdf", "K:\\Zeichnungen\\"),
        QStringLiteral("INSERT INTO EINGANGSRECH (ID, BUCHNR) VALUES (3, 79)"),
        QStringLiteral("INSERT INTO DOKUMENT (D_BEZUG_EINGERCHNR, D_EMPF_KURZNAME, D_PFAD, D_DATEINAME) "
                       "VALUES (3, 'LIEF', '\\\\srv\\dok\\Rechnungen\\', 'r:1.pdf')"),
    }));
    FaultFs fs(source, tdb.dir() + QStringLiteral("/mnt"));
    FAULTFS_OR_SKIP(fs);
    Query qry1(QStringLiteral("qry1"));
    Query qryExec(QStringLiteral("qryExec"));
    InvalidLinkScan scan(qry1, qryExec);
    scan.setPathMap(shareMap(fs.mountPoint()));
    scan.setAutoCorrect(true);
    scan.setCollectRows(true);
    PageBuffer page;
    // The log is cleared just before the run, so it holds only the scan's requests.
    fs.clearLog();
    const ReportScanResult r = scan.run(page);
    // Forbidden names count as invalid, not as unchecked. F6 gets the same reason although its
    // folder has no mapping.
    QCOMPARE(r.notChecked, 0);
    QCOMPARE(r.invalidArticleLinks, 6);
    QCOMPARE(r.invalidInvoiceLinks, 1);
    QCOMPARE(r.corrected, 0);
    QCOMPARE(listedKeys(page), (QStringList{"F1", "F2", "F3", "F4", "F5", "F6", "R3"}));
    const QString reason = QStringLiteral("Name unter Windows nicht zulässig");
    QCOMPARE(csvKeys(r), (QStringList{"F1:" + reason, "F2:" + reason, "F3:" + reason, "F4:" + reason,
                                      "F5:" + reason, "F6:" + reason, "R3:" + reason}));
    // On the page, the file cell adds the reason in italics after a line break, and the name
    // itself is HTML-escaped.
    QVERIFY(page.contains(cell(QStringLiteral("a?.pdf&nbsp;<br><i>Name unter Windows nicht zulässig</i>"))));
    QVERIFY(page.contains(
        cell(QStringLiteral("b&lt;1&gt;.pdf&nbsp;<br><i>Name unter Windows nicht zulässig</i>"))));
    // F4 keeps its stored name.
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT DATEINAME FROM MARTBILD WHERE ARTNR='F4'")).toString(),
             QStringLiteral("P-1.pdf"));
    // The share saw the valid link's name, and none of the others.
    const QStringList log = fs.log();
    // The valid link's file appears in the log as "getattr" followed by its path below the mount.
    QVERIFY2(log.contains(QStringLiteral("getattr /Zeichnungen/a.pdf")), qPrintable(log.join(u',')));
    // No logged request holds any fragment of a forbidden name or folder.
    for (const QString& line : log)
        for (const char* name : {"?", "<", ">", "Zeich:", "Zeich*", "\"", "|", "r:1"})
            QVERIFY2(!line.contains(QString::fromUtf8(name)), qPrintable(line));
}

void TestLinkScan::trailingDotOfWindowsNames()
{
    // Windows drops trailing dots and blanks of a name: "Angebot.pdf." names Angebot.pdf. A Linux
    // path keeps its dot (the file system of this workstation takes the name as it is).
    TestDatabase tdb;
    ScriptedMessages messages;
    const QString k = tdb.dir() + QStringLiteral("/k/");
    QVERIFY(WriteTestFile(k + QStringLiteral("Angebote/Angebot.pdf")));
    auto link = [](const char* artnr, const char* file, const QString& folder) -> QString {
        return QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('") +
               QString::fromUtf8(artnr) + QStringLiteral("', 1, ") + q(QString::fromUtf8(file)) +
               QStringLiteral(", ") + q(folder) + u')';
    };
    // W1 and W2 drop trailing dots and blanks from the name, and W3 from a folder. W4 uses a
    // lower-case drive, forward slashes and a folder with a trailing blank. X1 and X2 give local
    // paths.
    QVERIFY(tdb.exec({
        link("W1", "Angebot.pdf.", QStringLiteral("K:\\Angebote\\")),
        link("W2", "Angebot.pdf. .", QStringLiteral("K:\\Angebote\\")),
        link("W3", "Angebot.pdf", QStringLiteral("K:\\Angebote.\\")),
        link("W4", "Angebot.pdf", QStringLiteral("k:/Angebote /")),
        link("W5", "Angebot", QStringLiteral("K:\\Angebote\\")), // no dot to drop: missing
        link("X1", "Angebot.pdf.", k + QStringLiteral("Angebote/")),
        link("X2", "Angebot.pdf ", k + QStringLiteral("Angebote/")),
    }));
    Query qry1(QStringLiteral("qry1"));
    Query qryExec(QStringLiteral("qryExec"));
    InvalidLinkScan scan(qry1, qryExec);
    PathMap map;
    QVERIFY(map.add(QStringLiteral("K:\\"), k));
    scan.setPathMap(map);
    PageBuffer page;
    const ReportScanResult r = scan.run(page);
    QCOMPARE(r.linksTested, 7);
    // Only two links are listed: W5, with no dot to drop, and X1, whose local name keeps its dot.
    // X2's trailing blank is trimmed from the joined name, as in fileNameEdgeCases.
    QCOMPARE(listedKeys(page), (QStringList{"W5", "X1"}));
}

void TestLinkScan::leadingByteOrderMarkKept()
{
    // A stored name that begins with U+FEFF is another name than the one without it: the page and
    // the CSV show it exactly, and the file without the mark does not make it valid.
    TestDatabase tdb;
    ScriptedMessages messages;
    const QString dir = tdb.dir() + u'/';
    // The file without the mark exists, so a scan that dropped the mark would find it.
    touch(dir + QStringLiteral("bom.pdf"));
    const QString name = QStringLiteral("\uFEFFbom.pdf");
    QVERIFY(
        tdb.exec(QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('B', 1, ") +
                 q(name) + QStringLiteral(", ") + q(dir) + u')'));
    Query qry1(QStringLiteral("qry1"));
    Query qryExec(QStringLiteral("qryExec"));
    InvalidLinkScan scan(qry1, qryExec);
    scan.setCollectRows(true);
    PageBuffer page;
    const ReportScanResult r = scan.run(page);
    QCOMPARE(r.invalidArticleLinks, 1);
    // The page cell holds the name with its mark, unescaped.
    QVERIFY(page.contains(cell(name + QStringLiteral("&nbsp;"))));
    QCOMPARE(r.rows.size(), 1);
    QCOMPARE(r.rows[0].fileName, name);
    // In the CSV the name, mark included, stands between two semicolons before the reason, and the
    // line ends with CR LF.
    QVERIFY(InvalidLinksCsv(r.rows).contains(QByteArray(";\xEF\xBB\xBF"
                                                        "bom.pdf;Datei fehlt\r\n")));
}

// QTEST_MAIN supplies main, which creates the application object and runs the slots of
// TestLinkScan. The included moc file supplies the meta-object code that Q_OBJECT needs.
QTEST_MAIN(TestLinkScan)
#include "tst_linkscan.moc"

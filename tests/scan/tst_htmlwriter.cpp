// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/htmlwriter.h"

#include <QtTest>

// Checks the HTML writer by the exact lines it appends to a PageBuffer: the page head, single
// table cells and the page end.
class TestHtmlWriter : public QObject
{
    Q_OBJECT
private slots:
    void head()
    {
        // The buffer starts with two lines; the size of 52 afterwards shows that HtmlBeginPage
        // replaces them rather than appending.
        PageBuffer b{"Memo für die HTML-Erzeugung", "old page"};
        HtmlBeginPage(b);
        // 52 lines: doctype, comment, html, head, style open, 43 style rules at indices 5 to 47,
        // style close, head close, divider and body.
        QCOMPARE(b.size(), 52);
        QCOMPARE(b[0], QString("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">"));
        // Only the comment's delimiters are fixed, not its text.
        QVERIFY(b[1].startsWith("<!--") && b[1].endsWith("-->"));
        QCOMPARE(b[2], QString("<html>"));
        QCOMPARE(b[3], QString("<head>"));
        QCOMPARE(b[4], QString(" <style type=\"text/css\">"));
        QCOMPARE(
            b[5],
            QString("  body     { font-family: Helvetica,Arial,sans-serif;font-size:10  ;font-weight:normal;"
                    "background-color:white;margin-left:1px; }"));
        QCOMPARE(
            b[12],
            QString("  td.cell       { font-family: Helvetica,Arial,sans-serif;font-size:12; color: black; "
                    "font-style:normal}"));
        QCOMPARE(
            b[41],
            QString("  td.achtung2   { font-family: Helvetica,Arial,sans-serif;font-size:14; color: white; "
                    "background-color:tomato; font-style:normal;font-weight:bolder; font-color:white }"));
        QCOMPARE(b[44], QString("  td.kleinnormal { font-family: Helvetica,Arial,sans-serif;font-size:10;"
                                "font-style:normal; color: black }"));
        QCOMPARE(
            b[47],
            QString("  td.Summe      { font-family: Helvetica,Arial,sans-serif;font-size:14; color: black; "
                    "background-color:#F0F8FF; font-style:normal;font-weight:bolder }"));
        // Only a few rules are compared in full; this checks the indent and closing brace of all
        // 43.
        for (int i = 5; i < 48; ++i)
            QVERIFY2(b[i].startsWith("  ") && b[i].endsWith("}"), qPrintable(b[i]));
        QCOMPARE(b[48], QString(" </style>"));
        QCOMPARE(b[49], QString("</head>"));
        QCOMPARE(b[50], QString("<!--------------------------------------------->"));
        // The count includes the dashes of the opening and closing comment markers.
        QCOMPARE(b[50].count('-'), 45);
        QCOMPARE(b[51], QString("<body>"));
        // A second page on the same buffer leaves only the new head.
        HtmlCell(b, "x", "", "", "", "", 0, "", 0);
        HtmlBeginPage(b);
        QCOMPARE(b.size(), 52);
    }

    // Each row holds the nine arguments of HtmlCell and the single line it must write.
    void cells_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("align");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("cssClass");
        QTest::addColumn<QString>("valign");
        QTest::addColumn<int>("rowspan");
        QTest::addColumn<QString>("background");
        QTest::addColumn<int>("colspan");
        QTest::addColumn<QString>("line");
        QTest::newRow("header")
            << "ArtNr."
            << "left"
            << "10%"
            << "cell"
            << "center" << 0 << "" << 0
            << "   <td  class=\"cell\"  width=\"10%\" ALIGN=left VALIGN=center>ArtNr. </td>";
        // An empty class still yields class="cell", and an empty width leaves out the width
        // attribute.
        QTest::newRow("data") << "A-100&nbsp;"
                              << "left"
                              << ""
                              << ""
                              << "top" << 0 << "" << 0
                              << "   <td  class=\"cell\"  ALIGN=left VALIGN=top>A-100&nbsp; </td>";
        // Empty align and valign leave out ALIGN and VALIGN, while spans of 2 and 3 are written.
        QTest::newRow("spans") << "X"
                               << ""
                               << ""
                               << ""
                               << "" << 2 << "" << 3
                               << "   <td  class=\"cell\"  rowspan=\"2\"  colspan=\"3\" >X </td>";
        // A rowspan of 1 is written but a colspan of -1 is not, so with the zero rows a span
        // appears only when it is above zero.
        QTest::newRow("span one, negative")
            << "X"
            << ""
            << ""
            << ""
            << "" << 1 << "" << -1 << "   <td  class=\"cell\"  rowspan=\"1\" >X </td>";
        // The background becomes an inline style, and a given class replaces "cell".
        QTest::newRow("class and background")
            << ""
            << ""
            << ""
            << "kleinnormal"
            << "" << 0 << "gold" << 0
            << "   <td  class=\"kleinnormal\"  style=\"background-color:gold\"> </td>";
        // Content and class are written exactly as given, with no HTML escaping and no check of
        // the class name.
        QTest::newRow("unescaped") << "<b>&\""
                                   << ""
                                   << ""
                                   << "nosuch"
                                   << "" << 0 << "" << 0 << "   <td  class=\"nosuch\" ><b>&\" </td>";
    }
    void cells()
    {
        QFETCH(QString, content);
        QFETCH(QString, align);
        QFETCH(QString, width);
        QFETCH(QString, cssClass);
        QFETCH(QString, valign);
        QFETCH(int, rowspan);
        QFETCH(QString, background);
        QFETCH(int, colspan);
        QFETCH(QString, line);
        PageBuffer b;
        HtmlCell(b, content, align, width, cssClass, valign, rowspan, background, colspan);
        // Exactly one line is appended to an empty buffer.
        QCOMPARE(b, QStringList{line});
    }

    void end()
    {
        PageBuffer b;
        HtmlEndPage(b);
        // The page end is an empty line followed by the two closing tags.
        QCOMPARE(b, (QStringList{"", "</body>", "</html>"}));
    }
};

QTEST_GUILESS_MAIN(TestHtmlWriter)
#include "tst_htmlwriter.moc"

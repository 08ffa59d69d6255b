// SPDX-License-Identifier: GPL-3.0-or-later
// The report viewer: what it reads from a page, how it lays rows out, anchors, scrolling, selection.
#include "htmlview/htmldocument.h"
#include "htmlview/htmllayout.h"
#include "htmlview/reportviewer.h"
#include "scan/htmlwriter.h"
#include "scriptedmessages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPrinter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace reportview;

namespace {

// Builds a whole report page around the given rows: the page start, an h3 heading and a paragraph,
// then a borderless frame table whose one cell holds the bordered report table. The rows are
// appended repeat times, and the lines are joined with CRLF. The tests rely on this shape: block 0
// is the heading, block 1 the paragraph and block 2 the report table.
QString page(const QStringList& rows, int repeat = 1)
{
    PageBuffer b;
    HtmlBeginPage(b);
    b << QStringLiteral("<h3>Titel</h3>") << QStringLiteral("<p>Stand: jetzt</p>")
      << QStringLiteral("<table align=\"left\" border=\"0\" width=\"100%\">")
      << QStringLiteral("<tr> <td width=\"100%\" align=\"left\">")
      << QStringLiteral("<table align=\"left\" width=100% border=\"1\" bordercolorlight=\"#e1e1e1\" "
                        "bordercolordark=\"#828282\">");
    // With a one-row list and repeat 2 the report table gets the same row twice; with repeat 0 it
    // stays empty.
    for (int r = 0; r < repeat; ++r)
        b << rows;
    b << QStringLiteral("</table>") << QStringLiteral("</td> </tr>") << QStringLiteral("</table>");
    HtmlEndPage(b);
    return b.join(QStringLiteral("\r\n"));
}

// Builds one three-cell row: the key, then the file name, each followed by &nbsp;, then a cell of
// class kleinnormal holding two anchors. Both hrefs embed the key, so every row's anchors differ
// and can be looked up by href alone.
QStringList actionRow(const QString& key, const QString& name = QStringLiteral("x.pdf"))
{
    PageBuffer b;
    b << QStringLiteral("<tr>");
    HtmlCell(b, key + QStringLiteral("&nbsp;"), QStringLiteral("left"), QString(), QString(),
             QStringLiteral("top"), 0, QString(), 0);
    HtmlCell(b, name + QStringLiteral("&nbsp;"), QStringLiteral("left"), QString(), QString(),
             QStringLiteral("top"), 0, QString(), 0);
    // The first anchor's text ends in a blank and the second's starts with one; readsThePage
    // checks that these two blanks collapse into one.
    HtmlCell(b,
             QStringLiteral("<a href=\"#VerknNeu(") + key +
                 QStringLiteral(")\">Neu verkn. | </a><a href=\"#VerknLoe(") + key +
                 QStringLiteral(")\"> Löschen</a>"),
             QStringLiteral("left"), QString(), QStringLiteral("kleinnormal"), QStringLiteral("top"), 0,
             QString(), 0);
    b << QStringLiteral("</tr>");
    return b;
}

} // namespace

class TestReportViewer : public QObject
{
    Q_OBJECT

private slots:
    void readsThePage();
    void stylesFromTheSheet();
    void wrapsLongCells();
    void anchorClicks();
    void scrollAndSelection();
    void pagesForPrinting();
};

void TestReportViewer::readsThePage()
{
    // The file name carries &amp;, &lt;, &gt; and &quot;, so the cell text shows whether entities
    // are decoded.
    const Document doc = ParseHtml(
        page(actionRow(QStringLiteral("A1/2"), QStringLiteral("a &amp; b &lt;c&gt; &quot;d&quot;"))));
    // Heading and paragraph; the frame table around the report table is not a table of its own.
    QCOMPARE(doc.blocks.size(), 3);
    QCOMPARE(doc.blocks[0].text, QStringLiteral("Titel"));
    QCOMPARE(doc.blocks[1].text, QStringLiteral("Stand: jetzt"));
    // Only the report table appears as a block. A table count of one confirms that the outer frame
    // table was folded into its content.
    QCOMPARE(doc.blocks[2].kind, Block::Kind::Table);
    QCOMPARE(doc.tables.size(), 1);
    const Table& t = doc.tables[0];
    // Both values come from the border="1" and bordercolordark attributes that page() writes.
    QCOMPARE(t.border, 1);
    QCOMPARE(t.borderDark, QColor(0x82, 0x82, 0x82));
    QCOMPARE(t.rows.size(), 1);
    const Row& row = t.rows[0];
    QCOMPARE(row.cells.size(), 3);
    // Entities decoded, the blank before </td> collapsed away, the non-breaking space kept.
    QCOMPARE(row.cells[0].text, QStringLiteral("A1/2") + QChar(0x00A0));
    QCOMPARE(row.cells[1].text, QStringLiteral("a & b <c> \"d\"") + QChar(0x00A0));
    QCOMPARE(row.cells[0].valign, VAlign::Top);
    // Two anchors; the blank inside the first and the one starting the second collapse into one.
    const Cell& action = row.cells[2];
    QCOMPARE(action.text, QStringLiteral("Neu verkn. | Löschen"));
    QCOMPARE(action.anchors.size(), 2);
    QCOMPARE(action.anchors[0].href, QStringLiteral("#VerknNeu(A1/2)"));
    // Anchor start and length index into the cell's collapsed text. The first anchor keeps its
    // trailing blank, while the second begins right at its word.
    QCOMPARE(action.text.mid(action.anchors[0].start, action.anchors[0].length),
             QStringLiteral("Neu verkn. | "));
    QCOMPARE(action.anchors[1].href, QStringLiteral("#VerknLoe(A1/2)"));
    QCOMPARE(action.text.mid(action.anchors[1].start, action.anchors[1].length), QStringLiteral("Löschen"));
    // plainText puts each block on its own line and separates cells with tabs, so section 2 is the
    // table row. Each &nbsp; comes out here as a blank in front of the tab.
    QCOMPARE(doc.plainText().section(u'\n', 2),
             QStringLiteral("A1/2 \ta & b <c> \"d\" \tNeu verkn. | Löschen"));
}

void TestReportViewer::stylesFromTheSheet()
{
    const Document doc = ParseHtml(page(actionRow(QStringLiteral("A1/2"))));
    // Blocks, cells and anchors hold an index into doc.styles rather than a style of their own.
    const Style& body = doc.styles[doc.blocks[1].style];
    QCOMPARE(body.fontPx, 10.0); // p: 100 % of the body's 10
    QCOMPARE(body.families.first(), QStringLiteral("Helvetica"));
    const Style& h3 = doc.styles[doc.blocks[0].style];
    QCOMPARE(h3.fontPx, 30.0); // 300 %
    QVERIFY(h3.italic);
    QVERIFY(h3.borderBottom);
    // Compared with >= so that any bold weight passes.
    QVERIFY(h3.weight >= 700);
    const Cell& cell = doc.tables[0].rows[0].cells[0];
    QCOMPARE(doc.styles[cell.style].fontPx, 12.0); // td.cell
    const Cell& action = doc.tables[0].rows[0].cells[2];
    QCOMPARE(doc.styles[action.style].fontPx, 10.0); // td.kleinnormal
    const Style& link = doc.styles[action.anchors[0].style];
    QCOMPARE(link.color, QColor(Qt::black)); // a { color:black }
    QVERIFY(link.underline);
    QCOMPARE(doc.background, QColor(Qt::white));
    QCOMPARE(doc.marginLeft, 1.0); // body { margin-left:1px }
}

void TestReportViewer::wrapsLongCells()
{
    PageBuffer b;
    b << QStringLiteral("<tr>");
    // Two cells, each 50% wide; the second holds a long path without a single blank.
    HtmlCell(b, QStringLiteral("kurz"), QStringLiteral("left"), QStringLiteral("50%"), QString(), QString(),
             0, QString(), 0);
    HtmlCell(b, QStringLiteral("/ein/sehr/langer/ordner/mit/vielen/teilen/und/noch/mehr/teilen/datei.pdf"),
             QStringLiteral("left"), QStringLiteral("50%"), QString(), QString(), 0, QString(), 0);
    b << QStringLiteral("</tr>");
    const Document doc = ParseHtml(page(b));
    // Layout takes the document and a scale, and layout() places it at the given width.
    Layout wide(doc, 1.0);
    wide.layout(2000);
    Layout narrow(doc, 1.0);
    narrow.layout(300);
    // In the wide layout the items are the heading, the paragraph and the table row, so the last
    // item is the row.
    const auto rowItem = [](const Layout& l) { return l.items().last(); };
    QCOMPARE(wide.items().size(), 3);
    // One line when wide; several when narrow, so the row grows.
    QVERIFY(rowItem(narrow).boxHeight > 2.5 * rowItem(wide).boxHeight);
    QVERIFY(narrow.height() > wide.height());
    // Twice the scale: twice the size.
    Layout big(doc, 2.0);
    big.layout(4000);
    // The 8 px tolerance allows for rounding of line heights at scale 2.
    QVERIFY(qAbs(big.height() - 2 * wide.height()) < 8);

    // A hyphen breaks before a letter or digit, never inside the arrow "-->".
    const QString corrected = QStringLiteral("Korrgiert P-4711.pdf-->4711-P.pdf");
    // From the width of its longest unbreakable part on, the text is never cut inside a word.
    qreal minimum = 1;
    // Searches for the smallest whole width at which this piece stays on one line, starting at 1
    // and stepping by 1. The loop below starts from that width.
    while (wide.wrappedLines(QStringLiteral("4711.pdf-->4711-"), minimum).size() > 1)
        ++minimum;
    int wrapped = 0;
    // Widths from the minimum to 399 in steps of 3. At each width every non-blank character must
    // survive in order, and no line may start with '>' or '-'. A hyphen therefore stays at the end
    // of the line before the break, and the arrow is never split.
    for (qreal w = minimum; w < 400; w += 3) {
        const QStringList lines = wide.wrappedLines(corrected, w);
        QCOMPARE(lines.join(QString()).remove(u' '), QString(corrected).remove(u' '));
        for (const QString& line : lines)
            QVERIFY2(!line.startsWith(u'>') && !line.startsWith(u'-'), qPrintable(lines.join(u'|')));
        wrapped += lines.size() > 1 ? 1 : 0;
    }
    // More than ten of the widths must actually wrap, so the checks above cover real breaks and
    // not only single-line results.
    QVERIFY(wrapped > 10);
}

void TestReportViewer::anchorClicks()
{
    ScriptedMessages messages;
    ReportViewer viewer;
    // The viewer is shown so that its viewport has real geometry for the anchor rectangles and the
    // clicks.
    viewer.resize(900, 400);
    viewer.show();
    // Two action rows, plus a third row whose only anchor is an external web link.
    QStringList rows = actionRow(QStringLiteral("A1/2")) + actionRow(QStringLiteral("B7/3"));
    PageBuffer extra;
    extra << QStringLiteral("<tr>");
    HtmlCell(extra, QStringLiteral("<a href=\"https://example.org/x\">Web</a>"), QStringLiteral("left"),
             QString(), QString(), QString(), 0, QString(), 0);
    extra << QStringLiteral("</tr>");
    viewer.loadFromString(page(rows + extra));
    // Each hotSpotClick is recorded, with the href as its first argument.
    QSignalSpy spy(&viewer, &ReportViewer::hotSpotClick);

    // anchorViewportRect gives the anchor's rectangle in viewport coordinates; the isNull check
    // makes sure it was found.
    const QRect del = viewer.anchorViewportRect(QStringLiteral("#VerknLoe(B7/3)"));
    QVERIFY(!del.isNull());
    QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, del.center());
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("#VerknLoe(B7/3)"));
    // The other anchor of the same cell.
    const QRect change = viewer.anchorViewportRect(QStringLiteral("#VerknNeu(B7/3)"));
    // Within one cell, the first anchor ends before the second one starts.
    QVERIFY(change.right() < del.left() + 1);
    QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, change.center());
    QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("#VerknNeu(B7/3)"));
    // Beside the anchors: no click.
    QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, QPoint(del.right() + 30, del.center().y()));
    QCOMPARE(spy.size(), 2);
    // A link nobody handles opens with the desktop's program.
    const QRect web = viewer.anchorViewportRect(QStringLiteral("https://example.org/x"));
    QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, web.center());
    // The external link still emits hotSpotClick, so there are 3 signals. ScriptedMessages records
    // that URL once in openedUrls.
    QCOMPARE(spy.size(), 3);
    QCOMPARE(messages.openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://example.org/x"))});
}

void TestReportViewer::scrollAndSelection()
{
    ScriptedMessages messages;
    ReportViewer viewer;
    // A 300 px high viewport with 200 rows forces vertical scrolling.
    viewer.resize(800, 300);
    viewer.show();
    QStringList rows;
    for (int i = 0; i < 200; ++i)
        rows << actionRow(QStringLiteral("A%1/1").arg(i));
    viewer.loadFromString(page(rows));
    QCOMPARE(viewer.verticalScrollPosition(), 0);
    // Each row is taller than 15 px.
    QVERIFY(viewer.documentHeight() > 200 * 15);
    // The scroll bar's maximum is the document height minus the viewport height, so at the maximum
    // the document's last pixel row sits at the viewport's bottom.
    QCOMPARE(viewer.verticalScrollBar()->maximum(), viewer.documentHeight() - viewer.viewport()->height());
    // A position inside the range is kept exactly.
    viewer.setVerticalScrollPosition(1234);
    QCOMPARE(viewer.verticalScrollPosition(), 1234);
    // Anchors far down are found where they are shown.
    const QRect r = viewer.anchorViewportRect(QStringLiteral("#VerknLoe(A199/1)"));
    // The rectangles are relative to the scrolled viewport, so at 1234 the last row still lies
    // below the visible area.
    QVERIFY(r.top() > viewer.viewport()->height());
    viewer.setVerticalScrollPosition(viewer.verticalScrollBar()->maximum());
    QVERIFY(viewer.viewport()->rect().contains(
        viewer.anchorViewportRect(QStringLiteral("#VerknLoe(A199/1)")).center()));
    // A new document shows its top.
    viewer.loadFromString(page(rows));
    QCOMPARE(viewer.verticalScrollPosition(), 0);

    // Select all and copy: the text of the page, cells separated by tabs.
    QVERIFY(!viewer.hasSelection());
    // Ctrl+A selects the whole document and Ctrl+C puts it on the application clipboard.
    QTest::keyClick(viewer.viewport(), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(viewer.hasSelection());
    QTest::keyClick(viewer.viewport(), Qt::Key_C, Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    // Unlike plainText in readsThePage, the copied cells carry no blank between the text and the
    // tab.
    QVERIFY(copied.startsWith(QStringLiteral("Titel\nStand: jetzt\nA0/1\tx.pdf\tNeu verkn. | Löschen\n")));
    // Heading, paragraph and 200 rows make 202 lines, which gives 201 newlines, so the copied text
    // ends without a newline.
    QCOMPARE(copied.count(u'\n'), 201);
    // Dragging over rows selects them.
    const QRect first = viewer.anchorViewportRect(QStringLiteral("#VerknNeu(A0/1)"));
    const QRect third = viewer.anchorViewportRect(QStringLiteral("#VerknNeu(A2/1)"));
    // Press at x=20 on the first row, move with the left button held to the third row, and release
    // there. The move event is built by hand so that it carries the held button.
    QTest::mousePress(viewer.viewport(), Qt::LeftButton, {}, QPoint(20, first.center().y()));
    QMouseEvent move(QEvent::MouseMove, QPointF(20, third.center().y()),
                     viewer.viewport()->mapToGlobal(QPointF(20, third.center().y())), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewer.viewport(), &move);
    QTest::mouseRelease(viewer.viewport(), Qt::LeftButton, {}, QPoint(20, third.center().y()));
    // The selection covers the three whole rows and ends without a newline.
    QCOMPARE(viewer.selectedText(),
             QStringLiteral("A0/1\tx.pdf\tNeu verkn. | Löschen\nA1/1\tx.pdf\tNeu verkn. | Löschen\n"
                            "A2/1\tx.pdf\tNeu verkn. | Löschen"));
}

void TestReportViewer::pagesForPrinting()
{
    // The viewer is never shown, because page layout for printing needs no window.
    ReportViewer viewer;
    QStringList rows;
    for (int i = 0; i < 300; ++i)
        rows << actionRow(QStringLiteral("A%1/1").arg(i));
    viewer.loadFromString(page(rows));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    PageRecorder portrait;
    QList<int> reported;
    // The callback gets pageCount()+1 calls, the first with 0 and the last with pageCount().
    // layoutPages returns true when it is not stopped.
    QVERIFY(viewer.layoutPages(printer, portrait, [&](int page, bool&) { reported << page; }));
    QVERIFY(portrait.pageCount() > 3);
    QCOMPARE(reported.size(), portrait.pageCount() + 1);
    QCOMPARE(reported.first(), 0);
    QCOMPARE(reported.last(), portrait.pageCount());
    // Wider margins leave less room: more pages. Landscape: fewer rows per page.
    viewer.setPrintMargins(PrintMargins{2, 1, 5, 5});
    PageRecorder narrow;
    viewer.layoutPages(printer, narrow, {});
    QVERIFY(narrow.pageCount() > portrait.pageCount());
    viewer.setPrintMargins(PrintMargins{});
    printer.setPageOrientation(QPageLayout::Landscape);
    PageRecorder landscape;
    viewer.layoutPages(printer, landscape, {});
    // On A4 landscape the page is lower, so fewer rows fit and more pages are needed.
    QVERIFY(landscape.pageCount() > portrait.pageCount());
    QVERIFY(landscape.paperSize.width() > landscape.paperSize.height());
    // Stopped at the third report: two pages recorded.
    PageRecorder stopped;
    // Setting stop on the call with 3 makes layoutPages return false, with two pages recorded.
    QVERIFY(!viewer.layoutPages(printer, stopped, [](int page, bool& stop) { stop = page == 3; }));
    QCOMPARE(stopped.pageCount(), 2);
}

QTEST_MAIN(TestReportViewer)
#include "tst_reportviewer.moc"

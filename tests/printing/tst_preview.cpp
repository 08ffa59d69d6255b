// SPDX-License-Identifier: GPL-3.0-or-later
// The print preview, its dialogs and printing to a PDF file, over the report viewer.
#include "htmlview/reportviewer.h"
#include "printing/previewform.h"
#include "printing/previewlayout.h"
#include "printing/printdialogs.h"
#include "scan/htmlwriter.h"
#include "scriptedmessages.h"
#include "session/config.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// A report page with n link rows.
QString reportPage(int rows)
{
    // Builds the page with the same HTML helpers the reports use, so the layout paginates real
    // report markup. More rows give more printed pages.
    PageBuffer b;
    HtmlBeginPage(b);
    b << QStringLiteral("<h3>Ungültige Verknüpfungen</h3>") << QStringLiteral("<p>Stand: heute</p>")
      << QStringLiteral("<table align=\"left\" border=\"0\" width=\"100%\">")
      << QStringLiteral("<tr> <td width=\"100%\" align=\"left\">")
      << QStringLiteral("<table align=\"left\" width=100% border=\"1\">") << QStringLiteral("<tr>");
    // Six header cells, each set to 15% width.
    for (const char* h : {"ArtNr.", "Typ", "Bezeichnung", "Datei-Pfad", "Datei-Name", "Aktion"})
        HtmlCell(b, QString::fromLatin1(h), QStringLiteral("left"), QStringLiteral("15%"),
                 QStringLiteral("cell"), QStringLiteral("center"), 0, QString(), 0);
    b << QStringLiteral("</tr>");
    for (int i = 0; i < rows; ++i) {
        b << QStringLiteral("<tr>");
        for (int c = 0; c < 5; ++c)
            HtmlCell(b, QStringLiteral("Wert %1/%2&nbsp;").arg(i).arg(c), QStringLiteral("left"), QString(),
                     QString(), QStringLiteral("top"), 0, QString(), 0);
        // The sixth cell holds an action link, as the invalid-link report has one per row.
        HtmlCell(b, QStringLiteral("<a href=\"#VerknNeu(A%1/1)\">Neu verkn. | </a>").arg(i),
                 QStringLiteral("left"), QString(), QStringLiteral("kleinnormal"), QStringLiteral("top"), 0,
                 QString(), 0);
        b << QStringLiteral("</tr>");
    }
    b << QStringLiteral("</table>") << QStringLiteral("</td> </tr>") << QStringLiteral("</table>");
    HtmlEndPage(b);
    // The lines are joined with CRLF into a single HTML string for loadFromString.
    return b.join(QStringLiteral("\r\n"));
}

// Counts the page objects in the PDF by matching /Type /Page. The negative lookahead excludes
// /Pages, the page tree node. It returns -1 if the file cannot be opened, for example when nothing
// was printed.
int pdfPageCount(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = f.readAll();
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    // Reading the bytes as Latin-1 maps each byte to one character, so binary streams cannot break
    // the match.
    return int(QString::fromLatin1(data).count(page));
}

template <typename T> T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QString::fromLatin1(name));
}

} // namespace

// Tests the preview arithmetic on its own, then the dialogs, and finally TPreviewForm laying out
// and printing a ReportViewer document.
class TestPreview : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // The settings file lives in the temporary directory, so the stored margins and orientation
    // never leak between runs.
    QString settingsFile() const { return dir.filePath(QStringLiteral("TEST.CFG")); }

    // The output goes to a PDF file, so layout and printing need no installed printer.
    std::unique_ptr<QPrinter> a4Printer()
    {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setPageSize(QPageSize(QPageSize::A4));
        p->setPageOrientation(QPageLayout::Portrait);
        return p;
    }

private slots:
    void zoomArithmetic();
    void geometry();
    void gridLines();
    void statusFormProgressAndCancel();
    void pageSetupSampleSheet();
    void goToPageBounds_data();
    void goToPageBounds();

    void laysOutOnceAndNavigates();
    void onePageDocument();
    void zoomChoices();
    void zoomTool();
    void pageSetupClosesWithRetry();
    void printsPageRangeToPdf();
    void printsThroughTheRealDialog();
};

// The fit values leave a 20-pixel margin: 700 high gives 680 usable pixels. ZoomOfEntry maps combo
// entries to factors: entry 3 gives 0.25, 9 gives 2.0, 11 gives 4.0, and 2 and 12 give 1.0. ZoomIn
// multiplies by 1.5 while below 20, so 19.9 still grows past 20. ZoomOut divides by 1.5 while
// above 0.1.
void TestPreview::zoomArithmetic()
{
    // A4 at 1200 dpi on a 96 dpi screen: 700 pixels high fit 680 / 96 / (14033 / 1200) of real size.
    QCOMPARE(FitPageZoom(700, 96, 14033, 1200), 680.0 / 96 / (14033.0 / 1200));
    QCOMPARE(FitWidthZoom(1000, 96, 9917, 1200), 980.0 / 96 / (9917.0 / 1200));
    QCOMPARE(ZoomOfEntry(3), 0.25);
    QCOMPARE(ZoomOfEntry(9), 2.0);
    QCOMPARE(ZoomOfEntry(11), 4.0);
    QCOMPARE(ZoomOfEntry(2), 1.0);
    QCOMPARE(ZoomOfEntry(12), 1.0);
    QCOMPARE(ZoomIn(2.0), 3.0);
    QCOMPARE(ZoomIn(19.9), 19.9 * 1.5);
    QCOMPARE(ZoomIn(20.0), 20.0);
    QCOMPARE(ZoomOut(3.0), 2.0);
    QCOMPARE(ZoomOut(0.1), 0.1);
    QCOMPARE(ZoomOut(0.11), 0.11 / 1.5);
}

// The page size in screen pixels is the paper size times screen dpi over printer dpi, truncated.
// The container is the area minus 1. A page that fits is centred: 1199/2 − 793/2 = 599 − 396 =
// 203.
void TestPreview::geometry()
{
    // 100%, one page in a large area: centred, no scroll bars.
    PreviewGeometry g =
        ComputePreviewGeometry(1.0, false, 1200, 1300, 1200, 1300, 96, 9917, 14033, 1200, 1200);
    QCOMPARE(g.pageWidth, 793);   // trunc(96 * 9917 / 1200)
    QCOMPARE(g.pageHeight, 1122); // trunc(96 * 14033 / 1200)
    QCOMPARE(g.containerWidth, 1199);
    QCOMPARE(g.containerHeight, 1299);
    QCOMPARE(g.pageLeft, 1199 / 2 - 793 / 2);
    QCOMPARE(g.pageTop, 1299 / 2 - 1122 / 2);
    QVERIFY(!g.scrollBars);
    // Two pages side by side need twice the width.
    g = ComputePreviewGeometry(1.0, true, 1200, 1300, 1200, 1300, 96, 9917, 14033, 1200, 1200);
    // Each page takes its width plus 20, which gives 1626. The first page sits at 10 and the
    // second at 10 + 813 = 823.
    QCOMPARE(g.containerWidth, 2 * (793 + 20));
    QCOMPARE(g.pageLeft, 10);
    QCOMPARE(g.page2Left, 10 + 793 + 20);
    QVERIFY(!g.scrollBars); // the box is wide enough for one page and its margin
    // Larger than the area: top left at 10, scroll bars.
    g = ComputePreviewGeometry(2.0, false, 800, 600, 800, 600, 96, 9917, 14033, 1200, 1200);
    QCOMPARE(g.pageLeft, 10);
    QCOMPARE(g.pageTop, 10);
    QCOMPARE(g.containerHeight, g.pageHeight + 20);
    QVERIFY(g.scrollBars);
}

// One centimetre at 1200 dpi is 1200/2.54 ≈ 472.4 pixels, truncated to 472. The paper is 9917/1200
// ≈ 8.26 inches ≈ 20.99 cm, so there are 21 lines, the last at about 9921. In inches there are 8
// lines, 1200 apart, the last at 9600.
void TestPreview::gridLines()
{
    // A4 portrait, 21 cm wide: 21 lines every centimetre, the last at the right paper edge.
    const QVector<int> cm = GridLinePositions(9917, 1200, 2.54);
    QCOMPARE(cm.size(), 21);
    QCOMPARE(cm.first(), 472);
    QVERIFY(qAbs(cm.last() - 9917) < 10);
    // 8.27 inches: 8 lines every inch.
    const QVector<int> inch = GridLinePositions(9917, 1200, 1.0);
    QCOMPARE(inch.size(), 8);
    QCOMPARE(inch.last(), 9600);
}

// The progress callback gives page 0 to the formatting stage and page n to the page count in the
// label. A stop flag that is set halts DoPreview.
void TestPreview::statusFormProgressAndCancel()
{
    ReportViewer viewer;
    viewer.loadFromString(reportPage(200));
    auto printer = a4Printer();
    {
        TPrnStatusForm status;
        bool stop = false;
        status.ViewerPrintProgress(0, stop);
        QCOMPARE(status.StatusLabel->text(), QStringLiteral("Formating"));
        status.ViewerPrintProgress(3, stop);
        QCOMPARE(status.StatusLabel->text(), QStringLiteral("Page Number 3"));
        QVERIFY(!stop);
    }
    {
        // "Abbruch" before the first report stops the work there; the label keeps its text.
        TPrnStatusForm status;
        // The click happens before DoPreview starts, so the form is already marked as cancelled
        // when the layout asks for its first progress.
        QTest::mouseClick(status.CancelButton, Qt::LeftButton);
        PageRecorder recorder;
        bool cancelled = false;
        status.DoPreview(viewer, *printer, recorder, cancelled);
        QVERIFY(cancelled);
        QCOMPARE(recorder.pageCount(), 0);
        QCOMPARE(status.StatusLabel->text(), QStringLiteral("Status"));
        QVERIFY(!status.isVisible());
    }
    {
        // Esc (and the close box) is "Abbruch": the layout stops at the next page instead of running
        // on behind a hidden window.
        struct EscOnPage2 : PrintSource
        {
            PrintSource& inner;
            TPrnStatusForm* status = nullptr;
            bool closeBox = false;
            bool stillShown = false;
            explicit EscOnPage2(PrintSource& s) : inner(s) {}
            PrintMargins printMargins() const override { return inner.printMargins(); }
            void setPrintMargins(const PrintMargins& m) override { inner.setPrintMargins(m); }
            bool layoutPages(QPrinter& p, PageRecorder& r, const PrintProgress& progress) override
            {
                return inner.layoutPages(p, r, [&](int page, bool& stop) {
                    if (page == 2) {
                        if (closeBox)
                            status->close();
                        else
                            QTest::keyClick(status, Qt::Key_Escape);
                        stillShown = status->isVisible();
                    }
                    progress(page, stop);
                });
            }
            bool printPages(QPrinter& p, int from, int to, const PrintProgress& progress) override
            {
                return inner.printPages(p, from, to, progress);
            }
            void selectAll() override {}
            void copySelection() override {}
        };
        // Esc and the close box must behave the same. In both cases only page 1 is recorded and
        // the form ends up hidden.
        for (const bool closeBox : {false, true}) {
            TPrnStatusForm status;
            EscOnPage2 source(viewer);
            source.status = &status;
            source.closeBox = closeBox;
            PageRecorder recorder;
            bool cancelled = false;
            status.DoPreview(source, *printer, recorder, cancelled);
            QVERIFY(cancelled);
            QVERIFY(source.stillShown);
            QCOMPARE(recorder.pageCount(), 1);
            QVERIFY(!status.isVisible());
        }
    }
    {
        // cancelled starts as true, to prove that DoPreview clears it on a full run. The label is
        // left showing the last page number.
        TPrnStatusForm status;
        PageRecorder recorder;
        bool cancelled = true;
        status.DoPreview(viewer, *printer, recorder, cancelled);
        QVERIFY(!cancelled);
        QVERIFY(recorder.pageCount() > 2);
        QCOMPARE(status.StatusLabel->text(),
                 QStringLiteral("Page Number ") + QString::number(recorder.pageCount()));
    }
}

// The sample sheet swaps width and height for landscape and is recentred: 100×130 at 176,116
// becomes 130×100 at 160,128.
void TestPreview::pageSetupSampleSheet()
{
    TDlgSeiteEinrichten dlg;
    dlg.show();
    QCOMPARE(dlg.panSeitenFmtBsp->geometry(), QRect(176, 116, 100, 130));
    QRadioButton* landscape = dlg.rgrpSeiteOrientation->button(1);
    // The click lands 6 pixels from the left, on the button's indicator rather than its label
    // text.
    QTest::mouseClick(landscape, Qt::LeftButton, {}, QPoint(6, landscape->height() / 2));
    QCOMPARE(dlg.orientation(), 1);
    QCOMPARE(dlg.panSeitenFmtBsp->geometry(), QRect(160, 128, 130, 100));
    // The top field accepts at most 5 cm, so the larger value set for it is clamped to 5.0. Its
    // step is 0.2.
    dlg.setMargins(PrintMargins{1.25, 0.5, 6.0, 0.0});
    QCOMPARE(dlg.seditSeiteRandLinks->value(), 1.25);
    QCOMPARE(dlg.seditSeiteRandOben->value(), 5.0); // at most 5 cm
    QCOMPARE(dlg.seditSeiteRandOben->singleStep(), 0.2);
}

// Typed numbers are clamped to the range 1 to 7. Both zero and empty input give page 1.
void TestPreview::goToPageBounds_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("page");
    QTest::newRow("inside") << "3" << 3;
    QTest::newRow("zero") << "0" << 1;
    QTest::newRow("above the last") << "99" << 7;
    QTest::newRow("empty") << "" << 1;
}

void TestPreview::goToPageBounds()
{
    QFETCH(QString, typed);
    TDlgGoPage dlg;
    // Seven pages with page 5 current. The spin box opens on 5, and the test clears it before
    // typing.
    dlg.setPageRange(7, 5);
    dlg.show();
    QCOMPARE(dlg.PageNum->value(), 5);
    QLineEdit* edit = dlg.PageNum->findChild<QLineEdit*>();
    edit->selectAll();
    edit->del();
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QTEST(dlg.pageNumber(), "page");
}

void TestPreview::laysOutOnceAndNavigates()
{
    ScriptedMessages messages;
    ReportViewer viewer;
    viewer.loadFromString(reportPage(120));
    auto printer = a4Printer();
    bool cancelled = true;
    // The constructor lays out the whole document and clears cancelled. The recorder keeps one
    // picture per page along with the printer's paper size and resolution.
    TPreviewForm preview(nullptr, viewer, *printer, settingsFile(), &cancelled);
    QVERIFY(!cancelled);
    const int pages = preview.pageCount();
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
    QCOMPARE(preview.recorder().paperSize, printer->paperRect(QPrinter::DevicePixel).size().toSize());
    QCOMPARE(preview.recorder().dpiX, printer->resolution());
    for (const QPicture& p : preview.recorder().pages)
        QVERIFY(!p.boundingRect().isEmpty());

    preview.show();
    // The label shows pages counted from 1, while currentPage and pageInSlot count from 0.
    const QString of = QStringLiteral(" von ") + QString::number(pages);
    QCOMPARE(preview.CurPageLabel->text(), QStringLiteral("Seite 1") + of);
    QCOMPARE(preview.UnitsBox->currentText(), QStringLiteral("cm"));
    QVERIFY(!preview.PrevPageBut->isEnabled());
    QVERIFY(!preview.FirstPageSpeed->isEnabled());
    QVERIFY(preview.NextPageBut->isEnabled());
    QVERIFY(preview.PageNumSpeed->isEnabled());

    QTest::mouseClick(preview.NextPageBut, Qt::LeftButton);
    QCOMPARE(preview.CurPageLabel->text(), QStringLiteral("Seite 2") + of);
    QVERIFY(preview.PrevPageSpeed->isEnabled());
    // Keys reach the preview whatever control has the focus.
    QTest::keyClick(preview.ZoomBox, Qt::Key_End);
    QCOMPARE(preview.currentPage(), pages - 1);
    QVERIFY(!preview.NextPageBut->isEnabled());
    QVERIFY(!preview.LastPageSpeed->isEnabled());
    QTest::keyClick(preview.ContainPanel, Qt::Key_PageDown); // nothing beyond the last page
    QCOMPARE(preview.currentPage(), pages - 1);
    QTest::keyClick(preview.ContainPanel, Qt::Key_PageUp);
    QCOMPARE(preview.currentPage(), pages - 2);
    QTest::keyClick(preview.ContainPanel, Qt::Key_Home);
    QCOMPARE(preview.currentPage(), 0);

    // Two pages: the second panel shows the next page; next still moves by one.
    QTest::mouseClick(preview.TwoPageBut, Qt::LeftButton);
    QVERIFY(preview.twoPageView());
    QVERIFY(preview.PagePanel2->isVisible());
    QCOMPARE(preview.pageInSlot(1), 1);
    QTest::mouseClick(preview.NextPageBut, Qt::LeftButton);
    QCOMPARE(preview.pageInSlot(0), 1);
    QCOMPARE(preview.pageInSlot(1), 2);

    // "Zu Seite N gehen" with a number above the last page: the last page.
    messages.dialogHandlers.enqueue([](QDialog& d) {
        auto& dlg = static_cast<TDlgGoPage&>(d);
        QLineEdit* edit = dlg.PageNum->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("500"));
        QTest::keyClick(edit, Qt::Key_Return);
        return dlg.result();
    });
    QTest::mouseClick(preview.PageNumSpeed, Qt::LeftButton);
    QCOMPARE(preview.currentPage(), pages - 1);
    // -1 marks the empty second slot when the first slot shows the last page.
    QCOMPARE(preview.pageInSlot(1), -1); // no page after the last

    // Esc closes.
    QTest::keyClick(preview.ContainPanel, Qt::Key_Escape);
    QCOMPARE(preview.result(), int(QDialog::Rejected));
    QVERIFY(!preview.isVisible());
}

void TestPreview::onePageDocument()
{
    ScriptedMessages messages;
    ReportViewer viewer;
    viewer.loadFromString(reportPage(2));
    auto printer = a4Printer();
    bool cancelled = true;
    TPreviewForm preview(nullptr, viewer, *printer, QString(), &cancelled);
    preview.show();
    QCOMPARE(preview.pageCount(), 1);
    QCOMPARE(preview.CurPageLabel->text(), QStringLiteral("Seite 1 von 1"));
    // With one page, every navigation button is disabled, including Go to page.
    for (QToolButton* b :
         {preview.NextPageBut, preview.PrevPageBut, preview.FirstPageSpeed, preview.PrevPageSpeed,
          preview.NextPageSpeed, preview.LastPageSpeed, preview.PageNumSpeed})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
}

void TestPreview::zoomChoices()
{
    ScriptedMessages messages;
    ReportViewer viewer;
    viewer.loadFromString(reportPage(60));
    auto printer = a4Printer();
    bool cancelled = true;
    TPreviewForm preview(nullptr, viewer, *printer, QString(), &cancelled);
    preview.setWindowState(Qt::WindowNoState);
    preview.resize(900, 700);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    // The initial fit zoom is recomputed from the viewport height and checked against the panel
    // height. The panel height is truncated the same way as in the geometry test.
    const int paperH = preview.recorder().paperSize.height();
    const int clientH = preview.ScrollBox1->viewport()->height();
    QCOMPARE(preview.zoom(), FitPageZoom(clientH, preview.logicalDpiY(), paperH, preview.recorder().dpiY));
    QVERIFY(preview.FitPageBut->isChecked());
    QCOMPARE(preview.PagePanel->height(),
             int(preview.logicalDpiY() * preview.zoom() * paperH / preview.recorder().dpiY));

    // Resizing in "An Seite anpassen" fits again.
    const double before = preview.zoom();
    // The refit happens once the resize is processed, so QTRY waits for it.
    preview.resize(900, 500);
    QTRY_VERIFY(preview.zoom() < before);

    // "200%" in two-page view: one page at 200 %.
    QTest::mouseClick(preview.TwoPageBut, Qt::LeftButton);
    QVERIFY(preview.twoPageView());
    // Entry 9 is 200%, as ZoomOfEntry(9) shows. Calling ZoomBoxChange applies it, which drops
    // two-page view and the fit buttons.
    preview.ZoomBox->setCurrentIndex(9);
    preview.ZoomBoxChange();
    QCOMPARE(preview.zoom(), 2.0);
    QVERIFY(!preview.twoPageView());
    QVERIFY(preview.OnePageBut->isChecked());
    QVERIFY(!preview.FitPageBut->isChecked());
    QCOMPARE(preview.ZoomLabel->text(), QStringLiteral("200%"));
    QCOMPARE(preview.ScrollBox1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // "An Breite anpassen".
    QTest::mouseClick(preview.FitWidthBut, Qt::LeftButton);
    QCOMPARE(preview.ZoomBox->currentIndex(), int(ZoomFitWidth));
    QVERIFY(preview.FitWidthBut->isChecked());
    // The width fits, up to the fraction cut off.
    QVERIFY(qAbs(preview.PagePanel->width() - (preview.ScrollBox1->viewport()->width() - 20)) <= 1);

    // "Individuell" keeps the zoom when the window changes.
    preview.ZoomBox->setCurrentIndex(ZoomCustom);
    preview.ZoomBoxChange();
    const double custom = preview.zoom();
    preview.resize(1000, 650);
    QTest::qWait(20);
    QCOMPARE(preview.zoom(), custom);
}

void TestPreview::zoomTool()
{
    ScriptedMessages messages;
    ReportViewer viewer;
    viewer.loadFromString(reportPage(10));
    auto printer = a4Printer();
    bool cancelled = true;
    TPreviewForm preview(nullptr, viewer, *printer, QString(), &cancelled);
    preview.show();
    // No tool chosen: a click does nothing.
    const double start = preview.zoom();
    // With neither the zoom nor the hand tool chosen, a click on the page changes nothing.
    QTest::mouseClick(preview.PB1, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(preview.zoom(), start);

    QTest::mouseClick(preview.ZoomCursorBut, Qt::LeftButton);
    QTest::mouseClick(preview.PB1, Qt::LeftButton, {}, QPoint(10, 10));
    // With the zoom tool, a left click applies ZoomIn (×1.5) and a right click applies ZoomOut
    // (÷1.5). Both switch the combo box to the custom entry. The loops stop at the same limits as
    // ZoomIn and ZoomOut, 20 and 0.1.
    QCOMPARE(preview.zoom(), start * 1.5);
    QCOMPARE(preview.ZoomBox->currentIndex(), int(ZoomCustom));
    // Enlarges until 20 and no further.
    double z = preview.zoom();
    while (z < 20) {
        QTest::mouseClick(preview.PB1, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(preview.zoom(), z * 1.5);
        z = preview.zoom();
    }
    QTest::mouseClick(preview.PB1, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(preview.zoom(), z);
    // Reduces down to 0.1 and no further.
    while (z > 0.1) {
        QTest::mouseClick(preview.PB1, Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(preview.zoom(), z / 1.5);
        z = preview.zoom();
    }
    QTest::mouseClick(preview.PB1, Qt::RightButton, {}, QPoint(2, 2));
    QCOMPARE(preview.zoom(), z);
    QCOMPARE(preview.ZoomBox->currentIndex(), int(ZoomCustom));

    // The right button zooms out and opens no context menu over the page; beside the page it does.
    auto* menu = preview.findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    QVERIFY(menu);
    // The context menu appears over the page only when the zoom tool is not active, because the
    // zoom tool takes the right button for zooming out.
    QContextMenuEvent onPage(QContextMenuEvent::Mouse, QPoint(3, 3), preview.PB1->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(preview.PB1, &onPage);
    QVERIFY(!menu->isVisible());
    QTest::mouseClick(preview.HandCursorBut, Qt::LeftButton);
    QApplication::sendEvent(preview.PB1, &onPage);
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
}

void TestPreview::pageSetupClosesWithRetry()
{
    ScriptedMessages messages;
    ReportViewer viewer;
    viewer.loadFromString(reportPage(10));
    auto printer = a4Printer();
    // The stored left margin of 2.5 must reach the viewer when the preview is built. The top
    // margin keeps the settings' 0.5.
    QFile::remove(settingsFile());
    PreviewSettings stored;
    stored.PrintMarginLeft = 2.5;
    stored.save(settingsFile());
    bool cancelled = true;
    TPreviewForm preview(nullptr, viewer, *printer, settingsFile(), &cancelled);
    // Margins come from the settings.
    QCOMPARE(viewer.printMargins().left, 2.5);
    QCOMPARE(viewer.printMargins().top, 0.5);
    preview.show();

    // Cancelled: nothing changes, the preview stays.
    messages.dialogHandlers.enqueue([](QDialog&) { return int(QDialog::Rejected); });
    QTest::mouseClick(preview.btnSeiteEinrichten, Qt::LeftButton);
    QVERIFY(preview.isVisible());
    QCOMPARE(printer->pageLayout().orientation(), QPageLayout::Portrait);

    // Confirmed (through the context menu's short-cut): new margins and landscape, the preview
    // closes with "retry" and stores them.
    preview.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&preview));
    messages.dialogHandlers.enqueue([](QDialog& d) {
        auto& dlg = static_cast<TDlgSeiteEinrichten&>(d);
        // QCOMPARE returns without a value when it fails, so it is wrapped in a void lambda inside
        // a handler that must return int.
        [&] {
            QCOMPARE(dlg.seditSeiteRandLinks->value(), 2.5);
            QCOMPARE(dlg.orientation(), 0);
        }();
        dlg.seditSeiteRandLinks->setValue(3.2);
        QRadioButton* landscape = dlg.rgrpSeiteOrientation->button(1);
        QTest::mouseClick(landscape, Qt::LeftButton, {}, QPoint(6, landscape->height() / 2));
        QTest::mouseClick(dlg.btnSeitenFmtOK, Qt::LeftButton);
        return dlg.result();
    });
    // Ctrl+R opens the page setup. When it is confirmed, the preview closes with RetryResult so
    // the caller can lay out again with the new margins and orientation.
    QTest::keyClick(preview.ContainPanel, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(preview.result(), TPreviewForm::RetryResult);
    QVERIFY(!preview.isVisible());
    QCOMPARE(viewer.printMargins().left, 3.2);
    QCOMPARE(printer->pageLayout().orientation(), QPageLayout::Landscape);
    PreviewSettings saved;
    saved.load(settingsFile());
    QCOMPARE(saved.PrintMarginLeft, 3.2);
    QCOMPARE(saved.PrintMarginTop, 0.5);
    QCOMPARE(saved.SeiteOrientation, 1);

    // A new preview lays out for landscape paper.
    TPreviewForm again(nullptr, viewer, *printer, settingsFile(), &cancelled);
    QVERIFY(again.recorder().paperSize.width() > again.recorder().paperSize.height());
}

void TestPreview::printsPageRangeToPdf()
{
    ScriptedMessages messages;
    ReportViewer viewer;
    viewer.loadFromString(reportPage(250));
    auto printer = a4Printer();
    bool cancelled = true;
    TPreviewForm preview(nullptr, viewer, *printer, QString(), &cancelled);
    preview.show();
    const int pages = preview.pageCount();
    QVERIFY(pages >= 4);

    const QString all = dir.filePath(QStringLiteral("alle.pdf"));
    messages.dialogHandlers.enqueue([&](QDialog& d) {
        auto& dlg = static_cast<QPrintDialog&>(d);
        [&] {
            QCOMPARE(dlg.minPage(), 1);
            // The dialog offers pages 1 to 9999 with page-range and print-to-file options. Its
            // maximum is therefore not the document's page count.
            QCOMPARE(dlg.maxPage(), 9999);
            QVERIFY(dlg.testOption(QAbstractPrintDialog::PrintPageRange));
            QVERIFY(dlg.testOption(QAbstractPrintDialog::PrintToFile));
        }();
        dlg.printer()->setOutputFileName(all);
        dlg.printer()->setPrintRange(QPrinter::AllPages);
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(preview.PrintBut, Qt::LeftButton);
    QCOMPARE(pdfPageCount(all), pages);

    // Pages 2 to 3, started with F12.
    const QString range = dir.filePath(QStringLiteral("bereich.pdf"));
    messages.dialogHandlers.enqueue([&](QDialog& d) {
        auto& dlg = static_cast<QPrintDialog&>(d);
        dlg.printer()->setOutputFileName(range);
        dlg.printer()->setPrintRange(QPrinter::PageRange);
        dlg.printer()->setFromTo(2, 3);
        return int(QDialog::Accepted);
    });
    QTest::keyClick(preview.ContainPanel, Qt::Key_F12);
    // Printing pages 2 to 3 writes a PDF with exactly two page objects.
    QCOMPARE(pdfPageCount(range), 2);

    // The next dialog offers the last from-page.
    messages.dialogHandlers.enqueue([](QDialog& d) {
        // The from-page of the last print is offered again. Because the handler queue is empty
        // afterwards, the dialog was really opened.
        [&] { QCOMPARE(static_cast<QPrintDialog&>(d).fromPage(), 2); }();
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(preview.PrintBut, Qt::LeftButton);
    QVERIFY(messages.dialogHandlers.isEmpty());

    // A range behind the last page: nothing printed, and the user is told so.
    const QString behind = dir.filePath(QStringLiteral("dahinter.pdf"));
    messages.clear();
    messages.dialogHandlers.enqueue([&](QDialog& d) {
        auto& dlg = static_cast<QPrintDialog&>(d);
        dlg.printer()->setOutputFileName(behind);
        dlg.printer()->setPrintRange(QPrinter::PageRange);
        // A range that starts after the last page prints nothing and writes no file. The one
        // message names the page count.
        dlg.printer()->setFromTo(pages + 1, pages + 3);
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(preview.PrintBut, Qt::LeftButton);
    QVERIFY(!QFile::exists(behind));
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("Es wurde nichts gedruckt: Das Dokument hat nur ") +
                                           QString::number(pages) + QStringLiteral(" Seiten.")});
}

void TestPreview::printsThroughTheRealDialog()
{
    // The print dialog's own "Print to File (PDF)" entry and page range, confirmed with OK.
    ScriptedMessages messages;
    ReportViewer viewer;
    viewer.loadFromString(reportPage(150));
    // This printer is not set to PDF, so the PDF output format can only come from the dialog's own
    // printer choice.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(QPageSize::A4));
    bool cancelled = true;
    TPreviewForm preview(nullptr, viewer, *printer, QString(), &cancelled);
    preview.show();
    const QString pdf = dir.filePath(QStringLiteral("dialog.pdf"));
    bool sawFileEntry = false;
    messages.dialogHandlers.enqueue([&](QDialog& d) {
        d.show();
        auto* printers = d.findChild<QComboBox*>(QStringLiteral("printers"));
        auto* fileName = d.findChild<QLineEdit*>(QStringLiteral("filename"));
        auto* pageRange = d.findChild<QRadioButton*>(QStringLiteral("printRange"));
        auto* from = d.findChild<QSpinBox*>(QStringLiteral("from"));
        auto* to = d.findChild<QSpinBox*>(QStringLiteral("to"));
        // If any widget of Qt's dialog cannot be found by its object name, the handler rejects.
        // The check on sawFileEntry then fails.
        if (!printers || !fileName || !pageRange || !from || !to)
            return int(QDialog::Rejected);
        for (int i = 0; i < printers->count(); ++i)
            if (printers->itemText(i).contains(QStringLiteral("PDF")))
                printers->setCurrentIndex(i), sawFileEntry = true;
        fileName->setText(pdf);
        pageRange->setChecked(true);
        // The to-page is set before the from-page, so the range ends as 2 to 3.
        to->setValue(3);
        from->setValue(2);
        static_cast<QPrintDialog&>(d).accept();
        return d.result();
    });
    QTest::mouseClick(preview.PrintBut, Qt::LeftButton);
    QVERIFY(sawFileEntry);
    // Choosing the PDF entry in the dialog switches the printer's output format, and the chosen
    // range gives two pages.
    QCOMPARE(printer->outputFormat(), QPrinter::PdfFormat);
    QCOMPARE(pdfPageCount(pdf), 2);
}

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"

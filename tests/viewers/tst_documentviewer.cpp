// SPDX-License-Identifier: GPL-3.0-or-later
#include "scriptedmessages.h"
#include "session/appcontext.h"
#include "viewers/documentviewer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

// Exercises the document viewer TDlgDokView through its static entry points showFile, install and
// instance. It feeds the viewer pictures, texts, PDFs, HTML pages, unknown files and missing
// files, all written into a temporary directory. Dialogs and external opens go through
// ScriptedMessages: a test queues handlers that answer the next dialog, then reads the counters
// and lists the recorder keeps. Printing is checked end to end by having the dialog handler send
// the printer's output to a PDF file and loading that file back with QPdfDocument. The init and
// cleanup slots recreate the recorder and delete the shared viewer, so each test starts with no
// viewer and a fresh recorder.
class TestDocumentViewer : public QObject
{
    Q_OBJECT
private:
    // Writes raw bytes under the temporary directory and returns the full path; a file that cannot
    // be opened aborts the whole run via qFatal. The QFile closes when it leaves scope, so the
    // data is on disk before the viewer reads it.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write test file");
        f.write(bytes);
        return path;
    }
    // Creates a solid red image of the given size so tests can check both the loaded dimensions
    // and a pixel colour.
    QString writePng(const QString& name, QSize size)
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::red);
        const QString path = dir_.filePath(name);
        if (!img.save(path, "PNG"))
            qFatal("cannot write png");
        return path;
    }
    QString writePdf(const QString& name, int pages)
    {
        const QString path = dir_.filePath(name);
        QPdfWriter writer(path);
        QPainter p(&writer);
        for (int i = 0; i < pages; ++i) {
            // QPdfWriter already starts on a page, so a new page is begun only before the second
            // and later ones; pages=2 gives exactly two pages.
            if (i > 0)
                writer.newPage();
            p.drawText(QPointF(200, 200), QStringLiteral("Seite %1").arg(i + 1));
        }
        // Ending the painter finishes the PDF file before its path is handed to the viewer.
        p.end();
        return path;
    }
    // Answers the print dialog by printing into a PDF file.
    void answerPrintDialog(const QString& outFile)
    {
        // The handler receives the dialog about to run and returns its result code; any dialog
        // that is not a print dialog is refused.
        msgs_->dialogHandlers.enqueue([outFile](QDialog& d) {
            auto* pd = qobject_cast<QPrintDialog*>(&d);
            if (!pd)
                return int(QDialog::Rejected);
            pd->printer()->setOutputFormat(QPrinter::PdfFormat);
            pd->printer()->setOutputFileName(outFile);
            return int(QDialog::Accepted);
        });
    }

    QTemporaryDir dir_;
    AppContext ctx_;
    std::unique_ptr<ScriptedMessages> msgs_;

private slots:
    // A new recorder per test means dialogsRun, openedUrls and shown carry nothing over from
    // earlier cases.
    void init() { msgs_ = std::make_unique<ScriptedMessages>(); }
    void cleanup()
    {
        // Deleting the shared viewer lets oneViewerIsReused assert that no instance exists yet.
        delete TDlgDokView::instance();
        msgs_.reset();
    }

    void showsPictureTextAndPdfInside()
    {
        const QString png = writePng(QStringLiteral("bild.png"), QSize(40, 30));
        TDlgDokView* v = TDlgDokView::showFile(ctx_, png);
        QVERIFY(v->isVisible());
        QCOMPARE(v->windowTitle(), png);
        QCOMPARE(v->editDateiname->text(), png);
        QCOMPARE(v->content(), TDlgDokView::Content::Image);
        QCOMPARE(v->image().size(), QSize(40, 30));
        QCOMPARE(v->image().pixelColor(5, 5), QColor(Qt::red));

        const QString txt =
            writeFile(QStringLiteral("notiz.txt"), QStringLiteral("Größe: 12 mm\nZeile 2\n").toUtf8());
        // showFile returns the same viewer for a second file instead of opening another window.
        QCOMPARE(TDlgDokView::showFile(ctx_, txt), v);
        QCOMPARE(v->content(), TDlgDokView::Content::Text);
        QCOMPARE(v->plainText(), QStringLiteral("Größe: 12 mm\nZeile 2\n"));

        // A Windows-1252 text keeps its umlauts, the euro sign and the German quotation marks.
        const QString ansi = writeFile(QStringLiteral("ansi.txt"), QByteArray("Ma\xdf und \xc4nderung: \x84"
                                                                              "12 \x80\x93"));
        TDlgDokView::showFile(ctx_, ansi);
        QCOMPARE(v->plainText(), QStringLiteral("Maß und Änderung: „12 €“"));

        const QString pdf = writePdf(QStringLiteral("zeichnung.pdf"), 2);
        TDlgDokView::showFile(ctx_, pdf);
        QCOMPARE(v->content(), TDlgDokView::Content::Pdf);
        QCOMPARE(v->pdfDocument()->pageCount(), 2);
        QCOMPARE(v->windowTitle(), pdf);
        QVERIFY(v->infoText().isEmpty());
    }

    void showsHtmlInWebView()
    {
        const QString html = writeFile(QStringLiteral("seite.html"),
                                       "<html><body><h1>Montageanleitung</h1><p>Schritt 1</p></body></html>");
        TDlgDokView* v = TDlgDokView::showFile(ctx_, html);
        QCOMPARE(v->content(), TDlgDokView::Content::Html);
        QSignalSpy loaded(v, &TDlgDokView::htmlLoaded);
        // HTML loads asynchronously, so the test waits for htmlLoaded and checks its success flag
        // before querying the page.
        QVERIFY(loaded.wait(60000));
        QCOMPARE(loaded.first().first().toBool(), true);
        QVERIFY(v->hasDocument());
        QString text;
        // toPlainText delivers the text later through a callback, hence the polling with a
        // timeout.
        v->webView()->page()->toPlainText([&text](const QString& t) { text = t; });
        QTRY_VERIFY_WITH_TIMEOUT(text.contains(QStringLiteral("Montageanleitung")), 20000);

        // Esc closes the viewer while the page has the keyboard.
        v->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(v));
        v->webView()->setFocus();
        // Focus must land on a widget inside the viewer but not on the viewer itself, so the
        // Escape below reaches the web page's own widget.
        QTRY_VERIFY(QApplication::focusWidget() && v->isAncestorOf(QApplication::focusWidget()) &&
                    QApplication::focusWidget() != v);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!v->isVisible());
        v->show();

        // The web view prints asynchronously.
        const QString out = dir_.filePath(QStringLiteral("ausgabe-html.pdf"));
        answerPrintDialog(out);
        QSignalSpy printed(v, &TDlgDokView::printed);
        QTest::mouseClick(v->btnSeiteDrucken, Qt::LeftButton);
        QCOMPARE(msgs_->dialogsRun, 1);
        // The spy exists before the click, so a signal emitted synchronously is already counted;
        // otherwise the test waits for the asynchronous print.
        QVERIFY(printed.count() == 1 || printed.wait(60000));
        QCOMPARE(printed.first().first().toBool(), true);
        QPdfDocument result;
        QCOMPARE(result.load(out), QPdfDocument::Error::None);
        // The short test page fits onto one printed page.
        QCOMPARE(result.pageCount(), 1);
    }

    void otherTypesAndMissingFilesAreExplainedInTheViewer()
    {
        const QString odd =
            writeFile(QStringLiteral("angebot.xyzdoc"), QByteArray("\x00\x01\x02\x03PK\x05", 7));
        TDlgDokView* v = TDlgDokView::showFile(ctx_, odd);
        QCOMPARE(v->content(), TDlgDokView::Content::Unsupported);
        QVERIFY(v->infoText().contains(QStringLiteral("kann hier nicht angezeigt werden")));
        QVERIFY(!v->hasDocument());
        auto* open = v->findChild<QPushButton*>(QStringLiteral("btnExternOeffnen"));
        QVERIFY(open && open->isVisible());
        QTest::mouseClick(open, Qt::LeftButton);
        // The button's request is recorded as exactly one local-file URL for the shown file.
        QCOMPARE(msgs_->openedUrls, QList<QUrl>{QUrl::fromLocalFile(odd)});
        QVERIFY(msgs_->shown.isEmpty()); // no message box of its own

        const QString missing = dir_.filePath(QStringLiteral("weg.pdf"));
        TDlgDokView::showFile(ctx_, missing);
        QCOMPARE(v->content(), TDlgDokView::Content::Missing);
        QVERIFY(v->infoText().contains(QStringLiteral("wurde nicht gefunden")));
        // A missing file has nothing to open externally, so the button is hidden.
        QVERIFY(!open->isVisible());
        QVERIFY(msgs_->shown.isEmpty());
    }

    void oneViewerIsReused()
    {
        const QString a = writePng(QStringLiteral("a.png"), QSize(10, 10));
        const QString b = writePng(QStringLiteral("b.png"), QSize(20, 10));
        QVERIFY(!TDlgDokView::instance());
        // install fills ctx_.viewDocument, which the rest of this test uses instead of calling
        // showFile.
        TDlgDokView::install(ctx_);
        QVERIFY(ctx_.viewDocument);
        ctx_.viewDocument(a);
        TDlgDokView* v = TDlgDokView::instance();
        QVERIFY(v);
        QCOMPARE(v->loadCount(), 1);

        // Closing hides the viewer; the same file again shows it without loading it anew.
        QTest::mouseClick(v->OKBtn, Qt::LeftButton);
        QVERIFY(!v->isVisible());
        ctx_.viewDocument(a);
        QCOMPARE(TDlgDokView::instance(), v);
        QVERIFY(v->isVisible());
        // loadCount staying at 1 shows that the same path is not read again.
        QCOMPARE(v->loadCount(), 1);

        // Another file replaces the first one and gives the caption.
        ctx_.viewDocument(b);
        QCOMPARE(TDlgDokView::instance(), v);
        QCOMPARE(v->loadCount(), 2);
        QCOMPARE(v->windowTitle(), b);
        QCOMPARE(v->image().size(), QSize(20, 10));

        // Escape hides it too.
        v->activateWindow();
        QTest::keyClick(v, Qt::Key_Escape);
        QVERIFY(!v->isVisible());
        // Escape only hides the viewer; the instance survives for the next call.
        QCOMPARE(TDlgDokView::instance(), v);
    }

    void printing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("picture") << QStringLiteral("png");
        QTest::newRow("pdf") << QStringLiteral("pdf");
        QTest::newRow("text") << QStringLiteral("txt");
    }
    void printing()
    {
        QFETCH(QString, kind);
        QString file;
        if (kind == QStringLiteral("png"))
            file = writePng(QStringLiteral("druck.png"), QSize(60, 40));
        else if (kind == QStringLiteral("pdf"))
            file = writePdf(QStringLiteral("druck.pdf"), 2);
        else
            file = writeFile(QStringLiteral("druck.txt"), "Zeile 1\nZeile 2\n");
        TDlgDokView* v = TDlgDokView::showFile(ctx_, file);
        const QString out = dir_.filePath(QStringLiteral("ausgabe-%1.pdf").arg(kind));
        // Printing to a file suggests the document's name, not its whole path.
        msgs_->dialogHandlers.enqueue([file](QDialog& d) {
            auto* pd = qobject_cast<QPrintDialog*>(&d);
            // QVERIFY and QCOMPARE return from the enclosing function on failure, which requires a
            // void function. They therefore run inside an immediately invoked lambda rather than
            // directly in this int-returning handler.
            [&] {
                QVERIFY(pd);
                QCOMPARE(pd->printer()->docName(), QFileInfo(file).fileName());
            }();
            // Rejecting this first dialog prints nothing; it only checks the suggested document
            // name.
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(v->btnSeiteDrucken, Qt::LeftButton);
        QCOMPARE(msgs_->dialogsRun, 1);
        answerPrintDialog(out);
        QSignalSpy printed(v, &TDlgDokView::printed);
        QTest::mouseClick(v->btnSeiteDrucken, Qt::LeftButton);
        QCOMPARE(msgs_->dialogsRun, 2);
        // For pictures, PDFs and text, printing finishes within the click, so the signal is
        // already recorded without waiting.
        QCOMPARE(printed.count(), 1);
        QCOMPARE(printed.first().first().toBool(), true);
        QPdfDocument result;
        QCOMPARE(result.load(out), QPdfDocument::Error::None);
        // The two-page PDF prints as two pages; the picture and the short text each fit on one.
        QCOMPARE(result.pageCount(), kind == QStringLiteral("pdf") ? 2 : 1);
    }

    void printingWithoutDocumentDoesNothing()
    {
        // A viewer constructed directly has no document loaded.
        auto* v = new TDlgDokView;
        QTest::mouseClick(v->btnSeiteDrucken, Qt::LeftButton);
        TDlgDokView::showFile(ctx_, dir_.filePath(QStringLiteral("fehlt.png")));
        QTest::mouseClick(TDlgDokView::instance()->btnSeiteDrucken, Qt::LeftButton);
        // Neither the empty viewer nor one showing a missing file opens a print dialog.
        QCOMPARE(msgs_->dialogsRun, 0);
        delete v;
    }
};

QTEST_MAIN(TestDocumentViewer)
#include "tst_documentviewer.moc"

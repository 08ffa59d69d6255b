// SPDX-License-Identifier: GPL-3.0-or-later
// The report page on a temporary SQLite database and folder: refresh, page entry, the actions of
// the rows with scripted answers, the scroll position after an action, and the print preview loop.
#include "db/query.h"
#include "htmlview/reportviewer.h"
#include "printing/previewform.h"
#include "printing/printdialogs.h"
#include "report/reportpage.h"
#include "scan/linkscan.h"
#include "scriptedmessages.h"
#include "session/appcontext.h"
#include "testdb.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

namespace {
// Creates an empty file, or truncates one that exists, and QFile closes it when it goes out of
// scope. A failing QVERIFY returns only from this helper, so the test goes on after the failure is
// recorded.
void touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}
} // namespace

// Each test builds its own Fixture, so no database, answer queue or page carries over from one
// test to the next.
class TestReportPage : public QObject
{
    Q_OBJECT

    // One page on a fresh database: fixtures live as long as the test function.
    struct Fixture
    {
        TestDatabase tdb;
        // Tests queue answers, file names and dialog handlers here before the click that needs
        // them. The page's questions, messages and cursor changes are recorded here.
        ScriptedMessages messages;
        AppContext ctx;
        Query qry1{QStringLiteral("qry1")};
        Query qryExec{QStringLiteral("qryExec")};
        // Created last in the constructor, after ctx points to both queries and to the settings
        // file.
        std::unique_ptr<ReportPage> page;
        QString dir;

        Fixture()
        {
            // Ends in a separator because link() stores it as PFADNAME unchanged, and the tests
            // build file paths as dir plus file name.
            dir = tdb.dir() + u'/';
            ctx.qry1 = &qry1;
            ctx.qryExec = &qryExec;
            // Settings go to the temporary folder; printPreviewRetry reads this file back to check
            // the saved page orientation.
            ctx.settingsFileName = dir + QStringLiteral("TEST.CFG");
            page = std::make_unique<ReportPage>(ctx);
            // Shown at a fixed size, so anchors get on-screen rectangles for the clicks and the
            // scroll checks.
            page->resize(1100, 500);
            page->show();
        }
        // The page is destroyed before any member, while the queries, the context and the database
        // it uses still exist.
        ~Fixture() { page.reset(); }

        void link(const QString& artnr, int lfdnr, const QString& file)
        {
            // Values are put into the statement as literals without escaping, so callers pass no
            // apostrophes. .arg(file, dir) fills %3 and %4, so every link points into the fixture
            // folder.
            tdb.exec(
                QStringLiteral(
                    "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('%1', %2, '%3', '%4')")
                    .arg(artnr)
                    .arg(lfdnr)
                    .arg(file, dir));
        }
        int links(const QString& where)
        {
            // The condition is spliced in as it stands; "1=1" counts every row.
            return tdb.scalar(QStringLiteral("SELECT COUNT(*) FROM MARTBILD WHERE ") + where).toInt();
        }
        // Checks the HTML source text for the anchor string, not what is drawn on screen.
        bool listed(const QString& key) const { return page->HTMLViewer1->source().contains(key); }
        // Clicks an anchor of the page as the user does.
        bool click(const QString& target)
        {
            ReportViewer* v = page->HTMLViewer1;
            // A null rectangle means the anchor is not on the page. So QVERIFY(f.click(...)) also
            // checks that the row is listed.
            QRect r = v->anchorViewportRect(target);
            if (r.isNull())
                return false;
            if (!v->viewport()->rect().contains(r.center())) {
                // Scrolls so the anchor's centre lands mid-viewport. With a viewport 400 high and
                // the centre at y=1000, the position grows by 800, and the centre ends up at 200.
                v->setVerticalScrollPosition(v->verticalScrollPosition() + r.center().y() -
                                             v->viewport()->height() / 2);
                // Read again because the rectangle is relative to the viewport, which has just
                // scrolled.
                r = v->anchorViewportRect(target);
            }
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
            return true;
        }
    };

private slots:
    void refreshAndPageEntry();
    void deleteWithNoAndYes();
    void relink();
    void undecodableAnchors();
    void scrollPositionKept();
    void failedScanKeepsPage();
    void printPreviewRetry();
};

void TestReportPage::refreshAndPageEntry()
{
    Fixture f;
    touch(f.dir + QStringLiteral("da.pdf"));
    f.link(QStringLiteral("A1"), 1, QStringLiteral("da.pdf"));
    f.link(QStringLiteral("A1"), 2, QStringLiteral("weg.pdf"));
    ReportPage& page = *f.page;
    // Before any scan, the buffer holds only this one placeholder line.
    QCOMPARE(page.pageBuffer(), QStringList{QStringLiteral("Memo für die HTML-Erzeugung")});

    // Auto-Refresh off (the default): entering the page does not scan.
    page.loadSettings();
    QVERIFY(!page.chkArtUngueltVerknAutoRefesh->isChecked());
    QVERIFY(!page.chkAutoKorrLT->isChecked());
    page.pageEntered();
    QVERIFY(page.HTMLViewer1->source().isEmpty());

    QTest::mouseClick(page.btnUngueltigeVerknRefresh, Qt::LeftButton);
    QCOMPARE(page.HTMLViewer1->source(), page.pageBuffer().join(QStringLiteral("\r\n")));
    // Only A1/2 is listed; A1/1 names da.pdf, which was created above.
    QVERIFY(f.listed(QStringLiteral("#VerknLoe(A1/2)")));
    QVERIFY(!f.listed(QStringLiteral("#VerknLoe(A1/1)")));
    QCOMPARE(page.HTMLViewer1->verticalScrollPosition(), 0);
    // The scan leaves the cursor set back to normal.
    QCOMPARE(f.messages.cursors.last(), Messages::Cursor::Normal);

    // Auto-Refresh on: entering the page scans.
    f.link(QStringLiteral("B2"), 1, QStringLiteral("auch-weg.pdf"));
    // The checkbox takes its state from ctx.settings only when loadSettings runs.
    f.ctx.settings.chkArtUngueltVerknAutoRefesh = true;
    page.loadSettings();
    QVERIFY(page.chkArtUngueltVerknAutoRefesh->isChecked());
    page.pageEntered();
    QVERIFY(f.listed(QStringLiteral("#VerknLoe(B2/1)")));
    page.chkArtUngueltVerknAutoRefesh->setChecked(false);
    page.storeSettings();
    QVERIFY(!f.ctx.settings.chkArtUngueltVerknAutoRefesh);
}

void TestReportPage::deleteWithNoAndYes()
{
    Fixture f;
    f.link(QStringLiteral("A1"), 2, QStringLiteral("weg.pdf"));
    f.link(QStringLiteral("C3"), 1, QStringLiteral("auch-weg.pdf"));
    ReportPage& page = *f.page;
    page.chkArtUngueltVerknAutoRefesh->setChecked(true);
    page.btnUngueltigeVerknRefreshClick();
    QVERIFY(f.listed(QStringLiteral("#VerknLoe(C3/1)")));

    // No: nothing deleted; the report is scanned again all the same (C3 went meanwhile).
    QVERIFY(f.tdb.exec(QStringLiteral("DELETE FROM MARTBILD WHERE ARTNR='C3'")));
    // One queued answer is used for each question the page asks.
    f.messages.answers.enqueue(Messages::Answer::No);
    QVERIFY(f.click(QStringLiteral("#VerknLoe(A1/2)")));
    QCOMPARE(f.messages.lastText(),
             QStringLiteral("Wollen Sie diese Dokumenten-Verknüpfung jetzt wirklich löschen? "));
    QCOMPARE(f.links(QStringLiteral("ARTNR='A1'")), 1);
    // C3 is gone from the page although No was answered: with Auto-Refresh on, the scan runs again
    // after the action.
    QVERIFY(!f.listed(QStringLiteral("#VerknLoe(C3/1)")));
    QVERIFY(f.listed(QStringLiteral("#VerknLoe(A1/2)")));

    // Yes: the link row goes, the file is not touched, the report no longer lists it.
    f.messages.answers.enqueue(Messages::Answer::Yes);
    QVERIFY(f.click(QStringLiteral("#VerknLoe(A1/2)")));
    QCOMPARE(f.links(QStringLiteral("ARTNR='A1'")), 0);
    QVERIFY(!f.listed(QStringLiteral("#VerknLoe(A1/2)")));

    // Without Auto-Refresh the old page stays after an action.
    f.link(QStringLiteral("D4"), 1, QStringLiteral("x.pdf"));
    page.btnUngueltigeVerknRefreshClick();
    // Turned off after the refresh and before the click, so the page built while it was on stays
    // after the row is deleted.
    page.chkArtUngueltVerknAutoRefesh->setChecked(false);
    f.messages.answers.enqueue(Messages::Answer::Yes);
    QVERIFY(f.click(QStringLiteral("#VerknLoe(D4/1)")));
    QCOMPARE(f.links(QStringLiteral("ARTNR='D4'")), 0);
    QVERIFY(f.listed(QStringLiteral("#VerknLoe(D4/1)")));
}

void TestReportPage::relink()
{
    Fixture f;
    QDir().mkpath(f.dir + QStringLiteral("neu"));
    touch(f.dir + QStringLiteral("neu/da.dwg"));
    f.link(QStringLiteral("A1"), 3, QStringLiteral("weg.pdf"));
    f.link(QStringLiteral("B1"), 4, QStringLiteral("weg2.pdf"));
    ReportPage& page = *f.page;
    page.chkArtUngueltVerknAutoRefesh->setChecked(true);
    page.btnUngueltigeVerknRefreshClick();

    // Cancelled file dialog: nothing changes, the scan runs again.
    QVERIFY(f.tdb.exec(QStringLiteral("DELETE FROM MARTBILD WHERE ARTNR='B1'")));
    // No file name is queued, so the file dialog comes back cancelled.
    QVERIFY(f.click(QStringLiteral("#VerknNeu(A1/3)")));
    QCOMPARE(f.tdb.scalar(QStringLiteral("SELECT DATEINAME FROM MARTBILD WHERE ARTNR='A1'")).toString(),
             QStringLiteral("weg.pdf"));
    // B1 was deleted before the click; its absence shows that the scan ran again.
    QVERIFY(!f.listed(QStringLiteral("#VerknNeu(B1/4)")));

    // A file that does not exist: changed, and still listed.
    f.messages.fileNames.enqueue(f.dir + QStringLiteral("neu/gibtsnicht.dwg"));
    QVERIFY(f.click(QStringLiteral("#VerknNeu(A1/3)")));
    // The chosen name is written even though the file does not exist.
    QCOMPARE(f.tdb.scalar(QStringLiteral("SELECT DATEINAME FROM MARTBILD WHERE ARTNR='A1'")).toString(),
             QStringLiteral("gibtsnicht.dwg"));
    QVERIFY(f.listed(QStringLiteral("#VerknNeu(A1/3)")));

    // An existing file in another folder: both names change, the running number stays, the link
    // is gone from the report.
    f.messages.fileNames.enqueue(f.dir + QStringLiteral("neu/da.dwg"));
    QVERIFY(f.click(QStringLiteral("#VerknNeu(A1/3)")));
    // SQLite joins the folder and name with ||, so the compare checks both columns against the
    // full path.
    QCOMPARE(
        f.tdb
            .scalar(QStringLiteral("SELECT PFADNAME || DATEINAME FROM MARTBILD WHERE ARTNR='A1' AND LFDNR=3"))
            .toString(),
        f.dir + QStringLiteral("neu/da.dwg"));
    QVERIFY(!f.listed(QStringLiteral("#VerknNeu(A1/3)")));
    // The dialog's start folder is remembered as the chosen file's folder, with no trailing
    // separator.
    QCOMPARE(f.ctx.settings.OpenDialog1InitialDir, f.dir + QStringLiteral("neu"));
}

void TestReportPage::undecodableAnchors()
{
    Fixture f;
    // Article numbers that cannot be told apart from their running number.
    f.link(QStringLiteral("A/7"), 3, QStringLiteral("weg.pdf"));
    f.link(QStringLiteral("A"), 7, QStringLiteral("weg.pdf"));
    f.link(QStringLiteral("X(1)"), 1, QStringLiteral("weg.pdf"));
    ReportPage& page = *f.page;
    page.btnUngueltigeVerknRefreshClick();
    // Every question would be answered Yes, so the count of 3 below shows that neither click asked
    // a question or deleted a row.
    f.messages.defaultAnswer = Messages::Answer::Yes;
    QVERIFY(f.click(QStringLiteral("#VerknLoe(A/7/3)")));
    QVERIFY(f.click(QStringLiteral("#VerknLoe(X(1)/1)")));
    QVERIFY(f.messages.shown.isEmpty());
    QCOMPARE(f.links(QStringLiteral("1=1")), 3);

    bool handled = false;
    // Malformed anchors starting with "#" are reported as handled, but they open no dialog and
    // show no message.
    page.HTMLViewer1HotSpotClick(QStringLiteral("#VerknNeu(A7)"), &handled);
    QVERIFY(handled);
    page.HTMLViewer1HotSpotClick(QStringLiteral("#Anderes(A/7)"), &handled);
    QVERIFY(handled);
    QCOMPARE(f.messages.dialogsRun, 0);
    QVERIFY(f.messages.shown.isEmpty());
    // Without "#" the viewer handles the link itself.
    handled = false;
    page.HTMLViewer1HotSpotClick(QStringLiteral("https://example.org"), &handled);
    QVERIFY(!handled);
}

void TestReportPage::scrollPositionKept()
{
    Fixture f;
    for (int i = 0; i < 120; ++i)
        f.link(QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0')), 1, QStringLiteral("weg.pdf"));
    ReportPage& page = *f.page;
    page.chkArtUngueltVerknAutoRefesh->setChecked(true);
    page.btnUngueltigeVerknRefreshClick();
    ReportViewer* v = page.HTMLViewer1;
    // Scrolled so that the row of A060 is 100 pixels below the top.
    const int position = v->anchorViewportRect(QStringLiteral("#VerknLoe(A060/1)")).top() - 100;
    // The bounds keep the position clear of the top and of the scroll bar's maximum, so a position
    // kept after the action can be told apart from a reset or a clamped value.
    QVERIFY(position > 500 && position < v->verticalScrollBar()->maximum());
    v->setVerticalScrollPosition(position);
    f.messages.answers.enqueue(Messages::Answer::Yes);
    const QRect r = v->anchorViewportRect(QStringLiteral("#VerknLoe(A060/1)"));
    QVERIFY(v->viewport()->rect().contains(r.center()));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(f.links(QStringLiteral("ARTNR='A060'")), 0);
    QVERIFY(!f.listed(QStringLiteral("#VerknLoe(A060/1)")));
    // After the delete and the automatic new scan, the view returns to where it was.
    QCOMPARE(v->verticalScrollPosition(), position);
    // The button scans from the top.
    page.btnUngueltigeVerknRefreshClick();
    QCOMPARE(v->verticalScrollPosition(), 0);
}

void TestReportPage::failedScanKeepsPage()
{
    Fixture f;
    f.link(QStringLiteral("A1"), 1, QStringLiteral("weg.pdf"));
    ReportPage& page = *f.page;
    page.btnUngueltigeVerknRefreshClick();
    const QString before = page.HTMLViewer1->source();
    // Dropping MART makes the next scan fail.
    QVERIFY(f.tdb.exec(QStringLiteral("DROP TABLE MART")));
    page.btnUngueltigeVerknRefreshClick();
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.messages.shown[0].kind, Messages::Kind::Warning);
    // The failed scan leaves the earlier page in place, shows one warning, closes qry1 and sets
    // the cursor back to normal.
    QCOMPARE(page.HTMLViewer1->source(), before);
    QVERIFY(!f.qry1.isOpen());
    QCOMPARE(f.messages.cursors.last(), Messages::Cursor::Normal);
}

void TestReportPage::printPreviewRetry()
{
    // The page counts below depend on text measures: the tests run on one fixed font, whatever
    // fonts the machine has.
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Arial"))).family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Tahoma"))).family(), QStringLiteral("DejaVu Sans"));
    Fixture f;
    for (int i = 0; i < 80; ++i)
        f.link(QStringLiteral("A%1").arg(i), 1, QStringLiteral("weg.pdf"));
    ReportPage& page = *f.page;
    page.btnUngueltigeVerknRefreshClick();
    page.printer().setOutputFormat(QPrinter::PdfFormat);
    page.printer().setPageSize(QPageSize(QPageSize::A4));

    int portraitPages = 0;
    // First preview: page setup to landscape, confirmed: the preview closes with "retry".
    f.messages.dialogHandlers.enqueue([&](QDialog& d) {
        auto& preview = static_cast<TPreviewForm&>(d);
        preview.show();
        portraitPages = preview.pageCount();
        // Wrapped in a void lambda because QVERIFY returns from the enclosing function, and this
        // handler must return an int.
        [&] { QVERIFY(preview.recorder().paperSize.height() > preview.recorder().paperSize.width()); }();
        // Prepended, so the page-setup dialog opened by the click below is handled before the
        // second preview's handler.
        f.messages.dialogHandlers.prepend([](QDialog& s) {
            auto& setup = static_cast<TDlgSeiteEinrichten&>(s);
            // Orientation 1 is landscape, as the test expects; it is checked again in the saved
            // settings below.
            setup.setOrientation(1);
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(preview.btnSeiteEinrichten, Qt::LeftButton);
        // Returns the result the preview closed with after the setup, which makes the page open a
        // new preview.
        return preview.result();
    });
    // Second preview: laid out anew for landscape; closed normally.
    int landscapePages = 0;
    f.messages.dialogHandlers.enqueue([&](QDialog& d) {
        auto& preview = static_cast<TPreviewForm&>(d);
        [&] { QVERIFY(preview.recorder().paperSize.width() > preview.recorder().paperSize.height()); }();
        landscapePages = preview.pageCount();
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(page.btnUngueltigeVerknDruck, Qt::LeftButton);
    // Three dialogs: the first preview, the page setup and the second preview.
    QCOMPARE(f.messages.dialogsRun, 3); // preview, page setup, preview
    QVERIFY(portraitPages >= 2);
    // An A4 landscape page is shorter, so the 80 rows need more pages than in portrait.
    QVERIFY(landscapePages > portraitPages);
    PreviewSettings saved;
    saved.load(f.ctx.settingsFileName);
    // The orientation chosen in the setup is saved to ctx.settingsFileName.
    QCOMPARE(saved.SeiteOrientation, 1);
}

// QTEST_MAIN creates a full application object, which the shown widgets and the print preview
// need.
QTEST_MAIN(TestReportPage)
#include "tst_reportpage.moc"

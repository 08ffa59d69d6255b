// SPDX-License-Identifier: GPL-3.0-or-later
// Files dropped from the desktop's file manager onto the article link grid and the contact
// document grid.
#include "app/desktopdrop.h"
#include "articles/articlepage.h"
#include "contacts/contactpage.h"
#include "db/query.h"
#include "links/articlelinkdrop.h"
#include "scriptedmessages.h"
#include "session/appcontext.h"
#include "testdb.h"
#include "testfiles.h"
#include "widgets/gridlayout.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardPaths>
#include <QTableView>
#include <QUrl>
#include <QtTest>
#include <memory>

namespace {

// Drags the data over the grid and drops it there, as the desktop does; returns whether the grid
// took the drag.
bool dropOnto(QAbstractItemView* grid, const QMimeData& data)
{
    // The events go to the viewport, where a real drag arrives; the point (10,10) lies inside it,
    // whether over a row or over empty space.
    QWidget* target = grid->viewport();
    const QPoint at(10, 10);
    // Copy, move and link are all offered so the grid's handler may take any of them; the drop is
    // only sent when this enter event was accepted, as under a real drag.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A refused enter ends here without a drop, which is how a test sees a grid that takes
    // nothing.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    // Whatever handler takes the drop marks it accepted, and that flag is the result.
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// One file URL per path, in the order given, as a file manager sends them; the caller owns the
// returned object, and the tests hold it in a unique_ptr.
QMimeData* uriList(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

} // namespace

class TestDesktopDrop : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db_;
    // The pages reach these through the context; they are built anew for each test in init and
    // destroyed in reverse order in cleanup.
    std::unique_ptr<Query> qry1_, qryExec_, qryHelp_, qry2_;
    AppContext ctx_;
    QString dir_; // with trailing separator

    // Each result row becomes "first|second", so a single count is padded with a constant second
    // column ("SELECT COUNT(*), 0" gives "5|0"); a failed statement gives the single entry
    // "error", and the comparison then fails.
    QStringList rows(const QString& sql)
    {
        QStringList r;
        QSqlQuery q(QSqlDatabase::database());
        if (!q.exec(sql))
            return {QStringLiteral("error")};
        while (q.next())
            r << q.value(0).toString() + u'|' + q.value(1).toString();
        return r;
    }

private slots:
    // Test mode keeps QStandardPaths out of the user's own folders for the whole run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        db_ = std::make_unique<TestDatabase>();
        QVERIFY(db_->isOpen());
        // Grid layouts are written beside each test's own database, so one test's column layout
        // never reaches the next.
        GridLayoutStore::setLayoutFilePath(db_->dir() + QStringLiteral("/layout.ini"));
        qry1_ = std::make_unique<Query>(QStringLiteral("qry1"));
        qryExec_ = std::make_unique<Query>(QStringLiteral("qryExec"));
        qryHelp_ = std::make_unique<Query>(QStringLiteral("qryHelp"));
        qry2_ = std::make_unique<Query>(QStringLiteral("qry2"));
        // Reset first, so nothing set by the previous test survives the new wiring.
        ctx_ = AppContext();
        ctx_.qry1 = qry1_.get();
        ctx_.qryExec = qryExec_.get();
        ctx_.qryHelp = qryHelp_.get();
        ctx_.qry2 = qry2_.get();
        // This short name is stored as ERFUSER of new contact documents, as contactDocumentGrid
        // checks.
        ctx_.shortName = QStringLiteral("ANNA");
        dir_ = db_->dir() + QStringLiteral("/ablage/");
        // Four files and one folder in the storage folder; the folder is there to be refused when
        // dropped.
        for (const char* name : {"a.pdf", "b.dwg", "c.txt", "schon.pdf"})
            QVERIFY(WriteTestFile(dir_ + QLatin1String(name)));
        QVERIFY(QDir().mkpath(dir_ + QStringLiteral("Ordner")));
    }

    // The context is cleared before the queries it points to are destroyed, and the queries go
    // before their database.
    void cleanup()
    {
        ctx_ = AppContext();
        qry2_.reset();
        qryHelp_.reset();
        qryExec_.reset();
        qry1_.reset();
        db_.reset();
    }

    // Several files give one link each, in the order dropped; a folder is refused with a message; a
    // file linked already asks first (No: not again); the file manager's own drag is left to its
    // handler.
    void articleLinkGrid()
    {
        // A1 already has link 4 to schon.pdf in the storage folder, so new links continue at 5 and
        // schon.pdf counts as linked already.
        QVERIFY(db_->exec(QStringList{
            QStringLiteral("INSERT INTO MART (ARTNR, BEZEICHNUNG) VALUES ('A1', 'Welle')"),
            QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME, TEXT) VALUES "
                           "('A1', 4, 'schon.pdf', '") +
                dir_ + QStringLiteral("', '')")}));
        // Records every message shown and answers each question from its queue, in the order
        // enqueued.
        ScriptedMessages m;
        ArticlePage page(ctx_);
        page.resize(1800, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        int ownDrops = 0;
        // Stands in for the file manager's own drag handler: it counts its calls and returns an
        // empty string.
        ArticleLinkDropFilter::install(
            page.linkGrid(), ctx_,
            [&] {
                ++ownDrops;
                return QString();
            },
            [] {});
        InstallArticleDesktopDrop(page, ctx_);

        // No article listed yet: the drop is not taken.
        std::unique_ptr<QMimeData> files(
            uriList({dir_ + "c.txt", dir_ + "Ordner", dir_ + "a.pdf", dir_ + "schon.pdf", dir_ + "b.dwg"}));
        // With no article current, nothing is linked: only the row inserted above remains.
        QVERIFY(!dropOnto(page.linkGrid(), *files));
        QCOMPARE(rows("SELECT LFDNR, DATEINAME FROM MARTBILD ORDER BY LFDNR").size(), 1);

        // Refreshing lists the articles, and A1 becomes the current one.
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("btnArtikelRefresh")), Qt::LeftButton);
        QCOMPARE(page.currentArtNr(), QStringLiteral("A1"));
        m.answers.enqueue(Messages::Answer::No); // "schon.pdf" once more? No.
        QVERIFY(dropOnto(page.linkGrid(), *files));
        // Traced: c.txt gets 5, the folder is refused with a warning, a.pdf gets 6, schon.pdf is
        // asked about and refused, b.dwg gets 7.
        QCOMPARE(rows("SELECT LFDNR, DATEINAME FROM MARTBILD ORDER BY LFDNR"),
                 (QStringList{"4|schon.pdf", "5|c.txt", "6|a.pdf", "7|b.dwg"}));
        QCOMPARE(rows("SELECT DISTINCT PFADNAME, ARTNR FROM MARTBILD"), QStringList{dir_ + "|A1"});
        QCOMPARE(m.shown.size(), 2);
        QCOMPARE(m.shown.at(0).kind, Messages::Kind::Warning);
        // The warning quotes the full path and breaks its line with CR LF.
        QCOMPARE(m.shown.at(0).text, QStringLiteral("\"") + dir_ +
                                         QStringLiteral("Ordner\" ist ein Ordner.\r\n"
                                                        "Verknüpft werden können nur Dateien."));
        QCOMPARE(m.shown.at(1).buttons, Messages::Buttons::YesNo);
        QVERIFY(m.shown.at(1).text.contains(QStringLiteral("ist mit diesem Artikel schon verknüpft")));
        // The grid shows the new links.
        QCOMPARE(page.linkGrid()->model()->rowCount(), 4);

        // Yes links the file again; the same file twice in one drop asks the second time.
        m.clear();
        // The first a.pdf is already linked, so Yes links it as 8; the second a.pdf is then asked
        // about again, and No skips it.
        m.answers.enqueue(Messages::Answer::Yes);
        m.answers.enqueue(Messages::Answer::No);
        std::unique_ptr<QMimeData> again(uriList({dir_ + "a.pdf", dir_ + "a.pdf"}));
        QVERIFY(dropOnto(page.linkGrid(), *again));
        QCOMPARE(m.shown.size(), 2);
        QCOMPARE(rows("SELECT LFDNR, DATEINAME FROM MARTBILD WHERE DATEINAME='a.pdf' ORDER BY LFDNR"),
                 (QStringList{"6|a.pdf", "8|a.pdf"}));

        // The file manager's own drag goes to its own handler, not to this one.
        std::unique_ptr<QMimeData> own(MakeFileDragData(dir_ + "c.txt"));
        // The return value is not checked; only which handler ran matters.
        dropOnto(page.linkGrid(), *own);
        QCOMPARE(ownDrops, 1);
        // Four links from the first drop and one from the second; the own drag added none.
        QCOMPARE(rows("SELECT COUNT(*), 0 FROM MARTBILD"), QStringList{"5|0"});
    }

    void contactDocumentGrid()
    {
        // One active contact, number 7, with no documents yet.
        QVERIFY(
            db_->exec(QStringLiteral("INSERT INTO ADR (ADRNR, KURZNAME, ORT, KUNDENNR, LIEFERNR, INAKTIV) "
                                     "VALUES (7, 'MUELLER', 'Berlin', 100, 0, 0)")));
        ScriptedMessages m;
        ContactPage page(ctx_);
        page.resize(1400, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        InstallContactDesktopDrop(page, ctx_);
        QTest::mouseClick(page.btnKontakteRefresh, Qt::LeftButton);
        QCOMPARE(page.currentAdrnr(), qint64(7));

        std::unique_ptr<QMimeData> files(uriList({dir_ + "b.dwg", dir_ + "Ordner", dir_ + "a.pdf"}));
        // The folder between the two files is refused; the two documents keep the drop order by
        // ID.
        QVERIFY(dropOnto(page.grdDok, *files));
        QCOMPARE(rows("SELECT D_DATEINAME, D_PFAD FROM DOKUMENT ORDER BY ID"),
                 (QStringList{"b.dwg|" + dir_, "a.pdf|" + dir_}));
        QCOMPARE(rows("SELECT DISTINCT D_BEZUG_ADRNR, ERFUSER FROM DOKUMENT"), QStringList{"7|ANNA"});
        // Only the folder warning: neither file was linked to the contact before, so nothing is
        // asked.
        QCOMPARE(m.texts().size(), 1);
        QVERIFY(m.lastText().contains(QStringLiteral("ist ein Ordner")));
        QCOMPARE(page.qryDokument->model()->rowCount(), 2);

        // A file linked to this contact already: asked, and No links nothing.
        m.clear();
        m.answers.enqueue(Messages::Answer::No);
        std::unique_ptr<QMimeData> again(uriList({dir_ + "a.pdf"}));
        // The drop still counts as taken even though No links nothing.
        QVERIFY(dropOnto(page.grdDok, *again));
        QVERIFY(m.lastText().contains(QStringLiteral("ist mit diesem Kontakt schon verknüpft")));
        QCOMPARE(rows("SELECT COUNT(*), 0 FROM DOKUMENT"), QStringList{"2|0"});
    }
};

QTEST_MAIN(TestDesktopDrop)
#include "tst_desktopdrop.moc"

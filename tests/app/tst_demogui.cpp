// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on the demo database, as a user meets it: the demo is generated into a temporary
// folder and the program logs in as DEMO. What is checked is what reaches the screen (the window's
// painted pixels), not only what a paint would give.
#include "app/application.h"
#include "app/frmmain.h"
#include "articles/articlepage.h"
#include "contacts/contactpage.h"
#include "printing/previewform.h"
#include "report/reportpage.h"
#include "scriptedmessages.h"
#include "widgets/dlginputpara.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {
// The pixels of a part of a window as the window system shows them (the window's backing store):
// what has been painted, not what a new paint would give.
QImage shownPixels(QWidget* part)
{
    QWidget* top = part->window();
    const QPoint at = part->mapTo(top, QPoint(0, 0));
    return top->screen()->grabWindow(top->winId(), at.x(), at.y(), part->width(), part->height()).toImage();
}

// Pixels painted in the marking's red (text, or the background of a selected row).
int redPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            n += c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    return n;
}
} // namespace

class TestDemoGui : public QObject
{
    Q_OBJECT

    QTemporaryDir base_;
    QString demo_;
    QString startFolder_;
    std::unique_ptr<ScriptedMessages> sm_;
    std::unique_ptr<TFrmMain> w_;

    // One value of the demo database, read beside the program's own connection.
    QString demoValue(const QString& sql)
    {
        QString value;
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demoLookup"));
            db.setDatabaseName(demo_ + QStringLiteral("/kvdemo.db"));
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(sql) && q.next())
                    value = q.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("demoLookup"));
        return value;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(base_.isValid());
        demo_ = base_.filePath(QStringLiteral("demo"));
        const QString source = qEnvironmentVariable("KV_SOURCE_DIR") + QStringLiteral("/demo");
        QVERIFY(QDir().mkpath(demo_ + QStringLiteral("/data")));
        for (const QString& f : QDir(source + QStringLiteral("/data")).entryList(QDir::Files))
            QVERIFY(QFile::copy(source + QStringLiteral("/data/") + f, demo_ + QStringLiteral("/data/") + f));
        QVERIFY(QFile::copy(source + QStringLiteral("/KORVAN.INI"), demo_ + QStringLiteral("/KORVAN.INI")));
        QProcess gen;
        gen.start(qEnvironmentVariable("KV_BINARY_DIR") + QStringLiteral("/bench/gen_demo"), {demo_});
        QVERIFY(gen.waitForFinished(300000));
        QVERIFY2(gen.exitCode() == 0, gen.readAllStandardError().constData());
        // The demo's folders are relative to the folder above it.
        startFolder_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(base_.path()));

        sm_ = std::make_unique<ScriptedMessages>();
        w_ = std::make_unique<TFrmMain>(QStringList{QStringLiteral("/K:demo/KORVAN"),
                                                    QStringLiteral("/U:DEMO"), QStringLiteral("/P:demo")});
        w_->FormShow();
        QVERIFY2(!w_->programEnded(), qPrintable(sm_->texts().join(u'|')));
        w_->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    }

    void cleanupTestCase()
    {
        if (w_)
            w_->close();
        w_.reset();
        sm_.reset();
        QDir::setCurrent(startFolder_);
    }

    // Runs a statement on the demo database beside the program (another workplace).
    bool demoExec(const QString& sql)
    {
        bool ok = false;
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demoWrite"));
            db.setDatabaseName(demo_ + QStringLiteral("/kvdemo.db"));
            ok = db.open() && QSqlQuery(db).exec(sql);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("demoWrite"));
        return ok;
    }

    // The article of the demo with a renamed drawing, in front on the article page.
    QString showArticle()
    {
        const QString artnr =
            demoValue(QStringLiteral("SELECT ARTNR FROM MARTBILD WHERE DATEINAME = 'P-4711.pdf'"));
        QTest::mouseClick(w_->btnMenuZuArtikel, Qt::LeftButton);
        auto* search = w_->articlePage->findChild<QLineEdit*>(QStringLiteral("EditSearch"));
        if (search->text() != artnr) {
            search->clear();
            QTest::keyClicks(search, artnr);
        }
        return artnr;
    }

    // The commands of the page in front as the menu shows them: "caption=key" (no separators).
    QStringList editMenu() const
    {
        QStringList items;
        for (const QAction* a : w_->menEdit->actions())
            if (!a->isSeparator())
                items << a->text().remove(u'&') + u'=' + a->shortcut().toString(QKeySequence::NativeText);
        return items;
    }

    // Ticking "Ungültige Verknüpfungen prüfen/markieren" marks the links of the article in front at
    // once, and clearing it takes the marking away at once: no other article has to be chosen.
    void articleMarkingActsAtOnce()
    {
        // A drawing of the demo whose file was renamed outside the program.
        const QString artnr =
            demoValue(QStringLiteral("SELECT ARTNR FROM MARTBILD WHERE DATEINAME = 'P-4711.pdf'"));
        QVERIFY(!artnr.isEmpty());
        QTest::mouseClick(w_->btnMenuZuArtikel, Qt::LeftButton);
        ArticlePage* page = w_->articlePage;
        QVERIFY(page->isVisible());
        auto* box = page->findChild<QCheckBox*>(QStringLiteral("chkArtUngueltVerknMark"));
        auto* search = page->findChild<QLineEdit*>(QStringLiteral("EditSearch"));
        QVERIFY(box && search);
        const QPoint onBox(8, box->height() / 2);
        if (box->isChecked())
            QTest::mouseClick(box, Qt::LeftButton, {}, onBox);
        search->clear();
        QTest::keyClicks(search, artnr);
        QTRY_COMPARE(page->currentArtNr(), artnr);
        QTableView* grid = page->linkGrid();
        QVERIFY(grid->model() && grid->model()->rowCount() > 0);
        QTRY_COMPARE(redPixels(shownPixels(grid->viewport())), 0);

        QTest::mouseClick(box, Qt::LeftButton, {}, onBox);
        QVERIFY(box->isChecked());
        QCOMPARE(page->currentArtNr(), artnr);
        QTRY_VERIFY(redPixels(shownPixels(grid->viewport())) > 0);

        QTest::mouseClick(box, Qt::LeftButton, {}, onBox);
        QVERIFY(!box->isChecked());
        QTRY_COMPARE(redPixels(shownPixels(grid->viewport())), 0);
    }

    // The same on the contact page, for a contact with a document whose file is gone.
    void contactMarkingActsAtOnce()
    {
        const qint64 adrnr =
            demoValue(QStringLiteral("SELECT D_BEZUG_ADRNR FROM DOKUMENT WHERE D_BEMERKUNG = 'Datei fehlt' "
                                     "ORDER BY ID"))
                .toLongLong();
        QVERIFY(adrnr > 0);
        QTest::mouseClick(w_->btnMenuZuKontakte, Qt::LeftButton);
        ContactPage* page = w_->contactPage;
        QVERIFY(page->isVisible());
        QCheckBox* box = page->chkKontakteUngueltVerknMark;
        if (box->isChecked())
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        page->RefreshContactList(adrnr);
        QTableView* grid = page->grdDok;
        QVERIFY(grid->model() && grid->model()->rowCount() > 0);
        QTRY_COMPARE(redPixels(shownPixels(grid->viewport())), 0);

        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(box->isChecked());
        QTRY_VERIFY(redPixels(shownPixels(grid->viewport())) > 0);

        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QTRY_COMPARE(redPixels(shownPixels(grid->viewport())), 0);
    }

    // The "Bearbeiten" menu holds the commands of the page in front with their keys, as a German
    // user reads them; on the menu page it is disabled.
    void pageCommandsInTheMenu()
    {
        QTest::mouseClick(w_->btnMenuZuArtikel, Qt::LeftButton);
        QCOMPARE(editMenu(), (QStringList{"Suchen=Strg+F", "Aktualisieren=F5", "Öffnen=", "Anzeigen=",
                                          "Neue Verknüpfung...=", "Verknüpfung ändern...=",
                                          "Datei umbenennen...=F2", "Verknüpfung löschen=Entf"}));
        QVERIFY(w_->menEdit->menuAction()->isEnabled());
        QTest::mouseClick(w_->btnMenuZuKontakte, Qt::LeftButton);
        QCOMPARE(editMenu(),
                 (QStringList{"Suchen=Strg+F", "Aktualisieren=F5", "Öffnen=", "Anzeigen=",
                              "Neue Verknüpfung...=", "Datei umbenennen...=F2", "Verknüpfung löschen=Entf"}));
        w_->menUngltigeVerknpfungen->trigger();
        QCOMPARE(editMenu(), (QStringList{"Aktualisieren=F5", "Drucken...=Strg+P"}));
        w_->btnArtikellZurueckClick();
        QVERIFY(editMenu().isEmpty());
        QVERIFY(!w_->menEdit->menuAction()->isEnabled());
    }

    // Strg+F puts the cursor into the search field of the page, from its grids.
    void ctrlFToTheSearchField()
    {
        showArticle();
        QTableView* links = w_->articlePage->linkGrid();
        links->setFocus();
        QTRY_VERIFY(links->hasFocus());
        QTest::keyClick(links, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(),
                 w_->articlePage->findChild<QLineEdit*>(QStringLiteral("EditSearch")));

        QTest::mouseClick(w_->btnMenuZuKontakte, Qt::LeftButton);
        w_->contactPage->grdDok->setFocus();
        QTRY_VERIFY(w_->contactPage->grdDok->hasFocus());
        QTest::keyClick(w_->contactPage->grdDok, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), w_->contactPage->editSearchKontakte);
    }

    // F5 reads the lists again: a link written at another workplace appears.
    void f5Refreshes()
    {
        const QString artnr = showArticle();
        QTableView* links = w_->articlePage->linkGrid();
        QTRY_COMPARE(w_->articlePage->currentArtNr(), artnr);
        const int before = links->model()->rowCount();
        QVERIFY(demoExec(
            QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME, TEXT, BILDKENNZ) "
                           "VALUES ('%1', 99, 'nachgetragen.pdf', '/anderswo/', '', 0)")
                .arg(artnr)));
        QCOMPARE(links->model()->rowCount(), before);
        links->setFocus();
        QTest::keyClick(links, Qt::Key_F5);
        QTRY_COMPARE(w_->articlePage->currentArtNr(), artnr);
        QCOMPARE(links->model()->rowCount(), before + 1);
    }

    // F2 asks for the new name of the current link's file; nothing changes when the user cancels.
    void f2Renames()
    {
        showArticle();
        QTableView* links = w_->articlePage->linkGrid();
        QVERIFY(links->model()->rowCount() > 0);
        links->setFocus();
        links->setCurrentIndex(links->model()->index(0, 0));
        QString asked;
        sm_->dialogHandlers.enqueue([&](QDialog& d) {
            asked = qobject_cast<TDlgInputPara*>(&d) ? QStringLiteral("Eingabe") : QString();
            return int(QDialog::Rejected);
        });
        const int before = sm_->dialogsRun;
        QTest::keyClick(links, Qt::Key_F2);
        QCOMPARE(sm_->dialogsRun, before + 1);
        QCOMPARE(asked, QStringLiteral("Eingabe"));
    }

    // Entf in the link grid deletes the current link after the question (No keeps it); in the
    // search field it deletes a letter and asks nothing.
    void deleteKeyDeletesALink()
    {
        const QString artnr = showArticle();
        auto* search = w_->articlePage->findChild<QLineEdit*>(QStringLiteral("EditSearch"));
        search->setFocus();
        search->setCursorPosition(0);
        const int questions = sm_->shown.size();
        QTest::keyClick(search, Qt::Key_Delete);
        QCOMPARE(search->text(), artnr.mid(1));
        QCOMPARE(sm_->shown.size(), questions);
        QTest::keyClicks(search, artnr.left(1));
        search->setCursorPosition(0);
        QTest::keyClick(search, Qt::Key_Delete);
        search->clear();
        QTest::keyClicks(search, artnr);
        QTRY_COMPARE(w_->articlePage->currentArtNr(), artnr);

        QTableView* links = w_->articlePage->linkGrid();
        const int before = links->model()->rowCount();
        QVERIFY(before > 0);
        links->setFocus();
        links->setCurrentIndex(links->model()->index(0, 0));
        sm_->answers.enqueue(Messages::Answer::No);
        QTest::keyClick(links, Qt::Key_Delete);
        QCOMPARE(sm_->shown.size(), questions + 1);
        QCOMPARE(sm_->shown.last().buttons, Messages::Buttons::YesNo);
        QCOMPARE(links->model()->rowCount(), before);
        sm_->answers.enqueue(Messages::Answer::Yes);
        QTest::keyClick(links, Qt::Key_Delete);
        QCOMPARE(links->model()->rowCount(), before - 1);
    }

    // Strg+P on the report page opens the print preview.
    void ctrlPPrintsTheReport()
    {
        w_->menUngltigeVerknpfungen->trigger();
        QVERIFY(w_->reportPage->isVisible());
        bool preview = false;
        sm_->dialogHandlers.enqueue([&](QDialog& d) {
            preview = qobject_cast<TPreviewForm*>(&d) != nullptr;
            return int(QDialog::Rejected);
        });
        w_->reportPage->btnUngueltigeVerknRefresh->setFocus();
        QTest::keyClick(w_->reportPage->btnUngueltigeVerknRefresh, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(preview);
    }

    // The link grids' context menus hold their commands, with the keys.
    void contextMenusOfTheLinkGrids()
    {
        showArticle();
        auto menuOf = [](QTableView* grid) {
            QStringList items;
            QTimer::singleShot(0, grid, [&items] {
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    for (const QAction* a : menu->actions())
                        if (!a->isSeparator())
                            items << a->text().remove(u'&') + u'=' +
                                         a->shortcut().toString(QKeySequence::NativeText);
                    menu->close();
                }
            });
            const QPoint at(10, 10);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
            QApplication::sendEvent(grid->viewport(), &event);
            return items;
        };
        QCOMPARE(menuOf(w_->articlePage->linkGrid()),
                 (QStringList{"Öffnen=", "Anzeigen=", "Neue Verknüpfung...=", "Verknüpfung ändern...=",
                              "Datei umbenennen...=F2", "Verknüpfung löschen=Entf"}));
        QTest::mouseClick(w_->btnMenuZuKontakte, Qt::LeftButton);
        QCOMPARE(menuOf(w_->contactPage->grdDok),
                 (QStringList{"Öffnen=", "Anzeigen=", "Neue Verknüpfung...=", "Datei umbenennen...=F2",
                              "Verknüpfung löschen=Entf"}));
    }
};

int main(int argc, char** argv)
{
    // The window placement and the remembered INI file of this test alone.
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(config.filePath(QStringLiteral("data"))));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    KvApplication app(argc, argv);
    InstallGermanQtTexts(app);
    TestDemoGui test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_demogui.moc"

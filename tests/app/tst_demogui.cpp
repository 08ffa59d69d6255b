// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on the demo database, as a user meets it: the demo is generated into a temporary
// folder and the program logs in as DEMO. What is checked is what reaches the screen (the window's
// painted pixels), not only what a paint would give.
#include "app/application.h"
#include "app/frmmain.h"
#include "articles/articlepage.h"
#include "contacts/contactpage.h"
#include "scriptedmessages.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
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
    TestDemoGui test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_demogui.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Windows fit the screen: the fitting of a frame into an area as a table, then real windows,
// dialogs and a stored placement on a small virtual screen (1600 x 1000 at scale 1.5 gives
// 1066 x 666) beside a second screen of 1280 x 800.
#include "widgets/placement.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

namespace {
const QRect kSmall(0, 0, 1066, 666);
const QRect kSecond(1066, 0, 1280, 800);

// The frame of a shown window as the window system has it.
QRect frameOf(const QWidget& w)
{
    const QMargins m = w.windowHandle() ? w.windowHandle()->frameMargins() : QMargins();
    return w.geometry().marginsAdded(m);
}

// Whether the frame lies in the available area of the screen under its centre.
bool fitsItsScreen(const QRect& frame)
{
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    return screen && screen->availableGeometry().contains(frame);
}

QString text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
} // namespace

class TestPlacement : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        QCOMPARE(screens.at(0)->availableGeometry(), kSmall);
        QCOMPARE(screens.at(1)->availableGeometry(), kSecond);
        InstallWindowFitting();
        InstallWindowFitting(); // twice changes nothing
        int fittings = 0;
        for (QObject* child : qApp->children())
            fittings += child->objectName() == QLatin1String("kvWindowFitting");
        QCOMPARE(fittings, 1);
    }

    void fitFrameIntoArea_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("fitted");
        const QRect area(0, 0, 1600, 1000);
        const QRect panel(0, 32, 1600, 968); // a panel at the top
        QTest::newRow("inside") << QRect(100, 100, 800, 600) << area << QSize() << QRect(100, 100, 800, 600);
        QTest::newRow("exactly the area") << area << area << QSize() << area;
        QTest::newRow("larger, out at left and top (scale 1.5)")
            << QRect(-118, -31, 1840, 1140) << area << QSize() << area;
        QTest::newRow("out at the left and top")
            << QRect(-50, -20, 400, 300) << area << QSize() << QRect(0, 0, 400, 300);
        QTest::newRow("out at the right and bottom")
            << QRect(1500, 900, 400, 300) << area << QSize() << QRect(1200, 700, 400, 300);
        QTest::newRow("only wider") << QRect(10, 10, 2000, 300) << area << QSize() << QRect(0, 10, 1600, 300);
        QTest::newRow("only taller, below the panel")
            << QRect(10, 0, 300, 2000) << panel << QSize() << QRect(10, 32, 300, 968);
        QTest::newRow("title under the panel")
            << QRect(200, 5, 400, 300) << panel << QSize() << QRect(200, 32, 400, 300);
        QTest::newRow("on a screen that is gone")
            << QRect(3000, 1200, 500, 400) << area << QSize() << QRect(1100, 600, 500, 400);
        QTest::newRow("second screen to the right") << QRect(1500, 100, 500, 400) << QRect(1600, 0, 1280, 800)
                                                    << QSize() << QRect(1600, 100, 500, 400);
        QTest::newRow("screen to the left (negative)")
            << QRect(-100, 50, 500, 400) << QRect(-1280, 0, 1280, 800) << QSize()
            << QRect(-500, 50, 500, 400);
        QTest::newRow("minimum larger than the area: top-left stays in reach")
            << QRect(-300, -300, 2000, 1200) << area << QSize(1800, 1100) << QRect(0, 0, 1800, 1100);
        QTest::newRow("minimum smaller than the area")
            << QRect(-300, -300, 2000, 1200) << area << QSize(400, 300) << area;
        QTest::newRow("no area: unchanged")
            << QRect(-118, -31, 1840, 1140) << QRect() << QSize() << QRect(-118, -31, 1840, 1140);
    }

    void fitFrameIntoArea()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, area);
        QFETCH(QSize, minimum);
        QFETCH(QRect, fitted);
        QCOMPARE(FitFrameIntoArea(frame, area, minimum), fitted);
        // Fitting what fits changes nothing.
        QCOMPARE(FitFrameIntoArea(fitted, area, minimum), fitted);
    }

    // Windows and dialogs as the program shows them: whatever their size and place, the frame lies
    // in the available area of their screen; what fitted keeps its size.
    void shownWindowsFit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<bool>("keepsSize");
        QTest::newRow("main window size, centred on the small screen")
            << "window" << QRect(kSmall.center() - QPoint(613, 380), QSize(1227, 760)) << QSize() << kSmall
            << false;
        QTest::newRow("window out at the left and top")
            << "window" << QRect(-118, -31, 400, 300) << QSize() << kSmall << true;
        QTest::newRow("window fits: unchanged")
            << "window" << QRect(100, 100, 400, 300) << QSize() << kSmall << true;
        QTest::newRow("dialog larger than the screen")
            << "dialog" << QRect(0, 0, 1400, 900) << QSize() << kSmall << false;
        QTest::newRow("tool window out at the bottom")
            << "tool" << QRect(200, 600, 300, 200) << QSize() << kSmall << true;
        QTest::newRow("window off the right of the second screen")
            << "window" << QRect(kSecond.x() + 1000, 100, 600, 400) << QSize() << kSecond << true;
        QTest::newRow("minimum larger than the screen")
            << "window" << QRect(-40, -40, 1300, 800) << QSize(1200, 700) << kSmall << false;
    }

    void shownWindowsFit()
    {
        QFETCH(QString, kind);
        QFETCH(QRect, geometry);
        QFETCH(QSize, minimum);
        QFETCH(QRect, screen);
        QFETCH(bool, keepsSize);
        std::unique_ptr<QWidget> w;
        if (kind == QLatin1String("dialog"))
            w = std::make_unique<QDialog>();
        else
            w = std::make_unique<QWidget>(nullptr, kind == QLatin1String("tool") ? Qt::Tool : Qt::Window);
        if (!minimum.isEmpty())
            w->setMinimumSize(minimum);
        w->setGeometry(geometry);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const QRect frame = frameOf(*w);
        if (minimum.width() > screen.width()) {
            // Cannot fit: the title bar and the top-left corner stay in reach.
            QCOMPARE(frame.topLeft(), screen.topLeft());
            QCOMPARE(w->size(), minimum);
            return;
        }
        QVERIFY2(screen.contains(frame), qPrintable(text(frame)));
        if (keepsSize)
            QCOMPARE(w->size(), geometry.size());
        else
            QVERIFY(frame.width() == screen.width() || frame.height() == screen.height());
    }

    // A message box (a dialog of the program) with a text wider than the small screen.
    void messageBoxFits()
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Hinweis"),
                        QStringLiteral("Die Datei \"%1\" wurde nicht gefunden.").arg(QString(300, u'x')));
        box.setMinimumWidth(1500);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(frameOf(box).topLeft().x(), kSmall.x());
        QVERIFY(frameOf(box).top() >= kSmall.top());
    }

    // A popup (a menu, a tool tip) is the toolkit's own: not moved.
    void popupsAreLeftAlone()
    {
        QWidget tip(nullptr, Qt::ToolTip);
        tip.setGeometry(-50, -40, 200, 30);
        tip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tip));
        // Fitted, it would lie at 0,0 or below and right of it.
        QVERIFY2(tip.geometry().x() < 0 && tip.geometry().y() < 0, qPrintable(text(tip.geometry())));
    }

    // A placement stored on a larger screen (or at a smaller scale) is fitted into the screen it
    // comes to when restored, before a showing and while shown (the main window restores it while
    // shown); nothing stored gives false and leaves the window as it is.
    void storedPlacementFits()
    {
        const QString group = QStringLiteral("TestFenster");
        QWidget large;
        large.setGeometry(-200, -100, 2000, 1400); // never shown: the window system does not fit it
        SaveWindowPlacement(&large, group);

        QWidget restored;
        restored.setGeometry(50, 50, 300, 200);
        QVERIFY(!RestoreWindowPlacement(&restored, QStringLiteral("NieGespeichert")));
        QCOMPARE(restored.geometry(), QRect(50, 50, 300, 200));
        QVERIFY(RestoreWindowPlacement(&restored, group));
        QVERIFY2(fitsItsScreen(restored.geometry()), qPrintable(text(restored.geometry())));
        restored.show();
        QVERIFY(QTest::qWaitForWindowExposed(&restored));
        QVERIFY2(fitsItsScreen(frameOf(restored)), qPrintable(text(frameOf(restored))));

        // Shown first, then restored (as the main window does).
        QWidget shown;
        shown.setGeometry(100, 100, 300, 200);
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        QVERIFY(RestoreWindowPlacement(&shown, group));
        QVERIFY2(fitsItsScreen(frameOf(shown)), qPrintable(text(frameOf(shown))));
    }
};

int main(int argc, char** argv)
{
    // Two virtual screens of the offscreen platform, and a settings store of this test alone.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QFile config(dir.filePath(QStringLiteral("screens.json")));
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    config.write(R"({"windowFrameMargins": true, "screens": [
        {"name": "klein", "x": 0, "y": 0, "width": 1066, "height": 666, "logicalDpi": 96},
        {"name": "zweiter", "x": 1066, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96}]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    TestPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_placement.moc"

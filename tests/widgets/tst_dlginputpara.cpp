// SPDX-License-Identifier: GPL-3.0-or-later
// The input dialog: rows without a label disappear, Enter accepts, Escape cancels, help.
#include "scriptedmessages.h"
#include "widgets/dlginputpara.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Each test shows the dialog through run, checks or drives it while it is on screen, then reads
// the result.
class TestDlgInputPara : public QObject
{
    Q_OBJECT

    // Shows the dialog as the rename commands use it, lets act run on it and returns the result.
    static int run(TDlgInputPara& d, const std::function<void(TDlgInputPara&)>& act)
    {
        ScriptedMessages sm;
        // The queued handler stands in for the modal loop. It shows the dialog, waits until it is
        // active so that key clicks reach its focused field, runs act, and reads result() before
        // hiding it. It gives -1 if the window never becomes active.
        sm.dialogHandlers.enqueue([&](QDialog&) {
            d.show();
            if (!QTest::qWaitForWindowActive(&d))
                return -1;
            act(d);
            const int r = d.result();
            d.hide();
            return r;
        });
        // run returns whatever execDialog returns, which is the value the queued handler produced.
        return msg().execDialog(d);
    }

    // Emptying labels two to four leaves a dialog with only the rename row showing, as
    // escapeCancels checks.
    static void setUpRename(TDlgInputPara& d)
    {
        d.setWindowTitle(QStringLiteral("Dokument umbenennen"));
        d.labText->setText(QStringLiteral("Dokument Zeichnung 4711.pdf umbenennen"));
        d.Label1->setText(QStringLiteral("Neuer Name:"));
        d.fldInput1->setText(QStringLiteral("Zeichnung 4711.pdf"));
        d.Label2->setText(QString());
        d.Label3->setText(QString());
        d.Label4->setText(QString());
    }

private slots:
    void defaults()
    {
        TDlgInputPara d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Eingabe"));
        QCOMPARE(d.labText->text(), QStringLiteral("Text"));
        QCOMPARE(d.fldInput1->width(), 350);
    }

    void onlyLabelledRowsShow_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("first only") << QStringList{"Neuer Name:", "", "", ""};
        QTest::newRow("first and third") << QStringList{"Name:", "", "Pfad:", ""};
        QTest::newRow("all four") << QStringList{"A:", "B:", "C:", "D:"};
    }

    void onlyLabelledRowsShow()
    {
        QFETCH(QStringList, labels);
        TDlgInputPara d;
        // The two arrays pair each label with its field by index, so the loop checks row i as a
        // whole.
        QLabel* l[] = {d.Label1, d.Label2, d.Label3, d.Label4};
        QLineEdit* f[] = {d.fldInput1, d.fldInput2, d.fldInput3, d.fldInput4};
        for (int i = 0; i < 4; ++i)
            l[i]->setText(labels.at(i));
        // The checks run inside act because isVisible() is false for every child once the dialog
        // is hidden again. For "first and third", rows 0 and 2 must show and rows 1 and 3 must
        // not.
        run(d, [&](TDlgInputPara&) {
            for (int i = 0; i < 4; ++i) {
                QCOMPARE(l[i]->isVisible(), !labels.at(i).isEmpty());
                QCOMPARE(f[i]->isVisible(), !labels.at(i).isEmpty());
            }
            QVERIFY(d.fldInput1->hasFocus());
        });
    }

    // A caller that names only the first row sees only that row.
    void onlyFirstLabelSet()
    {
        TDlgInputPara d;
        d.Label1->setText(QStringLiteral("Neuer Name:"));
        run(d, [&](TDlgInputPara&) {
            QVERIFY(d.Label1->isVisible() && d.fldInput1->isVisible());
            for (QWidget* hidden : {static_cast<QWidget*>(d.Label2), static_cast<QWidget*>(d.fldInput2),
                                    static_cast<QWidget*>(d.Label3), static_cast<QWidget*>(d.fldInput3),
                                    static_cast<QWidget*>(d.Label4), static_cast<QWidget*>(d.fldInput4)})
                QVERIFY(!hidden->isVisible());
        });
    }

    void enterAccepts()
    {
        TDlgInputPara d;
        setUpRename(d);
        const int r = run(d, [](TDlgInputPara& dlg) {
            // Selecting the whole text first makes the typed name replace the old one instead of
            // being inserted next to it.
            dlg.fldInput1->selectAll();
            QTest::keyClicks(dlg.fldInput1, QStringLiteral("Zeichnung 4712.pdf"));
            QTest::keyClick(dlg.fldInput1, Qt::Key_Return);
        });
        QCOMPARE(r, int(QDialog::Accepted));
        QCOMPARE(d.fldInput1->text(), QStringLiteral("Zeichnung 4712.pdf"));
    }

    void escapeCancels()
    {
        TDlgInputPara d;
        setUpRename(d);
        bool hiddenRows = false;
        const int r = run(d, [&](TDlgInputPara& dlg) {
            // Row visibility is read while the dialog is shown and kept in a flag. After run
            // returns, the hidden dialog reports all of its rows as invisible.
            hiddenRows = !dlg.fldInput2->isVisible() && !dlg.Label4->isVisible();
            QTest::keyClick(dlg.fldInput1, Qt::Key_Escape);
        });
        QVERIFY(hiddenRows);
        QCOMPARE(r, int(QDialog::Rejected));
    }

    void helpButtonKeepsDialogOpen()
    {
        int helps = 0;
        // The help handler is static and shared by every dialog, so it is cleared again below so
        // that later tests do not count it.
        TDlgInputPara::setHelpHandler([&] { ++helps; });
        TDlgInputPara d;
        setUpRename(d);
        run(d, [&](TDlgInputPara& dlg) {
            QTest::mouseClick(dlg.btnHelp, Qt::LeftButton);
            QVERIFY(dlg.isVisible());
            // Cancel ends the dialog, so run returns once the help click has been counted.
            QTest::mouseClick(dlg.btnCancel, Qt::LeftButton);
        });
        TDlgInputPara::setHelpHandler({});
        QCOMPARE(helps, 1);
    }
};

QTEST_MAIN(TestDlgInputPara)
#include "tst_dlginputpara.moc"

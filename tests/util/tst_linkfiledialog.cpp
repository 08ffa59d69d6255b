// SPDX-License-Identifier: GPL-3.0-or-later
// The file dialog that picks a file to link: typed names that do not exist, files without extension.
#include "testfiles.h"
#include "util/messages.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

class TestLinkFileDialog : public QObject
{
    Q_OBJECT

    static QString filter()
    {
        return QStringLiteral("Alle Dateien (*.*);;Word Dokumente (*.doc);;Excel-Dateien (*.xls);;"
                              "Bilder (*.bmp *.jpg *.tif *.gif)");
    }

    // The names the dialog's file list shows for its folder.
    static QStringList listed(QFileDialog& dialog)
    {
        QStringList names;
        auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        if (!view || !view->model())
            return names;
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < view->model()->rowCount(root); ++r)
            names << view->model()->index(r, 0, root).data().toString();
        names.sort();
        return names;
    }

private slots:
    void listsFilesWithoutExtension()
    {
        QTemporaryDir dir;
        QVERIFY(WriteTestFile(dir.filePath(QStringLiteral("4716-P"))));
        QVERIFY(WriteTestFile(dir.filePath(QStringLiteral("4711.pdf"))));
        QFileDialog dialog(nullptr, QString(), dir.path());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        PrepareLinkFileDialog(dialog, filter());
        QCOMPARE(dialog.nameFilters().size(), 4);
        QCOMPARE(dialog.nameFilters().at(1), QStringLiteral("Word Dokumente (*.doc)"));
        dialog.show();
        QTRY_COMPARE(listed(dialog), (QStringList{"4711.pdf", "4716-P"}));
        // The other filters keep their patterns.
        dialog.selectNameFilter(dialog.nameFilters().at(1));
        QTRY_COMPARE(listed(dialog), QStringList());
    }

    // A typed name of a file that does not exist yet is taken as it is.
    void acceptsNameThatDoesNotExist()
    {
        QTemporaryDir dir;
        QFileDialog dialog(nullptr, QString(), dir.path());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        PrepareLinkFileDialog(dialog, filter());
        dialog.show();
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(QStringLiteral("kommt-noch.pdf"));
        QMetaObject::invokeMethod(&dialog, "accept");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.selectedFiles(), QStringList{dir.filePath(QStringLiteral("kommt-noch.pdf"))});
    }
};

QTEST_MAIN(TestLinkFileDialog)
#include "tst_linkfiledialog.moc"

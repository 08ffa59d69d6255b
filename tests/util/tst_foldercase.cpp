// SPDX-License-Identifier: GPL-3.0-or-later
// The probe whether a folder ignores letter case: a local Linux folder does not, a folder shown as
// a Windows share shows it (kv_casefoldfs) does.
#include "casefoldmount.h"
#include "util/foldercase.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestFolderCase : public QObject
{
    Q_OBJECT

    static bool touch(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    }

private slots:
    void otherCase()
    {
        QCOMPARE(WithOtherCase(QStringLiteral("Plan.pdf")), QStringLiteral("pLAN.PDF"));
        // "ß" has no single upper-case letter: it stays.
        QCOMPARE(WithOtherCase(QString::fromUtf8("Größe_1.PDF")), QString::fromUtf8("gRÖßE_1.pdf"));
        QCOMPARE(WithOtherCase(QStringLiteral("2024-01.123")), QStringLiteral("2024-01.123"));
    }

    void localFolderTellsCaseApart()
    {
        QTemporaryDir dir;
        QVERIFY(touch(dir.filePath(QStringLiteral("case.pdf"))));
        QVERIFY(touch(dir.filePath(QStringLiteral("Case.pdf"))));
        QVERIFY(!FolderIgnoresCase(dir.path()));
        QVERIFY(!SameExistingFile(dir.filePath(QStringLiteral("case.pdf")),
                                  dir.filePath(QStringLiteral("Case.pdf"))));
        // Only names without letters: the folder's own name is tried in its parent.
        const QString digits = dir.filePath(QStringLiteral("Ordner"));
        QVERIFY(QDir().mkpath(digits));
        QVERIFY(touch(digits + QStringLiteral("/2024.123")));
        QVERIFY(!FolderIgnoresCase(digits));
        QVERIFY(!FolderIgnoresCase(dir.filePath(QStringLiteral("fehlt"))));
    }

    void shareIgnoresCase()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("quelle"));
        QVERIFY(QDir().mkpath(source + QStringLiteral("/Zeichnungen")));
        QVERIFY(QDir().mkpath(source + QStringLiteral("/Leer/2024")));
        QVERIFY(touch(source + QStringLiteral("/Zeichnungen/Plan.pdf")));
        QVERIFY(touch(source + QStringLiteral("/Leer/2024/1.123")));
        CaseFoldMount share(source, dir.filePath(QStringLiteral("freigabe")));
        if (!share.mounted())
            QSKIP(qPrintable(share.whyNot()));
        const QString k = share.folder();
        QVERIFY(FolderIgnoresCase(k + QStringLiteral("Zeichnungen")));
        QVERIFY(FolderIgnoresCase(k + QStringLiteral("ZEICHNUNGEN")));
        QVERIFY(SameExistingFile(k + QStringLiteral("Zeichnungen/Plan.pdf"),
                                 k + QStringLiteral("zeichnungen/PLAN.PDF")));
        // A folder whose names have no letters: its own name, in its parent on the share.
        // No letters in its names nor in its own name: counts as telling case apart.
        QVERIFY(!FolderIgnoresCase(k + QStringLiteral("Leer/2024")));
        QVERIFY(FolderIgnoresCase(k + QStringLiteral("Leer")));
    }
};

QTEST_GUILESS_MAIN(TestFolderCase)
#include "tst_foldercase.moc"

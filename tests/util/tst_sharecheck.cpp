// SPDX-License-Identifier: GPL-3.0-or-later
#include "testfiles.h"
#include "util/sharecheck.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Real temporary folders stand for the mounts; a mount table and an fstab of the test's own say
// which of them count as mounted.
class TestShareCheck : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString base_; // with a trailing "/"

    QString path(const QString& rel) const { return base_ + rel; }
    // A mount table (or fstab) listing the given folders under base_.
    QString table(const QString& name, const QStringList& folders) const
    {
        QByteArray text = "# comment\n/dev/sda1 / ext4 rw 0 0\n";
        for (const QString& f : folders) {
            QByteArray point = QFile::encodeName(path(f));
            point.replace(" ", "\\040");
            text += "//srv/dok " + point + " cifs rw 0 0\n";
        }
        const QString file = path(name);
        if (!WriteTestFile(file, text))
            qFatal("cannot write table");
        return file;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        base_ = dir_.path() + u'/';
        // k: a mounted share with files; leer: an empty mount point; weg: not there at all;
        // "mit blank": a mounted share whose name holds a blank; fstab-only: listed, not mounted.
        QVERIFY(WriteTestFile(path(QStringLiteral("k/Zeichnungen/a.pdf"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("leer"))));
        QVERIFY(WriteTestFile(path(QStringLiteral("mit blank/b.pdf"))));
        QVERIFY(WriteTestFile(path(QStringLiteral("nurfstab/c.pdf"))));
        QVERIFY(WriteTestFile(path(QStringLiteral("lokal/d.pdf"))));
    }

    void mountPoints()
    {
        const QString file =
            table(QStringLiteral("mounts1"), {QStringLiteral("k"), QStringLiteral("mit blank")});
        const QStringList points = ShareRoots::readMountPoints(file);
        QCOMPARE(points, (QStringList{path(QStringLiteral("k/")), path(QStringLiteral("mit blank/"))}));
        QVERIFY(ShareRoots::readMountPoints(path(QStringLiteral("missing"))).isEmpty());
    }

    void classify_data()
    {
        QTest::addColumn<QString>("stored"); // "@" stands for the temporary folder
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("local");  // for Missing
        QTest::addColumn<QString>("reason"); // "@" likewise
        const int test = int(LinkState::Missing);
        const int unreachable = int(LinkState::Unreachable);
        const int unmapped = int(LinkState::Unmapped);
        QTest::newRow("mapped drive, reachable") << "K:\\Zeichnungen\\a.pdf" << test << "@k/Zeichnungen/a.pdf"
                                                 << "";
        QTest::newRow("mapped drive lower case") << "k:\\zeichnungen\\x.pdf" << test << "@k/zeichnungen/x.pdf"
                                                 << "";
        QTest::newRow("mapped, empty folder") << "L:\\x.pdf" << unreachable << ""
                                              << "@leer/ nicht erreichbar";
        QTest::newRow("mapped, folder missing") << "W:\\x.pdf" << unreachable << ""
                                                << "@weg/ nicht erreichbar";
        QTest::newRow("mapped, in fstab, not mounted") << "F:\\c.pdf" << unreachable << ""
                                                       << "@nurfstab/ nicht erreichbar";
        QTest::newRow("unmapped drive") << "Q:\\x\\y.pdf" << unmapped << ""
                                        << "keine Zuordnung für Q:\\";
        QTest::newRow("unmapped unc") << "\\\\other\\s\\y.pdf" << unmapped << ""
                                      << "keine Zuordnung für \\\\other\\s\\";
        QTest::newRow("local path under a mount") << "@mit blank/b.pdf" << test << "@mit blank/b.pdf"
                                                  << "";
        QTest::newRow("local path under an fstab mount not mounted") << "@nurfstab/c.pdf" << unreachable << ""
                                                                     << "@nurfstab/ nicht erreichbar";
        QTest::newRow("local path, first level missing: no share, a missing file")
            << "/kvdokman-gibt-es-nicht/x.pdf" << test << "/kvdokman-gibt-es-nicht/x.pdf"
            << "";
        QTest::newRow("local path under a file") << "@lokal/d.pdf/x.pdf" << test << "@lokal/d.pdf/x.pdf"
                                                 << "";
        QTest::newRow("local path, plain folder") << "@lokal/fehlt.pdf" << test << "@lokal/fehlt.pdf"
                                                  << "";
        QTest::newRow("file name only") << "a.pdf" << test << "a.pdf"
                                        << "";
        QTest::newRow("empty") << "" << test << ""
                               << "";
    }
    void classify()
    {
        QFETCH(QString, stored);
        QFETCH(int, state);
        QFETCH(QString, local);
        QFETCH(QString, reason);
        stored.replace(u'@', base_);
        local.replace(u'@', base_);
        reason.replace(u'@', base_);
        PathMap map;
        QVERIFY(map.add(QStringLiteral("K:\\"), path(QStringLiteral("k"))));
        QVERIFY(map.add(QStringLiteral("L:\\"), path(QStringLiteral("leer/"))));
        QVERIFY(map.add(QStringLiteral("W:\\"), path(QStringLiteral("weg"))));
        QVERIFY(map.add(QStringLiteral("F:\\"), path(QStringLiteral("nurfstab"))));
        ShareRoots roots(map,
                         table(QStringLiteral("mounts2"), {QStringLiteral("k"), QStringLiteral("mit blank")}),
                         table(QStringLiteral("fstab2"), {QStringLiteral("k"), QStringLiteral("nurfstab")}));
        const ShareRoots::Verdict v = roots.classify(stored);
        QCOMPARE(int(v.state), state);
        QCOMPARE(v.reason, reason);
        if (state == int(LinkState::Missing))
            QCOMPARE(v.local, local);
    }

    void rootOf_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("root");
        QTest::newRow("mapped folder") << "@k/Zeichnungen/a.pdf"
                                       << "@k/Zeichnungen/";
        QTest::newRow("mapped folder itself") << "@k/Zeichnungen"
                                              << "@k/Zeichnungen/";
        QTest::newRow("mount") << "@k/Briefe/b.pdf"
                               << "@k/";
        QTest::newRow("first level") << "/srv/dok/a.pdf"
                                     << "/srv/";
        QTest::newRow("relative") << "demo/files/a.pdf"
                                  << "demo/";
        QTest::newRow("no folder") << "a.pdf"
                                   << "";
    }
    void rootOf()
    {
        QFETCH(QString, local);
        QFETCH(QString, root);
        local.replace(u'@', base_);
        root.replace(u'@', base_);
        PathMap map;
        QVERIFY(map.add(QStringLiteral("Z:\\"), path(QStringLiteral("k/Zeichnungen"))));
        const ShareRoots roots(map, table(QStringLiteral("mounts3"), {QStringLiteral("k")}), QString());
        QCOMPARE(roots.rootOf(local), root);
    }

    // A root is checked once per scan: a share that goes away in the middle of a scan does not
    // turn the rest of its files into missing ones, and a new scan sees the change.
    void rootCheckedOnce()
    {
        QTemporaryDir share;
        QVERIFY(WriteTestFile(share.filePath(QStringLiteral("a.pdf"))));
        PathMap map;
        QVERIFY(map.add(QStringLiteral("S:\\"), share.path()));
        ShareRoots scan1(map, QString(), QString());
        QCOMPARE(scan1.classify(QStringLiteral("S:\\a.pdf")).state, LinkState::Missing);
        QVERIFY(QFile::remove(share.filePath(QStringLiteral("a.pdf"))));
        QCOMPARE(scan1.classify(QStringLiteral("S:\\b.pdf")).state, LinkState::Missing);
        ShareRoots scan2(map, QString(), QString());
        QCOMPARE(scan2.classify(QStringLiteral("S:\\b.pdf")).state, LinkState::Unreachable);
    }

    // The link lists read a link's file through the current mapping.
    void storedLinkState_data()
    {
        QTest::addColumn<QString>("folder"); // "@" stands for the temporary folder
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("local");
        const int exists = int(LinkState::Exists);
        const int missing = int(LinkState::Missing);
        QTest::newRow("mapped, there") << "K:\\Zeichnungen\\"
                                       << "a.pdf" << exists << ""
                                       << "@k/Zeichnungen/a.pdf";
        QTest::newRow("mapped, lower case drive") << "k:\\Zeichnungen\\"
                                                  << "a.pdf" << exists << ""
                                                  << "@k/Zeichnungen/a.pdf";
        QTest::newRow("mapped, blank after the name") << "K:\\Zeichnungen\\"
                                                      << "a.pdf " << exists << ""
                                                      << "@k/Zeichnungen/a.pdf";
        QTest::newRow("mapped, missing") << "K:\\Zeichnungen\\"
                                         << "fehlt.pdf" << missing << ""
                                         << "@k/Zeichnungen/fehlt.pdf";
        QTest::newRow("mapped, share empty")
            << "L:\\"
            << "x.pdf" << int(LinkState::Unreachable) << "Nicht geprüft: @leer/ nicht erreichbar"
            << "@leer/x.pdf";
        QTest::newRow("unmapped drive")
            << "Q:\\"
            << "x.pdf" << int(LinkState::Unmapped) << "Nicht geprüft: keine Zuordnung für Q:\\"
            << "Q:\\x.pdf";
        QTest::newRow("local path") << "@lokal/"
                                    << "d.pdf" << exists << ""
                                    << "@lokal/d.pdf";
        QTest::newRow("local path, missing") << "@lokal/"
                                             << "e.pdf" << missing << ""
                                             << "@lokal/e.pdf";
    }
    void storedLinkState()
    {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(int, state);
        QFETCH(QString, why);
        QFETCH(QString, local);
        for (QString* s : {&folder, &why, &local})
            s->replace(u'@', base_);
        PathMap map;
        QVERIFY(map.add(QStringLiteral("K:\\"), path(QStringLiteral("k"))));
        QVERIFY(map.add(QStringLiteral("L:\\"), path(QStringLiteral("leer"))));
        SetCurrentPathMap(map);
        QString reason = QStringLiteral("old");
        QCOMPARE(int(StoredLinkState(folder, file, &reason)), state);
        QCOMPARE(reason, why);
        QCOMPARE(LocalLinkPath(folder, file), local);
        SetCurrentPathMap(PathMap());
    }

    void pool_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("one") << 1;
        QTest::newRow("64") << 64;
    }
    // Many paths, of every kind, come back in their order, over several calls of one pool.
    void pool()
    {
        QFETCH(int, threads);
        QStringList paths;
        std::vector<unsigned char> expected;
        for (int i = 0; i < 1000; ++i) {
            switch (i % 5) {
            case 0:
                paths << path(QStringLiteral("k/Zeichnungen/a.pdf"));
                expected.push_back(1);
                break;
            case 1:
                paths << path(QStringLiteral("k/Zeichnungen/fehlt%1.pdf").arg(i));
                expected.push_back(0);
                break;
            case 2:
                paths << path(QStringLiteral("k/Zeichnungen")); // a folder
                expected.push_back(0);
                break;
            case 3:
                paths << QString();
                expected.push_back(0);
                break;
            default:
                paths << path(QStringLiteral("lokal/d.pdf"));
                expected.push_back(1);
            }
        }
        ExistencePool pool(threads);
        QCOMPARE(pool.threadCount(), threads);
        for (int round = 0; round < 3; ++round) {
            std::vector<unsigned char> exists;
            pool.test(paths, exists);
            QVERIFY(exists == expected);
        }
        std::vector<unsigned char> none{1, 1};
        pool.test({}, none);
        QVERIFY(none.empty());
    }

    // A folder holding many of the paths is read once; what its listing does not show as a regular
    // file is tested by itself, so links, other kinds and files that appear later come out as
    // a test of each would give.
    void poolReadsFoldersWhole()
    {
        const QString f = path(QStringLiteral("viele/"));
        QVERIFY(QDir().mkpath(f + QStringLiteral("Ordner.pdf")));
        QStringList paths;
        std::vector<unsigned char> expected;
        for (int i = 0; i < 20; ++i) {
            QVERIFY(WriteTestFile(f + QStringLiteral("d%1.pdf").arg(i)));
            paths << f + QStringLiteral("d%1.pdf").arg(i);
            expected.push_back(1);
        }
        QVERIFY(QFile::link(f + QStringLiteral("d1.pdf"), f + QStringLiteral("link.pdf")));
        QVERIFY(QFile::link(f + QStringLiteral("Ordner.pdf"), f + QStringLiteral("ordnerlink.pdf")));
        QVERIFY(QFile::link(f + QStringLiteral("weg.pdf"), f + QStringLiteral("ins-leere.pdf")));
        const QList<QPair<QString, int>> others{
            {QStringLiteral("link.pdf"), 1},      {QStringLiteral("ordnerlink.pdf"), 0},
            {QStringLiteral("ins-leere.pdf"), 0}, {QStringLiteral("Ordner.pdf"), 0},
            {QStringLiteral("D1.pdf"), 0},        {QStringLiteral("d1.pdf/"), 0},
            {QStringLiteral("neu.pdf"), 0},       {QStringLiteral("weg.pdf"), 0},
        };
        for (const auto& [name, there] : others) {
            paths << f + name;
            expected.push_back(uchar(there));
        }
        ExistencePool pool(4);
        std::vector<unsigned char> exists;
        pool.test(paths, exists);
        QVERIFY(exists == expected);
        QCOMPARE(pool.foldersListed(), 1);
        QCOMPARE(pool.pathsTestedSingly(), qint64(others.size()));

        // A file written after the folder was read is found all the same.
        QVERIFY(WriteTestFile(f + QStringLiteral("neu.pdf")));
        expected[size_t(paths.indexOf(f + QStringLiteral("neu.pdf")))] = 1;
        pool.test(paths, exists);
        QVERIFY(exists == expected);
        QCOMPARE(pool.foldersListed(), 1);
    }
};

QTEST_GUILESS_MAIN(TestShareCheck)
#include "tst_sharecheck.moc"

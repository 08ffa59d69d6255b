// SPDX-License-Identifier: GPL-3.0-or-later
#include "faultfs.h"
#include "testfiles.h"
#include "util/fsengine.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace {

// A listing as a map of names to kinds, and its result.
struct Listed
{
    int error = -1;
    QMap<QByteArray, EntryKind> entries;
};

Listed list(const QString& folder, bool resolveUnknown = false)
{
    Listed l;
    l.error = ListFolder(
        QFile::encodeName(folder),
        [&](QByteArrayView name, EntryKind kind) {
            l.entries.insert(name.toByteArray(), kind);
            return true;
        },
        resolveUnknown);
    return l;
}

} // namespace

class TestFsEngine : public QObject
{
    Q_OBJECT

private slots:
    // Each entry once with its kind; "." and ".." are not entries.
    void listsEntriesWithTheirKinds()
    {
        QTemporaryDir dir;
        const QString top = dir.filePath(QStringLiteral("ordner/"));
        QVERIFY(WriteTestFile(top + QStringLiteral("Angebot äß.pdf")));
        QVERIFY(WriteTestFile(top + QStringLiteral("unter/b.pdf")));
        QVERIFY(QFile::link(top + QStringLiteral("Angebot äß.pdf"), top + QStringLiteral("verweis.pdf")));
        QVERIFY(::mkfifo(QFile::encodeName(top + QStringLiteral("rohr")).constData(), 0600) == 0);
        for (bool resolve : {false, true}) {
            const Listed l = list(top, resolve);
            QCOMPARE(l.error, 0);
            QCOMPARE(l.entries.size(), 4);
            QCOMPARE(l.entries.value(QFile::encodeName(QStringLiteral("Angebot äß.pdf"))), EntryKind::File);
            QCOMPARE(l.entries.value("unter"), EntryKind::Folder);
            QCOMPARE(l.entries.value("verweis.pdf"), EntryKind::Symlink);
            QCOMPARE(l.entries.value("rohr"), EntryKind::Other);
        }
        // Ending the listing early is no error.
        int seen = 0;
        QCOMPARE(ListFolder(QFile::encodeName(top), [&](QByteArrayView, EntryKind) { return ++seen < 2; }),
                 0);
        QCOMPARE(seen, 2);
    }

    // The error of the listing comes back as the file system gave it: only "no such folder" and "not
    // a folder" say that it is missing; a share's failure, at the opening or in the middle of the
    // reading, stays that failure.
    void listingErrorsAreTheFileSystems_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("missing");
        QTest::newRow("missing") << QString() << QStringLiteral("weg") << ENOENT << true;
        QTest::newRow("a file, not a folder")
            << QString() << QStringLiteral("ordner/a.pdf") << ENOTDIR << true;
        QTest::newRow("below a file") << QString() << QStringLiteral("ordner/a.pdf/x") << ENOTDIR << true;
        QTest::newRow("I/O error at the opening")
            << QStringLiteral("EIO=opendir:/ordner") << QStringLiteral("ordner") << EIO << false;
        QTest::newRow("I/O error while reading")
            << QStringLiteral("EIO=readdir:/ordner") << QStringLiteral("ordner") << EIO << false;
        QTest::newRow("server gone") << QStringLiteral("ENOTCONN=/ordner") << QStringLiteral("ordner")
                                     << ENOTCONN << false;
        QTest::newRow("stale handle")
            << QStringLiteral("ESTALE=opendir:/ordner") << QStringLiteral("ordner") << ESTALE << false;
        QTest::newRow("no access") << QStringLiteral("EACCES=opendir:/ordner") << QStringLiteral("ordner")
                                   << EACCES << false;
    }
    void listingErrorsAreTheFileSystems()
    {
        QFETCH(QString, rule);
        QFETCH(QString, folder);
        QFETCH(int, error);
        QFETCH(bool, missing);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("quelle/"));
        QVERIFY(WriteTestFile(source + QStringLiteral("ordner/a.pdf")));
        QString root = source;
        std::unique_ptr<FaultFs> fs;
        if (!rule.isEmpty()) {
            fs = std::make_unique<FaultFs>(source, dir.filePath(QStringLiteral("mnt")), QStringList{rule});
            FAULTFS_OR_SKIP(*fs);
            root = fs->mountPoint() + u'/';
        }
        QCOMPARE(list(root + folder).error, error);
        QCOMPARE(ErrorMeansMissing(error), missing);
        // The same folder asked again once the share answers: nothing of the error was kept.
        if (fs) {
            fs.reset();
            fs = std::make_unique<FaultFs>(source, dir.filePath(QStringLiteral("mnt")));
            FAULTFS_OR_SKIP(*fs);
            QCOMPARE(list(fs->mountPoint() + QStringLiteral("/ordner")).error, 0);
        }
    }

    // Never more calls at once than the engine holds, and that many when there is enough to do: the
    // first calls wait until all threads are in one, so that a missing thread shows as a wait that
    // never ends, and a thread too many as a count above the limit.
    void keepsTheLimitOfCallsInFlight_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("1") << 1;
        QTest::newRow("4") << 4;
        QTest::newRow("the existence tests'") << int(FsEngine::kExistenceTests);
    }
    void keepsTheLimitOfCallsInFlight()
    {
        QFETCH(int, limit);
        FsEngine engine(limit);
        QCOMPARE(engine.callsInFlight(), limit);
        std::mutex m;
        std::condition_variable cv;
        int inFlight = 0;
        int most = 0;
        bool wasFull = false;
        std::vector<int> calls(size_t(limit) * 10, 0);
        QVERIFY(engine.run(qsizetype(calls.size()), [&](qsizetype i) {
            std::unique_lock lock(m);
            ++calls[size_t(i)];
            most = std::max(most, ++inFlight);
            if (inFlight == limit) {
                wasFull = true;
                cv.notify_all();
            }
            // A guard against a test that hangs, never reached while all threads work.
            cv.wait_for(lock, std::chrono::seconds(60), [&] { return wasFull; });
            --inFlight;
        }));
        QVERIFY(wasFull);
        QCOMPARE(most, limit);
        // Each call exactly once, also across a second run on the same threads.
        QVERIFY(std::all_of(calls.begin(), calls.end(), [](int n) { return n == 1; }));
        QVERIFY(engine.run(qsizetype(calls.size()), [&](qsizetype i) { ++calls[size_t(i)]; }));
        QVERIFY(std::all_of(calls.begin(), calls.end(), [](int n) { return n == 2; }));
    }

    // Once cancelled, no further call starts: at most those already taken by the threads end.
    void cancellationStopsTheCalls()
    {
        constexpr int kLimit = 4;
        FsEngine engine(kLimit);
        std::atomic<bool> cancel{false};
        std::atomic<int> started{0};
        constexpr qsizetype kCount = 10000;
        QVERIFY(!engine.run(
            kCount,
            [&](qsizetype) {
                if (++started == 20)
                    cancel = true;
            },
            &cancel));
        QVERIFY(started.load() >= 20);
        QVERIFY(started.load() <= 20 + kLimit);

        // A run that starts cancelled makes no call at all.
        started = 0;
        QVERIFY(!engine.run(
            kCount, [&](qsizetype) { ++started; }, &cancel));
        QCOMPARE(started.load(), 0);
    }

    // The walk reads each folder once, roots and subfolders in their order for a single thread, and
    // takes no further folder once cancelled.
    void walksEachFolderOnce()
    {
        QTemporaryDir dir;
        QStringList folders;
        for (int a = 0; a < 5; ++a)
            for (int b = 0; b < 5; ++b)
                folders << dir.filePath(QStringLiteral("w/a%1/b%2").arg(a).arg(b));
        for (const QString& f : std::as_const(folders))
            QVERIFY(QDir().mkpath(f));
        const QByteArray root = QFile::encodeName(dir.filePath(QStringLiteral("w")));
        const auto visitor = [](std::mutex& m, QList<QByteArray>& seen) {
            return [&m, &seen](const QByteArray& folder, std::vector<QByteArray>& subfolders) {
                {
                    const std::lock_guard lock(m);
                    seen << folder;
                }
                QList<QByteArray> names;
                ListFolder(folder, [&](QByteArrayView name, EntryKind kind) {
                    if (kind == EntryKind::Folder)
                        names << name.toByteArray();
                    return true;
                });
                std::sort(names.begin(), names.end());
                for (const QByteArray& n : std::as_const(names))
                    subfolders.push_back(folder + '/' + n);
            };
        };
        {
            std::mutex m;
            QList<QByteArray> seen;
            FsEngine one(1);
            QVERIFY(one.walk({root + "/a1", root + "/a0"}, visitor(m, seen)));
            QList<QByteArray> expected;
            for (int a : {1, 0}) {
                expected << root + "/a" + QByteArray::number(a);
                for (int b = 0; b < 5; ++b)
                    expected << root + "/a" + QByteArray::number(a) + "/b" + QByteArray::number(b);
            }
            QCOMPARE(seen, expected);
        }
        {
            std::mutex m;
            QList<QByteArray> seen;
            FsEngine many(FsEngine::kFolderWalk);
            QVERIFY(many.walk({root}, visitor(m, seen)));
            QCOMPARE(seen.size(), 1 + 5 + 25);
            std::sort(seen.begin(), seen.end());
            QVERIFY(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
        }
        {
            std::atomic<bool> cancel{false};
            std::mutex m;
            QList<QByteArray> seen;
            FsEngine many(4);
            const auto visit = visitor(m, seen);
            QVERIFY(!many.walk(
                {root},
                [&](const QByteArray& folder, std::vector<QByteArray>& subfolders) {
                    visit(folder, subfolders);
                    cancel = true;
                },
                &cancel));
            QCOMPARE(seen.size(), 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestFsEngine)
#include "tst_fsengine.moc"

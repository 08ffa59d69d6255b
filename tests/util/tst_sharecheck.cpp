// SPDX-License-Identifier: GPL-3.0-or-later
#include "faultfs.h"
#include "testfiles.h"
#include "util/sharecheck.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Turns each result into 1 for Exists and 0 for any other outcome, Missing and Failed alike, for
// comparison with the expected vector.
std::vector<unsigned char> existsOf(const std::vector<FileTest>& results)
{
    std::vector<unsigned char> exists;
    for (const FileTest& t : results)
        exists.push_back(t.outcome == FileTest::Exists ? 1 : 0);
    return exists;
}

// Runs f in a child process under an ordinary user's id (nobody): the tests run as root, whom no
// folder mode keeps out. Returns what f wrote, or a text starting with "!" when the child failed.
QByteArray asOrdinaryUser(const std::function<QByteArray()>& f)
{
    // The pipe carries f's bytes from the child to the parent.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "!pipe";
    const pid_t pid = ::fork();
    if (pid < 0)
        return "!fork";
    // The child closes the read end it does not use and writes everything in one call.
    if (pid == 0) {
        ::close(pipeFds[0]);
        QByteArray out;
        // The group is changed first, because once the user id is an ordinary one, setgid is no
        // longer permitted. A failure of either call sends "!setuid", which the caller takes as a
        // sign that it is not running as root.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            out = "!setuid";
        else
            out = f();
        // A short write makes the exit status 1. _exit skips the atexit handlers and static
        // destructors that the child inherited from the test process.
        const ssize_t written = ::write(pipeFds[1], out.constData(), size_t(out.size()));
        ::_exit(written == out.size() ? 0 : 1);
    }
    ::close(pipeFds[1]);
    QByteArray out;
    char buffer[4096];
    ssize_t n;
    // Reads until end of file or an error, appending whatever arrives.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that crashed or exited with a non-zero status gives "!child", whatever it wrote.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "!child";
    return out;
}

} // namespace

// Real temporary folders stand for the mounts; a mount table and an fstab of the test's own say
// which of them count as mounted.
class TestShareCheck : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString base_; // with a trailing "/"

    // rel is appended directly, because base_ ends in "/".
    QString path(const QString& rel) const { return base_ + rel; }
    // A mount table (or fstab) listing the given folders under base_.
    QString table(const QString& name, const QStringList& folders) const
    {
        // Every table starts with a comment line and a root entry; mountPoints expects neither
        // among the points read.
        QByteArray text = "# comment\n/dev/sda1 / ext4 rw 0 0\n";
        for (const QString& f : folders) {
            QByteArray point = QFile::encodeName(path(f));
            // Blanks in a mount point are written as \040, the escape that Linux mount tables use;
            // mountPoints expects "mit blank/" read back from it.
            point.replace(" ", "\\040");
            // Each listed folder appears as a cifs mount of the same share.
            text += "//srv/dok " + point + " cifs rw 0 0\n";
        }
        const QString file = path(name);
        // The run stops if the table cannot be written, since every check that uses it would be
        // meaningless.
        if (!WriteTestFile(file, text))
            qFatal("cannot write table");
        return file;
    }

private slots:
    // Lays out the folders once for all tests; weg is never made, so it stays missing.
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
        // Points come back in table order with a trailing "/", and a table file that is missing
        // gives none.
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
        // "test" stands for LinkState::Missing: such a row expects a reachable place where the
        // file itself still has to be tested, with local the path to test and an empty reason.
        const int test = int(LinkState::Missing);
        const int unreachable = int(LinkState::Unreachable);
        const int unmapped = int(LinkState::Unmapped);
        // K: maps to @k, so K:\Zeichnungen\a.pdf is to be tested as @k/Zeichnungen/a.pdf.
        QTest::newRow("mapped drive, reachable") << "K:\\Zeichnungen\\a.pdf" << test << "@k/Zeichnungen/a.pdf"
                                                 << "";
        // The drive matches in any case, and the rest keeps its case in the local path.
        QTest::newRow("mapped drive lower case") << "k:\\zeichnungen\\x.pdf" << test << "@k/zeichnungen/x.pdf"
                                                 << "";
        // L: maps to leer, which exists but is empty and is in no table; the reason names the root
        // with a trailing "/".
        QTest::newRow("mapped, empty folder") << "L:\\x.pdf" << unreachable << ""
                                              << "@leer/ nicht erreichbar";
        // W: maps to weg, which does not exist.
        QTest::newRow("mapped, folder missing") << "W:\\x.pdf" << unreachable << ""
                                                << "@weg/ nicht erreichbar";
        // nurfstab is listed in fstab but not in the mount table, so it counts as unreachable even
        // though it holds c.pdf.
        QTest::newRow("mapped, in fstab, not mounted") << "F:\\c.pdf" << unreachable << ""
                                                       << "@nurfstab/ nicht erreichbar";
        // For unmapped paths, the reason names the prefix that has no pair.
        QTest::newRow("unmapped drive") << "Q:\\x\\y.pdf" << unmapped << ""
                                        << "keine Zuordnung für Q:\\";
        QTest::newRow("unmapped unc") << "\\\\other\\s\\y.pdf" << unmapped << ""
                                      << "keine Zuordnung für \\\\other\\s\\";
        // A local path under a listed mount is tested like a mapped one; the blank matches the
        // \040 in the table.
        QTest::newRow("local path under a mount") << "@mit blank/b.pdf" << test << "@mit blank/b.pdf"
                                                  << "";
        QTest::newRow("local path under an fstab mount not mounted") << "@nurfstab/c.pdf" << unreachable << ""
                                                                     << "@nurfstab/ nicht erreichbar";
        // Neither map nor tables know the path's first level, and it does not exist, so there is
        // no share to blame and the file is simply missing.
        QTest::newRow("local path, first level missing: no share, a missing file")
            << "/kvdokman-gibt-es-nicht/x.pdf" << test << "/kvdokman-gibt-es-nicht/x.pdf"
            << "";
        // A path under a regular file, and a missing file in a plain folder, both go to the file
        // test.
        QTest::newRow("local path under a file") << "@lokal/d.pdf/x.pdf" << test << "@lokal/d.pdf/x.pdf"
                                                 << "";
        QTest::newRow("local path, plain folder") << "@lokal/fehlt.pdf" << test << "@lokal/fehlt.pdf"
                                                  << "";
        // Neither a bare file name nor an empty text names a share, so both pass through as they
        // are.
        QTest::newRow("file name only") << "a.pdf" << test << "a.pdf"
                                        << "";
        QTest::newRow("empty") << "" << test << ""
                               << "";
        // Names that Windows does not allow never reach the file system, mapped or not.
        const int forbidden = int(LinkState::ForbiddenName);
        const QString why = QStringLiteral("Name unter Windows nicht zulässig");
        // Each of these gets the same reason, whether the drive is mapped (K:) or not (Q:), and
        // for the UNC and forward-slash forms as well.
        for (const char* name : {"K:\\Zeichnungen\\a?.pdf", "K:\\Zeich:nungen\\a.pdf", "K:\\a*.pdf",
                                 "K:\\a<b>.pdf", "K:\\a|b.pdf", "K:\\\"a\".pdf", "Q:\\x\\y?.pdf",
                                 "\\\\srv\\dok\\Rechnungen\\r:1.pdf", "k:/Zeichnungen/a?.pdf"})
            QTest::newRow(name) << name << forbidden << "" << why;
        // Only after the drive or the server and share: the prefix itself is Windows' own.
        QTest::newRow("drive colon only") << "K:\\Zeichnungen\\a.pdf" << test << "@k/Zeichnungen/a.pdf"
                                          << "";
        // Windows' rules do not apply to Linux paths: "?" and ":" are allowed there.
        QTest::newRow("linux path with a question mark") << "@lokal/was?.pdf" << test << "@lokal/was?.pdf"
                                                         << "";
        QTest::newRow("linux path with a colon") << "@lokal/Plan 12:30.pdf" << test << "@lokal/Plan 12:30.pdf"
                                                 << "";
    }
    void classify()
    {
        QFETCH(QString, stored);
        QFETCH(int, state);
        QFETCH(QString, local);
        QFETCH(QString, reason);
        // "@" becomes base_ in all three text columns.
        stored.replace(u'@', base_);
        local.replace(u'@', base_);
        reason.replace(u'@', base_);
        PathMap map;
        // K:, L:, W: and F: map to k, leer/, weg and nurfstab; every row uses the same map.
        QVERIFY(map.add(QStringLiteral("K:\\"), path(QStringLiteral("k"))));
        QVERIFY(map.add(QStringLiteral("L:\\"), path(QStringLiteral("leer/"))));
        QVERIFY(map.add(QStringLiteral("W:\\"), path(QStringLiteral("weg"))));
        QVERIFY(map.add(QStringLiteral("F:\\"), path(QStringLiteral("nurfstab"))));
        // The mount table lists k and mit blank, and the fstab lists k and nurfstab, so nurfstab
        // is known but not mounted.
        ShareRoots roots(map,
                         table(QStringLiteral("mounts2"), {QStringLiteral("k"), QStringLiteral("mit blank")}),
                         table(QStringLiteral("fstab2"), {QStringLiteral("k"), QStringLiteral("nurfstab")}));
        const ShareRoots::Verdict v = roots.classify(stored);
        QCOMPARE(int(v.state), state);
        QCOMPARE(v.reason, reason);
        // local is compared only when the file still needs its own test.
        if (state == int(LinkState::Missing))
            QCOMPARE(v.local, local);
    }

    void rootOf_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("root");
        // A mapped folder is its own root, even when it is given without the trailing slash.
        QTest::newRow("mapped folder") << "@k/Zeichnungen/a.pdf"
                                       << "@k/Zeichnungen/";
        QTest::newRow("mapped folder itself") << "@k/Zeichnungen"
                                              << "@k/Zeichnungen/";
        // Outside the mapped folder, the containing mount point is the root.
        QTest::newRow("mount") << "@k/Briefe/b.pdf"
                               << "@k/";
        // /srv is in neither the map nor the table, so its first level stands for the root, for a
        // relative path too; a bare name has no root.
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
        // No fstab is given: the name is an empty string.
        const ShareRoots roots(map, table(QStringLiteral("mounts3"), {QStringLiteral("k")}), QString());
        QCOMPARE(roots.rootOf(local), root);
    }

    // Paths classified one after the other, as a scan does (most follow a path of the same
    // folder): each gets the verdict it gets alone, also where a mount point or a mapped folder
    // lies directly in the folder of the path before (a path named like it is that folder).
    void classifyInTurn()
    {
        // The same map and tables as in classify, less W: and F:.
        PathMap map;
        QVERIFY(map.add(QStringLiteral("K:\\"), path(QStringLiteral("k"))));
        QVERIFY(map.add(QStringLiteral("L:\\"), path(QStringLiteral("leer/"))));
        const QString mounts =
            table(QStringLiteral("mounts4"), {QStringLiteral("k"), QStringLiteral("mit blank")});
        const QString fstab =
            table(QStringLiteral("fstab4"), {QStringLiteral("k"), QStringLiteral("nurfstab")});
        // Consecutive paths switch between siblings of the temporary folder, some of which are
        // mount points or mapped folders themselves, such as "@lokal/e.pdf" followed by "@k", or
        // "@x.pdf" followed by "@leer". Empty and bare names come in between.
        const QStringList sequence = {
            "@k/Zeichnungen/a.pdf",
            "@k/Zeichnungen/b.pdf",
            "@lokal/d.pdf",
            "@lokal/e.pdf",
            "@k",
            "@x.pdf",
            "@leer",
            "@mit blank",
            "@mit blank/b.pdf",
            "@nurfstab",
            "@y.pdf",
            "@nurfstab/c.pdf",
            "@nurfstab/z.pdf",
            "K:\\Briefe\\a.pdf",
            "K:\\Briefe\\b.pdf",
            "L:\\x.pdf",
            "L:\\y.pdf",
            "a.pdf",
            "",
            "b.pdf",
            "@k/",
            "@k/Zeichnungen/c.pdf",
            "/",
            "/kvdokman-x.pdf",
        };
        // inTurn classifies every path in order, while alone is new for each path and so gives the
        // verdict without any earlier path.
        ShareRoots inTurn(map, mounts, fstab);
        for (QString stored : sequence) {
            stored.replace(u'@', base_);
            ShareRoots alone(map, mounts, fstab);
            const ShareRoots::Verdict expected = alone.classify(stored);
            const ShareRoots::Verdict v = inTurn.classify(stored);
            // The root is compared first, with the path in the message, so a wrong root shows
            // which step caused it.
            QVERIFY2(v.root == expected.root, qPrintable(stored + QStringLiteral(": ") + v.root));
            QCOMPARE(int(v.state), int(expected.state));
            QCOMPARE(v.reason, expected.reason);
            QCOMPARE(v.local, expected.local);
        }
        // The folder's own root and its first level, as rootOf gives them.
        QCOMPARE(inTurn.classify(path(QStringLiteral("k"))).root, path(QStringLiteral("k/")));
        QCOMPARE(inTurn.classify(path(QStringLiteral("y.pdf"))).root,
                 inTurn.rootOf(path(QStringLiteral("y.pdf"))));
        // x.pdf in the temporary folder itself lies in no share, so it is only missing.
        QCOMPARE(inTurn.classify(path(QStringLiteral("x.pdf"))).state, LinkState::Missing);
        // leer given as a path is L:'s mapped folder, so it is unreachable like any path under it.
        QCOMPARE(inTurn.classify(path(QStringLiteral("leer"))).reason,
                 path(QStringLiteral("leer/ nicht erreichbar")));
    }

    // A root is checked once per scan: a share that goes away in the middle of a scan does not
    // turn the rest of its files into missing ones, and a new scan sees the change.
    void rootCheckedOnce()
    {
        // share is a plain folder mapped to S:, with no tables at all.
        QTemporaryDir share;
        QVERIFY(WriteTestFile(share.filePath(QStringLiteral("a.pdf"))));
        PathMap map;
        QVERIFY(map.add(QStringLiteral("S:\\"), share.path()));
        ShareRoots scan1(map, QString(), QString());
        // The first classify checks the root, which holds a.pdf and counts as reachable.
        QCOMPARE(scan1.classify(QStringLiteral("S:\\a.pdf")).state, LinkState::Missing);
        // Removing the only file empties the share: scan1 keeps its first answer, while scan2
        // checks again and finds the emptied folder unreachable.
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
        // A link is stored as a folder and a file name; the state and the tooltip text why are
        // what StoredLinkState gives, and local is what LocalLinkPath makes of them.
        QTest::newRow("mapped, there") << "K:\\Zeichnungen\\"
                                       << "a.pdf" << exists << ""
                                       << "@k/Zeichnungen/a.pdf";
        QTest::newRow("mapped, lower case drive") << "k:\\Zeichnungen\\"
                                                  << "a.pdf" << exists << ""
                                                  << "@k/Zeichnungen/a.pdf";
        // A blank after the file name is dropped before the test, so "a.pdf " finds a.pdf.
        QTest::newRow("mapped, blank after the name") << "K:\\Zeichnungen\\"
                                                      << "a.pdf " << exists << ""
                                                      << "@k/Zeichnungen/a.pdf";
        QTest::newRow("mapped, missing") << "K:\\Zeichnungen\\"
                                         << "fehlt.pdf" << missing << ""
                                         << "@k/Zeichnungen/fehlt.pdf";
        // A reason is prefixed with "Nicht geprüft: ", while LocalLinkPath still gives the mapped
        // path.
        QTest::newRow("mapped, share empty")
            << "L:\\"
            << "x.pdf" << int(LinkState::Unreachable) << "Nicht geprüft: @leer/ nicht erreichbar"
            << "@leer/x.pdf";
        // An unmapped link keeps its stored form as its local path.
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
        // "@" becomes base_ in folder, why and local.
        for (QString* s : {&folder, &why, &local})
            s->replace(u'@', base_);
        PathMap map;
        QVERIFY(map.add(QStringLiteral("K:\\"), path(QStringLiteral("k"))));
        // Here L: maps to leer without a slash, yet the expected reason still names "leer/".
        QVERIFY(map.add(QStringLiteral("L:\\"), path(QStringLiteral("leer"))));
        SetCurrentPathMap(map);
        // reason starts as "old", so each row shows that StoredLinkState overwrites it, with an
        // empty text when there is nothing to say.
        QString reason = QStringLiteral("old");
        QCOMPARE(int(StoredLinkState(folder, file, &reason)), state);
        QCOMPARE(reason, why);
        QCOMPARE(LocalLinkPath(folder, file), local);
        // Clears the current mapping so later tests do not inherit it.
        SetCurrentPathMap(PathMap());
    }

    // The name asked for: blanks and controls at the ends go; a Windows-form path also loses each
    // step's trailing dots and blanks, as Windows drops them.
    void linkTestName_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("name");
        QTest::newRow("trailing dot") << "K:\\Angebote\\Angebot.pdf."
                                      << "K:\\Angebote\\Angebot.pdf";
        // Trailing dots and blanks go together, in any mix: "Angebot.pdf. . " becomes
        // "Angebot.pdf".
        QTest::newRow("dots and blanks") << "K:\\Angebote\\Angebot.pdf. . "
                                         << "K:\\Angebote\\Angebot.pdf";
        // The rule applies to every step of the path, folders included, for UNC and forward-slash
        // forms too.
        QTest::newRow("folder step with a dot") << "K:\\Angebote.\\Angebot.pdf"
                                                << "K:\\Angebote\\Angebot.pdf";
        QTest::newRow("folder step with a blank") << "K:\\Angebote \\a.pdf"
                                                  << "K:\\Angebote\\a.pdf";
        QTest::newRow("unc") << "\\\\srv\\dok\\Rechnungen.\\r1.pdf.."
                             << "\\\\srv\\dok\\Rechnungen\\r1.pdf";
        QTest::newRow("forward slashes") << "k:/a./b.pdf."
                                         << "k:/a/b.pdf";
        // "." and ".." steps consist of dots only, yet they stay.
        QTest::newRow("dot steps stay") << "K:\\a\\..\\b\\.\\c.pdf"
                                        << "K:\\a\\..\\b\\.\\c.pdf";
        // Only trailing dots go; a leading or inner dot stays.
        QTest::newRow("leading dot stays") << "K:\\.profil"
                                           << "K:\\.profil";
        QTest::newRow("inner dots stay") << "K:\\a..b.pdf"
                                         << "K:\\a..b.pdf";
        // Blanks and controls at both ends of the whole text go as well: " K:\a.pdf.\t" gives
        // "K:\a.pdf".
        QTest::newRow("blanks around, tab at the end") << " K:\\a.pdf.\t"
                                                       << "K:\\a.pdf";
        // Linux paths lose only blanks and controls at their ends; their dots stay.
        QTest::newRow("linux path keeps its dot") << "/mnt/k/Angebot.pdf."
                                                  << "/mnt/k/Angebot.pdf.";
        QTest::newRow("linux path, blank") << "/mnt/k/Angebot.pdf "
                                           << "/mnt/k/Angebot.pdf";
        QTest::newRow("empty") << ""
                               << "";
    }
    void linkTestName()
    {
        QFETCH(QString, stored);
        QFETCH(QString, name);
        QCOMPARE(LinkTestName(stored), name);
    }

    // Three outcomes: the file is there, the file system says it is not, or the test failed.
    void testRegularFile()
    {
        // Only a regular file counts as there; a folder is Missing.
        QCOMPARE(TestRegularFile(path(QStringLiteral("k/Zeichnungen/a.pdf"))).outcome, FileTest::Exists);
        QCOMPARE(TestRegularFile(path(QStringLiteral("k/Zeichnungen/fehlt.pdf"))).outcome, FileTest::Missing);
        QCOMPARE(TestRegularFile(path(QStringLiteral("k/Zeichnungen"))).outcome, FileTest::Missing);
        // A path under a file, a name too long, an empty text and a text with a NUL inside are all
        // expected to be Missing, not Failed.
        QCOMPARE(TestRegularFile(path(QStringLiteral("lokal/d.pdf/x.pdf"))).outcome,
                 FileTest::Missing);                                                    // ENOTDIR
        QCOMPARE(TestRegularFile(path(QString(300, u'x'))).outcome, FileTest::Missing); // too long a name
        QCOMPARE(TestRegularFile(QString()).outcome, FileTest::Missing);
        QCOMPARE(TestRegularFile(path(QStringLiteral("k/a")) + QChar(0) + QStringLiteral("b")).outcome,
                 FileTest::Missing);
        // A loop of symbolic links proves nothing about the file.
        QVERIFY(QFile::link(path(QStringLiteral("schleife2")), path(QStringLiteral("schleife1"))));
        QVERIFY(QFile::link(path(QStringLiteral("schleife1")), path(QStringLiteral("schleife2"))));
        const FileTest loop = TestRegularFile(path(QStringLiteral("schleife1/x.pdf")));
        QCOMPARE(loop.outcome, FileTest::Failed);
        QCOMPARE(loop.error, ELOOP);
        // For a bare errno, FileErrorText gives the short text, without the explanation that
        // OsErrorText adds for EIO.
        QCOMPARE(FileErrorText(EIO), QStringLiteral("Ein-/Ausgabefehler"));
        QCOMPARE(FileErrorText(EACCES), QStringLiteral("keine Berechtigung"));
    }

    // A folder that an ordinary user cannot search (mode 700, another owner): its files are not
    // missing for that user, the test failed, and the reason names the folder.
    void folderWithoutPermission()
    {
        QTemporaryDir top;
        QVERIFY(top.isValid());
        // The owner may read, write and search top; group and others may read and search it.
        QVERIFY(QFile::setPermissions(top.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                      QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                                      QFileDevice::ExeGroup));
        // Every folder above must be searchable for the ordinary user.
        for (QString d = QFileInfo(top.path()).absolutePath(); d != QStringLiteral("/");
             d = QFileInfo(d).absolutePath())
            if (!(QFileInfo(d).permissions() & QFileDevice::ExeOther))
                QSKIP("a folder above the temporary folder cannot be searched by an ordinary user");
        const QString share = top.path() + QStringLiteral("/share/");
        QVERIFY(WriteTestFile(share + QStringLiteral("Privat/Lohn/a.pdf")));
        QVERIFY(WriteTestFile(share + QStringLiteral("offen.pdf")));
        // share is open to all, so offen.pdf can be reached; Privat has mode 700 and another
        // owner, so the ordinary user cannot enter it.
        QVERIFY(::chmod(QFile::encodeName(share).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(share + QStringLiteral("Privat")).constData(), 0700) == 0);
        // Runs in the child under the ordinary user's id. It sends the private file's outcome and
        // errno, the open file's outcome, then "|" and the reason.
        const QByteArray out = asOrdinaryUser([&]() -> QByteArray {
            const FileTest privat = TestRegularFile(share + QStringLiteral("Privat/Lohn/a.pdf"));
            const FileTest offen = TestRegularFile(share + QStringLiteral("offen.pdf"));
            // The reason is expected to name Privat/, the folder that could not be entered, not
            // the file and not Lohn.
            const QString reason =
                ShareRoots::failedReason(share, share + QStringLiteral("Privat/Lohn/a.pdf"), privat.error);
            return QByteArray::number(int(privat.outcome)) + ' ' + QByteArray::number(privat.error) + ' ' +
                   QByteArray::number(int(offen.outcome)) + '|' + reason.toUtf8();
        });
        // setuid fails unless the test runs as root, and then there is no other user to test as.
        if (out == "!setuid")
            QSKIP("no ordinary user id to test with (not root)");
        // The private file is Failed with EACCES, offen.pdf Exists, and the reason is "keine
        // Berechtigung: " followed by the Privat folder.
        QCOMPARE(QString::fromUtf8(out),
                 QString::number(int(FileTest::Failed)) + u' ' + QString::number(EACCES) + u' ' +
                     QString::number(int(FileTest::Exists)) + QStringLiteral("|keine Berechtigung: ") +
                     share + QStringLiteral("Privat/"));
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
        // 1000 paths cycle through five kinds: a file that exists, a missing file with a new name
        // each time, a folder, an empty path, and a second file that exists; 1 marks the expected
        // Exists.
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
        // threadCount gives back the number asked for.
        ExistencePool pool(threads);
        QCOMPARE(pool.threadCount(), threads);
        // Three rounds on the same pool, each with a new results vector, must give the same
        // answers in path order.
        for (int round = 0; round < 3; ++round) {
            std::vector<FileTest> results;
            pool.test(paths, results);
            QVERIFY(existsOf(results) == expected);
            for (const FileTest& t : results)
                QVERIFY(t.outcome != FileTest::Failed);
        }
        // none starts with two elements, and testing no paths must leave it empty, so results are
        // replaced, not appended to.
        std::vector<FileTest> none(2);
        pool.test({}, none);
        QVERIFY(none.empty());
    }

    // A folder holding many of the paths is read once; what its listing does not show as a regular
    // file is tested by itself, so links, other kinds and files that appear later come out as
    // a test of each would give.
    void poolReadsFoldersWhole()
    {
        const QString f = path(QStringLiteral("viele/"));
        // Ordner.pdf is made as a folder with a file's name.
        QVERIFY(QDir().mkpath(f + QStringLiteral("Ordner.pdf")));
        QStringList paths;
        std::vector<unsigned char> expected;
        for (int i = 0; i < 20; ++i) {
            QVERIFY(WriteTestFile(f + QStringLiteral("d%1.pdf").arg(i)));
            paths << f + QStringLiteral("d%1.pdf").arg(i);
            expected.push_back(1);
        }
        // link.pdf links to a regular file, ordnerlink.pdf to a folder, and ins-leere.pdf to a
        // name that does not exist.
        QVERIFY(QFile::link(f + QStringLiteral("d1.pdf"), f + QStringLiteral("link.pdf")));
        QVERIFY(QFile::link(f + QStringLiteral("Ordner.pdf"), f + QStringLiteral("ordnerlink.pdf")));
        QVERIFY(QFile::link(f + QStringLiteral("weg.pdf"), f + QStringLiteral("ins-leere.pdf")));
        // Each extra name, with whether it should count as there. Only the link to a regular file
        // does; D1.pdf differs from d1.pdf in case, "d1.pdf/" asks for a folder, and neu.pdf and
        // weg.pdf do not exist.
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
        std::vector<FileTest> results;
        pool.test(paths, results);
        QVERIFY(existsOf(results) == expected);
        // The 20 plain files come from one listing of the folder, and each of the eight extra
        // names is tested by itself.
        QCOMPARE(pool.foldersListed(), 1);
        QCOMPARE(pool.pathsTestedSingly(), qint64(others.size()));

        // A file written after the folder was read is found all the same.
        QVERIFY(WriteTestFile(f + QStringLiteral("neu.pdf")));
        // neu.pdf is now expected to be there.
        expected[size_t(paths.indexOf(f + QStringLiteral("neu.pdf")))] = 1;
        // The second round lists no folder again (the count stays 1), yet neu.pdf is found,
        // because it is tested by itself.
        pool.test(paths, results);
        QVERIFY(existsOf(results) == expected);
        QCOMPARE(pool.foldersListed(), 1);
    }

    // A folder's paths need not follow each other to make it read as a whole; names with umlauts
    // are found in the listing by their bytes, names in another letter case, with a NUL inside or
    // missing are not.
    void poolReadsFoldersOfInterleavedPaths()
    {
        // f holds 20 files, and g's e.pdf follows each odd one, so f's paths never lie side by
        // side for long.
        const QString f = path(QStringLiteral("wechsel/"));
        const QString g = path(QStringLiteral("anders/"));
        QVERIFY(WriteTestFile(g + QStringLiteral("e.pdf")));
        QStringList paths;
        std::vector<unsigned char> expected;
        for (int i = 0; i < 20; ++i) {
            // Odd names hold an umlaut, a blank and ß, so finding them in the listing depends on
            // their exact bytes.
            const QString name = i % 2 ? QStringLiteral("Prüfbericht-%1 ß.pdf").arg(i)
                                       : QStringLiteral("Zeichnung-%1.pdf").arg(i);
            QVERIFY(WriteTestFile(f + name));
            paths << f + name;
            expected.push_back(1);
            if (i % 2) {
                paths << g + QStringLiteral("e.pdf");
                expected.push_back(1);
            }
        }
        // Near misses of existing names: ß written as SS, a lower-case initial, a NUL inside, and
        // a trailing blank; all must be missing.
        const QStringList others = {
            QStringLiteral("Prüfbericht-1 SS.pdf"), QStringLiteral("prüfbericht-1 ß.pdf"),
            QStringLiteral("Prüfbericht-1 ß.pdf").insert(3, QChar(0)),
            QStringLiteral("Zeichnung-0.pdf").insert(4, QChar(0)), QStringLiteral("Zeichnung-0.pdf ")};
        for (const QString& name : others) {
            paths << f + name;
            expected.push_back(0);
        }
        ExistencePool pool(4);
        std::vector<FileTest> results;
        pool.test(paths, results);
        QVERIFY(existsOf(results) == expected);
        QCOMPARE(pool.foldersListed(), 1);
        // Only f is listed. g's path appears 10 times and is tested by itself each time, as are
        // the 5 names that f's listing does not show.
        QCOMPARE(pool.pathsTestedSingly(), qint64(10 + others.size()));
    }

    // On a share that fails: each error survives the pool as it is, a listing that fails makes no
    // file missing (each is asked for by itself), and "no such file" stays missing.
    void poolOnFailingShare_data()
    {
        // rule is the fault's name as FaultFs takes it, and error is the errno expected from it.
        QTest::addColumn<QString>("rule");
        QTest::addColumn<int>("error");
        QTest::newRow("EIO") << "EIO" << EIO;
        QTest::newRow("ESTALE") << "ESTALE" << ESTALE;
        QTest::newRow("ENOTCONN") << "ENOTCONN" << ENOTCONN;
        QTest::newRow("EACCES") << "EACCES" << EACCES;
        QTest::newRow("ETIMEDOUT") << "ETIMEDOUT" << ETIMEDOUT;
        QTest::newRow("EHOSTDOWN") << "EHOSTDOWN" << EHOSTDOWN;
    }
    void poolOnFailingShare()
    {
        QFETCH(QString, rule);
        QFETCH(int, error);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("quelle/"));
        for (int i = 0; i < 20; ++i)
            QVERIFY(WriteTestFile(source + QStringLiteral("viele/d%1.pdf").arg(i)));
        QVERIFY(WriteTestFile(source + QStringLiteral("viele/kaputt.pdf")));
        QVERIFY(WriteTestFile(source + QStringLiteral("heil/h.pdf")));
        // The listing of "viele" fails, its files can still be asked for; "kaputt.pdf" always fails.
        FaultFs fs(source, dir.filePath(QStringLiteral("mnt")),
                   {rule + QStringLiteral("=opendir:/viele"), rule + QStringLiteral("=kaputt.pdf")});
        FAULTFS_OR_SKIP(fs);
        // Paths go through the mount point, not through source, so that the faults apply.
        const QString mnt = fs.mountPoint() + u'/';
        QStringList paths;
        std::vector<FileTest> expected;
        for (int i = 0; i < 20; ++i) {
            paths << mnt + QStringLiteral("viele/d%1.pdf").arg(i);
            expected.push_back({FileTest::Exists, 0});
        }
        paths << mnt + QStringLiteral("viele/kaputt.pdf") << mnt + QStringLiteral("viele/fehlt.pdf")
              << mnt + QStringLiteral("heil/h.pdf") << mnt + QStringLiteral("heil/weg.pdf");
        // kaputt.pdf fails with the rule's errno, fehlt.pdf is missing, heil's file is there, and
        // weg.pdf is missing.
        expected.push_back({FileTest::Failed, error});
        expected.push_back({FileTest::Missing, 0});
        expected.push_back({FileTest::Exists, 0});
        expected.push_back({FileTest::Missing, 0});
        ExistencePool pool(8);
        std::vector<FileTest> results;
        pool.test(paths, results);
        for (size_t i = 0; i < results.size(); ++i) {
            QCOMPARE(int(results[i].outcome), int(expected[i].outcome));
            QCOMPARE(results[i].error, expected[i].error);
        }
        // With the listing of viele failing, every path was tested by itself.
        QCOMPARE(pool.pathsTestedSingly(), qint64(paths.size()));

        // The whole share gone in the middle: every test fails, none is missing.
        QVERIFY(fs.setFaults(rule + QStringLiteral(" *")));
        pool.test(paths, results);
        for (const FileTest& t : results) {
            QCOMPARE(int(t.outcome), int(FileTest::Failed));
            QCOMPARE(t.error, error);
        }
        // With the faults cleared, the same pool finds the first file again.
        QVERIFY(fs.setFaults(QString()));
        pool.test(paths, results);
        QCOMPARE(int(results[0].outcome), int(FileTest::Exists));
    }

    // The lists' marking: a link whose test failed is not marked missing, its tooltip says why; a
    // name that Windows does not allow is invalid without asking the share; a trailing dot names
    // the file without it.
    void storedLinkStateOnFailingShare()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("quelle/"));
        QVERIFY(WriteTestFile(source + QStringLiteral("Zeichnungen/a.pdf")));
        QVERIFY(WriteTestFile(source + QStringLiteral("Zeichnungen/Angebot.pdf")));
        QVERIFY(WriteTestFile(source + QStringLiteral("Zeichnungen/kaputt.pdf")));
        QVERIFY(WriteTestFile(source + QStringLiteral("Privat/p.pdf")));
        // Reading kaputt.pdf fails with EIO, and entering Privat fails with EACCES.
        FaultFs fs(source, dir.filePath(QStringLiteral("mnt")),
                   {QStringLiteral("EIO=kaputt.pdf"), QStringLiteral("EACCES=/Privat")});
        FAULTFS_OR_SKIP(fs);
        const QString root = fs.mountPoint() + u'/';
        PathMap map;
        // K: maps to the mount point, which becomes the current mapping for StoredLinkState and
        // LocalLinkPath.
        QVERIFY(map.add(QStringLiteral("K:\\"), root));
        SetCurrentPathMap(map);
        ForgetCheckedRoots();
        struct Case
        {
            const char* folder;
            const char* file;
            LinkState state;
            QString why;
        };
        // A trailing dot, on the file or on a folder step, names the file without it. kaputt.pdf's
        // reason names the root and the short EIO text, Privat's names the folder, and a forbidden
        // name is Missing with its own reason.
        const QList<Case> cases{
            {"K:\\Zeichnungen\\", "a.pdf", LinkState::Exists, QString()},
            {"K:\\Zeichnungen\\", "fehlt.pdf", LinkState::Missing, QString()},
            {"K:\\Zeichnungen\\", "Angebot.pdf.", LinkState::Exists, QString()},
            {"K:\\Zeichnungen.\\", "Angebot.pdf. ", LinkState::Exists, QString()},
            {"K:\\Zeichnungen\\", "kaputt.pdf", LinkState::Failed,
             QStringLiteral("Nicht geprüft: ") + root + QStringLiteral(": Ein-/Ausgabefehler")},
            {"K:\\Privat\\", "p.pdf", LinkState::Failed,
             QStringLiteral("Nicht geprüft: keine Berechtigung: ") + root + QStringLiteral("Privat/")},
            {"K:\\Zeichnungen\\", "a?.pdf", LinkState::Missing,
             QStringLiteral("Name unter Windows nicht zulässig")},
        };
        for (const Case& c : cases) {
            QString why = QStringLiteral("old");
            QCOMPARE(int(StoredLinkState(QString::fromUtf8(c.folder), QString::fromUtf8(c.file), &why)),
                     int(c.state));
            QCOMPARE(why, c.why);
        }
        // LocalLinkPath drops the trailing dot as well.
        QCOMPARE(LocalLinkPath(QStringLiteral("K:\\Zeichnungen\\"), QStringLiteral("Angebot.pdf.")),
                 root + QStringLiteral("Zeichnungen/Angebot.pdf"));
        // A forbidden name reached no file system at all.
        fs.clearLog();
        QString why;
        QCOMPARE(StoredLinkState(QStringLiteral("K:\\Zeichnungen\\"), QStringLiteral("b<1>.pdf"), &why),
                 LinkState::Missing);
        QCOMPARE(why, QStringLiteral("Name unter Windows nicht zulässig"));
        // The log stays empty: the forbidden name was never looked up on the share.
        QCOMPARE(fs.log(), QStringList());
        SetCurrentPathMap(PathMap());
        ForgetCheckedRoots();
    }

    // The end of a scan asks afresh: a root that went away meanwhile is not reachable then.
    void recheck()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("quelle/"));
        QVERIFY(WriteTestFile(source + QStringLiteral("a.pdf")));
        FaultFs fs(source, dir.filePath(QStringLiteral("mnt")));
        FAULTFS_OR_SKIP(fs);
        PathMap map;
        QVERIFY(map.add(QStringLiteral("S:\\"), fs.mountPoint()));
        ShareRoots roots(map, QString(), QString());
        const QString root = fs.mountPoint() + u'/';
        // The first check finds the root reachable, and the answer is kept.
        QVERIFY(roots.isReachable(root));
        QVERIFY(fs.setFaults(QStringLiteral("ENOTCONN *")));
        QVERIFY(roots.isReachable(root)); // kept
        // recheck asks again and finds the share gone; classify then gives Unreachable, since the
        // new answer replaces the kept one.
        QVERIFY(!roots.recheck(root));
        QCOMPARE(roots.classify(QStringLiteral("S:\\a.pdf")).state, LinkState::Unreachable);
    }
};

QTEST_GUILESS_MAIN(TestShareCheck)
#include "tst_sharecheck.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "scriptedmessages.h"
#include "testfiles.h"
#include "util/inifile.h"
#include "util/pathmap.h"
#include "util/sharecheck.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// "K:\=/mnt/k|\\srv\dok\=/media/dok/" -> pairs in that order.
PathMap mapOf(const QString& pairs)
{
    PathMap map;
    // Splitting an empty text gives one empty part, so this check keeps the rows that have no
    // pairs away from addPairText.
    if (!pairs.isEmpty())
        for (const QString& pair : pairs.split(u'|'))
            if (!map.addPairText(pair))
                qFatal("bad pair in test table");
    return map;
}

} // namespace

// Tests PathMap in both directions between stored paths (Windows or Linux form) and local ones,
// its parsing of pair texts, loading and saving of the pair files, and the notice for links
// outside every mapped folder.
class TestPathMap : public QObject
{
    Q_OBJECT
private slots:
    // Before each test function, KVDOKMAN_PATHMAP_FILE is set to a path that does not exist.
    void init() { qputenv("KVDOKMAN_PATHMAP_FILE", "/nonexistent/pfadzuordnung.ini"); }
    // After each test, the current mapping is emptied and the once-per-run notice is reset, so
    // StoredFormOf and the notice checks start from nothing.
    void cleanup()
    {
        SetCurrentPathMap(PathMap());
        ResetOutsideMappedFoldersNotice();
    }

    void toLocal_data()
    {
        QTest::addColumn<QString>("pairs");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("local");
        // k maps drive K: to /mnt/k; most rows reuse it.
        const QString k = QStringLiteral("K:\\=/mnt/k");
        QTest::newRow("drive") << k << "K:\\Zeichnungen\\a.pdf"
                               << "/mnt/k/Zeichnungen/a.pdf";
        // Drive letters match in either case: "k:" finds the pair written as "K:\".
        QTest::newRow("drive lower case") << k << "k:\\Zeichnungen\\a.pdf"
                                          << "/mnt/k/Zeichnungen/a.pdf";
        // The pair itself may use a lower-case drive letter and a trailing slash on the local
        // folder.
        QTest::newRow("drive pair lower case") << "k:\\=/mnt/k/"
                                               << "K:\\a.pdf"
                                               << "/mnt/k/a.pdf";
        QTest::newRow("drive folder only") << k << "K:\\Zeichnungen\\"
                                           << "/mnt/k/Zeichnungen/";
        // "K:" alone maps to the local folder with a trailing slash, "/mnt/k/".
        QTest::newRow("drive itself without separator") << k << "K:"
                                                        << "/mnt/k/";
        // Forward slashes in a stored Windows path work as separators as well.
        QTest::newRow("drive with forward slashes") << k << "K:/Zeichnungen/a.pdf"
                                                    << "/mnt/k/Zeichnungen/a.pdf";
        QTest::newRow("pair without separator") << "K:=/mnt/k"
                                                << "K:\\a.pdf"
                                                << "/mnt/k/a.pdf";
        // A stored path that no pair matches comes back unchanged.
        QTest::newRow("other drive unmapped") << k << "Q:\\a.pdf"
                                              << "Q:\\a.pdf";
        // Only the prefix is replaced and backslashes become slashes; the rest keeps its letter
        // case.
        QTest::newRow("case of the rest kept") << k << "K:\\Ordner\\Datei.PDF"
                                               << "/mnt/k/Ordner/Datei.PDF";
        QTest::newRow("unc") << "\\\\srv\\dok\\=/media/dok"
                             << "\\\\srv\\dok\\Zeichnungen\\a.pdf"
                             << "/media/dok/Zeichnungen/a.pdf";
        // UNC server and share names match regardless of case.
        QTest::newRow("unc other case") << "\\\\SRV\\Dok\\=/media/dok"
                                        << "\\\\srv\\DOK\\z\\a.pdf"
                                        << "/media/dok/z/a.pdf";
        QTest::newRow("unc prefix is no partial name") << "\\\\srv\\dok\\=/media/dok"
                                                       << "\\\\srv\\dokumente\\a.pdf"
                                                       << "\\\\srv\\dokumente\\a.pdf";
        QTest::newRow("drive prefix is no partial name") << "K:\\Zeich=/mnt/z"
                                                         << "K:\\Zeichnungen\\a.pdf"
                                                         << "K:\\Zeichnungen\\a.pdf";
        // With nested stored prefixes, the longest one that matches wins, whatever order the pairs
        // were added in; the shorter one still serves paths outside the longer.
        QTest::newRow("nested: longest wins") << "K:\\=/mnt/k|K:\\Zeichnungen\\=/srv/zeich"
                                              << "k:\\zeichnungen\\a.pdf"
                                              << "/srv/zeich/a.pdf";
        QTest::newRow("nested: longest wins, any order") << "K:\\Zeichnungen\\=/srv/zeich|K:\\=/mnt/k"
                                                         << "K:\\Zeichnungen\\a.pdf"
                                                         << "/srv/zeich/a.pdf";
        QTest::newRow("nested: shorter for the rest") << "K:\\=/mnt/k|K:\\Zeichnungen\\=/srv/zeich"
                                                      << "K:\\Briefe\\a.pdf"
                                                      << "/mnt/k/Briefe/a.pdf";
        QTest::newRow("no pair") << ""
                                 << "K:\\Zeichnungen\\a.pdf"
                                 << "K:\\Zeichnungen\\a.pdf";
        QTest::newRow("no pair, linux path") << ""
                                             << "/srv/a.pdf"
                                             << "/srv/a.pdf";
        QTest::newRow("linux path kept") << k << "/srv/dok/a.pdf"
                                         << "/srv/dok/a.pdf";
        // Linux prefixes compare with case, unlike Windows ones, so /ALT/dok is left alone.
        QTest::newRow("linux prefix is case-sensitive") << "/alt/dok/=/neu/dok"
                                                        << "/ALT/dok/a.pdf"
                                                        << "/ALT/dok/a.pdf";
        QTest::newRow("linux prefix") << "/alt/dok/=/neu/dok"
                                      << "/alt/dok/x/a.pdf"
                                      << "/neu/dok/x/a.pdf";
        // Trailing slashes on the local folder fold into one: "/mnt/k/" and "/mnt/k//" both give
        // "/mnt/k/a.pdf".
        QTest::newRow("local folder with trailing slash") << "K:\\=/mnt/k/"
                                                          << "K:\\a.pdf"
                                                          << "/mnt/k/a.pdf";
        QTest::newRow("local folder with two slashes") << "K:\\=/mnt/k//"
                                                       << "K:\\a.pdf"
                                                       << "/mnt/k/a.pdf";
        // A later pair for the same stored prefix, in any case and with or without the backslash,
        // replaces the earlier one: "k:" overrides "K:\".
        QTest::newRow("user pair overrides") << "K:\\=/mnt/k|k:=/home/u/k"
                                             << "K:\\a.pdf"
                                             << "/home/u/k/a.pdf";
    }
    void toLocal()
    {
        QFETCH(QString, pairs);
        QFETCH(QString, stored);
        QFETCH(QString, local);
        // Each row builds a fresh map from its pairs and maps stored to local.
        QCOMPARE(mapOf(pairs).toLocal(stored), local);
    }

    void toStored_data()
    {
        QTest::addColumn<QString>("pairs");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("stored");
        // The reverse direction: the local folder of the best pair is replaced by its stored
        // prefix, and slashes become backslashes for a Windows prefix.
        QTest::newRow("drive") << "K:\\=/mnt/k"
                               << "/mnt/k/Zeichnungen/a.pdf"
                               << "K:\\Zeichnungen\\a.pdf";
        QTest::newRow("drive, folder with slash") << "K:\\=/mnt/k/"
                                                  << "/mnt/k/Zeichnungen/"
                                                  << "K:\\Zeichnungen\\";
        // The local folder itself, given without a slash, comes back as the bare stored prefix
        // "K:\".
        QTest::newRow("the folder itself") << "K:\\=/mnt/k/"
                                           << "/mnt/k"
                                           << "K:\\";
        QTest::newRow("unc") << "\\\\srv\\dok=/media/dok"
                             << "/media/dok/a/b.pdf"
                             << "\\\\srv\\dok\\a\\b.pdf";
        QTest::newRow("outside every folder") << "K:\\=/mnt/k"
                                              << "/home/u/a.pdf"
                                              << "/home/u/a.pdf";
        // "/mnt/kk" is not under "/mnt/k": local folders also match whole steps only.
        QTest::newRow("partial folder name") << "K:\\=/mnt/k"
                                             << "/mnt/kk/a.pdf"
                                             << "/mnt/kk/a.pdf";
        // With nested local folders the deepest one wins, so /mnt/k/Zeichnungen/a.pdf becomes
        // Z:\a.pdf and not K:\Zeichnungen\a.pdf.
        QTest::newRow("nested local folders") << "K:\\=/mnt/k|Z:\\=/mnt/k/Zeichnungen"
                                              << "/mnt/k/Zeichnungen/a.pdf"
                                              << "Z:\\a.pdf";
        // Local folders compare with case, so /MNT/k is not under /mnt/k.
        QTest::newRow("local is case-sensitive") << "K:\\=/mnt/k"
                                                 << "/MNT/k/a.pdf"
                                                 << "/MNT/k/a.pdf";
        // A Linux stored prefix keeps its slashes: /neu/dok/x/a.pdf goes back to /alt/dok/x/a.pdf.
        QTest::newRow("linux prefix keeps /") << "/alt/dok/=/neu/dok"
                                              << "/neu/dok/x/a.pdf"
                                              << "/alt/dok/x/a.pdf";
        QTest::newRow("no pair") << ""
                                 << "/mnt/k/a.pdf"
                                 << "/mnt/k/a.pdf";
    }
    void toStored()
    {
        QFETCH(QString, pairs);
        QFETCH(QString, local);
        QFETCH(QString, stored);
        // The map is asked directly, then through StoredFormOf after it has been made current, and
        // both must give the same stored form.
        const PathMap map = mapOf(pairs);
        QCOMPARE(map.toStored(local), stored);
        // Through the current mapping, as the write paths call it.
        SetCurrentPathMap(map);
        QCOMPARE(StoredFormOf(local), stored);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("drive") << "K:\\Zeichnungen\\Teil 1\\a.pdf";
        QTest::newRow("drive lower case") << "k:\\zeichnungen\\a.pdf";
        QTest::newRow("unc") << "\\\\srv\\dok\\Briefe\\b.doc";
        QTest::newRow("unc upper case") << "\\\\SRV\\DOK\\Briefe\\b.doc";
        QTest::newRow("nested") << "K:\\Zeichnungen\\Archiv\\c.dwg";
        QTest::newRow("folder") << "K:\\Zeichnungen\\";
        QTest::newRow("unmapped drive") << "Q:\\x\\y.pdf";
        QTest::newRow("linux") << "/home/u/a.pdf";
    }
    void roundTrip()
    {
        QFETCH(QString, stored);
        // Three pairs, two of them nested under K:; the rows cover mapped, nested, unmapped and
        // Linux paths in both letter cases.
        const PathMap map = mapOf(
            QStringLiteral("K:\\=/mnt/k|K:\\Zeichnungen\\Archiv=/srv/archiv|\\\\srv\\dok\\=/media/dok"));
        const QString local = map.toLocal(stored);
        const QString back = map.toStored(local);
        // The same path; a Windows prefix may come back in the pair's case, the rest exactly.
        const int pair = map.pairForStored(stored);
        if (pair < 0) {
            QCOMPARE(local, stored);
            QCOMPARE(back, stored);
        } else {
            // n is the length of the pair's stored prefix, and only those first n characters may
            // differ, and only in case. For example, "k:\zeichnungen\a.pdf" uses the pair "K:\" (n
            // = 3) and may come back as "K:\zeichnungen\a.pdf".
            const qsizetype n = map.pairs().at(pair).stored.size();
            QCOMPARE(back.left(n).compare(stored.left(n), Qt::CaseInsensitive), 0);
            QCOMPARE(back.mid(n), stored.mid(n));
        }
        // Mapping the returned form again gives the same local path, so the round trip is stable.
        QCOMPARE(map.toLocal(back), local);
    }

    void badPairs_data()
    {
        QTest::addColumn<QString>("pairText");
        QTest::newRow("no =") << "K:\\/mnt/k";
        QTest::newRow("empty stored") << "=/mnt/k";
        QTest::newRow("empty local") << "K:\\=";
        QTest::newRow("relative local") << "K:\\=mnt/k";
        // "/x=/y=/z" has two "=" signs that are each followed by an absolute local folder, so the
        // split is ambiguous; the same holds for the Windows row.
        QTest::newRow("two ways to split") << "/x=/y=/z";
        QTest::newRow("two ways to split, Windows") << "K:\\a==/mnt/b=/c";
        // A quoted prefix must be followed by "=" right after its closing quote, and a quote must
        // be closed.
        QTest::newRow("quoted without =") << "\"K:\\a=b\\\"/mnt/ab";
        QTest::newRow("quote not closed") << "\"K:\\a=/mnt/ab";
        QTest::newRow("quoted, relative local") << "\"K:\\a\"=mnt";
    }
    void badPairs()
    {
        QFETCH(QString, pairText);
        PathMap map;
        QString problem;
        // A rejected pair leaves the map empty and fills problem with a message that starts with
        // the pair text in double quotes.
        QVERIFY(!map.addPairText(pairText, &problem));
        QVERIFY(map.isEmpty());
        QVERIFY2(problem.startsWith(QStringLiteral("Die Zuordnung \"") + pairText + u'"'),
                 qPrintable(problem));
        // Only the ambiguous rows, whose tags start with "two ways", must say "mehrdeutig" in
        // their message.
        QCOMPARE(problem.contains(QStringLiteral("mehrdeutig")),
                 QString(QTest::currentDataTag()).startsWith("two ways"));
    }

    // A stored prefix may hold "=": the text splits at the one "=" an absolute local folder follows,
    // or after a stored prefix in double quotes.
    void pairsWithEquals_data()
    {
        QTest::addColumn<QString>("pairText");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("local");
        // As the expected pairs show, a stored prefix gets a trailing backslash and a local folder
        // a trailing slash.
        QTest::newRow("plain") << "K:\\=/mnt/k"
                               << "K:\\"
                               << "/mnt/k/";
        // In "K:\a=b\=/mnt/ab" only the last "=" is followed by "/", so the prefix keeps "a=b\".
        QTest::newRow("= in the stored prefix") << "K:\\a=b\\=/mnt/ab"
                                                << "K:\\a=b\\"
                                                << "/mnt/ab/";
        // In "K:\=/mnt/k=1" the second "=" is followed by "1", not by an absolute folder, so it
        // belongs to the local folder.
        QTest::newRow("= in the local folder") << "K:\\=/mnt/k=1"
                                               << "K:\\"
                                               << "/mnt/k=1/";
        // In "\\srv\a==/mnt/a" the first "=" is followed by "=", so the split falls at the second
        // and the prefix ends in "a=".
        QTest::newRow("= at the stored prefix's end") << "\\\\srv\\a==/mnt/a"
                                                      << "\\\\srv\\a=\\"
                                                      << "/mnt/a/";
        // Between double quotes, the prefix may itself hold "=/"; the split comes right after the
        // closing quote.
        QTest::newRow("quoted") << "\"K:\\a==/b\"=/mnt/b=/c"
                                << "K:\\a==/b\\"
                                << "/mnt/b=/c/";
        QTest::newRow("quoted plain") << "\"K:\\\"=/mnt/k"
                                      << "K:\\"
                                      << "/mnt/k/";
    }
    void pairsWithEquals()
    {
        QFETCH(QString, pairText);
        QFETCH(QString, stored);
        QFETCH(QString, local);
        PathMap map;
        QString problem;
        QVERIFY2(map.addPairText(pairText, &problem), qPrintable(problem));
        // The map holds exactly one pair, in its normalised form.
        QCOMPARE(map.pairs(), (QList<PathPair>{PathPair{stored, local}}));
    }

    void unmappedWindowsPath_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("unmapped");
        QTest::addColumn<QString>("prefix");
        // The check is true only for Windows-form paths that no pair covers. found then gets the
        // prefix that would need a pair: the drive in upper case with a backslash, or the server
        // and share with a trailing backslash, even when the share is given with nothing after it.
        QTest::newRow("mapped drive") << "k:\\a.pdf" << false << "";
        QTest::newRow("unmapped drive") << "q:\\x\\a.pdf" << true << "Q:\\";
        QTest::newRow("unmapped unc") << "\\\\other\\share\\x\\a.pdf" << true << "\\\\other\\share\\";
        QTest::newRow("unmapped unc share only") << "\\\\other\\share" << true << "\\\\other\\share\\";
        QTest::newRow("mapped unc other case") << "\\\\SRV\\DOK\\a.pdf" << false << "";
        // Linux and relative paths are no Windows paths, and neither is a name with a colon that
        // is no drive; found stays empty for them.
        QTest::newRow("linux") << "/srv/a.pdf" << false << "";
        QTest::newRow("relative") << "demo/files/a.pdf" << false << "";
        QTest::newRow("name with colon") << "ab:c.pdf" << false << "";
    }
    void unmappedWindowsPath()
    {
        QFETCH(QString, stored);
        QFETCH(bool, unmapped);
        QFETCH(QString, prefix);
        const PathMap map = mapOf(QStringLiteral("K:\\=/mnt/k|\\\\srv\\dok\\=/media/dok"));
        QString found;
        QCOMPARE(map.isUnmappedWindowsPath(stored, &found), unmapped);
        QCOMPARE(found, prefix);
    }

    void storedForms()
    {
        // Both stored prefixes lead to the same local folder, so one local path has three stored
        // forms: itself and one for each pair.
        const PathMap map = mapOf(QStringLiteral("K:\\=/mnt/k|\\\\srv\\dok\\=/mnt/k"));
        const QStringList forms = map.storedFormsOf(QStringLiteral("/mnt/k/Zeichnungen/a.pdf"));
        QVERIFY(forms.contains(QStringLiteral("/mnt/k/Zeichnungen/a.pdf")));
        QVERIFY(forms.contains(QStringLiteral("K:\\Zeichnungen\\a.pdf")));
        QVERIFY(forms.contains(QStringLiteral("\\\\srv\\dok\\Zeichnungen\\a.pdf")));
        // Each form must lead back to the same local path, so a search by any of them finds the
        // same file.
        for (const QString& form : forms)
            QCOMPARE(map.toLocal(form), QStringLiteral("/mnt/k/Zeichnungen/a.pdf"));
        // Without pairs, the only form is the path itself.
        QCOMPARE(mapOf(QString()).storedFormsOf(QStringLiteral("/x/a.pdf")), QStringList{"/x/a.pdf"});
    }

    // The workstation's file and the user's section: the user's pair for the same prefix (in any
    // case) wins, the others add; the other sections of the user's file survive a save.
    void loadAndSave()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // system is the workstation's pair file; user also holds a section other than the user's
        // pairs.
        const QString system = dir.filePath(QStringLiteral("pfadzuordnung.ini"));
        const QString user = dir.filePath(QStringLiteral("MK.CFG"));
        // Lines use CRLF; the line without "=" and the pair with a relative local folder are left
        // out, which leaves two pairs from this file.
        QVERIFY(WriteTestFile(system, "[Pfadzuordnung]\r\nK:\\=/mnt/k\r\n\\\\srv\\dok\\=/media/dok/\r\n"
                                      "bad line\r\nX:\\=relative\r\n"));
        QVERIFY(WriteTestFile(user, "[KvDokMan]\r\nchkArtikelNurMitDoks=1\r\n[KvDokManPfade]\r\n"
                                    "k:\\=/home/mk/k\r\nZ:\\=/mnt/z\r\n"));
        PathMap map = PathMap::load(system, user);
        // Three pairs: the user's "k:\" replaces the system's K:, the system's UNC pair stays, and
        // the user's Z: is added.
        QCOMPARE(map.pairs().size(), 3);
        QCOMPARE(map.toLocal(QStringLiteral("K:\\a.pdf")), QStringLiteral("/home/mk/k/a.pdf"));
        QCOMPARE(map.toLocal(QStringLiteral("\\\\srv\\dok\\a.pdf")), QStringLiteral("/media/dok/a.pdf"));
        QCOMPARE(map.toLocal(QStringLiteral("Z:\\a.pdf")), QStringLiteral("/mnt/z/a.pdf"));

        // Saving replaces only the user's section of pairs; the KvDokMan section must still read 1
        // afterwards.
        QVERIFY(PathMap::saveUserPairs(user, {PathPair{"Q:\\", "/mnt/q/"}}));
        QCOMPARE(IniFile(user).readString(QStringLiteral("KvDokMan"), QStringLiteral("chkArtikelNurMitDoks")),
                 QStringLiteral("1"));
        QCOMPARE(PathMap::loadUserPairs(user), (QList<PathPair>{PathPair{"Q:\\", "/mnt/q/"}}));
        map = PathMap::load(system, user);
        // With the user's k: pair gone, the system's K: pair serves again, and the saved Q: pair
        // matches a lower-case drive.
        QCOMPARE(map.toLocal(QStringLiteral("K:\\a.pdf")), QStringLiteral("/mnt/k/a.pdf"));
        QCOMPARE(map.toLocal(QStringLiteral("q:\\a.pdf")), QStringLiteral("/mnt/q/a.pdf"));

        // Saving no pairs empties the section; an empty or missing file name on either side gives
        // no pairs from it.
        QVERIFY(PathMap::saveUserPairs(user, {}));
        QVERIFY(PathMap::loadUserPairs(user).isEmpty());
        QCOMPARE(PathMap::load(QString(), user).pairs().size(), 0);
        QCOMPARE(PathMap::load(dir.filePath(QStringLiteral("missing.ini")), QString()).pairs().size(), 0);
    }

    // Writing a link to a file outside every mapped folder: one notice per run, none without pairs
    // and none for files under a mapped folder.
    void outsideNotice()
    {
        // messages collects the texts that the notice produces, so they can be counted and read.
        ScriptedMessages messages;
        // Without any pairs there is no notice, even for a path outside every folder.
        QCOMPARE(OutsideMappedFoldersNotice(QStringLiteral("/home/u/a.pdf")), QString());
        SetCurrentPathMap(mapOf(QStringLiteral("K:\\=/mnt/k")));
        // A file under the mapped folder needs no notice.
        QCOMPARE(OutsideMappedFoldersNotice(QStringLiteral("/mnt/k/a.pdf")), QString());
        // Two files lie outside the mapped folder, but only the first produces a message, and that
        // message names it.
        TellIfOutsideMappedFolders(QStringLiteral("/home/u/a.pdf"));
        TellIfOutsideMappedFolders(QStringLiteral("/home/u/b.pdf"));
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY(messages.texts().first().contains(QStringLiteral("/home/u/a.pdf")));
        QVERIFY(messages.texts().first().contains(QStringLiteral("Windows-Arbeitsplätzen")));
        // After a reset, the notice is due again.
        ResetOutsideMappedFoldersNotice();
        QVERIFY(!OutsideMappedFoldersNotice(QStringLiteral("/home/u/c.pdf")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPathMap)
#include "tst_pathmap.moc"

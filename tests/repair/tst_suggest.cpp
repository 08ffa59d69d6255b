// SPDX-License-Identifier: GPL-3.0-or-later
// Suggested files for missing links: the search over real folders (names, letter case, size and
// time, linked folders, cancel), the listed links and the relink on SQLite, and the report page's
// dialog.
#include "linkintegrity.h"
#include "repair/dlgvorschlaege.h"
#include "report/reportpage.h"
#include "testdb.h"
#include "testfiles.h"
#include "tst_suggest_cases.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// "path" or "path=content" or "path=content@seconds since 1970" (time of last change).
bool makeFile(const QString& root, const QString& entry)
{
    // Only the first "=" splits, so a path cannot hold "=" while content can. Example:
    // "a/plan.pdf=abc@1600000000" gives root/a/plan.pdf with content "abc" and time 1600000000. A
    // bare "a/x.pdf" gets the one-byte content "x" and keeps its write time.
    const qsizetype eq = entry.indexOf(u'=');
    const QString path = root + u'/' + (eq < 0 ? entry : entry.left(eq));
    QString content = eq < 0 ? QStringLiteral("x") : entry.mid(eq + 1);
    qint64 seconds = -1;
    if (const qsizetype at = content.indexOf(u'@'); at >= 0) {
        seconds = content.mid(at + 1).toLongLong();
        content.truncate(at);
    }
    // The content goes in first, so its write cannot overwrite the time set afterwards.
    if (!WriteTestFile(path, content.toUtf8()))
        return false;
    if (seconds < 0)
        return true;
    // The file is opened because QFile sets file times only on an open file.
    QFile f(path);
    return f.open(QIODevice::ReadWrite) &&
           f.setFileTime(QDateTime::fromSecsSinceEpoch(seconds), QFileDevice::FileModificationTime);
}

// "name" or "name|size" or "name|size|seconds" (size -1: unknown).
MissingLink linkFor(const QString& entry, int lfdnr)
{
    // Example: "plan.pdf|3|1700000001" gives the name plan.pdf, size 3 and a change time of
    // 1700000001 seconds. With fewer parts, size stays -1 and the time stays unset. Every link
    // uses article "A" and the same folder, so only lfdnr tells the links apart.
    const QStringList parts = entry.split(u'|');
    MissingLink link;
    link.artnr = QStringLiteral("A");
    link.lfdnr = lfdnr;
    link.folder = QStringLiteral("/nirgends/");
    link.fileName = parts.value(0);
    link.size = parts.size() > 1 ? parts[1].toLongLong() : -1;
    if (parts.size() > 2)
        link.modified = QDateTime::fromSecsSinceEpoch(parts[2].toLongLong());
    return link;
}

// Strips the root and its "/" from each candidate. Example: root "/tmp/x" and "/tmp/x/a/plan.pdf"
// give "a/plan.pdf". Every candidate is assumed to lie under root.
QStringList relative(const LinkSuggestions& s, const QString& root)
{
    QStringList r;
    for (const SuggestionCandidate& c : s.candidates)
        r << c.path.mid(root.size() + 1);
    return r;
}

// Index of the grid column that shows the suggestion; the dialog test checks its header text
// "Vorschlag".
constexpr int kSuggestionColumn = 4;

} // namespace

// Test class for the suggestion search and its dialog. Each slot runs against a fresh SQLite test
// environment.
class TestSuggest : public QObject
{
    Q_OBJECT
    LinkTestFixture fixture_;
    LinkIntegrityEnv* env_ = nullptr;

private slots:
    void init()
    {
        // Each slot starts its own SQLite test database, so links written in one slot are gone in
        // the next.
        const QString error = fixture_.startSqliteTest();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        env_ = &fixture_.env();
    }
    void cleanup()
    {
        env_ = nullptr;
        fixture_.stop();
    }

    void search_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("wanted");
        // Per link: its candidates relative to the root, joined with ",".
        QTest::addColumn<QStringList>("expected");
        // No candidate joins to the empty string, so the expected list holds "" for that link.
        QTest::newRow("none") << QStringList{"a/x.pdf"} << QStringList{"fehlt.pdf"} << QStringList{""};
        // Only the exact file name counts: "plan.pdf.bak" holds the wanted name as a prefix and is
        // still left out.
        QTest::newRow("one, deep") << QStringList{"a/b/c/plan.pdf", "a/b/plan.pdf.bak"}
                                   << QStringList{"plan.pdf"} << QStringList{"a/b/c/plan.pdf"};
        // The files are created z before a, yet the result is a before z: candidates are ordered
        // by path.
        QTest::newRow("several, by path") << QStringList{"z/plan.pdf", "a/plan.pdf"}
                                          << QStringList{"plan.pdf"} << QStringList{"a/plan.pdf,z/plan.pdf"};
        // Contents "abc" and "abcde" are 3 and 5 bytes, so a wanted size of 5 keeps only b.
        QTest::newRow("size decides") << QStringList{"a/plan.pdf=abc", "b/plan.pdf=abcde"}
                                      << QStringList{"plan.pdf|5"} << QStringList{"b/plan.pdf"};
        // A size of 9 matches neither file, so the size filter is not applied and both candidates
        // remain, ordered by path.
        QTest::newRow("size fits none: all stay")
            << QStringList{"a/plan.pdf=abc", "b/plan.pdf=abcde"} << QStringList{"plan.pdf|9"}
            << QStringList{"a/plan.pdf,b/plan.pdf"};
        // Both files are 3 bytes, so size cannot choose. The link's time 1700000001 is one second
        // from b's and far from a's, and only b is kept.
        QTest::newRow("time decides") << QStringList{"a/plan.pdf=abc@1600000000", "b/plan.pdf=abc@1700000000"}
                                      << QStringList{"plan.pdf|3|1700000001"} << QStringList{"b/plan.pdf"};
        // The size 3 drops c at 2 bytes. Of a and b, only a has exactly the link's time
        // 1600000000.
        QTest::newRow("same size, time decides")
            << QStringList{"a/plan.pdf=abc@1600000000", "b/plan.pdf=abc@1700000000",
                           "c/plan.pdf=ab@1700000000"}
            << QStringList{"plan.pdf|3|1600000000"} << QStringList{"a/plan.pdf"};
        // b differs only in letter case, and it is dropped while a file with the exact case
        // exists.
        QTest::newRow("exact letter case first") << QStringList{"a/Plan.PDF", "b/plan.pdf"}
                                                 << QStringList{"Plan.PDF"} << QStringList{"a/Plan.PDF"};
        // With no exact match, a name that differs only in letter case is still suggested.
        QTest::newRow("other letter case when no exact one")
            << QStringList{"b/plan.pdf"} << QStringList{"PLAN.pdf"} << QStringList{"b/plan.pdf"};
        // Case folding covers the umlauts and ß, not only ASCII letters.
        QTest::newRow("umlauts in other letter case")
            << QStringList{"Ärger Öl ß.pdf"} << QStringList{"äRGER öL ß.PDF"}
            << QStringList{"Ärger Öl ß.pdf"};
        // A Mac client writes "ä" decomposed ("a" + U+0308), Windows composed: one name.
        const QString nfd = QString::fromUtf8("Pla\xCC\x88ne Ma\xCC\x88rz.pdf");
        // The same name in composed form: U+00E4, encoded in UTF-8 as C3 A4.
        const QString nfc = QString::fromUtf8("Pl\xC3\xA4ne M\xC3\xA4rz.pdf");
        // These four rows check that both Unicode forms count as one name in either direction. An
        // exact name in either form is preferred over a case variant, and case folding still
        // applies to the decomposed form.
        QTest::newRow("decomposed file, composed link")
            << QStringList{"mac/" + nfd} << QStringList{nfc} << QStringList{"mac/" + nfd};
        QTest::newRow("composed file, decomposed link")
            << QStringList{"win/" + nfc} << QStringList{nfd} << QStringList{"win/" + nfc};
        QTest::newRow("either form before other letter case")
            << QStringList{"a/" + nfd, "b/" + nfc.toUpper()} << QStringList{nfc} << QStringList{"a/" + nfd};
        QTest::newRow("decomposed file in other letter case")
            << QStringList{"mac/" + nfd.toUpper()} << QStringList{nfc} << QStringList{"mac/" + nfd.toUpper()};
        // Trailing blanks and tabs of the stored name are dropped and the leading blank is kept,
        // so only " lead.pdf" at the root matches. "x/lead.pdf" lacks the blank, and "y/ lead.pdf
        // x" is another name.
        QTest::newRow("blanks at the ends") << QStringList{" lead.pdf", "x/lead.pdf", "y/ lead.pdf  x"}
                                            << QStringList{" lead.pdf  \t"} << QStringList{" lead.pdf"};
        // The file at the root uses an acute accent instead of an apostrophe and does not match.
        // The tilde in the folder and the file name does not stop the match.
        QTest::newRow("apostrophe and tilde")
            << QStringList{"~Update/O'Brien ~1.dwg", "O´Brien ~1.dwg"} << QStringList{"O'Brien ~1.dwg"}
            << QStringList{"~Update/O'Brien ~1.dwg"};
        // The Windows folder part inside the stored name is cut off, and only "plan.pdf" is
        // searched for, in any folder.
        QTest::newRow("folder written into the name")
            << QStringList{"q/plan.pdf"} << QStringList{"sub\\plan.pdf"} << QStringList{"q/plan.pdf"};
        // Two links with the same name each get the same candidate.
        QTest::newRow("two links, one name")
            << QStringList{"a/plan.pdf"} << QStringList{"plan.pdf", "plan.pdf"}
            << QStringList{"a/plan.pdf", "a/plan.pdf"};
        // A folder named like the wanted file is no candidate, but its contents are still walked,
        // so "inner.txt" is found for the second link.
        QTest::newRow("a folder of that name is no file")
            << QStringList{"plan.pdf/inner.txt"} << QStringList{"plan.pdf", "inner.txt"}
            << QStringList{"", "plan.pdf/inner.txt"};
        // A name of blanks only becomes empty, gets no candidate, and leaves nothing to walk for.
        QTest::newRow("empty name") << QStringList{"a/plan.pdf"} << QStringList{"  "} << QStringList{""};
    }
    void search()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, wanted);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        for (const QString& f : files)
            QVERIFY2(makeFile(dir.path(), f), qPrintable(f));
        QList<MissingLink> links;
        for (const QString& w : wanted)
            links << linkFor(w, int(links.size()) + 1);
        SuggestionProgress progress;
        // The progress object is filled during the search. Its file count must match the result's
        // count.
        const SuggestionResult r = FindSuggestions(links, {dir.path()}, &progress);
        QVERIFY(!r.cancelled);
        QCOMPARE(r.links.size(), links.size());
        for (qsizetype i = 0; i < links.size(); ++i)
            QCOMPARE(relative(r.links[i], dir.path()).join(u','), expected[i]);
        QCOMPARE(progress.files.load(), r.files);
        // Every file is seen once; nothing is walked when no name is wanted.
        const bool anyName = std::any_of(wanted.cbegin(), wanted.cend(),
                                         [](const QString& w) { return !WantedFileName(w).isEmpty(); });
        // Each entry creates exactly one file, so with some name wanted the count equals the
        // number of entries; folders such as "plan.pdf/" are not counted. A row whose names are
        // all empty walks nothing and counts 0.
        QCOMPARE(r.files, anyName ? qint64(files.size()) : 0);
    }

    // The decomposed name is really on the disk as such (the bytes of U+0308), and it counts as
    // the same name, not as one in other letter case.
    void decomposedNameIsTheSameName()
    {
        QTemporaryDir dir;
        const QString nfd = QString::fromUtf8("Pla\xCC\x88ne.pdf");
        QVERIFY(makeFile(dir.path(), nfd));
        // Checks that the file system kept the decomposed bytes; if it stored the other form, the
        // test would prove nothing about matching both forms.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).constFirst().toUtf8().contains("a\xCC\x88"));
        const SuggestionResult r =
            FindSuggestions({linkFor(QString::fromUtf8("Pl\xC3\xA4ne.pdf"), 1)}, {dir.path()});
        QCOMPARE(r.links.size(), 1);
        QCOMPARE(r.links[0].candidates.size(), 1);
        QCOMPARE(r.links[0].candidates[0].path, dir.path() + u'/' + nfd);
        // A match between Unicode forms is not flagged as a letter-case difference.
        QVERIFY(!r.links[0].candidates[0].caseDiffers);
    }

    // A linked file counts; a linked folder is not entered, so a link back up does not walk in a
    // circle nor find a file twice. Several roots are walked once each.
    void linkedFoldersAndRoots()
    {
        QTemporaryDir dir;
        const QString root = dir.path() + QStringLiteral("/root");
        QVERIFY(WriteTestFile(root + QStringLiteral("/real/plan.pdf")));
        QVERIFY(WriteTestFile(dir.path() + QStringLiteral("/draussen/plan.pdf")));
        // A link from inside the root back to the root: if followed, the walk would circle and
        // find real/plan.pdf again.
        QVERIFY(QFile::link(root, root + QStringLiteral("/real/zurueck")));
        // A link to a folder outside the root. It is not entered, so draussen/plan.pdf is never
        // suggested.
        QVERIFY(QFile::link(dir.path() + QStringLiteral("/draussen"), root + QStringLiteral("/hinaus")));
        // A link to a file is a file, found under its own name, though it points at the same file
        // as real/plan.pdf.
        QVERIFY(QFile::link(root + QStringLiteral("/real/plan.pdf"), root + QStringLiteral("/verweis.dwg")));
        const QList<MissingLink> links{linkFor(QStringLiteral("plan.pdf"), 1),
                                       linkFor(QStringLiteral("verweis.dwg"), 2)};
        SuggestionResult r = FindSuggestions(links, {root});
        QCOMPARE(relative(r.links[0], root), QStringList{"real/plan.pdf"});
        QCOMPARE(relative(r.links[1], root), QStringList{"verweis.dwg"});

        // Nested, repeated and missing roots.
        const QStringList roots = SuggestionRoots({root + QStringLiteral("/real"), root, root + u'/',
                                                   dir.path() + QStringLiteral("/roo"),
                                                   dir.path() + QStringLiteral("/fehlt"), QString()});
        // The list collapses to root: root/real lies inside it, "root/" is the same folder, and
        // the empty entry is dropped. "/roo" and "/fehlt" were never created and are dropped as
        // missing; "/roo" also shows that a name prefix is not taken as a parent folder.
        QCOMPARE(roots, QStringList{root});
        // With a nested root passed as well, plan.pdf is still found only once.
        r = FindSuggestions(links, {root + QStringLiteral("/real"), root});
        QCOMPARE(r.links[0].candidates.size(), 1);
        PathMap map;
        QVERIFY(map.add(QStringLiteral("K:\\"), root));
        QVERIFY(map.add(QStringLiteral("L:\\"), root + QStringLiteral("/real")));
        QVERIFY(map.add(QStringLiteral("M:\\"), dir.path() + QStringLiteral("/fehlt")));
        // The mapped targets are reduced the same way: L lies inside K's folder and M's folder is
        // missing, so only root is left.
        QCOMPARE(MappedSuggestionRoots(map), QStringList{root});
    }

    void wantedFileName_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("wanted");
        QTest::newRow("plain") << "plan.pdf"
                               << "plan.pdf";
        // Tabs, CR and LF at the end are trimmed like blanks.
        QTest::newRow("blanks and controls at the end") << "plan.pdf \t\r\n"
                                                        << "plan.pdf";
        QTest::newRow("blank in front stays") << " plan.pdf"
                                              << " plan.pdf";
        // Both "\" and "/" end a folder part, and only the text after it is wanted.
        QTest::newRow("Windows folder part") << "alt\\plan.pdf"
                                             << "plan.pdf";
        QTest::newRow("folder part") << "alt/plan.pdf"
                                     << "plan.pdf";
        // A name of blanks only becomes empty, which the search treats as nothing to look for.
        QTest::newRow("only blanks") << "   "
                                     << "";
    }
    void wantedFileName()
    {
        QFETCH(QString, stored);
        QFETCH(QString, wanted);
        QCOMPARE(WantedFileName(stored), wanted);
    }

    // Cancelled: nothing is suggested; the search in the background ends with the same result as
    // in the foreground, and a second search does not start while one runs.
    void cancelAndBackground()
    {
        QTemporaryDir dir;
        // 300 files spread by i % 7 over d0 … d6. So f5 lands in d5, and f299 also lands in d5
        // because 299 = 42 × 7 + 5.
        for (int i = 0; i < 300; ++i)
            QVERIFY(WriteTestFile(dir.path() + QStringLiteral("/d%1/f%2.pdf").arg(i % 7).arg(i)));
        const QList<MissingLink> links{linkFor(QStringLiteral("f5.pdf"), 1),
                                       linkFor(QStringLiteral("f299.pdf"), 2)};
        SuggestionProgress cancelled;
        // With the cancel flag set before the call, no file is walked. Each link still gets an
        // entry, with no candidates.
        cancelled.cancel = true;
        const SuggestionResult none = FindSuggestions(links, {dir.path()}, &cancelled);
        QVERIFY(none.cancelled);
        QCOMPARE(none.files, qint64(0));
        QCOMPARE(none.links.size(), 2);
        QVERIFY(none.links[0].candidates.isEmpty() && none.links[1].candidates.isEmpty());

        SuggestionSearch search;
        QSignalSpy done(&search, &SuggestionSearch::finished);
        QVERIFY(search.start(links, {dir.path()}));
        // A second start while the first search runs is refused and returns false.
        QVERIFY(!search.start(links, {dir.path()}));
        // Waits up to 60 seconds for the finished signal of the background search.
        QVERIFY(done.wait(60000));
        QVERIFY(!search.isRunning());
        QVERIFY(!search.result().cancelled);
        // Run to its end, the background search counts all 300 files.
        QCOMPARE(search.result().files, qint64(300));
        QCOMPARE(relative(search.result().links[0], dir.path()), QStringList{"d5/f5.pdf"});
        QCOMPARE(relative(search.result().links[1], dir.path()), QStringList{"d5/f299.pdf"});
    }

    void listAndRelink() { suggestcases::RunSuggestListAndRelink(*env_); }
    void changedMeanwhile() { suggestcases::RunSuggestChangedMeanwhile(*env_); }
    void throughPathMapping() { suggestcases::RunSuggestThroughPathMapping(*env_); }

    // The page's button beside "Ordner verschoben…"; the dialog: a folder to choose when nothing is
    // mapped, the search in the background, one candidate taken at a click, one of several chosen,
    // nothing written before a click; the page scanned again after the dialog closed.
    void dialogOnReportPage()
    {
        // Three links in the old folder: eins.pdf exists once under neu, zwei.pdf twice, and
        // keins.pdf nowhere.
        LinkIntegrityEnv& env = *env_;
        const QString oldFolder = env.path(QStringLiteral("alt/"));
        const QString root = env.path(QStringLiteral("neu"));
        QVERIFY(suggestcases::insertLink(env, QStringLiteral("M"), 1, oldFolder, QStringLiteral("eins.pdf")));
        QVERIFY(suggestcases::insertLink(env, QStringLiteral("M"), 2, oldFolder, QStringLiteral("zwei.pdf")));
        QVERIFY(
            suggestcases::insertLink(env, QStringLiteral("M"), 3, oldFolder, QStringLiteral("keins.pdf")));
        QVERIFY(WriteTestFile(root + QStringLiteral("/a/eins.pdf")));
        QVERIFY(WriteTestFile(root + QStringLiteral("/a/zwei.pdf")));
        QVERIFY(WriteTestFile(root + QStringLiteral("/b/zwei.pdf")));
        // Snapshot of the stored links, used to prove that nothing is written before a suggestion
        // is taken.
        const auto original = env.snapshot();

        // The page adds its buttons to the bar layout inside holder; the stretch sits before them.
        QWidget holder;
        auto* bar = new QHBoxLayout(&holder);
        bar->addStretch(1);
        ReportPage page(env.ctx, &holder, bar);
        // The suggestion search is an action in the menu of the work list button.
        QVERIFY(page.btnArbeitsliste->menu()->actions().contains(page.actVorschlaegeSuchen));
        // Before a scan there is nothing to look for.
        page.actVorschlaegeSuchen->trigger();
        // Without a scan the page has no listed links, so no dialog opens and a note is shown
        // instead.
        QVERIFY(!page.findChild<TDlgVorschlaege*>());
        QVERIFY(
            env.msgs.lastText().startsWith(QStringLiteral("Die Liste enthält keine Artikel-Verknüpfung")));

        page.btnUngueltigeVerknRefreshClick();
        // The scan lists all three links as invalid; they become the dialog's three rows.
        QCOMPARE(page.lastScanResult().invalidArticleLinks, 3);
        page.actVorschlaegeSuchen->trigger();
        QPointer<TDlgVorschlaege> dialog = page.findChild<TDlgVorschlaege*>();
        QVERIFY(dialog);
        // The dialog is shown without being modal, so the page stays usable. No search starts,
        // because no root is known from a path mapping.
        QVERIFY(dialog->isVisible() && !dialog->isModal());
        QVERIFY(!dialog->searching());
        QVERIFY(dialog->labOrdner->text().contains(QStringLiteral("bitte einen Ordner wählen")));
        QCOMPARE(dialog->grdVorschlaege->topLevelItemCount(), 3);
        QCOMPARE(dialog->grdVorschlaege->headerItem()->text(kSuggestionColumn), QStringLiteral("Vorschlag"));

        // The queued name answers the folder choice, so the click starts a search under neu.
        env.msgs.fileNames.enqueue(root);
        dialog->btnOrdnerWaehlen->click();
        QTreeWidget* grid = dialog->grdVorschlaege;
        // Waits until the last row shows "Kein Vorschlag", which marks the background search as
        // done.
        QTRY_COMPARE(grid->topLevelItem(2)->text(kSuggestionColumn), QStringLiteral("Kein Vorschlag"));
        QVERIFY(!dialog->searching());
        // The progress label reports the three files under neu.
        QVERIFY(dialog->labFortschritt->text().startsWith(QStringLiteral("Fertig: 3 Dateien")));
        // Searching wrote nothing.
        QCOMPARE(env.snapshot(), original);

        QTreeWidgetItem* one = grid->topLevelItem(0);
        QTreeWidgetItem* several = grid->topLevelItem(1);
        // A single candidate sits in the row itself; several become child rows.
        QCOMPARE(one->text(kSuggestionColumn), root + QStringLiteral("/a/eins.pdf"));
        QCOMPARE(several->childCount(), 2);
        grid->setCurrentItem(grid->topLevelItem(2));
        // The button is enabled only for a row that names one file: not for a row without a
        // candidate, and not for the parent row of several candidates.
        QVERIFY(!dialog->btnVorschlagUebernehmen->isEnabled());
        grid->setCurrentItem(several);
        QVERIFY(!dialog->btnVorschlagUebernehmen->isEnabled());
        grid->setCurrentItem(one);
        QVERIFY(dialog->btnVorschlagUebernehmen->isEnabled());
        QCOMPARE(env.snapshot(), original);
        dialog->btnVorschlagUebernehmen->click();
        // The click changes only link M/1. It is stored as the folder with a trailing "/" and the
        // file name, joined by "|".
        QCOMPARE(ChangedLinkKeys(original, env.snapshot()),
                 QStringList{ArticleLinkKey(QStringLiteral("M"), 1)});
        QCOMPARE(env.snapshot().value(ArticleLinkKey(QStringLiteral("M"), 1)),
                 root + QStringLiteral("/a/|eins.pdf"));
        QVERIFY(!dialog->btnVorschlagUebernehmen->isEnabled()); // taken: the row is done

        // Children follow the path order, so child 1 is b/zwei.pdf.
        grid->setCurrentItem(several->child(1));
        QVERIFY(dialog->btnVorschlagUebernehmen->isEnabled());
        dialog->btnVorschlagUebernehmen->click();
        QCOMPARE(env.snapshot().value(ArticleLinkKey(QStringLiteral("M"), 2)),
                 root + QStringLiteral("/b/|zwei.pdf"));
        QCOMPARE(ChangedLinkKeys(original, env.snapshot()).size(), 2);
        // Once a child is taken, the row loses its children and counts as done.
        QCOMPARE(several->childCount(), 0);
        // The note shown before the scan is the only message; the relinks show none.
        QVERIFY(env.msgs.shown.size() == 1); // only the note before the scan

        dialog->btnSchliessen->click();
        // Closing deletes the dialog, which clears the QPointer. The page is then scanned again,
        // and only keins.pdf is still invalid.
        QTRY_VERIFY(!dialog);
        QCOMPARE(page.lastScanResult().invalidArticleLinks, 1);
    }

    // Closing the dialog while it searches ends the search.
    void closeWhileSearching()
    {
        LinkIntegrityEnv& env = *env_;
        QVERIFY(suggestcases::insertLink(env, QStringLiteral("M"), 1, env.path(QStringLiteral("alt/")),
                                         QStringLiteral("eins.pdf")));
        // 2000 files in 50 folders keep the search running long enough for the cancel button to be
        // clicked while it runs.
        for (int i = 0; i < 2000; ++i)
            QVERIFY(WriteTestFile(env.path(QStringLiteral("neu/%1/f%2.pdf").arg(i % 50).arg(i))));
        ReportPage page(env.ctx);
        page.btnUngueltigeVerknRefreshClick();
        const QList<MissingLink> links = ListedMissingLinks(env.ctx, page.lastScanResult());
        QCOMPARE(links.size(), 1);
        // The page is the parent and owns the dialog; it is still deleted by hand below.
        auto* dialog = new TDlgVorschlaege(env.ctx, links, {env.path(QStringLiteral("neu"))}, &page);
        dialog->show();
        dialog->startSearch();
        QVERIFY(dialog->searching());
        QVERIFY(dialog->btnAbbrechen->isEnabled());
        dialog->btnAbbrechen->click();
        // Waits until the cancelled search has stopped; the cancel button is then disabled.
        QTRY_VERIFY(!dialog->searching());
        QVERIFY(!dialog->btnAbbrechen->isEnabled());
        dialog->startSearch();
        delete dialog; // waits for the search, which it cancels
    }
};

QTEST_MAIN(TestSuggest)
#include "tst_suggest.moc"

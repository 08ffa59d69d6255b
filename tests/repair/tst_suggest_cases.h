// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Suggested files for missing links on whatever database the environment's connection holds
// (SQLite or the MariaDB test server): the links listed by a scan, the candidates found, and the
// relink writing exactly the one row, only while it still holds its listed values.

#include "db/literals.h"
#include "linkintegrity.h"
#include "linkrows/linkwrite.h"
#include "repair/suggest.h"
#include "scan/linkscan.h"
#include "testfiles.h"
#include "util/pathmap.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace suggestcases {

inline bool insertLink(LinkIntegrityEnv& env, const QString& artnr, int lfdnr, const QString& folder,
                       const QString& name)
{
    // Literals, not bound values: MariaDB's ODBC driver stores bound text with a NUL at its end.
    return env.exec(QStringLiteral("INSERT INTO ") + env.table("MARTBILD") +
                    QStringLiteral(" (ARTNR,LFDNR,DATEINAME,PFADNAME,TEXT) VALUES (") + SqlExact(artnr) +
                    u',' + QString::number(lfdnr) + u',' + SqlExact(name) + u',' + SqlExact(folder) +
                    QStringLiteral(",'')"));
}

inline bool setLink(LinkIntegrityEnv& env, const QString& artnr, int lfdnr, const QString& folder,
                    const QString& name)
{
    return env.exec(QStringLiteral("UPDATE ") + env.table("MARTBILD") + QStringLiteral(" SET PFADNAME=") +
                    SqlExact(folder) + QStringLiteral(", DATEINAME=") + SqlExact(name) +
                    QStringLiteral(" WHERE ARTNR=") + SqlExact(artnr) + QStringLiteral(" AND LFDNR=") +
                    QString::number(lfdnr));
}

inline ReportScanResult scan(LinkIntegrityEnv& env)
{
    PageBuffer page{QStringLiteral("page")};
    return InvalidLinkScan(*env.ctx.qry1, *env.ctx.qryExec).run(page);
}

inline const MissingLink* findLink(const QList<MissingLink>& links, const QString& artnr, int lfdnr)
{
    for (const MissingLink& l : links)
        if (l.artnr == artnr && l.lfdnr == lfdnr)
            return &l;
    return nullptr;
}

inline QStringList paths(const LinkSuggestions& s)
{
    QStringList p;
    for (const SuggestionCandidate& c : s.candidates)
        p << c.path;
    return p;
}

// Hostile keys and names: " VICTIM" (a blank before, the decoys' VICTIM links beside it), O'BRIEN,
// a name with "'", "~" and umlauts, a name stored with blanks at its end, a name differing only
// in letter case from the file, a name found twice, and a name found nowhere. The scan lists the
// missing ones; the search finds their candidates; taking one writes exactly its row, in a form
// that names the file; the scan no longer lists it.
inline void RunSuggestListAndRelink(LinkIntegrityEnv& env)
{
    const QString oldFolder = env.path(QStringLiteral("alt ~Update 'Ä/"));
    const QString root = env.path(QStringLiteral("neu"));
    const QString hostile = QStringLiteral("Plan 'ö' ~Update.pdf");
    QVERIFY(insertLink(env, QStringLiteral(" VICTIM"), 1, oldFolder, hostile));
    QVERIFY(insertLink(env, QStringLiteral("O'BRIEN"), 2, oldFolder, QStringLiteral("blank.pdf  ")));
    QVERIFY(insertLink(env, QStringLiteral("O'BRIEN"), 3, oldFolder, QStringLiteral("Gross.PDF")));
    QVERIFY(insertLink(env, QStringLiteral("X~Y"), 1, oldFolder, QStringLiteral("zweimal.dwg")));
    QVERIFY(insertLink(env, QStringLiteral("X~Y"), 2, oldFolder, QStringLiteral("nirgends.pdf")));
    QVERIFY(WriteTestFile(root + QStringLiteral("/ä ~b '/") + hostile));
    QVERIFY(WriteTestFile(root + QStringLiteral("/blank.pdf")));
    QVERIFY(WriteTestFile(root + QStringLiteral("/sub/gross.pdf")));
    QVERIFY(WriteTestFile(root + QStringLiteral("/1/zweimal.dwg")));
    QVERIFY(WriteTestFile(root + QStringLiteral("/2/zweimal.dwg")));
    // A decoy's name, and the hostile name in other letter case next to the exact one: not offered.
    QVERIFY(WriteTestFile(root + QStringLiteral("/v1.pdf")));
    QVERIFY(WriteTestFile(root + QStringLiteral("/PLAN 'Ö' ~UPDATE.PDF")));

    const ReportScanResult result = scan(env);
    QCOMPARE(result.invalidArticleLinks, 5);
    const QList<MissingLink> links = ListedMissingLinks(env.ctx, result);
    QCOMPARE(links.size(), 5);
    const MissingLink* victim = findLink(links, QStringLiteral(" VICTIM"), 1);
    QVERIFY(victim);
    QCOMPARE(victim->folder, oldFolder);
    QCOMPARE(victim->fileName, hostile);
    QCOMPARE(findLink(links, QStringLiteral("O'BRIEN"), 2)->fileName, QStringLiteral("blank.pdf  "));
    QVERIFY(!findLink(links, QStringLiteral("VICTIM"), 1)); // the decoy's file exists

    const SuggestionResult found = FindSuggestions(links, {root});
    QVERIFY(!found.cancelled);
    QCOMPARE(found.links.size(), links.size());
    auto suggestionsOf = [&](const QString& artnr, int lfdnr) {
        return found.links.at(findLink(links, artnr, lfdnr) - links.constData());
    };
    QCOMPARE(paths(suggestionsOf(QStringLiteral(" VICTIM"), 1)),
             QStringList{root + QStringLiteral("/ä ~b '/") + hostile});
    QCOMPARE(paths(suggestionsOf(QStringLiteral("O'BRIEN"), 2)),
             QStringList{root + QStringLiteral("/blank.pdf")});
    const LinkSuggestions otherCase = suggestionsOf(QStringLiteral("O'BRIEN"), 3);
    QCOMPARE(paths(otherCase), QStringList{root + QStringLiteral("/sub/gross.pdf")});
    QVERIFY(otherCase.candidates.first().caseDiffers);
    QCOMPARE(paths(suggestionsOf(QStringLiteral("X~Y"), 1)),
             (QStringList{root + QStringLiteral("/1/zweimal.dwg"), root + QStringLiteral("/2/zweimal.dwg")}));
    QVERIFY(suggestionsOf(QStringLiteral("X~Y"), 2).candidates.isEmpty());

    // Taking a candidate writes exactly that row, and the link then names the file.
    const auto before = env.snapshot();
    struct Take
    {
        QString artnr;
        int lfdnr;
        QString file;
    };
    const QList<Take> takes{{QStringLiteral(" VICTIM"), 1, root + QStringLiteral("/ä ~b '/") + hostile},
                            {QStringLiteral("O'BRIEN"), 3, root + QStringLiteral("/sub/gross.pdf")}};
    for (const auto& [artnr, lfdnr, file] : takes) {
        const auto was = env.snapshot();
        QVERIFY(ApplySuggestion(env.ctx, *findLink(links, artnr, lfdnr), file));
        const auto now = env.snapshot();
        QCOMPARE(ChangedLinkKeys(was, now), QStringList{ArticleLinkKey(artnr, lfdnr)});
        const QString row = now.value(ArticleLinkKey(artnr, lfdnr));
        const QString folder = row.left(row.lastIndexOf(u'|'));
        const QString name = row.mid(row.lastIndexOf(u'|') + 1);
        QCOMPARE(folder + name, file);
        QVERIFY(QFileInfo(folder + name).isFile());
    }
    QCOMPARE(ChangedLinkKeys(before, env.snapshot()).size(), 2);
    QVERIFY(env.msgs.shown.isEmpty());
    const ReportScanResult again = scan(env);
    QCOMPARE(again.invalidArticleLinks, 3);
    QVERIFY(!again.anchors.contains(ChangeLinkTarget(QStringLiteral(" VICTIM"), 1)));
    QVERIFY(!again.anchors.contains(ChangeLinkTarget(QStringLiteral("O'BRIEN"), 3)));
}

// A row changed or deleted at another workplace after it was listed is not written: also a change
// only in letter case or in blanks at the end, which the database may not tell apart. A German
// message says so. Likewise a candidate that has gone, and a folder too long for its column.
inline void RunSuggestChangedMeanwhile(LinkIntegrityEnv& env)
{
    const QString oldFolder = env.path(QStringLiteral("alt/"));
    const QString file = env.path(QStringLiteral("neu/plan.pdf"));
    QVERIFY(WriteTestFile(file));
    struct Change
    {
        const char* what;
        QString folder; // empty: the row is deleted
        QString name;
    };
    const QList<Change> changes{
        {"folder in other letter case", env.path(QStringLiteral("ALT/")), QStringLiteral("plan.pdf")},
        {"name with a blank at its end", oldFolder, QStringLiteral("plan.pdf ")},
        {"name in other letter case", oldFolder, QStringLiteral("Plan.pdf")},
        {"other folder", env.path(QStringLiteral("woanders/")), QStringLiteral("plan.pdf")},
        {"deleted", QString(), QString()},
    };
    for (int lfdnr = 1; lfdnr <= changes.size(); ++lfdnr) {
        QVERIFY(insertLink(env, QStringLiteral("M"), lfdnr, oldFolder, QStringLiteral("plan.pdf")));
    }
    const QList<MissingLink> links = ListedMissingLinks(env.ctx, scan(env));
    QCOMPARE(links.size(), changes.size());
    int lfdnr = 0;
    for (const Change& c : changes) {
        ++lfdnr;
        if (c.folder.isEmpty())
            QVERIFY(env.exec(QStringLiteral("DELETE FROM ") + env.table("MARTBILD") +
                             QStringLiteral(" WHERE ARTNR='M' AND LFDNR=") + QString::number(lfdnr)));
        else
            QVERIFY(setLink(env, QStringLiteral("M"), lfdnr, c.folder, c.name));
        const auto before = env.snapshot();
        env.msgs.clear();
        QVERIFY2(!ApplySuggestion(env.ctx, *findLink(links, QStringLiteral("M"), lfdnr), file), c.what);
        QVERIFY2(env.snapshot() == before, c.what);
        QCOMPARE(env.msgs.texts(), QStringList{LinkGoneText()});
    }

    // The candidate is gone before the click; a folder one over the column's length.
    QVERIFY(insertLink(env, QStringLiteral("N"), 1, oldFolder, QStringLiteral("weg.pdf")));
    QVERIFY(insertLink(env, QStringLiteral("N"), 2, oldFolder, QStringLiteral("lang.pdf")));
    const QList<MissingLink> more = ListedMissingLinks(env.ctx, scan(env));
    const auto before = env.snapshot();
    env.msgs.clear();
    QVERIFY(!ApplySuggestion(env.ctx, *findLink(more, QStringLiteral("N"), 1),
                             env.path(QStringLiteral("neu/weg.pdf"))));
    QCOMPARE(env.msgs.shown.size(), 1);
    QVERIFY(env.msgs.lastText().startsWith(QStringLiteral("Die vorgeschlagene Datei gibt es nicht mehr")));
    QString longFolder = env.path(QString());
    longFolder += QString(200 - longFolder.size(), u'l'); // 201 with its separator
    QVERIFY(WriteTestFile(longFolder + QStringLiteral("/lang.pdf")));
    env.msgs.clear();
    QVERIFY(!ApplySuggestion(env.ctx, *findLink(more, QStringLiteral("N"), 2),
                             longFolder + QStringLiteral("/lang.pdf")));
    QVERIFY(env.msgs.lastText().startsWith(QStringLiteral("Der Ordnername ist zu lang")));
    QCOMPARE(env.snapshot(), before);
    // At the length it is written.
    const QString fitting = longFolder.chopped(1);
    QVERIFY(WriteTestFile(fitting + QStringLiteral("/lang.pdf")));
    QVERIFY(ApplySuggestion(env.ctx, *findLink(more, QStringLiteral("N"), 2),
                            fitting + QStringLiteral("/lang.pdf")));
    QCOMPARE(ChangedLinkKeys(before, env.snapshot()), QStringList{ArticleLinkKey(QStringLiteral("N"), 2)});
}

// Links stored by Windows workplaces ("K:\Zeichnungen\...") are read through the path mapping: the
// mapped local folders are the default folders searched, and a taken candidate is stored in its
// Windows form.
inline void RunSuggestThroughPathMapping(LinkIntegrityEnv& env)
{
    PathMap map;
    QVERIFY(map.add(QStringLiteral("K:\\Zeichnungen\\"), env.path(QStringLiteral("mnt/k"))));
    SetCurrentPathMap(map);
    struct Reset
    {
        ~Reset()
        {
            SetCurrentPathMap(PathMap());
            ResetOutsideMappedFoldersNotice();
        }
    } reset;
    QVERIFY(insertLink(env, QStringLiteral("W"), 1, QStringLiteral("K:\\Zeichnungen\\Alt Ä\\"),
                       QStringLiteral("Welle.DWG")));
    QVERIFY(WriteTestFile(env.path(QStringLiteral("mnt/k/Neu Ö/welle.dwg"))));
    const QList<MissingLink> links = ListedMissingLinks(env.ctx, scan(env));
    QCOMPARE(links.size(), 1);
    const QStringList roots = MappedSuggestionRoots(CurrentPathMap());
    QCOMPARE(roots, QStringList{env.path(QStringLiteral("mnt/k"))});
    const SuggestionResult found = FindSuggestions(links, roots);
    QCOMPARE(paths(found.links.first()), QStringList{env.path(QStringLiteral("mnt/k/Neu Ö/welle.dwg"))});
    const auto before = env.snapshot();
    QVERIFY(ApplySuggestion(env.ctx, links.first(), found.links.first().candidates.first().path));
    QCOMPARE(env.snapshot().value(ArticleLinkKey(QStringLiteral("W"), 1)),
             QStringLiteral("K:\\Zeichnungen\\Neu Ö\\|welle.dwg"));
    QCOMPARE(ChangedLinkKeys(before, env.snapshot()).size(), 1);
    QVERIFY(env.msgs.shown.isEmpty());
    QCOMPARE(scan(env).invalidArticleLinks, 0);
}

} // namespace suggestcases

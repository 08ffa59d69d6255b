// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command-line report over links stored by Windows workplaces, shared by the SQLite and the
// MariaDB test: real temporary folders stand for the mounted shares.
//
//   <base>k/              K:\ and \\srv\dok\ (a share with files)
//   <base>leer/           L:\ (an empty mount point: the share is not mounted)
//   <base>lokal/          links of this workstation with their Linux path
// Q:\ and \\other\x\ have no pair.

#include "cli/reportcli.h"
#include "faultfs.h"
#include "scan/linkscan.h"
#include "testfiles.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTextStream>
#include <functional>

namespace sharescan {

struct Run
{
    int code = -1;
    QString out;
    QString err;
    QByteArray page;
};

inline Run runReport(const QString& iniSwitch, const QString& reportFile, const QStringList& more)
{
    Run r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    QFile::remove(reportFile);
    r.code =
        runReportCommand(QStringList{iniSwitch, QStringLiteral("--report"), reportFile} + more, &out, &err);
    out.flush();
    err.flush();
    QFile f(reportFile);
    if (f.open(QIODevice::ReadOnly))
        r.page = f.readAll();
    return r;
}

// The files of the shares.
inline bool makeShares(const QString& base)
{
    return WriteTestFile(base + QStringLiteral("k/Zeichnungen/a.pdf")) &&
           WriteTestFile(base + QStringLiteral("k/Zeichnungen/4711-P.dwg")) &&
           WriteTestFile(base + QStringLiteral("k/Rechnungen/r1.pdf")) &&
           WriteTestFile(base + QStringLiteral("lokal/d.pdf")) &&
           QDir().mkpath(base + QStringLiteral("leer"));
}

// The links, with bound values (no escaping of the backslashes on either database).
inline bool fillLinks(QSqlDatabase db, const QString& base, const QString& martbild, const QString& dokument,
                      const QString& eingangsrech)
{
    QSqlQuery q(db);
    const QString lokal = base + QStringLiteral("lokal/");
    const QList<QVariantList> articleLinks{
        {"A1", 1, "a.pdf", "K:\\Zeichnungen\\"},      // there
        {"A1", 2, "fehlt.pdf", "k:\\Zeichnungen\\"},  // missing on a share that is there
        {"A2", 1, "P-4711.dwg", "K:\\Zeichnungen\\"}, // renamed to 4711-P.dwg
        {"A3", 1, "x.pdf", "L:\\"},                   // share not mounted
        {"A4", 1, "y.pdf", "Q:\\Daten\\"},            // no pair
        {"A5", 1, "d.pdf", lokal},                    // a Linux path, there
        {"A5", 2, "e.pdf", lokal},                    // a Linux path, missing
    };
    if (!q.prepare(QStringLiteral("INSERT INTO ") + martbild +
                   QStringLiteral(
                       " (ARTNR, LFDNR, DATEINAME, PFADNAME, TEXT, BILDKENNZ) VALUES (?, ?, ?, ?, '', 0)")))
        return false;
    for (const QVariantList& row : articleLinks) {
        for (const QVariant& v : row)
            q.addBindValue(v);
        if (!q.exec()) {
            qWarning("%s", qPrintable(q.lastError().text()));
            return false;
        }
    }
    if (!q.exec(QStringLiteral("INSERT INTO ") + eingangsrech +
                QStringLiteral(" (ID, BUCHNR, ERFDATUM) VALUES (1, 500, '2024-03-05 10:00:00')")))
        return false;
    const QList<QVariantList> invoiceLinks{
        {1, 1, "\\\\srv\\dok\\Rechnungen\\", "r1.pdf"}, // there
        {2, 1, "\\\\SRV\\DOK\\Rechnungen\\", "r2.pdf"}, // missing
        {3, 1, "\\\\other\\x\\", "r3.pdf"},             // no pair
    };
    if (!q.prepare(
            QStringLiteral("INSERT INTO ") + dokument +
            QStringLiteral(" (ID, D_BEZUG_ADRNR, D_BEZUG_EINGERCHNR, D_EMPF_KURZNAME, D_PFAD, D_DATEINAME) "
                           "VALUES (?, 7, ?, 'LIEF', ?, ?)")))
        return false;
    for (const QVariantList& row : invoiceLinks) {
        for (const QVariant& v : row)
            q.addBindValue(v);
        if (!q.exec()) {
            qWarning("%s", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return true;
}

inline QStringList pairs(const QString& base)
{
    return {QStringLiteral("--path-map"), QStringLiteral("K:\\=") + base + QStringLiteral("k"),
            QStringLiteral("--path-map=L:\\=") + base + QStringLiteral("leer/"), QStringLiteral("--path-map"),
            QStringLiteral("\\\\srv\\dok=") + base + QStringLiteral("k/")};
}

// The whole story on one database. scalar reads one value of the database.
inline void checkReport(const QString& iniSwitch, const QString& base,
                        const std::function<QString(const QString&)>& scalar, const QString& martbild)
{
    const QString report = base + QStringLiteral("bericht.html");
    Run r = runReport(iniSwitch, report, pairs(base));
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 3);
    const QString reasons = QStringLiteral("3 nicht geprüft (") + base +
                            QStringLiteral("leer/ nicht erreichbar: 1; keine Zuordnung für Q:\\: 1; "
                                           "keine Zuordnung für \\\\other\\x\\: 1)");
    QCOMPARE(r.out, QStringLiteral("7 Verknüpfungen geprüft, 3 ungültige Artikel-Verknüpfungen, "
                                   "1 ungültige Eingangsrechnungs-Verknüpfungen, ") +
                        reasons + u'\n');
    // The listed links show the stored text; those not tested are not listed, but counted.
    const QString page = QString::fromUtf8(r.page);
    for (const char* listed :
         {"k:\\Zeichnungen\\&nbsp;", "fehlt.pdf&nbsp;", "P-4711.dwg&nbsp;", "e.pdf&nbsp;",
          "\\\\SRV\\DOK\\Rechnungen\\&nbsp;", "r2.pdf&nbsp;", "#VerknLoe(A1/2)"})
        QVERIFY2(page.contains(QString::fromUtf8(listed)), listed);
    for (const char* absent :
         {"a.pdf&nbsp;", "x.pdf", "y.pdf", "d.pdf", "r1.pdf", "r3.pdf", "#VerknLoe(A3/1)"})
        QVERIFY2(!page.contains(QString::fromUtf8(absent)), absent);
    QVERIFY(page.contains(QStringLiteral("<p><b>3 Verknüpfungen nicht geprüft</b> (")));
    QVERIFY(page.contains(QStringLiteral("keine Zuordnung für Q:\\: 1")));

    // The correction finds the renamed file on the share and keeps the stored folder.
    r = runReport(iniSwitch, report, QStringList{QStringLiteral("--auto-correct")} + pairs(base));
    QCOMPARE(r.code, 3);
    QVERIFY2(r.out.contains(QStringLiteral(", 1 korrigiert, 3 nicht geprüft")), qPrintable(r.out));
    QVERIFY(QString::fromUtf8(r.page).contains(QStringLiteral("Korrgiert P-4711.dwg-->4711-P.dwg")));
    QCOMPARE(
        scalar(QStringLiteral("SELECT DATEINAME FROM ") + martbild + QStringLiteral(" WHERE ARTNR='A2'")),
        QStringLiteral("4711-P.dwg"));
    QCOMPARE(scalar(QStringLiteral("SELECT PFADNAME FROM ") + martbild + QStringLiteral(" WHERE ARTNR='A2'")),
             QStringLiteral("K:\\Zeichnungen\\"));
    // The link under the share that is not mounted is neither corrected nor touched.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ") + martbild + QStringLiteral(" WHERE ARTNR='A3'")),
             QStringLiteral("1"));

    // Without pairs no Windows link is tested: the Linux links still are.
    r = runReport(iniSwitch, report, {});
    QCOMPARE(r.code, 3);
    QVERIFY2(
        r.out.startsWith(QStringLiteral("2 Verknüpfungen geprüft, 1 ungültige Artikel-Verknüpfungen, "
                                        "0 ungültige Eingangsrechnungs-Verknüpfungen, 8 nicht geprüft (")),
        qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("keine Zuordnung für K:\\: 3")));
    QVERIFY(r.out.contains(QStringLiteral("keine Zuordnung für \\\\srv\\dok\\: 2")));

    // An error still wins over links that could not be checked.
    r = runReport(iniSwitch, base + QStringLiteral("kein/ordner/bericht.html"), pairs(base));
    QCOMPARE(r.code, 2);
    r = runReport(iniSwitch, report, {QStringLiteral("--path-map"), QStringLiteral("K:\\")});
    QCOMPARE(r.code, 2);
    QVERIFY(r.err.contains(QStringLiteral("--path-map")));
    r = runReport(iniSwitch, report, {QStringLiteral("--path-map"), QStringLiteral("K:\\=relativ/k")});
    QCOMPARE(r.code, 2);
}

// The share fails for some names, and then as a whole: run after checkReport (its correction has
// taken effect). The links under K:\Rechnungen\ answer I/O errors: not checked, exit 3, never
// listed; a share that is gone at the end of the scan makes all its links not checked.
inline void checkFailingShare(const QString& iniSwitch, const QString& base)
{
    FaultFs fs(base + QStringLiteral("k/"), base + QStringLiteral("kfs"),
               {QStringLiteral("EIO=/Rechnungen")});
    FAULTFS_OR_SKIP(fs);
    const QString root = fs.mountPoint() + u'/';
    const QStringList pairs{
        QStringLiteral("--path-map"), QStringLiteral("K:\\=") + fs.mountPoint(),
        QStringLiteral("--path-map"), QStringLiteral("\\\\srv\\dok=") + fs.mountPoint(),
        QStringLiteral("--path-map"), QStringLiteral("L:\\=") + base + QStringLiteral("leer/")};
    const QString report = base + QStringLiteral("bericht-fs.html");
    const QString csv = base + QStringLiteral("liste-fs.csv");
    const QString others = base + QStringLiteral("leer/ nicht erreichbar: 1; keine Zuordnung für Q:\\: 1; "
                                                 "keine Zuordnung für \\\\other\\x\\: 1)");
    Run r = runReport(iniSwitch, report, pairs + QStringList{QStringLiteral("--csv"), csv});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 3);
    QCOMPARE(r.out, QStringLiteral("5 Verknüpfungen geprüft, 2 ungültige Artikel-Verknüpfungen, "
                                   "0 ungültige Eingangsrechnungs-Verknüpfungen, 5 nicht geprüft (") +
                        root + QStringLiteral(": Ein-/Ausgabefehler: 2; ") + others + u'\n');
    QString page = QString::fromUtf8(r.page);
    QVERIFY(!page.contains(QStringLiteral("r2.pdf")));
    QVERIFY(page.contains(QStringLiteral("fehlt.pdf&nbsp;")));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString list = QString::fromUtf8(file.readAll());
    file.close();
    QVERIFY2(list.contains(QStringLiteral(";r2.pdf;nicht geprüft (") + root +
                           QStringLiteral(": Ein-/Ausgabefehler)\r\n")),
             qPrintable(list));

    // The server goes away once every file was tested: the share's rows are not checked either.
    ReportScanTestHooks hooks;
    hooks.afterReading = [&] { QVERIFY(fs.setFaults(QStringLiteral("EIO *"))); };
    SetReportScanTestHooks(hooks);
    r = runReport(iniSwitch, report, pairs);
    SetReportScanTestHooks(ReportScanTestHooks());
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 3);
    QCOMPARE(r.out, QStringLiteral("2 Verknüpfungen geprüft, 1 ungültige Artikel-Verknüpfungen, "
                                   "0 ungültige Eingangsrechnungs-Verknüpfungen, 8 nicht geprüft (") +
                        root + QStringLiteral(" nicht erreichbar: 3; ") + root +
                        QStringLiteral(": Ein-/Ausgabefehler: 2; ") + others + u'\n');
    page = QString::fromUtf8(r.page);
    QVERIFY(!page.contains(QStringLiteral("fehlt.pdf")));
    QVERIFY(page.contains(QStringLiteral("e.pdf&nbsp;")));
}

} // namespace sharescan

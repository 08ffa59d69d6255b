// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scan/htmlwriter.h"
#include "scan/linkcsv.h"
#include "util/helpers.h"
#include "util/pathmap.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class Query;
struct ScanContext;

// The invalid-link scan: reads all article links and all document links of incoming invoices,
// tests each link's file (through the path mapping) and writes every link whose file is missing as
// a row of the report page. A file is missing only when the file system says "no such file"; a test
// that fails otherwise (an I/O error, a server that does not answer, no permission) leaves the link
// not checked. Links under a root that cannot be reached and Windows paths that no pair maps are
// not tested; the page says how many and why. A Windows-form link whose name Windows does not allow
// is listed as invalid without any test. At the end every root with tested links is checked again:
// a root that fails then turns all its links into not checked, and nothing is corrected under a
// root that failed at any moment of the scan.

// The automatic correction's file name for a link named N: for N = "P-" + R (case-insensitive),
// R up to its first "." + "-P" + N's extension ("P-4711.dwg" -> "4711-P.dwg", "P-12.3.pdf" ->
// "12-P.pdf", "P-4711" -> "4711-P"). Empty when N does not begin with "P-".
QString AutoCorrectedName(const QString& fileName);
// The "Stand:" text of the page: date in the short date format, time in the long time format of
// the user's locale.
QString ReportTimestamp(const QDateTime& when);

// Whether so many of the tested files under one root are missing that the root is more likely
// mounted incompletely than its files gone: more than 90 % of at least 50.
bool ManyMissingUnderRoot(int tested, int missing);

// The "#VerknNeu(" / "#VerknLoe(" anchor targets of an article link.
QString LinkKey(const QString& artnr, int lfdnr);
QString ChangeLinkTarget(const QString& artnr, int lfdnr);
QString DeleteLinkTarget(const QString& artnr, int lfdnr);
// Decodes the link key behind marker ("#VerknNeu" or "#VerknLoe") in an anchor target: the at most
// 30 characters after "marker(", cut at the first parenthesis, split at the first "/" into the
// article number and the running number. Fails for a running number that is no integer and unless
// the whole target is exactly the anchor of the decoded key (an article number holding "/", "("
// or ")", or a target with another anchor inside), so that a click never acts on another link than
// the one its row shows.
bool DecodeLinkTarget(const QString& target, const QString& marker, QString* artnr, int* lfdnr);

struct ReportScanResult
{
    int linksTested = 0; // links whose file was tested, and links invalid by a name Windows forbids
    // Links that were not checked (their root cannot be reached at the start or at the end, a
    // Windows path that no pair maps, a file test that failed) and never listed, with the count per
    // reason ("/mnt/k/ nicht erreichbar", "keine Zuordnung für Q:\", "/mnt/k/: Ein-/Ausgabefehler",
    // "keine Berechtigung: /mnt/k/Privat/").
    int notChecked = 0;
    QMap<QString, int> notCheckedReasons;
    int invalidArticleLinks = 0; // listed article links, the corrected ones not counted
    int invalidInvoiceLinks = 0;
    int corrected = 0; // corrections that changed a row
    // Roots under which far more of the tested files are missing than usual
    // (ManyMissingUnderRoot): the page warns that the share may be mounted incompletely, and the
    // correction leaves the links under them alone.
    struct RootCount
    {
        QString root;
        int tested = 0;
        int missing = 0;
    };
    QList<RootCount> incompleteRoots;
    // Roots under which a due correction was left out because the root failed at some moment of
    // the scan.
    QStringList uncorrectedRoots;
    // With InvalidLinkScan::setCollectRows: every link the page lists, every link corrected and
    // every link not checked, in the order the statements give, for the CSV export. A root lost at
    // the end of the scan turns its listed links into "Ordner nicht erreichbar"; its links whose
    // files had been found are counted in notChecked, not exported (a row kept for every link found
    // would cost the memory of the whole table).
    QList<CsvLinkRow> rows;
    // The action targets the page carries ("#VerknNeu(...)", "#VerknLoe(...)"): a click acts only on
    // one of them.
    QSet<QString> anchors;
};

// Where the scan spends its time (nanoseconds), for the benchmark. The file tests of a batch of rows
// run beside the reading of the next batch; queryNs + waitNs + pageNs + correctNs is the scan's time.
struct ReportScanTimings
{
    qint64 queryNs = 0;    // opening the queries and reading their rows
    qint64 fileTestNs = 0; // file existence tests (beside the reading; the correction's included)
    qint64 waitNs = 0;     // waiting for file tests that the reading did not cover
    qint64 pageNs = 0;     // writing the page lines
    qint64 correctNs = 0;  // correction statements
};

// For tests: points of a scan at which a test acts (switches a file system's fault on, stops a
// server). Set for every scan that runs afterwards, the command-line report's included; a
// default-constructed value switches them off.
struct ReportScanTestHooks
{
    int batchRows = 0; // rows per batch (0: the scan's own)
    // After the files of each batch were tested, before the next batch's tests start (batch
    // counted from 1 over both tables).
    std::function<void(int batch)> afterBatch;
    // After all rows were read and tested, before the roots are checked again.
    std::function<void()> afterReading;
};
void SetReportScanTestHooks(const ReportScanTestHooks& hooks);

class InvalidLinkScan
{
public:
    // qry1 reads the links, qryExec runs the correction statements.
    InvalidLinkScan(Query& qry1, Query& qryExec) : qry1_(qry1), qryExec_(qryExec) {}

    // The automatic correction "Auto-Korr. LT".
    void setAutoCorrect(bool on) { autoCorrect_ = on; }
    // The time written into the page (the current time when not set).
    void setTimestamp(const QDateTime& when) { timestamp_ = when; }
    void setTimings(ReportScanTimings* timings) { timings_ = timings; }
    // The path pairs the links are read through (the current mapping when not set).
    void setPathMap(const PathMap& map) { map_ = map; }
    // Collects the rows for the CSV export (ReportScanResult::rows).
    void setCollectRows(bool on) { collectRows_ = on; }

    // Writes the page into buffer. A failing statement has been reported by the query operations
    // and ends the scan with AbortSignal; qry1 is closed in every case and the cursor is normal.
    ReportScanResult run(PageBuffer& buffer);

private:
    struct Pending;
    void scanArticleLinks(PageBuffer& buffer, ReportScanResult& result, std::vector<Pending>& pending);
    void scanInvoiceLinks(PageBuffer& buffer, ReportScanResult& result);
    void applyCorrections(PageBuffer& buffer, ReportScanResult& result, const std::vector<Pending>& pending);
    // The correction's new name when the renamed file exists (under root: a failed test marks it).
    bool correctionCandidate(const QString& folder, const QString& fileName, const QString& root,
                             QString* newName);
    // Turns every tested link under the roots into not checked; their rows leave the page.
    void dropRowsOfLostRoots(PageBuffer& buffer, ReportScanResult& result, const QSet<QString>& lostRoots);
    // Points the link at the new name; false when the row no longer held the old one.
    bool applyCorrection(const QString& artnr, int lfdnr, const QString& oldName, const QString& newName);

    Query& qry1_;
    Query& qryExec_;
    bool autoCorrect_ = false;
    bool collectRows_ = false;
    QDateTime timestamp_;
    ReportScanTimings* timings_ = nullptr;
    PathMap map_ = CurrentPathMap();
    ScanContext* scan_ = nullptr;
};

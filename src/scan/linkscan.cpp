// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/linkscan.h"

#include "db/literals.h"
#include "db/queryops.h"
#include "db/rowstream.h"
#include "linkrows/linkwrite.h"
#include "session/appinfo.h"
#include "util/helpers.h"
#include "util/messages.h"
#include "util/sharecheck.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSqlRecord>
#include <future>
#include <memory>
#include <vector>

QString AutoCorrectedName(const QString& fileName)
{
    if (fileName.size() < 2)
        return {};
    // The first two characters, ASCII letters upper-cased.
    if (AsciiUpper(fileName.left(2)) != u"P-")
        return {};
    const QString rest = fileName.mid(2, 255);
    // The extension: from the last "." to the end, when that dot follows the last separator.
    QString extension;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const qsizetype separator =
        qMax(qMax(fileName.lastIndexOf(u'\\'), fileName.lastIndexOf(u':')), fileName.lastIndexOf(u'/'));
    if (dot >= 0 && dot > separator)
        extension = fileName.mid(dot);
    const qsizetype firstDot = rest.indexOf(u'.');
    const QString base = firstDot < 0 ? rest : rest.left(firstDot);
    return base + QStringLiteral("-P") + extension;
}

QString ReportTimestamp(const QDateTime& when)
{
    const QLocale locale;
    // The long time format without the time zone.
    QStringList parts = locale.timeFormat(QLocale::LongFormat).split(u' ');
    parts.removeIf([](const QString& p) { return !p.isEmpty() && p.count(u't') == p.size(); });
    return when.date().toString(appinfo::shortDateFormat()) + u' ' +
           locale.toString(when.time(), parts.join(u' '));
}

QString LinkKey(const QString& artnr, int lfdnr)
{
    return artnr + u'/' + QString::number(lfdnr);
}

QString ChangeLinkTarget(const QString& artnr, int lfdnr)
{
    return QStringLiteral("#VerknNeu(") + LinkKey(artnr, lfdnr) + u')';
}

QString DeleteLinkTarget(const QString& artnr, int lfdnr)
{
    return QStringLiteral("#VerknLoe(") + LinkKey(artnr, lfdnr) + u')';
}

bool DecodeLinkTarget(const QString& target, const QString& marker, QString* artnr, int* lfdnr)
{
    const qsizetype at = target.indexOf(marker);
    if (at < 0)
        return false;
    const QString key = TextBeforeParenthesis(target.mid(at + marker.size() + 1, 30));
    const qsizetype slash = key.indexOf(u'/');
    const QString article = slash < 0 ? QString() : key.left(slash);
    bool ok = false;
    const int number = (slash < 0 ? key : key.mid(slash + 1, 30)).toInt(&ok);
    if (!ok)
        return false;
    // The key must give back the whole anchor: an article number with "/", "(" or ")" cannot be
    // told apart from the running number, and a target that holds another anchor inside (an
    // article number "X)#VerknNeu(VICTIM") must not act on another link.
    if (target != QString(marker + u'(' + LinkKey(article, number) + u')'))
        return false;
    *artnr = article;
    *lfdnr = number;
    return true;
}

namespace {

QString esc(const QString& value)
{
    return value.toHtmlEscaped();
}

const QString kLeft = QStringLiteral("left");
const QString kTop = QStringLiteral("top");
const QString kNbsp = QStringLiteral("&nbsp;");

void headerCell(PageBuffer& b, const char16_t* text, const char16_t* width)
{
    HtmlCell(b, QString::fromUtf16(text), kLeft, QString::fromUtf16(width), QStringLiteral("cell"),
             QStringLiteral("center"), 0, QString(), 0);
}

void dataCell(PageBuffer& b, const QString& content, const QString& cssClass = QString())
{
    HtmlCell(b, content, kLeft, QString(), cssClass, kTop, 0, QString(), 0);
}

// A date field in the program's date format; text from databases without a date type is read as
// ISO date.
QString dateText(const QVariant& v)
{
    if (v.isNull())
        return {};
    QDate date;
    if (v.typeId() == QMetaType::QDateTime)
        date = v.toDateTime().date();
    else if (v.typeId() == QMetaType::QDate)
        date = v.toDate();
    else {
        const QString s = v.toString().trimmed();
        date = QDate::fromString(s.left(10), Qt::ISODate);
        if (!date.isValid())
            return s;
    }
    return date.toString(appinfo::shortDateFormat());
}

class PhaseTimer
{
public:
    explicit PhaseTimer(qint64* sink) : sink_(sink)
    {
        if (sink_)
            timer_.start();
    }
    ~PhaseTimer()
    {
        if (sink_)
            *sink_ += timer_.nsecsElapsed();
    }

private:
    qint64* sink_;
    QElapsedTimer timer_;
};

} // namespace

namespace {
ReportScanTestHooks& testHooks()
{
    static ReportScanTestHooks hooks;
    return hooks;
}
} // namespace

void SetReportScanTestHooks(const ReportScanTestHooks& hooks)
{
    testHooks() = hooks;
}

// What the scan shares between its two tables.
struct ScanContext
{
    ScanContext(ShareRoots& r, ExistencePool& p, ReportScanResult& res) : roots(r), pool(p), result(res) {}
    ShareRoots& roots;
    ExistencePool& pool;
    ReportScanResult& result;
    QHash<QString, ReportScanResult::RootCount> perRoot; // tested and missing files per root
    // Roots that failed at some moment of the scan (not reachable at the first check, a file test
    // that failed, not reachable at the end): nothing is corrected under them.
    QSet<QString> failedRoots;
    // Roots under which a file test failed (checked again at the end with the others).
    QSet<QString> rootsWithFailedTests;
    // The reasons of failed tests, per root, folder and error (a refused access asks the file
    // system which folder refuses it: once per folder).
    QHash<QString, QString> failedReasons;
    // A listed row of the page: its lines, so that it can leave the page when its root fails at the
    // end.
    struct Listed
    {
        QString root;
        qsizetype firstLine = 0;
        qsizetype endLine = 0;
        bool article = true;
        QString artnr;
        int lfdnr = 0;
    };
    std::vector<Listed> listed;
    // Per collected CSV row: the root of a listed link (empty for the others).
    std::vector<QString> csvRoots;
    int batches = 0; // batches tested so far

    void addCsv(const CsvLinkRow& row, const QString& root)
    {
        result.rows << row;
        csvRoots.push_back(root);
    }
    QString failedReason(const QString& root, const QString& local, int error)
    {
        const qsizetype slash = local.lastIndexOf(u'/');
        const QString key = root + u'\n' + local.left(slash + 1) + u'\n' + QString::number(error);
        auto it = failedReasons.constFind(key);
        if (it == failedReasons.constEnd())
            it = failedReasons.insert(key, ShareRoots::failedReason(root, local, error));
        return it.value();
    }
};

namespace {

// Rows are read in batches; while the next batch is read, a helper thread classifies the rows of
// the batch before (path mapping, root reachable) and tests their files (with the pool's many tests
// in flight, so that a share's round trips overlap); the rows are then written in their order. The
// calling thread stays in the scan from start to end (no window messages), the page and the
// statements are exactly those of a loop that reads, tests and writes row by row; the file tests
// (the scan's floor) and the reading of the rows just overlap. Each root is checked once at its
// first link: a link under a root that cannot be reached, or with a Windows path that no pair maps,
// is not tested and not listed. A file is listed as missing only when the file system said so; a
// test that failed otherwise leaves the link not checked, with its root and the error. A
// Windows-form link whose name Windows does not allow is listed without any test.
constexpr int kBatchRows = 4096;

// The texts of a batch's rows in one buffer (a string each would cost an allocation per value).
struct Texts
{
    struct Span
    {
        quint32 at = 0;
        qint32 size = -1; // -1: NULL
    };
    std::vector<char16_t> chars;

    Span add(const RowStream& rows, int column)
    {
        Span s;
        s.at = quint32(chars.size());
        s.size = qint32(rows.appendText(column, chars));
        return s;
    }
    QStringView view(Span s) const
    {
        return s.size <= 0 ? QStringView() : QStringView(chars.data() + s.at, s.size);
    }
    QString get(Span s) const
    {
        if (s.size < 0)
            return {};
        return s.size == 0 ? QString(QLatin1StringView("")) : view(s).toString();
    }
};

template <typename Row> struct Batch
{
    std::vector<Row> rows;
    Texts texts;
    // Filled by test(), one per row.
    std::vector<ShareRoots::Verdict> verdicts; // Missing: tested
    std::vector<FileTest> results;
    // Filled by test(): the rows the scan must look at (listed, not checked, a failed test), the
    // tested files that were found, and the tested and missing files per root, root by root as the
    // rows run (consecutive rows mostly share a root).
    std::vector<quint32> notable;
    int found = 0;
    std::vector<ReportScanResult::RootCount> perRoot;
    qint64 testNs = 0;

    void clear()
    {
        rows.clear();
        texts.chars.clear();
    }

    void test(ShareRoots& roots, ExistencePool& pool)
    {
        QElapsedTimer t;
        t.start();
        verdicts.clear();
        verdicts.reserve(rows.size());
        QStringList names;
        names.reserve(qsizetype(rows.size()));
        QString stored;
        for (const Row& r : rows) {
            const QStringView folder = texts.view(r.folder);
            const QStringView file = texts.view(r.file);
            stored.resize(0);
            stored.reserve(folder.size() + file.size());
            stored.append(folder).append(file);
            verdicts.push_back(roots.classify(LinkTestName(stored)));
            names << (verdicts.back().state == LinkState::Missing ? verdicts.back().local : QString());
        }
        pool.test(names, results);
        notable.clear();
        perRoot.clear();
        found = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            const ShareRoots::Verdict& v = verdicts[i];
            if (v.state != LinkState::Missing || results[i].outcome == FileTest::Failed) {
                notable.push_back(quint32(i));
                continue;
            }
            if (perRoot.empty() || perRoot.back().root != v.root)
                perRoot.push_back({v.root, 0, 0});
            ++perRoot.back().tested;
            if (results[i].outcome == FileTest::Missing) {
                ++perRoot.back().missing;
                notable.push_back(quint32(i));
            } else {
                ++found;
            }
        }
        testNs = t.nsecsElapsed();
    }
};

// read(stream, texts) gives a row; write(texts, row, verdict) writes the row of a missing file or
// of a name that Windows does not allow, skipped(texts, row, reason, detail) takes note of a row that
// was not checked.
template <typename Row, typename Read, typename Write, typename Skipped>
void scanRows(RowStream& rows, ScanContext& scan, ReportScanTimings* timings, Read read, Write write,
              Skipped skipped)
{
    const int batchRows = testHooks().batchRows > 0 ? testHooks().batchRows : kBatchRows;
    auto current = std::make_unique<Batch<Row>>();
    auto previous = std::make_unique<Batch<Row>>();
    std::future<void> testing; // the test of *previous; declared after the batches, so it ends first
    for (;;) {
        current->clear();
        while (!rows.atEnd() && int(current->rows.size()) < batchRows) {
            current->rows.push_back(read(rows, current->texts));
            rows.next();
        }
        // The roots and the pool serve one batch at a time: the test of the batch before ends first.
        const bool previousTested = testing.valid();
        if (previousTested) {
            {
                PhaseTimer t(timings ? &timings->waitNs : nullptr);
                testing.get();
            }
            ++scan.batches;
            if (testHooks().afterBatch)
                testHooks().afterBatch(scan.batches);
        }
        if (!current->rows.empty()) {
            Batch<Row>* b = current.get();
            ShareRoots* roots = &scan.roots;
            ExistencePool* pool = &scan.pool;
            testing = std::async(std::launch::async, [b, roots, pool] { b->test(*roots, *pool); });
        }
        if (previousTested) {
            if (timings)
                timings->fileTestNs += previous->testNs;
            // Only the rows to list or to take note of; the files found are counted per batch.
            scan.result.linksTested += previous->found;
            for (const ReportScanResult::RootCount& c : previous->perRoot) {
                ReportScanResult::RootCount& count = scan.perRoot[c.root];
                count.tested += c.tested;
                count.missing += c.missing;
            }
            for (const quint32 i : previous->notable) {
                const ShareRoots::Verdict& v = previous->verdicts[i];
                const Texts& texts = previous->texts;
                const Row& row = previous->rows[i];
                if (v.state == LinkState::ForbiddenName) {
                    // Invalid for every Windows workplace: listed, though never tested.
                    ++scan.result.linksTested;
                    write(texts, row, v);
                    continue;
                }
                if (v.state != LinkState::Missing) {
                    ++scan.result.notChecked;
                    ++scan.result.notCheckedReasons[v.reason];
                    if (v.state == LinkState::Unreachable)
                        scan.failedRoots.insert(v.root);
                    skipped(texts, row,
                            v.state == LinkState::Unmapped ? CsvLinkReason::NotMapped
                                                           : CsvLinkReason::Unreachable,
                            QString());
                    continue;
                }
                const FileTest& test = previous->results[i];
                if (test.outcome == FileTest::Failed) {
                    const QString reason = scan.failedReason(v.root, v.local, test.error);
                    ++scan.result.notChecked;
                    ++scan.result.notCheckedReasons[reason];
                    scan.failedRoots.insert(v.root);
                    scan.rootsWithFailedTests.insert(v.root);
                    skipped(texts, row, CsvLinkReason::NotChecked, reason);
                    continue;
                }
                // A tested file that is missing (counted with its root above).
                ++scan.result.linksTested;
                write(texts, row, v);
            }
        }
        if (current->rows.empty())
            break;
        std::swap(current, previous);
    }
}

// A row as read, its texts in the batch's buffer.
struct ArticleRow
{
    int lfdnr = 0;
    Texts::Span artnr, file, folder, type, name;
};

// An article link of the page, with texts of its own.
struct ArticleLink
{
    QString artnr;
    int lfdnr = 0;
    QString file;
    QString folder;
    QString type;
    QString name;

    ArticleLink(const Texts& t, const ArticleRow& r)
        : artnr(t.get(r.artnr)), lfdnr(r.lfdnr), file(t.get(r.file)), folder(t.get(r.folder)),
          type(t.get(r.type)), name(t.get(r.name))
    {
    }
};

struct InvoiceRow
{
    QVariant invoice;
    QVariant booking;
    QVariant date;
    Texts::Span supplier, folder, file;
};

CsvLinkRow csvRow(const ArticleLink& r, CsvLinkReason reason, const QString& detail = QString())
{
    CsvLinkRow c;
    c.number = r.artnr;
    c.lfdnr = QString::number(r.lfdnr);
    c.type = r.type;
    c.name = r.name;
    c.folder = r.folder;
    c.fileName = r.file;
    c.reason = reason;
    c.reasonDetail = detail;
    return c;
}

CsvLinkRow csvRow(const Texts& t, const InvoiceRow& r, CsvLinkReason reason,
                  const QString& detail = QString())
{
    CsvLinkRow c;
    c.invoice = true;
    c.number = r.invoice.toString();
    c.name = t.get(r.supplier);
    c.folder = t.get(r.folder);
    c.fileName = t.get(r.file);
    c.reason = reason;
    c.reasonDetail = detail;
    return c;
}

// The file-name cell of a listed link: the stored name, and why a name that Windows does not allow
// is listed.
QString fileCell(const QString& file, const ShareRoots::Verdict& v)
{
    QString cell = file.toHtmlEscaped() + QStringLiteral("&nbsp;");
    if (v.state == LinkState::ForbiddenName)
        cell += QStringLiteral("<br><i>") + v.reason.toHtmlEscaped() + QStringLiteral("</i>");
    return cell;
}

} // namespace

bool ManyMissingUnderRoot(int tested, int missing)
{
    return tested >= 50 && qint64(missing) * 10 > qint64(tested) * 9;
}

// A correction found while the links were read: applied once all reading has ended.
struct InvalidLinkScan::Pending
{
    qsizetype line; // the action cell in the page
    ArticleLink row;
    QString newName;
    QString root;
    qsizetype csvRow; // -1 when rows are not collected
};

ReportScanResult InvalidLinkScan::run(PageBuffer& buffer)
{
    msg().setCursor(Messages::Cursor::Wait);
    const bool wasForwardOnly = qry1_.isForwardOnly();
    auto cleanUp = [&] {
        msg().setCursor(Messages::Cursor::Normal);
        CloseQuery(qry1_);
        qry1_.setForwardOnly(wasForwardOnly);
    };
    ReportScanResult result;
    QElapsedTimer total;
    total.start();
    ShareRoots roots(map_);
    ExistencePool pool; // as many tests in flight as FsEngine holds right for a share
    ScanContext scan(roots, pool, result);
    qsizetype stampLine = 0;
    scan_ = &scan;
    try {
        {
            PhaseTimer t(timings_ ? &timings_->pageNs : nullptr);
            HtmlBeginPage(buffer);
            buffer << QStringLiteral("<h3>Ungültige Verknüpfungen</h3>");
            stampLine = buffer.size();
            buffer << QStringLiteral("<p>Stand: ") +
                          ReportTimestamp(timestamp_.isValid() ? timestamp_ : QDateTime::currentDateTime()) +
                          QStringLiteral("</p>");
            buffer << QStringLiteral("<table align=\"left\" border=\"0\" width=\"100%\">")
                   << QStringLiteral("<tr> <td width=\"100%\" align=\"left\">")
                   << QStringLiteral(
                          "<table align=\"left\" width=100% border=\"1\" bordercolorlight=\"#e1e1e1\" "
                          "bordercolordark=\"#828282\">");
            buffer << QStringLiteral("<tr>");
            headerCell(buffer, u"ArtNr.", u"10%");
            headerCell(buffer, u"Typ", u"15%");
            headerCell(buffer, u"Bezeichnung", u"25%");
            headerCell(buffer, u"Datei-Pfad", u"20%");
            headerCell(buffer, u"Datei-Name", u"20%");
            headerCell(buffer, u"Aktion", u"10%");
            buffer << QStringLiteral("</tr>");
        }
        std::vector<Pending> pending;
        scanArticleLinks(buffer, result, pending);
        {
            PhaseTimer t(timings_ ? &timings_->pageNs : nullptr);
            buffer << QStringLiteral("<tr>");
            headerCell(buffer, u"Eing.Rechn.Nr.", u"10%");
            headerCell(buffer, u"Buch.Nr./Datum", u"15%");
            headerCell(buffer, u"Lieferant", u"25%");
            headerCell(buffer, u"Datei-Pfad", u"20%");
            headerCell(buffer, u"Datei-Name", u"20%");
            headerCell(buffer, u"Aktion", u"10%");
            buffer << QStringLiteral("</tr>");
        }
        scanInvoiceLinks(buffer, result);
        if (testHooks().afterReading)
            testHooks().afterReading();
        // Every root that had tested links is checked again: a share that went away during the scan
        // may have answered "no such file" for files that are there. Its rows are then not checked.
        QStringList rootNames = scan.perRoot.keys();
        for (const QString& root : std::as_const(scan.rootsWithFailedTests))
            if (!scan.perRoot.contains(root))
                rootNames << root;
        rootNames.sort();
        QSet<QString> lostRoots;
        for (const QString& root : std::as_const(rootNames))
            if (!roots.recheck(root))
                lostRoots.insert(root);
        scan.failedRoots.unite(lostRoots);
        // The roots with far more missing files than usual, in the order of their names.
        for (const QString& root : std::as_const(rootNames)) {
            ReportScanResult::RootCount count = scan.perRoot.value(root);
            if (!lostRoots.contains(root) && ManyMissingUnderRoot(count.tested, count.missing)) {
                count.root = root;
                result.incompleteRoots << count;
            }
        }
        applyCorrections(buffer, result, pending);
        dropRowsOfLostRoots(buffer, result, lostRoots);
        if (collectRows_) {
            // The listed links of a root lost at the end are not checked now. (Its links whose files
            // were found are counted, not exported: a row kept for every link found would cost the
            // memory of the whole table.)
            for (qsizetype i = 0; i < result.rows.size(); ++i) {
                if (lostRoots.contains(scan.csvRoots[size_t(i)])) {
                    result.rows[i].reason = CsvLinkReason::Unreachable;
                    result.rows[i].reasonDetail.clear();
                }
            }
        }
        {
            PhaseTimer t(timings_ ? &timings_->pageNs : nullptr);
            buffer << QStringLiteral("</table>") << QStringLiteral("</td> </tr>")
                   << QStringLiteral("</table>");
            HtmlEndPage(buffer);
            // Below the "Stand:" line: the roots that may be mounted incompletely, then the links
            // that were not tested, and why.
            QStringList notes;
            for (const ReportScanResult::RootCount& c : std::as_const(result.incompleteRoots))
                notes << QStringLiteral("<p><b>Unter ") + esc(c.root) + QStringLiteral(" fehlen ") +
                             QString::number(c.missing) + QStringLiteral(" von ") +
                             QString::number(c.tested) +
                             QStringLiteral(" Dateien.</b> Vermutlich ist die Freigabe nicht vollständig "
                                            "eingebunden; die automatische Korrektur wurde dort nicht "
                                            "ausgeführt.</p>");
            for (const QString& root : std::as_const(result.uncorrectedRoots))
                notes << QStringLiteral("<p><b>Unter ") + esc(root) +
                             QStringLiteral(" wurde nichts korrigiert:</b> die Freigabe war während der "
                                            "Prüfung nicht durchgehend erreichbar.</p>");
            if (result.notChecked > 0) {
                QStringList reasons;
                for (auto it = result.notCheckedReasons.cbegin(); it != result.notCheckedReasons.cend(); ++it)
                    reasons << esc(it.key()) + QStringLiteral(": ") + QString::number(it.value());
                notes << QStringLiteral("<p><b>") + QString::number(result.notChecked) +
                             QStringLiteral(" Verknüpfungen nicht geprüft</b> (") +
                             reasons.join(QStringLiteral("; ")) +
                             QStringLiteral("); sie sind unten nicht aufgeführt.</p>");
            }
            for (qsizetype i = 0; i < notes.size(); ++i)
                buffer.insert(stampLine + 1 + i, notes[i]);
        }
    } catch (...) {
        scan_ = nullptr;
        cleanUp();
        throw;
    }
    scan_ = nullptr;
    cleanUp();
    if (timings_)
        timings_->queryNs = total.nsecsElapsed() - timings_->waitNs - timings_->pageNs - timings_->correctNs;
    return result;
}

void InvalidLinkScan::scanArticleLinks(PageBuffer& buffer, ReportScanResult& result,
                                       std::vector<Pending>& pending)
{
    CloseQuery(qry1_);
    qry1_.addLine(
        QStringLiteral("select MARTBILD.ARTNR,MARTBILD.LFDNR,MARTBILD.LFDNR,MARTBILD.DATEINAME,"
                       "MARTBILD.PFADNAME,MARTBILD.TEXT, MARTBILD.BILDKENNZ, MART.TYP,MART.BEZEICHNUNG"));
    qry1_.addLine(QStringLiteral("FROM ~MARTBILD MARTBILD"));
    qry1_.addLine(QStringLiteral("left outer join ~MART MART on MART.ARTNR=MARTBILD.ARTNR"));
    qry1_.addLine(QStringLiteral("ORDER BY MARTBILD.ARTNR,MARTBILD.DATEINAME"));
    {
        RowStream rows(qry1_);
        msg().setCursor(Messages::Cursor::Wait);

        const int iArtnr = rows.column(QStringLiteral("ARTNR"));
        const int iLfdnr = rows.column(QStringLiteral("LFDNR"));
        const int iFile = rows.column(QStringLiteral("DATEINAME"));
        const int iFolder = rows.column(QStringLiteral("PFADNAME"));
        const int iType = rows.column(QStringLiteral("TYP"));
        const int iName = rows.column(QStringLiteral("BEZEICHNUNG"));
        qint64* pageNs = timings_ ? &timings_->pageNs : nullptr;
        auto read = [&](RowStream& q, Texts& t) {
            ArticleRow r;
            r.lfdnr = q.integer(iLfdnr);
            r.artnr = t.add(q, iArtnr);
            r.file = t.add(q, iFile);
            r.folder = t.add(q, iFolder);
            r.type = t.add(q, iType);
            r.name = t.add(q, iName);
            return r;
        };
        // Corrections are applied once the reading has ended: no statement runs on the connection
        // while a result is being read (SQL Server allows one active result per connection). Until
        // then the row carries its actions; a correction that takes effect replaces them.
        auto write = [&](const Texts& texts, const ArticleRow& row, const ShareRoots::Verdict& v) {
            const ArticleLink r(texts, row);
            QString newName;
            const bool candidate = autoCorrect_ && v.state == LinkState::Missing &&
                                   correctionCandidate(r.folder, r.file, v.root, &newName);
            PhaseTimer t(pageNs);
            const qsizetype firstLine = buffer.size();
            buffer << QStringLiteral("<tr>");
            dataCell(buffer, esc(r.artnr) + kNbsp);
            dataCell(buffer, esc(r.type) + kNbsp);
            dataCell(buffer, esc(r.name) + kNbsp);
            dataCell(buffer, esc(r.folder) + kNbsp);
            dataCell(buffer, fileCell(r.file, v));
            if (candidate)
                pending.push_back(
                    {buffer.size(), r, newName, v.root, collectRows_ ? result.rows.size() : -1});
            const QString key = esc(LinkKey(r.artnr, r.lfdnr));
            dataCell(buffer,
                     QStringLiteral("<a href=\"#VerknNeu(") + key + QStringLiteral(")\">Neu verkn. | </a>") +
                         QStringLiteral("<a href=\"#VerknLoe(") + key + QStringLiteral(")\"> Löschen</a>"),
                     QStringLiteral("kleinnormal"));
            result.anchors.insert(ChangeLinkTarget(r.artnr, r.lfdnr));
            result.anchors.insert(DeleteLinkTarget(r.artnr, r.lfdnr));
            ++result.invalidArticleLinks;
            buffer << QStringLiteral("</tr>");
            scan_->listed.push_back({v.root, firstLine, buffer.size(), true, r.artnr, r.lfdnr});
            if (collectRows_)
                scan_->addCsv(csvRow(r, v.state == LinkState::ForbiddenName ? CsvLinkReason::ForbiddenName
                                                                            : CsvLinkReason::Missing),
                              v.root);
        };
        auto skipped = [&](const Texts& texts, const ArticleRow& row, CsvLinkReason reason,
                           const QString& detail) {
            if (collectRows_)
                scan_->addCsv(csvRow(ArticleLink(texts, row), reason, detail), QString());
        };
        scanRows<ArticleRow>(rows, *scan_, timings_, read, write, skipped);
    }
    CloseQuery(qry1_);
}

void InvalidLinkScan::applyCorrections(PageBuffer& buffer, ReportScanResult& result,
                                       const std::vector<Pending>& pending)
{
    QSet<QString> incomplete;
    for (const ReportScanResult::RootCount& c : std::as_const(result.incompleteRoots))
        incomplete.insert(c.root);
    qint64* pageNs = timings_ ? &timings_->pageNs : nullptr;
    for (const Pending& p : pending) {
        // Under a root that seems mounted incompletely the "renamed" file may be the only one of the
        // pair that is there: nothing is changed. Nor under a root that failed at any moment of the
        // scan: its "missing" files may have been there all along.
        if (incomplete.contains(p.root))
            continue;
        if (scan_->failedRoots.contains(p.root)) {
            if (!result.uncorrectedRoots.contains(p.root))
                result.uncorrectedRoots << p.root;
            continue;
        }
        if (!applyCorrection(p.row.artnr, p.row.lfdnr, p.row.file, p.newName))
            continue; // changed or deleted at another workplace meanwhile: it keeps its actions
        PhaseTimer t(pageNs);
        PageBuffer cell;
        dataCell(cell,
                 QStringLiteral("Korrgiert ") + esc(p.row.file) + QStringLiteral("-->") + esc(p.newName),
                 QStringLiteral("kleinnormal"));
        buffer[p.line] = cell.first();
        result.anchors.remove(ChangeLinkTarget(p.row.artnr, p.row.lfdnr));
        result.anchors.remove(DeleteLinkTarget(p.row.artnr, p.row.lfdnr));
        --result.invalidArticleLinks;
        ++result.corrected;
        if (p.csvRow >= 0) {
            // The row names the file the link names now.
            result.rows[p.csvRow].fileName = p.newName;
            result.rows[p.csvRow].reason = CsvLinkReason::Corrected;
        }
    }
}

bool InvalidLinkScan::correctionCandidate(const QString& folder, const QString& fileName, const QString& root,
                                          QString* newName)
{
    const QString name = AutoCorrectedName(fileName);
    if (name.isEmpty())
        return false;
    // The new name as it will be stored: exactly, on Linux; by the name Windows gives it, for a
    // Windows-form link.
    QString stored = TrimBlanksAndControls(folder) + name;
    if (IsWindowsPath(stored))
        stored = LinkTestName(stored);
    if (HasWindowsForbiddenName(stored))
        return false;
    PhaseTimer t(timings_ ? &timings_->fileTestNs : nullptr);
    const FileTest test = TestRegularFile(map_.toLocal(stored));
    if (test.outcome == FileTest::Failed) {
        // Whether the correction is due cannot be told: nothing is corrected there.
        scan_->failedRoots.insert(root);
        if (!scan_->result.uncorrectedRoots.contains(root))
            scan_->result.uncorrectedRoots << root;
    }
    if (test.outcome != FileTest::Exists)
        return false;
    *newName = name;
    return true;
}

void InvalidLinkScan::dropRowsOfLostRoots(PageBuffer& buffer, ReportScanResult& result,
                                          const QSet<QString>& lostRoots)
{
    if (lostRoots.isEmpty())
        return;
    // Every tested link under such a root is not checked now, its listed rows leave the page.
    for (const QString& root : lostRoots) {
        const int tested = scan_->perRoot.value(root).tested;
        if (tested == 0)
            continue;
        result.linksTested -= tested;
        result.notChecked += tested;
        result.notCheckedReasons[ShareRoots::unreachableReason(root)] += tested;
    }
    for (auto it = scan_->listed.crbegin(); it != scan_->listed.crend(); ++it) {
        if (!lostRoots.contains(it->root))
            continue;
        buffer.remove(it->firstLine, it->endLine - it->firstLine);
        if (it->article) {
            --result.invalidArticleLinks;
            result.anchors.remove(ChangeLinkTarget(it->artnr, it->lfdnr));
            result.anchors.remove(DeleteLinkTarget(it->artnr, it->lfdnr));
        } else {
            --result.invalidInvoiceLinks;
        }
    }
}

bool InvalidLinkScan::applyCorrection(const QString& artnr, int lfdnr, const QString& oldName,
                                      const QString& newName)
{
    PhaseTimer t(timings_ ? &timings_->correctNs : nullptr);
    // The key and the old name exactly as read, the new name exactly as found on disk; only a row
    // that still holds the name it was listed with is changed.
    const int reached = WriteLinkRow(qryExec_, {LinkTable::Article,
                                                ArticleRowKey(artnr, lfdnr),
                                                {LinkColumn::exact(QStringLiteral("DATEINAME"), oldName)},
                                                {LinkColumn::exact(QStringLiteral("DATEINAME"), newName)}});
    msg().setCursor(Messages::Cursor::Wait);
    return reached != 0;
}

void InvalidLinkScan::scanInvoiceLinks(PageBuffer& buffer, ReportScanResult& result)
{
    CloseQuery(qry1_);
    qry1_.addLine(
        QStringLiteral("select DOKUMENT.D_BEZUG_EINGERCHNR, DOKUMENT.D_EMPF_KURZNAME, DOKUMENT.D_PFAD, "
                       "DOKUMENT.D_DATEINAME,"));
    qry1_.addLine(QStringLiteral("EINGANGSRECH.ERFDATUM, EINGANGSRECH.BUCHNR"));
    qry1_.addLine(QStringLiteral("FROM ~DOKUMENT DOKUMENT"));
    qry1_.addLine(QStringLiteral(
        "left outer join ~EINGANGSRECH EINGANGSRECH on EINGANGSRECH.ID=DOKUMENT.D_BEZUG_EINGERCHNR"));
    qry1_.addLine(QStringLiteral("where D_BEZUG_EINGERCHNR > 0"));
    qry1_.addLine(QStringLiteral("ORDER BY EINGANGSRECH.ID"));
    {
        RowStream rows(qry1_);
        msg().setCursor(Messages::Cursor::Wait);

        const int iInvoice = rows.column(QStringLiteral("D_BEZUG_EINGERCHNR"));
        const int iSupplier = rows.column(QStringLiteral("D_EMPF_KURZNAME"));
        const int iFolder = rows.column(QStringLiteral("D_PFAD"));
        const int iFile = rows.column(QStringLiteral("D_DATEINAME"));
        const int iDate = rows.column(QStringLiteral("ERFDATUM"));
        const int iBooking = rows.column(QStringLiteral("BUCHNR"));
        qint64* pageNs = timings_ ? &timings_->pageNs : nullptr;
        auto read = [&](RowStream& q, Texts& t) {
            InvoiceRow r;
            r.invoice = q.value(iInvoice);
            r.booking = q.value(iBooking);
            r.date = q.value(iDate);
            r.supplier = t.add(q, iSupplier);
            r.folder = t.add(q, iFolder);
            r.file = t.add(q, iFile);
            return r;
        };
        auto write = [&](const Texts& texts, const InvoiceRow& r, const ShareRoots::Verdict& v) {
            PhaseTimer t(pageNs);
            const qsizetype firstLine = buffer.size();
            buffer << QStringLiteral("<tr>");
            dataCell(buffer, esc(r.invoice.toString()) + kNbsp);
            dataCell(buffer, esc(r.booking.toString()) + u'/' + esc(dateText(r.date)));
            dataCell(buffer, esc(texts.get(r.supplier)) + kNbsp);
            dataCell(buffer, esc(texts.get(r.folder)) + kNbsp);
            dataCell(buffer, fileCell(texts.get(r.file), v));
            dataCell(buffer, kNbsp, QStringLiteral("kleinnormal"));
            buffer << QStringLiteral("</tr>");
            ++result.invalidInvoiceLinks;
            scan_->listed.push_back({v.root, firstLine, buffer.size(), false, QString(), 0});
            if (collectRows_)
                scan_->addCsv(csvRow(texts, r,
                                     v.state == LinkState::ForbiddenName ? CsvLinkReason::ForbiddenName
                                                                         : CsvLinkReason::Missing),
                              v.root);
        };
        auto skipped = [&](const Texts& texts, const InvoiceRow& r, CsvLinkReason reason,
                           const QString& detail) {
            if (collectRows_)
                scan_->addCsv(csvRow(texts, r, reason, detail), QString());
        };
        scanRows<InvoiceRow>(rows, *scan_, timings_, read, write, skipped);
    }
    CloseQuery(qry1_);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of the suggestion search for missing links: a tree of files (generated, or given), a
// list of missing links whose names are found once, several times, in other letter case or not at
// all. Prints
//  1. the search alone on this thread: time, files and folders seen, peak memory (VmHWM) before
//     and after;
//  2. the search in the background beside a Qt event loop, through the real dialog (offscreen
//     unless a platform is set), with a 1 ms timer measuring the gaps between its ticks: the
//     longest time the event loop was blocked, from the start of the search until the dialog's list
//     is filled.
//
//   bench_suggest [--files N] [--links N] [--data DIR] [--root DIR] [--runs N]
//
// Defaults: --files 320000 (generated under --data, default ./bench_suggest_data, kept for the next
// run), --links 2000, --runs 3 (best and worst of each phase printed). --root searches an existing
// tree instead (for example a slowfs mount of the generated one); the links' names are then taken
// from the generated tree's layout.
#include "repair/dlgvorschlaege.h"
#include "repair/suggest.h"
#include "session/appcontext.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

namespace {

QTextStream out(stdout);

constexpr int kFilesPerFolder = 320;

QString fileName(int i)
{
    // Names as drawing offices have them; every 97th file has the name of a file in the folder
    // before, so that name is found twice.
    const int named = i % 97 == 0 && i >= kFilesPerFolder ? i - kFilesPerFolder : i;
    return QStringLiteral("Zeichnung %1-Ä.pdf").arg(named, 6, 10, QLatin1Char('0'));
}

QString folderOf(int i)
{
    const int folder = i / kFilesPerFolder;
    return QStringLiteral("Kunde %1/Projekt %2").arg(folder / 10, 3, 10, QLatin1Char('0')).arg(folder % 10);
}

qint64 statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray wanted = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 2);
}

// The files go into data/files; a stamp beside them tells the next run they are complete.
bool generate(const QString& data, int files)
{
    const QString root = data + QStringLiteral("/files");
    const QString stamp = data + QStringLiteral("/generated-v2-") + QString::number(files);
    if (QFileInfo::exists(stamp))
        return true;
    QDir(root).removeRecursively(); // only the folder this program fills
    QElapsedTimer t;
    t.start();
    QString lastFolder;
    for (int i = 0; i < files; ++i) {
        const QString folder = root + u'/' + folderOf(i);
        if (folder != lastFolder) {
            if (!QDir().mkpath(folder))
                return false;
            lastFolder = folder;
        }
        QFile f(folder + u'/' + fileName(i));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QByteArray::number(i % 5)); // a few sizes, so that size can decide
    }
    QFile s(stamp);
    if (!s.open(QIODevice::WriteOnly))
        return false;
    out << "generated " << files << " files in " << t.elapsed() << " ms\n";
    out.flush();
    return true;
}

// Missing links: most name one file, some a name stored twice, some in other letter case, some
// nothing at all.
QList<MissingLink> makeLinks(int count, int files)
{
    QList<MissingLink> links;
    QRandomGenerator random(4711);
    for (int n = 0; n < count; ++n) {
        MissingLink link;
        link.artnr = QStringLiteral("ART%1").arg(n);
        link.lfdnr = 1;
        link.folder = QStringLiteral("K:\\Alt\\");
        const int i = int(random.bounded(files));
        switch (n % 10) {
        case 0:
            link.fileName = QStringLiteral("Nirgends %1.pdf").arg(n);
            break;
        case 1:
            link.fileName = fileName(i).toUpper();
            break;
        case 2:
            link.fileName = fileName(qMax(1, i / 97) * 97);
            break;
        default:
            link.fileName = fileName(i);
        }
        links << link;
    }
    return links;
}

struct Counts
{
    int none = 0, one = 0, several = 0, otherCase = 0;
};

Counts count(const SuggestionResult& r)
{
    Counts c;
    for (const LinkSuggestions& s : r.links) {
        const qsizetype n = s.candidates.size() + s.more;
        (n == 0 ? c.none : n == 1 ? c.one : c.several)++;
        if (n > 0 && s.candidates.first().caseDiffers)
            ++c.otherCase;
    }
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int files = 320000;
    int linkCount = 2000;
    int runs = 3;
    QString data = QStringLiteral("bench_suggest_data");
    QString root;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); i += 2) {
        // Every switch takes a value; a lone or unknown one (--help) ends here, before files are made.
        if (i + 1 >= args.size()) {
            out << "unknown argument " << args[i]
                << "\nusage: bench_suggest [--files N] [--links N] [--data DIR] [--root DIR] [--runs N]\n";
            return 2;
        }
        if (args[i] == u"--files")
            files = args[i + 1].toInt();
        else if (args[i] == u"--links")
            linkCount = args[i + 1].toInt();
        else if (args[i] == u"--data")
            data = args[i + 1];
        else if (args[i] == u"--root")
            root = args[i + 1];
        else if (args[i] == u"--runs")
            runs = qMax(1, args[i + 1].toInt());
        else {
            out << "unknown argument " << args[i]
                << "\nusage: bench_suggest [--files N] [--links N] [--data DIR] [--root DIR] [--runs N]\n";
            return 2;
        }
    }
    data = QFileInfo(data).absoluteFilePath();
    if (root.isEmpty()) {
        if (!generate(data, files)) {
            out << "cannot generate the files under " << data << "\n";
            return 2;
        }
        root = data + QStringLiteral("/files");
    }
    const QList<MissingLink> links = makeLinks(linkCount, files);
    out << "files " << files << ", missing links " << links.size() << ", root " << root << ", load average "
        << loadAverage() << "\n";

    // 1. The search alone.
    qint64 best = -1, worst = -1;
    SuggestionResult last;
    const qint64 hwmBefore = statusKb("VmHWM");
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        last = FindSuggestions(links, {root});
        const qint64 ms = t.elapsed();
        best = best < 0 ? ms : qMin(best, ms);
        worst = qMax(worst, ms);
    }
    const Counts c = count(last);
    out << "search alone: best " << best << " ms, worst " << worst << " ms over " << runs << " runs; "
        << last.files << " files in " << last.folders << " folders; links with one candidate " << c.one
        << ", several " << c.several << ", none " << c.none << " (other letter case " << c.otherCase << ")\n";
    out << "peak memory (VmHWM): " << hwmBefore << " kB before the searches, " << statusKb("VmHWM")
        << " kB after; VmRSS now " << statusKb("VmRSS") << " kB\n";
    out.flush();

    // The event loop's own gaps on this machine, with nothing running beside it: the floor.
    {
        QElapsedTimer gap;
        qint64 idleGap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            idleGap = qMax(idleGap, gap.nsecsElapsed());
            gap.restart();
        });
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        ticker.start();
        gap.start();
        loop.exec();
        out << "idle event loop for 2 s (no search): longest gap " << QString::number(idleGap / 1e6, 'f', 1)
            << " ms\n";
    }

    // 2. In the background, through the dialog, beside the event loop.
    AppContext ctx;
    qint64 longestGap = 0;
    qint64 bestWall = -1, worstWall = -1;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer opening;
        opening.start();
        TDlgVorschlaege dialog(ctx, links, {root});
        dialog.show();
        QApplication::processEvents();
        const qint64 openMs = opening.elapsed(); // on the window's thread, before the search starts
        QElapsedTimer wall;
        QElapsedTimer gap;
        qint64 runGap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        qint64 searchGap = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            runGap = qMax(runGap, gap.nsecsElapsed());
            if (dialog.searching())
                searchGap = qMax(searchGap, gap.nsecsElapsed());
            gap.restart();
        });
        ticker.start();
        gap.start();
        wall.start();
        dialog.startSearch();
        // Until the search has ended and the list is filled (the last row has its text).
        QTreeWidgetItem* lastRow =
            dialog.grdVorschlaege->topLevelItem(dialog.grdVorschlaege->topLevelItemCount() - 1);
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (!dialog.searching() && !lastRow->text(4).isEmpty())
                loop.quit();
        });
        check.start(10);
        loop.exec();
        const qint64 ms = wall.elapsed();
        ticker.stop();
        runGap = qMax(runGap, gap.nsecsElapsed());
        longestGap = qMax(longestGap, runGap);
        bestWall = bestWall < 0 ? ms : qMin(bestWall, ms);
        worstWall = qMax(worstWall, ms);
        out << "background run " << run + 1 << ": dialog opened with its rows in " << openMs << " ms; " << ms
            << " ms until the list was filled, longest event-loop gap "
            << QString::number(runGap / 1e6, 'f', 1)
            << " ms (while the search ran: " << QString::number(searchGap / 1e6, 'f', 1) << " ms)\n";
        out.flush();
    }
    out << "background search with the dialog: best " << bestWall << " ms, worst " << worstWall
        << " ms; longest event-loop gap over all runs " << QString::number(longestGap / 1e6, 'f', 1)
        << " ms (1 ms timer)\n";
    out << "peak memory (VmHWM) at the end: " << statusKb("VmHWM") << " kB\n";
    return 0;
}

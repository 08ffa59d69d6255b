// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/movefoldercli.h"

#include "cli/commandline.h"
#include "cli/reportcli.h"
#include "db/dialect.h"
#include "db/query.h"
#include "repair/movefolder.h"
#include "session/appcontext.h"
#include "session/config.h"
#include "session/connection.h"
#include "util/pathmap.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

// Parses the moved-folder switches into an Arguments value, then run reads the headless
// configuration, opens its own named database connection and either takes back the journal's last
// change or plans the move and, unless it is a dry run, applies it. Counts go to out; messages go
// through a ConsoleMessages on err. parse must succeed before any database work is done. Once
// ConnectDatabase has been called, run closes and removes the connection named by kConnection on
// each later path. Exit code 2 covers a refused argument, an unreadable configuration, a failed
// connection, a plan problem, a failed apply or undo, and an abort; otherwise run returns 0.
const QString kMoveSwitch = QStringLiteral("--move-folder");
const QString kToSwitch = QStringLiteral("--to");
const QString kPathMapSwitch = QStringLiteral("--path-map");
const QString kUndoSwitch = QStringLiteral("--undo-move-folder");
const QString kDryRunSwitch = QStringLiteral("--dry-run");
const QString kOnlyExistingSwitch = QStringLiteral("--only-existing");
// Name of the database connection this command opens; run removes it again after ConnectDatabase,
// whether the connect succeeded or not.
const QString kConnection = QStringLiteral("KvDokManMoveFolder");

// Result of parse: the folder pair, the path map (the workstation's pairs plus those from
// --path-map), the three flags, the leftover program switches for ReadHeadlessConfig, and error,
// which makes run stop with exit code 2 when it is not empty.
struct Arguments
{
    QString oldFolder;
    QString newFolder;
    PathMap map;
    bool dryRun = false;
    bool onlyExisting = false;
    bool undo = false;
    QStringList rest; // the program's own switches (/K, /U, /P)
    QString error;
};

// Reads the switches in one pass that stops at the first error, then checks how they combine. With
// both --move-folder and --to, each value is taken whole. With --move-folder alone, its value is
// split by SplitMovedFolderPair. MovedFolderProblem then judges the pair against the map.
Arguments parse(const QStringList& arguments)
{
    // The enum values are the positions in the switches list below, and arg.known is compared
    // against them, so both lists must keep the same order.
    enum { Move, To, PathMapPair, Undo, DryRun, OnlyExisting };
    const QList<CommandLineSwitch> switches{{kMoveSwitch, true},    {kToSwitch, true},
                                            {kPathMapSwitch, true}, {kUndoSwitch, false},
                                            {kDryRunSwitch, false}, {kOnlyExistingSwitch, false}};
    Arguments a;
    // The workstation's path map is loaded before the loop, so each --path-map pair is added to it
    // in command-line order.
    a.map = PathMap::load(SystemPathMapFile(), QString());
    bool moveSeen = false;
    bool toSeen = false;
    QString moveValue;
    QString toValue;
    for (const CommandLineArgument& arg : ReadCommandLine(arguments, switches)) {
        // Only the first error is kept: once error is set, the remaining arguments are not read.
        if (!a.error.isEmpty())
            break;
        switch (arg.known) {
        case Move:
            // A repeated --move-folder is refused, even with the same value, and so is one without
            // a value. Unlike --to, an empty value given after "=" passes here and is left to the
            // checks after the loop.
            if (moveSeen)
                a.error = QStringLiteral("--move-folder steht nur einmal.");
            else if (!arg.hasValue)
                a.error = QStringLiteral("--move-folder: erwartet ALT --to NEU oder ALT=NEU.");
            moveSeen = true;
            moveValue = arg.value;
            break;
        case To:
            if (toSeen)
                a.error = QStringLiteral("--to steht nur einmal.");
            else if (!arg.hasValue || arg.value.isEmpty())
                a.error = QStringLiteral("--to: der neue Ordner fehlt.");
            toSeen = true;
            toValue = arg.value;
            break;
        case PathMapPair: {
            QString problem;
            // addPairText reports why a pair is refused through problem; that reason becomes the
            // error and ends the loop.
            if (!a.map.addPairText(arg.value, &problem))
                a.error = QStringLiteral("--path-map: ") + problem;
            break;
        }
        case Undo:
            a.undo = true;
            break;
        case DryRun:
            a.dryRun = true;
            break;
        case OnlyExisting:
            a.onlyExisting = true;
            break;
        default:
            // Any other argument, the program's own switches among them, is put into rest or sets
            // error, as TakeOtherArgument decides.
            TakeOtherArgument(arg, &a.rest, &a.error);
        }
    }
    if (!a.error.isEmpty())
        return a;
    // Combination checks, in order of precedence: undo mixed with a move comes first. Example:
    // "--to X --undo-move-folder" gives the undo message, not the one for a lone --to.
    if ((moveSeen || toSeen) && a.undo) {
        a.error = QStringLiteral("--undo-move-folder steht allein, ohne --move-folder.");
    } else if (toSeen && !moveSeen) {
        a.error = QStringLiteral("--to gehört zu --move-folder ALT.");
    } else if (moveSeen && toSeen) {
        // Two values: nothing to split, "=" may stand in either folder.
        a.oldFolder = moveValue;
        a.newFolder = toValue;
    } else if (moveSeen) {
        QString problem;
        if (!SplitMovedFolderPair(moveValue, &a.oldFolder, &a.newFolder, &problem))
            a.error = problem;
    }
    // The folder pair is judged only when --move-folder was given; for an undo, oldFolder and
    // newFolder stay empty.
    if (a.error.isEmpty() && moveSeen) {
        const QString problem = MovedFolderProblem(a.oldFolder, a.newFolder, a.map);
        if (!problem.isEmpty())
            a.error = QStringLiteral("--move-folder: ") + problem;
    }
    return a;
}

// Progress on standard error for a long write: a line at every tenth.
MovedFolderProgress consoleProgress(ConsoleMessages& console, const QString& what)
{
    // lastTenth lives on the heap and is shared by every copy of the returned callable, so the
    // last reported tenth survives copies. console is captured by reference, so the callable must
    // not be used after that ConsoleMessages is gone.
    auto lastTenth = std::make_shared<qint64>(0);
    return [&console, what, lastTenth](qint64 done, qint64 total) {
        // Writes of fewer than 5000 links print no progress.
        if (total < 5000)
            return;
        // Whole tenths of the total. Example: with total 12000, done 3600 and done 3700 both give
        // tenth 3. Only the first of them prints "(30 %)", because a line is written only when
        // tenth rises above the last reported one. Tenth 0 is not printed.
        const qint64 tenth = done * 10 / total;
        if (tenth <= *lastTenth)
            return;
        *lastTenth = tenth;
        console.write(what + QStringLiteral(": ") + QString::number(done) + QStringLiteral(" von ") +
                      QString::number(total) + QStringLiteral(" Verknüpfungen (") +
                      QString::number(tenth * 10) + QStringLiteral(" %)"));
    };
}

// The work runs in an inner block, so ctx is destroyed before the connection is closed and removed
// at the end.
int run(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    ConsoleMessages console(&err);
    const MessagesScope scope(&console);

    const Arguments args = parse(arguments);
    if (!args.error.isEmpty()) {
        console.write(args.error);
        return 2;
    }
    Config config;
    // rest holds the program's own switches. A configuration that cannot be read ends with 2
    // before any connection exists, so there is nothing to remove.
    if (!ReadHeadlessConfig(args.rest, config, console))
        return 2;
    if (!ConnectDatabase(config, kConnection)) {
        // The name is removed even though the connect failed, so this run leaves no registered
        // connection behind.
        QSqlDatabase::removeDatabase(kConnection);
        console.write(QStringLiteral("Keine Verbindung zur Datenbank."));
        return 2;
    }

    int code = 0;
    {
        AppContext ctx;
        ctx.config = config;
        ctx.connectionName = kConnection;
        // The journal path depends only on the INI file, so a later --undo-move-folder with the
        // same /K reads the journal this run writes.
        const QString journal = MoveFolderCommandJournal(config.iniFilePath);
        try {
            if (args.undo) {
                MovedFolderResult result;
                QString error;
                bool ok = false;
                try {
                    // UndoMovedFolder fills result as it goes, so on an abort the counts reached
                    // so far can still be printed before the abort is rethrown.
                    ok = UndoMovedFolder(ctx, journal, &result, &error,
                                         consoleProgress(console, QStringLiteral("Zurückgesetzt")));
                } catch (const AbortSignal&) {
                    // Reported by the query operations; the parts written until then are committed.
                    out << QStringLiteral("Abgebrochen. ") << MovedFolderUndoText(result)
                        << QStringLiteral(" --undo-move-folder setzt die übrigen zurück.") << Qt::endl;
                    // Rethrown so that the outer catch sets exit code 2.
                    throw;
                }
                // Counts are printed on success, and also on failure when any link was counted, so
                // a partial undo is visible.
                if (ok || result.changed + result.gone + result.notWritten > 0)
                    out << MovedFolderUndoText(result) << Qt::endl;
                if (!ok) {
                    console.write(error);
                    code = 2;
                }
            } else {
                // The plan is computed for a dry run too; a plan problem ends with 2 before
                // anything is written.
                const MovedFolderPlan plan = PlanMovedFolder(ctx, args.oldFolder, args.newFolder, args.map);
                if (!plan.problem.isEmpty()) {
                    console.write(QStringLiteral("--move-folder: ") + plan.problem);
                    code = 2;
                } else if (args.dryRun) {
                    out << MovedFolderCountsText(plan) << Qt::endl;
                    const QString list = MovedFolderListText(plan);
                    if (!list.isEmpty())
                        out << list << Qt::endl;
                    out << QStringLiteral("Probelauf: es wurde nichts geändert.") << Qt::endl;
                } else {
                    // Counts are printed before the apply starts, so they appear even when the
                    // apply fails or is aborted.
                    out << MovedFolderCountsText(plan) << Qt::endl;
                    MovedFolderResult result;
                    QString error;
                    bool ok = false;
                    try {
                        ok = ApplyMovedFolder(ctx, plan, args.onlyExisting, journal, &result, &error,
                                              consoleProgress(console, QStringLiteral("Geändert")));
                    } catch (const AbortSignal&) {
                        // Reported by the query operations: the committed rows are counted, the part
                        // that was being written was rolled back, every row is in the journal.
                        out << QStringLiteral("Abgebrochen. ") << MovedFolderResultText(result)
                            << QStringLiteral(" Journal: ") << journal
                            << QStringLiteral(" (--undo-move-folder nimmt die Änderung zurück)") << Qt::endl;
                        throw;
                    }
                    if (ok) {
                        out << MovedFolderResultText(result);
                        // The journal path is shown only when the apply reports that a journal was
                        // written.
                        if (result.journalWritten)
                            out << QStringLiteral(" Journal: ") << journal;
                        out << Qt::endl;
                    } else {
                        console.write(error);
                        code = 2;
                    }
                }
            }
        } catch (const AbortSignal&) {
            code = 2; // reported by the query operations
        }
    }
    {
        // db is a local handle in its own block, so it is gone before removeDatabase is called; Qt
        // warns when a connection is removed while a QSqlDatabase handle to it still exists.
        QSqlDatabase db = QSqlDatabase::database(kConnection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
    return code;
}

} // namespace

// True as soon as one argument names --move-folder (as NamesSwitch matches it) or equals
// --undo-move-folder; --to alone does not select this command.
bool IsMoveFolderCommand(const QStringList& arguments)
{
    return std::any_of(arguments.cbegin(), arguments.cend(), [](const QString& arg) {
        return NamesSwitch(arg, kMoveSwitch) || arg == kUndoSwitch;
    });
}

// Example: an INI file "C:/kv/firma.alt.ini" gives "C:/kv/firma.alt.verschoben.journal", because
// completeBaseName drops only the last suffix.
QString MoveFolderCommandJournal(const QString& iniFilePath)
{
    const QFileInfo ini(iniFilePath);
    return ini.absolutePath() + u'/' + ini.completeBaseName() + QStringLiteral(".verschoben.journal");
}

// run receives the two streams that RunConsoleCommand picks from out and err.
int runMoveFolderCommand(const QStringList& arguments, QTextStream* out, QTextStream* err)
{
    return RunConsoleCommand([&](QTextStream& o, QTextStream& e) { return run(arguments, o, e); }, out, err);
}
